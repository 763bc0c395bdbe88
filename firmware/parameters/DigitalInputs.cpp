// The digital input settings: functions and their presets, the state and
// event lines, control actions, the totaliser start value and copying.
#include <array>
#include <cstring>

#include "firmware/core/IMeasurement.hpp"
#include "firmware/core/IOptions.hpp"
#include "firmware/parameters/AnalysisSettings.hpp"
#include "firmware/parameters/CardConfiguration.hpp"
#include "firmware/parameters/ChannelCopy.hpp"
#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/parameters/MenuLines.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/ServiceLinks.hpp"
#include "firmware/parameters/SetupValues.hpp"
#include "firmware/parameters/SharedLists.hpp"

namespace vt::params {
namespace {

constexpr std::uint16_t kInputs = 14;
constexpr std::uint16_t kBuiltInInputs = 6;
constexpr std::uint16_t kSetPoints = 100;
constexpr std::uint16_t kNoMeasurementText = 202;
constexpr std::uint16_t kSecondFactorText = 250;  // "1 Second ="
constexpr std::uint16_t kHourFactorText = 251;    // "1 Hour ="

// Values of D_FKT and also of D_SIGNAL, except that kFieldbus is a function only: FunctionChanged
// stores another signal for it. The numeric order matters, since Counts, SignalEntry and the
// default case of FunctionChanged test ranges.
enum Function : std::uint32_t {
    kOff = 0,
    kControl = 1,
    kEvent = 2,
    kPulseCounter = 3,
    kOperatingTime = 4,
    kEventAndTime = 5,
    kQuantityFromTime = 6,
    kFieldbus = 7,
};

// Entries of D_CTRL that need special treatment. Entries 8 to 11 and 12 to 15 form two groups of
// four numbered entries, and the second group is offered for a batch application only.
enum Action : std::uint16_t {
    kChangeGroup = 5,
    kSingleSetPoint = 7,
    kFirstAnalysisAction = 8,
    kFirstBatchAction = 12,
    kLastBatchAction = 15,
};

// The line handlers mostly ask for this signal and not for D_FKT. For a fieldbus input the
// function only says where the value comes from, while the signal says how it is treated.
std::uint32_t Signal(std::uint16_t input) { return ReadValue(LiveSetup(), "D_SIGNAL", input); }
bool ShowsEvents(std::uint16_t input) {
    const std::uint32_t s = Signal(input);
    return s == kEvent || s == kEventAndTime;
}
// True for signals 3 to 6, the ones with a totaliser line. The test relies on these four values
// being consecutive.
bool Counts(std::uint32_t signal) { return signal >= kPulseCounter && signal <= kQuantityFromTime; }
std::uint16_t LineIf(bool shown) { return shown ? kLineEditable : kLineHidden; }

bool DigitalCardFitted() { return CurrentCards().cardType[kSlots - 1] == kDigitalCard; }
bool FieldbusFitted() { return CurrentCards().fieldbusType != 0; }
// Inputs 7-14 exist with the digital card or as fieldbus values.
bool InputExists(std::uint16_t input) {
    // The index is zero-based, so 0 to 5 are the inputs that need no card, and 14 or more is
    // refused whatever is fitted.
    return input < kBuiltInInputs || (input < kInputs && (DigitalCardFitted() || FieldbusFitted()));
}

std::uint16_t DigitalBranchVisible(std::uint16_t, std::uint16_t) {
    IOptions* options = OptionsObject();
    // Without the options object the hardware cannot be asked, so the branch stays reachable.
    if (options == nullptr) return kLineEditable;
    constexpr std::uint8_t kPowerSupplyDigit = 5;
    return LineIf(DigitalCardFitted() || options->GetHardwareDigit(kPowerSupplyDigit) != 0);
}
const char16_t* InputTitle(std::uint16_t input, std::uint16_t, std::uint16_t maxLength, char16_t* buffer) {
    return ChannelNodeTitle("M_DIGCH", "D_CHNAME", u"Digital %d", ReadValue(LiveSetup(), "D_FKT", input) != kOff, input,
                            maxLength, buffer);
}

std::uint16_t InputVisible(std::uint16_t input, std::uint16_t) { return LineIf(InputExists(input)); }

// Decides which functions an input may take. Without the digital card, inputs from index 6 on can
// only be off or fed by the fieldbus; no separate fieldbus check is needed there, because
// InputExists shows such an input only when a fieldbus is fitted. Index 8 without the card
// therefore offers entries 0 and 7.
std::uint16_t FunctionEntry(std::uint16_t input, std::uint16_t entry) {
    if (entry == kOff) return 1;
    if (entry > kFieldbus) return 0;
    if (input >= kBuiltInInputs && !DigitalCardFitted()) return entry == kFieldbus ? 1 : 0;
    return entry != kFieldbus || FieldbusFitted() ? 1 : 0;
}

const char16_t* FunctionEntryText(std::uint16_t, std::uint16_t entry, std::uint16_t capacity, char16_t* buffer) {
    return entry == kFieldbus ? FieldbusEntryText(capacity, buffer) : nullptr;
}

// A set point watches a digital input only while the input counts.
void ClearSetPointsOf(std::uint16_t input) {
    ValueRecord& setup = LiveSetup();
    // Channel numbers start at 1 and the digital inputs follow the analog channels, so input index
    // 0 is the first number after kLastAnalogChannel.
    const std::uint32_t channel = kLastAnalogChannel + 1u + input;
    for (std::uint16_t s = 0; s < kSetPoints; ++s)
        if (ReadValue(setup, "GW_CH", s) == channel) WriteValue(setup, "GW_CH", s, 0);
}

// The preset call leaves the changed byte alone, so the field is marked separately. SetPulse works
// the same way.
void SetUnit(std::uint16_t input, std::u16string_view unit) {
    PresetTextValue(LiveSetup(), "D_DIM", input, unit);
    MarkChanged(LiveSetup(), "D_DIM", input);
}
void SetPulse(std::uint16_t input, PresetNumber pulse) {
    PresetNumberValue(LiveSetup(), "D_IMPULS", input, pulse);
    MarkChanged(LiveSetup(), "D_IMPULS", input);
}

// Brings the dependent fields in line after a new D_FKT has been stored. The signal is set for
// each function; the counting ones also get presets for unit, decimals or pulse value and make
// sure of the analysis, while the others give up the set points that watched this input.
std::int16_t FunctionChanged(std::uint16_t input) {
    ValueRecord& setup = LiveSetup();
    const std::uint32_t function = ReadValue(setup, "D_FKT", input);
    switch (function) {
        case kPulseCounter:
            WriteValue(setup, "D_SIGNAL", input, function);
            // Clears the "s" that a time function may have left, which would mislabel a pulse
            // count. Decimals and pulse value keep what they had.
            SetUnit(input, u"");
            EnsureAnalysis();
            break;
        case kOperatingTime:
        case kEventAndTime:
            WriteValue(setup, "D_SIGNAL", input, function);
            // Times are counted in whole seconds: no decimals, a pulse value of 1 and the unit
            // "s", which UnitVisible then shows without letting it be edited.
            WriteValue(setup, "D_KOMMA", input, 0);
            SetPulse(input, {1.0F, 0});
            SetUnit(input, u"s");
            EnsureAnalysis();
            break;
        case kQuantityFromTime:
            WriteValue(setup, "D_SIGNAL", input, function);
            // One decimal here and in the pulse value. D_FACTM 0 below selects the factor per
            // second, so PulseTitle reads "1 Second =" afterwards.
            WriteValue(setup, "D_KOMMA", input, 1);
            SetPulse(input, {1.0F, 1});
            SetUnit(input, u"");
            WriteValue(setup, "D_FACTM", input, 0);
            EnsureAnalysis();
            break;
        case kFieldbus:
            // A bus value starts out as an event. The D_SIGNAL line, visible for this function
            // only, then allows another signal.
            WriteValue(setup, "D_SIGNAL", input, kEvent);
            ClearSetPointsOf(input);
            break;
        default:
            // A stored function past the list is taken as off.
            WriteValue(setup, "D_SIGNAL", input, function <= kEvent ? function : kOff);
            // Off, control and event do not count, so set points on this channel would have
            // nothing left to watch.
            ClearSetPointsOf(input);
            break;
    }
    return 1;
}

std::uint16_t SignalLineVisible(std::uint16_t input) {
    return LineIf(ReadValue(LiveSetup(), "D_FKT", input) == kFieldbus);
}
std::uint16_t SignalEntry(std::uint16_t, std::uint16_t entry) {
    // Entries 1 to 6. Off is chosen through D_FKT instead, and the fieldbus is already the source
    // when this line is visible.
    return entry >= kControl && entry <= kQuantityFromTime ? 1 : 0;
}

std::uint16_t ActiveVisible(std::uint16_t input) { return LineIf(Signal(input) != kOff); }
// The unit is free text for the two quantity signals, shown but locked for the two time signals,
// and hidden for the others.
std::uint16_t UnitVisible(std::uint16_t input) {
    const std::uint32_t s = Signal(input);
    if (s == kPulseCounter || s == kQuantityFromTime) return kLineEditable;
    if (s == kOperatingTime || s == kEventAndTime) return kLineShown;
    return kLineHidden;
}
std::uint16_t QuantityVisible(std::uint16_t input) {
    const std::uint32_t s = Signal(input);
    return LineIf(s == kPulseCounter || s == kQuantityFromTime);
}
std::uint16_t FactorUnitVisible(std::uint16_t input) { return LineIf(Signal(input) == kQuantityFromTime); }
std::uint16_t EventVisible(std::uint16_t input) { return LineIf(ShowsEvents(input)); }
// The event texts are needed once the event is either shown or stored. A non-zero D_SHWMSG is
// enough, while D_STOREM has to be exactly 1.
std::uint16_t EventTextVisible(std::uint16_t input) {
    const ValueRecord& setup = LiveSetup();
    return LineIf(ShowsEvents(input) &&
                  (ReadValue(setup, "D_SHWMSG", input) != 0 || ReadValue(setup, "D_STOREM", input) == 1));
}
std::uint16_t ActionVisible(std::uint16_t input) { return LineIf(Signal(input) == kControl); }
std::uint16_t GroupVisible(std::uint16_t input) {
    return LineIf(Signal(input) == kControl && ReadValue(LiveSetup(), "D_CTRL", input) == kChangeGroup);
}
std::uint16_t SetPointVisible(std::uint16_t input) {
    return LineIf(Signal(input) == kControl && ReadValue(LiveSetup(), "D_CTRL", input) == kSingleSetPoint);
}
std::uint16_t TotalVisible(std::uint16_t input) { return LineIf(Counts(Signal(input))); }

// The factor line names the time base of a quantity from time.
const char16_t* PulseTitle(std::uint16_t input, std::uint16_t maxLength, char16_t* buffer) {
    if (Signal(input) != kQuantityFromTime) return nullptr;
    const std::uint16_t id = ReadValue(LiveSetup(), "D_FACTM", input) == 0 ? kSecondFactorText : kHourFactorText;
    constexpr std::uint16_t kMostCharacters = 25;
    // The length counts characters and the copy needs one unit more for the terminator: a
    // maxLength of 40 is cut to 25 and passes a capacity of 26.
    const std::uint16_t length = maxLength < kMostCharacters ? maxLength : kMostCharacters;
    return CopyBounded(GuiText(SetupLanguage(), id), buffer, static_cast<std::uint16_t>(length + 1u));
}

// Entries below 12 are open to every device, 12 to 15 depend on the application, and anything
// above is refused.
std::uint16_t ActionEntry(std::uint16_t, std::uint16_t entry) {
    if (entry >= kFirstBatchAction && entry <= kLastBatchAction) return IsBatchApplication() ? 1 : 0;
    return entry < kFirstBatchAction ? 1 : 0;
}
const char16_t* ActionText(std::uint16_t, std::uint16_t entry, std::uint16_t capacity, char16_t* buffer) {
    if (entry < kFirstAnalysisAction || entry > kLastBatchAction) return nullptr;
    // Numbers restart in each group of four: entry 8 gives 1, entry 11 gives 4, entry 12 gives 1
    // again and entry 15 gives 4.
    const std::uint32_t number = (entry - kFirstAnalysisAction) % 4u + 1u;
    return FormatListEntry("D_CTRL", entry, number, capacity, buffer);
}

// The list name and last entry are template arguments, so each instance is a plain function that
// fits the binding table although its signature has no place for them. Entry 0 gets no number.
template <const char* Param, std::uint16_t Last>
const char16_t* NumberedText(std::uint16_t, std::uint16_t entry, std::uint16_t capacity, char16_t* buffer) {
    if (entry == 0 || entry > Last) return nullptr;
    return FormatListEntry(Param, entry, entry, capacity, buffer);
}
// Named arrays are needed because a string literal cannot be a template argument for a pointer.
constexpr char kGroupParam[] = "D_GROUP";
constexpr char kCopyParam[] = "D_COPY";

// The totaliser reading lives in the measurement; a start value that cannot
// be handed over is reported instead of being taken as set.
std::int16_t TotalChanged(std::uint16_t input) {
    // Checked before anything is read: without a measurement there is no counter to set, and the
    // text id returned instead of 1 tells the user so.
    IMeasurement* measurement = HandlerMeasurement();
    if (measurement == nullptr) return kNoMeasurementText;
    ValueRecord& setup = LiveSetup();
    std::array<std::byte, 16> bytes{};
    if (!ReadBytes(setup, "D_TOTAL", input, bytes)) return 1;
    double value = 0;
    // The stored value begins with a double. It is copied out because a byte array has neither the
    // type nor a guaranteed alignment for reading it in place.
    std::memcpy(&value, bytes.data(), sizeof value);
    measurement->SetDigitalCounter(input, value);
    // Comes after the hand-over, so a missing measurement does not lead to a mark from here.
    MarkChanged(setup, "D_TOTAL", input);
    return 1;
}

// Entry n stands for input index n - 1 and entry 0 for no target. For input index 2, entry 3 is
// refused because it would copy the input onto itself.
std::uint16_t CopyEntry(std::uint16_t input, std::uint16_t entry) {
    if (entry == 0) return 1;
    if (entry > kInputs || entry - 1u == input) return 0;
    return LineIf(InputExists(static_cast<std::uint16_t>(entry - 1u)));
}

std::int16_t CopyChanged(std::uint16_t input) {
    const std::uint16_t to = TakeCopyTarget("D_COPY", input, kInputs);
    // The target is a zero-based index like the source, and a result of 14 or more means there is
    // nothing to copy.
    if (to >= kInputs) return 1;
    // D_FKT and D_SIGNAL travel together with the fields that depend on them, so the target gets a
    // consistent set. The name is passed apart from the list, and D_COPY is left out because it is
    // the command itself. A new per-input field has to be added here to be copied.
    CopyChannelSettings({"D_FKT", "D_SIGNAL", "D_DIM", "D_LH", "D_HL", "D_HIGH", "D_LOW", "D_KOMMA", "D_FACTM",
                         "D_IMPULS", "D_SHWMSG", "D_STOREM", "D_DAUER", "D_CTRL", "D_GROUP", "D_LIMIT", "D_TOTAL"},
                        "D_CHNAME", input, to);
    return 1;
}

// Ties the setup fields to their handlers, which receive the zero-based input index. The
// visibility handlers read the setup afresh at each call, so a change of D_FKT alters the set of
// visible lines without further bookkeeping.
constexpr ParamBinding kDigitalParams[] = {
    {"D_FKT", {.isEntryAllowed = &FunctionEntry, .getEntryText = &FunctionEntryText, .onChanged = &FunctionChanged}},
    {"D_SIGNAL", {.isVisible = &SignalLineVisible, .isEntryAllowed = &SignalEntry}},
    {"D_CHNAME", {.isVisible = &ActiveVisible, .validateInput = &CheckNameInput}},
    {"D_DIM", {.isVisible = &UnitVisible}},
    {"D_KOMMA", {.isVisible = &QuantityVisible, .getEntryText = &DecimalsEntryText}},
    {"D_FACTM", {.isVisible = &FactorUnitVisible}},
    {"D_IMPULS", {.computeValue = &PulseTitle, .isVisible = &QuantityVisible}},
    {"D_HIGH", {.isVisible = &EventVisible, .validateInput = &CheckNameInput}},
    {"D_LOW", {.isVisible = &EventVisible, .validateInput = &CheckNameInput}},
    {"D_SHWMSG", {.isVisible = &EventVisible}},
    {"D_STOREM", {.isVisible = &EventVisible}},
    {"D_LH", {.isVisible = &EventTextVisible}},
    {"D_HL", {.isVisible = &EventTextVisible}},
    {"D_DAUER", {.isVisible = &EventTextVisible}},
    {"D_CTRL", {.isVisible = &ActionVisible, .isEntryAllowed = &ActionEntry, .getEntryText = &ActionText}},
    {"D_GROUP", {.isVisible = &GroupVisible, .getEntryText = &NumberedText<kGroupParam, 10>}},
    {"D_LIMIT", {.isVisible = &SetPointVisible, .getEntryText = &SetPointEntryText}},
    {"D_TOTAL", {.isVisible = &TotalVisible, .onChanged = &TotalChanged}},
    {"D_COPY",
     {.isVisible = &ActiveVisible,
      .isEntryAllowed = &CopyEntry,
      .getEntryText = &NumberedText<kCopyParam, kInputs>,
      .onChanged = &CopyChanged}},
};

// The branch node asks about the hardware as a whole, the channel node about the single input
// given by its index.
constexpr NodeBinding kDigitalNodes[] = {
    {"M_DIG", {.isVisible = &DigitalBranchVisible}},
    {"M_DIGCH", {.getTitle = &InputTitle, .isVisible = &InputVisible}},
};

}  // namespace

namespace areas {
// A const object at namespace scope is local to its file by default; extern makes it reachable by
// name from elsewhere.
extern const HandlerArea kDigitalInputs{"digital inputs", &SetupModule, kDigitalParams, kDigitalNodes};
}  // namespace areas

}  // namespace vt::params
