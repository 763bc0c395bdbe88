// Read-back and search of the memory's own stored data: the record seekers
// across the open block and the recorded files, the decoders of value, event
// and analysis records, and the search conversations as the history view and
// the search controller hold them.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "MemoryFixture.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/TAnalysisResult.hpp"
#include "firmware/core/TValueResult.hpp"
#include "firmware/storage/CFileType.hpp"
#include "firmware/storage/CFileSystem.hpp"
#include "support/FakeDispMemory.hpp"
#include "support/FakeSearchEngine.hpp"

namespace fstest {
namespace {

using vt::storage::CMemory;

constexpr std::uint64_t kT0 = 3'900'000'000ULL;
constexpr std::uint16_t kReader = CMemory::kSearchReader;

class MemorySearchTest : public MemoryTest {
protected:
    ~MemorySearchTest() override {
        view.LinkMemory(nullptr);
        Destroy();
    }
    void Start() {
        Create();
        RecogniseInternal();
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
            if (fileEvery != 0 && i > first && (i - first) % fileEvery == 0) memory->FlushDataBlock();
            SendGroup(kT0 + static_cast<std::uint64_t>(i), group, static_cast<float>(i));
            PumpMemory();
        }
    }
    void Event(std::uint64_t time, std::uint32_t type) {
        TEventEntry entry{};
        entry.time = time;
        entry.eventClass = type;
        entry.text[0] = u'E';
        entry.text[1] = static_cast<char16_t>(u'0' + type);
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
        r.status = 3;
        r.analog[0].minimum = minimum;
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
        SendToMemory(new evAddAnalysis(time, number, words.data()));
        PumpMemory();
    }
    // The answer to a value request, or null when it was a no-result answer.
    const TSampleBuffer* Answer() const {
        const auto* answer = view.Last<evAddScrollValues>();
        return answer != nullptr && view.ReceivedCount() > 0 &&
                       view.Received(view.ReceivedCount() - 1)->IsTypeOf(evAddScrollValues::kId)
                   ? static_cast<const TSampleBuffer*>(answer->resultBuffer)
                   : nullptr;
    }
    std::int16_t LastViewAnswer() const {
        return view.ReceivedCount() == 0 ? 0 : view.Received(view.ReceivedCount() - 1)->GetId();
    }
    void Request(RtEvent* event) {
        SendToMemory(event);
        PumpMemory();
    }
    const TSampleBuffer* GetData(std::uint16_t group, std::uint16_t count) {
        Request(new evGetData(group, count, buffer.get()));
        return Answer();
    }
    const TSampleBuffer* Search(std::uint16_t group, std::uint64_t time, std::uint8_t include, std::uint8_t direction,
                                std::uint32_t maximum, std::uint16_t step = 1) {
        Request(new evSearchValuesInit(group, time, 0, 0, include, direction, maximum, 0, step, buffer.get()));
        return Answer();
    }
    const TSampleBuffer* Next(std::uint32_t maximum) {
        Request(new evSearchValuesNext(maximum, buffer.get()));
        return Answer();
    }
    static std::vector<std::uint64_t> TimesOf(const TSampleBuffer* b) {
        std::vector<std::uint64_t> times;
        for (std::uint32_t i = 0; b != nullptr && i < b->filled; ++i) times.push_back(b->records[i].time - kT0);
        return times;
    }
    // The times of every record of group 0 read with the seekers.
    std::vector<std::uint64_t> Walk(bool newer, std::uint64_t from) {
        std::vector<std::uint64_t> times;
        std::uint8_t tag = 0, dst = 0, changed = 0;
        std::uint64_t time = 0;
        const std::uint16_t cfg = memory->GetConfigNumber();
        bool found = newer ? memory->ReadNewerValues(kReader, from, 0, 64, tag, time, dst, cfg, changed)
                           : memory->ReadOlderValues(kReader, from, 0, 64, tag, time, dst, cfg, changed);
        while (found && times.size() < 100) {
            times.push_back(time - kT0);
            found = memory->ReadNextValues(kReader, newer ? 1 : -1, 64, tag, time, dst, cfg, changed);
        }
        EXPECT_EQ(changed, 0);
        return times;
    }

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
    ASSERT_FALSE(FilesOfFamily(Root(0) + "rec_data", "rec_data").empty()) << "the first blocks are in the files";

    struct Case {
        const char* name;
        bool newer;
        std::uint64_t from;
        Times expected;
    };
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
    const Slot expected[8] = {{0, 0, 7}, {2.5f, 2.5f, 3}, {2.5f, 3.5f, 3}, {1, 0, 0},
                              {2.5f, 2.5f, 3}, {0, 0, 7}, {0, 0, 7}, {0, 0, 7}};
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
    for (const Case c : {Case{1, kT0, 0, 1}, Case{0, 0, 9, -1}}) {
        const TSampleBuffer* b = Search(1, c.from, 1, c.direction, 5);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->filled, 10u) << "maximum 5 still takes the whole fast record";
        for (int i = 0; i < 10; ++i) {
            const int sample = c.firstSample + c.sampleStep * i;
            EXPECT_EQ(b->records[i].tenth, sample);
            EXPECT_EQ(b->records[i].time, kT0);
            EXPECT_EQ(b->records[i].values[0].value, 10.0f + static_cast<float>(sample));
            EXPECT_EQ(b->records[i].values[1].status, 7);
        }
    }
}

TEST_F(MemorySearchTest, EventSearchesFindTheirKindWithinTheLimit) {
    Start();
    Event(kT0, 6);
    Event(kT0 + 1, 7);
    Event(kT0 + 2, 8);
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

TEST_F(MemorySearchTest, AnAnalysisOutsideTheLimitIsNotFoundThoughTheReadStandsOnIt) {
    Start();
    Analysis(kT0 + 10, 0, Result(1.0f, kT0));
    TAnalysisResult r{};
    TAnalysisResultTexts u{};
    std::uint8_t changed = 0;
    std::uint64_t found = 0;
    const std::uint16_t cfg = memory->GetConfigNumber();
    EXPECT_FALSE(memory->ReadOlderAnalysis(kReader, cfg, changed, 0, kT0 + 20, 0, found, 2, r, u));
    EXPECT_EQ(found, kT0 + 10) << "the read stands on it";
    EXPECT_EQ(r.periodStart, 0u) << "not decoded";
    EXPECT_TRUE(memory->ReadOlderAnalysis(kReader, cfg, changed, 0, kT0 + 10, 0, found, 2, r, u));
    EXPECT_EQ(r.periodStart, kT0);
    EXPECT_FALSE(memory->ReadOlderAnalysis(kReader, cfg, changed, 0, 0, 0, found, 6, r, u)) << "no such store";
    EXPECT_FALSE(memory->ReadOlderAnalysis(kReader, cfg, changed, 0, 0, 0, found, 3, r, u)) << "another analysis";
}

}  // namespace
}  // namespace fstest
