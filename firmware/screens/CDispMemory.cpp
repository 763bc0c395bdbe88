/*
 * Loads stored measurement records for a chart, live or around a past time, and runs the event
 * handling behind it. Start or PageHistory claims the one sample buffer and sends a request; the
 * answer comes back as an event, passes DispatchEvent and TakeAnswer, and OnScrollValues turns its
 * records into columns before the owner redraws. The atomic openRequest says who holds the buffer,
 * so it must be claimed before it is cleared or requested into and released after it has been
 * read. The idle and waiting states tell a page's answer from that of a first load, and pending
 * keeps a Start that had to wait.
 */
#include "firmware/screens/CDispMemory.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "firmware/core/Events.hpp"
#include "firmware/core/FormatFields.hpp"
#include "firmware/core/IClock.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/screens/CChart.hpp"
#include "firmware/screens/CProgressDlgDM.hpp"
#include "firmware/screens/IHistoryOwner.hpp"
#include "firmware/screens/NarrowPattern.hpp"
#include "framework/RtTimeout.hpp"
#include "framework/rtthread.hpp"
#include "gui-toolkit/GuiLock.hpp"

namespace {

// Storage rate in seconds by rate index (the storage's own table).
constexpr int32_t kStorageRates[19] = {-1, 0, 1, 2, 3, 4, 5, 10, 15, 20, 30, 60, 120, 180, 240, 300, 600, 1800, 3600};
// Circular time base in seconds by span index: 1 hour to 7 days.
constexpr uint32_t kTimeBases[13] = {3600,   7200,   10800,  14400,  21600,  28800, 86400,
                                     172800, 259200, 345600, 432000, 518400, 604800};
constexpr uint16_t kFullCircle = 360;
constexpr uint16_t kTimeMarkShift = 60;

}  // namespace

// ---- tables ---------------------------------------------------------------

// Indexes outside the tables read their first entry.
int32_t CDispMemory::StorageRate(int32_t rateIndex) {
    // The first entry is -1, so callers have to cope with a negative rate: ShownSpan raises it to
    // 1.
    return rateIndex >= 0 && rateIndex < 19 ? kStorageRates[rateIndex] : kStorageRates[0];
}

uint32_t CDispMemory::CircularTimeBase(int32_t spanIndex) {
    return spanIndex >= 0 && spanIndex < 13 ? kTimeBases[spanIndex] : kTimeBases[0];
}

// One column's share of the circle's time span: 3600 s / 1440 = 2.5 s for index 0, which also
// serves when no group is set, and 604800 s / 1440 = 420 s for the longest span.
float CDispMemory::ColumnDuration() const {
    const int32_t span = group != nullptr ? group->speed : 0;
    return static_cast<float>(static_cast<long double>(CircularTimeBase(span)) / 1440.0L);
}

// Walks the ring from oldest to newest. With width 800, oldest at index 798 and newest at 1, the
// walk meets 798, 799, 0 and 1 and returns 4. The bound on n ends the walk even if newest were not
// met.
uint16_t TColumnStore::Count() const {
    if (oldest == nullptr) return 0;
    uint16_t n = 1;
    for (const TMemoryColumn* c = oldest; c != newest && n <= kColumns; c = c == last ? first : c + 1) ++n;
    return n;
}

// ---- construction ---------------------------------------------------------

