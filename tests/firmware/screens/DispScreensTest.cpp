// The measured-value screens on the 800 x 480 frame buffer: the digital
// values, the bar graphs and the instruments, their areas, bar positions and
// reviewed pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "firmware/core/Events.hpp"
#include "firmware/screens/CDispBargraph.hpp"
#include "firmware/screens/CDispDigital.hpp"
#include "firmware/screens/CDispInstrument.hpp"
#include "firmware/screens/CGuiFiniteDial.hpp"
#include "firmware/screens/DispTestSupport.hpp"

namespace {

using Disp = CDispBasicWindow;
// Checks how the three measured-value screens turn the channel, limit and group tables into placed
// items and pixels. A test writes channels and then a group through the fixture, and Rebuild makes
// the screen lay out its boxes, bars or instruments from the current group. Values reach the items
// from the fake measurement, either by ticks or by a direct DrawValues. The tables are class data
// of CDispBasicWindow rather than of one screen, so they have to be written before the Rebuild
// that reads them. Layout is compared as areas and positions, drawing as single pixels of the
// frame buffer or as whole stored pictures.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A screen of type Screen on the whole device screen, linked to the fake
// measurement; Show adds it to the toolkit and rebuilds it for the current
// group.
template <class Screen>
class ScreenFixture : public DispTest {
protected:
    // The fixture owns the screen; the toolkit only holds it between Add and Remove.
    std::unique_ptr<Screen> screen;

