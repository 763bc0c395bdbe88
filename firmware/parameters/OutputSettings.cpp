// The "Outputs" branch of the setup: the two analog/pulse outputs (node
// M_AOUTX) on the digital card in slot 5, and the 12 relays (M_RELAYX).
#include <cstring>

#include "firmware/parameters/CardConfiguration.hpp"
#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/parameters/MenuLines.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/NumberedTitles.hpp"
#include "firmware/parameters/SetupValues.hpp"
#include "firmware/parameters/SharedLists.hpp"

namespace vt::params {
namespace {

// Values of AOSIGNAL. 1 and 2 are the current outputs, and kSignalPulse also marks the end of the
// list for SignalOf.
constexpr std::uint32_t kSignalOff = 0;
constexpr std::uint32_t kSignal4To20 = 1;
constexpr std::uint32_t kSignal0To20 = 2;
constexpr std::uint32_t kSignalPulse = 3;
constexpr std::uint32_t kPulseCounterSignal = 5;  // A_SIGNAL of a pulse-counting input
constexpr std::uint32_t kFreeErrorValue = 5;      // AO_ERROR "Free configuration"
constexpr std::uint16_t kUnitUnits = 6;           // AO_DIM holds six characters

// Numbers of the texts a validator returns on refusal. Accepted input is answered with 1.
constexpr std::uint16_t kTextStartEqualsEnd = 172;
constexpr std::uint16_t kTextTargetsEqual = 178;
constexpr std::uint16_t kTextTargetOutsideScale = 179;
constexpr std::uint16_t kTextPulseWidth = 324;
constexpr std::uint16_t kTextErrorValue = 325;

// A stored signal above the list counts as switched off.
std::uint32_t SignalOf(std::uint16_t output) {
    const std::uint32_t signal = ReadValue(LiveSetup(), "AOSIGNAL", output);
    return signal <= kSignalPulse ? signal : kSignalOff;
}
bool IsCurrentOutput(std::uint32_t signal) { return signal == kSignal4To20 || signal == kSignal0To20; }
// Channel 0 means that the output follows nothing; most lines of an output stay hidden until a
// channel is chosen.
bool HasReference(std::uint16_t output) { return ReadValue(LiveSetup(), "AO_CH", output) != 0; }

std::uint16_t Shown(bool visible) { return visible ? kLineEditable : kLineHidden; }

// The value of a stored number with its own decimals (float first).
float NumberOf(const void* value) {
    float f = 0;
    std::memcpy(&f, value, sizeof f);
    return f;
}
// A proposed number as the f32 it would be stored as.
float Proposed(const void* newValue) { return static_cast<float>(ProposedNumber(newValue)); }
float StoredNumber(std::string_view name, std::uint16_t output) {
    const ValueRecord& setup = LiveSetup();
    const Record* r = ParamOf(setup, name);
    // An unknown name or a record of another type gives 0. The type test has to come first,
    // because the bytes are then read as beginning with a float.
    if (r == nullptr || r->type != kNumber) return 0;
    return NumberOf(setup.Read(*r, output).data());
}

// --- nodes ---

std::uint16_t OutputsNodeVisible(std::uint16_t, std::uint16_t) { return Shown(AreAnalogOutputsAvailable()); }

const char16_t* OutputTitle(std::uint16_t instance, std::uint16_t, std::uint16_t maxLength, char16_t* buffer) {
    return NumberedNodeTitle("M_AOUTX", instance + 1u, SignalOf(instance) != kSignalOff, maxLength, buffer);
}

// Correction applies to current outputs with a chosen channel; a pulse output has no scale to
// correct.
std::uint16_t CorrectionNodesVisible(std::uint16_t instance, std::uint16_t) {
    return Shown(IsCurrentOutput(SignalOf(instance)) && HasReference(instance));
}

// --- parameters ---

std::int16_t SignalChanged(std::uint16_t instance) {
    // The channels allowed depend on the signal: a digital input suits a pulse output but not a
    // current output. The old reference is therefore dropped with each change of signal.
    WriteValue(LiveSetup(), "AO_CH", instance, 0);
    return 1;
}

std::uint16_t WithSignal(std::uint16_t instance) { return Shown(SignalOf(instance) != kSignalOff); }
std::uint16_t WithReference(std::uint16_t instance) {
    return Shown(SignalOf(instance) != kSignalOff && HasReference(instance));
}
std::uint16_t CurrentWithReference(std::uint16_t instance) {
    return Shown(IsCurrentOutput(SignalOf(instance)) && HasReference(instance));
}
std::uint16_t PulseWithReference(std::uint16_t instance) {
    return Shown(SignalOf(instance) == kSignalPulse && HasReference(instance));
}
std::uint16_t UserPulseWidth(std::uint16_t instance) {
    // The user's own pulse width is asked for only when AOIWIDTH is 0. The test reuses
    // PulseWithReference, so both lines share the conditions on signal and channel.
    return Shown(PulseWithReference(instance) == kLineEditable && ReadValue(LiveSetup(), "AOIWIDTH", instance) == 0);
}
std::uint16_t NamurVisible(std::uint16_t instance) { return Shown(SignalOf(instance) == kSignal4To20); }
std::uint16_t ErrorValueVisible(std::uint16_t instance) {
    return Shown(SignalOf(instance) != kSignalOff && ReadValue(LiveSetup(), "AO_ERROR", instance) == kFreeErrorValue);
}

// A current output follows any existing channel but a digital input; a pulse
// output only channels that count or totalise.
std::uint16_t ReferenceEntryAllowed(std::uint16_t instance, std::uint16_t entry) {
    // Entry 0, no channel, has to stay selectable with any signal so that a reference can be
    // removed.
    if (entry == 0) return 1;
    if (ChannelEntryAllowed(instance, entry) == 0) return 0;
    const ValueRecord& setup = LiveSetup();
    const bool pulse = SignalOf(instance) == kSignalPulse;
    if (entry <= kLastAnalogChannel) {
        // Entries count from 1 but the inputs' values from 0, so entry 1 reads input 0.
        const std::uint16_t input = entry - 1u;
        // For a pulse output the analog input must either count pulses itself or have integration
        // switched on. A current output takes any input that passed the check above.
        return !pulse || ReadValue(setup, "A_SIGNAL", input) == kPulseCounterSignal ||
                       ReadValue(setup, "A_INTEGR", input) != 0
                   ? 1
                   : 0;
    }
    // The two kinds of output are opposites here: a digital input is allowed for pulses and
    // refused for a current.
    if (entry <= kLastDigitalChannel) return pulse ? 1 : 0;
    // Math channels follow the digital ones, so entry kLastDigitalChannel + 1 reads index 0 of
    // M_INTEGR.
    return !pulse || ReadValue(setup, "M_INTEGR", entry - kLastDigitalChannel - 1u) != 0 ? 1 : 0;
}

// Refreshes the unit shown with the scale values; the line itself is never
// shown.
std::uint16_t UnitRefresh(std::uint16_t instance) {
    // Works through being asked for its visibility, like a hook: it copies the unit of the chosen
    // analog or math channel to the output.
    ValueRecord& setup = LiveSetup();
    std::u16string_view unit;
    const std::uint32_t channel = ReadValue(setup, "AO_CH", instance);
    if (IsCurrentOutput(SignalOf(instance))) {
        const Record* source = nullptr;
        std::uint32_t index = 0;
        if (channel >= 1 && channel <= kLastAnalogChannel) {
            source = ParamOf(setup, "A_DIM");
            index = channel - 1u;
        } else if (channel > kLastDigitalChannel && channel <= kLastMathChannel) {
            source = ParamOf(setup, "M_DIM");
            index = channel - kLastDigitalChannel - 1u;
        }
        if (source != nullptr) unit = setup.ReadText(*source, index);
    }
    // Written even when no unit was found, so a pulse output or a removed reference empties the
    // line instead of leaving the former channel's unit there.
    PresetTextValue(setup, "AO_DIM", instance, unit.substr(0, kUnitUnits));
    return kLineHidden;
}

// Checks one end of the scale against the other, named by the template argument. Both sides are
// compared as f32, so a proposal that rounds to the stored value is refused as equal.
template <const char* Other>
std::uint16_t DiffersFrom(std::uint16_t instance, const void* newValue) {
    return Proposed(newValue) == StoredNumber(Other, instance) ? kTextStartEqualsEnd : 1;
}
// Named arrays because a string literal can't be a template argument; an object with static
// storage can.
constexpr char kStart[] = "AO_START";
constexpr char kEnd[] = "AO_END";

// A correction target differs from the other target and lies on the
// output's scale (either direction, limits included).
template <const char* Other>
std::uint16_t TargetValid(std::uint16_t instance, const void* newValue) {
    const float value = Proposed(newValue);
    // Tested before the scale, so a value that is equal to the other target and also outside the
    // scale reports the equality.
    if (value == StoredNumber(Other, instance)) return kTextTargetsEqual;
    const float start = StoredNumber(kStart, instance);
    const float end = StoredNumber(kEnd, instance);
    // The scale may run downwards. With start 20 and end 4, low is 4 and high is 20, so 4 and 20
    // are accepted and 21 is refused.
    const float low = start < end ? start : end;
    const float high = start < end ? end : start;
    return value < low || value > high ? kTextTargetOutsideScale : 1;
}
constexpr char kLowerTarget[] = "AO_USOLL";
constexpr char kUpperTarget[] = "AO_OSOLL";

// Actual values only have to differ from each other. Unlike the targets, they may lie outside the
// scale.
template <const char* Other>
std::uint16_t ActualValid(std::uint16_t instance, const void* newValue) {
    return Proposed(newValue) == StoredNumber(Other, instance) ? kTextTargetsEqual : 1;
}
constexpr char kLowerActual[] = "AO_UIST";
constexpr char kUpperActual[] = "AO_OIST";

std::uint16_t PulseWidthValid(std::uint16_t, const void* newValue) {
    const float ms = Proposed(newValue);
    // 0.5 is accepted and 1000 is not. The limits are written as conditions to be met, so a value
    // that is not a number is refused as well.
    return ms >= 0.5f && ms < 1000.0f ? 1 : kTextPulseWidth;
}
std::uint16_t ErrorValueValid(std::uint16_t, const void* newValue) {
    const float mA = Proposed(newValue);
    // The lower limit is included and the upper one is not: 0 and 21.9 pass, 22 is refused.
    return mA >= 0.0f && mA < 22.0f ? 1 : kTextErrorValue;
}

// --- relays ---

const char16_t* RelayTitle(std::uint16_t instance, std::uint16_t, std::uint16_t maxLength, char16_t* buffer) {
    // Relays count from 0 inside and from 1 in the title. The flag is fixed at false here, while
    // an output passes whether its signal is switched on.
    return NumberedNodeTitle("M_RELAYX", instance + 1u, false, maxLength, buffer);
}
std::uint16_t RelayVisible(std::uint16_t instance, std::uint16_t) { return Shown(IsRelayAvailable(instance)); }

// The application packages with tele alarm may switch relays remotely.
std::uint16_t RemoteControlVisible(std::uint16_t) {
    const std::uint32_t code = CurrentCards().applicationCode;
    return Shown(code == 2 || code == 4 || code == 6);
}

// Paired values are bound crosswise: AO_START is checked against the end and AO_END against the
// start, and the lower and upper correction values in the same way. Binding a line to its own name
// would refuse the value already stored.
constexpr ParamBinding kOutputParams[] = {
    {"AOSIGNAL", {.onChanged = &SignalChanged}},
    {"AO_CH", {.isVisible = &WithSignal, .isEntryAllowed = &ReferenceEntryAllowed, .getEntryText = &ChannelEntryText}},
    {"AOCHNAME", {.isVisible = &WithReference, .validateInput = &CheckNameInput}},
    {"AO_DIM", {.isVisible = &UnitRefresh}},
    {"AO_START", {.isVisible = &CurrentWithReference, .validateInput = &DiffersFrom<kEnd>}},
    {"AO_END", {.isVisible = &CurrentWithReference, .validateInput = &DiffersFrom<kStart>}},
    {"AOFILTER", {.isVisible = &CurrentWithReference}},
    {"AO_IWERT", {.isVisible = &PulseWithReference}},
    {"AOIWIDTH", {.isVisible = &PulseWithReference}},
    {"AOIVALUE", {.isVisible = &UserPulseWidth, .validateInput = &PulseWidthValid}},
    {"AO_USOLL", {.validateInput = &TargetValid<kUpperTarget>}},
    {"AO_OSOLL", {.validateInput = &TargetValid<kLowerTarget>}},
    {"AO_UIST", {.validateInput = &ActualValid<kUpperActual>}},
    {"AO_OIST", {.validateInput = &ActualValid<kLowerActual>}},
    {"AO_NAMUR", {.isVisible = &NamurVisible}},
    {"AOEVALUE", {.isVisible = &ErrorValueVisible, .validateInput = &ErrorValueValid}},
    {"R_CHNAME", {.validateInput = &CheckNameInput}},
    {"R_FERNST", {.isVisible = &RemoteControlVisible}},
};

// M_AOUT decides on the outputs branch as a whole, so M_AOUTX needs just a title. The relays are
// checked one by one.
constexpr NodeBinding kOutputNodes[] = {
    {"M_AOUT", {.isVisible = &OutputsNodeVisible}},
    {"M_AOUTX", {.getTitle = &OutputTitle}},
    {"M_AO_OFF", {.isVisible = &CorrectionNodesVisible}},
    {"M_AO_ERR", {.isVisible = &CorrectionNodesVisible}},
    {"M_RELAYX", {.getTitle = &RelayTitle, .isVisible = &RelayVisible}},
};

}  // namespace

namespace areas {
extern const HandlerArea kOutputSettings{"outputs", &SetupModule, kOutputParams, kOutputNodes};
}  // namespace areas

}  // namespace vt::params
