/*
 * Fills the identity lines of the setup (serial number, order code, application code, versions)
 * and handles edits to the service lines. PrepareSetupForEdit gathers the texts from the options
 * object and the program's constants, with WidenText and ApplicationCodeText turning them into
 * 16-bit text in buffers the caller owns. The change handlers work on the live setup instead, and
 * the two counter resets share ResetOperatingTime.
 */
#include "firmware/parameters/DeviceIdentity.hpp"

#include <cstring>

#include "firmware/core/COptions.hpp"
#include "firmware/core/IClock.hpp"
#include "firmware/core/IOptions.hpp"
#include "firmware/core/OperatingCounters.hpp"
#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/parameters/MenuLines.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/ServiceLinks.hpp"
#include "firmware/parameters/SetupValues.hpp"

namespace vt::params {
namespace {

constexpr std::size_t kSerialUnits = 11;
constexpr std::size_t kOrderCodeUnits = 20;
constexpr std::uint32_t kDeviceTimeWord = 0;
constexpr std::uint32_t kLcdTimeWord = 1;

void PresetFirmwareVersion(ValueRecord& setup) {
    char16_t buffer[32];
    // The limit of 31 stays below the buffer's 32 units; a longer version text is cut.
    PresetTextValue(setup, "SER_VERS", 0, WidenText(ShownFirmwareVersion(), 31, buffer));
}

std::uint16_t ValidateSerialNumber(std::uint16_t, const void* newValue) {
    // The length must be exactly 11; shorter and longer entries are both refused with text 185.
    return EnteredTextLength(newValue) == kSerialUnits ? 1 : 185;
}

// Device tag and unit tag are one name, kept in both lines.
std::int16_t CopyUnitTag(std::uint16_t) {
    CopyTextValue(LiveSetup(), "UNIT_TAG", "U_NAME");
    return 1;
}

// A counter reset: clears the clock's operating-time word, then the line
// goes back to "No" with its changed byte set, so the next change scan
// reports the reset.
std::int16_t ResetOperatingTime(const char* name, std::uint32_t word) {
    ValueRecord& setup = LiveSetup();
    // Only a stored 1 clears the counter, but the line is put back to 0 in every case, even when
    // there is no clock.
    if (ReadValue(setup, name) == 1) {
        if (IClock* clock = ClockObject()) {
            vt::core::ResetCounter(clock->GetCounters(), word);
        }
    }
    PresetValue(setup, name, 0, 0);
    MarkChanged(setup, name, 0);
    return 1;
}
std::int16_t ResetDeviceTime(std::uint16_t) { return ResetOperatingTime("UNIT_RT", kDeviceTimeWord); }
std::int16_t ResetLcdTime(std::uint16_t) { return ResetOperatingTime("LCD_RT", kLcdTimeWord); }

constexpr ParamBinding kServiceParams[] = {
    {"SER_VERS", {.isVisible = &LineAlwaysShown}},
    {"ENP_VER", {.isVisible = &LineAlwaysShown}},
    {"SER_NAME", {.isVisible = &LineAlwaysShown}},
    {"SER_APP", {.isVisible = &LineAlwaysShown}},
    {"SER_NO", {.isVisible = &LineAlwaysEditable, .validateInput = &ValidateSerialNumber}},
    {"SER_BEST", {.isVisible = &LineAlwaysEditable}},
    {"UNIT_TAG", {.validateInput = &CheckNameInput, .onChanged = &CopyUnitTag}},
    {"UNIT_RT", {.isVisible = &LineAlwaysEditable, .onChanged = &ResetDeviceTime}},
    {"LCD_RT", {.isVisible = &LineAlwaysEditable, .onChanged = &ResetLcdTime}},
};

}  // namespace

namespace areas {
extern const HandlerArea kServiceMenu{"service menu", &SetupModule, kServiceParams, {}};
}  // namespace areas

// The view points into `buffer`, which must hold `limit` units and outlive it; no terminator is
// written. A null text gives an empty view. Going through unsigned char keeps bytes above 127
// positive: 0xE9 becomes 0x00E9, not 0xFFE9.
std::u16string_view WidenText(const char* text, std::size_t limit, char16_t* buffer) {
    std::size_t n = 0;
    while (text != nullptr && n < limit && text[n] != '\0') {
        buffer[n] = static_cast<char16_t>(static_cast<unsigned char>(text[n]));
        ++n;
    }
    return {buffer, n};
}

std::u16string_view ApplicationCodeText(std::uint16_t code, char16_t (&buffer)[4]) {
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    // The highest digit comes first, by shifts of 12, 8, 4 and 0: 0x1A2F gives "1A2F". Leading
    // zeros are kept.
    for (int i = 0; i < 4; ++i) buffer[i] = kHex[(code >> (12 - 4 * i)) & 0xF];
    return {buffer, 4};
}

const char* ShownFirmwareVersion() {
    const char* version = COptions::kFirmwareVersion;
    // Drops one leading zero, but never the only digit before the point: "01.02" is shown as
    // "1.02", while "0.5" and "0" stay as they are.
    if (version[0] == '0' && version[1] != '.' && version[1] != '\0') ++version;
    return version;
}

void PrepareSetupForEdit(ValueRecord& setup) {
    // Modules are told apart by address; a record of any other module is left untouched.
    if (&setup.Module() != &SetupModule()) return;
    // Held until the function returns, so all the presets and the final clearing happen under one
    // lock.
    auto lock = LockSetup();
    if (const Record* r = ParamOf(setup, "DIRECTAC")) {
        const std::byte none[8] = {};
        setup.PresetBytes(*r, 0, none);
    }
    PresetTextValue(setup, "SER_NAME", 0, kProgramName);
    PresetFirmwareVersion(setup);
    char16_t buffer[32];
    if (IOptions* options = OptionsObject()) {
        const std::uint8_t* unitData = options->GetUnitData();
        PresetTextValue(
            setup, "SER_NO", 0,
            WidenText(reinterpret_cast<const char*>(unitData), unitData != nullptr ? kSerialUnits : 0, buffer));
        PresetTextValue(setup, "SER_BEST", 0, WidenText(options->GetUnitText(), kOrderCodeUnits, buffer));
        char16_t app[4];
        PresetTextValue(setup, "SER_APP", 0, ApplicationCodeText(options->GetApplicationCode(), app));
    } else {
        PresetTextValue(setup, "SER_NO", 0, {});
        PresetTextValue(setup, "SER_BEST", 0, {});
    }
    PresetTextValue(setup, "ENP_VER", 0, kEnpVersion);
    // Must come last, so that none of the values filled in above counts as a change by the user.
    setup.ClearChanged();
}

}  // namespace vt::params
