// Read-back and search of the memory's own stored data: the record seekers
// across the open block and the recorded files, the decoders of value, event
// and analysis records, and the search conversations as the history view and
// the search controller hold them.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "MemoryFixture.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/TAnalysisResult.hpp"
#include "firmware/core/TValueResult.hpp"
#include "firmware/storage/CFileSystem.hpp"
#include "firmware/storage/CFileType.hpp"
#include "firmware/storage/StorageFormat.hpp"
#include "firmware/storage/detail/BigEndian.hpp"
#include "support/FakeDispMemory.hpp"
#include "support/FakeSearchEngine.hpp"

namespace fstest {
namespace {

using vt::storage::CMemory;

// The decoder test below reads this time back as 2023.07.31 21:20:00. Tests store records at small
// offsets from it and subtract it again, so the expected lists hold plain offsets such as 5, 4, 3.
constexpr std::uint64_t kT0 = 3'900'000'000ULL;
constexpr std::uint16_t kReader = CMemory::kSearchReader;

class MemorySearchTest : public MemoryTest {
protected:
    // The memory must go here. This class's view, engine and buffer are destroyed before the base
    // destructor runs, and its Destroy would then delete a memory still linked to a view that is
    // gone. After this call the base finds `memory` null and does nothing.
    ~MemorySearchTest() override {
        view.LinkMemory(nullptr);
        Destroy();
    }
    void Start() {
        Create();
        RecogniseInternal();
        // Configure creates `setup`, so it has to come before the field set below; that change
        // then needs a second SetConfiguration to reach the memory.
        Configure();
        // Analog channel 0 (group 0) qualifies for the analyses.
        setup->analog[0].signalRange = 1;
        memory->SetConfiguration(*setup);
        view.LinkMemory(memory);
        engine.SetMemory(Receiver());
    }
    RtReactive* Receiver() const { return static_cast<RtReactive*>(static_cast<IMemory*>(memory)); }
    // Group records of `group` at kT0 + first ... with value i; every record
    // whose index is in `filedBefore` starts after the open block was filed.
    void Values(std::uint16_t group, int first, int count, int fileEvery = 0) {
        for (int i = first; i < first + count; ++i) {
            // The flush comes before record i is sent and is counted from `first`: first 100 with
            // fileEvery 300 files the open block before records 400, 700 and so on. With 0 this
            // helper files nothing itself.
            if (fileEvery != 0 && i > first && (i - first) % fileEvery == 0) memory->FlushDataBlock();
            SendGroup(kT0 + static_cast<std::uint64_t>(i), group, static_cast<float>(i));
            // Pumping after each record makes sure it is stored before the next flush; a record
            // still in the queue would land in the following block.
            PumpMemory();
        }
    }
    void Event(std::uint64_t time, std::uint32_t type) {
        TEventEntry entry{};
        entry.time = time;
        entry.eventClass = type;
        entry.text[0] = u'E';
        // Gives a single digit for types 0 to 9, so type 7 has the text "E7". The entry starts
        // zeroed, which ends the text after it.
        entry.text[1] = static_cast<char16_t>(u'0' + type);
        // The lengths 4 and 9 include the terminating zero of each string.
        std::memcpy(entry.userId, "op1", 4);
        std::memcpy(entry.userName, "Operator", 9);
        SendToMemory(new evAddEvent(entry));
        PumpMemory();
    }
    // An analysis result whose analog entry 0 carries `minimum`.
    static TAnalysisResult Result(float minimum, std::uint64_t start) {
        TAnalysisResult r{};
        r.flags = 0x04;
        r.periodStart = start;
        r.periodEnd = start + 60;
        r.periodWord = 7;
        // Differs from 0 on purpose: the whole-result search below expects 0 in this field, so a
        // copied period status would show up.
        r.status = 3;
        r.analog[0].minimum = minimum;
        // The two times lie 5 and 6 after the start and the values are spread by 10 and 5, so
        // swapped fields are noticed. For minimum 9 the maximum is 19 and the average 14.
        r.analog[0].minimumTime = start + 5;
        r.analog[0].maximum = minimum + 10;
        r.analog[0].maximumTime = start + 6;
        r.analog[0].average = minimum + 5;
        r.analog[0].status = 1;
        r.analog[0].sum = 99.0;  // not stored
        r.analog[0].count = 12;  // not stored
        return r;
    }
    void Analysis(std::uint64_t time, std::uint32_t number, const TAnalysisResult& r) {
        std::vector<std::uint32_t> words(sizeof r / 4);
        std::memcpy(words.data(), &r, sizeof r);
        // The event gets a pointer to the words of a local vector, and the pump below processes it
        // before that vector is destroyed.
        SendToMemory(new evAddAnalysis(time, number, words.data()));
        PumpMemory();
    }
    // The answer to a value request, or null when it was a no-result answer.
    const TSampleBuffer* Answer() const {
        // An answer counts only when it is also the last message the view got; otherwise a
        // no-result answer would be hidden behind the values of an earlier request. When a request
        // sends nothing at all, the earlier answer is still last, so tests of that case clear the
        // view and look at its count.
        const auto* answer = view.Last<evAddScrollValues>();
        return answer != nullptr && view.ReceivedCount() > 0 &&
                       view.Received(view.ReceivedCount() - 1)->IsTypeOf(evAddScrollValues::kId)
                   ? static_cast<const TSampleBuffer*>(answer->resultBuffer)
                   : nullptr;
    }
    std::int16_t LastViewAnswer() const {
        // 0 stands for no message at all.
        return view.ReceivedCount() == 0 ? 0 : view.Received(view.ReceivedCount() - 1)->GetId();
    }
    void Request(RtEvent* event) {
        SendToMemory(event);
        PumpMemory();
    }
    const TSampleBuffer* GetData(std::uint16_t group, std::uint16_t count) {
        // Every request fills the same buffer, so a pointer from an earlier call shows the newer
        // contents after the next request.
        Request(new evGetData(group, count, buffer.get()));
        return Answer();
    }
    const TSampleBuffer* Search(std::uint16_t group, std::uint64_t time, std::uint8_t include, std::uint8_t direction,
                                std::uint32_t maximum, std::uint16_t step = 1) {
        // Direction 1 runs towards newer records and 0 towards older ones; a backward search from
        // time 0 starts at the newest. The fourth argument is 0 here, so the start is not
        // restricted to daylight-saving records; the test of that restriction sends its own event.
        Request(new evSearchValuesInit(group, time, 0, 0, include, direction, maximum, 0, step, buffer.get()));
        return Answer();
    }
    const TSampleBuffer* Next(std::uint32_t maximum) {
        // Group, direction and step are not sent again: the search goes on as its Init set it up,
        // with only a new maximum.
        Request(new evSearchValuesNext(maximum, buffer.get()));
        return Answer();
    }
    static std::vector<std::uint64_t> TimesOf(const TSampleBuffer* b) {
        std::vector<std::uint64_t> times;
        // A null buffer gives an empty list, so a comparison with {} accepts a no-result answer as
        // well as an empty fill.
        for (std::uint32_t i = 0; b != nullptr && i < b->filled; ++i) times.push_back(b->records[i].time - kT0);
        return times;
    }
    // The times of every record of group 0 read with the seekers.
    std::vector<std::uint64_t> Walk(bool newer, std::uint64_t from) {
        std::vector<std::uint64_t> times;
        std::uint8_t tag = 0, dst = 0, changed = 0;
        std::uint64_t time = 0;
        const std::uint16_t cfg = memory->GetConfigNumber();
        // The first read positions the reader by time, and ReadNextValues then moves it one record
        // on in the same direction. 64 is the tag of group 0, as a group's tag is 64 plus its
        // number, so records of other groups must be passed over.
        bool found = newer ? memory->ReadNewerValues(kReader, from, 0, 64, tag, time, dst, cfg, changed)
                           : memory->ReadOlderValues(kReader, from, 0, 64, tag, time, dst, cfg, changed);
        // The limit of 100 ends the walk if the seeker should return the same record again and
        // again; the tests using it store fewer records in group 0.
        while (found && times.size() < 100) {
            times.push_back(time - kT0);
            found = memory->ReadNextValues(kReader, newer ? 1 : -1, 64, tag, time, dst, cfg, changed);
        }
        EXPECT_EQ(changed, 0);
        return times;
    }

public:
    // Gives group 5 a slot for several storage modes, a digital channel and two math channels,
    // then sets the flags that bring further channels into the analyses. It is public because the
    // free function RecordEveryKind calls it from outside the class. Calling it twice stores the
    // same times a second time.
    void RecordEveryKindHere() {
        setup->group[5].slotChannel[0] = 4;
        setup->analog[4].storageMode = 5;
        setup->group[5].slotChannel[1] = 5;
        setup->group[5].slotChannel[2] = 6;
        setup->analog[6].storageMode = 4;
        setup->group[5].slotChannel[3] = 40;
        setup->digital[0].function = 1;
        setup->group[5].slotChannel[4] = 54;
        setup->math[0].mathKind = 6;
        setup->group[5].slotChannel[5] = 55;
        setup->math[1].mathKind = 2;
        setup->analog[0].integralFlag = 1;
        setup->analog[2].signalRange = 1;
        setup->digital[1].function = 4;
        setup->math[2].mathKind = 1;
        setup->math[3].mathKind = 7;
        memory->SetConfiguration(*setup);
        TAnalysisResult r = Result(4.0f, kT0);
        // One value is set for each further channel configured above (analog 2, digital 1, math 2
        // and math 3), so the analysis records do not carry zeros alone for them.
        r.analog[2].maximum = 8.0f;
        r.digital[1].value = 3600.0;
        r.math[2].average = 1.5f;
        r.math[3].quantity = 12.0;
        for (int i = 0; i < 30; ++i) {
            const auto time = kT0 + static_cast<std::uint64_t>(i);
            // Over the 30 rounds, even ones go to group 0 and odd ones to group 5, with a fast
            // record beside each. The event types run through 1 to 9, and an analysis comes at
            // rounds 0, 5, 10, 15, 20 and 25.
            SendGroup(time, static_cast<std::uint16_t>(i % 2 == 0 ? 0 : 5), static_cast<float>(i), 1);
            SendFastGroup(time, 1, static_cast<float>(i));
            PumpMemory();
            Event(time, static_cast<std::uint32_t>(1 + i % 9));
            if (i % 5 == 0) Analysis(time, 0, r);
        }
    }

protected:
    // Hides the member of the same name in MemoryTest, as `engine` does below, so LinkSearches
    // would link the base's objects and not these. Start therefore links them itself.
    FakeDispMemory view;
    FakeSearchEngine engine;
    std::unique_ptr<TSampleBuffer> buffer = std::make_unique<TSampleBuffer>();
};

using Times = std::vector<std::uint64_t>;

// ---- Read-back ----------------------------------------------------------------

TEST_F(MemorySearchTest, ValueReadsCrossFromTheOpenBlockIntoTheFilesAndBack) {
    Start();
    Values(0, 0, 6, 2);  // blocks {0,1} {2,3} filed, {4,5} open
    Values(3, 100, 2);   // another group in the open block
    // Without filed blocks the walks below would stay in the open block and prove nothing about
    // crossing into the files.
    ASSERT_FALSE(FilesOfFamily(Root(0) + "rec_data", "rec_data").empty()) << "the first blocks are in the files";

    struct Case {
        const char* name;
        bool newer;
        std::uint64_t from;
        Times expected;
    };
    // Group 3's records at 100 and 101 matter to the outcome: a backward walk from 0 meets them
    // first and must skip them to begin at 5, and the forward walk from 50 must return nothing
    // although they are newer.
    const Case cases[] = {
        {"older from 0: the newest, still only in the open block, then into the files", false, 0, {5, 4, 3, 2, 1, 0}},
        {"older from a filed time", false, kT0 + 2, {2, 1, 0}},
        {"newer from the first: from the files into the open block", true, kT0, {0, 1, 2, 3, 4, 5}},
        {"newer from a time in the open block", true, kT0 + 5, {5}},
        {"newer than every record", true, kT0 + 50, {}},
        {"older than every record", false, kT0 - 1, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Walk(c.newer, c.from), c.expected) << c.name;
}

TEST_F(MemorySearchTest, RecordsDecodeByTheSlotsChannelAndStorageMode) {
    Start();
    // Group 5: a counter channel (mode 5) in slot 0, then modes 0 and 4, a
    // digital state, mode 6; slots 5 to 7 without a channel.
    setup->group[5].slotChannel[0] = 4;
    setup->analog[4].storageMode = 5;
    setup->group[5].slotChannel[1] = 5;
    setup->group[5].slotChannel[2] = 6;
    setup->analog[6].storageMode = 4;
    setup->group[5].slotChannel[3] = 40;
    setup->digital[0].function = 1;
    // Mode 6 is the mode group 1 uses for fast records; here its channel sits in an ordinary group
    // record.
    setup->group[5].slotChannel[4] = 7;
    setup->analog[7].storageMode = 6;
    memory->SetConfiguration(*setup);
    SendGroup(kT0, 5, 2.5f, 3);
    PumpMemory();

    const TSampleBuffer* b = GetData(5, 10);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->filled, 1u);
    const TSampleRecord& r = b->records[0];
    EXPECT_STREQ(r.text, "2023.07.31 21:20:00");
    EXPECT_EQ(r.time, kT0);
    EXPECT_EQ(r.tenth, 0);
    struct Slot {
        float value, second;
        std::uint8_t status;
    };
    // The record was sent with 2.5, 3.5 and status 3 in every slot. Mode 4 keeps both values,
    // while modes 0 and 6 return the first one twice. The digital slot gives state 1 with status
    // 0. The mode 5 slot decodes like a slot without a channel: zeros and status 7.
    const Slot expected[8] = {{0, 0, 7},       {2.5f, 2.5f, 3}, {2.5f, 3.5f, 3}, {1, 0, 0},
                              {2.5f, 2.5f, 3}, {0, 0, 7},       {0, 0, 7},       {0, 0, 7}};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(r.values[k].value, expected[k].value) << "slot " << k;
        EXPECT_EQ(r.values[k].secondValue, expected[k].second) << "slot " << k;
        EXPECT_EQ(r.values[k].status, expected[k].status) << "slot " << k;
    }
}

TEST_F(MemorySearchTest, AFastRecordGivesItsTenSamplesInSearchOrder) {
    Start();
    SendFastGroup(kT0, 1, 10.0f);
    PumpMemory();
    struct Case {
        std::uint8_t direction;
        std::uint64_t from;
        std::uint8_t firstSample;
        int sampleStep;
    };
    // Forwards the record must open with sample 0, backwards with sample 9, so the order within a
    // record follows the direction just as the order of records does.
    for (const Case c : {Case{1, kT0, 0, 1}, Case{0, 0, 9, -1}}) {
        const TSampleBuffer* b = Search(1, c.from, 1, c.direction, 5);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->filled, 10u) << "maximum 5 still takes the whole fast record";
        for (int i = 0; i < 10; ++i) {
            // Backwards, i = 3 gives sample 9 - 3 = 6, whose value is 10 + 6 = 16.
            const int sample = c.firstSample + c.sampleStep * i;
            EXPECT_EQ(b->records[i].tenth, sample);
            EXPECT_EQ(b->records[i].time, kT0);
            EXPECT_EQ(b->records[i].values[0].value, 10.0f + static_cast<float>(sample));
            // Group 1 has a channel in slot 0 only, so slot 1 reads as a slot without one.
            EXPECT_EQ(b->records[i].values[1].status, 7);
        }
    }
}

