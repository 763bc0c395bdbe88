// An analysis period from end to end: the real measurement ends a one-minute
// period and hands its result to the real memory, which records it; the
// search controller finds it again, and what comes back is the result the
// measurement sent, field for field, with nothing else in it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../measurement/MeasFakeHardware.hpp"
#include "MemoryFixture.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/TAnalysisResult.hpp"
#include "firmware/measurement/AnalysisPeriod.hpp"
#include "firmware/measurement/CAnalysisData.hpp"
#include "firmware/measurement/CMeasurement.hpp"
#include "firmware/measurement/TAnalogChannelSetup.hpp"
#include "firmware/storage/StorageFormat.hpp"
#include "firmware/storage/detail/BigEndian.hpp"
#include "support/FakeSearchEngine.hpp"
#include "support/StoreTrace.hpp"

// The memory's result layout is the one the measurement writes.
static_assert(sizeof(TAnalysisResult) == CAnalysisData::kResultSize);
static_assert(offsetof(TAnalysisResult, kept8) == CAnalysisData::kHeaderOffset);
static_assert(offsetof(TAnalysisResult, analog) == CAnalysisData::kAnalogOffset);
static_assert(offsetof(TAnalysisResult, digital) == CAnalysisData::kDigitalOffset);
static_assert(offsetof(TAnalysisResult, math) == CAnalysisData::kMathOffset);
static_assert(sizeof(TAnalysisValueEntry) == CAnalysisData::kAnalogEntrySize);
static_assert(sizeof(TAnalysisTwoValueEntry) == CAnalysisData::kDigitalEntrySize);
static_assert(offsetof(TAnalysisValueEntry, minimum) == CAnalysisData::kEntryMin);
static_assert(offsetof(TAnalysisValueEntry, minimumTime) == CAnalysisData::kEntryMinTime);
static_assert(offsetof(TAnalysisValueEntry, maximum) == CAnalysisData::kEntryMax);
static_assert(offsetof(TAnalysisValueEntry, maximumTime) == CAnalysisData::kEntryMaxTime);
static_assert(offsetof(TAnalysisValueEntry, average) == CAnalysisData::kEntryAvg);
static_assert(offsetof(TAnalysisValueEntry, status) == CAnalysisData::kEntryStatus);
static_assert(offsetof(TAnalysisValueEntry, sum) == CAnalysisData::kEntrySum);
static_assert(offsetof(TAnalysisValueEntry, count) == CAnalysisData::kEntryCount);
static_assert(offsetof(TAnalysisValueEntry, quantity) == CAnalysisData::kEntryCounterA);
static_assert(offsetof(TAnalysisValueEntry, totalQuantity) == CAnalysisData::kEntryCounterB);
static_assert(offsetof(TAnalysisValueEntry, quantityStatus) == CAnalysisData::kEntryCounterStatus);

namespace fstest {
namespace {

TAnalogChannelSetup Channel(bool totalizer) {
    TAnalogChannelSetup s;
    s.signalType = 1;
    s.rangeType = 1;
    s.rangeStart = 0.0f;
    s.rangeEnd = 100.0f;
    if (totalizer) {
        s.totalizerTimeBase = 1;  // per second
        s.totalizerFactor = 1.0;
    }
    return s;
}

class AnalysisRoundTripTest : public MemoryTest {
protected:
    ~AnalysisRoundTripTest() override {
        DeleteEngine();
        Destroy();
    }
    void DeleteEngine() {
        if (engine == nullptr) return;
        engine->RtThread::CancelTimeout(CMeasurement::kPollTimeoutId, static_cast<RtReactive*>(engine));
        while (RtEvent* event = engine->GetEventQueue()->Get()) event->Destroy();
        delete engine;
        engine = nullptr;
    }
    void PumpEngine() {
        while (RtEvent* event = engine->GetEventQueue()->Get()) engine->Dispatch(event);
    }
    void Cycle(std::uint64_t time, std::uint8_t tick) {
        ASSERT_TRUE(engine->RtReactive::GenerateDefaultEvent(new evMeasCycle(time, 0, tick)));
        PumpEngine();
    }
    // The memory's queue, noting the time of each result the measurement sent.
    void PumpMemoryNotingResults() {
        while (RtEvent* event = memory->GetEventQueue()->Get()) {
            if (event->IsTypeOf(evAddAnalysis::kId)) {
                sentTimes.push_back(static_cast<const evAddAnalysis*>(event)->time);
                sentKinds.push_back(static_cast<const evAddAnalysis*>(event)->analysisKind);
            }
            memory->Dispatch(event);
        }
    }

