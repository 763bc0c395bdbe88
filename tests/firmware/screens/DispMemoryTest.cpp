// The memory view: its column store (ring, time labels, linear and circular
// columns, ranges by status and error mode) and its exchange with the memory
// (live and history starts, paging, no-data answers, one open request).
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "firmware/core/Events.hpp"
#include "firmware/screens/ChartTestSupport.hpp"
#include "firmware/screens/ScreenTestSupport.hpp"
#include "support/FakeClock.hpp"
#include "support/FakeMemory.hpp"
#include "support/FakeMessageList.hpp"

namespace {

using Values = std::array<TGroupEntry, 8>;

// Only slots 0 and 3, the ones that the fixture's two channels show, get the given status; the
// other slots keep status 7. A maximum can be given for slot 3 alone, the channel stored with
// minimum and maximum.
Values Record(float slot0, float slot3, uint8_t status = 0, float high3 = 0.0f) {
    Values v{};
    for (TGroupEntry& e : v) e = {0.0f, 0.0f, 7};
    v[0] = {slot0, 0.0f, status};
    v[3] = {slot3, high3, status};
    return v;
}

// In whole seconds, so tests add seconds directly: kT0 + 121 is 10:02:01.
const uint64_t kT0 = static_cast<uint64_t>(EncodeDateTimeSec({2026, 3, 1}, {10, 0, 0}));

// Everything runs step by step on the test's thread: Send and Pump deliver the events, and the
// memory only records what it is asked. A request thus stays open until the test answers it with
// Answer() or evNoSearchResults.
class DispMemoryTest : public ScreenTest {
protected:
    TDispChannel analog = AnalogChannel(0, 0.0f, 100.0f);
    TDispChannel minMax = AnalogChannel(1, 0.0f, 100.0f, 1);
    TDispGroup group;
    ValueChart chart{&format, 0};
    CDispMemory view{&format, nullptr};
    FakeMemory memory;
    FakeClock clock;
    RecordingOwner owner;
    RecordingReceiver progress;
    FakeMessageList messages;

    void SetUp() override {
        // The chart and the view are handed the address of this group, so tests change its fields
        // in place and the next start works with them.
        group.active = 1;
        group.index = 2;
        group.gridType = 5;
        group.rate = 2;  // 1 s
        group.alarmRate = 2;
        group.speed = 0;  // 1 hour around the circle
        chart.Setup(0, 8, &group, 0);
        chart.AddChannel(&analog, 0, 1, 1);
        chart.AddChannel(&minMax, 3, 2, 1);
        chart.SetDispMemory(&view);
        view.StoreClock(&clock);
        view.LinkMemory(&memory);
        view.SetHistoryOwner(&owner, 800);
        view.LinkItsCProgressDlgDM(&progress);
        view.StartBehaviour();
        Pump(&view);
    }
    // Delivers what is still queued while the view and its receivers exist.
    void TearDown() override { Pump(&view); }