TEST_F(MemorySearchTest, EventSearchesFindTheirKindWithinTheLimit) {
    Start();
    Event(kT0, 6);
    Event(kT0 + 1, 7);
    Event(kT0 + 2, 8);
    // Puts the first three events into the file and leaves the later two in the open block, so
    // each longer search has to cross between them.
    memory->FlushEventBlock();
    Event(kT0 + 3, 7);
    Event(kT0 + 4, 1);

    struct Case {
        const char* name;
        std::uint32_t kind;
        std::uint8_t direction;
        std::uint64_t from, limit;
        Times expected;
    };
    // A search kind is not always the event type of the same number: 6 selects type 7 and 9
    // selects type 6. The limit is inclusive: with limit 2, the backward search still returns the
    // event at 2.
    const Case cases[] = {
        {"kind 6 is type 7 only", 6, 0, kT0 + 100, 0, {3, 1}},
        {"kind 0 is every type", 0, 0, 0, 0, {4, 3, 2, 1, 0}},
        {"forwards from the files into the open block", 0, 1, kT0 + 1, 0, {1, 2, 3, 4}},
        {"the limit ends the search", 0, 0, 0, kT0 + 2, {4, 3, 2}},
        {"a limit before the from time forwards", 0, 1, kT0 + 2, kT0 + 1, {}},
        {"kind 9 is type 6", 9, 1, 0, 0, {0}},
    };
    for (const Case& c : cases) {
        engine.ClearReceived();
        engine.SearchEvents(c.from, c.limit, c.kind, c.direction);
        PumpMemory();
        // Five events are stored, so eight further requests are enough for any case, and the bound
        // keeps a search that does not end from hanging the test.
        for (int i = 0; i < 8 && engine.LastAnswer() == evAddEvent::kId; ++i) {
            engine.NextEvent();
            PumpMemory();
        }
        Times times;
        for (const TEventEntry& e : engine.Events()) times.push_back(e.time - kT0);
        EXPECT_EQ(times, c.expected) << c.name;
        EXPECT_EQ(engine.LastAnswer(), evNoSearchResults::kId) << c.name;
        engine.EndEvents();
        PumpMemory();
    }
    engine.ClearReceived();
    engine.SearchEvents(0, 0, 4, 0);  // nothing of type 4
    PumpMemory();
    EXPECT_EQ(engine.LastAnswer(), evNoSearchResults::kId);
    // Two searches are queued without an end between them, and the second takes over: kind 2
    // matches nothing here and kind 1 finds the last event. The earlier search for type 4 found
    // nothing either, so exactly one event is expected.
    engine.SearchEvents(0, 0, 2, 0);
    engine.SearchEvents(0, 0, 1, 0);
    PumpMemory();
    const auto events = engine.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].eventClass, 1u);
    EXPECT_EQ(events[0].text[0], u'E');
    EXPECT_EQ(events[0].text[1], u'1');
    EXPECT_EQ(events[0].text[2], 0);
    EXPECT_STREQ(events[0].userId, "op1");
    EXPECT_STREQ(events[0].userName, "Operator");
    EXPECT_EQ(events[0].detail, 0u);
}

