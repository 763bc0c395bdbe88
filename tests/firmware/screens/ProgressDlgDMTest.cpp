// The memory view's loading dialog: placed inside the chart screen, whose
// keys it locks, with the progress dialog's bar and chart.
#include <gtest/gtest.h>

#include "firmware/core/Events.hpp"
#include "firmware/screens/CProgressBar.hpp"
#include "firmware/screens/CProgressDlgDM.hpp"
#include "firmware/screens/ChartTestSupport.hpp"
#include "firmware/screens/ScreenTestSupport.hpp"
#include "support/FakeMemory.hpp"

namespace {

// Drives the progress dialog that a memory view owns, and checks its parent window and what the
// history owner is asked to do. SetUp links chart, channel, memory and view, then fetches the
// dialog from the started view. A test either names a history owner and loads through the view, or
// sends events straight to the dialog; the recording owner's counters are compared once those
// events are dispatched.
class ProgressDlgDMTest : public ScreenTest {
protected:
    TDispGroup group;
    TDispChannel analog = AnalogChannel(0, 0.0f, 100.0f);
    ValueChart chart{&format, 0};
    CDispMemory view{&format, nullptr};
    FakeMemory memory;
    RecordingOwner owner;
    CBasicWindow* screen = nullptr;
    CProgressDlgDM* dialog = nullptr;

    void SetUp() override {
        screen = new CBasicWindow(0, 0, 800, 480, GuiFrame::Flat, &layout, "cScreen", 0);
        tk.pm->Add(screen, true);
        owner.window = screen;
        group.active = 1;
        group.index = 3;
        group.slowLoad = 1;
        chart.Setup(0, 8, &group, 0);
        chart.AddChannel(&analog, 0, 1, 1);
        chart.SetDispMemory(&view);
        view.LinkMemory(&memory);
        view.StartBehaviour();
        dialog = view.OwnProgressDlg();
        Pump(&view);
    }
    void TearDown() override {
        Pump(&view);
        tk.pm->Remove(screen, false);
        delete screen;
    }
    void Load() {
        view.Start(&chart, &chart.LayoutBlock(), chart.Channels(), &group, 1, 0, 0, 0, 586, 0);
        Pump(&view);
    }
};

TEST_F(ProgressDlgDMTest, LoadingShowsInsideTheChartScreenAndLocksIt) {
    ASSERT_NE(dialog, nullptr);
    // Has to come before Load, since the dialog finds its parent screen and the keys to lock
    // through this owner.
    view.SetHistoryOwner(&owner, 586);
    Load();
    EXPECT_EQ(dialog->State(), CProgressDlg::ChartState::Shown);
    EXPECT_EQ(dialog->Parent(), screen);
    // Centred on the 800 by 480 screen with inclusive edges: (800 - 580) / 2 = 110 and (480 - 66)
    // / 2 = 207.
    EXPECT_EQ(dialog->Full, GuiArea(110, 207, 689, 272));
    EXPECT_EQ(TextOf(dialog->Line1()), u"Loading data. Please wait!");
    EXPECT_EQ(owner.locked, 1);

    // Five single steps land on the maximum, which is still displayed; only the sixth wraps to 0.
    for (int i = 0; i < 5; ++i) Send(dialog, new evProgressDlgStepBy(1));
    EXPECT_EQ(dialog->Position(), dialog->Maximum());
    Send(dialog, new evProgressDlgStepBy(1));
    EXPECT_EQ(dialog->Position(), 0);

    Send(dialog, new evProgressDlgShow());  // a second show: still one dialog
    int children = 0;
    for (GuiThing* c = screen->FirstChild(); c != nullptr; c = c->Next()) children += c == dialog;
    EXPECT_EQ(children, 1);

    // Goes to the view, not the dialog: the view ends the load and has its dialog hidden.
    Send(&view, new evNoSearchResults());  // the load ends
    EXPECT_EQ(dialog->State(), CProgressDlg::ChartState::Hidden);
    EXPECT_EQ(dialog->Parent(), nullptr);
    EXPECT_EQ(owner.locked, 0);
    EXPECT_EQ(owner.restores, 1);
}

TEST_F(ProgressDlgDMTest, WithoutAChartScreenNothingIsTouched) {
    // No history owner was set, so the state chart still reaches Shown but the dialog gets no
    // parent.
    Send(dialog, new evProgressDlgShow());
    EXPECT_EQ(dialog->State(), CProgressDlg::ChartState::Shown);
    EXPECT_EQ(dialog->Parent(), nullptr);
    Send(dialog, new evProgressDlgHide());
    EXPECT_EQ(dialog->State(), CProgressDlg::ChartState::Hidden);
    EXPECT_EQ(owner.restores, 0);
}

TEST_F(ProgressDlgDMTest, AnInitWhileShownHidesAndUnlocks) {
    view.SetHistoryOwner(&owner, 586);
    Load();
    ASSERT_EQ(owner.locked, 1);
    Send(dialog, new evProgressDlgInit(0, u"Loading data. Please wait!", nullptr, 0, 5, 0, 0));
    EXPECT_EQ(dialog->State(), CProgressDlg::ChartState::Hidden);
    EXPECT_EQ(dialog->Parent(), nullptr);
    EXPECT_EQ(owner.locked, 0);
    // Read after the hide, so the check below counts just the one direct call.
    const int blanks = owner.blanks;  // the dialog blanked them when it took the focus
    EXPECT_GT(blanks, 0);
    dialog->ClearSoftKeys();
    EXPECT_EQ(owner.blanks, blanks + 1);
}

}  // namespace
