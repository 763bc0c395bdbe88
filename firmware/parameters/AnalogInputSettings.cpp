/*
 * Supplies the rules behind the setup menu of the analog channels: which lines appear, which list
 * entries are offered, which inputs are refused and what else changes once a value is stored. The
 * rules are bound to parameter and node names in two tables, handed out together as one area. Most
 * start from SignalOf, the channel's signal type. A new signal or range runs ApplyRangePreset,
 * which may overwrite scale, zoom and corrections; a new scale end resets zoom and corrections.
 * gPreviousSignal carries the former type from drawing the signal line to changing it, so the line
 * has to be drawn first.
 */
#include "firmware/parameters/AnalogInputSettings.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "firmware/parameters/AnalysisSettings.hpp"
#include "firmware/parameters/CardConfiguration.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/parameters/LinearisationTable.hpp"
#include "firmware/parameters/MenuLines.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/RelayUsage.hpp"
#include "firmware/parameters/SetupValues.hpp"
#include "firmware/parameters/SharedLists.hpp"
#include "firmware/parameters/SignalRangePresets.hpp"

namespace vt::params {
namespace {

constexpr std::uint16_t kTitleLimit = 56;
constexpr std::uint16_t kActiveText = 25;
constexpr std::uint16_t kBeginEqualsEndText = 172;
constexpr std::uint16_t kCorrectionsEqualText = 178;
constexpr std::uint16_t kTargetOutsideText = 179;
constexpr std::uint16_t kZoomOutsideText = 183;
constexpr std::uint16_t kAtMostText = 320;
constexpr std::uint16_t kAtLeastText = 321;
constexpr std::uint16_t kFrequencyOrderText = 326;
constexpr float kHighestFrequency = 12500.0f;
constexpr std::uint16_t kFirstFieldbusChannel = 20;
constexpr std::uint16_t kChannelsPerSlot = 4;
constexpr std::uint16_t kNameUnits = 16;
constexpr std::uint16_t kRangePulse = 36;
constexpr std::uint16_t kModeAverage = 1;
constexpr std::uint16_t kModeCounter = 5;
constexpr std::uint16_t kModeCurrentAndCounter = 6;
constexpr std::uint16_t kMinuteBase = 2;
constexpr std::uint16_t kErrorFreeValue = 7;
constexpr std::uint16_t kFreeFactor = 10;
constexpr std::size_t kLongNumberBytes = 16;

// One value serves all channels. SignalLine refreshes it when a channel's signal line is drawn, so
// at a change it holds the former type of the channel just shown; without that step it would still
// carry another channel's type.
std::uint16_t gPreviousSignal = kSignalOff;

ValueRecord& Setup() { return LiveSetup(); }
std::uint32_t Value(std::string_view name, std::uint16_t channel) { return ReadValue(Setup(), name, channel); }
PresetNumber Number(std::string_view name, std::uint16_t channel) { return ReadNumberValue(Setup(), name, channel); }
void Set(std::string_view name, std::uint16_t channel, std::uint32_t value) {
    PresetValue(Setup(), name, channel, value);
    MarkChanged(Setup(), name, channel);
}
// The proposed number as the f32 it would be stored as.
float Proposed(const void* newValue) { return static_cast<float>(ProposedNumber(newValue)); }
bool IsStandardSignal(std::uint16_t signal) { return signal == kSignalCurrent || signal == kSignalVoltage; }
bool IsTemperature(std::uint16_t signal) { return signal == kSignalRtd || signal == kSignalThermocouple; }
std::uint16_t Shown(bool shown) { return shown ? kLineEditable : kLineHidden; }

// Writes a limit message ("Value must be <= %s.") into the usage buffer.
std::uint16_t LimitMessage(std::uint16_t textId, std::u16string_view limit) {
    // The text goes into the usage buffer and the returned id stands for that buffer, so the
    // message lasts only until the buffer is written again. The number argument is 0 because the
    // limit is passed as text.
    auto buffer = UsageBuffer();
    FormatBounded(GuiText(SetupLanguage(), textId), 0, buffer.data(), static_cast<std::uint16_t>(buffer.size()), limit);
    return kUsageBufferTextId;
}

// ---- signal and range --------------------------------------------------

std::uint16_t RangeOfSignal(std::uint16_t signal) {
    // Indexed by signal type without a check, which holds because SignalOf turns a stored value
    // above 7 into 0. A thermocouple, type 4, starts with range 35 and a frequency, type 6, with
    // range 37.
    constexpr std::array<std::uint16_t, 8> kRanges{0, 1, 4, 15, 35, kRangePulse, 37, 38};
    return kRanges[signal];
}

// A_ZBASIS follows A_MODE: mode 6 gets time base 2 and other modes get 0, which ZoomVisible reads
// as a pulse input without a zoom. It has to run after A_MODE is stored.
void SetModeRule(std::uint16_t channel) {
    Set("A_ZBASIS", channel, Value("A_MODE", channel) == kModeCurrentAndCounter ? kMinuteBase : 0);
}

// The preset is looked up by the stored A_SIGRNG, so the range has to be written before the call.
// Switching a channel off comes through here too and applies the preset of range 0.
void ApplyRangePreset(std::uint16_t channel) {
    const std::uint16_t signal = SignalOf(channel);
    // Both types have to be standard signals to keep the user's values. Current to voltage leaves
    // here with the scale untouched, while RTD to current goes on, since the previous type 3 is
    // not standard. A change between two current ranges also ends here once the line has been
    // drawn.
    if (IsStandardSignal(signal) && IsStandardSignal(gPreviousSignal)) return;
    const SignalRangePreset& p = SignalRangePresetOf(ReadValue(Setup(), "TEMP_DIM"), Value("A_SIGRNG", channel));
    PresetTextValue(Setup(), "A_DIM", channel, p.unit);
    MarkChanged(Setup(), "A_DIM", channel);
    Set("A_KOMMA", channel, p.decimals);
    Set("A_CONTYP", channel, 1);
    for (const char* name : {"A_SCAL_L", "A_ZOOM_L", "A_OFF_L1", "A_OFF_L2"})
        WriteNumberValue(Setup(), name, channel, p.scaleStart);
    for (const char* name : {"A_SCAL_H", "A_ZOOM_H", "A_OFF_H1", "A_OFF_H2"})
        WriteNumberValue(Setup(), name, channel, p.scaleEnd);
    Set("A_FILTER", channel, p.filter);
    WriteNumberValue(Setup(), "A_IMPULS", channel, {1.0f, 0});
    WriteNumberValue(Setup(), "A_TMPREF", channel, p.comparison);
    // A thermocouple starts with A_TREF 0, so ComparisonVisible hides the comparison temperature
    // until the user picks entry 1.
    Set("A_TREF", channel, signal == kSignalThermocouple ? 0 : 1);
    Set("A_MODE", channel, signal == kSignalPulse ? kModeCounter : kModeAverage);
    if (signal >= kSignalRtd && channel < kLinearisedInputs) Set("L_LINEAR", channel, 0);
    Set("A_NAMUR", channel, 1);
    // Last, because it reads the A_MODE stored above: a pulse input has just been given mode 5, so
    // its A_ZBASIS becomes 0.
    SetModeRule(channel);
}

const char16_t* SignalLine(std::uint16_t instance, std::uint16_t, char16_t*) {
    gPreviousSignal = SignalOf(instance);
    return nullptr;
}

// Off can be chosen whatever the hardware. Channels from 20 up have no slot and take only the
// fieldbus besides, if one is configured. Below 20 four channels share a slot, so channel 6 asks
// the card in slot 1; an empty slot or a digital card leaves just the fieldbus.
std::uint16_t SignalEntry(std::uint16_t instance, std::uint16_t entry) {
    if (entry == kSignalOff) return 1;
    const CardConfiguration cards = CurrentCards();
    const bool fieldbus = cards.fieldbusType != 0;
    if (entry > kSignalFieldbus) return 0;
    if (instance >= kFirstFieldbusChannel) return entry == kSignalFieldbus && fieldbus ? 1 : 0;
    const std::uint8_t card = cards.cardType[instance / kChannelsPerSlot];
    if (card == kAnalogCard) return entry != kSignalFieldbus || fieldbus ? 1 : 0;
    if (card == kNoCard || card == kDigitalCard) return entry == kSignalFieldbus && fieldbus ? 1 : 0;
    return 0;
}

const char16_t* SignalEntryText(std::uint16_t, std::uint16_t entry, std::uint16_t capacity, char16_t* buffer) {
    return entry == kSignalFieldbus ? FieldbusEntryText(capacity, buffer) : nullptr;
}

// Runs on the signal already stored. The order matters: range, mode and the clean-up on switching
// off come first, then the preset, which needs the new range and the old type, and only then is
// the old type replaced.
std::int16_t SignalChanged(std::uint16_t channel) {
    const std::uint16_t signal = SignalOf(channel);
    const std::uint16_t range = RangeOfSignal(signal);
    Set("A_SIGRNG", channel, range);
    if (signal == kSignalPulse) {
        if (Value("A_MODE", channel) < kModeCounter) Set("A_MODE", channel, kModeCounter);
    } else if (signal != kSignalOff) {
        if (Value("A_MODE", channel) > 4) Set("A_MODE", channel, kModeAverage);
    } else {
        // Set points that refer to the channel are released when it is switched off. GW_CH counts
        // channels from 1, so switching off channel index 4 clears the instances that hold 5.
        ValueRecord& setup = Setup();
        if (const Record* setPoint = ParamOf(setup, "GW_CH")) {
            for (std::uint32_t g = 0; g < setPoint->instances; ++g)
                if (setup.ReadUnsigned(*setPoint, g) == channel + 1u) {
                    setup.Preset(*setPoint, g, 0);
                    setup.MarkChanged(*setPoint, g);
                }
        }
        if (channel < kLinearisedInputs) Set("L_LINEAR", channel, 0);
    }
    ApplyRangePreset(channel);
    // Replacing the old type before the preset would compare the new type with itself, and a
    // change from RTD to current would then keep the RTD scale.
    gPreviousSignal = signal;
    return 1;
}

std::uint16_t RangeVisible(std::uint16_t instance) {
    const std::uint16_t s = SignalOf(instance);
    return Shown(s >= kSignalCurrent && s <= kSignalThermocouple);
}

// Splits one range list among the signal types without overlap. The start range in RangeOfSignal
// has to be an entry offered here: RTD begins at 15 of its 15 to 24, a thermocouple at 35 of its
// 25 to 35.
std::uint16_t RangeEntry(std::uint16_t instance, std::uint16_t entry) {
    switch (SignalOf(instance)) {
        case kSignalCurrent:
            return entry == 1 || entry == 2 || entry == 3 || entry == 11 || entry == 12 ? 1 : 0;
        case kSignalVoltage:
            return (entry >= 4 && entry <= 10) || entry == 13 || entry == 14 ? 1 : 0;
        case kSignalRtd:
            return entry >= 15 && entry <= 24 ? 1 : 0;
        case kSignalThermocouple:
            return entry >= 25 && entry <= 35 ? 1 : 0;
        case kSignalPulse:
            return entry == kRangePulse ? 1 : 0;
        case kSignalFrequency:
            return entry == 37 ? 1 : 0;
        case kSignalFieldbus:
            return entry == 38 ? 1 : 0;
        default:
            return 0;
    }
}

std::int16_t RangeChanged(std::uint16_t channel) {
    ApplyRangePreset(channel);
    return 1;
}

// ---- visibility ----------------------------------------------------------

template <std::uint16_t Signal>
std::uint16_t WithSignalType(std::uint16_t instance) {
    return Shown(SignalOf(instance) == Signal);
}

// Modes 5 and 6 are for pulse inputs, 0 to 4 for the other signals that are switched on;
// SignalChanged moves a stored mode across this border when the type changes.
std::uint16_t ModeEntry(std::uint16_t instance, std::uint16_t entry) {
    const std::uint16_t s = SignalOf(instance);
    if (entry == kModeCounter || entry == kModeCurrentAndCounter) return s == kSignalPulse ? 1 : 0;
    return entry <= 4 && s != kSignalOff && s != kSignalPulse ? 1 : 0;
}

std::int16_t ModeChanged(std::uint16_t channel) {
    SetModeRule(channel);
    return 1;
}

std::uint16_t TimeBaseVisible(std::uint16_t instance) {
    return Shown(SignalOf(instance) == kSignalPulse && Value("A_MODE", instance) == kModeCurrentAndCounter);
}
// Entry 0 is what SetModeRule stores for the modes without a time base, so it is not offered to
// the user.
std::uint16_t AllButFirst(std::uint16_t, std::uint16_t entry) { return entry != 0 ? 1 : 0; }

std::uint16_t UnitVisible(std::uint16_t instance) {
    const std::uint16_t s = SignalOf(instance);
    if (s == kSignalOff) return kLineHidden;
    if (IsTemperature(s)) return kLineShown;
    if (s == kSignalPulse) return Shown(Value("A_MODE", instance) == kModeCurrentAndCounter);
    return kLineEditable;
}

std::uint16_t ScaleVisible(std::uint16_t instance) {
    const std::uint16_t s = SignalOf(instance);
    if (s == kSignalOff || s == kSignalPulse) return kLineHidden;
    return IsTemperature(s) ? kLineShown : kLineEditable;
}

// A pulse input has a zoom only while A_ZBASIS is not 0, so this depends on SetModeRule having run
// after the last change of mode.
std::uint16_t ZoomVisible(std::uint16_t instance) {
    const std::uint16_t s = SignalOf(instance);
    if (s == kSignalOff) return kLineHidden;
    return Shown(s != kSignalPulse || Value("A_ZBASIS", instance) != 0);
}

std::uint16_t FilterVisible(std::uint16_t instance) {
    const std::uint16_t s = SignalOf(instance);
    return Shown(s != kSignalOff && s != kSignalFieldbus);
}
std::uint16_t ComparisonVisible(std::uint16_t instance) {
    return Shown(SignalOf(instance) == kSignalThermocouple && Value("A_TREF", instance) == 1);
}
std::uint16_t NamurVisible(std::uint16_t instance) {
    const std::uint32_t range = Value("A_SIGRNG", instance);
    return Shown(SignalOf(instance) == kSignalCurrent && (range == 1 || range == 12));
}
std::uint16_t ErrorVisible(std::uint16_t instance) { return Shown(SignalOf(instance) != kSignalPulse); }
std::uint16_t ErrorValueVisible(std::uint16_t instance) { return Shown(Value("A_ERROR", instance) == kErrorFreeValue); }
std::uint16_t ErrorEntry(std::uint16_t, std::uint16_t entry) {
    return entry <= 2 || entry == 6 || entry == kErrorFreeValue ? 1 : 0;
}
std::uint16_t FreeFactorVisible(std::uint16_t instance) {
    return Shown(Value("A_INTEGR", instance) != 0 && Value("A_I_FAC2", instance) == kFreeFactor);
}

// ---- checks ---------------------------------------------------------------

std::uint16_t FrequencyLimit(float v) { return v > kHighestFrequency ? LimitMessage(kAtMostText, u"12500") : 0; }
// A check returns 1 to accept and a text id to refuse, while FrequencyLimit returns 0 when there
// is nothing to report. The low end must stay strictly below the high one: with 1000 stored as the
// high end, 1000 is refused and 999 accepted.
std::uint16_t CheckLowFrequency(std::uint16_t instance, const void* newValue) {
    const float v = Proposed(newValue);
    if (const std::uint16_t m = FrequencyLimit(v)) return m;
    return v >= Number("A_FRQ_H", instance).value ? kFrequencyOrderText : 1;
}
std::uint16_t CheckHighFrequency(std::uint16_t instance, const void* newValue) {
    const float v = Proposed(newValue);
    if (const std::uint16_t m = FrequencyLimit(v)) return m;
    return v <= Number("A_FRQ_L", instance).value ? kFrequencyOrderText : 1;
}

// Refuses only an equal value, so a falling scale such as 100 to 0 is allowed.
template <const char* Other>
std::uint16_t DiffersFrom(std::uint16_t instance, const void* newValue) {
    return Proposed(newValue) == Number(Other, instance).value ? kBeginEqualsEndText : 1;
}

// Takes falling scales as well, both ends included: on a scale from 100 to 0 the second branch
// accepts 30, since 30 <= 100 and 30 >= 0.
bool InsideScale(std::uint16_t instance, float v) {
    const float s = Number("A_SCAL_L", instance).value;
    const float e = Number("A_SCAL_H", instance).value;
    return s <= e ? v >= s && v <= e : v <= s && v >= e;
}

// The zoom has to run in the scale's direction. On a scale of 0 to 100 with the zoom end at 80, a
// start of 80 or more is refused; on 100 to 0 with the end at 20, a start of 20 or less is. One
// text reports both equal and reversed ends.
std::uint16_t CheckZoomStart(std::uint16_t instance, const void* newValue) {
    const float z = Proposed(newValue);
    if (!InsideScale(instance, z)) return kZoomOutsideText;
    const bool rising = Number("A_SCAL_L", instance).value <= Number("A_SCAL_H", instance).value;
    const float end = Number("A_ZOOM_H", instance).value;
    return (rising ? z >= end : z <= end) ? kBeginEqualsEndText : 1;
}

std::uint16_t CheckZoomEnd(std::uint16_t instance, const void* newValue) {
    const float z = Proposed(newValue);
    if (!InsideScale(instance, z)) return kZoomOutsideText;
    const bool rising = Number("A_SCAL_L", instance).value <= Number("A_SCAL_H", instance).value;
    const float start = Number("A_ZOOM_L", instance).value;
    return (rising ? z <= start : z >= start) ? kBeginEqualsEndText : 1;
}

// Runs for either end and rewrites both sides, because a zoom or correction set for the former
// scale could lie outside the new one. The user's own zoom and corrections are lost by this.
std::int16_t ScaleChanged(std::uint16_t channel) {
    const PresetNumber low = Number("A_SCAL_L", channel);
    const PresetNumber high = Number("A_SCAL_H", channel);
    for (const char* name : {"A_ZOOM_L", "A_OFF_L1", "A_OFF_L2"}) WriteNumberValue(Setup(), name, channel, low);
    for (const char* name : {"A_ZOOM_H", "A_OFF_H1", "A_OFF_H2"}) WriteNumberValue(Setup(), name, channel, high);
    return 1;
}

// The comparison temperature's limits by TEMP_DIM, with their texts.
std::uint16_t CheckComparison(std::uint16_t, const void* newValue) {
    struct Limits {
        float low, high;
        const char16_t* lowText;
        const char16_t* highText;
    };
    static constexpr std::array<Limits, 3> kLimits{{
        {-20.0f, 80.0f, u"-20\u00B0C", u"80\u00B0C"},
        {-4.0f, 176.0f, u"-4\u00B0F", u"176\u00B0F"},
        {253.15f, 353.15f, u"253K", u"353K"},
    }};
    // A stored TEMP_DIM beyond the three rows falls back to the first, so the table is not read
    // past its end. The limits themselves are accepted: with unit 1, 176 passes and 177 is
    // refused.
    const std::uint32_t unit = ReadValue(Setup(), "TEMP_DIM");
    const Limits& l = kLimits[unit < kLimits.size() ? unit : 0];
    const float v = Proposed(newValue);
    if (v < l.low) return LimitMessage(kAtLeastText, l.lowText);
    if (v > l.high) return LimitMessage(kAtMostText, l.highText);
    return 1;
}

// Unlike a target, an actual value may lie outside the scale; it is refused only when it equals
// the other actual value.
template <const char* Other>
std::uint16_t CheckActualCorrection(std::uint16_t instance, const void* newValue) {
    return Proposed(newValue) == Number(Other, instance).value ? kCorrectionsEqualText : 1;
}

template <const char* Other>
std::uint16_t CheckTargetCorrection(std::uint16_t instance, const void* newValue) {
    const float v = Proposed(newValue);
    if (v == Number(Other, instance).value) return kCorrectionsEqualText;
    return InsideScale(instance, v) ? 1 : kTargetOutsideText;
}

// Named arrays, because a string literal cannot be a template argument; DiffersFrom and the
// correction checks receive the name of the opposite parameter this way.
constexpr char kScaleLow[] = "A_SCAL_L";
constexpr char kScaleHigh[] = "A_SCAL_H";
constexpr char kOffL2[] = "A_OFF_L2";
constexpr char kOffH2[] = "A_OFF_H2";
constexpr char kOffL1[] = "A_OFF_L1";
constexpr char kOffH1[] = "A_OFF_H1";

// ---- totalisation ---------------------------------------------------------

std::int16_t TotalizerChanged(std::uint16_t channel) {
    if (Value("A_INTEGR", channel) != 0) EnsureAnalysis();
    return 1;
}

const char16_t* FactorEntryText(std::uint16_t, std::uint16_t entry, std::uint16_t capacity, char16_t* buffer) {
    if (entry >= kFreeFactor) return nullptr;
    return EntryTextWithDecimalSeparator("A_I_FAC2", entry, capacity, buffer);
}

std::int16_t FactorChanged(std::uint16_t channel) { return ApplyFactorPreset("A_I_FAC2", "A_I_FACT", channel); }

std::int16_t FaultRelayChanged(std::uint16_t channel) { return RelayChoiceChanged("A_RELERR", channel); }

// ---- copy -------------------------------------------------------------------

std::uint16_t CopyEntry(std::uint16_t instance, std::uint16_t entry) {
    // Entry 0 copies nothing; the others name the target counted from 1. From channel index 0,
    // entry 5 means index 4 and needs an analog card in slot 1. A target from 20 up needs a
    // fieldbus and a source whose own signal is the fieldbus.
    if (entry == 0) return 1;
    if (entry > kAnalogChannels || entry == instance + 1u) return 0;
    const std::uint16_t target = static_cast<std::uint16_t>(entry - 1u);
    if (target < kFirstFieldbusChannel) return HasAnalogCard(target) ? 1 : 0;
    return CurrentCards().fieldbusType != 0 && SignalOf(instance) == kSignalFieldbus ? 1 : 0;
}

const char16_t* CopyEntryText(std::uint16_t, std::uint16_t entry, std::uint16_t capacity, char16_t* buffer) {
    return entry >= 1 && entry <= kAnalogChannels ? FormatListEntry("A_COPY", entry, entry, capacity, buffer) : nullptr;
}

// A_CHNAME and A_I_FAC2 are absent because CopyChanged writes them separately. A further channel
// parameter is copied only once its name stands here, and the array size has to grow with it.
constexpr std::array<const char*, 31> kCopied{
    "A_DIM",    "A_SIGNAL", "A_SIGRNG", "A_CONTYP", "A_MODE",   "A_IMPULS", "A_ZBASIS", "A_KOMMA",
    "A_FRQ_L",  "A_FRQ_H",  "A_SCAL_L", "A_SCAL_H", "A_ZOOM_L", "A_ZOOM_H", "A_FILTER", "A_TREF",
    "A_TMPREF", "A_OFF_L1", "A_OFF_L2", "A_OFF_H1", "A_OFF_H2", "A_RELERR", "A_RELMSG", "A_NAMUR",
    "A_ERROR",  "A_EVALUE", "A_INTEGR", "A_I_BASE", "A_I_DIM",  "A_I_SCHW", "A_I_FACT",
};

// A_COPY is a command, not a setting: the line goes back to 0 and loses its changed mark in each
// case, also when the number is out of range or names the channel itself. ApplyRangePreset is not
// called for the target, as it could replace the copied scale and zoom with preset values.
std::int16_t CopyChanged(std::uint16_t channel) {
    ValueRecord& setup = Setup();
    const std::uint32_t copy = Value("A_COPY", channel);
    if (copy >= 1 && copy <= kAnalogChannels && copy != channel + 1u) {
        const std::uint16_t target = static_cast<std::uint16_t>(copy - 1u);
        const char16_t suffix[3] = {static_cast<char16_t>(u'0' + target / 10),
                                    static_cast<char16_t>(u'0' + target % 10), u'\0'};
        std::u16string name;
        if (const Record* r = ParamOf(setup, "A_CHNAME")) name = setup.ReadText(*r, channel);
        name = name.substr(0, kNameUnits);
        // Leaves room for the two digits within 16 units: a name of 14 or more is cut to 14, and a
        // shorter one is kept whole.
        if (name.size() + 2 >= kNameUnits) name.resize(kNameUnits - 2);
        name += suffix;
        PresetTextValue(setup, "A_CHNAME", target, name);
        MarkChanged(setup, "A_CHNAME", target);
        std::array<std::byte, kLongNumberBytes> bytes{};
        for (const char* param : kCopied) {
            const Record* r = ParamOf(setup, param);
            if (r == nullptr) continue;
            const auto value = setup.Read(*r, channel);
            // Passing over a value of more than 16 bytes keeps the copy within the local array;
            // that parameter of the target then stays as it was.
            if (value.size() > bytes.size()) continue;
            std::copy(value.begin(), value.end(), bytes.begin());
            setup.PresetBytes(*r, target, std::span<const std::byte>(bytes.data(), value.size()));
            setup.MarkChanged(*r, target);
        }
        // The factor entry last: its value never runs the entry's rule.
        Set("A_I_FAC2", target, Value("A_I_FAC2", channel));
    }
    PresetValue(setup, "A_COPY", channel, 0);
    if (const Record* r = ParamOf(setup, "A_COPY")) setup.ClearChanged(*r, channel);
    return 1;
}

// ---- nodes ------------------------------------------------------------------

std::uint16_t AnalogSectionVisible(std::uint16_t, std::uint16_t) {
    return Shown(CurrentCards().analogCardPresent != 0);
}
std::uint16_t ChannelVisible(std::uint16_t instance, std::uint16_t) {
    return Shown(IsAnalogChannelAvailable(instance));
}

// An empty name or the default one, such as "Analog 3" for index 2, gives the node's own title; a
// user's name is followed by its number, as in "Name (3)". Both forms get the active text while
// the signal is on.
const char16_t* ChannelTitle(std::uint16_t instance, std::uint16_t, std::uint16_t maxLength, char16_t* buffer) {
    const ValueRecord& setup = Setup();
    const std::uint16_t room = std::min(maxLength, kTitleLimit);
    const std::uint16_t number = static_cast<std::uint16_t>(instance + 1u);
    const Record* nameRecord = ParamOf(setup, "A_CHNAME");
    std::u16string_view name = nameRecord != nullptr ? setup.ReadText(*nameRecord, instance) : std::u16string_view{};
    char16_t defaultName[kNameUnits + 8] = {};
    FormatBounded(u"Analog %d", number, defaultName, static_cast<std::uint16_t>(std::size(defaultName)));
    if (name.empty() || name == std::u16string_view(defaultName)) {
        static const Record* const node = NamedSetupRecord("M_ANLGCH");
        return ActiveNodeTitle(node, number, SignalOf(instance) != kSignalOff, room, buffer);
    }
    std::u16string title(name.substr(0, kNameUnits));
    title += u" (";
    char16_t digits[8] = {};
    FormatBounded(u"%d", number, digits, 8);
    title += digits;
    title += u")";
    if (SignalOf(instance) != kSignalOff) {
        title += u" ";
        title += GuiText(SetupLanguage(), kActiveText);
    }
    // The extra unit is for the terminator, so the buffer must hold maxLength + 1 units when
    // maxLength is 56 or less.
    return CopyBounded(title, buffer, static_cast<std::uint16_t>(room + 1u));
}

std::uint16_t CorrectionVisible(std::uint16_t instance, std::uint16_t) { return RangeVisible(instance); }

const char16_t* TotalizerTitle(std::uint16_t instance, std::uint16_t, std::uint16_t maxLength, char16_t* buffer) {
    static const Record* const node = NamedSetupRecord("M_A_INTG");
    return ActiveNodeTitle(node, 0, Value("A_INTEGR", instance) != 0, maxLength, buffer);
}
// Judges by the range instead of the signal: 0 is what SignalChanged stores for a channel switched
// off and 36 for a pulse input.
std::uint16_t TotalizerVisible(std::uint16_t instance, std::uint16_t) {
    const std::uint32_t range = Value("A_SIGRNG", instance);
    return Shown(range != 0 && range != kRangePulse);
}
std::uint16_t FaultVisible(std::uint16_t instance, std::uint16_t) { return Shown(SignalOf(instance) != kSignalOff); }

// Paired values are checked against the opposite end, so A_SCAL_L is bound to kScaleHigh. Bound to
// its own name, a check would refuse the value already stored and let both ends become equal.
constexpr ParamBinding kAnalogParams[] = {
    {"A_SIGNAL",
     {.computeValue = &SignalLine,
      .isEntryAllowed = &SignalEntry,
      .getEntryText = &SignalEntryText,
      .onChanged = &SignalChanged}},
    {"A_SIGRNG", {.isVisible = &RangeVisible, .isEntryAllowed = &RangeEntry, .onChanged = &RangeChanged}},
    {"A_CONTYP", {.isVisible = &WithSignalType<kSignalRtd>}},
    {"A_CHNAME", {.isVisible = &VisibleWithSignal, .validateInput = &CheckNameInput}},
    {"A_MODE", {.isVisible = &VisibleWithSignal, .isEntryAllowed = &ModeEntry, .onChanged = &ModeChanged}},
    {"A_IMPULS", {.isVisible = &WithSignalType<kSignalPulse>}},
    {"A_ZBASIS", {.isVisible = &TimeBaseVisible, .isEntryAllowed = &AllButFirst}},
    {"A_DIM", {.isVisible = &UnitVisible}},
    {"A_DIM_Z", {.isVisible = &WithSignalType<kSignalPulse>}},
    {"A_KOMMA",
     {.isVisible = &VisibleWithSignal, .isEntryAllowed = &DecimalsEntryAllowed, .getEntryText = &DecimalsEntryText}},
    {"A_FRQ_L", {.isVisible = &WithSignalType<kSignalFrequency>, .validateInput = &CheckLowFrequency}},
    {"A_FRQ_H", {.isVisible = &WithSignalType<kSignalFrequency>, .validateInput = &CheckHighFrequency}},
    {"A_SCAL_L", {.isVisible = &ScaleVisible, .validateInput = &DiffersFrom<kScaleHigh>, .onChanged = &ScaleChanged}},
    {"A_SCAL_H", {.isVisible = &ScaleVisible, .validateInput = &DiffersFrom<kScaleLow>, .onChanged = &ScaleChanged}},
    {"A_ZOOM_L", {.isVisible = &ZoomVisible, .validateInput = &CheckZoomStart}},
    {"A_ZOOM_H", {.isVisible = &ZoomVisible, .validateInput = &CheckZoomEnd}},
    {"A_FILTER", {.isVisible = &FilterVisible}},
    {"A_TREF", {.isVisible = &WithSignalType<kSignalThermocouple>}},
    {"A_TMPREF", {.isVisible = &ComparisonVisible, .validateInput = &CheckComparison}},
    {"A_OFF_L2", {.validateInput = &CheckTargetCorrection<kOffH2>}},
    {"A_OFF_H2", {.validateInput = &CheckTargetCorrection<kOffL2>}},
    {"A_OFF_L1", {.validateInput = &CheckActualCorrection<kOffH1>}},
    {"A_OFF_H1", {.validateInput = &CheckActualCorrection<kOffL1>}},
    {"RWTOFFST", {.isVisible = &WithSignalType<kSignalThermocouple>}},
    {"A_INTEGR", {.onChanged = &TotalizerChanged}},
    {"A_I_BASE", {.isVisible = &VisibleWithTotalizer}},
    {"A_I_DIM", {.isVisible = &VisibleWithTotalizer}},
    {"A_I_SCHW", {.isVisible = &VisibleWithTotalizer}},
    {"A_I_FAC2", {.isVisible = &VisibleWithTotalizer, .getEntryText = &FactorEntryText, .onChanged = &FactorChanged}},
    {"A_I_FACT", {.isVisible = &FreeFactorVisible, .validateInput = &CheckNonZeroFactor}},
    {"A_RELERR",
     {.isEntryAllowed = &RelayEntryAllowed, .getEntryText = &RelayEntryText, .onChanged = &FaultRelayChanged}},
    {"A_NAMUR", {.isVisible = &NamurVisible}},
    {"A_ERROR", {.isVisible = &ErrorVisible, .isEntryAllowed = &ErrorEntry}},
    {"A_EVALUE", {.isVisible = &ErrorValueVisible, .validateInput = &AcceptAnyInput}},
    {"A_COPY",
     {.isVisible = &VisibleWithSignal,
      .isEntryAllowed = &CopyEntry,
      .getEntryText = &CopyEntryText,
      .onChanged = &CopyChanged}},
};

constexpr NodeBinding kAnalogNodes[] = {
    {"M_ANALOG", {.isVisible = &AnalogSectionVisible}},
    {"M_ANLGCH", {.getTitle = &ChannelTitle, .isVisible = &ChannelVisible}},
    {"M_A_OFFS", {.isVisible = &CorrectionVisible}},
    {"M_A_INTG", {.getTitle = &TotalizerTitle, .isVisible = &TotalizerVisible}},
    {"M_A_ERR", {.isVisible = &FaultVisible}},
};

}  // namespace

namespace areas {
extern const HandlerArea kAnalogInputSettings{"analog inputs", &SetupModule, kAnalogParams, kAnalogNodes};
}  // namespace areas

// A signal type added after kSignalFieldbus would read as off until this bound, the table in
// RangeOfSignal and the cases of RangeEntry all know it.
std::uint16_t SignalOf(std::uint16_t channel) {
    const std::uint32_t s = ReadValue(LiveSetup(), "A_SIGNAL", channel);
    return s <= kSignalFieldbus ? static_cast<std::uint16_t>(s) : kSignalOff;
}

// The bound is tested first because channels from 20 up have no slot; index 19 gives slot 4, the
// highest one asked for.
bool HasAnalogCard(std::uint16_t channel) {
    if (channel >= kFirstFieldbusChannel) return false;
    return CurrentCards().cardType[channel / kChannelsPerSlot] == kAnalogCard;
}

std::uint16_t PreviousSignalType() { return gPreviousSignal; }
void SetPreviousSignalType(std::uint16_t signal) { gPreviousSignal = signal; }

const Record* NamedSetupRecord(std::string_view name) {
    for (const Record& r : SetupModule().records)
        if (r.Name() == name) return &r;
    return nullptr;
}

// A null record gives null and leaves the buffer untouched. The active text is appended after the
// formatted title, so it is the first thing cut when room is short.
const char16_t* ActiveNodeTitle(const Record* r, std::uint16_t number, bool active, std::uint16_t maxLength,
                                char16_t* buffer) {
    if (r == nullptr) return nullptr;
    const std::uint16_t capacity = static_cast<std::uint16_t>(std::min(maxLength, kTitleLimit) + 1u);
    char16_t title[kTitleLimit + 1] = {};
    FormatBounded(Title(*r, SetupLanguage()), number, title, kTitleLimit + 1);
    std::u16string text(title);
    if (active) {
        text += u" ";
        text += GuiText(SetupLanguage(), kActiveText);
    }
    return CopyBounded(text, buffer, capacity);
}

}  // namespace vt::params
