/*
 * Looks up presets in two generated constant tables; an index outside the table gives the first
 * entry for signal ranges, but null for factors, so callers of the factor lookup must test the
 * result.
 */
#include "firmware/parameters/SignalRangePresets.hpp"

namespace vt::params {
namespace generated {
extern const SignalRangePreset kSignalRangePresets[3][39];
extern const PresetNumber kFactorPresets[11];
}  // namespace generated

const SignalRangePreset& SignalRangePresetOf(std::uint32_t temperatureUnit, std::uint32_t range) {
    if (temperatureUnit >= kTemperatureUnits || range >= kSignalRanges) return generated::kSignalRangePresets[0][0];
    return generated::kSignalRangePresets[temperatureUnit][range];
}

const PresetNumber* FactorPresetOf(std::uint32_t entry) {
    return entry < kFactorPresets ? &generated::kFactorPresets[entry] : nullptr;
}

}  // namespace vt::params
