// The direct parameters of the system settings (node M_BASIC): language,
// device tag, decimal separator, temperature unit, LED mode, the factory
// reset and the two status relays.
#include <cstring>

#include "firmware/parameters/ChangeScan.hpp"
#include "firmware/parameters/FactorySetup.hpp"
#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/parameters/MenuLines.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/RelayUsage.hpp"
#include "firmware/parameters/SetupValues.hpp"
#include "firmware/parameters/SignalRangePresets.hpp"

namespace vt::params {
namespace {

constexpr std::uint16_t kAnalogChannels = 40;
constexpr std::uint32_t kThermometer = 3;
constexpr std::uint32_t kThermocouple = 4;

std::uint16_t LanguageOffered(std::uint16_t, std::uint16_t entry) {
    return LanguageOfValue(entry) != kNoLanguage ? 1 : 0;
}

// A value without a device language shows English (and logs in English).
std::int16_t LanguageChanged(std::uint16_t) {
    ModuleFormat& setup = SetupFormat();
    setup.SetLanguageFromValue(static_cast<std::uint16_t>(ReadValue(LiveSetup(), "LANGUAGE")));
    MathEditorFormat().language = setup.language;
    MathEditorFormat().logLanguage = setup.logLanguage;
    return 1;
}

// Device tag and unit tag are one name, kept in both lines.
std::int16_t DeviceTagChanged(std::uint16_t) {
    CopyTextValue(LiveSetup(), "U_NAME", "UNIT_TAG");
    return 1;
}

std::int16_t SeparatorChanged(std::uint16_t) {
    const char separator = ReadValue(LiveSetup(), "FMT_DEZI") == 1 ? '.' : ',';
    SetupFormat().decimalSeparator = separator;
    MathEditorFormat().decimalSeparator = separator;
    return 1;
}

// The line refreshes the remembered unit each time it is drawn, so a unit
// changed back and forth on the line compares against what the channels hold.
std::uint16_t RememberTemperatureUnit(std::uint16_t) {
    SetRememberedTemperatureUnit(static_cast<std::uint16_t>(ReadValue(LiveSetup(), "TEMP_DIM")));
    return kLineEditable;
}

void SetNumber(ValueRecord& setup, const char* name, std::uint16_t channel, PresetNumber number) {
    PresetNumberValue(setup, name, channel, number);
    MarkChanged(setup, name, channel);
}

void SetValue(ValueRecord& setup, const char* name, std::uint16_t channel, std::uint32_t value) {
    PresetValue(setup, name, channel, value);
    MarkChanged(setup, name, channel);
}

// Temperature channels take the range preset of the new unit; the others
// keep their units and scales.
std::int16_t TemperatureUnitChanged(std::uint16_t) {
    ValueRecord& setup = LiveSetup();
    const auto unit = static_cast<std::uint16_t>(ReadValue(setup, "TEMP_DIM"));
    if (unit == RememberedTemperatureUnit()) return 1;
    for (std::uint16_t c = 0; c < kAnalogChannels; ++c) {
        const std::uint32_t signal = ReadValue(setup, "A_SIGNAL", c);
        if (signal != kThermometer && signal != kThermocouple) continue;
        const SignalRangePreset& p = SignalRangePresetOf(unit, ReadValue(setup, "A_SIGRNG", c));
        PresetTextValue(setup, "A_DIM", c, p.unit);
        MarkChanged(setup, "A_DIM", c);
        SetValue(setup, "A_KOMMA", c, p.decimals);
        SetValue(setup, "A_CONTYP", c, 1);
        SetValue(setup, "A_MODE", c, 0);
        for (const char* name : {"A_SCAL_L", "A_ZOOM_L", "A_OFF_L1", "A_OFF_L2"})
            SetNumber(setup, name, c, p.scaleStart);
        for (const char* name : {"A_SCAL_H", "A_ZOOM_H", "A_OFF_H1", "A_OFF_H2"}) SetNumber(setup, name, c, p.scaleEnd);
        SetValue(setup, "A_FILTER", c, p.filter);
        SetValue(setup, "A_TREF", c, 0);
        SetNumber(setup, "A_TMPREF", c, p.comparison);
    }
    SetRememberedTemperatureUnit(unit);
    return 1;
}

// "Yes" loads the factory setup (which puts PRESET back to "No"); the next
// change scan then reports only the reset.
std::int16_t PresetChanged(std::uint16_t) {
    ValueRecord& setup = LiveSetup();
    if (ReadValue(setup, "PRESET") != 1) return 1;
    LoadFactorySetup(setup, kEnglish, false);
    SetupFormat().SetLanguageFromValue(static_cast<std::uint16_t>(ReadValue(setup, "LANGUAGE")));
    RaiseFactoryResetFlag();
    return 1;
}

std::int16_t OperationalRelayChanged(std::uint16_t instance) { return RelayChoiceChanged("SERUNITM", instance); }
std::int16_t FaultRelayChanged(std::uint16_t instance) { return RelayChoiceChanged("SERERR", instance); }

constexpr ParamBinding kSystemParams[] = {
    {"LANGUAGE", {.isEntryAllowed = &LanguageOffered, .onChanged = &LanguageChanged}},
    {"U_NAME", {.validateInput = &CheckNameInput, .onChanged = &DeviceTagChanged}},
    {"FMT_DEZI", {.onChanged = &SeparatorChanged}},
    {"TEMP_DIM", {.isVisible = &RememberTemperatureUnit, .onChanged = &TemperatureUnitChanged}},
    {"LED_MODE", {.isVisible = &LineAlwaysEditable}},
    {"PRESET", {.onChanged = &PresetChanged}},
    {"SERUNITM",
     {.isEntryAllowed = &RelayEntryAllowed, .getEntryText = &RelayEntryText, .onChanged = &OperationalRelayChanged}},
    {"SERERR",
     {.isEntryAllowed = &RelayEntryAllowed, .getEntryText = &RelayEntryText, .onChanged = &FaultRelayChanged}},
};

}  // namespace

namespace areas {
extern const HandlerArea kSystemSettings{"system settings", &SetupModule, kSystemParams, {}};
}  // namespace areas

}  // namespace vt::params