    void SetUp() override {
        screen = std::make_unique<Screen>(0, 0, 800, 480, GuiFrame::Flat, &layout, "cDisp", 0, nullptr);
        screen->SetMeasurement(&measurement);
    }
    void TearDown() override {
        // A test that never adds the screen leaves it without a parent, and then there is nothing
        // to remove. The false leaves deleting to the unique_ptr, so the screen goes exactly once.
        if (screen->Parent()) tk.pm->Remove(screen.get(), false);
        screen.reset();
    }
    // Channels 1..n analog (index 0..n-1 as number), one group 0 of them.
    void Channels(int n, std::initializer_list<int32_t> modes = {}) {
        std::vector<uint16_t> ch;
        for (int i = 0; i < n; ++i) {
            Channel(static_cast<uint16_t>(i), ChannelSpec{}, static_cast<uint16_t>(i));
            // Slots name channels counted from one, because 0 stands for an empty slot. Index 0
            // becomes slot entry 1, and the binary channel at index 40 appears as 41 in the tests
            // below.
            ch.push_back(static_cast<uint16_t>(i + 1));
        }
        SetGroup(ch, modes);
    }
    void SetGroup(const std::vector<uint16_t>& ch, std::initializer_list<int32_t> modes = {}, int32_t barType = 0) {
        uint16_t slots[8] = {};
        // Slots without an entry in modes keep mode 1, which shows the value and the bar.
        int32_t md[8] = {1, 1, 1, 1, 1, 1, 1, 1};
        for (size_t i = 0; i < ch.size() && i < 8; ++i) slots[i] = ch[i];
        int i = 0;
        for (int32_t m : modes) md[i++] = m;
        Disp::SetGroup(0, u"Boiler house", 1, 0, 7, 0, barType, 0, 0, slots, 0, 0, 0, 0, 0, md);
        // Selecting comes after writing, since SelectGroup looks for an active group and group 0
        // becomes active only through its slots.
        Disp::SelectGroup(0);
    }
    // Pixels and pictures can be read only after this, as PaintAll is what brings the rebuilt
    // screen into the frame buffer. Tests that look at areas alone call Rebuild without it.
    void Show() {
        tk.pm->Add(screen.get(), true);
        screen->SetGroupSoftKeys(false);
        screen->Rebuild();
        tk.PaintAll();
    }
};

// --- digital values ----------------------------------------------------------------

using DigitalTest = ScreenFixture<CDispDigital>;

TEST_F(DigitalTest, BoxAreasByChannelCount) {
    struct Case {
        int n;
        std::vector<GuiArea> areas;
    };
    // One or two channels take the full width, three and more take two columns. In one column 423
    // rows are shared in whole pixels: two boxes get 211 each and end at 448. In two columns the
    // rows reach 450: five channels need three rows of 424 / 3 = 141, and the last row takes the
    // odd pixel, 309 to 450.
    const std::vector<Case> cases = {
        {1, {GuiArea(0, 27, 799, 449)}},
        {2, {GuiArea(0, 27, 799, 237), GuiArea(0, 238, 799, 448)}},
        {3, {GuiArea(0, 27, 399, 238), GuiArea(400, 27, 799, 238), GuiArea(0, 239, 399, 450)}},
        {5,
         {GuiArea(0, 27, 399, 167), GuiArea(400, 27, 799, 167), GuiArea(0, 168, 399, 308), GuiArea(400, 168, 799, 308),
          GuiArea(0, 309, 399, 450)}},
        {8,
         {GuiArea(0, 27, 399, 132), GuiArea(400, 27, 799, 132), GuiArea(0, 133, 399, 238), GuiArea(400, 133, 799, 238),
          GuiArea(0, 239, 399, 344), GuiArea(400, 239, 799, 344), GuiArea(0, 345, 399, 450),
          GuiArea(400, 345, 799, 450)}},
    };
    for (const Case& c : cases) {
        // The same screen is laid out again for each count, so this also covers going from fewer
        // boxes to more without a new screen.
        Channels(c.n);
        screen->Rebuild();
        ASSERT_EQ(screen->BoxesInUse(), c.n);
        for (int i = 0; i < c.n; ++i) {
            EXPECT_EQ(screen->Box(i)->Full, c.areas[i]) << c.n << "/" << i;
            EXPECT_EQ(screen->Box(i)->FontIndex(), 3) << c.n << "/" << i;
        }
    }
}

TEST_F(DigitalTest, BoxesAreNumberedAmongUsedSlotsAndKeepTheirSlotColour) {
    for (uint16_t i = 0; i < 3; ++i) Channel(i, ChannelSpec{}, i);
    // Three of seven slots are used, so the boxes are numbered 0 to 2 without gaps and laid out as
    // for three channels. The colour still comes from the slot position, which keeps a channel's
    // colour when an empty slot lies before it.
    SetGroup({0, 1, 0, 2, 0, 0, 3});
    screen->Rebuild();
    ASSERT_EQ(screen->BoxesInUse(), 3);
    EXPECT_EQ(screen->Box(0)->Colors[2], 0);  // slot 2
    EXPECT_EQ(screen->Box(1)->Colors[2], 2);  // slot 4
    EXPECT_EQ(screen->Box(2)->Colors[2], 6);  // slot 7
    EXPECT_EQ(screen->Box(2)->Full, GuiArea(0, 239, 399, 450));
}

TEST_F(DigitalTest, ShownScreenRebuildsAndRefreshesItsBoxesOncePerPeriod) {
    Channels(2);
    // The behaviour has to be running before evStartUpdate is sent, because the change to
    // Updating, and with it the first rebuild, is its answer to that event.
    screen->StartBehaviour();
    Pump(screen.get());
    tk.pm->Add(screen.get(), true);
    Send(screen.get(), new evStartUpdate);
    EXPECT_TRUE(screen->IsShown());
    EXPECT_EQ(screen->BoxesInUse(), 2);
    EXPECT_EQ(screen->State(), CStdWindow::ChartState::Updating);
    measurement.SetActValue(0, 1, 1, 7.5, 0);
    // The refresh period is ten ticks: after nine the box still shows the old value, and the tenth
    // brings in 7.5.
    Tick(screen.get(), 9);
    EXPECT_EQ(std::u16string(screen->Box(1)->ValueText()), u"0,0");
    Tick(screen.get(), 1);
    EXPECT_EQ(std::u16string(screen->Box(1)->ValueText()), u"7,5");
    // Renewing the soft keys must not end the updating state, or the values would stand still
    // after it.
    Send(screen.get(), new evUpdateSoftkeys);
    EXPECT_EQ(screen->State(), CStdWindow::ChartState::Updating);
    Send(screen.get(), new evStopUpdate);
    EXPECT_FALSE(screen->IsShown());
    EXPECT_EQ(screen->State(), CStdWindow::ChartState::Idle);
    measurement.SetActValue(0, 1, 1, 9, 0);
    // Twenty ticks are two full periods, so a refresh that went on after the stop would show the 9
    // here.
    Tick(screen.get(), 20);
    EXPECT_EQ(std::u16string(screen->Box(1)->ValueText()), u"7,5");
}

TEST_F(DigitalTest, PictureOfAGroupOfFiveWithAnErrorAndABinaryChannel) {
    ChannelSpec spec;
    Channel(0, spec, 0);
    spec.name = u"Pressure";
    spec.unit = u"bar";
    spec.decimals = 2;
    spec.end = 10;
    Channel(1, spec, 1);
    // The same spec object is filled in step by step, so Flow and later Level keep the two
    // decimals and the range end of 10 set for Pressure.
    spec.name = u"Flow";
    spec.unit = u"m³/h";
    Channel(2, spec, 2);
    ChannelSpec pump;
    pump.kind = 1;
    pump.name = u"Pump";
    pump.unit = u"";
    pump.onText = u"Run";
    pump.offText = u"Stop";
    // The index 40 is the place in the channel table, the last argument the number within the
    // channel's kind. Values are addressed by kind and number, so this channel gets its value
    // through SetActValue(1, 0, ...).
    Channel(40, pump, 0);
    spec.name = u"Level";
    spec.unit = u"%";
    Channel(3, spec, 3);
    SetGroup({1, 2, 3, 41, 4});
    measurement.SetActValue(0, 0, 1, 21.5, 0);
    measurement.SetActValue(0, 1, 1, 3.25, 0x40);
    measurement.SetActValue(0, 2, 1, 0, 2);
    measurement.SetActValue(1, 0, 1, 1, 0);
    measurement.SetActValue(0, 3, 1, 1234567.5, 0x80);
    Show();
    ExpectScreenGolden(tk, "disp_digital_five.bmp");
    // Status 2 replaces the number by a row of carets, whatever the value is; the binary channel
    // in the next box shows its on text for the value 1.
    EXPECT_EQ(std::u16string(screen->Box(2)->ValueText()), u"^^^^^^^");
    EXPECT_EQ(std::u16string(screen->Box(3)->ValueText()), u"Run");
}

// --- bar graphs ---------------------------------------------------------------------

using BargraphTest = ScreenFixture<CDispBargraph>;

TEST_F(BargraphTest, BarsShareTheBarAreaAndSkipSlotsWithoutABar) {
    Channels(7);
    screen->Rebuild();
    ASSERT_EQ(screen->BarsInUse(), 7);
    int x = 0;
    for (int i = 0; i < 7; ++i) {
        const GuiArea& a = screen->Bar(i)->Full;
        EXPECT_EQ(a.Left, x);
        // 580 pixels over seven bars give 82 each and six left over, which go one each to the
        // first six bars: 6 * 83 + 82 = 580.
        EXPECT_EQ(a.Width(), i < 6 ? 83 : 82) << i;
        EXPECT_EQ(a.Top, 27);
        EXPECT_EQ(a.Bottom, 450);
        x += a.Width();
    }
    EXPECT_EQ(x, 580);
    // Stacked bars share the height the same way, always summing to it.
    Channels(8);
    for (int n = 1; n <= 8; ++n) {
        std::vector<uint16_t> ch;
        for (int i = 0; i < n; ++i) ch.push_back(static_cast<uint16_t>(i + 1));
        // Bar type 2 stacks the bars, so the tops advance here instead of the left edges.
        SetGroup(ch, {}, 2);
        screen->Rebuild();
        ASSERT_EQ(screen->BarsInUse(), n);
        int y = 27;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(screen->Bar(i)->Full.Top, y) << n << "/" << i;
            y += screen->Bar(i)->Full.Height();
        }
        // Starting at 27, the heights have to add up to 424, which puts y one row past the bottom
        // row 450. A lost rounding pixel would show for counts that do not divide 424, such as 3
        // or 5.
        EXPECT_EQ(y, 451) << n;
    }
}