    meastest::FakeCards cards;
    CMeasurement* engine = nullptr;
    std::vector<std::uint64_t> sentTimes;
    std::vector<std::uint32_t> sentKinds;
};

TEST_F(AnalysisRoundTripTest, AStoredPeriodReadsBackAsTheResultTheMeasurementSent) {
    Create();
    RecogniseInternal();
    Configure();
    // Channel 0 with its quantity part, channel 1 without.
    setup->analog[0].signalRange = 1;
    setup->analog[0].integralFlag = 1;
    setup->analog[1].signalRange = 1;
    memory->SetConfiguration(*setup);

    engine = new CMeasurement(0, nullptr, 0, &cards);
    engine->StoreItsIMemory(memory);
    engine->LinkItsIMemory();
    engine->RtReactive::StartBehaviour();
    const TAnalogChannelSetup withTotal = Channel(true), plain = Channel(false);
    engine->SetupAnalogChannel(0, &withTotal);
    engine->SetupAnalogChannel(1, &plain);
    TAnalysisSettings settings;
    settings.mode[0] = 2;  // "1min"
    settings.syncHour = 6;
    engine->SetAnalysisSettings(settings);

    std::uint64_t t = Seconds(2024, 3, 4, 10, 0, 57);
    ASSERT_TRUE(engine->RtReactive::GenerateDefaultEvent(new evMeasurementStart()));
    PumpEngine();
    ManualTick(2);
    PumpEngine();
    // Four seconds with changing inputs, across the minute.
    for (int second = 0; second < 4; ++second, ++t) {
        for (std::uint8_t tick = 0; tick < 10; ++tick) {
            cards.value[0] = 20.0f + static_cast<float>(second * 10 + tick);
            cards.value[1] = 80.0f - static_cast<float>(second * 3 + tick);
            Cycle(t, tick);
        }
    }
    ASSERT_EQ(engine->GetChartState(), CMeasurement::kRunning);
    PumpMemoryNotingResults();
    ASSERT_EQ(sentTimes.size(), 1u) << "the period 10:00-10:01 ended";
    ASSERT_EQ(sentKinds[0], 0u);

    FakeSearchEngine searches(static_cast<RtReactive*>(static_cast<IMemory*>(memory)));
    searches.SearchAnalysis(0, 0, 0, false);
    PumpMemory();
    const auto* found = searches.Last<evSearchResultAnalysis>();
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->time, sentTimes[0]);
    EXPECT_EQ(found->analysisKind, 0u);
    TAnalysisResult r;
    std::memcpy(&r, found->analysis, sizeof r);

    // The measurement's copy of the result it sent (age 1).
    const std::uint8_t* copyBytes = engine->GetAnalysisData()->GetAnalysisBlock(0, 1);
    ASSERT_NE(copyBytes, nullptr);
    TAnalysisResult copy;
    std::memcpy(&copy, copyBytes, sizeof copy);
    ASSERT_NE(copy.periodStart, 0u);
    ASSERT_NE(copy.analog[0].quantity, 0.0) << "the quantity part is exercised";
    ASSERT_NE(copy.analog[1].sum, 0.0) << "the measurement's own fields are set";

