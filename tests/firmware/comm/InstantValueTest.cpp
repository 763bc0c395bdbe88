// The instant values: the items and groups the manager builds from the setup,
// their lines, and the refresh period that grows while nobody asks.

#include <string>
#include <vector>

#include "firmware/core/Events.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "tests/firmware/comm/CommTestSupport.hpp"

namespace {

using commtest::CommFixture;

// One expected or actual item. The tests fill it by braced lists, so the order of the fields must
// match the rows written out below.
struct ItemRow {
    std::string id;
    char letter;
    std::uint16_t number;
    std::uint32_t kind;
    std::uint32_t selector;
    std::uint32_t interval;
    std::string unit;
};

class InstantValueTest : public CommFixture {
protected:
    // Reads items from index 0 until GetItem refuses an index, which gives them in the order the
    // builder added them.
    std::vector<ItemRow> Rows() {
        std::vector<ItemRow> rows;
        CInstantValueItem item;
        for (std::uint16_t i = 0; manager->GetInstantValue()->GetItem(i, item); ++i)
            rows.push_back(
                {item.id, item.typeLetter, item.number, item.kind, item.selector, item.intervalCode, item.unit});
        return rows;
    }
    // Makes the manager the first time and just rebuilds afterwards, so a test can change the
    // setup and call this again in a loop. Init replaces the earlier items.
    void Build() {
        if (manager == nullptr) Make();
        manager->Init(1);
    }
    CInstantValue* Service() { return manager->GetInstantValue(); }
};

void ExpectRows(const std::vector<ItemRow>& actual, const std::vector<ItemRow>& expected) {
    // Leaves this function when the counts differ, so the loop cannot read past the shorter list;
    // the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(actual[i].id, expected[i].id);
        EXPECT_EQ(actual[i].letter, expected[i].letter);
        EXPECT_EQ(actual[i].number, expected[i].number);
        EXPECT_EQ(actual[i].kind, expected[i].kind);
        EXPECT_EQ(actual[i].selector, expected[i].selector);
        EXPECT_EQ(actual[i].interval, expected[i].interval);
        EXPECT_EQ(actual[i].unit, expected[i].unit);
    }
}

