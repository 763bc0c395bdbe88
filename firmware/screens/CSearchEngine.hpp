// CSearchEngine: runs the user's searches in the measured-data memory for the
// screens: the event search (event-log entries of one category within a time
// span, fifteen per page in the search results) and the analysis search (the
// headers of one stored analysis within a time span, fifteen per page in the
// analysis search results, and the loading of the one the user picks).
//
// It asks the memory for one match at a time by events and never waits;
// while it searches the progress dialog shows "Search for data ...", and a
// search that finds nothing posts "No data found in memory.". Only one
// search runs at a time: a request while one runs is dropped.
//
// A reactive object on the framework main thread; the result screens live on
// the same thread and are filled by direct calls.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/rtreactive.hpp"

class CDispAnalysisSearchResults;
class CDispSearchResults;
class IClock;
class ISignalAnalysisView;
namespace vt::params {
struct ModuleFormat;
}

class CSearchEngine : public RtReactive {
public:
    static constexpr int32_t kPageSize = 15;
    static constexpr uint16_t kSearchText = 73, kNoDataText = 165;
    enum class ChartState { NotStarted, Idle, EventSearch, AnalysisSearch };
    // Time spans of the search menus.
    enum : uint32_t { kLast12Hours, kLast24Hours, kThisWeek, kThisMonth, kThreeMonthsBack, kTotalMemory };

    CSearchEngine(const vt::params::ModuleFormat* format, RtThread* thread);
    ~CSearchEngine() override;

    int DispatchEvent(int16_t eventId) override;
    void EnterDefaultState() override;
    ChartState State() const;

    // Start of a time span, in seconds since 1899-12-30, for a present time
    // given as a day count; 0 (the whole memory) for "total memory" and any
    // unknown span.
    static uint64_t SpanStart(double now, uint32_t span);

    // Links. The result screens keep the opposite side themselves.
    void StoreItsCDispSearchResults(CDispSearchResults* screen) { itsCDispSearchResults = screen; }
    CDispSearchResults* GetItsCDispSearchResults() const { return itsCDispSearchResults; }
    void StoreItsCDispAnalysisSearchResults(CDispAnalysisSearchResults* screen) {
        itsCDispAnalysisSearchResults = screen;
    }
    CDispAnalysisSearchResults* GetItsCDispAnalysisSearchResults() const { return itsCDispAnalysisSearchResults; }
    void SetSignalAnalysis(ISignalAnalysisView* view) { itsSignalAnalysis = view; }
    void SetGraphicSysMgr(RtReactive* manager) { itsGraphicSysMgr = manager; }
    void SetClock(IClock* clock) { itsIClock = clock; }
    // The memory's and the progress dialog's event receivers.
    void SetMemory(RtReactive* memory) { itsMemory = memory; }
    void SetProgressDlg(RtReactive* dialog) { itsProgressDlg = dialog; }
    void CleanUpRelations();

    // What tests read.
    int32_t ResultCount() const { return resultCount; }
    uint64_t StartTime() const { return startTime; }

private:
    bool CanSearch();
    void ShowProgress();
    void StartEventSearch(uint32_t category, uint32_t span);
    void StartAnalysisSearch(uint32_t kind, uint32_t span);
    void Continue(bool events);
    void LoadAnalysis();
    void AddEvent();
    void AddHeader();
    void TakeAnalysis();
    void EndSearch(bool events);
    void ToMemory(RtEvent* event);
    void ToManager(RtEvent* event);
    void ToProgress(RtEvent* event);

    int32_t resultCount = 0;
    uint32_t category = 0;
    uint32_t timeSpan = 0;
    uint64_t startTime = 0;
    uint32_t analysisKind = 0;
    const vt::params::ModuleFormat* format = nullptr;
    CDispAnalysisSearchResults* itsCDispAnalysisSearchResults = nullptr;
    CDispSearchResults* itsCDispSearchResults = nullptr;
    ISignalAnalysisView* itsSignalAnalysis = nullptr;
    RtReactive* itsGraphicSysMgr = nullptr;
    IClock* itsIClock = nullptr;
    RtReactive* itsMemory = nullptr;
    RtReactive* itsProgressDlg = nullptr;
    std::atomic<int32_t> state{0};
};