CDispMemory::CDispMemory(const vt::params::ModuleFormat* formatBlock, RtThread* thread)
    : RtReactive(thread), format(formatBlock) {
    char datePattern[24] = "DD.MM.YYYY", timePattern[24] = "HH:NN:SS";
    if (format != nullptr) {
        NarrowPattern(datePattern, sizeof datePattern, format->datePattern);
        NarrowPattern(timePattern, sizeof timePattern, format->longTimePattern);
    }
    std::string pattern = std::string(datePattern) + " " + timePattern;
    // Two patterns of up to 23 characters and a blank make up to 47, more than dateTimePattern
    // holds; the cut to 35 leaves room for the terminating zero that the copy below includes.
    pattern.resize(std::min(pattern.size(), sizeof dateTimePattern - 1));
    std::memcpy(dateTimePattern, pattern.c_str(), pattern.size() + 1);
    cProgressDlgDM = new CProgressDlgDM(CProgressDlgDM::kWidth, GuiFrame::Line, 0, thread);
    cProgressDlgDM->StoreItsCDispMemory(this);
    progressDlg = cProgressDlgDM;
    cProgressDlgDM->StartBehaviour();
    // Sets up the ring pointers at full width, so the store is usable and empty before the first
    // Start. The buffer can be cleared without a claim because no request has been sent yet.
    ClearColumns(TColumnStore::kColumns);
}

// The wait timeout is registered for this object, so it is cancelled before the rest is taken
// down. progressDlg may point to a foreign dialog and is just cleared; of the two, cProgressDlgDM
// is the one owned and deleted here.
CDispMemory::~CDispMemory() {
    MarkDestroying();
    if (RtThread* thread = GetThread()) thread->CancelTimeout(kWaitTimeoutId, this);
    itsCChart = nullptr;
    itsOwner = nullptr;
    progressDlg = nullptr;
    delete cProgressDlgDM;
    cProgressDlgDM = nullptr;
    CleanUpRelations();
}

bool CDispMemory::StartBehaviour() { return RtReactive::StartBehaviour(); }

void CDispMemory::EnterDefaultState() { state = kIdle; }

// timeAxisLength becomes pageLength, which caps the records of one page in PageHistory and is also
// the largest step of held linear paging.
void CDispMemory::SetHistoryOwner(IHistoryOwner* screen, uint16_t timeAxisLength) {
    itsOwner = screen;
    if (cProgressDlgDM != nullptr) cProgressDlgDM->SetChartScreen(screen);
    pageLength = timeAxisLength;
}

// After this call the view no longer reads the chart and its tables. Without a group, AcceptGroup
// refuses further records, while the loaded columns stay in the store. The last valid values go
// back to 0 so that a later chart does not inherit them.
void CDispMemory::Detach() {
    itsCChart = nullptr;
    layout = nullptr;
    channels = nullptr;
    group = nullptr;
    std::fill(std::begin(lastValidLow), std::end(lastValidLow), 0.0f);
    std::fill(std::begin(lastValidHigh), std::end(lastValidHigh), 0.0f);
}

bool CDispMemory::GetLastTime(uint64_t* time, uint8_t* summerTime) const {
    // newest points at the first column even in an empty store, so it cannot tell whether there is
    // data; Empty() decides.
    const bool have = !store.Empty() && store.newest != nullptr;
    if (time != nullptr) *time = have ? store.newest->lastTime : 0;
    if (summerTime != nullptr) *summerTime = have ? store.newest->summerTime : 0;
    return have;
}

// The exchange tests and claims in one atomic step, so this call and a ClaimBuffer on another
// thread cannot both succeed.
TSampleBuffer* CDispMemory::SampleBuffer() {
    uint8_t expected = kNoRequest;
    return openRequest.compare_exchange_strong(expected, kLoanRequest) ? &sampleBuffer : nullptr;
}

// Fails while either kind of request is open. After success the caller must send a request or call
// ReleaseBuffer, or later claims are refused.
bool CDispMemory::ClaimBuffer() {
    uint8_t expected = kNoRequest;
    return openRequest.compare_exchange_strong(expected, kViewRequest);
}

// ---- sending ----------------------------------------------------------------

void CDispMemory::SendToMemory(RtEvent* event) {
    IMemory* memory = GetMemory();
    // A receiver that accepts the event takes it over; if there is none or it refuses, the event
    // still belongs here and is deleted. A null event, from a failed nothrow new, is ignored.
    if (event != nullptr && (memory == nullptr || !memory->GenerateDefaultEvent(event))) delete event;
}