// The expected ids join a prefix, an analysis digit or T for the total, and the channel index from
// 0: ANL12 is analysis 1 of analog channel 3. The underscore keeps DIG_13, the state of digital
// channel 14, apart from DIG13, analysis 1 of digital channel 4. Numbers run through all channel
// types: analog from 1, digital from 41, math from 55, so digital channel 14 is 41 + 13 = 54.
TEST_F(InstantValueTest, TheBuilderTurnsChannelsIntoItemsInOrder) {
    // Analyses 1 (every 1 min) and 3 (daily) are active.
    Set("ANALYSE1", 0, 2);
    Set("ANALYSE3", 0, 17);
    // Analog channel 3: a 4-20 mA value with integration.
    AnalogOn(2);
    Set("A_INTEGR", 2, 1);
    SetText("A_DIM", 2, u"bar");
    SetText("A_I_DIM", 2, u"m3");
    // Analog channel 5: a pulse counter that shows its value too; channel 6 only counts.
    Set("A_SIGNAL", 4, 5);
    Set("A_SIGRNG", 4, 1);
    // Mode 6 gives the value item ANLG4 besides the analyses and the total; mode 1 on the next
    // channel leaves the value item out.
    Set("A_MODE", 4, 6);
    SetText("A_DIM_Z", 4, u"pul");
    Set("A_SIGNAL", 5, 5);
    Set("A_SIGRNG", 5, 1);
    Set("A_MODE", 5, 1);
    // An analog channel with a signal but no range gives nothing.
    Set("A_SIGNAL", 6, 1);
    Set("A_SIGRNG", 6, 0);
    // Digital channels: 1 control input, 2 and 3 functions 0 and 7 (nothing),
    // 4 event + operating time, 14 control input.
    Set("D_SIGNAL", 0, 1);
    Set("D_FKT", 0, 1);
    Set("D_SIGNAL", 1, 0);
    Set("D_SIGNAL", 2, 7);
    Set("D_SIGNAL", 3, 5);
    Set("D_FKT", 3, 5);
    Set("D_SIGNAL", 13, 1);
    Set("D_FKT", 13, 1);
    // Math channels: 1 a value without integration, 2 a state, 8 a counter.
    Set("M_FKT", 0, 1);
    Set("M_RESULT", 0, 0);
    Set("M_FKT", 1, 1);
    Set("M_RESULT", 1, 1);
    Set("M_FKT", 7, 1);
    // A counter gets its analysis and total items but no item for the value itself, unlike the two
    // math channels before it.
    Set("M_RESULT", 7, 2);
    Build();

    ExpectRows(
        Rows(),
        {
            {"ANLG2", 'A', 3, 0, 1, 0, "bar"}, {"ANL12", 'M', 3, 0, 5, 5, "m3"},  {"ANL32", 'M', 3, 0, 7, 6, "m3"},
            {"ANLT2", 'M', 3, 0, 9, 11, "m3"}, {"ANLG4", 'A', 5, 0, 1, 0, "%"},   {"ANL14", 'M', 5, 0, 5, 5, "pul"},
            {"ANL34", 'M', 5, 0, 7, 6, "pul"}, {"ANLT4", 'M', 5, 0, 9, 11, " "},  {"ANL15", 'M', 6, 0, 5, 5, "%"},
            {"ANL35", 'M', 6, 0, 7, 6, "%"},   {"ANLT5", 'M', 6, 0, 9, 11, " "},  {"DIG_0", 'D', 41, 1, 1, 0, " "},
            {"DIG_3", 'D', 44, 1, 1, 0, " "},  {"DIG13", 'B', 44, 1, 5, 5, " "},  {"DIG33", 'B', 44, 1, 7, 6, " "},
            {"DIGT3", 'B', 44, 1, 9, 11, " "}, {"DIG_13", 'D', 54, 1, 1, 0, " "}, {"MATH0", 'A', 55, 2, 1, 0, "%"},
            {"MAT_1", 'D', 56, 3, 1, 0, "%"},  {"MAT17", 'D', 62, 3, 5, 5, "%"},  {"MAT37", 'D', 62, 3, 7, 6, "%"},
            {"MATT7", 'D', 62, 3, 9, 11, "%"},
        });
    // The answer is the digit 0 for success followed by the count, here 22.
    EXPECT_EQ(Ask("MANZ"), "022");
}

TEST_F(InstantValueTest, TypeLettersFollowKindSelectorAndFunction) {
    // The letters PC software has always received: counters and totals of
    // math channels (function 1) and quantity-from-time totals read 'D'.
    Set("ANALYSE2", 0, 3);
    const struct {
        std::uint32_t signal;
        // The first and last rows share signal 3, yet function 3 gives M and function 1 gives D:
        // there the letter follows the function.
        std::uint32_t function;
        std::vector<char> letters;  // DIG2x, DIGTx
    } rows[] = {{3, 3, {'M', 'M'}}, {4, 4, {'B', 'B'}}, {6, 6, {'D', 'D'}}, {3, 1, {'D', 'D'}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.signal * 10 + row.function);
        Set("D_SIGNAL", 0, row.signal);
        Set("D_FKT", 0, row.function);
        Build();
        std::vector<char> letters;
        for (const ItemRow& r : Rows()) letters.push_back(r.letter);
        EXPECT_EQ(letters, row.letters);
    }
}

TEST_F(InstantValueTest, IntervalCodesFollowTheAnalysisSettings) {
    AnalogOn(0);
    Set("A_INTEGR", 0, 1);
    // Pairs of analysis setting and expected code. 2 and 16 are both ends of a range that shares
    // code 5; setting 1 is external control, 11 plus the analysis number, so 12 for analysis 1.
    const std::pair<std::uint32_t, std::uint32_t> rows[] = {{1, 12},  {2, 5},  {16, 5}, {17, 6},
                                                            {18, 10}, {19, 7}, {20, 8}, {21, 5}};
    for (const auto& [setting, code] : rows) {
        SCOPED_TRACE(setting);
        Set("ANALYSE1", 0, setting);
        Build();
        const std::vector<ItemRow> items = Rows();
        // The value, the analysis and the total; the interval under test belongs to the middle
        // one.
        ASSERT_EQ(items.size(), 3u);
        EXPECT_EQ(items[1].id, "ANL10");
        EXPECT_EQ(items[1].interval, code);
    }
    // Analysis 4 externally controlled: 11 + 4.
    Set("ANALYSE1", 0, 0);
    Set("ANALYSE4", 0, 1);
    Build();
    ASSERT_EQ(Rows().size(), 3u);
    EXPECT_EQ(Rows()[1].interval, 15u);
}

