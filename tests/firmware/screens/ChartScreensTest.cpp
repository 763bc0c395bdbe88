// The chart screens: their charts and display types, the value-box column,
// the scale texts of status line 1, history mode with its keys, soft keys
// and idle end, and the key lock of the loading dialog.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "firmware/core/Events.hpp"
#include "firmware/screens/CActValueCurves.hpp"
#include "firmware/screens/CCircularChart.hpp"
#include "firmware/screens/CDispCircularChart.hpp"
#include "firmware/screens/CDispCurves.hpp"
#include "firmware/screens/CDispMemory.hpp"
#include "firmware/screens/CDispWaterfall.hpp"
#include "firmware/screens/CGuiThing.hpp"
#include "firmware/screens/CHorizontalChart.hpp"
#include "firmware/screens/CWaterFall.hpp"
#include "firmware/screens/DispTestSupport.hpp"
#include "firmware/screens/IChartScreenHost.hpp"
#include "support/FakeClock.hpp"
#include "support/FakeMemory.hpp"

namespace {

using Disp = CDispBasicWindow;

class RecordingHost final : public IChartScreenHost {
public:
    void EndValueSearch(bool stay) override { leaves.push_back(stay); }
    void OpenMainMenuAt(uint16_t menu, const char* node) override { menus.push_back(std::to_string(menu) + node); }
    bool TakeConfigurationChanged() override { return std::exchange(configurationChanged, false); }
    std::vector<bool> leaves;
    std::vector<std::string> menus;
    bool configurationChanged = false;
};

class ChartScreensTest : public DispTest {
protected:
    CDispMemory view{&format, nullptr};
    FakeMemory memory;
    FakeClock clock;
    RecordingHost host;
    std::unique_ptr<CDispCurves> screen;

    void SetUp() override {
        view.LinkMemory(&memory);
        view.StoreClock(&clock);
        view.StartBehaviour();
        screen = Make<CDispCurves>(480);
    }
    void TearDown() override {
        Pump(&view);
        if (screen && screen->Parent()) tk.pm->Remove(screen.get(), false);
        screen.reset();
    }
    template <class Screen>
    std::unique_ptr<Screen> Make(int16_t height) {
        auto s = std::make_unique<Screen>(0, 0, 800, height, GuiFrame::Flat, &layout, "cDisp", 0, nullptr);
        s->SetDispMemory(&view);
        s->SetMeasurement(&measurement);
        s->SetHost(&host);
        return s;
    }
    // n analog channels 0..100 in group g; curve: value boxes beside the chart.
    void Group(uint16_t g, int n, uint8_t curve = 1, int32_t gridType = 5, int32_t firstDecade = 0,
               int32_t lastDecade = 7) {
        uint16_t slots[8] = {};
        const int32_t modes[8] = {1, 1, 1, 1, 1, 1, 1, 1};
        for (int i = 0; i < n; ++i) {
            ChannelSpec spec;
            spec.name = i == 1 ? u"Flow" : u"Temp";
            Channel(static_cast<uint16_t>(g * 8 + i), spec, static_cast<uint16_t>(i));
            slots[i] = static_cast<uint16_t>(g * 8 + i + 1);
        }
        Disp::SetGroup(g, u"Boiler house", gridType, firstDecade, lastDecade, curve, 0, 0, 0, slots, 0, 2, 2, 0, 0,
                       modes);
        Disp::SelectGroup(g);
    }
    template <class Screen>
    void Show(Screen& s) {
        if (s.Parent() == nullptr) tk.pm->Add(&s, true);
        s.SetGroupSoftKeys(false);
        s.Rebuild();
        Pump(&view);
    }
    std::u16string Status() const { return screen->StatusText(0) ? screen->StatusText(0) : u""; }
};

TEST_F(ChartScreensTest, TheThreeScreens) {
    auto waterfall = Make<CDispWaterfall>(480);
    auto circular = Make<CDispCircularChart>(480);
    EXPECT_NE(dynamic_cast<CHorizontalChart*>(screen->Chart()), nullptr);
    EXPECT_NE(dynamic_cast<CWaterFall*>(waterfall->Chart()), nullptr);
    EXPECT_NE(dynamic_cast<CCircularChart*>(circular->Chart()), nullptr);
    const CDispWindowHD* screens[3] = {screen.get(), waterfall.get(), circular.get()};
    const uint32_t markers[3] = {CChart::kMarkerRight, CChart::kMarkerTop, CChart::kMarkerRight};
    const uint8_t kinds[3] = {0, 0, 1};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(screens[i]->Chart()->MarkerPositionKind(), markers[i]) << i;
        EXPECT_EQ(screens[i]->Chart()->TimeBaseKind(), kinds[i]) << i;
        EXPECT_TRUE(screens[i]->IsChartFullWidth()) << i;  // until a group shows its boxes
    }
    EXPECT_EQ(CDispCurves::kDisplayType, 1);
    EXPECT_EQ(CDispWaterfall::kDisplayType, 6);
    EXPECT_EQ(CDispCircularChart::kDisplayType, 9);

