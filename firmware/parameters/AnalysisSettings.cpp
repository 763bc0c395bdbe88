/*
 * Holds the menu rules of the four signal analyses, of the lines that depend on them and of the
 * manual reset. The first analysis is offered intervals, the others external control or a calendar
 * period. Entries are checked against the analyses stored in the live setup, so what one line
 * offers can change with the others. A chosen reset goes to the measurement as a queued request.
 * EnsureAnalysis switches on a daily analysis when none is active, which the totals of the analog
 * channels ask for.
 */
#include "firmware/parameters/AnalysisSettings.hpp"

#include <array>

#include "firmware/core/IMeasurement.hpp"
#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/parameters/MenuLines.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/ServiceLinks.hpp"
#include "firmware/parameters/SetupValues.hpp"

namespace vt::params {
namespace {

constexpr std::array<const char*, 4> kAnalyses{"ANALYSE1", "ANALYSE2", "ANALYSE3", "ANALYSE4"};
constexpr std::uint16_t kExternallyControlled = 1;
constexpr std::uint16_t kLastInterval = 16;  // 12h
constexpr std::uint16_t kDaily = 17;
constexpr std::uint16_t kWeekly = 18;
constexpr std::uint16_t kAnnual = 20;
constexpr std::uint32_t kFirstTimed = 2;
constexpr std::uint32_t kResetTotalizer = 5;
constexpr std::uint32_t kResetAll = 6;
constexpr std::uint16_t kNoMeasurementText = 202;

std::uint32_t Analysis(std::size_t index) { return ReadValue(LiveSetup(), kAnalyses[index]); }

// Takes a plain function pointer, so a lambda passed as the test must not capture anything.
bool AnyAnalysis(bool (*test)(std::uint32_t)) {
    for (std::size_t i = 0; i < kAnalyses.size(); ++i)
        if (test(Analysis(i))) return true;
    return false;
}

// "Analysis %d" with the analysis' number.
template <std::uint16_t Number>
const char16_t* AnalysisTitle(std::uint16_t, std::uint16_t maxLength, char16_t* buffer) {
    // Number counts from 1 and the name table from 0. The buffer needs maxLength + 1 units, the
    // last one for the terminator.
    const Record* r = SetupModule().FindByName(kAnalyses[Number - 1]);
    if (r == nullptr) return nullptr;
    return FormatBounded(Title(*r, SetupLanguage()), Number, buffer, static_cast<std::uint16_t>(maxLength + 1u));
}

// The first analysis takes the intervals, never a calendar period.
std::uint16_t FirstAnalysisEntry(std::uint16_t, std::uint16_t entry) { return entry <= kLastInterval ? 1 : 0; }

// The others take external control or a calendar period that no other holds.
template <std::size_t Index>
std::uint16_t PeriodEntry(std::uint16_t, std::uint16_t entry) {
    // Several analyses may hold 0 or 1 at once; 2 to 16 are refused, and 17 to 20 are offered only
    // while no other analysis holds them. The own index is skipped so that the present choice
    // stays on offer: ANALYSE2 has Index 1 and still sees 17 while it holds 17.
    if (entry <= kExternallyControlled) return 1;
    if (entry < kDaily || entry > kAnnual) return 0;
    for (std::size_t i = 0; i < kAnalyses.size(); ++i)
        if (i != Index && Analysis(i) == entry) return 0;
    return 1;
}

template <std::uint16_t Number>
const char16_t* AnalysisEntryText(std::uint16_t, std::uint16_t entry, std::uint16_t capacity, char16_t* buffer) {
    // Entry 1 carries the analysis' own number, though the list read is that of ANALYSE1 for all
    // four.
    return entry == kExternallyControlled ? FormatListEntry("ANALYSE1", entry, Number, capacity, buffer) : nullptr;
}

std::uint16_t SyncTimeVisible(std::uint16_t) {
    return AnyAnalysis([](std::uint32_t v) { return v >= kFirstTimed; }) ? kLineEditable : kLineHidden;
}
std::uint16_t WeekStartVisible(std::uint16_t) {
    return AnyAnalysis([](std::uint32_t v) { return v == kWeekly; }) ? kLineEditable : kLineHidden;
}

std::uint16_t ResetEntry(std::uint16_t, std::uint16_t entry) {
    if (entry >= 1 && entry <= kAnalyses.size()) return Analysis(entry - 1u) != 0 ? 1 : 0;
    return entry == 0 || entry == kResetTotalizer || entry == kResetAll ? 1 : 0;
}

const char16_t* ResetEntryText(std::uint16_t, std::uint16_t entry, std::uint16_t capacity, char16_t* buffer) {
    return entry >= 1 && entry <= kAnalyses.size() ? FormatListEntry("ANLYRSET", entry, entry, capacity, buffer)
                                                   : nullptr;
}

// The line goes back to "No" in every case; a reset that needs the
// measurement while none is registered is reported, not claimed.
std::int16_t ResetChanged(std::uint16_t) {
    ValueRecord& setup = LiveSetup();
    // Read before the line is zeroed, or the choice would be lost.
    const std::uint32_t r = ReadValue(setup, "ANLYRSET");
    PresetValue(setup, "ANLYRSET", 0, 0);
    if (r == 0 || r > kResetAll) return 1;
    if (r <= kAnalyses.size() && Analysis(r - 1) == 0) return 1;
    if (r == kResetTotalizer && !AnyAnalysis([](std::uint32_t v) { return v != 0; })) return 1;
    IMeasurement* measurement = HandlerMeasurement();
    if (measurement == nullptr) return kNoMeasurementText;
    // Set only once a measurement is at hand. The request counts from 0: entry 1 is sent as 0, the
    // totalizer entry 5 as 4 and entry 6 as 5.
    SetAnalysisResetDone(true);
    // Both the running and the last completed period: the values shown go to zero.
    // Queued onto the engine's thread: the cycle owns the channels' analysis state.
    measurement->QueueResetAnalysis(static_cast<std::uint16_t>(r - 1), 1);
    return 1;
}

constexpr ParamBinding kAnalysisParams[] = {
    {"ANALYSE1",
     {.computeValue = &AnalysisTitle<1>, .isEntryAllowed = &FirstAnalysisEntry, .getEntryText = &AnalysisEntryText<1>}},
    {"ANALYSE2",
     {.computeValue = &AnalysisTitle<2>, .isEntryAllowed = &PeriodEntry<1>, .getEntryText = &AnalysisEntryText<2>}},
    {"ANALYSE3",
     {.computeValue = &AnalysisTitle<3>, .isEntryAllowed = &PeriodEntry<2>, .getEntryText = &AnalysisEntryText<3>}},
    {"ANALYSE4",
     {.computeValue = &AnalysisTitle<4>, .isEntryAllowed = &PeriodEntry<3>, .getEntryText = &AnalysisEntryText<4>}},
    {"SYNCTIME", {.isVisible = &SyncTimeVisible}},
    {"WEEK_BEG", {.isVisible = &WeekStartVisible}},
    {"ANLYALRM", {.isVisible = &LineAlwaysHidden}},
    {"ANLYRSET",
     {.isVisible = &LineAlwaysEditable,
      .isEntryAllowed = &ResetEntry,
      .getEntryText = &ResetEntryText,
      .onChanged = &ResetChanged}},
};

}  // namespace

namespace areas {
extern const HandlerArea kAnalysisSettings{"signal analysis", &SetupModule, kAnalysisParams, {}};
}  // namespace areas

void EnsureAnalysis() {
    auto lock = LockSetup();
    // One analysis that is on is enough, external control included. Otherwise ANALYSE2 is used,
    // because the first analysis takes entries up to 16 and daily is 17. The lock spans both the
    // test and the write.
    if (AnyAnalysis([](std::uint32_t v) { return v != 0; })) return;
    ValueRecord& setup = LiveSetup();
    PresetValue(setup, "ANALYSE2", 0, kDaily);
    MarkChanged(setup, "ANALYSE2", 0);
}

}  // namespace vt::params