// A block completed before the internal medium is ready (the events of a
// start) waits in the ring, where no search sees it: it goes to the events
// file once the medium is ready, also when no further event comes.
TEST_F(MemorySearchTest, EventBlocksCompletedBeforeTheMediumIsReadyAreFiledAndFound) {
    // Start is not used because it recognises the medium straight away, and here events must be
    // stored before that.
    Create();
    Configure();
    view.LinkMemory(memory);
    engine.SetMemory(Receiver());
    Event(kT0, 3);
    Event(kT0 + 1, 6);
    // Completes the block with events 0 and 1. Event 2 then goes into a new open block, so the
    // file must hold {0, 1} while the search must return all three.
    memory->ForceNewBlocks();
    Event(kT0 + 2, 4);
    RecogniseInternal();
    PumpMemory();
    Times filed;
    for (const StoredRecord& r : RecordsOfFamily(Root(0) + "rec_data", "rec_events")) filed.push_back(r.time - kT0);
    EXPECT_EQ(filed, Times({0, 1})) << "the complete block is filed";
    engine.SearchEvents(0, 0, 0, 0);
    PumpMemory();
    for (int i = 0; i < 8 && engine.LastAnswer() == evAddEvent::kId; ++i) {
        engine.NextEvent();
        PumpMemory();
    }
    Times found;
    for (const TEventEntry& e : engine.Events()) found.push_back(e.time - kT0);
    EXPECT_EQ(found, Times({2, 1, 0})) << "the search finds every event";
    engine.EndEvents();
    PumpMemory();
}

