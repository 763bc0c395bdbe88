// The signal-range presets of the analog inputs, by temperature unit and
// range, and the totalisation-factor presets. Stored values index these
// tables, so they are read only through the checked accessors below.
#pragma once

#include <cstdint>

namespace vt::params {

// A number as the type-12 values hold it: f32 and its decimal places.
struct PresetNumber {
    float value;
    std::int8_t decimals;
};

struct SignalRangePreset {
    const char16_t* unit;
    std::uint8_t decimals;
    std::uint8_t maxDecimals;
    PresetNumber scaleStart;
    PresetNumber scaleEnd;
    std::uint16_t filter;  // tenths of a second
    PresetNumber comparison;
};

inline constexpr std::uint32_t kTemperatureUnits = 3;  // TEMP_DIM 0 °C, 1 °F, 2 K
inline constexpr std::uint32_t kSignalRanges = 39;     // A_SIGRNG 0..38
inline constexpr std::uint32_t kFactorPresets = 11;    // A_I_FAC2 0..10

// The preset of a unit and range; a unit above 2 or a range above 38 reads
// the °C row of range 0.
const SignalRangePreset& SignalRangePresetOf(std::uint32_t temperatureUnit, std::uint32_t range);
// The factor of an entry; null for an entry past the table.
const PresetNumber* FactorPresetOf(std::uint32_t entry);

}  // namespace vt::params
