/*
 * Binds the setup lines for linearising analog inputs to their behaviour: which lines show, what
 * their titles and list entries say, and what follows a change. Handlers read and write the live
 * setup directly and are reached through the two tables at the end. Switching linearisation on or
 * changing the point count puts the range limits into the first and last used points. Leaving an
 * input's page and the check line both run CheckLinearisationTable, whose verdict is turned into a
 * text number here.
 */
#include <array>
#include <cstdint>
#include <utility>

#include "firmware/parameters/AnalogInputSettings.hpp"
#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/parameters/LinearisationTable.hpp"
#include "firmware/parameters/MenuLines.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/SetupValues.hpp"
#include "firmware/parameters/SharedLists.hpp"

namespace vt::params {
namespace {

// These numbers are handed back as handler results. They must stay different from 1, which
// MayLeaveInput returns when it has no message.
constexpr std::uint16_t kFirstPointOffText = 265;
constexpr std::uint16_t kLastPointOffText = 266;
constexpr std::uint16_t kTableOkText = 263;
constexpr std::uint16_t kFewestPoints = 2;

bool Linearised(std::uint16_t input) { return ReadValue(LiveSetup(), "L_LINEAR", input) != 0; }

bool Linearisable(std::uint16_t input) {
    // The bound is tested first, so the card and signal lookups are reached only with an input
    // below kLinearisedInputs.
    if (input >= kLinearisedInputs || !HasAnalogCard(input)) return false;
    const std::uint16_t signal = SignalOf(input);
    return signal == kSignalCurrent || signal == kSignalVoltage;
}

// Verdict 1 becomes 265 and verdict 2 becomes 266, while 0 means there is nothing to report.
std::uint16_t CheckMessage(std::uint16_t verdict) {
    return verdict == 1 ? kFirstPointOffText : verdict == 2 ? kLastPointOffText : 0;
}

// The first point takes the range start, point L_COUNT the range end.
void PlaceEndPoints(std::uint16_t input) {
    ValueRecord& setup = LiveSetup();
    if (input >= kLinearisedInputs) return;
    const std::uint16_t count = UsedLinearisationPoints(ReadValue(setup, "L_COUNT", input));
    // With a count of 1 the same point would take both limits in turn, and with 0 the name of the
    // last point would be empty.
    if (count < kFewestPoints) return;
    // The limits are copied unsorted. For a range from 100 down to 0, point 1 gets 100 and the
    // last point 0, and the sort in CheckLinearisationTable later puts them in ascending order.
    WriteNumberValue(setup, LinearisationXName(1), input, ReadNumberValue(setup, "A_SCAL_L", input));
    WriteNumberValue(setup, LinearisationXName(count), input, ReadNumberValue(setup, "A_SCAL_H", input));
}

std::uint16_t SectionVisible(std::uint16_t, std::uint16_t) {
    // One input that can be linearised is enough to show the section.
    for (std::uint16_t i = 0; i < kLinearisedInputs; ++i)
        if (Linearisable(i)) return kLineEditable;
    return kLineHidden;
}

std::uint16_t InputVisible(std::uint16_t instance, std::uint16_t) {
    return Linearisable(instance) ? kLineEditable : kLineHidden;
}

const char16_t* InputTitle(std::uint16_t instance, std::uint16_t, std::uint16_t maxLength, char16_t* buffer) {
    const bool on = Linearised(instance);
    // Brings the shown range up to date with the input's scaling whenever the title is fetched.
    // Passing false keeps mere display from marking the setup as changed.
    if (on) RefreshLinearisationRange(LiveSetup(), instance, false);
    static const Record* const node = NamedSetupRecord("M_LIN_X");
    return ActiveNodeTitle(node, static_cast<std::uint16_t>(instance + 1u), on, maxLength, buffer);
}

// The x-values show the analog unit of the same input on this 20-instance page.
std::int32_t EnterInput(std::uint16_t) {
    SetSelectedChannelFilter(kAnalogChannels);
    return 0;
}

std::uint16_t MayLeaveInput(std::uint16_t instance, std::uint16_t) {
    // The check also stores the points sorted by x, so trying to leave the page can reorder the
    // table even when a message comes back.
    const std::uint16_t message = CheckMessage(CheckLinearisationTable(instance));
    return message != 0 ? message : 1;
}

std::uint16_t PointsVisible(std::uint16_t instance, std::uint16_t) {
    return Linearised(instance) && ReadValue(LiveSetup(), "L_COUNT", instance) > 1 ? kLineEditable : kLineHidden;
}

std::int16_t LinearChanged(std::uint16_t instance) {
    // Switching off leaves points and range as they are, so they are still there when
    // linearisation is switched on again.
    if (Linearised(instance)) {
        RefreshLinearisationRange(LiveSetup(), instance, true);
        PlaceEndPoints(instance);
    }
    return 1;
}

std::uint16_t WhenLinearised(std::uint16_t instance) { return Linearised(instance) ? kLineEditable : kLineHidden; }
std::uint16_t RangeVisible(std::uint16_t instance) { return Linearised(instance) ? kLineShown : kLineHidden; }

std::uint16_t CountEntry(std::uint16_t, std::uint16_t entry) {
    return entry >= kFewestPoints && entry <= kLinearisationPoints ? 1 : 0;
}

const char16_t* CountEntryText(std::uint16_t, std::uint16_t entry, std::uint16_t capacity, char16_t* buffer) {
    return FormatBounded(u"%d", entry, buffer, capacity);
}

std::int16_t CountChanged(std::uint16_t instance) {
    // Going from 8 points to 5 overwrites the x-value of point 5 with the range end. Going from 5
    // to 8 sets point 8, while point 5 keeps the value it had.
    PlaceEndPoints(instance);
    return 1;
}

// "Check table" never stays at "Yes": the verdict is the answer.
std::int16_t CheckChanged(std::uint16_t instance) {
    ValueRecord& setup = LiveSetup();
    // The answer is set back to 0 and its change mark cleared before the check runs, so that
    // pressing the line leaves no edit of L_CHECK behind.
    PresetValue(setup, "L_CHECK", instance, 0);
    if (const Record* r = ParamOf(setup, "L_CHECK")) setup.ClearChanged(*r, instance);
    const std::uint16_t message = CheckMessage(CheckLinearisationTable(instance));
    return static_cast<std::int16_t>(message != 0 ? message : kTableOkText);
}

template <std::uint16_t Point>
const char16_t* PointTitle(std::uint16_t, std::uint16_t maxLength, char16_t* buffer) {
    // The title of L_01 is the pattern for all points, with "%d" replaced by the point's number.
    static const Record* const r = NamedSetupRecord("L_01");
    if (r == nullptr) return nullptr;
    // maxLength does not count the terminator, whereas the capacity of FormatBounded does, hence
    // the added one.
    return FormatBounded(Title(*r, SetupLanguage()), Point, buffer, static_cast<std::uint16_t>(maxLength + 1u));
}

// The handler gets the input but not the point, so each point has its own instantiation. With
// L_COUNT at 5, points 1 to 5 show.
template <std::uint16_t Point>
std::uint16_t PointVisible(std::uint16_t instance) {
    return ReadValue(LiveSetup(), "L_COUNT", instance) >= Point ? kLineEditable : kLineHidden;
}

// Each point fills three neighbouring entries: heading, x and y. Names count from 0 and points
// from 1, so I = 2 fills entries 6 to 8 for point 3.
template <std::size_t... I>
constexpr std::array<ParamBinding, 3 * kLinearisationPoints> MakePointBindings(std::index_sequence<I...>) {
    std::array<ParamBinding, 3 * kLinearisationPoints> b{};
    ((b[3 * I] = {kLinearisationNames.heading[I].data(),
                  {.computeValue = &PointTitle<I + 1>, .isVisible = &PointVisible<I + 1>}},
      b[3 * I + 1] = {kLinearisationNames.x[I].data(), {.isVisible = &PointVisible<I + 1>}},
      b[3 * I + 2] = {kLinearisationNames.y[I].data(), {.isVisible = &PointVisible<I + 1>}}),
     ...);
    return b;
}

constexpr auto kPointParams = MakePointBindings(std::make_index_sequence<kLinearisationPoints>{});

constexpr ParamBinding kLinearisationParams[] = {
    {"L_LINEAR", {.onChanged = &LinearChanged}},
    {"L_COUNT",
     {.isVisible = &WhenLinearised,
      .isEntryAllowed = &CountEntry,
      .getEntryText = &CountEntryText,
      .onChanged = &CountChanged}},
    {"L_DIM", {.isVisible = &WhenLinearised}},
    {"L_KOMMA", {.isVisible = &WhenLinearised, .getEntryText = &DecimalsEntryText}},
    {"L_SCAL_L", {.isVisible = &RangeVisible}},
    {"L_SCAL_H", {.isVisible = &RangeVisible}},
    {"L_CHECK", {.isVisible = &WhenLinearised, .onChanged = &CheckChanged}},
};

constexpr NodeBinding kLinearisationNodes[] = {
    {"M_LIN", {.isVisible = &SectionVisible}},
    {"M_LIN_X",
     {.getTitle = &InputTitle, .isVisible = &InputVisible, .onEnter = &EnterInput, .mayLeave = &MayLeaveInput}},
    {"M_A_STUE", {.isVisible = &PointsVisible}},
};

}  // namespace

namespace areas {
extern const HandlerArea kLinearisationSettings{"linearisation", &SetupModule, kLinearisationParams,
                                                kLinearisationNodes};
// Inside this namespace the name means the area table. It hides the number of points of the same
// name in the enclosing namespace.
extern const HandlerArea kLinearisationPoints{"linearisation points", &SetupModule, kPointParams, {}};
}  // namespace areas

}  // namespace vt::params