TEST_F(MemorySearchTest, AnAnalysisOutsideTheLimitIsNotFoundThoughTheReadStandsOnIt) {
    Start();
    Analysis(kT0 + 10, 0, Result(1.0f, kT0));
    TAnalysisResult r{};
    TAnalysisResultTexts u{};
    std::uint8_t changed = 0;
    std::uint64_t found = 0;
    const std::uint16_t cfg = memory->GetConfigNumber();
    // The read runs backwards with the limit at 20, and the only analysis, at 10, lies beyond it.
    // The call fails but still reports the time in `found`, so a caller must go by the return
    // value and not by `found`.
    EXPECT_FALSE(memory->ReadOlderAnalysis(kReader, cfg, changed, 0, kT0 + 20, 0, found, 2, r, u));
    EXPECT_EQ(found, kT0 + 10) << "the read stands on it";
    EXPECT_EQ(r.periodStart, 0u) << "not decoded";
    // With the limit at the record's own time the same read succeeds, so this limit is inclusive
    // too.
    EXPECT_TRUE(memory->ReadOlderAnalysis(kReader, cfg, changed, 0, kT0 + 10, 0, found, 2, r, u));
    EXPECT_EQ(r.periodStart, kT0);
    // Analysis number 0 is kept in store 2 and number 1 in store 3. Store 3 exists but holds
    // nothing here, while 6 is past the last store.
    EXPECT_FALSE(memory->ReadOlderAnalysis(kReader, cfg, changed, 0, 0, 0, found, 6, r, u)) << "no such store";
    EXPECT_FALSE(memory->ReadOlderAnalysis(kReader, cfg, changed, 0, 0, 0, found, 3, r, u)) << "another analysis";
}

// ---- Value searches -------------------------------------------------------------

TEST_F(MemorySearchTest, GetDataDeliversTheNewest800NewestFirst) {
    Start();
    // The open block is filed before records 300 and 600, so a fill of 800 has to read the open
    // block and both filed parts.
    Values(0, 0, 850, 300);
    const TSampleBuffer* b = GetData(0, 800);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->filled, 800u);
    EXPECT_EQ(b->requested, 800u);
    EXPECT_EQ(b->group, 0);
    EXPECT_EQ(b->configNumber, memory->GetConfigNumber());
    // The newest record is 849 and the last one delivered is 849 - 799 = 50; records 0 to 49 do
    // not fit.
    for (std::uint32_t i = 0; i < 800; ++i) ASSERT_EQ(b->records[i].time, kT0 + 849 - i) << i;
    EXPECT_EQ(b->records[0].values[0].value, 849.0f);
    EXPECT_EQ(memory->GetHistoryGroup(), 0);
}

// The live chart's request reads back no further than the span the view
// shows before the group's newest record: the group's records before a long
// pause, behind another group's hour of records, are not read.
TEST_F(MemorySearchTest, GetDataReadsOnlyTheSpanTheChartShows) {
    Start();
    Values(0, 0, 100);
    // These 2900 records of group 3 separate group 0's early records, 0 to 99, from its later
    // ones, 3000 to 3249.
    Values(3, 100, 2900, 300);
    Values(0, 3000, 250);
    const struct {
        std::uint32_t span;
        std::uint32_t filled;
    } cases[] = {{0, 350}, {560, 250}, {3249, 350}, {2900, 250}};
    // The span counts back from group 0's newest record at 3249. 560 reaches 2689 and 2900 reaches
    // 349, both after the early records, so 250 remain. 3249 reaches 0 and brings in all 350, and
    // a span of 0 sets no bound. The requested 560 is above 350, so the count does not limit the
    // result.
    for (const auto& c : cases) {
        view.SetShownSpan(c.span);
        const TSampleBuffer* b = GetData(0, 560);
        ASSERT_NE(b, nullptr) << c.span;
        EXPECT_EQ(b->filled, c.filled) << c.span;
        EXPECT_EQ(b->records[0].time, kT0 + 3249) << c.span;
    }
    view.SetShownSpan(0);
}

TEST_F(MemorySearchTest, ValueSearchesStepIncludeAndContinue) {
    Start();
    Values(0, 0, 20, 7);
    struct Case {
        const char* name;
        std::uint64_t time;
        std::uint8_t include, direction;
        std::uint32_t maximum;
        std::uint16_t step;
        Times expected;
    };
    // With step 3 from the newest record, 19 and 18 are passed over and 17 is the first one taken.
    // Blocks change before records 7 and 14, so the counting has to carry on across them.
    const Case cases[] = {
        {"step 3 takes the 3rd, 6th, 9th ...", 0, 1, 0, 100, 3, {17, 14, 11, 8, 5, 2}},
        {"step 0 is taken as 1", kT0 + 2, 1, 0, 100, 0, {2, 1, 0}},
        {"include 1 begins at the start time, forwards", kT0 + 5, 1, 1, 3, 1, {5, 6, 7}},
        {"include 0 begins behind it, forwards", kT0 + 5, 0, 1, 3, 1, {6, 7, 8}},
        {"include 1 begins at the start time, backwards", kT0 + 5, 1, 0, 3, 1, {5, 4, 3}},
        {"include 0 begins behind it, backwards", kT0 + 5, 0, 0, 3, 1, {4, 3, 2}},
    };
    for (const Case& c : cases) {
        view.ClearReceived();
        EXPECT_EQ(TimesOf(Search(0, c.time, c.include, c.direction, c.maximum, c.step)), c.expected) << c.name;
    }
    // A fill goes on where the last stopped, and one that ended at the last
    // record is not read again: a newer record does not show up.
    EXPECT_EQ(TimesOf(Search(0, kT0 + 12, 1, 1, 5)), (Times{12, 13, 14, 15, 16}));
    // Asks for five and gets three, which tells the search that it has reached the last record.
    EXPECT_EQ(TimesOf(Next(5)), (Times{17, 18, 19}));
    Values(0, 20, 1);
    // The view may also have received the value just stored, as its group is the one being shown;
    // clearing it leaves only the answer to Next.
    view.ClearReceived();
    EXPECT_EQ(Next(5), nullptr);
    EXPECT_EQ(LastViewAnswer(), evNoSearchResults::kId);
    Request(new evSearchValuesEnd());
}