// Events to itself carry a mark so that a no-data of its own is never taken
// for the answer of a later request to the memory.
void CDispMemory::SendToSelf(RtEvent* event) {
    if (event == nullptr) return;
    event->SetUserWord(kOwnEventWord);
    if (!GenerateDefaultEvent(event)) delete event;
}

void CDispMemory::SendToProgress(RtEvent* event) {
    if (event != nullptr && (progressDlg == nullptr || !progressDlg->GenerateDefaultEvent(event))) delete event;
}

// Dispatch calls this again after each wait timeout, which keeps the progress stepping until an
// answer cancels it.
void CDispMemory::ScheduleWait() {
    if (RtThread* thread = GetThread()) thread->ScheduleTimeout(kWaitPeriod, kWaitTimeoutId, this);
}

void CDispMemory::CancelWait() {
    if (RtThread* thread = GetThread()) thread->CancelTimeout(kWaitTimeoutId, this);
}

void CDispMemory::ShowProgress() {
    progressActive = 1;
    const std::u16string_view text = format != nullptr ? vt::params::GuiText(*format, kLoadingTextId)
                                                       : vt::params::GuiText(vt::params::kEnglish, kLoadingTextId);
    char16_t line[61] = {};
    // At most 60 characters are copied, and line starts out zeroed, so its 61st entry still ends
    // the text.
    const std::size_t n = std::min<std::size_t>(text.size(), 60);
    std::copy_n(text.data(), n, line);
    SendToProgress(new (std::nothrow) evProgressDlgInit(0, line, nullptr, 0, 5, 0, 0));
    SendToProgress(new (std::nothrow) evProgressDlgShow());
}

void CDispMemory::HideProgress() {
    // Start sets progressActive without showing the dialog, so the first hide after a Start is
    // sent even when ShowProgress did not run; repeated calls send nothing.
    if (progressActive == 0) return;
    progressActive = 0;
    SendToProgress(new (std::nothrow) evProgressDlgHide());
}

void CDispMemory::StepProgress() {
    if (progressActive != 0) SendToProgress(new (std::nothrow) evProgressDlgStepBy(1));
}

// The live chart's time span: the circle's time base, or one column per
// record at the slower of the group's two storage rates (at least 1 s).
uint32_t CDispMemory::ShownSpan(uint16_t columns) const {
    if (group == nullptr) return 0;
    if (circular != 0) return CircularTimeBase(group->speed);
    // With rates of 4 s (index 5) and 1 s (index 2), 720 columns show 720 * 4 = 2880 s. The 1 in
    // the list lifts the table's -1 and 0, which would give no usable span.
    const int32_t seconds = std::max({StorageRate(group->rate), StorageRate(group->alarmRate), int32_t{1}});
    return static_cast<uint32_t>(columns) * static_cast<uint32_t>(seconds);
}

uint16_t CDispMemory::GroupNumber() const { return group != nullptr ? group->index : 0; }

// ---- control ----------------------------------------------------------------

void CDispMemory::Start(CChart* chart, const TChartLayout* chartLayout, const TChartChannel* chartChannels,
                        const TDispGroup* groupRecord, uint8_t channelsChanged, uint8_t history, uint64_t time,
                        uint8_t summerTime, uint16_t width, uint8_t circularMode) {
    // Until the load has been handled, AcceptGroup turns away newly stored records, so they cannot
    // mix with the columns of the former selection.
    busy = 1;
    itsCChart = chart;
    layout = chartLayout;
    channels = chartChannels;
    group = groupRecord;
    circular = circularMode;
    historyMode = history;
    statusText[0] = u'\0';
    progressActive = 1;
    StartArgs args;
    args.set = 1;
    args.channelsChanged = channelsChanged;
    args.historyMode = history;
    args.time = time;
    args.summerTime = summerTime;
    args.width = width;
    args.circularMode = circularMode;
    if (openRequest.load() != kNoRequest) {
        // The memory may still write the buffer: the start (and its clearing
        // of the buffer) waits for the open request's answer.
        if (pending.set != 0)
            args.channelsChanged = static_cast<uint8_t>(args.channelsChanged | pending.channelsChanged);
        // The channel change of a replaced Start has been carried over; otherwise RunStart could
        // keep columns that lack the new channels.
        pending = args;
        return;
    }
    RunStart(args, false);
}

