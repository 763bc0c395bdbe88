#pragma once
// The measured value's status word: low byte the status byte, high byte the
// quality. Shared by every part of the measurement.

#include <cstdint>

namespace meas {

inline constexpr std::uint8_t kCodeMask = 0x07;   // diagnostic code
inline constexpr std::uint8_t kLimitMask = 0x78;  // lower, upper, gradient rise and fall
inline constexpr std::uint8_t kCodeAndLimitMask = 0x7F;
inline constexpr std::uint8_t kAlarmBit = 0x80;

// Diagnostic codes.
inline constexpr std::uint8_t kValid = 0;
inline constexpr std::uint8_t kOpenCircuit = 1;
inline constexpr std::uint8_t kOverrange = 2;
inline constexpr std::uint8_t kUnderRange = 3;
inline constexpr std::uint8_t kInvalidValue = 4;
inline constexpr std::uint8_t kFromSubstitute = 6;
inline constexpr std::uint8_t kNoValueYet = 7;

// Quality (high byte).
inline constexpr std::uint8_t kMeasured = 0;
inline constexpr std::uint8_t kSubstitute = 0x01;
inline constexpr std::uint8_t kInvalid = 0x02;

// Value kinds of the channel operations.
enum ValueKind : std::uint32_t {
    kKindNone = 0,
    kKindCurrent = 1,
    kKindIntervalMin = 2,
    kKindIntervalMax = 3,
    kKindIntervalAvg = 4,
    kKindAnalysis1 = 5,  // 5 to 8: counter of analysis 1 to 4
    kKindAnalysis4 = 8,
    kKindTotal = 9,
    kKindLastQuantity = 10,
};

// Targets of CChannel::Process.
inline constexpr std::int16_t kTargetPublish = -2;
inline constexpr std::int16_t kTargetTotals = -1;

inline constexpr int kAnalogChannels = 40;
inline constexpr int kDigitalChannels = 14;
inline constexpr int kMathChannels = 8;
inline constexpr int kChannels = kAnalogChannels + kDigitalChannels + kMathChannels;
inline constexpr int kLinearisationTables = 20;
inline constexpr int kLimits = 100;
inline constexpr int kGroups = 10;
inline constexpr int kAnalyses = 4;
inline constexpr int kRelays = 12;

}  // namespace meas