TEST_F(MemorySearchTest, DaylightSavingOnlyRestrictsWhereTheSearchStarts) {
    Start();
    // Status 1 marks records of the repeated hour: they start blocks of their own.
    for (int i = 0; i < 6; ++i) {
        // Records 3 and 4 carry status 1, which here is the daylight-saving flag as well as the
        // status of the entries.
        SendGroup(kT0 + static_cast<std::uint64_t>(i), 0, static_cast<float>(i), i == 3 || i == 4 ? 1 : 0);
        PumpMemory();
        if (i == 1) memory->FlushDataBlock();
    }
    struct Case {
        std::uint64_t time;
        std::uint8_t direction;
        Times expected;
    };
    // Backwards the search passes record 5 and starts at 4, the newest flagged one, then goes on
    // through unflagged records down to 0. Forwards it starts at 3 and still delivers 5. From 2
    // backwards there is no flagged record to start at, so the result is empty.
    for (const Case& c : {Case{0, 0, {4, 3, 2, 1, 0}}, Case{kT0, 1, {3, 4, 5}}, Case{kT0 + 2, 0, {}}}) {
        view.ClearReceived();
        // The fourth argument, 1, asks for a start on a daylight-saving record; the Search helper
        // passes 0 there.
        Request(new evSearchValuesInit(0, c.time, 0, 1, 1, c.direction, 10, 0, 1, buffer.get()));
        EXPECT_EQ(TimesOf(Answer()), c.expected) << c.time << " " << int{c.direction};
        for (std::uint32_t i = 0; i < buffer->filled; ++i)
            EXPECT_EQ(buffer->records[i].summerTime,
                      buffer->records[i].time == kT0 + 3 || buffer->records[i].time == kT0 + 4 ? 1 : 0);
    }
}

TEST_F(MemorySearchTest, TheFillNeverWritesPastTheBuffersRecords) {
    Start();
    SendFastGroup(kT0, 1, 0.0f);
    PumpMemory();
    // Ordinary records in the fast group fill 799 places, which leaves one place for the ten
    // samples of the fast record behind them.
    Values(1, 1, 799, 250);
    // The buffer ends where its 800 records end.
    const TSampleBuffer* b = GetData(1, 800);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->filled, 800u);
    // Places 0 to 798 hold the ordinary records 799 down to 1. The last place takes only sample 9
    // of the fast record, so the fill has to stop in the middle of a record.
    EXPECT_EQ(b->records[798].time, kT0 + 1);
    EXPECT_EQ(b->records[799].time, kT0);
    EXPECT_EQ(b->records[799].tenth, 9) << "the latest sample comes first backwards";
    // A maximum above the buffer is held to it.
    b = Search(1, 0, 1, 0, 100000);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->filled, 800u);
}

TEST_F(MemorySearchTest, RequestsThatCannotBeServedReadNothing) {
    Start();
    Values(0, 0, 5);
    // 256 would turn into group 0 if it were cut to 8 bits, and group 0 has data, so the number
    // has to be checked at full width.
    for (const std::uint16_t group : {10, 256, 65535}) {
        view.ClearReceived();
        // A marker value that tells a buffer the memory has reset, which reads 0, from one it has
        // not touched, which still reads 77.
        buffer->filled = 77;
        EXPECT_EQ(GetData(group, 800), nullptr) << group;
        EXPECT_EQ(LastViewAnswer(), evNoSearchResults::kId) << group;
        EXPECT_EQ(buffer->filled, 0u) << group;
        // A refused request also ends the value search, so Next must not carry on with one that
        // ran before.
        EXPECT_EQ(Next(10), nullptr) << "the search ended: " << group;
    }
    // Without a linked history view nothing is read and nothing is sent.
    view.LinkMemory(nullptr);
    view.ClearReceived();
    buffer->filled = 77;
    Request(new evGetData(0, 800, buffer.get()));
    Request(new evSearchValuesInit(0, 0, 0, 0, 1, 0, 10, 0, 1, buffer.get()));
    EXPECT_EQ(view.ReceivedCount(), 0u);
    EXPECT_EQ(buffer->filled, 77u);
    // A stopped memory discards searches without an answer.
    view.LinkMemory(memory);
    memory->StopStorage();
    PumpMemory();
    // Queued after the stop has been processed, so it meets a memory that is already stopped.
    Request(new evGetData(0, 800, buffer.get()));
    engine.SearchEvents(0, 0, 0);
    PumpMemory();
    EXPECT_EQ(view.ReceivedCount(), 0u);
    EXPECT_EQ(engine.ReceivedCount(), 0u);
}

// ---- Event and analysis searches ------------------------------------------------

TEST_F(MemorySearchTest, EachSearchKindKeepsItsOwnDirectionAndLimit) {
    Start();
    for (int i = 0; i < 4; ++i) Event(kT0 + static_cast<std::uint64_t>(i), 3);
    Values(0, 0, 5);
    // Finds the event at 3. The value requests below then run with another direction and no limit
    // of their own before the event search is continued.
    engine.SearchEvents(kT0 + 3, kT0 + 2, 3, 0);
    PumpMemory();
    // A value search forwards from its own start time between Init and Next.
    EXPECT_NE(GetData(0, 10), nullptr);
    EXPECT_NE(Search(0, kT0, 1, 1, 2), nullptr);
    // The first Next finds the event at 2, exactly on the limit; the second would reach 1 and must
    // answer that there is nothing more.
    engine.NextEvent();
    engine.NextEvent();
    PumpMemory();
    Times times;
    for (const TEventEntry& e : engine.Events()) times.push_back(e.time - kT0);
    EXPECT_EQ(times, (Times{3, 2})) << "still backwards and still limited";
    EXPECT_EQ(engine.LastAnswer(), evNoSearchResults::kId);
}