// claimed: the buffer is already this view's (handed over from the request
// that the start waited for).
void CDispMemory::RunStart(StartArgs args, bool claimed) {
    // args has to be a copy, since TakeAnswer passes pending itself and this line clears it.
    pending = StartArgs();
    const uint16_t width = args.width;
    // In this case the live columns stay and just their pixel positions are computed again. A
    // width above 800 never matches, because store.width is capped there, and so leads to a
    // reload.
    if (args.historyMode == 0 && width == store.width && args.channelsChanged == 0 && args.circularMode == 0 &&
        reloadRequired == 0) {
        // No request goes out on this path, so a buffer that was handed over must be given back
        // here.
        if (claimed) ReleaseBuffer();
        RecomputePositions();
        busy = 0;
        return;
    }
    if (!claimed && !ClaimBuffer()) {
        // The shell's page took the buffer in the meantime.
        pending = args;
        // TakeAnswer runs this start again once the loan is answered.
        return;
    }
    if (args.historyMode == 0) {
        reloadRequired = 0;
        // This also zeroes the sample buffer, which is why the claim comes first: an open request
        // could still be writing to it.
        ClearColumns(width);
        if (GetMemory() == nullptr) {
            ReleaseBuffer();
            // Stands in for the memory's answer: it reaches OnNoData through the normal event
            // path, and busy is cleared there.
            SendToSelf(new (std::nothrow) evNoSearchResults());
            return;
        }
        // Posted ahead of the request, so that the view is waiting when the answer arrives. The
        // state matters: a no-data in waiting means that a first load found nothing, in idle that
        // a page did.
        SendToSelf(new (std::nothrow) evWaitForData());
        if (group != nullptr && group->slowLoad != 0) ShowProgress();
        // In circular mode several records can fall into one column, so the width does not tell
        // how many are needed and the full 800 are requested.
        const uint16_t count = args.circularMode != 0 ? TColumnStore::kColumns : store.width;
        SetShownSpan(ShownSpan(count));
        sampleBuffer.requested = count;
        SendToMemory(new (std::nothrow) evGetData(GroupNumber(), count, &sampleBuffer));
        return;
    }
    // A fresh paging run. Direction 0 leads to older records, so those of this first load are
    // prepended one by one. readyForPaging stays 0 until the answer, and PageHistory does nothing
    // before that.
    repeatCount = 0;
    step = 1;
    direction = 0;
    readyForPaging = 0;
    ClearColumns(width);
    SendToSelf(new (std::nothrow) evWaitForData());
    if (group != nullptr && group->slowLoad != 0) ShowProgress();
    IClock* clock = GetClock();
    if (GetMemory() == nullptr || clock == nullptr) {
        ReleaseBuffer();
        SendToSelf(new (std::nothrow) evNoSearchResults());
        return;
    }
    uint64_t time = args.time;
    uint8_t summerTime = args.summerTime;
    // Time 0 stands for now. The flag must then come from the same clock, since it tells apart two
    // equal times when an hour repeats.
    if (time == 0) {
        clock->GetSeconds(time);
        summerTime = clock->IsRepeatedHour();
    }
    sampleBuffer.requested = store.width;
    SendToMemory(new (std::nothrow)
                     evSearchValuesInit(GroupNumber(), time, 0, summerTime, 1, 0, store.width, 0, 1, &sampleBuffer));
}

