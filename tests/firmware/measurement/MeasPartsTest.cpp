// Parts of the measurement without the engine: analysis periods, the
// linearisation table, the analysis data and the group record events.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "firmware/core/DateTime.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/measurement/AnalysisPeriod.hpp"
#include "firmware/measurement/CAnalysisData.hpp"
#include "firmware/measurement/CLinearisation.hpp"
#include "firmware/measurement/GroupStorageEventSink.hpp"
#include "firmware/measurement/detail/Field.hpp"
#include "support/RecordingReceiver.hpp"

namespace {

// Seconds are zero, so expected period limits can be written to the minute.
std::uint64_t At(std::uint16_t y, std::uint16_t mo, std::uint16_t d, std::uint16_t h, std::uint16_t mi) {
    return static_cast<std::uint64_t>(EncodeDateTimeSec(TDate{y, mo, d}, TTime{h, mi, 0}));
}

// A period includes its start but not its end: with a daily change at 06:00, 05:59 still belongs
// to the day before, while 06:00 sharp opens the new one.
TEST(MeasAnalysisPeriod, Table) {
    struct Case {
        std::uint32_t mode;
        std::uint16_t syncHour, syncMinute;
        std::uint8_t firstDay;
        std::uint64_t t, start, end;
    };
    // Short periods are counted from the synchronisation time in both directions. With 06:00 and
    // two hours, 09:30 is 210 minutes later, so one whole step gives 08:00 to 10:00; 05:00 lies
    // before it and gives 04:00 to 06:00. Weekly cases count Sunday as 0 and Monday as 1; with 9
    // the week starts on the day of t itself.
    const Case cases[] = {
        // 2-hour periods aligned to 06:00
        {11, 6, 0, 7, At(2024, 3, 4, 9, 30), At(2024, 3, 4, 8, 0), At(2024, 3, 4, 10, 0)},
        {11, 6, 0, 7, At(2024, 3, 4, 5, 0), At(2024, 3, 4, 4, 0), At(2024, 3, 4, 6, 0)},
        {2, 6, 30, 7, At(2024, 3, 4, 6, 30), At(2024, 3, 4, 6, 30), At(2024, 3, 4, 6, 31)},
        {16, 6, 0, 7, At(2024, 1, 1, 1, 0), At(2023, 12, 31, 18, 0), At(2024, 1, 1, 6, 0)},
        // daily
        {17, 6, 0, 7, At(2024, 3, 4, 5, 59), At(2024, 3, 3, 6, 0), At(2024, 3, 4, 6, 0)},
        {17, 6, 0, 7, At(2024, 3, 4, 6, 0), At(2024, 3, 4, 6, 0), At(2024, 3, 5, 6, 0)},
        // weekly from Monday 06:00 (2024-03-04 is a Monday)
        {18, 6, 0, 1, At(2024, 3, 4, 5, 0), At(2024, 2, 26, 6, 0), At(2024, 3, 4, 6, 0)},
        {18, 6, 0, 1, At(2024, 3, 4, 7, 0), At(2024, 3, 4, 6, 0), At(2024, 3, 11, 6, 0)},
        {18, 6, 0, 1, At(2024, 3, 7, 12, 0), At(2024, 3, 4, 6, 0), At(2024, 3, 11, 6, 0)},
        {18, 6, 0, 9, At(2024, 3, 7, 12, 0), At(2024, 3, 7, 6, 0), At(2024, 3, 14, 6, 0)},    // no first day
        {18, 0, 0, 0, At(1950, 6, 15, 12, 0), At(1950, 6, 11, 0, 0), At(1950, 6, 18, 0, 0)},  // any date
        // monthly
        {19, 6, 0, 7, At(2024, 1, 1, 0, 30), At(2023, 12, 1, 6, 0), At(2024, 1, 1, 6, 0)},
        {19, 6, 0, 7, At(2024, 2, 29, 23, 0), At(2024, 2, 1, 6, 0), At(2024, 3, 1, 6, 0)},
        {19, 0, 0, 7, At(2024, 12, 31, 23, 0), At(2024, 12, 1, 0, 0), At(2025, 1, 1, 0, 0)},
        // yearly
        {20, 6, 0, 7, At(2024, 1, 1, 5, 0), At(2023, 1, 1, 6, 0), At(2024, 1, 1, 6, 0)},
        {20, 6, 0, 7, At(2024, 7, 1, 0, 0), At(2024, 1, 1, 6, 0), At(2025, 1, 1, 6, 0)},
        // a synchronisation time outside the day counts as midnight
        {17, 25, 61, 7, At(2024, 3, 4, 5, 0), At(2024, 3, 4, 0, 0), At(2024, 3, 5, 0, 0)},
    };
    for (const Case& c : cases) {
        TAnalysisSettings s;
        s.syncHour = c.syncHour;
        s.syncMinute = c.syncMinute;
        s.firstDayOfWeek = c.firstDay;
        std::uint64_t start = 0, end = 0;
        // The limits mean nothing after a refusal, so the test stops here instead of comparing
        // them.
        ASSERT_TRUE(ComputeAnalysisPeriod(s, c.mode, c.t, start, end));
        EXPECT_EQ(start, c.start) << "mode " << c.mode << " t " << c.t;
        EXPECT_EQ(end, c.end) << "mode " << c.mode << " t " << c.t;
    }
    // Marker values: modes just outside 2 to 20, and one far outside, must be refused with both
    // outputs left as they were.
    std::uint64_t start = 7, end = 8;
    for (std::uint32_t mode : {0u, 1u, 21u, 1000u}) {
        EXPECT_FALSE(ComputeAnalysisPeriod(TAnalysisSettings{}, mode, At(2024, 1, 1, 0, 0), start, end));
    }
    EXPECT_EQ(start, 7u);
    EXPECT_EQ(end, 8u);
}

TEST(MeasLinearisation, Evaluate) {
    CLinearisation table;
    EXPECT_EQ(table.Evaluate(3.5f), 3.5f);  // no points: unchanged
    table.SetPoint(0, 0.0f, 0.0f);
    table.SetPoint(1, 10.0f, 100.0f);
    table.SetCount(1);
    EXPECT_EQ(table.Evaluate(3.5f), 3.5f);  // one point: unchanged
    // Changing the count keeps the stored points, so both points set above come into use here.
    table.SetCount(2);
    struct Case {
        float in, out;
    };
    // The line through the two points has slope 10 and continues past both ends: -1 gives -10 and
    // 12 gives 120.
    for (Case c : {Case{5, 50}, Case{-1, -10}, Case{12, 120}, Case{10, 100}, Case{0, 0}}) {
        EXPECT_FLOAT_EQ(table.Evaluate(c.in), c.out) << c.in;
    }
    // A count above the 32 points of the table is not clamped; it leaves the table empty.
    table.SetCount(33);
    EXPECT_EQ(table.GetCount(), 0);
    table.SetPoint(32, 1.0f, 1.0f);  // ignored, no write past the table

    CLinearisation steps;  // equal x at both ends
    const float xs[] = {0, 0, 5, 10, 10};
    const float ys[] = {1, 2, 3, 4, 5};
    for (std::uint16_t i = 0; i < 5; ++i) steps.SetPoint(i, xs[i], ys[i]);
    steps.SetCount(5);
    // The outer segments have no width and so no slope to extend. Inputs beyond them hold the end
    // values, 1 on the left and 5 on the right.
    EXPECT_EQ(steps.Evaluate(-3.0f), 1.0f);
    EXPECT_EQ(steps.Evaluate(10.0f), 5.0f);
    EXPECT_EQ(steps.Evaluate(20.0f), 5.0f);
    // Halfway between (5, 3) and (10, 4): 3 + 2.5 / 5 * 1 = 3.5.
    EXPECT_FLOAT_EQ(steps.Evaluate(7.5f), 3.5f);
    EXPECT_FLOAT_EQ(steps.Evaluate(5.0f), 3.0f);  // a point's x falls into the segment it starts
}

// The analysis data works directly on the block given to it, so the block must be declared first:
// members are initialised in order of declaration. Expected addresses are counted from store,
// 12752 bytes into the block.
class MeasAnalysisData : public ::testing::Test {
protected:
    std::vector<std::uint8_t> block = std::vector<std::uint8_t>(69240);
    CAnalysisData data{block.data()};
    std::uint8_t* store = block.data() + 12752;
};

// Pins the byte layout. Each of the four periods takes 6992 bytes, and the last results follow the
// live ones at 4 * 6992 = 27968. Analog entries are 80 bytes from offset 48, so entry 5 lies at 48
// + 400, and the digital entries start after 40 of them, at 3248.
TEST_F(MeasAnalysisData, Addresses) {
    EXPECT_EQ(data.GetAnalogEntry(5, 0, 0), store + 48 + 400);
    // The last result of a period has no address until that period has been sent once; the same
    // call succeeds after SendAnalysis below.
    EXPECT_EQ(data.GetDigitalEntry(0, 3, 1), nullptr);
    EXPECT_EQ(data.GetAnalogEntry(40, 0, 0), nullptr);
    EXPECT_EQ(data.GetLimitEntry(99, 3, 0), store + 3 * 6992 + 4344 + 99 * 24);
    EXPECT_EQ(data.GetPeriodHeader(4, 0), nullptr);
    EXPECT_EQ(data.GetPeriodHeader(-1, 0), nullptr);
    data.SendAnalysis(3, 1);
    EXPECT_EQ(data.GetDigitalEntry(0, 3, 1), store + 27968 + 3 * 6992 + 3248);
    EXPECT_EQ(data.GetMathEntry(0, 3, 2), nullptr);
}

// The last argument of GetAnalysisBlock selects the live block with 0 and the last result with 1.
TEST_F(MeasAnalysisData, SendKeepsTheLastResultAndSendsIt) {
    RecordingReceiver memory;
    data.SendAnalysis(1, 100);  // no receiver: copied, not sent
    EXPECT_EQ(meas::LoadField<std::uint16_t>(store + 27968 + 6992), 1);
    data.LinkItsIMemory(&memory);
    std::uint8_t* live = data.GetAnalysisBlock(1, 0);
    // A marker in the live block, which must turn up both in the kept result and in the event.
    live[100] = 0xAB;
    data.SendAnalysis(1, 200);
    EXPECT_EQ(meas::LoadField<std::uint16_t>(store + 27968 + 6992), 1);
    EXPECT_EQ(data.GetAnalysisBlock(1, 1)[100], 0xAB);
    const auto* e = memory.Last<evAddAnalysis>();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->time, 200u);
    EXPECT_EQ(e->analysisKind, 1u);
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(e->analysis)[100], 0xAB);
    // The count covers both sends, so the first one, made before the receiver was linked, was not
    // delivered later.
    EXPECT_EQ(memory.ReceivedCount(), 1u);
}