TEST_F(MemorySearchTest, AnalysisSearchesAnswerHeadersAndWholeResults) {
    Start();
    Analysis(kT0 + 60, 0, Result(1.0f, kT0));
    // Files the first analysis, so the header search goes from the open block back into the file.
    memory->FlushBlock(2);
    Analysis(kT0 + 120, 0, Result(2.0f, kT0 + 60));
    Analysis(kT0 + 180, 1, Result(9.0f, kT0 + 120));

    // Headers newest first, then nothing; and nothing without reading again.
    engine.SearchAnalysis(0, 0, 0, true);
    // The three requests are queued together and answered in order: the header at 120, the one at
    // 60, then no result. The analysis at 180 has number 1 and must not appear.
    engine.NextAnalysis(true);
    engine.NextAnalysis(true);
    PumpMemory();
    ASSERT_EQ(engine.ReceivedCount(), 3u);
    const auto* h = static_cast<const evAddAnalysisHeader*>(engine.Received(0));
    ASSERT_TRUE(h->IsTypeOf(evAddAnalysisHeader::kId));
    EXPECT_EQ(h->time, kT0 + 120);
    std::uint8_t header[40];
    // The header is copied to bytes and its fields are read with memcpy, since they are checked at
    // byte offsets: start at 16, end at 24, the period word at 32 and the flag at 37.
    std::memcpy(header, h->header, sizeof header);
    std::uint64_t start = 0, end = 0;
    std::uint32_t word = 0;
    std::memcpy(&start, header + 16, 8);
    std::memcpy(&end, header + 24, 8);
    std::memcpy(&word, header + 32, 4);
    EXPECT_EQ(start, kT0 + 60);
    EXPECT_EQ(end, kT0 + 120);
    EXPECT_EQ(word, 7u);
    EXPECT_EQ(header[37], 0) << "the block's daylight-saving flag";
    EXPECT_EQ(static_cast<const evAddAnalysisHeader*>(engine.Received(1))->time, kT0 + 60);
    EXPECT_EQ(engine.LastAnswer(), evNoSearchResults::kId);
    Analysis(kT0 + 240, 0, Result(3.0f, kT0 + 180));
    // The search has already answered that nothing is left, and an analysis stored since then does
    // not revive it.
    engine.NextAnalysis(true);
    PumpMemory();
    EXPECT_EQ(engine.LastAnswer(), evNoSearchResults::kId) << "an ended search reads nothing";

    // The whole result of the second analysis.
    engine.ClearReceived();
    engine.SearchAnalysis(kT0 + 180, 0, 1, false);
    PumpMemory();
    const auto* full = engine.Last<evSearchResultAnalysis>();
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->time, kT0 + 180);
    EXPECT_EQ(full->analysisKind, 1u);
    TAnalysisResult r;
    std::memcpy(&r, full->analysis, sizeof r);
    // Built from the same arguments as the stored analysis, so the fields can be compared with
    // what was sent.
    const TAnalysisResult sent = Result(9.0f, kT0 + 120);
    EXPECT_EQ(r.flags, sent.flags);
    EXPECT_EQ(r.periodStart, sent.periodStart);
    EXPECT_EQ(r.periodEnd, sent.periodEnd);
    EXPECT_EQ(r.periodWord, sent.periodWord);
    EXPECT_EQ(r.status, 0) << "the block's flag, not the period's status";
    EXPECT_EQ(r.analog[0].minimum, 9.0f);
    EXPECT_EQ(r.analog[0].minimumTime, kT0 + 125);
    EXPECT_EQ(r.analog[0].maximum, 19.0f);
    EXPECT_EQ(r.analog[0].maximumTime, kT0 + 126);
    EXPECT_EQ(r.analog[0].average, 14.0f);
    EXPECT_EQ(r.analog[0].status, 1);
    EXPECT_EQ(r.analog[0].sum, 0.0) << "not stored";
    EXPECT_EQ(r.analog[0].count, 0u);
    const std::uint32_t zeroText[61] = {};
    EXPECT_EQ(std::memcmp(full->block1, zeroText, sizeof zeroText), 0) << "no user, no texts";
    const std::uint32_t zeroArea[600] = {};
    EXPECT_EQ(std::memcmp(full->block2, zeroArea, sizeof zeroArea), 0);
}

TEST_F(MemorySearchTest, AnInvalidAnalysisNumberEndsTheSearch) {
    Start();
    for (int i = 1; i <= 3; ++i) Analysis(kT0 + 60 * static_cast<std::uint64_t>(i), 0, Result(1.0f, kT0));
    // Leaves a valid search running with two of its three analyses unread. If an invalid number
    // did not end it, the Next requests below could still find something.
    engine.SearchAnalysis(0, 0, 0, true);
    PumpMemory();
    ASSERT_EQ(engine.LastAnswer(), evAddAnalysisHeader::kId);
    // 4 is the first number past the four analyses. 0xFFFFFFFF is the case where adding the first
    // analysis store, 2, wraps around in 32 bits to 1, the event store, so the number has to be
    // checked before it is used.
    for (const std::uint32_t number : {4u, 0xFFFFFFFFu}) {
        for (const bool header : {true, false}) {
            engine.ClearReceived();
            engine.SearchAnalysis(0, 0, number, header);
            engine.NextAnalysis(header);
            PumpMemory();
            // Both requests must be answered, the Next as well, although no search is running by
            // then.
            EXPECT_EQ(engine.ReceivedIds(), (std::vector<std::int16_t>{evNoSearchResults::kId, evNoSearchResults::kId}))
                << number << " " << header;
        }
    }
    engine.EndAnalysis();
    PumpMemory();
}