void CDispMemory::PageHistory(uint8_t newDirection, uint32_t count) {
    // ClaimBuffer comes last because it has a side effect: tested earlier, it would leave the
    // buffer claimed when another condition fails.
    if (readyForPaging == 0 || GetMemory() == nullptr || !ClaimBuffer()) return;
    std::memset(&sampleBuffer, 0, sizeof sampleBuffer);
    readyForPaging = 0;
    const uint32_t limit = std::min<uint32_t>(TColumnStore::kColumns, pageLength);
    // Going on in the same direction continues the memory's search; a turn starts a new one
    // further down.
    if (newDirection == direction) {
        uint32_t request = step;
        if (circular == 0) {
            if (count < 2) {
                repeatCount = 0;
                step = count;
            } else {
                // repeatCount speeds up held paging, and counts between the cases keep the step.
                // After a Start, calls with count 5 ask for 1, then 5, then four times 10, six
                // times 240, and pageLength from the 13th call on.
                switch (repeatCount) {
                    case 1:
                        step = count;
                        break;
                    case 2:
                        step = 10;
                        break;
                    case 6:
                        step = 240;
                        break;
                    case 12:
                        step = pageLength;
                        break;
                    default:
                        break;
                }
                ++repeatCount;
            }
            request = step;
        } else if (count < 2) {
            request = 60;
        } else {
            // The same scheme with other steps: after a Start 1, then 120, four times 180, six
            // times 240, then 300.
            switch (repeatCount) {
                case 1:
                    step = 120;
                    break;
                case 2:
                    step = 180;
                    break;
                case 6:
                    step = 240;
                    break;
                case 12:
                    step = 300;
                    break;
                default:
                    break;
            }
            ++repeatCount;
            request = step;
        }
        // With pageLength 200 a step of 240 asks for 200 records, while step itself keeps 240.
        request = std::min(request, limit);
        if (endReached == 0) {
            // Paging does not enter the waiting state, so the timer does not step this dialog; the
            // answer hides it.
            if (group != nullptr && group->slowLoad != 0 && request > 50) ShowProgress();
            sampleBuffer.requested = request;
            SendToMemory(new (std::nothrow) evSearchValuesNext(request, &sampleBuffer));
            return;
        }
        ReleaseBuffer();
        if (direction == 0) {
            // With no older records left, the view still moves back by dropping columns at the
            // newer end, until DropNewestColumn refuses.
            for (uint32_t i = 0; i < request && DropNewestColumn(); ++i) {
            }
            UpdateScreen();
        }
        readyForPaging = 1;
        return;
    }
    // RecountLabelDistance reads direction, so the new one is set first.
    direction = newDirection;
    RecountLabelDistance();
    repeatCount = 0;
    step = 1;
    sampleBuffer.requested = 1;
    // The new search starts from the edge that lies in the paging direction. In an empty store
    // oldest is null but newest is not, hence the extra test.
    const TMemoryColumn* reference = direction == 0 ? store.oldest : (store.Empty() ? nullptr : store.newest);
    if (reference == nullptr) {
        ReleaseBuffer();
        readyForPaging = 1;
        return;
    }
    // endReached plays no part in a turn, as it belongs to the other direction; OnScrollValues
    // clears it when records arrive.
    SendToMemory(new (std::nothrow) evSearchValuesInit(GroupNumber(), reference->lastTime, 0, reference->summerTime, 0,
                                                       direction, 1, 0, 1, &sampleBuffer));
}

bool CDispMemory::AcceptGroup(uint16_t groupNumber) const {
    return busy == 0 && itsCChart != nullptr && group != nullptr && group->index == groupNumber;
}

