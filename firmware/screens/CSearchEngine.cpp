/*
 * Runs the two memory searches as a state machine. DispatchEvent picks a handler by state and
 * event id; the handler sends one request to the memory, and each match that comes back leads to
 * the next request until a page is full or the memory reports no more. EndSearch then hides the
 * progress dialog, shows the page or a message, and returns to idle. resultCount links these
 * steps: it ends the page and tells an empty search from a partly filled one.
 */
#include "firmware/screens/CSearchEngine.hpp"

#include <cstring>
#include <string>

#include "firmware/core/DateTime.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/FormatFields.hpp"
#include "firmware/core/IClock.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/screens/CDispAnalysisSearchResults.hpp"
#include "firmware/screens/CDispSearchResults.hpp"
#include "firmware/screens/ISignalAnalysisView.hpp"

namespace {
// Counts from 1 because 0 is the initial value of the state member: until EnterDefaultState runs,
// DispatchEvent handles no event and State gives NotStarted.
enum : int32_t { kIdle = 1, kEventSearch, kAnalysisSearch };

int64_t DaySeconds(double days) { return DateTimeToSeconds(days); }
}  // namespace

CSearchEngine::CSearchEngine(const vt::params::ModuleFormat* fmt, RtThread* thread) : RtReactive(thread), format(fmt) {}

CSearchEngine::~CSearchEngine() { CleanUpRelations(); }

// Each own pointer is cleared before the screen is told, so a call back into the engine would find
// the link gone. A screen that already points to another engine keeps that link.
void CSearchEngine::CleanUpRelations() {
    if (itsCDispSearchResults) {
        CDispSearchResults* screen = itsCDispSearchResults;
        itsCDispSearchResults = nullptr;
        if (screen->GetItsCSearchEngine() == this) screen->StoreItsCSearchEngine(nullptr);
    }
    if (itsCDispAnalysisSearchResults) {
        CDispAnalysisSearchResults* screen = itsCDispAnalysisSearchResults;
        itsCDispAnalysisSearchResults = nullptr;
        if (screen->GetItsCSearchEngine() == this) screen->StoreItsCSearchEngine(nullptr);
    }
    // These links have no opposite side to clear here, and the engine does not own the objects, so
    // dropping the pointers is enough.
    itsSignalAnalysis = nullptr;
    itsGraphicSysMgr = nullptr;
    itsIClock = nullptr;
    itsMemory = nullptr;
    itsProgressDlg = nullptr;
}

void CSearchEngine::EnterDefaultState() { state = kIdle; }

CSearchEngine::ChartState CSearchEngine::State() const {
    switch (state.load()) {
        case kIdle:
            return ChartState::Idle;
        case kEventSearch:
            return ChartState::EventSearch;
        case kAnalysisSearch:
            return ChartState::AnalysisSearch;
        default:
            return ChartState::NotStarted;
    }
}

// The hour spans slide with the present second, while the week and month spans snap to a midnight.
// The result is unsigned, so a start before day zero has to become 0.
uint64_t CSearchEngine::SpanStart(double now, uint32_t span) {
    const int64_t seconds = DaySeconds(now);
    uint16_t year = 0, month = 0, day = 0;
    DecodeDateDays(now, year, month, day);
    auto atMidnight = [](uint16_t y, uint16_t m, uint16_t d, int64_t daysBack) -> uint64_t {
        double days = 0.0;
        if (!TryEncodeDateDays(y, m, d, days)) return 0;
        // Signed arithmetic lets the check below catch a negative start; converted straight to
        // unsigned it would become a huge time, later than any entry. A date that cannot be
        // encoded gives 0 too, which widens the search to the whole memory.
        const int64_t start = DaySeconds(days) - daysBack * kSecondsPerDay;
        return start > 0 ? static_cast<uint64_t>(start) : 0;
    };
    switch (span) {
        case kLast12Hours:
            return seconds > 43200 ? static_cast<uint64_t>(seconds - 43200) : 0;
        case kLast24Hours:
            return seconds > 86400 ? static_cast<uint64_t>(seconds - 86400) : 0;
        // On a Wednesday the weekday is 4, so three days come off today's midnight; on a Sunday
        // nothing comes off.
        case kThisWeek:
            // Weekdays run from 1 (Sunday): the week starts on the last Sunday.
            return atMidnight(year, month, day, DayOfWeekDays(now) - 1);
        case kThisMonth:
            return atMidnight(year, month, 1, 0);
        // Covers the current month and the two before it. In January 2024 m is 1 - 2 = -1, which
        // becomes 11 with the year 2023, so the span starts on 1 November 2023; in March it starts
        // on 1 January of the same year.
        case kThreeMonthsBack: {
            int m = month - 2;
            int y = year;
            if (m < 1) {
                m += 12;
                --y;
            }
            return atMidnight(static_cast<uint16_t>(y), static_cast<uint16_t>(m), 1, 0);
        }
        default:
            return 0;
    }
}