    TAnalysisResult expected;
    std::memset(&expected, 0, sizeof expected);
    expected.flags = static_cast<std::uint8_t>(copy.flags & ~0x03);
    expected.periodStart = copy.periodStart;
    expected.periodEnd = copy.periodEnd;
    expected.periodWord = copy.periodWord;
    expected.status = memory->GetWriteRing(2)->GetFlags() & 0x01;
    for (int c : {0, 1}) {
        TAnalysisValueEntry& e = expected.analog[c];
        const TAnalysisValueEntry& s = copy.analog[c];
        e.minimum = s.minimum;
        e.minimumTime = s.minimumTime;
        e.maximum = s.maximum;
        e.maximumTime = s.maximumTime;
        e.average = s.average;
        e.status = s.status;
        if (c == 0) {
            e.quantity = s.quantity;
            e.totalQuantity = s.totalQuantity;
            e.quantityStatus = s.quantityStatus;
        }
    }
    EXPECT_EQ(r.periodStart, copy.periodStart);
    EXPECT_EQ(r.analog[0].maximum, copy.analog[0].maximum);
    EXPECT_EQ(r.analog[1].minimum, copy.analog[1].minimum);
    EXPECT_EQ(r.analog[0].quantity, copy.analog[0].quantity);
    EXPECT_EQ(std::memcmp(&r, &expected, sizeof r), 0) << "every other byte is 0";
}

// A kill at any store of the cycle that ends an analysis period, or of the
// memory's recording of it: the device starts on the image as the kill left
// it (the memory, then the measurement on its persistent block), goes on to
// the next period's end and a flush, and starts again. Each period is in the
// analysis files exactly once.
class KilledAnalysisPeriodTest : public AnalysisRoundTripTest {
protected:
    // The device's start on the image: the memory recovers its rings, the
    // measurement finds its persistent block, and the measurement runs.
    void StartProgram() {
        RestartStore();
        Create();
        RecogniseInternal();
        Configure();
        setup->analog[0].signalRange = 1;
        memory->SetConfiguration(*setup);
        PumpMemory();
        engine = new CMeasurement(0, nullptr, 0, &cards);
        engine->StoreItsIMemory(memory);
        engine->LinkItsIMemory();
        engine->RtReactive::StartBehaviour();
        const TAnalogChannelSetup channel = Channel(false);
        engine->SetupAnalogChannel(0, &channel);
        TAnalysisSettings settings;
        settings.mode[0] = 2;  // "1min"
        engine->SetAnalysisSettings(settings);
        ASSERT_TRUE(engine->RtReactive::GenerateDefaultEvent(new evMeasurementStart()));
        PumpEngine();
        ManualTick(2);
        PumpEngine();
    }
    // Whole seconds [from, to), ten cycles each; the memory keeps up.
    // With `groups`, a group record each second too, as a recording group's
    // storage sends it.
    void Run(std::uint64_t from, std::uint64_t to, bool groups = false) {
        for (std::uint64_t t = from; t < to; ++t) {
            for (std::uint8_t tick = 0; tick < 10; ++tick) {
                cards.value[0] = static_cast<float>(t % 100) + static_cast<float>(tick);
                Cycle(t, tick);
            }
            if (groups) SendGroup(t, 0, cards.value[0]);
            PumpMemory();
        }
    }
    void FlushAnalysisRing() {
        memory->FlushBlock(vt::storage::CMemory::kFirstAnalysisRing);
        PumpMemory();
    }
    void StopProgram() {
        DeleteEngine();
        Destroy();
    }
    // The period (first and last counted second) of every analysis record of
    // the first analysis in the family's files ("rec_analysis1" or "rec_data").
    std::vector<std::pair<std::uint64_t, std::uint64_t>> RecordedPeriods(const std::string& family) {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> periods;
        for (const StoredRecord& r : RecordsOfFamily(Root(0) + "rec_data", family)) {
            if (r.tag != vt::storage::kTagAnalysis || r.payload.size() < 16) continue;
            periods.emplace_back(vt::storage::detail::LoadU64(r.payload.data()),
                                 vt::storage::detail::LoadU64(r.payload.data() + 8));
        }
        return periods;
    }
};

TEST_F(KilledAnalysisPeriodTest, APeriodEndedAtAnyStoreIsRecordedOnceAndTheNextOneToo) {
    namespace fs = std::filesystem;
    using vt::test::StoreTrace;
    const std::uint64_t t0 = Seconds(2024, 3, 4, 9, 59, 50);
    const std::uint64_t periodEnd = Seconds(2024, 3, 4, 10, 1, 0);
    // The period 9:59 to 10:00 ends and is recorded; the next one runs to its last second.
    StartProgram();
    Run(t0, periodEnd);
    ASSERT_NE(engine->GetAnalysisData()->GetAnalysisBlock(0, 1), nullptr) << "the first period ended";

    // The cycle at 10:01:00 ends the period 10:00 to 10:01 in the persistent
    // block and sends it; the memory records it in its rings.
    std::uint8_t* block = engine->GetAnalysisData()->GetAnalysisBlock(0, 0) - CAnalysisData::kStoreOffset;
    std::uint8_t* rings = memory->GetWriteRing(0)->GetAreaStart();
    const std::size_t ringsSize = vt::storage::CMemory::kFamilies * vt::storage::kRingAreaSize;
    ASSERT_EQ(memory->GetWriteRing(vt::storage::CMemory::kFamilies - 1)->GetAreaEnd(), rings + ringsSize);
    const std::size_t blockAt = static_cast<std::size_t>(block - image.data());
    const std::size_t ringsAt = static_cast<std::size_t>(rings - image.data());
    const std::vector<std::uint8_t> before = image;
    const std::string saved = workFolder + "saved";
    fs::copy(Root(0), saved, fs::copy_options::recursive);

    const StoreTrace cycle = StoreTrace::Capture(block, CMeasurement::kVarSize, [&] { Cycle(periodEnd, 0); });
    const CAnalysisData& data = *engine->GetAnalysisData();
    ASSERT_NE(data.GetPeriodHeader(0, 1), nullptr);
    const TPeriodHeader ended = CAnalysisData::LoadHeader(data.GetPeriodHeader(0, 1));
    const StoreTrace recording = StoreTrace::Capture(rings, ringsSize, [&] { PumpMemory(); });
    ASSERT_TRUE(cycle.Complete());
    ASSERT_TRUE(recording.Complete());
    ASSERT_GT(recording.Count(), 0u) << "the memory recorded the period";
    // Nothing else of the image changed: the two traces make every state.
    for (std::size_t i = 0; i < image.size(); ++i) {
        if ((i >= blockAt && i < blockAt + CMeasurement::kVarSize) || (i >= ringsAt && i < ringsAt + ringsSize))
            continue;
        ASSERT_EQ(image[i], before[i]) << "byte " << i;
    }
    StopProgram();
    const std::pair<std::uint64_t, std::uint64_t> first{Seconds(2024, 3, 4, 9, 59, 50), Seconds(2024, 3, 4, 9, 59, 59)};
    const std::pair<std::uint64_t, std::uint64_t> period{ended.first, ended.last};
    ASSERT_EQ(period, std::make_pair(Seconds(2024, 3, 4, 10, 0, 0), Seconds(2024, 3, 4, 10, 0, 59)));
    const std::uint64_t nextLast = Seconds(2024, 3, 4, 10, 1, 59);

    // Where the measurement's block has sent the period: its copy of age 1 is the period's.
    const auto sent = [&](std::size_t stores) {
        std::vector<std::uint8_t> area(cycle.Before());
        cycle.Apply(area.data(), 0, stores);
        CAnalysisData view(area.data());
        const std::uint8_t* header = view.GetPeriodHeader(0, 1);
        return header != nullptr && CAnalysisData::LoadHeader(header).last == ended.last;
    };
    std::size_t postedAt = 0;
    while (postedAt < cycle.Count() && !sent(postedAt)) ++postedAt;
    ASSERT_LT(postedAt, cycle.Count());

    // Every state of the cycle with the memory before and after its record
    // (once the period is sent), and every state of the record with the
    // cycle just after the sending and after its last store.
    std::vector<std::pair<std::size_t, std::size_t>> states;
    for (std::size_t k = 0; k <= cycle.Count(); ++k) {
        states.emplace_back(k, 0);
        if (k >= postedAt) states.emplace_back(k, recording.Count());
    }
    for (std::size_t r = 1; r < recording.Count(); ++r) {
        states.emplace_back(postedAt, r);
        states.emplace_back(cycle.Count(), r);
    }
    int failed = 0;
    for (const auto& [k, r] : states) {
        image = before;
        cycle.Apply(image.data() + blockAt, 0, k);
        recording.Apply(image.data() + ringsAt, 0, r);
        fs::remove_all(Root(0));
        fs::copy(saved, Root(0), fs::copy_options::recursive);
        // The start after the kill, recording to the next period's end, and a
        // flush.
        StartProgram();
        Run(periodEnd + 50, periodEnd + 61, true);
        FlushAnalysisRing();
        StopProgram();
        // The next start.
        StartProgram();
        Run(periodEnd + 65, periodEnd + 66, true);
        FlushAnalysisRing();
        StopProgram();
        bool whole = true;
        for (const char* family : {"rec_analysis1", "rec_data"}) {
            const auto periods = RecordedPeriods(family);
            const auto count = [&](auto match) { return std::count_if(periods.begin(), periods.end(), match); };
            const auto once = count([&](const auto& p) { return p == period; });
            const auto firstOnce = count([&](const auto& p) { return p == first; });
            const auto next = count([&](const auto& p) { return p.second == nextLast; });
            if (once == 1 && firstOnce == 1 && next == 1) continue;
            whole = false;
            ADD_FAILURE() << "after " << k << " of " << cycle.Count() << " stores of the cycle and " << r << " of "
                          << recording.Count() << " of the record, in " << family << ": the period " << once
                          << " times, the one before " << firstOnce << " times, the next one " << next << " times";
        }
        if (!whole) ++failed;
    }
    EXPECT_EQ(failed, 0) << "of " << states.size() << " states";
}

// The start sends the last finished period again, while the data ring's
// newest records are the group records recorded after it: the period stays
// once in the analysis files and once in the data files.
TEST_F(KilledAnalysisPeriodTest, AStartAfterRecordingGoesOnKeepsTheLastPeriodOnce) {
    const std::uint64_t t0 = Seconds(2024, 3, 4, 9, 59, 50);
    const std::uint64_t periodEnd = Seconds(2024, 3, 4, 10, 1, 0);
    const std::pair<std::uint64_t, std::uint64_t> period{Seconds(2024, 3, 4, 10, 0, 0), Seconds(2024, 3, 4, 10, 0, 59)};
    for (int start = 0; start < 3; ++start) {
        StartProgram();
        Run(start == 0 ? t0 : periodEnd + 10 * start, start == 0 ? periodEnd + 5 : periodEnd + 10 * start + 5, true);
        StopProgram();
    }
    StartProgram();
    FlushAnalysisRing();
    memory->FlushDataBlock();
    PumpMemory();
    StopProgram();
    for (const char* family : {"rec_analysis1", "rec_data"}) {
        const auto periods = RecordedPeriods(family);
        EXPECT_EQ(std::count(periods.begin(), periods.end(), period), 1) << family;
    }
}

// PC software deletes the analysis's records ("DELDATA" of its kind), and the
// subsystems start again: the last finished period, which the start sends
// again, does not come back into the emptied ring, nor a second time into
// the data ring that still holds it.
TEST_F(KilledAnalysisPeriodTest, ADeletedAnalysisDoesNotGetItsLastPeriodBackAtTheNextStart) {
    const std::uint64_t t0 = Seconds(2024, 3, 4, 9, 59, 50);
    const std::uint64_t periodEnd = Seconds(2024, 3, 4, 10, 1, 0);
    const std::pair<std::uint64_t, std::uint64_t> period{Seconds(2024, 3, 4, 10, 0, 0), Seconds(2024, 3, 4, 10, 0, 59)};
    StartProgram();
    Run(t0, periodEnd + 1);
    FlushAnalysisRing();
    const auto recorded = RecordedPeriods("rec_analysis1");
    ASSERT_EQ(std::count(recorded.begin(), recorded.end(), period), 1) << "the period ended and was recorded";
    memory->DeleteData(vt::storage::CMemory::kFirstAnalysisRing);
    PumpMemory();
    StopProgram();

    StartProgram();
    Run(periodEnd + 1, periodEnd + 5);
    FlushAnalysisRing();
    memory->FlushDataBlock();
    PumpMemory();
    StopProgram();
    EXPECT_TRUE(RecordedPeriods("rec_analysis1").empty()) << "the deleted analysis holds no period";
    const auto data = RecordedPeriods("rec_data");
    EXPECT_EQ(std::count(data.begin(), data.end(), period), 1) << "the data files hold the period once";
}

}  // namespace
}  // namespace fstest
