// CDispMemory: the memory view, the data source of the three chart screens.
// For the shown signal group it keeps one column per pixel of the chart's
// time axis (the lowest and highest value of each channel slot in the
// column, their status and the pixel positions the chart computed). It reads
// stored records from the measured-data memory by events (the newest records
// for the live chart, back no further than the time span it shows, records
// around a chosen time and further pages in either direction in history
// mode) and adds every record the memory stores for the shown group while
// the chart shows the newest data.
//
// Linear mode (curves, waterfall): one record, one column. Circular mode
// (circular chart): a column covers a fixed span of time (the group's span
// ÷ 1440) and merges all records inside it.
//
// The memory writes the sample buffer on its own thread between a request
// and its answer, so at most one request is open at any time: a Start while
// one is open waits for its answer (the newest Start wins), a paging is
// refused, and the buffer lent to the shell's stored-data page counts as an
// open request until that search is answered.
#pragma once

#include <atomic>
#include <cstdint>

#include "firmware/core/DateTime.hpp"
#include "firmware/core/EventRecords.hpp"
#include "firmware/core/TValueResult.hpp"
#include "firmware/screens/IDispMemory.hpp"
#include "firmware/storage/TGroupSamples.hpp"

namespace vt::params {
struct ModuleFormat;
}
class CChart;
class CProgressDlgDM;
class IHistoryOwner;
struct TChartChannel;
struct TChartLayout;
struct TDispGroup;

// The payload of evAddStoredValuesHS: count, tenth of the first sample and
// ten samples of the group's eight slots.
using TFastSamples = vt::storage::TSampleBlock;

struct TColumnValue {
    float low = 0.0f;
    float high = 0.0f;
    uint8_t status = 4;
};

// Linear mode: a = pixel of the low value, b = of the high value. Circular
// mode: (a, c) the point of the low value, (b, d) of the high value. -1: none.
struct TColumnPosition {
    int16_t a = -1, b = -1, c = -1, d = -1;
    uint8_t valid = 0;
};

struct TMemoryColumn {
    uint16_t index = 0;
    uint8_t timeMark = 0;
    TDate date{};
    TTime timeOfDay{};
    uint64_t startTime = 0;
    char16_t timeLabel[12] = {};
    float forwardRemainder = 0.0f;
    float backwardRemainder = 0.0f;
    char dateTimeText[24] = {};
    uint64_t lastTime = 0;
    uint8_t tenth = 0;
    uint8_t summerTime = 0;  // the clock's repeated-hour flag of the records
    TColumnValue values[8];
    uint8_t alarm = 0;
    TColumnPosition positions[8];
};

struct TColumnStore {
    static constexpr uint16_t kColumns = 800;
    static constexpr uint16_t kLabelInterval = 120;

    uint8_t ready = 0;
    uint16_t width = 0;
    TMemoryColumn columns[kColumns];
    TMemoryColumn* oldest = nullptr;
    TMemoryColumn* newest = nullptr;
    TMemoryColumn* next = nullptr;
    TMemoryColumn* first = nullptr;
    TMemoryColumn* last = nullptr;
    uint16_t labelDistance = 0;

    bool Empty() const { return oldest == nullptr; }
    // Ring neighbours: after last comes first and before first comes last.
    TMemoryColumn* After(TMemoryColumn* c) const { return c == last ? first : c + 1; }
    TMemoryColumn* Before(TMemoryColumn* c) const { return c == first ? last : c - 1; }
    // Shown columns, oldest to newest.
    uint16_t Count() const;
};

class CDispMemory : public IDispMemory {
public:
    static constexpr uint16_t kWaitTimeoutId = 1;
    static constexpr uint32_t kWaitPeriod = 1000;
    static constexpr uint16_t kLoadingTextId = 121;
    static constexpr uint16_t kNoLongerAvailableTextId = 158;

    CDispMemory(const vt::params::ModuleFormat* format, RtThread* thread);
    ~CDispMemory() override;

    // ---- control ----
    void Start(CChart* chart, const TChartLayout* layout, const TChartChannel* channels, const TDispGroup* group,
               uint8_t channelsChanged, uint8_t historyMode, uint64_t time, uint8_t summerTime, uint16_t width,
               uint8_t circularMode);
    void PageHistory(uint8_t direction, uint32_t count);
    void EndHistory() { reloadRequired = 1; }
    void SetHistoryOwner(IHistoryOwner* screen, uint16_t timeAxisLength);
    void Detach();
    TColumnStore* GetColumnStore() { return &store; }
    bool GetLastTime(uint64_t* time, uint8_t* summerTime) const;
    uint8_t IsBusy() const { return busy; }
    // The buffer for the shell's stored-data page: null while a request is
    // open; otherwise the loan counts as an open request until the answer of
    // that search (or its no-data) reaches this view.
    TSampleBuffer* SampleBuffer();
    virtual void SetStoreReady(uint8_t ready) { store.ready = ready; }
    // The dialog that shows the loading progress: the view's own from its
    // construction; another receiver (or null: none) may take its place.
    void LinkItsCProgressDlgDM(RtReactive* dialog) { progressDlg = dialog; }
    RtReactive* GetProgressDlg() const { return progressDlg; }
    CProgressDlgDM* OwnProgressDlg() const { return cProgressDlgDM; }