    // Curves, then the waterfall: the reading restarts; the waterfall again for another group: it does not.
    Group(0, 2);
    Group(1, 2);
    Disp::SelectGroup(0);
    Show(*screen);
    Show(*waterfall);
    EXPECT_TRUE(Disp::DisplayTypeChanged());
    EXPECT_NE(memory.Last<evGetData>(), nullptr);
    Disp::SelectGroup(1);
    tk.pm->Remove(waterfall.get(), false);
    Show(*waterfall);
    EXPECT_FALSE(Disp::DisplayTypeChanged());
    tk.pm->Remove(waterfall.get(), false);
}

TEST_F(ChartScreensTest, ValueBoxColumn) {
    screen = Make<CDispCurves>(357);  // a value column of 301 pixels
    ASSERT_EQ(screen->ValueArea().Height(), 301);
    Group(0, 3);
    Show(*screen);
    EXPECT_FALSE(screen->IsChartFullWidth());
    EXPECT_EQ(screen->Panel()->Parent(), screen.get());
    const int heights[3] = {101, 100, 100};
    int top = screen->ValueArea().Top;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(screen->Box(i)->Full.Height(), heights[i]) << i;
        EXPECT_EQ(screen->Box(i)->Full.Top, top) << i;
        EXPECT_EQ(screen->Box(i)->Full.Width(), 220);
        top += heights[i];
    }
    EXPECT_EQ(screen->Chart()->Full.Right, screen->ValueArea().Left - 1);

    Group(0, 3, 0);  // value boxes off: the chart takes the whole width
    Show(*screen);
    EXPECT_TRUE(screen->IsChartFullWidth());
    EXPECT_EQ(screen->Panel()->Parent(), nullptr);
    EXPECT_EQ(screen->BoxesInUse(), 0);
    screen->SetHistoryMode(true, 0, 0);  // in history they are always shown
    Show(*screen);
    EXPECT_FALSE(screen->IsChartFullWidth());
    EXPECT_EQ(screen->BoxesInUse(), 3);
}

// Each value box of the column knows its chart screen; a box that goes is
// forgotten by the screen, which then places no box in that slot.
TEST_F(ChartScreensTest, ValueBoxesKnowTheirScreenWhichForgetsThemWhenTheyGo) {
    std::vector<CActValueCurves*> boxes;
    for (int i = 0; i < 8; ++i) {
        boxes.push_back(screen->Box(i));
        ASSERT_NE(boxes.back(), nullptr);
        EXPECT_EQ(boxes.back()->GetChart(), screen.get());
    }
    boxes[1]->ClearChart();
    EXPECT_EQ(screen->Box(1), nullptr);
    EXPECT_EQ(boxes[1]->GetChart(), nullptr);
    delete boxes[1];  // no longer the screen's
    delete boxes[2];
    EXPECT_EQ(screen->Box(2), nullptr);
    Group(0, 3);
    Show(*screen);
    EXPECT_EQ(screen->BoxesInUse(), 1) << "only the first slot holds a box";
    screen->DrawValues(true);  // updates reach only the boxes that are there
}

