// An analysis period from end to end: the real measurement ends a one-minute
// period and hands its result to the real memory, which records it; the
// search controller finds it again, and what comes back is the result the
// measurement sent, field for field, with nothing else in it.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "../measurement/MeasFakeHardware.hpp"
#include "MemoryFixture.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/TAnalysisResult.hpp"
#include "firmware/measurement/AnalysisPeriod.hpp"
#include "firmware/measurement/CAnalysisData.hpp"
#include "firmware/measurement/CMeasurement.hpp"
#include "firmware/measurement/TAnalogChannelSetup.hpp"
#include "support/FakeSearchEngine.hpp"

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
        if (engine != nullptr) {
            engine->RtThread::CancelTimeout(CMeasurement::kPollTimeoutId, static_cast<RtReactive*>(engine));
            while (RtEvent* event = engine->GetEventQueue()->Get()) event->Destroy();
            delete engine;
        }
        Destroy();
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

}  // namespace
}  // namespace fstest