// ---- sending ----------------------------------------------------------------------

void CSearchEngine::ToMemory(RtEvent* event) {
    // The three senders take over the event: if there is no receiver, or GenerateEvent returns
    // false, it is deleted here. Callers must not use an event after passing it in.
    if (!itsMemory || !itsMemory->GenerateEvent(event, RtOSEventGenerationParams())) delete event;
}

void CSearchEngine::ToManager(RtEvent* event) {
    if (!itsGraphicSysMgr || !itsGraphicSysMgr->GenerateEvent(event, RtOSEventGenerationParams())) delete event;
}

void CSearchEngine::ToProgress(RtEvent* event) {
    if (!itsProgressDlg || !itsProgressDlg->GenerateEvent(event, RtOSEventGenerationParams())) delete event;
}

// ---- searches -----------------------------------------------------------------------

bool CSearchEngine::CanSearch() {
    // The searches use the clock without a check of their own, so this test has to come before
    // GetNow.
    if (itsIClock && itsMemory) return true;
    // Nothing could answer: no search starts and no progress shows, so the
    // user is told at once and the engine stays ready.
    const std::u16string text(vt::params::GuiText(
        vt::params::DisplayLanguage(format ? vt::format::Load(format->language) : vt::params::kEnglish), kNoDataText));
    PostDisplayMessage(0.0, 3, 1, 0, text.c_str(), -1, 0, nullptr);
    return false;
}

void CSearchEngine::ShowProgress() {
    // The language is read at each call, so a change shows with the next search; without a format
    // the text is English.
    const std::u16string text(vt::params::GuiText(
        vt::params::DisplayLanguage(format ? vt::format::Load(format->language) : vt::params::kEnglish), kSearchText));
    ToProgress(new evProgressDlgInit(0, text.c_str(), nullptr, 0, 5, 0, 1));
    ToProgress(new evProgressDlgShow);
}

void CSearchEngine::StartEventSearch(uint32_t choice, uint32_t span) {
    if (!CanSearch()) return;
    ShowProgress();
    if (itsCDispSearchResults) itsCDispSearchResults->Clear(false);
    category = choice;
    timeSpan = span;
    // The clock is read once, so both ends of the time window come from the same instant.
    const double now = itsIClock->GetNow();
    startTime = SpanStart(now, span);
    // The upper end lies one second past the present, so an entry stamped in the current second is
    // still below it.
    ToMemory(new evSearchEventInit(this, static_cast<uint64_t>(DaySeconds(now) + 1), startTime, 0, 0, category));
    resultCount = 0;
    // The state changes after the request has gone out. This relies on answers being dispatched
    // only after the handler returns, since the idle state does not take them.
    state = kEventSearch;
}

void CSearchEngine::StartAnalysisSearch(uint32_t kind, uint32_t span) {
    if (!CanSearch()) return;
    ShowProgress();
    if (itsCDispAnalysisSearchResults) {
        itsCDispAnalysisSearchResults->ClearResults(false);
        // The screen learns which analysis it lists before the first header can arrive.
        itsCDispAnalysisSearchResults->SetAnalysisNumber(kind);
    }
    analysisKind = kind;
    timeSpan = span;
    const double now = itsIClock->GetNow();
    startTime = SpanStart(now, span);
    ToMemory(new evSearchAnalysisHeaderInit(this, static_cast<uint64_t>(DaySeconds(now) + 1), startTime, 0, 0, kind));
    resultCount = 0;
    state = kAnalysisSearch;
}

// Fetches the next page of an earlier search. The request carries no time window or category, so
// it depends on the memory still holding the search that an Init event began. Unlike a new search,
// it does not clear the result screen here.
void CSearchEngine::Continue(bool events) {
    if (!CanSearch()) return;
    ShowProgress();
    // Each page counts from zero. If the last page took the final match, the count stays 0 and
    // EndSearch posts the no-data message instead of showing a screen.
    resultCount = 0;
    if (events) {
        ToMemory(new evSearchEventNext(this));
        state = kEventSearch;
    } else {
        ToMemory(new evSearchAnalysisHeaderNext(this));
        state = kAnalysisSearch;
    }
}

// Shares the analysis state with the header search; the id of the answer tells the two apart. No
// progress dialog is shown here, so TakeAnalysis has none to hide.
void CSearchEngine::LoadAnalysis() {
    if (!CanSearch()) return;
    const auto* request = static_cast<const evSearchAnalysisData*>(GetCurrentEvent());
    uint8_t block[40];
    // The request's header must hold at least 40 bytes. Only byte 37 of them goes into the new
    // request.
    std::memcpy(block, request->header, sizeof block);
    ToMemory(new evSearchAnalysisInit(this, request->time, 0, block[37], 0, request->analysisKind));
    state = kAnalysisSearch;
}

