// The test mode screen and the manager's test mode: the log the service
// commands write, the display tests in the frame buffer, and the sub-state
// in which the manager serves no display requests.

#include <string>

#include "firmware/screens/CTestMode.hpp"
#include "firmware/screens/GraphicSysMgrFixture.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"

namespace {

using Mgr = CGraphicSysMgr;

// These tests run the whole graphic manager with its parts and switch its test mode by events. An
// event goes to the manager first, which passes the switch on to the test screen, so the helpers
// pump the manager, then the screen, then drain the toolkit before anything is checked. Results
// are read from the screen's log, from pixels of the frame buffer and from the manager's
// sub-state. Running has to come before On, Off, Add or Picture, because it sets the screen
// pointer they use; the last test does these steps by hand.
class TestModeTest : public GraphicPartsTest {
protected:
    CTestMode* screen = nullptr;

    TVarGraphicSysMgr& Var() { return *manager->GetVar(); }
    void Running() {
        MakeWithParts();
        RunFirmware();
        screen = manager->GetTestModeScreen();
        ASSERT_NE(screen, nullptr);
        // The manager hands out the same object twice, as a screen and as a reactive object. The
        // cast compares them at the same base class.
        ASSERT_EQ(manager->GetTestMode(), static_cast<RtReactive*>(screen));
    }
    void On() {
        SendManager(new evSetTestModeOn());
        Pump(screen);
        tk.Drain();
    }
    void Off() {
        SendManager(new evSetTestModeOff());
        Pump(screen);
        // Leaving the test mode brings the last window back, so the manager's other parts have
        // events to handle too.
        PumpParts();
        tk.Drain();
    }
    void Add(const std::u16string& text) {
        Send(screen, new evTMAddTxt(text.c_str()));
        tk.Drain();
    }
    void Picture(std::uint8_t test) {
        Send(screen, new evTMDisplayTest(test));
        tk.Drain();
    }
};

TEST_F(TestModeTest, TheLogKeepsTheNewest26LinesOf100Units) {
    Running();
    On();
    EXPECT_EQ(screen->State(), CStdWindow::ChartState::Updating);
    EXPECT_EQ(screen->Parent(), tk.pm) << "in front";
    for (int i = 1; i <= 27; ++i) Add(u"line " + std::u16string(1, static_cast<char16_t>(u'A' + i - 1)));
    EXPECT_EQ(screen->LineCount(), 26);
    EXPECT_EQ(std::u16string(screen->Line(0)), u"line B") << "the first line is gone";
    EXPECT_EQ(std::u16string(screen->Line(25)), u"line [");
    const std::u16string hundred(100, u'x');
    // Exactly 100 units still fit uncut; the next call adds one more to reach the limit from the
    // other side.
    Add(hundred);
    EXPECT_EQ(std::u16string(screen->Line(25)), hundred);
    Add(hundred + u"y");
    EXPECT_EQ(std::u16string(screen->Line(25)), hundred) << "the 101st unit is cut";
    EXPECT_EQ(screen->LogOrigin().X, 8);
    EXPECT_EQ(screen->LogOrigin().Y, 33);
}

TEST_F(TestModeTest, DisplayTestsFillTheWholeScreenAndTheLogComesBack) {
    Running();
    On();
    Add(u"calibrated");
    EXPECT_EQ(Pixel(400, 5), CTestMode::kHeaderFill) << "the header is red";
    const struct { std::uint8_t test, colour; } fills[] = {{1, 15}, {2, 0}};
    for (const auto& f : fills) {
        Picture(f.test);
        // The four corners and two points near the upper and lower edge, where the header would
        // otherwise stay visible at the top.
        for (auto [x, y] : {std::pair{0, 0}, {799, 0}, {400, 10}, {0, 479}, {799, 479}, {400, 470}})
            EXPECT_EQ(Pixel(x, y), f.colour) << int(f.test) << " at " << x << "," << y;
    }
    Picture(3);
    EXPECT_EQ(screen->TextOrigin().X, 8);
    EXPECT_EQ(screen->TextOrigin().Y, 35);
    // The 256 colours form a grid of 16 by 16 cells. Colour n lies in column n % 16 and row n /
    // 16, so 255 starts at x = 8 + 15 * 49 = 743 and y = 35 + 15 * 25 = 410. The probes go two
    // pixels into a cell to stay off its edge.
    EXPECT_EQ(screen->CellWidth(), 49);
    EXPECT_EQ(screen->CellHeight(), 25);
    EXPECT_EQ(Pixel(8 + 2, 35 + 2), 0) << "colour 0 top left";
    EXPECT_EQ(Pixel(8 + 49 + 2, 35 + 2), 1);
    EXPECT_EQ(Pixel(8 + 2, 35 + 25 + 2), 16) << "cell 16 starts the second row";
    EXPECT_EQ(Pixel(8 + 15 * 49 + 2, 35 + 15 * 25 + 2), 255) << "the last cell";
    // Test 0 ends the display tests and brings the log back with its red header.
    Picture(0);
    EXPECT_EQ(screen->LineCount(), 1) << "the log is intact";
    EXPECT_EQ(Pixel(400, 5), CTestMode::kHeaderFill);
}

TEST_F(TestModeTest, LinesWhileOffAreDroppedAndEachStartIsEmpty) {
    Running();
    // The screen exists but is not switched on, so the line is dropped and not kept for the next
    // start.
    Add(u"early");
    EXPECT_EQ(screen->LineCount(), 0);
    On();
    Add(u"one");
    Off();
    EXPECT_EQ(screen->LineCount(), 0);
    EXPECT_EQ(screen->Parent(), nullptr);
    On();
    EXPECT_EQ(screen->LineCount(), 0) << "the next start begins with an empty log";
}

TEST_F(TestModeTest, KeysOnTheScreenOnlyAskForTheLastDisplay) {
    Running();
    On();
    Add(u"kept");
    // None of these keys may change the log or start a display test.
    screen->OnEnter(false);
    screen->OnEscape();
    screen->OnDown();
    screen->OnSoftKey(0);
    EXPECT_EQ(screen->LineCount(), 1);
    EXPECT_EQ(screen->GetDisplayTest(), 0u);
}

TEST_F(TestModeTest, TheManagerServesNothingElseWhileTheTestScreenIsInFront) {
    MakeWithParts();
    // The display mode has to be set before the firmware runs, because the manager picks its first
    // screen from it. That is why Running is not used here.
    Var().groupDisplayMode[0] = Mgr::kModeBargraph;
    RunFirmware();
    ASSERT_EQ(Var().screenNumber, Mgr::kScreenBargraph);
    // A message is already up when the test mode starts, so the sub-state has to change from the
    // message to the test mode.
    SendManager(new evMessageShow());
    screen = manager->GetTestModeScreen();
    On();
    EXPECT_EQ(manager->GetRunningSubState(), Mgr::kTestMode);
    EXPECT_TRUE(manager->IsTestModeActive());
    EXPECT_EQ(tk.pm->GetInputThing(), screen);
    EXPECT_EQ(Var().screenNumber, Mgr::kScreenBargraph) << "the screen number stays";
    // A request for another display, a soft key and a progress dialog: none of them may take
    // effect in the test mode.
    SendManager(new evShowDispDigital());
    SendManager(new evSoftKey(8));
    SendManager(new evGraphicProgressDlgShow());
    EXPECT_EQ(Var().screenNumber, Mgr::kScreenBargraph);
    EXPECT_FALSE(manager->IsProgressActive());
    // Hiding the message still counts in the test mode, though the sub-state does not change. Off
    // therefore leads to the normal state and not back to the message.
    SendManager(new evMessageHide());
    EXPECT_EQ(manager->GetRunningSubState(), Mgr::kTestMode);
    EXPECT_FALSE(manager->IsMessageActive());
    Off();
    EXPECT_EQ(manager->GetRunningSubState(), Mgr::kNormal);
    EXPECT_EQ(screen->Parent(), nullptr);
    EXPECT_EQ(manager->GetShownWindow(), manager->GetDispBargraph());
    EXPECT_EQ(manager->GetDispBargraph()->Parent(), tk.pm) << "the last window is back";
}

}  // namespace