TEST_F(MemorySearchTest, DataOfAnotherConfigurationIsReportedByValueAndAnalysisSearchesOnly) {
    Start();
    Values(3, 0, 3);
    Event(kT0 + 3, 2);
    Analysis(kT0 + 4, 0, Result(1.0f, kT0));
    setup->analog[1].storageMode = 4;  // group 3's channel: a new configuration
    memory->SetConfiguration(*setup);
    // The newest records now belong to the new configuration, so the searches below meet the older
    // data behind them.
    Values(0, 10, 2);

    // Group 3 does have records, but they were stored under the earlier configuration. The view is
    // told so with an answer of its own and not with a plain "no results".
    EXPECT_EQ(Search(3, 0, 1, 0, 10), nullptr);
    EXPECT_EQ(LastViewAnswer(), evNoSearchResults_configIDchanged::kId);
    engine.SearchAnalysis(0, 0, 0, false);
    PumpMemory();
    EXPECT_EQ(engine.LastAnswer(), evNoSearchResults_configIDchanged::kId);
    engine.SearchEvents(0, 0, 5);  // no such event anywhere
    PumpMemory();
    EXPECT_EQ(engine.LastAnswer(), evNoSearchResults::kId);
    engine.SearchEvents(0, 0, 2);  // events are read across configurations
    PumpMemory();
    EXPECT_EQ(engine.LastAnswer(), evAddEvent::kId);
}

// ---- Damaged data ----------------------------------------------------------------

// Records of every kind: group records of a group with every storage mode, a
// fast group, events and analyses with all channel kinds of an analysis record.
void RecordEveryKind(MemorySearchTest& t);

TEST_F(MemorySearchTest, DamagedBlockImagesEndTheDecodingInsideTheRecord) {
    Start();
    RecordEveryKind(*this);
    // The fixed seed makes each run damage the same bytes, so a failure can be repeated.
    std::mt19937 rng(33);
    const std::uint16_t cfg = memory->GetConfigNumber();
    for (int round = 0; round < 150; ++round) {
        const std::uint16_t store = static_cast<std::uint16_t>(round % 3 == 2 ? 2 : round % 3);
        // Damages only the reader's copy. The open block stays intact, so each round starts from
        // good data again.
        ASSERT_TRUE(memory->CopyOpenBlock(kReader, store));
        vt::storage::CDataBlock& block = *memory->GetReadBlock(store, kReader);
        std::uint8_t* image = block.GetAreaStart();
        const std::uint16_t used = vt::storage::detail::LoadU16(image + vt::storage::kOffUsedLength);
        // Makes sure there is something to damage and that the modulo below has a divisor above
        // zero.
        ASSERT_GT(used, vt::storage::kHeaderSize + 8);
        for (std::uint32_t m = 0, n = 1 + rng() % 6; m < n; ++m) {
            // Positions start behind the header, so the block is still described by its original
            // header while record tags, lengths and contents may be wrong. One to six bytes change
            // in a round.
            const std::size_t at = vt::storage::kHeaderSize + rng() % (used - vt::storage::kHeaderSize);
            image[at] = rng() % 4 == 0 ? 0 : static_cast<std::uint8_t>(rng());
        }
        // The block is located again because its bytes have changed under it, and the backward
        // seeks below need to begin at its end.
        block.LocateBlock();
        block.GoToEnd();
        std::uint8_t tag = 0, dst = 0, changed = 0;
        std::uint64_t time = 0;
        // Damaged contents may yield more records than were stored, so the number of reads is
        // bounded.
        for (int found = 0; found < 200; ++found) {
            if (store == 0) {
                // Each of the groups 1, 0 and 5 is picked about a third of the time: the fast
                // group, a simple one and the one with mixed slots.
                const auto group = static_cast<std::uint16_t>(rng() % 3 == 0 ? 1 : rng() % 2 == 0 ? 0 : 5);
                if (!memory->SeekRecords(kReader, 0, -1, 0, 0, static_cast<std::uint8_t>(64 + group), tag, time, dst,
                                         cfg, changed))
                    break;
                // The records lie at the end of their allocation: a write past them is caught.
                const std::uint32_t room = 1 + rng() % 10;
                auto records = std::make_unique<TSampleRecord[]>(room);
                EXPECT_LE(
                    memory->BuildScrollRecords(kReader, group, time, dst, (tag & 96) == 96, records.get(), room, -1, 1),
                    room);
            } else if (store == 1) {
                TEventEntry entry{};
                if (!memory->SeekEvents(kReader, -1, 0, 0, 0, 0, entry)) break;
                // However damaged its length is, the text must be terminated at index 40 at the
                // latest.
                EXPECT_EQ(entry.text[40], 0);
            } else {
                auto result = std::make_unique<TAnalysisResult>();
                auto texts = std::make_unique<TAnalysisResultTexts>();
                std::uint64_t foundTime = 0;
                if (!memory->SeekAnalysis(kReader, -1, cfg, changed, 0, 0, 0, 2, foundTime, *result, *texts)) break;
            }
        }
    }
}