    // ---- column store ----
    void ClearColumns(uint16_t width);
    void InitColumns(uint16_t width);
    TMemoryColumn* NextColumnForward();
    TMemoryColumn* NextColumnBackward();
    bool DropNewestColumn();
    void TakeRecordRange(const TGroupEntry* values);
    void TakeSamplesRange(const TFastSamples* samples);
    void AppendRecord(uint64_t time, uint8_t summerTime, const TGroupEntry* values);
    void AppendFastRecord(uint64_t time, uint8_t summerTime, const TFastSamples* samples);
    void PrependRecord(uint64_t time, uint8_t summerTime, const TGroupEntry* values);
    virtual void MarkTimeLabel(TMemoryColumn* column);
    void RecomputePositions();
    void RecountLabelDistance();

    // ---- reactive part ----
    void EnterDefaultState() override;
    int DispatchEvent(int16_t eventId) override;
    bool StartBehaviour() override;

    // What the chart screens and tests read.
    bool IsWaiting() const { return state == kWaiting; }
    bool IsHistoryMode() const { return historyMode != 0; }
    bool IsCircular() const { return circular != 0; }
    bool IsEndReached() const { return endReached != 0; }
    bool IsReadyForPaging() const { return readyForPaging != 0; }
    bool IsReloadRequired() const { return reloadRequired != 0; }
    bool IsRequestOpen() const { return openRequest.load() != kNoRequest; }
    bool IsStartPending() const { return pending.set != 0; }
    uint32_t Step() const { return step; }
    uint16_t RepeatCount() const { return repeatCount; }
    uint8_t Direction() const { return direction; }
    const char16_t* StatusText() const { return statusText; }
    const TSampleBuffer& Buffer() const { return sampleBuffer; }
    float NewLow(int slot) const { return newLow[slot]; }
    float NewHigh(int slot) const { return newHigh[slot]; }
    float ColumnDuration() const;
    static int32_t StorageRate(int32_t rateIndex);
    static uint32_t CircularTimeBase(int32_t spanIndex);
    // The seconds the live chart shows with that many columns.
    uint32_t ShownSpan(uint16_t columns) const;

private:
    enum : uint8_t { kIdle = 0, kWaiting = 1 };
    static constexpr uint32_t kOwnEventWord = 0x444D;
    enum : uint8_t { kNoRequest = 0, kViewRequest = 1, kLoanRequest = 2 };
    struct StartArgs {
        uint8_t set = 0;
        uint8_t channelsChanged = 0;
        uint8_t historyMode = 0;
        uint64_t time = 0;
        uint8_t summerTime = 0;
        uint16_t width = 0;
        uint8_t circularMode = 0;
    };

    void RunStart(StartArgs args, bool claimed);
    int Dispatch(int16_t eventId, RtEvent* event);
    bool AcceptGroup(uint16_t groupNumber) const;
    void OnScrollValues(const TSampleBuffer* buffer);
    void OnNoData(bool waiting);
    // An answer of the memory: false when it belongs to no request of this
    // view (the shell's search or a request a newer Start replaced) and was
    // consumed here.
    bool TakeAnswer(bool& release);
    void UpdateScreen();
    void ShowProgress();
    void HideProgress();
    void StepProgress();
    void SendToMemory(RtEvent* event);
    void SendToSelf(RtEvent* event);
    void SendToProgress(RtEvent* event);
    void ScheduleWait();
    void CancelWait();
    bool ClaimBuffer();
    void ReleaseBuffer() { openRequest.store(kNoRequest); }
    uint16_t GroupNumber() const;
    bool ShownChannel(int slot) const;
    bool MinMax(const TChartChannel& channel) const;
    void ComputeLinearPositions(TMemoryColumn* column);
    void PointsAt(TMemoryColumn* column, uint16_t position);
    void CopyRecord(TMemoryColumn* column, const TGroupEntry* values);
    void SetTimes(TMemoryColumn* column, uint64_t time);
    void FillColumn(TMemoryColumn* column, const TMemoryColumn& from, uint64_t start, uint64_t last,
                    uint8_t summerTime);
    void OpenColumn(TMemoryColumn* column, uint64_t time, uint8_t summerTime, const TGroupEntry* values);
    void AppendLinear(uint64_t time, uint8_t summerTime, const TGroupEntry* values, TMemoryColumn* column);
    void AppendCircular(uint64_t time, uint8_t summerTime, const TGroupEntry* firstValues,
                        const TGroupEntry* lastValues, bool fast);
    void PrependCircular(uint64_t time, uint8_t summerTime, const TGroupEntry* values);
    uint16_t CircularPosition(const TMemoryColumn* column) const;
    bool IsGap(uint64_t difference) const;

    uint8_t circular = 0;
    uint8_t busy = 1;
    uint8_t reloadRequired = 0;
    uint8_t endReached = 0;
    uint8_t progressActive = 0;
    uint8_t readyForPaging = 1;
    uint8_t direction = 0;
    uint8_t historyMode = 0;
    CProgressDlgDM* cProgressDlgDM = nullptr;
    RtReactive* progressDlg = nullptr;
    uint16_t repeatCount = 0;
    uint32_t step = 0;
    uint16_t pageLength = TColumnStore::kColumns;
    const vt::params::ModuleFormat* format = nullptr;
    const TDispGroup* group = nullptr;
    const TChartLayout* layout = nullptr;
    const TChartChannel* channels = nullptr;
    char dateTimePattern[36] = {};
    char16_t statusText[40] = {};
    TColumnStore store;
    TSampleBuffer sampleBuffer{};
    CChart* itsCChart = nullptr;
    IHistoryOwner* itsOwner = nullptr;
    uint8_t state = kIdle;
    std::atomic<uint8_t> openRequest{kNoRequest};
    StartArgs pending;
    float newLow[8] = {}, newHigh[8] = {}, lastValidLow[8] = {}, lastValidHigh[8] = {};
};