void CDispMemory::OnScrollValues(const TSampleBuffer* buffer) {
    if (itsOwner == nullptr || buffer == nullptr) return;
    if (buffer->filled != 0) {
        // Cleared before AcceptGroup, which refuses while busy is set and would drop the loaded
        // records.
        busy = 0;
        endReached = 0;
        // The smallest of what was written, what was asked for and what the array holds, so the
        // loops stay inside records.
        const uint32_t count = std::min({buffer->filled, buffer->requested, kSampleRecords});
        if (AcceptGroup(buffer->group)) {
            if (historyMode == 0) {
                // The buffer holds the newest record first, while columns must be appended from
                // old to new: with count 3 the loop takes 2, 1, 0.
                for (uint32_t i = count; i-- > 0;) {
                    const TSampleRecord& r = buffer->records[i];
                    AppendRecord(r.time, r.summerTime, r.values);
                }
            } else {
                // In history mode the buffer runs away from the edge where the search began, so
                // its order fits both prepending older and appending newer records.
                for (uint32_t i = 0; i < count; ++i) {
                    const TSampleRecord& r = buffer->records[i];
                    if (direction == 0)
                        PrependRecord(r.time, r.summerTime, r.values);
                    else
                        AppendRecord(r.time, r.summerTime, r.values);
                }
                // A short page, say 100 of 240 records, means that nothing more follows in this
                // direction; PageHistory then stops asking.
                if (buffer->filled < buffer->requested) endReached = 1;
            }
        }
        if (circular != 0 && itsCChart != nullptr) itsCChart->OnColumnsLoaded();
        UpdateScreen();
        readyForPaging = 1;
    }
    HideProgress();
    busy = 0;
}

// waiting is true for the answer to a first load and false for one met in idle, such as a page's.
// A page without records marks the end and, going back, drops up to step columns at the newer end,
// so that the view moves all the same. A first load without records is reported to the user and
// the screen in history mode; the live chart stays empty and fills from new records.
void CDispMemory::OnNoData(bool waiting) {
    HideProgress();
    if (!waiting) {
        readyForPaging = 1;
        if (historyMode != 0) {
            endReached = 1;
            if (direction == 0)
                for (uint32_t i = 0; i < std::min<uint32_t>(step, TColumnStore::kColumns) && DropNewestColumn(); ++i) {
                }
            UpdateScreen();
        }
        busy = 0;
        return;
    }
    busy = 0;
    if (historyMode == 0) return;
    // The columns were cleared for this search, so the next live Start must load again even if its
    // width is the same.
    reloadRequired = 1;
    const std::u16string_view text = vt::params::GuiText(
        format != nullptr ? vt::format::Load(format->language) : vt::params::kEnglish, kNoLongerAvailableTextId);
    // A string_view need not end in a zero, but the message call takes a plain pointer; the copy
    // adds the terminator.
    const std::u16string message(text);
    PostDisplayMessage(0.0, 3, 1, 15, message.c_str(), -1, 0, nullptr);
    if (itsOwner != nullptr) {
        auto* event = new (std::nothrow) evNoSearchResults();
        RtReactive* screen = itsOwner->Reactive();
        if (event != nullptr && (screen == nullptr || !screen->GenerateDefaultEvent(event))) delete event;
    }
}

void CDispMemory::UpdateScreen() {
    if (itsOwner == nullptr) return;
    if (historyMode != 0 && !store.Empty()) {
        const TMemoryColumn& c = *store.newest;
        FormatDateTimePatternW(statusText, std::size(statusText), dateTimePattern, c.date.year, c.date.month,
                               c.date.day, c.timeOfDay.hour, c.timeOfDay.minute, c.timeOfDay.second, 0);
        // The mark lets the user tell apart two equal clock times when an hour repeats.
        if (c.summerTime == 1) {
            std::size_t n = 0;
            while (n < std::size(statusText) && statusText[n] != u'\0') ++n;
            const char16_t mark[] = u" (*)";
            for (std::size_t k = 0; mark[k] != u'\0' && n + 1 < std::size(statusText); ++k) statusText[n++] = mark[k];
            statusText[n] = u'\0';
        }
        itsOwner->ShowHistoryValues(statusText, c);
    }
    itsOwner->RedrawChart();
}

