#pragma once
// Setup block of one analog channel, built by the measurement manager from the
// setup parameters and copied whole by the channel.

#include <cstdint>

struct TAnalogChannelSetup {
    // 0 off, 1 current, 2 voltage, 3 resistance thermometer, 4 thermocouple,
    // 5 pulse counter, 6 frequency input, 7 fieldbus.
    std::uint32_t signalType = 0;
    // 0 off, 1 "4-20 mA" ... 35 thermocouples, 36 pulse counter, 37 frequency, 38 fieldbus.
    std::uint32_t rangeType = 0;
    std::uint32_t typeCode = 11;
    std::uint32_t typeCode2 = 11;
    // 0 instantaneous, 1 average, 2 minimum, 3 maximum, 4 minimum and maximum,
    // 5 counter, 6 current value and counter.
    std::uint32_t storageMode = 0;
    float rangeStart = 0.0f;
    float rangeEnd = 0.0f;
    float corr1Measured = 0.0f;
    float corr2Measured = 0.0f;
    float corr1Wanted = 0.0f;
    float corr2Wanted = 0.0f;
    std::uint8_t correctionOn = 0;
    float filterTime = 0.0f;  // seconds
    std::uint16_t decimals = 0;
    std::uint8_t comparisonPoint = 0;  // 0 internal, 1 external
    float comparisonTemperature = 0.0f;
    float lineResistance = 0.0f;
    std::uint16_t connection = 0;  // 0 2-wire, 1 3-wire, 2 4-wire
    std::uint8_t namur = 0;
    float namurThreshold[4] = {3.6f, 3.8f, 20.5f, 21.0f};
    std::int16_t errorRelay = -1;  // 0 to 11, -1 none
    // 0 last valid value, 1 range start, 2 range end, 3 zero, 4 LOW, 5 HIGH,
    // 6 value invalid, 7 free value.
    std::uint32_t errorBehaviour = 0;
    float freeValue = 0.0f;
    std::uint8_t saveEvent = 0;
    // Event texts: open circuit, under range, overrange, invalid value.
    char16_t eventText[4][41] = {};
    // 0 off, 1 per second, 2 per minute, 3 per hour, 4 per day.
    std::uint32_t totalizerTimeBase = 0;
    float totalizerThreshold = 0.0f;
    double totalizerFactor = 0.0;
    double pulseWeight = 0.0;
    std::int32_t rateMultiplier = 0;  // 0, 1, 60, 3600 or 86400
    float lowerFrequency = 0.0f;
    float upperFrequency = 0.0f;
};

// Indexes of TAnalogChannelSetup::eventText.
inline constexpr int kTextOpenCircuit = 0;
inline constexpr int kTextUnderRange = 1;
inline constexpr int kTextOverrange = 2;
inline constexpr int kTextInvalidValue = 3;