TEST_F(BargraphTest, ACounterSlotTakesABoxButNoBar) {
    ChannelSpec counting;
    counting.showsCounters = true;
    for (uint16_t i = 0; i < 8; ++i) Channel(i, counting, i);
    // Mode 9 in the third slot replaces its bar by a counter. Boxes and bars are therefore counted
    // apart, and a bar's index is not its slot's index.
    SetGroup({1, 2, 3, 4, 5, 6, 7, 8}, {1, 1, 9, 1, 1, 1, 1, 1});
    screen->Rebuild();
    EXPECT_EQ(screen->BoxesInUse(), 8);
    EXPECT_EQ(screen->BarsInUse(), 7);
    // The remaining bars close up, so no gap is left where the counter slot would have had its
    // bar.
    EXPECT_EQ(screen->Bar(1)->Full.Right + 1, screen->Bar(2)->Full.Left);
    EXPECT_EQ(screen->Bar(2)->Colors[2], Disp::kSlotColours[3]);  // the bar after the counter slot
}

TEST_F(BargraphTest, BarPositionByValueAndErrorCode) {
    Channels(2);
    screen->Rebuild();
    const CBargraph& bar = *screen->Bar(0);
    struct Case {
        double value;
        uint16_t status;
        // The end positions depend on the bar's area, so the table holds marks for them and the
        // loop turns each mark into the real position.
        int16_t want;  // -1 zero, -2 full, else pixels from zero
    };
    const int h = bar.BarArea().Height();
    // The status is looked at before the value: with status 2 even a value that is no number goes
    // to full, and with status 1 or 3 a value of 50 goes to zero. With status 0, values beyond the
    // range 0 to 100 stop at its ends, and kNaN rests at zero.
    const std::vector<Case> cases = {
        {-5, 0, -1},   {0, 0, -1},    {150, 0, -2},   {100, 0, -2},
        {50, 2, -2},   {50, 1, -1},   {50, 3, -1},    {50, 0, static_cast<int16_t>(std::lround(h * 0.5))},
        {kNaN, 0, -1}, {kInf, 0, -2}, {-kInf, 0, -1}, {kNaN, 2, -2},
    };
    for (const Case& c : cases) {
        const int16_t want = c.want == -1   ? bar.ZeroPosition()
                             : c.want == -2 ? bar.FullPosition()
                                            : static_cast<int16_t>(bar.ZeroPosition() - c.want);
        EXPECT_EQ(bar.PositionOf(c.value, c.status), want) << c.value << "/" << c.status;
    }
}

