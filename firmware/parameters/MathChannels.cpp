// The maths channel settings: the lines each result type shows, the fault
// modes that fit it, relays, totalisation and copying.
#include <cstdint>

#include "firmware/parameters/AnalysisSettings.hpp"
#include "firmware/parameters/CardConfiguration.hpp"
#include "firmware/parameters/ChannelCopy.hpp"
#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/parameters/MenuLines.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/RelayUsage.hpp"
#include "firmware/parameters/SetupValues.hpp"
#include "firmware/parameters/SharedLists.hpp"

namespace vt::params {
namespace {

// Bounds the copy targets: valid channel indexes run from 0 to 7, and CopyChanged treats 8 or more
// as no target.
constexpr std::uint16_t kChannels = 8;

// Compared directly with the stored M_RESULT value, so the numbers must stay in step with the
// setup data.
enum Result : std::uint32_t { kInstantaneous = 0, kState = 1, kCounter = 2, kOperatingTime = 3 };

// These numbers serve both as the stored M_ERROR value and as the entry index in FaultModeEntry,
// so reordering them would change which list entries are offered.
enum FaultMode : std::uint16_t {
    kLastValid = 0,
    kRangeStart = 1,
    kRangeEnd = 2,
    kZero = 3,
    kLow = 4,
    kHigh = 5,
    kInvalid = 6,
    kFreeValue = 7,
};

std::uint16_t LineIf(bool shown) { return shown ? kLineEditable : kLineHidden; }
// Only the stored value 1 counts as on; the visibility handlers built on this hide their lines for
// any other value.
bool On(std::uint16_t channel) { return ReadValue(LiveSetup(), "M_FKT", channel) == 1; }
std::uint32_t ResultOf(std::uint16_t channel) { return ReadValue(LiveSetup(), "M_RESULT", channel); }
bool OnWith(std::uint16_t channel, Result result) { return On(channel) && ResultOf(channel) == result; }

std::uint16_t MathsVisible(std::uint16_t, std::uint16_t) { return LineIf(AreMathChannelsAvailable()); }
std::uint16_t FaultNodeVisible(std::uint16_t channel, std::uint16_t) { return LineIf(On(channel)); }
std::uint16_t TotalNodeVisible(std::uint16_t channel, std::uint16_t) { return LineIf(OnWith(channel, kInstantaneous)); }

const char16_t* ChannelTitle(std::uint16_t channel, std::uint16_t, std::uint16_t maxLength, char16_t* buffer) {
    return ChannelNodeTitle("M_MATHCH", "M_CHNAME", u"Math %d", ReadValue(LiveSetup(), "M_FKT", channel) != 0, channel,
                            maxLength, buffer);
}
// Gives the node's title followed by an "active" text while totalisation is on for the channel.
// With totalisation at 0, or without the node, it returns nullptr and leaves the buffer untouched.
const char16_t* TotalTitle(std::uint16_t channel, std::uint16_t, std::uint16_t maxLength, char16_t* buffer) {
    const Record* node = SetupNode("M_M_INTG");
    if (node == nullptr || ReadValue(LiveSetup(), "M_INTEGR", channel) == 0) return nullptr;
    constexpr std::uint16_t kActiveText = 25;
    std::u16string title(Title(*node, SetupLanguage()));
    title += u' ';
    title += GuiText(SetupLanguage(), kActiveText);
    // The limit is capped at 56 before 1 is added, so 20 passes 21 and 80 passes 57. The cap also
    // keeps the sum from wrapping to 0 when maxLength is 65535.
    return CopyBounded(title, buffer, static_cast<std::uint16_t>((maxLength < 56 ? maxLength : 56) + 1u));
}

std::uint16_t OnVisible(std::uint16_t channel) { return LineIf(On(channel)); }
// Unit and decimals apply to instantaneous values and counters; state and operating time hide
// them.
std::uint16_t QuantityVisible(std::uint16_t channel) {
    return LineIf(On(channel) && (ResultOf(channel) == kInstantaneous || ResultOf(channel) == kCounter));
}
std::uint16_t PlotVisible(std::uint16_t channel) { return LineIf(OnWith(channel, kInstantaneous)); }
std::uint16_t StateVisible(std::uint16_t channel) { return LineIf(OnWith(channel, kState)); }
// The event texts matter once a state change is either shown or stored, so either setting reveals
// them. Any nonzero M_SHWMSG counts, but M_STOREM must be exactly 1.
std::uint16_t EventTextVisible(std::uint16_t channel) {
    const ValueRecord& setup = LiveSetup();
    return LineIf(OnWith(channel, kState) &&
                  (ReadValue(setup, "M_SHWMSG", channel) != 0 || ReadValue(setup, "M_STOREM", channel) == 1));
}
std::uint16_t TotalVisible(std::uint16_t channel) { return LineIf(ReadValue(LiveSetup(), "M_INTEGR", channel) != 0); }
// Preset entry 10 is the one that leaves the factor to the user; with another preset, or with
// totalisation off, the free factor line is hidden.
std::uint16_t FreeFactorVisible(std::uint16_t channel) {
    return LineIf(ReadValue(LiveSetup(), "M_INTEGR", channel) != 0 &&
                  ReadValue(LiveSetup(), "M_I_FAC2", channel) == 10);
}
std::uint16_t ErrorValueVisible(std::uint16_t channel) {
    return LineIf(ReadValue(LiveSetup(), "M_ERROR", channel) == kFreeValue);
}

// The factor entries keep the list's '.', whatever the decimal separator.
std::int16_t FactorChanged(std::uint16_t channel) { return ApplyFactorPreset("M_I_FAC2", "M_I_FACT", channel); }

// Only the first entry of M_SHWMSG is offered for a maths channel, whichever channel it is.
std::uint16_t OnlyWithoutAcknowledge(std::uint16_t, std::uint16_t entry) { return entry == 0 ? 1 : 0; }

// The one table of which fault modes suit which result. FaultModeEntry filters the list with it
// and ResultChanged repairs the stored value with it, so both follow a change made here. The
// default branch serves counter, operating time and any unknown result. kLastValid fits every
// result.
bool FaultModeFits(std::uint32_t result, std::uint32_t mode) {
    switch (result) {
        case kInstantaneous:
            return mode <= kZero || mode == kInvalid || mode == kFreeValue;
        case kState:
            return mode == kLastValid || mode == kLow || mode == kHigh;
        default:
            return mode == kLastValid || mode == kInvalid;
    }
}
std::uint16_t FaultModeEntry(std::uint16_t channel, std::uint16_t entry) {
    return FaultModeFits(ResultOf(channel), entry) ? 1 : 0;
}

// A fault mode the new result does not offer is replaced by one it offers;
// a freely set error value is kept.
std::int16_t ResultChanged(std::uint16_t channel) {
    // Runs after M_RESULT has changed, so ResultOf already gives the new result while M_ERROR
    // still holds the mode chosen for the old one.
    ValueRecord& setup = LiveSetup();
    const std::uint32_t mode = ReadValue(setup, "M_ERROR", channel);
    const std::uint32_t result = ResultOf(channel);
    // The free value has to be tested separately, because FaultModeFits accepts it for
    // instantaneous results only and would otherwise have it replaced.
    if (mode == kFreeValue || FaultModeFits(result, mode)) return 1;
    // Each replacement passes FaultModeFits for its result. Example: kZero (3) becomes kLow (4)
    // when the result turns to state, and kInvalid (6) when it turns to counter; kLow becomes
    // kRangeStart (1) when a state turns to instantaneous.
    const std::uint32_t replacement = result == kInstantaneous ? kRangeStart : result == kState ? kLow : kInvalid;
    WriteValue(setup, "M_ERROR", channel, replacement);
    return 1;
}

std::int16_t RelayChanged(std::uint16_t channel) { return RelayChoiceChanged("M_RELAY", channel); }
std::int16_t FaultRelayChanged(std::uint16_t channel) { return RelayChoiceChanged("M_RELERR", channel); }

std::int16_t TotalisationChanged(std::uint16_t channel) {
    // The analysis is ensured only when totalisation is switched on; switching it off leaves the
    // analysis settings as they are.
    if (ReadValue(LiveSetup(), "M_INTEGR", channel) != 0) EnsureAnalysis();
    return 1;
}

// Passes the same channel limit as CopyEntryText and CopyChanged; the three must agree so that an
// offered entry, its text and the channel finally written match.
std::uint16_t CopyEntry(std::uint16_t channel, std::uint16_t entry) {
    return CopyTargetOffered(channel, entry, kChannels);
}
const char16_t* CopyEntryText(std::uint16_t, std::uint16_t entry, std::uint16_t capacity, char16_t* buffer) {
    return CopyTargetText("M_COPY", entry, kChannels, capacity, buffer);
}

std::int16_t CopyChanged(std::uint16_t channel) {
    // TakeCopyTarget turns the chosen M_COPY entry into a channel index.
    const std::uint16_t to = TakeCopyTarget("M_COPY", channel, kChannels);
    // A result outside 0 to 7 means there is nothing to copy. The change is still accepted with 1,
    // but no channel is written.
    if (to >= kChannels) return 1;
    // The fault relay stays the target's own.
    CopyChannelSettings({"M_FKT",    "M_FORMEL", "M_DIM",    "M_RESULT", "M_MODE",   "M_KOMMA", "M_ZOOM_L", "M_ZOOM_H",
                         "M_SHWMSG", "M_STOREM", "M_LH",     "M_HL",     "M_HIGH",   "M_LOW",   "M_RELAY",  "M_INTEGR",
                         "M_I_BASE", "M_I_DIM",  "M_I_SCHW", "M_I_FACT", "M_I_FAC2", "M_ERROR", "M_EVALUE"},
                        "M_CHNAME", channel, to);
    return 1;
}

// Accepts the change without touching other settings.
std::int16_t Accepted(std::uint16_t) { return 1; }

// Ties each parameter name to its handlers. Visibility is worked out from the live setup on each
// call, so changing M_FKT, M_RESULT or M_INTEGR shifts the dependent lines without extra
// bookkeeping. A handler left out of a row stays at its default.
constexpr ParamBinding kMathParams[] = {
    {"M_CHNAME", {.isVisible = &OnVisible, .validateInput = &CheckNameInput}},
    {"M_FORMEL", {.isVisible = &OnVisible, .onChanged = &Accepted}},
    {"M_RESULT", {.isVisible = &OnVisible, .onChanged = &ResultChanged}},
    {"M_MODE", {.isVisible = &PlotVisible}},
    {"M_DIM", {.isVisible = &QuantityVisible}},
    {"M_KOMMA", {.isVisible = &QuantityVisible, .getEntryText = &DecimalsEntryText}},
    {"M_ZOOM_L", {.isVisible = &PlotVisible, .validateInput = &AcceptAnyInput}},
    {"M_ZOOM_H", {.isVisible = &PlotVisible, .validateInput = &AcceptAnyInput}},
    {"M_HIGH", {.isVisible = &StateVisible, .validateInput = &CheckNameInput}},
    {"M_LOW", {.isVisible = &StateVisible, .validateInput = &CheckNameInput}},
    {"M_SHWMSG", {.isVisible = &StateVisible, .isEntryAllowed = &OnlyWithoutAcknowledge}},
    {"M_STOREM", {.isVisible = &StateVisible}},
    {"M_LH", {.isVisible = &EventTextVisible}},
    {"M_HL", {.isVisible = &EventTextVisible}},
    {"M_RELAY", {.isVisible = &StateVisible, .getEntryText = &RelayEntryText, .onChanged = &RelayChanged}},
    {"M_INTEGR", {.onChanged = &TotalisationChanged}},
    {"M_I_BASE", {.isVisible = &TotalVisible}},
    {"M_I_DIM", {.isVisible = &TotalVisible}},
    {"M_I_SCHW", {.isVisible = &TotalVisible}},
    {"M_I_FAC2", {.isVisible = &TotalVisible, .onChanged = &FactorChanged}},
    {"M_I_FACT", {.isVisible = &FreeFactorVisible, .validateInput = &CheckNonZeroFactor}},
    {"M_ERROR", {.isEntryAllowed = &FaultModeEntry}},
    {"M_EVALUE", {.isVisible = &ErrorValueVisible}},
    {"M_RELERR",
     {.isEntryAllowed = &RelayEntryAllowed, .getEntryText = &RelayEntryText, .onChanged = &FaultRelayChanged}},
    {"M_COPY",
     {.isVisible = &OnVisible,
      .isEntryAllowed = &CopyEntry,
      .getEntryText = &CopyEntryText,
      .onChanged = &CopyChanged}},
};

// The channel nodes depend on maths being available, not on the channel being on, so a
// switched-off channel can still be reached. Totalisation additionally needs an instantaneous
// result, and the fault node needs the channel on.
constexpr NodeBinding kMathNodes[] = {
    {"M_MATH", {.isVisible = &MathsVisible}},
    {"M_MATHCH", {.getTitle = &ChannelTitle, .isVisible = &MathsVisible}},
    {"M_M_INTG", {.getTitle = &TotalTitle, .isVisible = &TotalNodeVisible}},
    {"M_M_ERR", {.isVisible = &FaultNodeVisible}},
};

}  // namespace

namespace areas {
// A const object at namespace scope has internal linkage by default; extern makes the area
// reachable from other source files.
extern const HandlerArea kMathChannels{"maths channels", &SetupModule, kMathParams, kMathNodes};
}  // namespace areas

}  // namespace vt::params