    // A start after the memory answered the one before.
    void Start(uint8_t history, uint16_t width, uint8_t circular = 0, uint64_t time = 0, uint8_t changed = 1) {
        // Closes the open request first; otherwise the view would hold the new start back instead
        // of sending its request.
        if (view.IsRequestOpen()) Send(&view, new evNoSearchResults());
        StartWithoutAnswer(history, width, circular, time, changed);
    }
    // Leaves an open request or a loan as it is, for the tests in which a start has to wait.
    void StartWithoutAnswer(uint8_t history, uint16_t width, uint8_t circular = 0, uint64_t time = 0,
                            uint8_t changed = 1) {
        view.Start(&chart, &chart.LayoutBlock(), chart.Channels(), &group, changed, history, time, 0, width, circular);
        Pump(&view);
    }
    void Append(uint64_t t, const Values& v, uint8_t flag = 0) { view.AppendRecord(t, flag, v.data()); }
    const TColumnStore& Store() { return *view.GetColumnStore(); }
    // The view gives its buffer out as const; the tests write to it in the place of the memory.
    TSampleBuffer* Buffer() { return const_cast<TSampleBuffer*>(&view.Buffer()); }
    // The memory's answer: count records from first, stepping by step seconds.
    void Answer(uint32_t filled, uint64_t first, int64_t step, uint16_t groupNumber = 2, uint32_t requested = 0) {
        TSampleBuffer* b = Buffer();
        b->group = groupNumber;
        // With 0 the count that the view wrote with its request stays, so a test can let filled
        // and requested differ.
        if (requested != 0) b->requested = requested;
        b->filled = filled;
        // filled may claim more than the buffer holds, as with 5000, but no more than
        // kSampleRecords records are written.
        for (uint32_t i = 0; i < std::min<uint32_t>(filled, kSampleRecords); ++i) {
            // A negative step gives the newest record first: first = kT0 + 30 and step = -10 make
            // 30, 20 and 10 s after kT0.
            b->records[i].time = first + static_cast<uint64_t>(static_cast<int64_t>(i) * step);
            const Values v = Record(static_cast<float>(i), 50.0f);
            std::copy(v.begin(), v.end(), b->records[i].values);
        }
        Send(&view, new evAddScrollValues(b));
    }
    template <class Event>
    const Event* LastTo(const RecordingReceiver& r) {
        return r.Last<Event>();
    }
    // The requested counts of the search requests sent since the last call.
    std::vector<uint32_t> Requests() {
        // Collects only the two kinds of search request. The evGetData of a live start is not
        // counted, but it is cleared with the rest, so the next call begins from nothing.
        std::vector<uint32_t> counts;
        for (std::size_t i = 0; i < memory.ReceivedCount(); ++i) {
            const RtEvent* e = memory.Received(i);
            if (e->IsTypeOf(evSearchValuesNext::kId))
                counts.push_back(static_cast<const evSearchValuesNext*>(e)->maxRecords);
            else if (e->IsTypeOf(evSearchValuesInit::kId))
                counts.push_back(static_cast<const evSearchValuesInit*>(e)->maxRecords);
        }
        memory.ClearReceived();
        return counts;
    }
};

// ---- column store -----------------------------------------------------------------

TEST_F(DispMemoryTest, TheRingKeepsTheNewestWidthRecordsAndLabelsEvery120thColumn) {
    Start(0, 900);
    // A width of 900 is cut to 800.
    EXPECT_EQ(Store().width, 800);
    for (uint64_t i = 1; i <= 801; ++i) Append(kT0 + i, Record(1.0f, 2.0f));
    EXPECT_EQ(Store().Count(), 800);
    // 801 records into 800 columns push out the one at kT0 + 1.
    EXPECT_EQ(Store().oldest->lastTime, kT0 + 2);
    EXPECT_EQ(Store().newest->lastTime, kT0 + 801);
    EXPECT_EQ(Store().newest, &Store().columns[0]);  // the first record's column is reused

    Start(0, 200);
    // Two records past the second label, to show that column 120 gets one and column 121 does not.
    // At one record per second, column 120 stands 120 s after 10:00:01.
    for (uint64_t i = 1; i <= 122; ++i) Append(kT0 + i, Record(1.0f, 2.0f));
    const TMemoryColumn* c = Store().columns;
    EXPECT_EQ(c[0].timeMark, 1);
    EXPECT_EQ(std::u16string(c[0].timeLabel), u"10:00:01");
    for (int i = 1; i < 120; ++i) ASSERT_EQ(c[i].timeMark, 0) << i;
    EXPECT_EQ(c[120].timeMark, 1);
    EXPECT_EQ(std::u16string(c[120].timeLabel), u"10:02:01");
    EXPECT_EQ(c[121].timeMark, 0);
    // The two blanks at the end take the place that a fast record uses for its tenth, as in ":4".
    EXPECT_STREQ(c[0].dateTimeText, "2026.03.01 10:00:01  ");
}

TEST_F(DispMemoryTest, LinearPositionsAndFastRecords) {
    Start(0, 100);
    // The channels range from 0 to 100 and the positions come out equal to the values. The high
    // value 70 counts only for slot 3, whose channel has minimum and maximum.
    Append(kT0, Record(40.0f, 20.0f, 0, 70.0f));
    const TMemoryColumn& c = *Store().newest;
    EXPECT_EQ(c.positions[0].a, 40);
    EXPECT_EQ(c.positions[0].b, -1);  // stored without minimum and maximum
    EXPECT_EQ(c.positions[3].a, 20);
    EXPECT_EQ(c.positions[3].b, 70);
    EXPECT_EQ(c.positions[3].valid, 1);

    TFastSamples fast{};
    // Three samples from tenth 2 on make three columns, for the tenths 2, 3 and 4. The samples
    // themselves are read from index 0, so the last column holds sample[2] = 20 at tenth 4.
    fast.count = 3;
    fast.firstIndex = 2;
    for (int k = 0; k < 10; ++k)
        for (auto& s : fast.sample[k]) s = {static_cast<float>(10 * k), 99.0f, 0};
    view.AppendFastRecord(kT0 + 1, 0, &fast);
    EXPECT_EQ(Store().Count(), 4);
    const TMemoryColumn& last = *Store().newest;
    EXPECT_EQ(last.tenth, 4);
    EXPECT_STREQ(last.dateTimeText, "2026.03.01 10:00:01:4");
    EXPECT_FLOAT_EQ(last.values[3].low, 20.0f);
    EXPECT_FLOAT_EQ(last.values[3].high, 20.0f);  // fast records carry single values
    EXPECT_EQ(last.positions[3].b, 20);

    // Tenths 6 to 10 would be needed, and 10 does not exist. The whole record is dropped, not just
    // its last sample.
    fast.count = 5;
    fast.firstIndex = 6;  // beyond the ten tenths of a second: ignored
    view.AppendFastRecord(kT0 + 2, 0, &fast);
    EXPECT_EQ(Store().Count(), 4);
}

TEST_F(DispMemoryTest, RangesByStatusAndErrorMode) {
    struct Case {
        float start, end;
        uint32_t mode;
        float substitute;
        uint8_t status;
        float low, high;
    };
    // Statuses 2 and 3 give an end of the range directly, while 1 and 7 go by the error mode. Mode
    // 3 takes the point of the range nearest to zero: 10 for 10 to 20, -10 for -20 to -10, 0 for
    // -5 to 5. Mode 7 takes the substitute, limited to the range: 150 becomes 100 and -3 becomes
    // 0.
    const Case cases[] = {
        {0, 100, 0, 0, 2, 100, 100},  // range end
        {0, 100, 0, 0, 3, 0, 0},      // range start
        {0, 100, 0, 0, 7, 42, 42},    // the last valid value
        {0, 100, 1, 0, 1, 0, 0},     {0, 100, 2, 0, 1, 100, 100},
        {10, 20, 3, 0, 7, 10, 10},   {-20, -10, 3, 0, 7, -10, -10},
        {-5, 5, 3, 0, 7, 0, 0},      {0, 100, 7, 150, 7, 100, 100},
        {0, 100, 7, -3, 7, 0, 0},    {0, 100, 7, 33, 7, 33, 33},
        {0, 100, 5, 0, 7, 100, 100},  // other modes: range end
    };
    Start(0, 100);
    for (const Case& k : cases) {
        // The chart holds the address of this channel, so the new range and mode apply without
        // another start.
        analog = AnalogChannel(0, k.start, k.end, 0, k.mode, k.substitute);
        view.TakeRecordRange(Record(42.0f, 0.0f).data());  // valid: becomes the last valid value
        view.TakeRecordRange(Record(1.0f, 0.0f, k.status).data());
        EXPECT_FLOAT_EQ(view.NewLow(0), k.low) << k.mode << " " << int(k.status);
        EXPECT_FLOAT_EQ(view.NewHigh(0), k.high) << k.mode << " " << int(k.status);
    }
}

TEST_F(DispMemoryTest, CircularColumnsSpanTheirDurationAndCarryTheRemainder) {
    Start(0, 360, 1);
    EXPECT_FLOAT_EQ(view.ColumnDuration(), 2.5f);
    for (uint64_t i = 0; i <= 10; ++i) Append(kT0 + i, Record(static_cast<float>(i), 0.0f));
    std::vector<uint64_t> starts;
    for (const TMemoryColumn* c = Store().oldest;; c = Store().After(const_cast<TMemoryColumn*>(c))) {
        starts.push_back(c->startTime - kT0);
        if (c == Store().newest) break;
    }
    // At 2.5 s per column and one record per second, the first column is full at the record of 3
    // s, which is 0.5 s late. That remainder shortens the next column to 2 s, so it ends at 5 s
    // and not at 6 s; then the pattern repeats with 8 and 10.
    EXPECT_EQ(starts, (std::vector<uint64_t>{0, 3, 5, 8, 10}));
    EXPECT_FLOAT_EQ(Store().columns[1].forwardRemainder, 0.5f);
    // Each record also widens the column before it: 0 ... 3 up to the record at 3 s.
    EXPECT_FLOAT_EQ(Store().columns[0].values[0].low, 0.0f);
    EXPECT_FLOAT_EQ(Store().columns[0].values[0].high, 3.0f);

    // A pause longer than both rates + 1 opens exactly one column; so does a
    // clock set back.
    Append(kT0 + 1000, Record(1.0f, 0.0f));
    EXPECT_EQ(Store().Count(), 6);
    Append(kT0 - 5000, Record(1.0f, 0.0f));
    EXPECT_EQ(Store().Count(), 7);
    // The column after the clock was set back starts at the earlier time; the columns are kept in
    // order of arrival, not sorted by time.
    EXPECT_EQ(Store().newest->startTime, kT0 - 5000);
}

TEST_F(DispMemoryTest, CircularRepeatedHourAndTimeMark) {
    group.rate = group.alarmRate = 0;  // every later record is a pause: one column each
    Start(0, 360, 1);
    Append(kT0, Record(1.0f, 0.0f), 0);
    Append(kT0 + 10, Record(1.0f, 0.0f), 1);
    // The flag changes from 0 to 1 between the two records, and the column already stored is moved
    // back by 3600 s, from 10:00:00 to 09:00:00.
    EXPECT_EQ(Store().oldest->startTime, kT0 - 3600);
    EXPECT_EQ(Store().Count(), 2);

    // Adds 357 columns to the two already there, so 359 are stored and the next record is the
    // 360th.
    for (uint64_t i = 2; i < 359; ++i) Append(kT0 + 10 * i, Record(1.0f, 0.0f), 1);
    EXPECT_EQ(chart.timeMarks, 0);
    Append(kT0 + 3590, Record(1.0f, 0.0f), 1);  // would stand at position 1
    EXPECT_EQ(chart.timeMarks, 1);
    // The position is moved on by 60, from 1 to 61, together with the time mark.
    EXPECT_EQ(Store().newest->positions[0].a, 61);

    // In history mode the circle is not shifted.
    Start(1, 360, 1);
    for (uint64_t i = 0; i < 365; ++i) Append(kT0 + 10 * i, Record(1.0f, 0.0f));
    // The counter still holds the one mark from the live part, so 365 records in history mode have
    // added none.
    EXPECT_EQ(chart.timeMarks, 1);
}

TEST_F(DispMemoryTest, DropNewestKeepsTwoColumnsAndWidthZeroTakesNothing) {
    Start(0, 100);
    for (uint64_t i = 1; i <= 5; ++i) Append(kT0 + i, Record(1.0f, 2.0f));
    int dropped = 0;
    while (view.DropNewestColumn()) ++dropped;
    // Five columns lose three from the newest end, then the call returns false and leaves the two
    // oldest.
    EXPECT_EQ(dropped, 3);
    EXPECT_EQ(Store().oldest->lastTime, kT0 + 1);
    EXPECT_EQ(Store().newest->lastTime, kT0 + 2);

    // With width 0 there is no column to write to, so both adding at the newest and at the oldest
    // end must leave the store empty.
    Start(0, 0);
    Append(kT0, Record(1.0f, 2.0f));
    view.PrependRecord(kT0, 0, Record(1.0f, 2.0f).data());
    EXPECT_EQ(Store().Count(), 0);
    // Preset to 1 so that the check for 0 shows that the time is cleared even when there is no
    // record to report.
    uint64_t time = 1;
    uint8_t flag = 1;
    EXPECT_FALSE(view.GetLastTime(&time, &flag));
    EXPECT_EQ(time, 0u);
}

TEST_F(DispMemoryTest, TableIndexesOutsideTheTablesReadTheFirstEntry) {
    // 40 and -3 lie outside the table and give its first entry, -1; 18 lies inside and gives its
    // own value.
    EXPECT_EQ(CDispMemory::StorageRate(40), -1);
    EXPECT_EQ(CDispMemory::StorageRate(-3), -1);
    EXPECT_EQ(CDispMemory::StorageRate(18), 3600);
    EXPECT_EQ(CDispMemory::CircularTimeBase(40), 3600u);
    EXPECT_EQ(CDispMemory::CircularTimeBase(12), 604800u);
    // An index outside the table acts like speed 0, one hour, and gives the same 2.5 s per column.
    group.speed = 40;
    Start(0, 360, 1);
    EXPECT_FLOAT_EQ(view.ColumnDuration(), 2.5f);
}

// ---- exchange with the memory ---------------------------------------------------------

// With the live request the memory learns the time span the chart shows:
// one column per record at the slower storage rate (at least 1 s), or the
// circle's time base.
TEST_F(DispMemoryTest, LiveStartTellsTheMemoryTheSpanTheChartShows) {
    // In the second case the slower rate of 10 s counts, so 586 columns span 5860 s. For the
    // circle the width plays no part: one day is 86400 s whether 586 or fewer columns are asked
    // for.
    const struct {
        const char* what;
        int32_t rate, alarmRate, speed;
        uint8_t circular;
        uint32_t span;
    } cases[] = {
        {"1 s", 2, 2, 0, 0, 586},
        {"10 s, alarms at 1 s", 7, 2, 0, 0, 5860},
        {"fast records count as 1 s", 1, 1, 0, 0, 586},
        {"circle of 1 hour", 2, 2, 0, 1, 3600},
        {"circle of 1 day", 2, 2, 6, 1, 86400},
    };
    for (const auto& c : cases) {
        group.rate = c.rate;
        group.alarmRate = c.alarmRate;
        group.speed = c.speed;
        Start(0, 586, c.circular);
        ASSERT_NE(memory.Last<evGetData>(), nullptr) << c.what;
        EXPECT_EQ(view.GetShownSpan(), c.span) << c.what;
    }
}

TEST_F(DispMemoryTest, LiveStartReadsTheNewestRecordsUnlessNothingChanged) {
    Start(0, 586);
    const auto* get = memory.Last<evGetData>();
    ASSERT_NE(get, nullptr);
    EXPECT_EQ(get->group, 2);
    EXPECT_EQ(get->count, 586);
    EXPECT_EQ(get->resultBuffer, &view.Buffer());
    EXPECT_TRUE(view.IsWaiting());
    EXPECT_EQ(view.IsBusy(), 1);
    Answer(3, kT0 + 30, -10);  // newest first
    EXPECT_FALSE(view.IsWaiting());
    EXPECT_EQ(view.IsBusy(), 0);
    ASSERT_EQ(Store().Count(), 3);
    // The answer came newest first, yet the store runs from oldest to newest: 10, 20, 30 s after
    // kT0.
    EXPECT_EQ(Store().oldest->lastTime, kT0 + 10);
    EXPECT_EQ(Store().newest->lastTime, kT0 + 30);
    EXPECT_EQ(owner.redraws, 1);

    // New records of the shown group arrive one by one; others are not added.
    TGroupRecord record{};
    Send(&view, new evAddStoredValues(kT0 + 40, 0, 2, 1, record));
    // Same event, but for group 5 while group 2 is shown, so the count rises by one for the two
    // events.
    Send(&view, new evAddStoredValues(kT0 + 41, 0, 5, 1, record));
    EXPECT_EQ(Store().Count(), 4);

    memory.ClearReceived();
    // The last argument says that nothing changed: no request goes out, and the four columns stay
    // for display.
    Start(0, 586, 0, 0, 0);
    EXPECT_EQ(memory.ReceivedCount(), 0u);
    EXPECT_EQ(view.IsBusy(), 0);
    EXPECT_EQ(Store().Count(), 4);
}

TEST_F(DispMemoryTest, LiveStartWithoutMemoryComesBackIdle) {
    view.LinkMemory(nullptr);
    // No answer can ever come here, so the start must not leave the view waiting.
    Start(0, 586);
    EXPECT_EQ(view.IsBusy(), 0);
    EXPECT_FALSE(view.IsWaiting());
}

TEST_F(DispMemoryTest, HistoryStartTakesTheClockAndItsRepeatedHour) {
    clock.now = 46082.5;  // 2026-03-01 12:00
    clock.repeatedHour = 1;
    // No start time is given (0), so the view takes the time and the repeated-hour status from the
    // clock.
    Start(1, 586);
    const auto* init = memory.Last<evSearchValuesInit>();
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(init->startTime, static_cast<uint64_t>(DateTimeToSeconds(46082.5)));
    EXPECT_EQ(init->startStatus, 1);
    EXPECT_EQ(init->includeStart, 1);
    EXPECT_EQ(init->direction, 0);
    EXPECT_EQ(init->maxRecords, 586u);
    EXPECT_EQ(init->everyNth, 1);

    // A given time is used as it is, and the status stays 0 although the clock still reports a
    // repeated hour.
    Start(1, 586, 0, kT0);
    EXPECT_EQ(memory.Last<evSearchValuesInit>()->startTime, kT0);
    EXPECT_EQ(memory.Last<evSearchValuesInit>()->startStatus, 0);
}

TEST_F(DispMemoryTest, PagingEscalatesAndChangesDirection) {
    Start(1, 586, 0, kT0);
    Answer(586, kT0, -1);
    // Throws away the request of the start, so that only paging is counted below.
    Requests();
    for (int i = 0; i < 3; ++i) {
        view.PageHistory(0, 5);
        Answer(1, kT0 - 1000 - i, -1, 2, 1);
    }
    // Repeated paging with the same count and direction grows: first 1 record, then the 5 asked
    // for, then twice that.
    EXPECT_EQ(Requests(), (std::vector<uint32_t>{1, 5, 10}));
    view.PageHistory(0, 1);
    // Another count begins again with one record and resets the repeat counter.
    EXPECT_EQ(Requests(), (std::vector<uint32_t>{1}));
    EXPECT_EQ(view.RepeatCount(), 0);
    Answer(1, kT0 - 2000, -1, 2, 1);

    // The other direction: one record next to the newest column, not at it.
    view.PageHistory(1, 5);
    const auto* init = memory.Last<evSearchValuesInit>();
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(init->startTime, Store().newest->lastTime);
    EXPECT_EQ(init->includeStart, 0);
    EXPECT_EQ(init->direction, 1);
    EXPECT_EQ(init->maxRecords, 1u);
    Answer(1, kT0 + 1, 1, 2, 1);

    // A huge count never asks for more than a page of at most 800.
    Requests();
    view.PageHistory(1, 5000);
    Answer(1, kT0 + 2, 1, 2, 1);
    view.PageHistory(1, 5000);
    // The first call with the new count 5000 asks for one record again; the second would ask for
    // the full count and is limited to 800.
    EXPECT_EQ(Requests(), (std::vector<uint32_t>{1, 800}));
}

TEST_F(DispMemoryTest, AnAnswerIsReadOnlyUpToTheRequestedAndTheFilledCount) {
    Start(1, 586, 0, kT0);
    Answer(586, kT0, -1);
    view.PageHistory(0, 1);           // asks for 1
    // The request's own count of 1 stays in the buffer, so one of the five records is read: the
    // oldest column is at kT0 - 600 and not at kT0 - 604.
    Answer(5, kT0 - 600, -1, 2, 0);   // says 5 came
    EXPECT_EQ(Store().Count(), 586);  // one record read into the full ring
    EXPECT_EQ(Store().oldest->lastTime, kT0 - 600);
    EXPECT_FALSE(view.IsEndReached());

    view.PageHistory(0, 1);
    Answer(5000, kT0 - 700, -1, 2, 5000);  // more than the buffer holds: 800 are read
    // The records go back one second each, so the last one read, index 799, lies 799 s before the
    // first.
    EXPECT_EQ(Store().oldest->lastTime, kT0 - 700 - 799);
}

TEST_F(DispMemoryTest, HistoryBeforeTheOldestRecordTellsTheScreen) {
    Start(1, 586, 0, kT0);
    // Answers the start itself, so there is nothing to show: the view asks for a reload, puts up a
    // message and passes the event on to its owner.
    Send(&view, new evNoSearchResults());
    EXPECT_EQ(view.IsBusy(), 0);
    EXPECT_TRUE(view.IsReloadRequired());
    const auto* message = messages.Last<evAddDisplayMsg>();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(std::u16string(message->msg.text), u"Time no longer available in the internal memory.");
    EXPECT_EQ(message->msg.msgClass, 3u);
    EXPECT_EQ(message->msg.seconds, 15u);
    EXPECT_NE(owner.Last<evNoSearchResults>(), nullptr);
}

TEST_F(DispMemoryTest, PagingBeyondTheOldestRecordDropsNewestColumnsDownToTwo) {
    Start(1, 586, 0, kT0);
    Answer(6, kT0, -1);
    view.PageHistory(0, 1);
    Answer(0, 0, 0, 2, 1);  // filled 0 is no answer of records: nothing changes
    Send(&view, new evNoSearchResults());
    // Once the end is known, paging further back sends no request but removes columns at the
    // newest end.
    EXPECT_TRUE(view.IsEndReached());
    // More calls than needed: of the six columns only four may go, and the rest of the calls must
    // change nothing.
    for (int i = 0; i < 10; ++i) view.PageHistory(0, 1);
    EXPECT_EQ(Store().Count(), 2);
    memory.ClearReceived();
    const uint16_t before = Store().Count();
    view.PageHistory(0, 1);
    EXPECT_EQ(memory.ReceivedCount(), 0u);
    EXPECT_EQ(Store().Count(), before);
}

TEST_F(DispMemoryTest, TheHistoryStatusLineShowsTheNewestColumnAndItsFlag) {
    Start(1, 586, 0, kT0);
    // Filled by hand, since Answer() does not set summerTime, which the status line shows as
    // "(*)".
    TSampleBuffer* b = Buffer();
    b->group = 2;
    b->filled = 1;
    b->records[0].time = kT0;
    b->records[0].summerTime = 1;
    Send(&view, new evAddScrollValues(b));
    ASSERT_FALSE(owner.statusTexts.empty());
    EXPECT_EQ(owner.statusTexts.back(), u"01.03.2026 10:00:00 (*)");
}

TEST_F(DispMemoryTest, ABufferOfAnotherGroupIsNotAddedButEndsTheLoad) {
    group.slowLoad = 1;
    Start(0, 586);
    EXPECT_NE(progress.Last<evProgressDlgShow>(), nullptr);
    EXPECT_EQ(std::u16string(progress.Last<evProgressDlgInit>()->text1), u"Loading data. Please wait!");
    // Group 7 does not match the shown group 2, so no record is added. The request is over all the
    // same, and the progress dialog and the waiting state must end with it.
    Answer(3, kT0, -1, 7);
    EXPECT_EQ(Store().Count(), 0);
    EXPECT_NE(progress.Last<evProgressDlgHide>(), nullptr);
    EXPECT_FALSE(view.IsWaiting());
    EXPECT_EQ(view.IsBusy(), 0);
}

// ---- one open request ------------------------------------------------------------------

TEST_F(DispMemoryTest, AStartWhileARequestIsOpenWaitsAndTheStaleAnswerIsDropped) {
    Start(0, 586);  // curves, group 2
    ASSERT_TRUE(view.IsRequestOpen());
    // While its own request is open the view does not lend the buffer, because the memory may be
    // writing to it.
    EXPECT_EQ(view.SampleBuffer(), nullptr);
    view.PageHistory(0, 5);  // refused, not queued
    group.index = 4;
    memory.ClearReceived();
    StartWithoutAnswer(0, 300);  // another group before the answer
    EXPECT_EQ(memory.ReceivedCount(), 0u);
    EXPECT_TRUE(view.IsStartPending());
    // Group 4 is wanted by now, so these records are dropped; the same event frees the buffer, and
    // the waiting start sends its request.
    Answer(3, kT0, -1, 2);  // the old group's answer
    EXPECT_EQ(Store().Count(), 0);
    const auto* get = memory.Last<evGetData>();
    ASSERT_NE(get, nullptr);
    EXPECT_EQ(get->group, 4);
    EXPECT_EQ(get->count, 300);
    Answer(2, kT0, -1, 4);
    EXPECT_EQ(Store().Count(), 2);
    EXPECT_EQ(view.IsBusy(), 0);
    // The paging refused above was not kept for later either.
    EXPECT_EQ(memory.Last<evSearchValuesNext>(), nullptr);
}

TEST_F(DispMemoryTest, TheLentBufferHoldsBackAStartUntilItsAnswer) {
    Start(0, 586);
    Answer(1, kT0, -1);
    TSampleBuffer* lent = view.SampleBuffer();
    ASSERT_EQ(lent, &view.Buffer());
    // One loan at a time: the buffer is not lent again until an answer has come back for it.
    EXPECT_EQ(view.SampleBuffer(), nullptr);
    memory.ClearReceived();
    StartWithoutAnswer(0, 400);
    EXPECT_EQ(memory.ReceivedCount(), 0u);
    lent->filled = 1;
    // The same group as the one shown, so the empty store at the end shows that the records were
    // left out because of the loan, not because of a wrong group.
    lent->group = 2;
    Send(&view, new evAddScrollValues(lent));  // the shell's search answered: not read here
    // The answer ends the loan, and only then does the start of width 400 send its request.
    ASSERT_NE(memory.Last<evGetData>(), nullptr);
    EXPECT_EQ(memory.Last<evGetData>()->count, 400);
    EXPECT_EQ(Store().Count(), 0);
}

}  // namespace