TEST_F(BargraphTest, FrameAreaAndMarkersByBarType) {
    Channels(1);
    // Both limits have the same value but different types, so their markers meet at one position
    // and can differ only in the direction of their triangles. They belong to the channel, which
    // is why they survive each SetGroup in the loop.
    Disp::SetLimit(0, 1, 1, 50, 0, 0);
    Disp::SetLimit(1, 1, 2, 50, 0, 0);
    struct Case {
        int32_t type;
        // Only one of the two sizes is given per type; 0 marks the one that is not compared. Types
        // 0, 1 and 4 have a frame of fixed width, types 2, 3 and 5 one of fixed height.
        int frameWidth, frameHeight;
    };
    for (const Case& c :
         {Case{0, 56, 0}, Case{1, 56, 0}, Case{4, 56, 0}, Case{2, 0, 50}, Case{3, 0, 50}, Case{5, 0, 50}}) {
        SetGroup({1}, {}, c.type);
        screen->Rebuild();
        const CBargraph& bar = *screen->Bar(0);
        EXPECT_EQ(c.frameWidth ? bar.FrameArea().Width() : bar.FrameArea().Height(),
                  c.frameWidth ? c.frameWidth : c.frameHeight)
            << c.type;
        const CBargraph::Marker& one = bar.MarkerAt(0);
        const CBargraph::Marker& two = bar.MarkerAt(1);
        // Without this check two markers that were never placed would agree at position 0 and pass
        // the comparison that follows.
        EXPECT_NE(one.position, 0) << c.type;
        EXPECT_EQ(one.position, two.position) << c.type;
        EXPECT_EQ(two.otherWay, 1) << c.type;
        if (c.type <= 1) {
            EXPECT_EQ(one.triangle[1].Y - one.position, -(two.triangle[1].Y - two.position)) << c.type;
            // Mirrored offsets would also agree if both were zero, so the corners must differ as
            // well.
            EXPECT_NE(one.triangle[1].Y, two.triangle[1].Y) << c.type;
        } else if (c.type <= 3) {
            EXPECT_EQ(one.triangle[1].X - one.position, -(two.triangle[1].X - two.position)) << c.type;
            EXPECT_NE(one.triangle[1].X, two.triangle[1].X) << c.type;
        }
    }
    SetGroup({1}, {}, 0);
    screen->Rebuild();
    // This fixes the direction as such, where the loop only compares the two markers: for type 0
    // the second corner of a type 1 limit lies six rows below the position.
    EXPECT_EQ(screen->Bar(0)->MarkerAt(0).triangle[1].Y, screen->Bar(0)->MarkerAt(0).position + 6);
}

TEST_F(BargraphTest, BinaryChannelsAreARingWhenOffAndABoxWhenOn) {
    ChannelSpec pump;
    pump.kind = 1;
    Channel(40, pump, 2);
    SetGroup({41});
    Show();
    const GuiArea b = screen->Bar(0)->BarArea();
    const int cx = (b.Left + b.Right) / 2, cy = (b.Top + b.Bottom) / 2;
    const uint8_t colour = Disp::kSlotColours[0];
    // The samples run inwards at mid height: two pixels in lies on the ring, five pixels in is
    // already the empty colour 15, so the ring is thinner than that.
    EXPECT_EQ(Pixel(b.Left + 2, cy), colour);
    EXPECT_EQ(Pixel(b.Left + 5, cy), 15);
    EXPECT_EQ(Pixel(cx, cy), 15);
    measurement.SetActValue(1, 2, 1, 1, 0);
    // DrawValues takes the new state over at once, without waiting for the ticks of a refresh
    // period.
    screen->DrawValues(true);
    EXPECT_EQ(Pixel(b.Left + 2, cy), colour);
    EXPECT_EQ(Pixel(cx, cy), colour);
}

TEST_F(BargraphTest, CentredTypesDrawOnlyTheEmptyFrame) {
    Channels(1);
    Disp::SetLimit(0, 1, 1, 50, 0, 0);
    // The value is the end of the range, so any bar drawn from zero would fill the whole area and
    // be hit by the samples.
    measurement.SetActValue(0, 0, 1, 100, 0);
    for (int32_t type : {4, 5}) {
        SetGroup({1}, {}, type);
        Show();
        const GuiArea b = screen->Bar(0)->BarArea();
        // The samples start one pixel inside the area, so the frame itself is not read; the steps
        // of 7 and 5 spread them over the whole inside.
        for (int y = b.Top + 1; y < b.Bottom; y += 7)
            for (int x = b.Left + 1; x < b.Right; x += 5) ASSERT_EQ(Pixel(x, y), 15) << type << " " << x << "," << y;
        // Show adds the screen again for the next type, so it has to be taken off first, and it
        // stays alive because of the false.
        tk.pm->Remove(screen.get(), false);
    }
}

