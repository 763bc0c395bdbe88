#pragma once
// The digital channel's setup block as the measurement manager builds it.

#include <cstdint>

struct TDigitalChannelSetup {
    enum Function : std::uint32_t {
        kOff = 0,
        kControlInput = 1,
        kOnOffEvent = 2,
        kPulseCounter = 3,
        kOperatingTime = 4,
        kEventAndOperatingTime = 5,
        kQuantityFromTime = 6,
        kFieldbus = 7,
    };
    enum ControlAction : std::uint32_t {
        kStartRecording = 0,
        kScreensaverOn = 1,
        kBlockSetup = 2,
        kBlockKeyboard = 3,
        kTimeSynchronization = 4,
        kChangeGroup = 5,
        kLimitMonitoring = 6,
        kSingleLimit = 7,
        kAnalysis1 = 8,  // 8 to 11: start/stop analysis 1 to 4
        kAnalysis4 = 11,
        kResetBatch1 = 12,  // 12 to 15: reset batch number 1 to 4
    };

    std::uint32_t function = kOff;
    std::uint32_t typeCode = 11;
    std::uint32_t typeCode2 = 11;
    float pulseWeight = 0.0f;  // quantity of a pulse (3) or of a second in the on state (6)
    std::uint16_t decimals = 0;
    char16_t onText[41] = {};   // low to high
    char16_t offText[41] = {};  // high to low
    std::uint8_t saveEvent = 0;
    std::uint16_t message = 0;  // 1: each event shows a message to be acknowledged
    std::uint8_t recordDuration = 0;
    std::uint32_t controlAction = kStartRecording;
    std::uint16_t group = 0;  // action 5: 0 next group, 1 to 10
    std::int16_t limit = -1;  // action 7: limit 0 to 99, -1 none
};