// Slot numbers must carry over to entry numbers unchanged, which the first and last slots check
// with different values.
TEST(MeasGroupSink, EventsCarryTheRecordLayout) {
    RecordingReceiver memory;
    GroupStorageEventSink sink(&memory);
    vt::storage::TGroupRecordValues values;
    values.slot[0] = {1.5f, 2.5f, 0x84};
    values.slot[7] = {-3.0f, 0.0f, 7};
    sink.AddData(1234, 1, 4, values);
    const auto* data = memory.Last<evAddData>();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->time, 1234u);
    EXPECT_EQ(data->recordStatus, 1);
    EXPECT_EQ(data->group, 4);
    EXPECT_EQ(data->record.entries[0].value, 1.5f);
    EXPECT_EQ(data->record.entries[0].secondValue, 2.5f);
    EXPECT_EQ(data->record.entries[0].status, 0x84);
    EXPECT_EQ(data->record.entries[7].value, -3.0f);

    vt::storage::TSampleBlock samples;
    samples.count = 10;
    samples.firstIndex = 0;
    // Value and status differ between neighbouring samples and slots, so swapped indices would
    // show up in the comparison.
    for (int s = 0; s < 10; ++s)
        for (int k = 0; k < 8; ++k) samples.sample[s][k] = {float(s * 10 + k), 0.0f, std::uint8_t(s + k)};
    sink.AddDataHS(99, 0, 9, samples);
    const auto* hs = memory.Last<evAddDataHS>();
    ASSERT_NE(hs, nullptr);
    static_assert(sizeof(hs->record) == 964);
    // The record is 4 + 10 * 8 * 12 = 964 bytes: the sample count in byte 0, then 12 bytes per
    // entry with the value at 0 and the status at 8. Sample 2, slot 3 starts at 4 + 12 * 19 = 232
    // with value 23.0, and its status 5 is at 240.
    std::uint8_t expected[964] = {};
    expected[0] = 10;
    for (int s = 0; s < 10; ++s) {
        for (int k = 0; k < 8; ++k) {
            const float v = float(s * 10 + k);
            std::memcpy(expected + 4 + 12 * (8 * s + k), &v, 4);
            expected[4 + 12 * (8 * s + k) + 8] = std::uint8_t(s + k);
        }
    }
    // Comparing whole records also requires the unused bytes to be zero, not just the fields to
    // match.
    EXPECT_EQ(std::memcmp(hs->record, expected, 964), 0);
    EXPECT_EQ(hs->group, 9);

    GroupStorageEventSink none;  // no memory: nothing sent, nothing leaked
    none.AddData(1, 0, 0, values);
    none.AddDataHS(1, 0, 0, samples);
}

}  // namespace