TEST_F(InstantValueTest, GroupsTakeEachChannelOnceWithItsItemsInIndexOrder) {
    Set("ANALYSE1", 0, 2);
    for (std::uint16_t c : {4, 6}) {
        AnalogOn(c);
        Set("A_INTEGR", c, 1);
    }
    AnalogOn(0);
    // Channel numbers count from 1 and 0 is an empty slot. The second 5 is a duplicate, so
    // channels 5 and 7 remain.
    const std::uint16_t selections[8] = {5, 5, 0, 7, 0, 0, 0, 0};
    const char* slots[8] = {"GRPBLUE", "GRPBLACK", "GRPRED", "GRPGREEN", "GRPVIOLT", "GRPORANG", "GRPCYAN", "GRPBRWN"};
    for (int k = 0; k < 8; ++k) Set(slots[k], 2, selections[k]);
    Set("GRPBLUE", 0, 1);
    // Channel 41 is the first digital one. It is not switched on here, yet the group still lists
    // it, as the MGROUP0 answer shows.
    Set("GRPBLACK", 0, 41);
    Build();

    EXPECT_EQ(Ask("MGANZ"), "02");
    TInstantValueGroup group;
    ASSERT_TRUE(Service()->GetGroup(1, group));
    // The second group with channels is setup group 3: empty groups are skipped in the index,
    // while number keeps the setup instance from 0.
    EXPECT_EQ(group.number, 2);
    ASSERT_EQ(group.channelCount, 2);
    EXPECT_EQ(group.channels[0], 5);
    EXPECT_EQ(group.channels[1], 7);
    // Items: 0 ANLG0, 1-3 channel 5, 4-6 channel 7.
    ASSERT_EQ(group.itemCount, 6);
    EXPECT_EQ(std::vector<std::uint16_t>(group.items, group.items + 6), (std::vector<std::uint16_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Ask("MGROUP0"), "00;Group 1;2;1;41;");
    EXPECT_EQ(Ask("MGROUP1"), "02;Group 3;2;5;7;");
    EXPECT_FALSE(Service()->GetGroup(2, group));
}

TEST_F(InstantValueTest, AFullItemArrayDropsFurtherItems) {
    Make();
    CInstantValue* service = Service();
    const std::uint32_t analyses[4] = {};
    // Room for a single item, so the second AddItem below has to be dropped without disturbing the
    // first.
    service->ResetItems(1, analyses);
    service->AddItem(0, 1, 0, u"One", u"", 0, "ANLG", 1, u"", 0.0f, 1.0f, 0, u"", u"");
    service->AddItem(1, 2, 0, u"Two", u"", 0, "ANLG", 1, u"", 0.0f, 1.0f, 0, u"", u"");
    EXPECT_EQ(service->GetItemCount(), 1);
    EXPECT_EQ(Ask("M0ANLG1"), "9");
    EXPECT_EQ(Ask("MCH1"), "9");
}

TEST_F(InstantValueTest, ItemLinesNameTheItemAndItsRange) {
    AnalogOn(0);
    SetText("A_DIM", 0, u"%");
    Set("A_KOMMA", 0, 1);
    Set("A_ZOOM_L", 0, 0);
    Set("A_ZOOM_H", 0, 100);
    Set("D_SIGNAL", 0, 1);
    Set("D_FKT", 0, 1);
    SetText("D_LOW", 0, u"closed");
    SetText("D_HIGH", 0, u"open");
    Build();
    // After the success digit and type letter come name and unit, then among others the request
    // that reads the value, the zoom range with one decimal from A_KOMMA, and the channel number.
    EXPECT_EQ(Ask("MCH0"), "0A;Analog 1;%;1;M0ANLG0;0; ;0.0;100.0;1;");
    // A digital channel gives its low and high texts where the analog one gives its range; an
    // empty unit is sent as a blank.
    EXPECT_EQ(Ask("MCH1"), "0D;Digital 1; ;1;M0DIG_0;0; ;closed;open;41;");
}

TEST_F(InstantValueTest, ValueLinesCarryTheStatusAndLimitDigits) {
    AnalogOn(0);
    Set("A_KOMMA", 0, 1);
    Build();
    // A line is a leading digit, the value or a filler, and a limit digit: 12.5 with status 0
    // gives 0, then 12,5, then 0. The low three bits pick the filler, and bits 8 and 16 the last
    // digit: 8 gives 2, 16 gives 3, both together (24) give 1. So 8 | 2 is the filler of status 2
    // ending in 2.
    const struct {
        std::uint16_t status;
        std::string line;
    } rows[] = {
        {0, "012,50"},    {1, "1- - - -0"}, {2, "2^^^^^^^0"}, {3, "4vvvvvvv0"}, {4, "3*******0"}, {5, "3*******0"},
        {6, "3*******0"}, {7, "000"},       {8, "012,52"},    {16, "012,53"},   {24, "012,51"},   {8 | 2, "2^^^^^^^2"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.status);
        measurement.Set(0, 0, 1, 12.5, row.status);
        // The new table entry reaches the item through a refresh, so this has to come before the
        // query.
        Service()->Refresh();
        EXPECT_EQ(Ask("M0ANLG0"), row.line);
    }
}

TEST_F(InstantValueTest, DigitalValuesAreStatesOrTexts) {
    Set("ANALYSE1", 0, 2);
    Set("D_SIGNAL", 0, 1);
    Set("D_FKT", 0, 1);
    SetText("D_LOW", 0, u"closed");
    SetText("D_HIGH", 0, u"open");
    Set("D_SIGNAL", 1, 4);
    Set("D_FKT", 1, 4);
    Set("D_KOMMA", 1, 1);
    Build();
    measurement.Set(1, 0, 1, 0.7, 0);
    measurement.Set(1, 1, 5, 3725.0, 8);
    Service()->Refresh();
    EXPECT_EQ(Ask("M0DIG_0"), "01");
    char text[IInstantValue::kLineSize];
    // Preset to a value the measurement never returns here, so the 0 below proves that the call
    // wrote it.
    std::uint16_t status = 99;
    ASSERT_TRUE(Service()->GetValueText(0, text, sizeof text, &status, true));
    EXPECT_STREQ(text, "open");
    EXPECT_EQ(status, 0);
    // The state needs more than one half: 0.7 read as 1, while exactly 0.5 reads as 0.
    measurement.Set(1, 0, 1, 0.5, 0);
    Service()->Refresh();
    EXPECT_EQ(Ask("M0DIG_0"), "00");
    ASSERT_TRUE(Service()->GetValueText(0, text, sizeof text, &status, true));
    EXPECT_STREQ(text, "closed");
    // An operating time: seconds with decimals in the line, hours with texts.
    EXPECT_EQ(Ask("M0DIG11"), "03725,02");
    ASSERT_TRUE(Service()->GetValueText(1, text, sizeof text, &status, true));
    EXPECT_STREQ(text, "1h02:05");
    // The items are the state, the analysis and the total, so index 3 is the first one past the
    // end.
    EXPECT_FALSE(Service()->GetValueText(3, text, sizeof text, &status, true));
}

TEST_F(InstantValueTest, ThePeriodGrowsWhileNobodyAsksAndTheRightQueriesBringItBack) {
    AnalogOn(0);
    Set("GRPBLUE", 0, 1);
    Build();
    CInstantValue* service = Service();
    // Steps at 60, 120 and 240 idle refreshes.
    for (int i = 0; i < 60; ++i) service->Refresh();
    EXPECT_EQ(service->GetPeriod(), 1000u);
    // The step comes with the refresh after the limit: 60 leave the period at 1 s and the 61st
    // raises it to 10 s. The loops below continue the same count to 121 and 241.
    service->Refresh();
    EXPECT_EQ(service->GetPeriod(), 10000u);
    for (int i = 61; i < 121; ++i) service->Refresh();
    EXPECT_EQ(service->GetPeriod(), 60000u);
    for (int i = 121; i < 241; ++i) service->Refresh();
    EXPECT_EQ(service->GetPeriod(), 600000u);

    // Queries that do not find their item or check a number leave it.
    for (const char* request : {"MCH0", "MGROUP0", "M0NONE0", "MCH5"}) {
        Ask(request);
        EXPECT_EQ(service->GetPeriod(), 600000u) << request;
    }
    for (const char* request : {"MANZ", "MGANZ", "M0ANLG0"}) {
        // A successful query sets the idle count to 0, so the full 241 refreshes are needed to
        // reach the longest period again.
        for (int i = 0; i < 241; ++i) service->Refresh();
        ASSERT_EQ(service->GetPeriod(), 600000u);
        Ask(request);
        EXPECT_EQ(service->GetPeriod(), 1000u) << request;
        EXPECT_EQ(service->GetIdleCount(), 0u) << request;
    }
}

TEST_F(InstantValueTest, TheRefreshTimerRestartsAtTheNewPeriodAfterAQuery) {
    AnalogOn(0);
    Build();
    CInstantValue* service = Service();
    ASSERT_TRUE(service->GenerateDefaultEvent(new evStartInstantValue()));
    fwtest::PumpMainThread();
    ASSERT_EQ(service->GetState(), CInstantValue::kRefreshing);
    // 241 refreshes in all: the first at the start, then one a period.
    for (int i = 0; i < 100000 && service->GetPeriod() != 600000u; ++i) commtest::Advance(100);
    ASSERT_EQ(service->GetPeriod(), 600000u);
    const std::uint32_t idle = service->GetIdleCount();
    EXPECT_EQ(idle, 241u);
    // After "MANZ" the next refresh comes a second later, not ten minutes.
    EXPECT_EQ(Ask("MANZ"), "01");
    // Lets the main thread handle what the query queued, before time moves on.
    fwtest::PumpMainThread();
    // Long enough for one refresh at the 1 s period and too short for a second, so the idle count
    // goes from 0 to 1.
    commtest::Advance(1100);
    EXPECT_EQ(service->GetIdleCount(), 1u);

    // A stop answers the manager; the service takes no refresh after it.
    ASSERT_TRUE(service->GenerateDefaultEvent(new evStopInstantValue()));
    fwtest::PumpMainThread();
    EXPECT_EQ(service->GetState(), CInstantValue::kIdle);
    // Two seconds would bring further refreshes if the timer still ran; the count must stay at 1.
    commtest::Advance(2000);
    EXPECT_EQ(service->GetIdleCount(), 1u);
}

TEST_F(InstantValueTest, NoChannelMeansNoItems) {
    Build();
    // A count of zero is a valid answer, 0 for success and then 0, whereas asking for a single
    // item or group gives the error answer 9.
    EXPECT_EQ(Ask("MANZ"), "00");
    EXPECT_EQ(Ask("MGANZ"), "00");
    for (const char* request : {"M0ANLG0", "M0", "MCH0", "MGROUP0"}) EXPECT_EQ(Ask(request), "9") << request;
}

TEST_F(InstantValueTest, MeasuredValueCommandsCheckTheirFields) {
    AnalogOn(0);
    Set("GRPBLUE", 0, 1);
    Build();
    measurement.Set(0, 0, 1, 42.0, 0);
    Service()->Refresh();
    EXPECT_EQ(Ask("MANZ"), "01");
    EXPECT_EQ(Ask("M0ANLG0"), "042,00");
    // Covers indexes past the end, a sign, a letter, a blank, a missing number, a number too large
    // for 32 bits, extra fields, lower case and trailing characters. None may be read as the valid
    // request it resembles.
    for (const char* request : {"MCH1", "MCH-1", "MCHx", "MCH", "MCH0;0", "MCH 0", "MCH99999999999", "MGROUP1",
                                "MGROUP", "MGROUP0;1", "M0ANLG0;x", "M0anlg0", "M0ANLG", "MANZ1"})
        EXPECT_EQ(Ask(request), "9") << request;
    // Without the instant values every one answers "9".
    CCmdInterpreter alone(nullptr);
    char answer[AnswerWriter::kBufferSize];
    for (const char* request : {"M0ANLG0", "MANZ", "MCH0", "MGANZ", "MGROUP0"}) {
        // Dispatch fills the buffer and returns the length while the arguments are evaluated,
        // before the string copies from it.
        const std::string text(answer, alone.Dispatch(request, std::strlen(request), answer, sizeof answer));
        EXPECT_EQ(text, "9") << request;
    }
}

}  // namespace
