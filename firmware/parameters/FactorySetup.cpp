/*
 * Builds the factory state in layers: the default image first, then presets that follow the fitted
 * cards, the language and the clock's year. Later steps read back what earlier ones stored, so a
 * channel's signal and range must be in place before its range preset. The functions take the
 * setup lock themselves and LoadFactorySetup calls ApplySummerTimeRules while holding it, so the
 * lock has to be one its holder can take again. The remembered temperature unit is guarded by the
 * same lock.
 */
#include "firmware/parameters/FactorySetup.hpp"

#include <cstring>

#include "firmware/core/DateTime.hpp"
#include "firmware/core/IClock.hpp"
#include "firmware/parameters/CardConfiguration.hpp"
#include "firmware/parameters/ChannelProperties.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/ServiceLinks.hpp"
#include "firmware/parameters/SetupValues.hpp"
#include "firmware/parameters/SignalRangePresets.hpp"

namespace vt::params {
namespace {

constexpr std::uint16_t kAnalogChannels = 40;
constexpr std::uint16_t kSlotChannels = 20;  // channels 1..20 sit in slots 1..5
constexpr std::uint16_t kDefaultYear = 2007;
constexpr std::uint32_t kAutomaticSummerTime = 2;

std::uint16_t gRememberedUnit = 0;

// Signal and range of a channel the factory setup switches on (0-based c).
void ConfigureChannel(ValueRecord& setup, std::uint16_t c) {
    // The index is zero-based: channel 2 gets voltage, channels 3 to 5 get a resistance
    // thermometer, and the others keep this current range.
    std::uint32_t signal = 1, range = 1;  // current, "4-20 mA"
    if (c == 1) {
        signal = 2;  // voltage, "0-1 V"
        range = 4;
    } else if (c >= 2 && c <= 4) {
        signal = 3;  // resistance thermometer, "Pt100 (IEC)"
        range = 15;
    }
    PresetValue(setup, "A_SIGNAL", c, signal);
    PresetValue(setup, "A_SIGRNG", c, range);
}

void ApplyRangePreset(ValueRecord& setup, std::uint16_t c, std::uint16_t unit) {
    // Unit and stored range together pick the preset, so A_SIGRNG must already hold its final
    // value.
    const SignalRangePreset& p = SignalRangePresetOf(unit, ReadValue(setup, "A_SIGRNG", c));
    PresetTextValue(setup, "A_DIM", c, p.unit);
    PresetValue(setup, "A_KOMMA", c, p.decimals);
    // The four lower fields share the start value, as the four upper ones share the end value, so
    // they agree until someone edits them.
    for (const char* name : {"A_SCAL_L", "A_ZOOM_L", "A_OFF_L1", "A_OFF_L2"})
        PresetNumberValue(setup, name, c, p.scaleStart);
    for (const char* name : {"A_SCAL_H", "A_ZOOM_H", "A_OFF_H1", "A_OFF_H2"})
        PresetNumberValue(setup, name, c, p.scaleEnd);
    PresetValue(setup, "A_FILTER", c, p.filter);
    PresetNumberValue(setup, "A_TMPREF", c, p.comparison);
    // Depends on the stored signal: only signal 4 gives 0. The signals 1 to 3 that
    // ConfigureChannel sets give 1.
    PresetValue(setup, "A_TREF", c, ReadValue(setup, "A_SIGNAL", c) == 4 ? 0 : 1);
    PresetNumberValue(setup, "A_IMPULS", c, {1.0f, 0});
    PresetNumberValue(setup, "A_FRQ_L", c, {5.0f, 0});
    PresetNumberValue(setup, "A_FRQ_H", c, {1000.0f, 0});
    PresetValue(setup, "A_ZBASIS", c, 0);
    PresetValue(setup, "A_ERROR", c, 6);
    PresetNumberValue(setup, "A_EVALUE", c, {0.0f, 0});
    PresetValue(setup, "A_NAMUR", c, 1);
}

void PresetTime(ValueRecord& setup, const char* name, int hour, int minute) {
    const Record* r = ParamOf(setup, name);
    // The field must hold exactly two 16-bit numbers, hour then minute; 2:30 is stored as 2 and
    // 30. An unknown name or another width leaves the setup untouched.
    if (r == nullptr || r->width != 4) return;
    const std::uint16_t hm[2] = {static_cast<std::uint16_t>(hour), static_cast<std::uint16_t>(minute)};
    setup.PresetBytes(*r, 0, std::as_bytes(std::span(hm)));
}

}  // namespace

void LoadSetupDefaults(ValueRecord& setup) {
    auto lock = LockSetup();
    setup.LoadDefaults();
}

void ClearModuleRecordSetup(ValueRecord& record) {
    auto lock = LockSetup();
    record.ClearChanged();
}

void LoadCalibrationDefaults(ValueRecord& calibration) {
    auto lock = LockSetup();
    // A record of another module is ignored, so its values cannot be replaced by mistake.
    if (&calibration.Module() == &CalibrationModule()) calibration.LoadDefaults();
}

std::uint16_t RememberedTemperatureUnit() {
    auto lock = LockSetup();
    return gRememberedUnit;
}

void SetRememberedTemperatureUnit(std::uint16_t unit) {
    auto lock = LockSetup();
    gRememberedUnit = unit;
}

void LoadFactorySetup(ValueRecord& setup, Language language, bool all) {
    if (&setup.Module() != &SetupModule()) return;
    auto lock = LockSetup();
    // Refreshed before the copy is taken, so that all presets below work from one and the same
    // state of the cards.
    UpdateCardConfiguration();
    const CardConfiguration cards = CurrentCards();
    setup.LoadDefaults();
    // Taken from the fresh defaults, hence after LoadDefaults. The range presets below use it,
    // which keeps the remembered unit and the channel units in step.
    gRememberedUnit = static_cast<std::uint16_t>(ReadValue(setup, "TEMP_DIM"));
    PresetValue(setup, "LANGUAGE", 0, ValueOfLanguage(language));
    PresetValue(setup, "UTC_TIME", 0, 11);

    bool first = true;
    int firstChannel = -1;
    for (std::uint16_t c = 0; c < kAnalogChannels; ++c) {
        // Without `all`, configuring stops after the first match. With an analog card in slot 3
        // alone, channel index 8 is configured and the later ones are not. With no analog card,
        // index 20 is the first match and is only set to signal 0 and range 0.
        if (all || first) {
            if (c < kSlotChannels && cards.cardType[c / 4] == kAnalogCard) {
                // Set for card channels only, so -1 afterwards means that no analog card is
                // fitted.
                if (first) firstChannel = c;
                first = false;
                ConfigureChannel(setup, c);
            } else if (c >= kSlotChannels) {
                first = false;
                PresetValue(setup, "A_SIGNAL", c, 0);
                PresetValue(setup, "A_SIGRNG", c, 0);
            }
        }
        // Runs for each channel, configured or not, so the unused ones also hold values that fit
        // their range.
        ApplyRangePreset(setup, c, gRememberedUnit);
    }

    // Every channel that has a slot gets its card's cold-junction correction.
    for (std::uint16_t c = 0; c < kSlotChannels; ++c) {
        // Channels 1 to 8 get -3.0, channels 9 to 12 get -3.2 and channels 13 to 20 get -3.5.
        const float offset = c < 8 ? -3.0f : c < 12 ? -3.2f : -3.5f;
        PresetNumberValue(setup, "RWTOFFST", c, {offset, 1});
    }
    PresetValue(setup, "R_MODE", 0, 2);

    std::uint16_t shown = 0;
    if (firstChannel < 0) {
        // Something has to be displayed, so digital input 1 becomes an event input. Function and
        // signal are both written, because a preset does not run the menu's change handler.
        PresetValue(setup, "D_FKT", 0, 2);
        PresetValue(setup, "D_SIGNAL", 0, 2);
        shown = 41;  // digital input 1
    } else {
        shown = static_cast<std::uint16_t>(firstChannel + 1);
    }
    PresetValue(setup, kGroupSlotNames[0], 0, shown);
    // Comes after the channel presets, since the setup is passed in to choose the mode for the
    // shown channel.
    PresetValue(setup, kGroupSlotModeNames[0], 0, DefaultDisplayMode(setup, shown));
    ApplySummerTimeRules(setup);
}

void ApplySummerTimeRules(ValueRecord& setup) {
    auto lock = LockSetup();
    // In any other mode the stored rules are kept as they are.
    if (ReadValue(setup, "SZNZ_MOD") != kAutomaticSummerTime) return;
    std::uint16_t year = kDefaultYear;
    if (IClock* clock = ClockObject()) {
        std::uint16_t date[3] = {};
        clock->GetDate(date);
        year = date[0];
    }
    const int region = static_cast<int>(ReadValue(setup, "SZNZ_REG"));
    int n = 0, weekday = 0, month = 0, hour = 0, minute = 0;
    GetDstStartRule(year, region, n, weekday, month, hour, minute);
    PresetValue(setup, "SZ_DAY", 0, static_cast<std::uint32_t>(n));
    PresetValue(setup, "SZ_DOW", 0, static_cast<std::uint32_t>(weekday));
    PresetValue(setup, "SZ_MONTH", 0, static_cast<std::uint32_t>(month));
    PresetTime(setup, "SZ_TIME", hour, minute);
    // Reuses the variables of the start rule, so that rule has to be stored before this call.
    GetDstEndRule(year, region, n, weekday, month, hour, minute);
    PresetValue(setup, "NZ_DAY", 0, static_cast<std::uint32_t>(n));
    PresetValue(setup, "NZ_DOW", 0, static_cast<std::uint32_t>(weekday));
    PresetValue(setup, "NZ_MONTH", 0, static_cast<std::uint32_t>(month));
    PresetTime(setup, "NZ_TIME", hour, minute);
}

}  // namespace vt::params