void CSearchEngine::AddEvent() {
    const auto* match = static_cast<const evAddEvent*>(GetCurrentEvent());
    // Counted even without a result screen, so the page still comes to an end.
    ++resultCount;
    if (itsCDispSearchResults) itsCDispSearchResults->AddResult(match->entry, nullptr);
    // Matches 1 to 14 each ask for the next one; the fifteenth does not, so the search pauses
    // there until Continue asks for more.
    if (resultCount < kPageSize) {
        ToMemory(new evSearchEventNext(this));
        return;
    }
    EndSearch(true);
}

void CSearchEngine::AddHeader() {
    const auto* header = static_cast<const evAddAnalysisHeader*>(GetCurrentEvent());
    ++resultCount;
    if (itsCDispAnalysisSearchResults) {
        TAnalysisHeader record;
        // Copying into a real record avoids reading raw event bytes through a struct pointer; the
        // event must hold at least that many bytes. The record ends with this block, so the
        // pointer is good only during AddResult.
        std::memcpy(&record, header->header, sizeof record);
        itsCDispAnalysisSearchResults->AddResult(header->time, &record);
    }
    if (resultCount < kPageSize) {
        ToMemory(new evSearchAnalysisHeaderNext(this));
        return;
    }
    EndSearch(false);
}

void CSearchEngine::TakeAnalysis() {
    const auto* result = static_cast<const evSearchResultAnalysis*>(GetCurrentEvent());
    // Set before the display check, so the engine takes new requests even when there is no
    // display.
    state = kIdle;
    // Without the display the analysis has nowhere to go: nothing is shown.
    if (!itsSignalAnalysis) return;
    // The view gets its data before the manager is asked to show it.
    itsSignalAnalysis->SetResult(*result);
    ToManager(new evShowSignalAnalysis(result->analysisKind, 1));
}

// Ends a page for both reasons, a full page or no further match. Seven matches followed by a
// no-results event still show the page; only a count of 0 posts the message.
void CSearchEngine::EndSearch(bool events) {
    ToManager(new evGraphicProgressDlgHide);
    ToProgress(new evProgressDlgHide);
    if (resultCount == 0) {
        const std::u16string text(vt::params::GuiText(
            vt::params::DisplayLanguage(format ? vt::format::Load(format->language) : vt::params::kEnglish),
            kNoDataText));
        PostDisplayMessage(0.0, 3, 1, 0, text.c_str(), -1, 0, nullptr);
    } else if (events) {
        ToManager(new evShowDispSearchResults);
    } else {
        ToManager(new evShowDispAnalysisSearchResults);
    }
    state = kIdle;
}

// Returns 1 for an event it has taken and 0 for one that the present state does not know. New
// search requests are known only when idle, which is what keeps two searches from overlapping.
int CSearchEngine::DispatchEvent(int16_t eventId) {
    switch (state.load()) {
        case kIdle:
            switch (eventId) {
                case evSearchMsg::kId: {
                    const auto* request = static_cast<const evSearchMsg*>(GetCurrentEvent());
                    StartEventSearch(request->filter, request->timeWindow);
                    return 1;
                }
                case evSearchAnalysis::kId: {
                    const auto* request = static_cast<const evSearchAnalysis*>(GetCurrentEvent());
                    StartAnalysisSearch(request->analysisKind, request->timeWindow);
                    return 1;
                }
                case evSearchMore::kId:
                    Continue(true);
                    return 1;
                case evSearchMoreAnalysis::kId:
                    Continue(false);
                    return 1;
                case evSearchAnalysisData::kId:
                    LoadAnalysis();
                    return 1;
                case evSearchEventEnd::kId:
                    // ToMemory gives away or deletes what it gets, so a new event is sent rather
                    // than the one being dispatched.
                    ToMemory(new evSearchEventEnd);
                    return 1;
                // Taken as handled, but nothing is passed on to the memory.
                case evSearchAnalysisEnd::kId:
                    return 1;
                default:
                    return 0;
            }
        case kEventSearch:
            switch (eventId) {
                case evAddEvent::kId:
                    AddEvent();
                    return 1;
                case evNoSearchResults::kId:
                case evNoSearchResults_configIDchanged::kId:
                    EndSearch(true);
                    return 1;
                default:
                    return 0;
            }
        case kAnalysisSearch:
            switch (eventId) {
                case evAddAnalysisHeader::kId:
                    AddHeader();
                    return 1;
                case evSearchResultAnalysis::kId:
                    TakeAnalysis();
                    return 1;
                case evNoSearchResults::kId:
                case evNoSearchResults_configIDchanged::kId:
                    EndSearch(false);
                    return 1;
                default:
                    return 0;
            }
        default:
            return 0;
    }
}
