// The measured-value boxes: value texts by kind, error code and mode, the
// status and mode symbols, the font choice with the real font metrics, the
// mode cycle's timing and the value column of the bar-graph screen.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "firmware/screens/CActValueCurves.hpp"
#include "firmware/screens/CActValueDigital.hpp"
#include "firmware/screens/CDispBargraph.hpp"
#include "firmware/screens/DispTestSupport.hpp"

namespace {

using Disp = CDispBasicWindow;

// The tests set up a value box for one channel, place a value and a status in the fake measurement
// and read back the text, symbols, band, font and mode the box has chosen. SetUpBox has to come
// before Show, since it binds the box to its channel and slot; the set-up already runs one update.
// The chart's box is tested with the same data but can be frozen on a given value. A second
// fixture checks how the bar-graph screen divides its column among the boxes.
class ValueBoxTest : public DispTest {
protected:
    CActValueDigital box{&format, true};
    TDispSlot slot;

    ValueBoxTest() { box.SetMeasurement(&measurement); }
    // Channel 1 of the given spec in a box of the given size and slot mode.
    void SetUpBox(const ChannelSpec& spec, int32_t mode, int width = 220, int height = 141) {
        // The 3 is the number under which the measurement knows this channel, and Show has to use
        // the same one. The slot counts channels from 1, so its channel 1 is record 0.
        Channel(0, spec, 3);
        slot.channel = 1;
        slot.mode = mode;
        // The right and bottom edges of an area belong to it, hence the - 1: a box 220 wide runs
        // from 580 to 799.
        box.SetupLayout(GuiArea(580, 27, 580 + width - 1, 27 + height - 1), Disp::ChannelRecord(0), &slot,
                        &Disp::CounterSettings(), 60, 20, 9, 0);
    }
    void Show(int32_t kind, uint32_t mode, double value, uint16_t status) {
        // The measurement keeps a value for each mode, so the mode given here has to be the one
        // the box is showing.
        measurement.SetActValue(static_cast<uint32_t>(kind), 3, mode, value, status);
        box.Update();
    }
};

TEST_F(ValueBoxTest, FontChoiceFollowsTheBoxSizeWithTheRealFontMetrics) {
    struct Case {
        int width, height, font;
    };
    // The pairs sit on both sides of each limit. Font 3 needs 151 by 104 pixels, font 2 a height
    // of 64 and font 1 at least 47 by 50; whatever is smaller gets font 0.
    const std::vector<Case> cases = {
        {220, 424, 3}, {220, 60, 1}, {220, 104, 3}, {220, 103, 2}, {151, 104, 3}, {150, 104, 2},
        {220, 64, 2},  {220, 63, 1}, {220, 50, 1},  {220, 49, 0},  {46, 60, 0},   {47, 60, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CActValue::ChooseFont(c.width, c.height), c.font) << c.width << " x " << c.height;
        SetUpBox(ChannelSpec{}, 1, c.width, c.height);
        EXPECT_EQ(box.FontIndex(), c.font) << c.width << " x " << c.height;
    }
}

TEST_F(ValueBoxTest, ValueTextLetterAndBandByErrorCode) {
    struct Case {
        uint16_t status;
        std::u16string text, symbols;
        bool normalBand;
    };
    // The low three bits hold the error code, so 0x82 reads like 2, and 0x80 alone changes
    // nothing. Code 6 keeps the value but marks it with F. Code 7 leaves text and symbols empty
    // and still has the normal band. The diagnostic bit 0x40 keeps the value too, yet takes the
    // normal band away.
    const std::vector<Case> cases = {
        {0, u"12,5", u"", true},           {1, u"- - - -", u"F", false},
        {2, u"^^^^^^^", u"M", false},      {3, u"vvvvvvv", u"M", false},
        {4, u"*******", u"F", false},      {5, u"*******", u"F", false},
        {6, u"12,5", u"F", false},         {7, u"", u"", true},
        {0x80, u"12,5", u"", true},        {0x82, u"^^^^^^^", u"M", false},
        {0x40, u"12,5", u"\uE105", false},
    };
    SetUpBox(ChannelSpec{}, 1);
    for (const Case& c : cases) {
        Show(0, 1, 12.5, c.status);
        EXPECT_EQ(std::u16string(box.ValueText()), c.text) << c.status;
        EXPECT_EQ(std::u16string(box.StatusSymbols()), c.symbols) << c.status;
        EXPECT_EQ(box.NormalBand(), c.normalBand) << c.status;
    }
}

TEST_F(ValueBoxTest, BinaryChannelsShowTheirStateTexts) {
    ChannelSpec door;
    door.kind = 1;
    door.onText = u"Open";
    door.offText = u"Shut";
    SetUpBox(door, 1);
    struct Case {
        double value;
        uint16_t status;
        std::u16string text;
    };
    // A value has to be above 0.5 to count as on, so 0.5 itself is "Shut". With an error code the
    // text is empty; 0x42 is code 2 together with a diagnostic bit.
    for (const Case& c : {Case{0.6, 0, u"Open"}, Case{0.5, 0, u"Shut"}, Case{1.0, 3, u""}, Case{1.0, 0x42, u""}}) {
        Show(1, 1, c.value, c.status);
        EXPECT_EQ(std::u16string(box.ValueText()), c.text) << c.value << "/" << c.status;
        EXPECT_EQ(std::u16string(box.StatusSymbols()).find_first_of(u"FM"), std::u16string::npos);
        EXPECT_TRUE(box.NormalBand());  // the state texts never show the alarm band
    }
    // A counter of a binary channel is a number; as a duration hours, minutes, seconds.
    door.showsCounters = true;
    door.decimals = 0;
    // Mode 9 is the total quantity. It is formatted as a number with the channel's decimals, here
    // none.
    SetUpBox(door, 9);
    Show(1, 9, 42, 0);
    EXPECT_EQ(std::u16string(box.ValueText()), u"42");
    door.duration = true;
    SetUpBox(door, 9);
    Show(1, 9, 3725, 0);
    EXPECT_EQ(std::u16string(box.ValueText()), u"1h02:05");
}

TEST_F(ValueBoxTest, StatusSymbolsByDiagnosticBits) {
    struct Case {
        uint16_t status;
        char16_t symbol;
    };
    SetUpBox(ChannelSpec{}, 1);
    for (const Case& c : {Case{0x40, u'\uE105'}, Case{0x20, u'\uE104'}, Case{0x08, u'\uE102'}, Case{0x10, u'\uE103'},
                          Case{0x48, u'\uE005'}, Case{0x78, u'\uE005'}, Case{0x30, u'\uE005'}, Case{0x80, 0}}) {
        Show(0, 1, 1, c.status);
        EXPECT_EQ(box.StatusSymbols()[0], c.symbol) << c.status;
    }
}

TEST_F(ValueBoxTest, ModeSymbolsByModeAndPeriodCode) {
    struct Case {
        int32_t mode, code;
        char16_t symbol;
    };
    const std::vector<Case> cases = {
        {5, 1, u'\uE106'},
        {5, 7, u'\uE10A'},
        {5, 0x13, u'\uE10A'},
        {5, 0, 0},
        {6, 1, u'\uE107'},
        {7, 1, u'\uE108'},
        {8, 1, u'\uE109'},
        {6, 0x11, u'\uE10B'},
        {7, 0x12, u'\uE10C'},
        {8, 0x13, u'\uE10D'},
        {6, 0x14, u'\uE10E'},
        {6, 0, 0},
        {7, 2, 0},
        {8, 16, 0},
        {9, 0, u'\uE10F'},
        {1, 1, 0},
        {4, 1, 0},
    };
    ChannelSpec counting;
    counting.showsCounters = true;
    for (const Case& c : cases) {
        // All four analyses get the same code, so the case's mode alone decides which one is read.
        Disp::SetCounterSettings(c.code, c.code, c.code, c.code);
        SetUpBox(counting, c.mode);
        EXPECT_EQ(box.ModeSymbol(), c.symbol) << c.mode << "/" << c.code;
    }
}

TEST_F(ValueBoxTest, AutomaticModeCyclesValueAnalysesAndTotalWithItsTiming) {
    // Only analyses 1 and 3 have a code, so modes 6 and 8 are left out of the cycle.
    Disp::SetCounterSettings(3, 0, 0x11, 0);
    ChannelSpec counting;
    counting.showsCounters = true;
    counting.counterUnit = u"kWh";
    SetUpBox(counting, 11);  // the set-up's update is the first
    std::vector<uint32_t> modes = {box.CurrentMode()};
    for (int update = 2; update <= 32; ++update) {
        box.Update();
        modes.push_back(box.CurrentMode());
    }
    // value, analysis 1, value, analysis 3, value, total for 4, 4, 5, 4, 5, 4 updates, then value for 5.
    std::vector<uint32_t> want;
    // The counts add up to 32, the number of updates recorded. The first value phase is one update
    // shorter than the later ones, and the last pair shows the cycle starting again with analysis
    // 1.
    for (auto [mode, count] : {std::pair{1u, 4}, {5u, 4}, {1u, 5}, {7u, 4}, {1u, 5}, {9u, 4}, {1u, 5}, {5u, 1}})
        want.insert(want.end(), count, mode);
    EXPECT_EQ(modes, want);
    // Without values only the quantities; without counters only the value.
    counting.showsValue = false;
    SetUpBox(counting, 11);
    EXPECT_EQ(std::vector<uint32_t>(box.Modes(), box.Modes() + 3), (std::vector<uint32_t>{5, 7, 9}));
    SetUpBox(ChannelSpec{}, 11);
    // The list of modes ends with a 0, so the value is the only entry here.
    EXPECT_EQ(std::vector<uint32_t>(box.Modes(), box.Modes() + 2), (std::vector<uint32_t>{1, 0}));
}

TEST_F(ValueBoxTest, ValuesThatDoNotFitTakeSmallerFontsThenLoseTheUnitThenTheExponentForm) {
    ChannelSpec spec;
    spec.decimals = 2;
    spec.unit = u"mbar";
    SetUpBox(spec, 1, 220, 141);
    ASSERT_EQ(box.FontIndex(), 3);
    struct Case {
        double value;
        int font;
        bool unit;
        std::u16string text;
    };
    // The box tries its fonts from large to small with the unit, then without it, and changes to
    // the exponent form only when nothing fits. For 1e25 the shorter text then has room for the
    // unit again, in font 1. Values that are no numbers keep the largest font.
    const std::vector<Case> cases = {
        {1.5, 3, true, u"1,50"},
        {12345.67, 2, true, u"12345,67"},
        {123456789012.25, 1, true, u"123456789012,25"},
        {1e20, 0, false, u"100000000000000000000,00"},  // fits only without the unit
        {1e25, 1, true, u"1,00000E+25"},                // fits nowhere: exponent form with the unit
        {std::numeric_limits<double>::quiet_NaN(), 3, true, u"NAN"},
        {std::numeric_limits<double>::infinity(), 3, true, u"INF"},
        {-std::numeric_limits<double>::infinity(), 3, true, u"-INF"},
    };
    for (const Case& c : cases) {
        Show(0, 1, c.value, 0);
        const CActValue::Fit fit = box.FitValue();
        EXPECT_EQ(fit.font, c.font) << c.value;
        EXPECT_EQ(fit.unit, c.unit) << c.value;
        EXPECT_EQ(std::u16string(fit.text), c.text) << c.value;
        // The text never starts closer than 8 pixels to the left edge of the box at 580.
        EXPECT_GE(fit.x, 580 + 8) << c.value;
    }
}

TEST_F(ValueBoxTest, ChartBoxFrozenOnTheCursorShowsTheValueQuantity) {
    Disp::SetCounterSettings(1, 0, 0, 0);
    ChannelSpec counting;
    counting.showsCounters = true;
    counting.counterUnit = u"kWh";
    Channel(0, counting, 3);
    slot.channel = 1;
    slot.mode = 11;
    CActValueCurves chartBox(&format, true);
    chartBox.SetMeasurement(&measurement);
    chartBox.SetupLayout(GuiArea(580, 27, 799, 167), Disp::ChannelRecord(0), &slot, &Disp::CounterSettings(), 60, 20, 4,
                         0);
    // The set-up's update and these five make six. The value fills the first four, so the box is
    // in the second update of analysis 1.
    for (int i = 0; i < 5; ++i) chartBox.Update();
    ASSERT_EQ(chartBox.CurrentMode(), 5u);  // the live box shows analysis 1 now
    // The live quantity differs from the frozen value, so the checks below can tell which one is
    // shown.
    measurement.SetActValue(0, 3, 5, 99, 0);
    chartBox.SetFrozen(true, 17);
    EXPECT_TRUE(chartBox.IsFrozen());
    chartBox.SetValue(42.25, 0x40, false);
    // 42.25 lies exactly between two texts with one decimal and is rounded up to 42,3.
    EXPECT_EQ(std::u16string(chartBox.ValueText()), u"42,3");
    EXPECT_EQ(chartBox.ModeSymbol(), 0);
    for (int i = 0; i < 10; ++i) chartBox.Update();  // frozen: no fetch, no cycle
    EXPECT_EQ(std::u16string(chartBox.ValueText()), u"42,3");
    // Thawed: the live quantity again at once.
    chartBox.SetFrozen(false, 0);
    EXPECT_EQ(std::u16string(chartBox.ValueText()), u"99,0");
    EXPECT_EQ(chartBox.ModeSymbol(), u'\uE106');
    // A slot of counters only has no value quantity: frozen, it shows the
    // chart's value plainly, without symbol.
    slot.mode = 9;
    chartBox.SetupLayout(GuiArea(580, 27, 799, 167), Disp::ChannelRecord(0), &slot, &Disp::CounterSettings(), 60, 20, 4,
                         0);
    chartBox.SetFrozen(true, 0);
    chartBox.SetValue(5, 0, false);
    EXPECT_EQ(chartBox.ModeSymbol(), 0);
    EXPECT_EQ(std::u16string(chartBox.ValueText()), u"5,0");
}

// --- the value column of CDispWindow ---------------------------------------------

class ValueColumnTest : public DispTest {
protected:
    // The screen is never added to the presentation manager here, so the fixture can simply delete
    // it.
    CDispBargraph* screen = nullptr;
    void SetUp() override {
        screen = new CDispBargraph(0, 0, 800, 480, GuiFrame::Flat, &layout, "cDispBargraph", 0, nullptr);
    }
    void TearDown() override { delete screen; }
};

TEST_F(ValueColumnTest, BoxesShareTheColumnHeightFromTheTop) {
    EXPECT_EQ(screen->BoxColumn(), GuiArea(580, 27, 799, 450));
    EXPECT_EQ(screen->BarArea(), GuiArea(0, 27, 579, 450));
    struct Case {
        int boxes;
        std::vector<int> heights;
    };
    Channel(0, ChannelSpec{});
    // The column has 450 - 27 + 1 = 424 rows. Each box gets the whole part of the division and the
    // first ones one row more until the remainder is used up: with 7 boxes that is 60 rows and a
    // remainder of 4, so four boxes of 61 and three of 60.
    for (const Case& c : {Case{3, {142, 141, 141}}, Case{1, {424}}, Case{5, {85, 85, 85, 85, 84}},
                          Case{8, {53, 53, 53, 53, 53, 53, 53, 53}}, Case{7, {61, 61, 61, 61, 60, 60, 60}}}) {
        std::initializer_list<uint16_t> all = {1, 1, 1, 1, 1, 1, 1, 1};
        std::vector<uint16_t> ch(all.begin(), all.begin() + c.boxes);
        uint16_t slots[8] = {};
        int32_t modes[8] = {1, 1, 1, 1, 1, 1, 1, 1};
        // All slots show the same channel, so one configured channel is enough for any number of
        // boxes.
        for (int i = 0; i < c.boxes; ++i) slots[i] = 1;
        ASSERT_TRUE(Disp::SetGroup(0, u"G", 1, 0, 7, 0, 0, 0, 0, slots, 0, 0, 0, 0, 0, modes));
        Disp::SelectGroup(0);
        screen->Rebuild();
        ASSERT_EQ(screen->BoxesInUse(), c.boxes);
        int top = 27;
        for (int i = 0; i < c.boxes; ++i) {
            EXPECT_EQ(screen->Box(i)->Full.Top, top) << c.boxes << "/" << i;
            EXPECT_EQ(screen->Box(i)->Full.Height(), c.heights[i]) << c.boxes << "/" << i;
            top += c.heights[i];
        }
        // One row past the column's last row at 450, so the boxes fill it without a gap or an
        // overlap.
        EXPECT_EQ(top, 451);
    }
    // Nine boxes are asked for, but the capacity stays at eight for the boxes and the bars.
    screen->SetBoxLayout(0, 9);
    EXPECT_EQ(screen->BoxCapacity(), 8);
    EXPECT_EQ(screen->BarCapacity(), 8);
}

}  // namespace