TEST_F(BargraphTest, PictureOfEveryBarTypeWithLimitMarkers) {
    ChannelSpec spec;
    spec.name = u"Temp";
    Channel(0, spec, 0);
    spec.name = u"Pressure";
    spec.unit = u"bar";
    spec.end = 10;
    Channel(1, spec, 1);
    ChannelSpec pump;
    pump.kind = 1;
    pump.name = u"Pump";
    pump.unit = u"";
    Channel(40, pump, 0);
    Disp::SetLimit(0, 1, 1, 80, 0, 0);
    Disp::SetLimit(1, 1, 2, 20, 0, 0);
    Disp::SetLimit(2, 2, 1, 7.5, 0, 0);
    Disp::SetLimit(3, 2, 2, 2.5, 0, 0);
    // The values lie between the two limits of their channel, 65 between 20 and 80 and 4 between
    // 2.5 and 7.5, so the pictures have markers on both sides of the bar's end.
    measurement.SetActValue(0, 0, 1, 65, 0);
    measurement.SetActValue(0, 1, 1, 4, 0x40);
    measurement.SetActValue(1, 0, 1, 1, 0);
    for (int32_t type : {0, 1, 2, 3}) {
        SetGroup({1, 2, 41}, {}, type);
        Show();
        ExpectScreenGolden(tk, ("disp_bargraph_type" + std::to_string(type) + ".bmp").c_str());
        tk.pm->Remove(screen.get(), false);
    }
    SetGroup({1, 41}, {}, 4);
    Show();
    ExpectScreenGolden(tk, "disp_bargraph_type4.bmp");
}

// --- instruments ------------------------------------------------------------------

using InstrumentTest = ScreenFixture<CDispInstrument>;

TEST_F(InstrumentTest, InstrumentAreasByChannelCount) {
    struct Case {
        int n;
        std::vector<GuiArea> areas;
    };
    // The area: x 0..799, y 27..450 (w 799, h 423).
    const std::vector<Case> cases = {
        {1, {GuiArea(0, 27, 399, 450)}},
        {2, {GuiArea(0, 27, 399, 450), GuiArea(399, 27, 799, 450)}},
        {3, {GuiArea(0, 27, 266, 450), GuiArea(266, 27, 532, 450), GuiArea(532, 27, 799, 450)}},
        {5,
         {GuiArea(0, 27, 199, 238), GuiArea(199, 27, 398, 238), GuiArea(398, 27, 597, 238), GuiArea(597, 27, 799, 238),
          GuiArea(0, 238, 199, 450)}},
    };
    for (const Case& c : cases) {
        // A column's width is the whole-number share of 799 and neighbours share their edge pixel.
        // Three channels give 799 / 3 = 266, with edges at 0, 266, 532, and the last runs on to
        // 799. Five channels use four columns of 199 and two rows of 423 / 2 = 211. A single
        // channel takes only the left half.
        Channels(c.n);
        screen->Rebuild();
        ASSERT_EQ(screen->BoxesInUse(), c.n);
        for (int i = 0; i < c.n; ++i) EXPECT_EQ(screen->Instrument(i)->Full, c.areas[i]) << c.n << "/" << i;
    }
}

// The screen's eight instruments are its list; an instrument linked to
// another screen moves to that screen's list, one that goes leaves it, and a
// free slot is never filled past eight.
TEST_F(InstrumentTest, InstrumentsRegisterWithTheScreenThatLinksThem) {
    std::vector<CAnalogInstrument*> own;
    for (int i = 0; i < 8; ++i) {
        own.push_back(screen->Instrument(i));
        ASSERT_NE(own.back(), nullptr);
        EXPECT_EQ(own.back()->GetOwner(), screen.get());
    }
    // A new screen comes with eight instruments of its own, so its list has no free slot at first.
    CDispInstrument other(0, 0, 800, 480, GuiFrame::Flat, &layout, "cOther", 0, nullptr);
    // The other screen's list is full: a ninth instrument is not listed
    // there, but it leaves its first screen.
    own[2]->LinkTo(&other);
    // The instrument is now in neither list, and since a screen deletes only what it lists, it has
    // to find a place again before the test ends.
    EXPECT_EQ(screen->Instrument(2), nullptr);
    for (int i = 0; i < 8; ++i) EXPECT_NE(other.Instrument(i), own[2]);
    // A freed slot takes the next instrument that registers.
    CAnalogInstrument* theirs = other.Instrument(5);
    theirs->LinkTo(screen.get());
    EXPECT_EQ(other.Instrument(5), nullptr);
    // The freed slot is reused by position: the instrument that had index 5 in the other screen
    // gets index 2 here.
    EXPECT_EQ(screen->Instrument(2), theirs);
    own[2]->LinkTo(&other);  // into the slot freed just now
    EXPECT_EQ(other.Instrument(5), own[2]);
    EXPECT_EQ(own[2]->GetOwner(), &other);

    // An instrument that goes leaves the list; the screen places only as many
    // instruments as are listed.
    delete own[4];
    EXPECT_EQ(screen->Instrument(4), nullptr);
    Channels(8);
    Show();
    // Placing goes through the list from the start and stops at the first empty slot, so with
    // eight channels only the instruments 0 to 3 are used, though later ones still exist.
    EXPECT_EQ(screen->BoxesInUse(), 4) << "the fifth slot is empty";
    screen->ResetBoxes();
    // Each screen deletes what its list holds when it goes (ASan: nothing twice).
}