// The history view and the forward value search read past damaged blocks
// of a data file as the scan does: by a block's length when its trailer
// confirms it, else to the next block that starts with FE 04. Every intact
// block is read, also after a restart.
TEST_F(MemorySearchTest, TheHistoryViewAndTheSearchesReadPastDamagedBlocks) {
    Start();
    Values(0, 0, 90, 10);  // blocks of ten records: 0 to 7 filed, {80 ... 89} open
    const std::string folder = Root(0) + "rec_data";
    const auto files = FilesOfFamily(folder, "rec_data");
    ASSERT_EQ(files.size(), 1u);
    const std::string path = folder + "/" + files[0];
    std::vector<std::uint8_t> bytes = ReadFile(path);
    const auto blocks = BlocksOfFile(path);
    // With eight blocks of ten records, block n holds the records 10n to 10n + 9, which the
    // expected lists below rely on.
    ASSERT_EQ(blocks.size(), 8u);
    struct Damage {
        std::uint32_t block;
        const char* what;
        std::vector<std::pair<int, std::uint8_t>> bytes;  // offset in the block (negative: from its end), value
    };
    constexpr int kUsed = vt::storage::kOffUsedLength;
    // The three cases lead the reader on in different ways. Block 1 keeps a good length and
    // trailer, so it can be stepped over. Block 3 has no usable length and block 5 no trailer to
    // confirm one, so the next block must be found by its marker.
    const Damage damages[] = {
        {1, "marker FE 04 to FE 00", {{1, 0x00}}},
        {3, "marker and used length", {{1, 0x00}, {kUsed, 0x7F}, {kUsed + 1, 0x13}}},
        {5, "trailer FE 09 to FE 00", {{-1, 0x00}}},
    };
    std::uint32_t at = vt::storage::detail::LoadU16(bytes.data() + 4);
    std::vector<std::uint32_t> starts;
    for (const auto& block : blocks) {
        starts.push_back(at);
        at += static_cast<std::uint32_t>(block.size());
    }
    // The current file is read from the family's cache while it holds it.
    vt::storage::CFileType* family = memory->GetFileSystem(0)->GetDataFile();
    const std::size_t cached = family->GetCache().size();
    for (const Damage& damage : damages) {
        for (const auto& [offset, value] : damage.bytes) {
            // A negative offset counts from the end of the block, so -1 is its last byte, the low
            // half of the trailer.
            const int inBlock = offset < 0 ? static_cast<int>(blocks[damage.block].size()) + offset : offset;
            const std::size_t where = starts[damage.block] + static_cast<std::size_t>(inBlock);
            bytes[where] = value;
            // The cache holds the beginning of the file at the same offsets. It must get the same
            // damage, or reads served from it would not meet any.
            if (where < cached) family->GetCacheBytes()[where] = value;
        }
    }
    WriteFile(path, bytes);
    Times newestFirst;
    // The loop tests t before lowering it, so the unsigned counter runs from 89 to 0 without
    // wrapping. Decades 1, 3 and 5 are the damaged blocks, which leaves 60 records.
    for (std::uint64_t t = 90; t-- > 0;)
        if (t / 10 != 1 && t / 10 != 3 && t / 10 != 5) newestFirst.push_back(t);
    const Times oldestFirst(newestFirst.rbegin(), newestFirst.rend());
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(TimesOf(GetData(0, 800)), newestFirst) << "the history view";
        EXPECT_EQ(TimesOf(Search(0, kT0, 1, 1, 800)), oldestFirst) << "a forward search";
        Request(new evSearchValuesEnd());
        // The list starts with 89 to 60, which is 30 entries, followed by 49, 48, 47 and 46, so
        // index 34 is record 45, where this walk begins.
        EXPECT_EQ(Walk(false, kT0 + 45), Times(newestFirst.begin() + 34, newestFirst.end())) << "back from inside";
    };
    check("while recording");
    // Destroy also deletes `setup`, so the image is created again below. The second check expects
    // records 80 to 89 too, which were in the open block until now.
    Destroy();
    Create();
    RecogniseInternal();
    setup = new vt::storage::TStorageConfigImage();
    // Set before Configure, so the first configuration the new memory gets already matches the
    // recorded data. Under a different one the value searches would not deliver these records.
    setup->analog[0].signalRange = 1;  // the configuration of Start
    Configure();
    view.LinkMemory(memory);
    ASSERT_EQ(FilesOfFamily(folder, "rec_data"), files) << "the damaged file is kept";
    check("after a restart");
}

TEST_F(MemorySearchTest, DamagedRecordedFilesEndTheSearchesWithoutHarm) {
    Start();
    RecordEveryKind(*this);
    // Files the open value, event and analysis blocks. The second recording then leaves data in
    // the open blocks too, so the searches pass through both.
    for (std::uint32_t f = 0; f < 3; ++f) memory->FlushBlock(static_cast<std::int32_t>(f));
    RecordEveryKind(*this);
    // The recorded files as they are, and the current files' caches.
    struct Family {
        vt::storage::CFileType* files;
        std::string prefix;
        std::vector<std::pair<std::string, std::vector<std::uint8_t>>> contents;
        std::vector<std::uint8_t> cache;
    };
    vt::storage::CFileSystem* internal = memory->GetFileSystem(0);
    Family families[] = {{internal->GetDataFile(), "rec_data", {}, {}},
                         {internal->GetEventFile(), "rec_events", {}, {}},
                         {internal->GetAnalysisFile(0), "rec_analysis1", {}, {}}};
    const std::string folder = Root(0) + "rec_data";
    for (Family& family : families) {
        for (const std::string& name : FilesOfFamily(folder, family.prefix))
            family.contents.emplace_back(folder + "/" + name, ReadFile(folder + "/" + name));
        ASSERT_FALSE(family.contents.empty()) << family.prefix;
        // A copy of the undamaged cache, from which each round starts again.
        family.cache = family.files->GetCache();
    }
    std::mt19937 rng(3300);
    for (int round = 0; round < 15; ++round) {
        for (Family& family : families) {
            for (auto& [path, bytes] : family.contents) {
                // Damage is applied to a fresh copy, so it does not build up over the rounds. Up
                // to four bytes change, anywhere in the file, including the part before the first
                // block.
                std::vector<std::uint8_t> damaged = bytes;
                for (std::uint32_t m = 0, n = rng() % 5; m < n; ++m)
                    damaged[rng() % damaged.size()] = static_cast<std::uint8_t>(rng());
                WriteFile(path, damaged);
            }
            std::uint8_t* cache = family.files->GetCacheBytes();
            std::memcpy(cache, family.cache.data(), family.cache.size());
            // The cache gets damage of its own, so it may differ from the file. The test for an
            // empty cache keeps the modulo from dividing by zero.
            for (std::uint32_t m = 0, n = rng() % 5; m < n && !family.cache.empty(); ++m)
                cache[rng() % family.cache.size()] = static_cast<std::uint8_t>(rng());
        }
        const std::uint8_t direction = static_cast<std::uint8_t>(rng() % 2);
        GetData(static_cast<std::uint16_t>(rng() % 2 == 0 ? 0 : 5), 800);
        // A forward search starts at kT0 and a backward one at 0, the newest record, so both have
        // the recorded data ahead of them.
        Search(1, direction != 0 ? kT0 : 0, 1, direction, 50, static_cast<std::uint16_t>(1 + rng() % 3));
        Next(50);
        Request(new evSearchValuesEnd());
        engine.ClearReceived();
        engine.SearchEvents(direction != 0 ? kT0 : 0, 0, 0, direction);
        for (int i = 0; i < 10; ++i) engine.NextEvent();
        engine.EndEvents();
        engine.SearchAnalysis(direction != 0 ? kT0 : 0, 0, 0, rng() % 2 == 0, direction);
        for (int i = 0; i < 10; ++i) engine.NextAnalysis(false);
        engine.EndAnalysis();
        PumpMemory();
        // One search and ten continuations for events and the same for analyses make 22. The two
        // end requests get no answer, and a search that has already ended must still answer each
        // continuation.
        EXPECT_EQ(engine.ReceivedCount(), 22u) << "every request answered once";
    }
}

void RecordEveryKind(MemorySearchTest& t) { t.RecordEveryKindHere(); }

}  // namespace
}  // namespace fstest
