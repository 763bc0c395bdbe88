// The operating menu's set points: a working copy of the set points of the
// setup in force, edited in the menu and written back into that record.
#include <array>
#include <cstring>
#include <optional>

#include "firmware/core/Events.hpp"
#include "firmware/parameters/ActiveSetup.hpp"
#include "firmware/parameters/ChangeScan.hpp"
#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/parameters/MainMenu.hpp"
#include "firmware/parameters/MenuEvents.hpp"
#include "firmware/parameters/MenuLines.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/OperatingMenu.hpp"
#include "firmware/parameters/SetPoints.hpp"
#include "firmware/parameters/SetupValues.hpp"
#include "firmware/parameters/SharedLists.hpp"

namespace vt::params {
namespace {

constexpr std::uint16_t kSetPoints = 100;
constexpr std::uint16_t kRightChangeSetPoints = 1;
// The value of GW_CHANG with which the set points may be changed from the operating menu as well.
constexpr std::uint32_t kAlsoInExtras = 1;
// A validator answers 1 for accepted input and otherwise the number of the text to show.
constexpr std::uint16_t kTextNotZero = 173;
// Set point types. 3 to 6 are the analyses 1 to 4.
constexpr std::uint32_t kLower = 1, kUpper = 2, kFirstAnalysis = 3, kLastAnalysis = 6, kGradient = 7;

// The set point lines of the working copy and of the setup, in pairs.
constexpr const char* kCopied[][2] = {
    {"AM_GW_CH", "GW_CH"},       {"AM_GW_TYPE", "GW_TYPE"}, {"AM_GW_DIM", "GW_DIM"},   {"AM_GW_SCALL", "GW_SCALL"},
    {"AM_GW_SCALH", "GW_SCALH"}, {"AM_GW_ANLG", "GW_ANLG"}, {"AM_GW_TIME", "GW_TIME"}, {"AM_GW_DIG", "GW_DIG"}};
// An index into kCopied: pairs 0 to 4 are only read from the setup, 5 to 7 are also written back.
// ValueChanged uses the same positions as template arguments, so the order of the pairs must not
// change on its own.
constexpr std::size_t kFirstWrittenBack = 5;  // GW_ANLG, GW_TIME and GW_DIG go back
constexpr SetPointNames kNames{"AM_GW_CH", "AM_GW_TYPE", "AM_GW_DIM", "AM_GW_SCALL", "AM_GW_SCALH"};

// Result of the last SetPointsChangeable call, read when the set point node is shown.
bool gChangeable = false;
// Set by ValueChanged when an edit differs from the setup in force, and cleared on entering and
// after writing back. Leaving the page writes only if it is set.
bool gModified = false;

ValueRecord& Menu() { return OperatingMenuRecord(); }
std::uint16_t Shown(bool visible) { return visible ? kLineEditable : kLineHidden; }
std::uint32_t Value(const char* name, std::uint16_t point) { return ReadValue(Menu(), name, point); }
std::uint32_t TypeOf(std::uint16_t point) { return Value("AM_GW_TYPE", point); }
bool LevelOrGradient(std::uint32_t type) { return type == kLower || type == kUpper || type == kGradient; }
// Channels count from 1 in the order analog, digital, math. 0 means that the set point is not in
// use.
bool AnalogInput(std::uint16_t point) {
    const std::uint32_t channel = Value("AM_GW_CH", point);
    return channel >= 1 && channel <= kLastAnalogChannel;
}

// Copies one instance's bytes between records of equal width.
bool CopyInstance(const ValueRecord& from, const char* fromName, ValueRecord& to, const char* toName,
                  std::uint16_t point, bool asEdit) {
    const Record* source = ParamOf(from, fromName);
    const Record* target = ParamOf(to, toName);
    // The bytes are copied without conversion, so two records of different width can't be matched
    // and the copy is refused.
    if (source == nullptr || target == nullptr || source->width != target->width) return false;
    const auto bytes = from.Read(*source, point);
    if (bytes.empty()) return false;
    if (asEdit) return to.Write(*target, point, bytes) == ParamStatus::Ok;
    return to.PresetBytes(*target, point, bytes) == ParamStatus::Ok;
}

// --- the page ---

std::int32_t EnterSetPoints(std::uint16_t) {
    // Loads all eight values of the hundred set points. Without a setup in force the working copy
    // keeps what it held, while the flags below are cleared all the same.
    if (std::optional<ValueRecord> active = ActiveSetupView()) {
        for (std::uint16_t p = 0; p < kSetPoints; ++p)
            for (const auto& pair : kCopied) CopyInstance(*active, pair[1], Menu(), pair[0], p, false);
    }
    // Cleared after the copying, so the page starts with nothing marked as changed, whatever
    // filling the lines has marked.
    gModified = false;
    ClearSetupScanFlags();
    Menu().ClearChanged();
    LiveSetup().ClearChanged();
    return 1;
}

// The values, with their changed bytes, go into the setup in force; channel,
// type, unit and range stay as they are. A negative time span is no value of
// the setup and is not written.
void WriteBack() {
    std::optional<ValueRecord> active = ActiveSetupView();
    if (!active) return;
    // Two records are involved: the values go into the active setup, the changed marks onto the
    // live one.
    ValueRecord& setup = LiveSetup();
    for (std::size_t k = kFirstWrittenBack; k < std::size(kCopied); ++k) {
        const Record* working = ParamOf(Menu(), kCopied[k][0]);
        const Record* target = ParamOf(setup, kCopied[k][1]);
        if (working == nullptr || target == nullptr) continue;
        for (std::uint16_t p = 0; p < kSetPoints; ++p) {
            // Of the three pairs written back, the signed 16-bit one needs a look at its sign. A
            // span of -5 is skipped, and the setup keeps its stored span and its mark for that
            // point.
            if (working->type == kI16) {
                std::int16_t span = 0;
                std::memcpy(&span, Menu().Read(*working, p).data(), sizeof span);
                if (span < 0) continue;
            }
            // If the copy fails, the mark is left alone too, so it can't announce a value that was
            // not written.
            if (!CopyInstance(Menu(), kCopied[k][0], *active, kCopied[k][1], p, false)) continue;
            // The mark is mirrored in both directions: a point not edited in the working copy has
            // its mark in the live setup cleared.
            if (Menu().Changed(*working, p) != 0)
                setup.MarkChanged(*target, p);
            else
                setup.ClearChanged(*target, p);
        }
    }
    // Keeps LeaveSetPoints from writing the same values a second time after they were accepted.
    gModified = false;
    PresetValue(Menu(), "AM_GW_OK", 0, 0);
    // Sent once after all points are in place, so the receiver does not see a half-written set.
    SendToGraphic<evLimitsChanged>();
}

std::uint16_t LeaveSetPoints(std::uint16_t, std::uint16_t) {
    if (gModified) WriteBack();
    return 1;
}

std::uint16_t SetPointsVisible(std::uint16_t, std::uint16_t) { return Shown(gChangeable); }

std::u16string_view NodeTitle() {
    for (const Record& r : OperatingMenuModule().records)
        if (r.Name() == "AM_M_GW") return Title(r, OperatingMenuLanguage());
    return {};
}

const char16_t* ChannelName(std::uint16_t entry, std::uint16_t capacity, char16_t* buffer) {
    const std::optional<ValueRecord> active = ActiveSetupView();
    if (active) return ChannelNameIn(*active, entry, capacity, buffer);
    return nullptr;
}

// Supplies a text for the analysis types alone, numbered from 1: entry 3 gets number 1 and entry 6
// number 4. For other types it returns null, and PointTitle takes the plain list text.
const char16_t* TypeText(std::uint16_t, std::uint16_t entry, std::uint16_t capacity, char16_t* buffer) {
    if (entry < kFirstAnalysis || entry > kLastAnalysis) return nullptr;
    const std::u16string_view pattern =
        MenuListText(OperatingMenuModule(), "AM_GW_TYPE", entry, OperatingMenuLanguage());
    return FormatBounded(pattern, entry - kFirstAnalysis + 1u, buffer, capacity);
}

const char16_t* PointTitle(std::uint16_t point, std::uint16_t, std::uint16_t maxLength, char16_t* buffer) {
    if (point >= kSetPoints) return nullptr;
    const auto channel = static_cast<std::uint16_t>(Value("AM_GW_CH", point));
    char16_t name[kEntryTextCapacity] = {};
    char16_t type[kEntryTextCapacity] = {};
    // For a channel of 0 or beyond the math channels, name and type stay empty and the title is
    // composed without them.
    if (channel != 0 && channel <= kLastMathChannel) {
        // Without a name from the setup in force, the title falls back to the menu's list text
        // with a number filled in.
        if (ChannelName(channel, kEntryTextCapacity, name) == nullptr) {
            const std::u16string_view pattern =
                MenuListText(OperatingMenuModule(), "AM_GW_CH", channel, OperatingMenuLanguage());
            // The number restarts within each group: the first digital channel is entry
            // kLastAnalogChannel + 1 and is shown as 1, and the first math channel likewise.
            const std::uint32_t number = channel <= kLastAnalogChannel    ? channel
                                         : channel <= kLastDigitalChannel ? channel - kLastAnalogChannel
                                                                          : channel - kLastDigitalChannel;
            FormatBounded(pattern, number, name, kEntryTextCapacity);
        }
        const auto t = static_cast<std::uint16_t>(TypeOf(point));
        if (TypeText(point, t, kEntryTextCapacity, type) == nullptr)
            CopyBounded(MenuListText(OperatingMenuModule(), "AM_GW_TYPE", t, OperatingMenuLanguage()), type,
                        kEntryTextCapacity);
    }
    return ComposeSetPointTitle(NodeTitle(), point + 1u, name, type, maxLength, buffer);
}

std::uint16_t PointVisible(std::uint16_t point, std::uint16_t) { return Shown(Value("AM_GW_CH", point) != 0); }

// --- the lines of a set point ---

std::uint16_t ChannelLine(std::uint16_t) { return kLineShown; }
std::uint16_t AnyEntry(std::uint16_t, std::uint16_t) { return 1; }
const char16_t* ChannelEntryName(std::uint16_t, std::uint16_t entry, std::uint16_t capacity, char16_t* buffer) {
    return ChannelName(entry, capacity, buffer);
}
std::uint16_t TypeLine(std::uint16_t point) { return Value("AM_GW_CH", point) != 0 ? kLineShown : kLineHidden; }

// Works through being asked for its visibility: this refreshes unit and range of the point in the
// working copy, on which the range lines and ValidateLevel rely. The line itself stays hidden.
std::uint16_t UnitLine(std::uint16_t point) {
    if (std::optional<ValueRecord> active = ActiveSetupView(); active && point < kSetPoints)
        RefreshSetPointUnitAndRange(*active, Menu(), kNames, point);
    return kLineHidden;
}

std::uint16_t RangeLine(std::uint16_t point) {
    return AnalogInput(point) && LevelOrGradient(TypeOf(point)) ? kLineShown : kLineHidden;
}

const char16_t* ValueTitle(std::uint16_t point, std::uint16_t maxLength, char16_t* buffer) {
    return SetPointValueTitle(TypeOf(point), OperatingMenuLanguage(), maxLength, buffer);
}
std::uint16_t ValueLine(std::uint16_t point) { return Shown(LevelOrGradient(TypeOf(point))); }

// The range is the one the set point's page refreshed: these lines are only
// edited on that page.
std::uint16_t ValidateLevel(std::uint16_t point, const void* newValue) {
    return CheckSetPointLevel(Menu(), kNames, point, newValue);
}

std::uint16_t TimeLine(std::uint16_t point) { return Shown(TypeOf(point) == kGradient); }
std::uint16_t ValidateTimeSpan(std::uint16_t, const void* newValue) {
    // The proposed number arrives untyped and is compared as a number; a span of 0 is refused with
    // text 173.
    return ProposedNumber(newValue) != 0 ? 1 : kTextNotZero;
}
std::uint16_t CounterLine(std::uint16_t point) {
    const std::uint32_t type = TypeOf(point);
    return Shown(type >= kFirstAnalysis && type <= kLastAnalysis);
}

// A value that now differs from the setup in force marks the copy modified.
template <std::size_t Pair>
std::int16_t ValueChanged(std::uint16_t point) {
    const std::optional<ValueRecord> active = ActiveSetupView();
    const Record* working = ParamOf(Menu(), kCopied[Pair][0]);
    const Record* stored = active ? ParamOf(*active, kCopied[Pair][1]) : nullptr;
    // Without a setup in force, or with records that don't match, nothing can be compared and the
    // modified flag stays as it was.
    if (working == nullptr || stored == nullptr || working->width != stored->width) return 1;
    const auto a = Menu().Read(*working, point);
    const auto b = active->Read(*stored, point);
    // The flag is only ever set here. Changing a value back to the stored one leaves it set, and
    // the later write then simply stores equal bytes.
    if (a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) != 0) gModified = true;
    return 1;
}

std::int16_t AcceptChanged(std::uint16_t) {
    if (ReadValue(Menu(), "AM_GW_OK") == 1) WriteBack();
    // Needed besides the reset in WriteBack, which is not reached when the answer is not 1 or when
    // there is no setup in force.
    PresetValue(Menu(), "AM_GW_OK", 0, 0);
    return -1;
}

// The numbers given to ValueChanged are positions in kCopied: 5 for GW_ANLG, 6 for GW_TIME and 7
// for GW_DIG.
constexpr ParamBinding kSetPointParams[] = {
    {"AM_GW_CH", {.isVisible = &ChannelLine, .isEntryAllowed = &AnyEntry, .getEntryText = &ChannelEntryName}},
    {"AM_GW_TYPE", {.isVisible = &TypeLine, .isEntryAllowed = &AnyEntry, .getEntryText = &TypeText}},
    {"AM_GW_DIM", {.isVisible = &UnitLine}},
    {"AM_GW_SCALL", {.isVisible = &RangeLine}},
    {"AM_GW_SCALH", {.isVisible = &RangeLine}},
    {"AM_GW_ANLG",
     {.computeValue = &ValueTitle,
      .isVisible = &ValueLine,
      .validateInput = &ValidateLevel,
      .onChanged = &ValueChanged<5>}},
    {"AM_GW_TIME", {.isVisible = &TimeLine, .validateInput = &ValidateTimeSpan, .onChanged = &ValueChanged<6>}},
    {"AM_GW_DIG", {.isVisible = &CounterLine, .validateInput = &AcceptAnyInput, .onChanged = &ValueChanged<7>}},
    {"AM_GW_OK", {.isVisible = &LineAlwaysHidden, .onChanged = &AcceptChanged}},
};

constexpr NodeBinding kSetPointNodes[] = {
    {"AM_CHANGEGW", {.isVisible = &SetPointsVisible, .onEnter = &EnterSetPoints, .mayLeave = &LeaveSetPoints}},
    {"AM_M_GW", {.getTitle = &PointTitle, .isVisible = &PointVisible}},
};

}  // namespace

namespace areas {
extern const HandlerArea kOperatingMenuSetPoints{"operating menu set points", &OperatingMenuModule, kSetPointParams,
                                                 kSetPointNodes};
}  // namespace areas

// Recomputes the flag behind the set point node. It is reset first, so that an early return hides
// the node instead of leaving an earlier answer in force.
bool SetPointsChangeable() {
    gChangeable = false;
    const std::optional<ValueRecord> active = ActiveSetupView();
    if (!active || ReadValue(*active, "GW_CHANG") != kAlsoInExtras || !UserMayUse(kRightChangeSetPoints)) return false;
    // Stops at the first set point that has a channel; one is enough to make the page worth
    // showing.
    for (std::uint16_t p = 0; p < kSetPoints && !gChangeable; ++p) gChangeable = ReadValue(*active, "GW_CH", p) != 0;
    return gChangeable;
}

}  // namespace vt::params