TEST_F(ChartScreensTest, ScaleTextsTakeTurns) {
    Group(0, 2);
    Show(*screen);  // the rebuild's own update is the first full one
    EXPECT_EQ(Status(), u"Temp: 0,0..100,0 °C");
    EXPECT_EQ(screen->StatusLine(0)->Colors[2], CDispBasicWindow::kSlotColours[0]);
    EXPECT_EQ(screen->StatusLine(0)->Colors[0], 245);
    for (int i = 0; i < 4; ++i) screen->DrawValues(false);
    EXPECT_EQ(Status(), u"Temp: 0,0..100,0 °C");
    screen->DrawValues(false);  // five full updates later
    EXPECT_EQ(Status(), u"Flow: 0,0..100,0 °C");
    EXPECT_EQ(screen->StatusLine(0)->Colors[2], CDispBasicWindow::kSlotColours[1]);

    // A digital channel has no scale text: the turn passes it by.
    ChannelSpec digital;
    digital.kind = 1;
    digital.name = u"Pump";
    Channel(1, digital, 0);
    ChannelSpec third;
    third.name = u"Level";
    Channel(2, third, 2);
    const uint16_t slots[8] = {1, 2, 3, 0, 0, 0, 0, 0};
    const int32_t modes[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    Disp::SetGroup(0, u"Boiler house", 5, 0, 7, 1, 0, 0, 0, slots, 0, 2, 2, 0, 0, modes);
    Show(*screen);
    ASSERT_NE(screen->Chart()->GetChannel(1), nullptr);
    EXPECT_EQ(screen->Chart()->GetChannel(1)->laneKind, 1);
    for (int i = 0; i < 5; ++i) screen->DrawValues(false);
    EXPECT_EQ(Status(), u"Level: 0,0..100,0 °C");

    Group(0, 2, 1, 0, 0, 7);  // logarithmic: the range, never cycling
    Show(*screen);
    for (int i = 0; i < 12; ++i) screen->DrawValues(false);
    EXPECT_EQ(Status(), u"Logarithmic: 1..10000000");
}

TEST_F(ChartScreensTest, HistoryKeysSoftKeysAndIdleEnd) {
    Group(0, 2);
    Group(1, 2);
    Disp::SelectGroup(0);
    CBasicWindow::ClearUserLine();  // no user management: texts may be entered
    screen->SetHistoryMode(true, 0, 0);
    Show(*screen);
    EXPECT_EQ(screen->Header(0)->Colors[0], 236);
    EXPECT_EQ(screen->SoftKeyCode(0), CDispWindowHD::kEscCode);
    EXPECT_EQ(screen->SoftKeyCode(1), CDispWindowHD::kGroupCode);
    EXPECT_EQ(screen->SoftKeyCode(2), CDispWindowHD::kTextCode);
    EXPECT_EQ(screen->SoftKeyCode(3), CDispBasicWindow::kExtrasCode);
    EXPECT_EQ(TextOf(screen->SoftKey(0)), u"Esc");

    // The memory answers the history start; then the arrows page.
    TSampleBuffer* b = const_cast<TSampleBuffer*>(&view.Buffer());
    b->group = 0;
    b->filled = 1;
    b->requested = 1;
    b->records[0].time = 3981520800ull;
    Send(&view, new evAddScrollValues(b));
    memory.ClearReceived();
    for (int i = 0; i < 200; ++i) screen->CountHistoryIdle();
    screen->OnUp();
    EXPECT_EQ(screen->HistoryIdleTicks(), 0u);
    EXPECT_NE(memory.Last<evSearchValuesNext>(), nullptr);

    // "Text" with a cursor column opens the text entry.
    screen->OnSoftKey(2);
    EXPECT_EQ(host.menus, (std::vector<std::string>{"1AM_SAVETEXT"}));

    // 300 ticks without a key are fine, the 301st leaves history as Escape.
    for (int i = 0; i < 300; ++i) screen->CountHistoryIdle();
    EXPECT_TRUE(host.leaves.empty());
    screen->CountHistoryIdle();
    EXPECT_EQ(host.leaves, (std::vector<bool>{false}));

    // Without the right to enter texts "Text" is blank, grey and does nothing.
    CBasicWindow::ResetClassData();
    screen->SetGroupSoftKeys(false);
    EXPECT_EQ(screen->SoftKeyCode(2), 0);
    EXPECT_EQ(screen->SoftKey(2)->Colors[0], 8);
    screen->OnSoftKey(2);
    EXPECT_EQ(host.menus.size(), 1u);

    // No memory answer may be open for a group change; then "Group" steps.
    screen->OnSoftKey(1);
    EXPECT_EQ(screen->HistoryIdleTicks(), 0u);
}

TEST_F(ChartScreensTest, LockedKeysDoNothingAndTheSoftKeysStayBlank) {
    Group(0, 2);
    screen->SetHistoryMode(true, 0, 0);
    Show(*screen);
    screen->SetKeysLocked(1);
    memory.ClearReceived();
    screen->OnUp();
    screen->OnEscape();
    screen->OnSoftKey(0);
    EXPECT_EQ(memory.ReceivedCount(), 0u);
    EXPECT_TRUE(host.leaves.empty());
    screen->RefreshSoftKeys();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(screen->SoftKeyCode(i), 0) << i;
    screen->SetKeysLocked(0);
    screen->RestoreSoftKeys();
    EXPECT_EQ(screen->SoftKeyCode(0), CDispWindowHD::kEscCode);
    screen->OnEscape();
    EXPECT_EQ(host.leaves, (std::vector<bool>{false}));
}

TEST_F(ChartScreensTest, NoDataInHistoryLeavesItKeepingTheScreen) {
    Group(0, 2);
    screen->SetHistoryMode(true, 0, 0);
    tk.pm->Add(screen.get(), true);
    screen->StartBehaviour();
    Pump(screen.get());
    Send(screen.get(), new evStartUpdate());
    Pump(&view);
    Send(screen.get(), new evNoSearchResults());
    EXPECT_EQ(host.leaves, (std::vector<bool>{true}));
}

TEST_F(ChartScreensTest, HistoryValuesGoToTheBoxesAndStatusLine) {
    Group(0, 2);
    screen->SetHistoryMode(true, 0, 0);
    Show(*screen);
    TMemoryColumn column;
    column.values[0] = {12.5f, 12.5f, 0};
    column.values[1] = {80.0f, 80.0f, 0};
    screen->ShowHistoryValues(u"01.03.2026 10:00:00 (*)", column);
    EXPECT_DOUBLE_EQ(screen->Box(0)->Value(), 12.5);
    EXPECT_DOUBLE_EQ(screen->Box(1)->Value(), 80.0);
    EXPECT_EQ(Status(), u"01.03.2026 10:00:00 (*)");
}

TEST_F(ChartScreensTest, TheUpdateCycleStopsWhenHiddenAndAtTheShutdown) {
    Group(0, 2);
    tk.pm->Add(screen.get(), true);
    screen->StartBehaviour();
    Pump(screen.get());
    Send(screen.get(), new evStartUpdate());
    Pump(&view);
    ASSERT_EQ(screen->State(), CStdWindow::ChartState::Updating);
    screen->SetHistoryMode(true, 0, 0);  // the idle count shows the ticks
    Tick(screen.get(), 10);
    EXPECT_EQ(screen->HistoryIdleTicks(), 1u);
    Send(screen.get(), new evStopUpdate());
    Tick(screen.get(), 30);
    EXPECT_EQ(screen->HistoryIdleTicks(), 1u);  // hidden: no update
    Send(screen.get(), new evStartUpdate());
    Pump(&view);
    FireNotification();  // the shutdown has begun: the next timeout ends the cycle
    Tick(screen.get(), 30);
    EXPECT_EQ(screen->HistoryIdleTicks(), 0u);
    SetShutdownPending();
}

}  // namespace