// An answer ends the open request. The shell's search and a request that a
// newer Start replaced are not read; a waiting Start takes the buffer over
// at once. Only this thread moves the claim away from a loan or a request
// of its own, so reading it and then storing is safe. release: the answer is
// read here and the buffer is free after it.
bool CDispMemory::TakeAnswer(bool& release) {
    release = false;
    const uint8_t open = openRequest.load();
    if (open == kLoanRequest) {
        if (pending.set != 0) {
            // Moves the claim straight from the loan to the view; going through kNoRequest would
            // let the shell take the buffer in between.
            openRequest.store(kViewRequest);
            RunStart(pending, true);
        } else {
            ReleaseBuffer();
        }
        return false;
    }
    if (open == kViewRequest && pending.set != 0) {
        // evWaitForData is handled in idle alone, so the state must go back there before RunStart
        // posts it again, and the old timeout must not run beside the new one.
        if (state == kWaiting) CancelWait();
        state = kIdle;
        HideProgress();
        // HideProgress has just cleared the flag; it is set again as in Start, so that the answer
        // to the new load sends a hide too.
        progressActive = 1;
        RunStart(pending, true);
        return false;
    }
    // An answer that meets no open request is still dispatched, but then there is no claim to
    // release.
    release = open == kViewRequest;
    return true;
}

int CDispMemory::DispatchEvent(int16_t eventId) {
    GuiLockGuard lock;
    RtEvent* event = GetCurrentEvent();
    const bool answer = eventId == evAddScrollValues::kId || eventId == evNoSearchResults::kId ||
                        eventId == evNoSearchResults_configIDchanged::kId;
    bool release = false;
    if (answer && event->GetUserWord() != kOwnEventWord && !TakeAnswer(release)) return 1;
    const int result = Dispatch(eventId, event);
    // OnScrollValues reads the buffer inside Dispatch; released earlier, it could be claimed and
    // overwritten meanwhile.
    if (release) ReleaseBuffer();
    return result;
}

// Returns 1 for an event it handled and 0 for others. Newly stored records are handled in idle; in
// waiting they get 0.
int CDispMemory::Dispatch(int16_t eventId, RtEvent* event) {
    if (state == kIdle) {
        switch (eventId) {
            case evWaitForData::kId:
                ScheduleWait();
                state = kWaiting;
                return 1;
            case evAddStoredValuesHS::kId: {
                const auto* e = static_cast<const evAddStoredValuesHS*>(event);
                if (historyMode == 0 && AcceptGroup(e->group)) {
                    TFastSamples samples;
                    // The copy gives a properly aligned block, whatever the alignment of the bytes
                    // in the event.
                    std::memcpy(&samples, e->record, sizeof samples);
                    AppendFastRecord(e->time, e->recordStatus, &samples);
                }
                return 1;
            }
            case evAddStoredValues::kId: {
                const auto* e = static_cast<const evAddStoredValues*>(event);
                if (historyMode == 0 && AcceptGroup(e->group))
                    AppendRecord(e->time, e->recordStatus, e->record.entries);
                return 1;
            }
            case evAddScrollValues::kId:
                OnScrollValues(
                    static_cast<const TSampleBuffer*>(static_cast<const evAddScrollValues*>(event)->resultBuffer));
                return 1;
            case evNoSearchResults::kId:
            case evNoSearchResults_configIDchanged::kId:
                OnNoData(false);
                return 1;
            default:
                return 0;
        }
    }
    switch (eventId) {
        case kRtTimeoutEventId: {
            const auto* timeout = static_cast<const RtTimeout*>(event);
            if (timeout->GetTimeoutId() != kWaitTimeoutId) return 0;
            StepProgress();
            ScheduleWait();
            return 1;
        }
        case evAddScrollValues::kId:
            CancelWait();
            state = kIdle;
            OnScrollValues(
                static_cast<const TSampleBuffer*>(static_cast<const evAddScrollValues*>(event)->resultBuffer));
            return 1;
        case evNoSearchResults::kId:
        case evNoSearchResults_configIDchanged::kId:
            CancelWait();
            state = kIdle;
            OnNoData(true);
            return 1;
        default:
            return 0;
    }
}