TEST_F(InstrumentTest, SmallInstrumentsMovePivotAndRadiusAndLeaveOutTheLabels) {
    Channels(5);
    screen->Rebuild();
    const CAnalogInstrument& small = *screen->Instrument(0);  // 200 x 212
    const CGuiFiniteDial& dial = *small.Dial();
    EXPECT_EQ(dial.Centre(), GuiPos(small.Client.Right - 10, small.Client.Bottom - 10));
    // Worked out: the width leaves 200 - 40 = 160, the height 212 - 74 = 138. The smaller one less
    // 8 gives a radius of 130.
    EXPECT_EQ(dial.GetRadius(), std::min(200 - 200 * 20 / 100, 212 - 212 * 35 / 100) - 8);
    EXPECT_EQ(dial.NeedleColour(), Disp::kSlotColours[0]);
    Channels(1);
    screen->Rebuild();
    const CAnalogInstrument& tall = *screen->Instrument(0);  // 400 x 424
    EXPECT_EQ(tall.Dial()->Centre(), GuiPos(tall.Client.Right - 10, tall.Client.Bottom - 30));
    // Here the width leaves 400 - 80 = 320 and the height 424 - 148 = 276, so the radius is 276.
    // The 8 pixels come off only in the small layout, and the pivot lies 30 instead of 10 above
    // the bottom.
    EXPECT_EQ(tall.Dial()->GetRadius(), std::min(400 - 400 * 20 / 100, 424 - 424 * 35 / 100));
}

// In two rows (4 to 8 channels) the value row starts a font below the
// largest that fits the item and goes down until it keeps clear of the dial:
// the pictures with 4 and 8 instruments, in which no pixel of a value or unit
// lies on a dial's arc or ticks (the ring from 21 pixels inside the arc to
// one outside it, up and left of the pivot). One row keeps the largest font.
TEST_F(InstrumentTest, InTwoRowsValueAndUnitKeepClearOfTheDial) {
    ChannelSpec spec;
    spec.unit = u"m³/h";
    for (const int n : {4, 8}) {
        SCOPED_TRACE(n);
        std::vector<uint16_t> slots;
        for (uint16_t i = 0; i < n; ++i) {
            Channel(i, spec, i);
            // The two values give texts of different length, 88,8 and 100,0, so the clearance is
            // checked for a shorter and a longer text in the same picture.
            measurement.SetActValue(0, i, 1, i % 2 == 0 ? 88.8 : 100.0, 0);
            slots.push_back(static_cast<uint16_t>(i + 1));
        }
        SetGroup(slots);
        Show();
        screen->DrawValues(true);
        ExpectScreenGolden(tk, ("disp_instruments_" + std::to_string(n) + ".bmp").c_str());
        // The texts alone: the same screen with the dials taken out.
        std::vector<CGuiFiniteDial*> dials;
        for (int i = 0; i < n; ++i) {
            CAnalogInstrument& item = *screen->Instrument(i);
            EXPECT_LT(item.FontIndex(), 3) << i;
            // The pointer is kept before the dial is taken out: its centre and radius are needed
            // below, and it has to be put back at the end of the pass.
            dials.push_back(item.Dial());
            item.Remove(item.Dial(), false);
        }
        tk.PaintAll();
        for (int i = 0; i < n; ++i) {
            const CAnalogInstrument& item = *screen->Instrument(i);
            const CGuiFiniteDial& dial = *dials[static_cast<size_t>(i)];
            const int top = item.ValueTop(item.FontIndex());
            const int bottom = top + CActValue::ValueFontHeight(item.FontIndex()) - 1;
            const int cx = dial.Centre().X, cy = dial.Centre().Y, r = dial.GetRadius();
            int textPixels = 0;
            for (int y = top; y <= bottom; ++y)
                for (int x = item.Client.Left + 1; x < item.Client.Right; ++x) {
                    // With the dials gone, every pixel in the value row that is not the empty
                    // colour belongs to a value or a unit.
                    if (Pixel(x, y) == 15) continue;
                    ++textPixels;
                    // The arc covers only the quarter up and left of the pivot, so text right of
                    // it or below it cannot touch the dial. One pixel of margin is allowed.
                    if (x > cx + 1 || y > cy + 1) continue;
                    const int d2 = (cx - x) * (cx - x) + (cy - y) * (cy - y);
                    // Comparing squares avoids a root and its rounding. For a radius of 130 the
                    // forbidden ring lies from 109 to 131 pixels around the pivot.
                    EXPECT_FALSE(d2 <= (r + 1) * (r + 1) && d2 >= (r - 21) * (r - 21))
                        << "item " << i << ": a text pixel at " << x << "," << y << " on the dial";
                }
            // An item that drew nothing would pass the ring check without testing anything, so a
            // minimum amount of text is required.
            EXPECT_GT(textPixels, 100) << "item " << i << " shows its value";
        }
        // The dials go back to their instruments before the next pass rebuilds and shows the
        // screen, and so that each has its owner again at the end.
        for (int i = 0; i < n; ++i) screen->Instrument(i)->Add(dials[static_cast<size_t>(i)], false);
        tk.pm->Remove(screen.get(), false);
    }
    // Three channels fit in one row, where the font is not lowered; this is the counterpart to the
    // check for less than 3 above.
    Channels(3);
    screen->Rebuild();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(screen->Instrument(i)->FontIndex(), 3) << i;
}

TEST_F(InstrumentTest, DigitalChannelsShowAnOutlinedOrFilledStateBox) {
    ChannelSpec pump;
    pump.kind = 1;
    Channel(40, pump, 1);
    SetGroup({41});
    Show();
    const CAnalogInstrument& item = *screen->Instrument(0);
    EXPECT_FALSE(item.ShowsDial());
    // A binary channel has a state box in place of the dial. It is outlined while the state is 0
    // and filled once it is 1, so its centre tells the two apart while its edge stays coloured.
    const GuiArea box = item.DigitalBox();
    ASSERT_FALSE(box.IsEmpty());
    const int cx = (box.Left + box.Right) / 2, cy = (box.Top + box.Bottom) / 2;
    const uint8_t colour = Disp::kSlotColours[0];
    EXPECT_EQ(Pixel(box.Left + 1, cy), colour);
    EXPECT_EQ(Pixel(cx, cy), 15);
    measurement.SetActValue(1, 1, 1, 1, 0);
    screen->DrawValues(true);
    EXPECT_EQ(Pixel(cx, cy), colour);
    // Without a bar: the texts only.
    SetGroup({41}, {9});
    screen->Rebuild();
    // Mode 9 takes the bar away, and with it the state box, whose area goes back to the empty
    // default.
    EXPECT_EQ(screen->Instrument(0)->DigitalBox(), GuiArea());
}

TEST_F(InstrumentTest, StatusLineCyclesTheAnalogDescriptionsEveryFiveTicks) {
    ChannelSpec spec;
    Channel(0, spec, 0);
    spec.name = u"Pressure";
    Channel(1, spec, 1);
    ChannelSpec pump;
    pump.kind = 1;
    Channel(40, pump, 0);
    Channel(2, spec, 2);
    // Four bars: the cycle runs; analog descriptions only.
    SetGroup({1, 41, 2, 3});
    screen->Rebuild();
    // The text is noted after each of 16 refreshes to show both when it changes and what comes
    // next. The order by slot index is 2 for ticks 0 to 4, 3 for 5 to 9, 0 for 10 to 14, and 2
    // again at 15. Index 1 is binary and skipped.
    std::vector<std::u16string> seen;
    for (int tick = 0; tick < 16; ++tick) {
        screen->DrawValues(false);
        seen.push_back(screen->StatusText(0));
    }
    // The descriptions are taken from the channel records, because they hold the range and unit as
    // well as the name.
    const std::u16string temp = Disp::ChannelRecord(0)->description, pressure = Disp::ChannelRecord(1)->description;
    EXPECT_EQ(seen[0], pressure);  // the first refresh moves from index 0 at once
    EXPECT_EQ(seen[4], pressure);
    EXPECT_EQ(seen[5], pressure);  // channel 3 shares the name
    EXPECT_EQ(seen[10], temp);
    EXPECT_EQ(seen[15], pressure);
    EXPECT_EQ(screen->DescriptionIndex(), 2);
    // Three bars: no cycle.
    SetGroup({1, 2, 3});
    screen->Rebuild();
    screen->SetStatusText(0, u"kept", false, false);
    // Six refreshes are more than one step of five, so a running cycle would have overwritten the
    // text.
    for (int tick = 0; tick < 6; ++tick) screen->DrawValues(false);
    EXPECT_EQ(std::u16string(screen->StatusText(0)), u"kept");
    // No slot shows a bar: the capacity is 8 and the cycle runs.
    SetGroup({1, 2}, {9, 9});
    screen->Rebuild();
    EXPECT_EQ(screen->BarCapacity(), 8);
    for (int tick = 0; tick < 6; ++tick) screen->DrawValues(false);
    EXPECT_NE(std::u16string(screen->StatusText(0)), u"kept");
}

TEST_F(InstrumentTest, PictureOfFiveInstrumentsWithNeedlesInTheChannelColours) {
    ChannelSpec spec;
    const char16_t* names[5] = {u"Temp", u"Pressure", u"Flow", u"Level", u"Speed"};
    const double values[5] = {25, 50, 75, 100, 10};
    for (uint16_t i = 0; i < 5; ++i) {
        spec.name = names[i];
        Channel(i, spec, i);
        // The values reach the end of the range with the fourth needle, and the third channel
        // alone carries a status.
        measurement.SetActValue(0, i, 1, values[i], i == 2 ? 0x08 : 0);
    }
    Disp::SetLimit(0, 1, 1, 80, 0, 0);
    Disp::SetLimit(1, 1, 2, 20, 0, 0);
    SetGroup({1, 2, 3, 4, 5});
    Show();
    screen->DrawValues(true);
    ExpectScreenGolden(tk, "disp_instruments_five.bmp");
}

TEST_F(InstrumentTest, ValuesThatAreNoNumbersKeepOrPinTheNeedle) {
    Channels(1);
    Show();
    CGuiFiniteDial& dial = *screen->Instrument(0)->Dial();
    measurement.SetActValue(0, 0, 1, 50, 0);
    screen->DrawValues(false);
    // The needle runs from 180 degrees at the start of the range to 90 at its end, so 50 out of 0
    // to 100 gives 180 - 45 = 135.
    EXPECT_EQ(dial.NeedleAngle(), 135);
    measurement.SetActValue(0, 0, 1, kNaN, 0);
    screen->DrawValues(false);
    // A value that is no number has no place on the scale, so the needle stays where it was and
    // only the text tells of it. Infinite values do have a side and pin the needle to that end.
    EXPECT_EQ(dial.NeedleAngle(), 135);
    EXPECT_EQ(std::u16string(screen->Instrument(0)->ValueText()), u"NAN");
    measurement.SetActValue(0, 0, 1, kInf, 0);
    screen->DrawValues(false);
    EXPECT_EQ(dial.NeedleAngle(), 90);
    measurement.SetActValue(0, 0, 1, -kInf, 0);
    screen->DrawValues(true);
    EXPECT_EQ(dial.NeedleAngle(), 180);
}

TEST_F(InstrumentTest, NeedleRedrawsOnlyWhenItMovesAndOnlyAroundIt) {
    Channels(1);
    Show();
    CGuiFiniteDial& dial = *screen->Instrument(0)->Dial();
    const GuiPos c = dial.Centre();
    const int r = dial.GetRadius();
    // A point of the value band 5 degrees above the minimum side.
    const int bx = c.X - static_cast<int>((r - 10) * std::cos(5 * std::numbers::pi / 180)),
              by = c.Y - static_cast<int>((r - 10) * std::sin(5 * std::numbers::pi / 180));
    // The point lies 10 pixels inside the arc and 5 degrees into the scale. A value of 50 turns
    // the needle by 45 degrees, so the band has to cover it once it is drawn.
    EXPECT_EQ(Pixel(bx, by), 15);  // at the minimum no band
    const uint32_t draws = dial.DrawCount();
    // The value is held at the minimum, where the needle already rests, so neither this call nor
    // the next moves it and no drawing is counted.
    dial.SetValue(-20);  // below the minimum while resting there
    dial.SetValue(0);
    EXPECT_EQ(dial.DrawCount(), draws);
    // The old tip must be read before the value changes, since the redrawn area has to cover the
    // old needle as well as the new one.
    const GuiPos before = dial.NeedleTip();
    dial.SetValue(50);
    EXPECT_EQ(dial.DrawCount(), draws + 1);
    GuiArea want(std::min(before.X, c.X), std::min(before.Y, c.Y), std::max(before.X, c.X), std::max(before.Y, c.Y));
    const GuiPos after = dial.NeedleTip();
    want.Unite(GuiArea(std::min(after.X, c.X), std::min(after.Y, c.Y), std::max(after.X, c.X), std::max(after.Y, c.Y)));
    // The expected area is the box around pivot and old tip, joined with the box around pivot and
    // new tip, and widened by 3 pixels on each side.
    want.Grow(3);
    EXPECT_EQ(dial.LastNeedleArea(), want);
    EXPECT_EQ(Pixel((after.X + c.X) / 2, (after.Y + c.Y) / 2), Disp::kSlotColours[0]);  // the needle
    EXPECT_EQ(Pixel(bx, by), 15);  // the band away from the needle waits for the next full draw
    dial.SetValue(50);
    EXPECT_EQ(dial.DrawCount(), draws + 1);
    // A full draw paints the band up to the current value, which a moving needle leaves undone
    // outside its own area.
    dial.Draw();
    EXPECT_EQ(Pixel(bx, by), Disp::kSlotColours[0]);
}

}  // namespace
