// The progress dialog: its geometry, the event chart that jobs drive it
// with, the automatic step and the soft keys of the screen in front.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firmware/core/Events.hpp"
#include "firmware/core/Notification.hpp"
#include "firmware/screens/CProgressBar.hpp"
#include "firmware/screens/CProgressDlg.hpp"
#include "firmware/screens/ScreenTestSupport.hpp"
#include "support/FakeGraphicSysMgr.hpp"

namespace {

// Runs a progress dialog against a fake graphic manager and compares its geometry, position, texts
// and parent after each event. SetUp starts the dialog with the address of the front pointer, so a
// test can swap the window in front later. Init sets lines, range and start position and leaves
// the dialog hidden; a separate show event puts it on screen, and only then do position and step
// events count. Ticks advances the time that the automatic step runs on.
class ProgressDlgTest : public ScreenTest {
protected:
    FakeGraphicSysMgr manager;
    CBasicWindow* screen = nullptr;
    CBasicWindow* front = nullptr;  // the graphic manager's window in front
    CProgressDlg* dialog = nullptr;

    void SetUp() override {
        screen = new CBasicWindow(0, 0, 800, 480, GuiFrame::Flat, &layout, "cScreen", 0);
        tk.pm->Add(screen, true);
        front = screen;
        dialog = new CProgressDlg(580, GuiFrame::Line, &front, 0, nullptr);
        dialog->LinkItsIGraphicSysMgr(&manager);
        dialog->StartBehaviour();
        Pump(dialog);
    }
    void TearDown() override {
        // Events still queued for the dialog are dispatched while it exists; only then is it
        // deleted, ahead of the screen.
        Pump(dialog);
        delete dialog;
        tk.pm->Remove(screen, false);
        delete screen;
    }
    void Init(bool twoLines, const char16_t* a, const char16_t* b, int32_t min, int32_t max, int32_t pos,
              bool autoStep) {
        // The event carries the three numbers unsigned, so a negative one travels as its two's
        // complement and is read back signed.
        Send(dialog, new evProgressDlgInit(twoLines ? 1 : 0, a, b, static_cast<uint32_t>(min),
                                           static_cast<uint32_t>(max), static_cast<uint32_t>(pos), autoStep ? 1 : 0));
    }
    // Visibility is judged by the parent: a shown dialog hangs directly under the presentation
    // manager, a hidden one does not.
    bool Shown() const { return dialog->Parent() == tk.pm; }
    // Framework time in ticks of 100 ms, each dispatched before the next.
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) Tick(dialog, 1);
    }
    // Reading also clears the fake's record, so each call returns just what arrived since the
    // previous one.
    std::vector<int16_t> ManagerEvents() {
        std::vector<int16_t> ids = manager.ReceivedIds();
        manager.ClearReceived();
        return ids;
    }
};

TEST_F(ProgressDlgTest, GeometryForOneAndTwoLines) {
    EXPECT_EQ(dialog->Full.Width(), 580);
    // The client width less 18 must divide evenly by 20; the constructor narrows the dialog until
    // it does.
    EXPECT_EQ((dialog->Client.Width() - 18) % 20, 0);
    // Before any init the dialog has its two-line size, 100 pixels high: (480 - 100) / 2 = 190.
    EXPECT_EQ(dialog->Full, GuiArea(110, 190, 689, 289));
    Init(false, u"Deleting", u"ignored", 0, 10, 0, false);
    // One line less takes away 34 pixels, giving a height of 66 and a top of (480 - 66) / 2 = 207.
    EXPECT_EQ(dialog->Full, GuiArea(110, 207, 689, 272));
    const GuiArea& c = dialog->Client;
    EXPECT_EQ(dialog->Line1()->Full, GuiArea(c.Left + 8, c.Top + 8, c.Right - 8, c.Top + 34));
    EXPECT_EQ(dialog->Bar()->Full, GuiArea(c.Left + 8, c.Top + 42, c.Right - 8, c.Top + 56));
    // With one line the second text is detached from the dialog and emptied, so the text passed
    // for it is dropped.
    EXPECT_NE(dialog->Line2()->Parent(), dialog);
    EXPECT_EQ(TextOf(dialog->Line2()), u"");
    Init(true, u"Copying", u"File 1", 0, 10, 0, false);
    EXPECT_EQ(dialog->Full, GuiArea(110, 190, 689, 289));
    EXPECT_EQ(dialog->Line2()->Parent(), dialog);
    EXPECT_EQ(TextOf(dialog->Line2()), u"File 1");
    // The second line pushes the bar down by the same 34 pixels, from 42 to 76.
    EXPECT_EQ(dialog->Bar()->Full.Top, dialog->Client.Top + 76);

    // A width whose client width less 18 is no multiple of 20 is shortened.
    CProgressDlg odd(590, GuiFrame::Line, &front, 0, nullptr);
    // 590 leaves a remainder of 10, so the width drops to 580, and the left edge is centred from
    // the shortened width: 110, not 105.
    EXPECT_EQ(odd.Full.Width(), 580);
    EXPECT_EQ(odd.Full.Left, 110);
}

TEST_F(ProgressDlgTest, RangeStepsWrapToTheMinimum) {
    Init(false, u"Searching", nullptr, 0, 5, 0, false);
    Send(dialog, new evProgressDlgShow);
    std::vector<int32_t> read;
    for (int i = 0; i < 7; ++i) {
        Send(dialog, new evProgressDlgStepBy(1));
        read.push_back(dialog->Bar()->Value());
    }
    // The maximum 5 is a visible value of its own; the step beyond it goes to the minimum, so
    // seven steps from 0 end at 1.
    EXPECT_EQ(read, (std::vector<int32_t>{1, 2, 3, 4, 5, 0, 1}));
    Send(dialog, new evProgressDlgPosition(static_cast<uint32_t>(-7)));
    EXPECT_EQ(dialog->Position(), -7);  // any position is taken
}

TEST_F(ProgressDlgTest, EventSequence) {
    // The rows are one continuous run on the same dialog: each starts from the state and position
    // the row before left, so their order matters. The event is built by a function because every
    // row needs a fresh one at the moment it is sent. For example, init while hidden sets 2, the
    // show keeps it, a position event sets 7, a step of 2 gives 9, and the init while shown hides
    // the dialog and sets 4.
    const struct Step {
        const char* name;
        RtEvent* (*make)();
        bool shown;
        int32_t position;
        std::vector<int16_t> toManager;
    } steps[] = {
        {"position while hidden", []() -> RtEvent* { return new evProgressDlgPosition(3); }, false, 0, {}},
        {"step while hidden", []() -> RtEvent* { return new evProgressDlgStepBy(1); }, false, 0, {}},
        {"hide while hidden", []() -> RtEvent* { return new evProgressDlgHide; }, false, 0, {}},
        {"text while hidden", []() -> RtEvent* { return new evProgressDlgSetMsg1(u"x"); }, false, 0, {}},
        {"init while hidden",
         []() -> RtEvent* { return new evProgressDlgInit(1, u"A", u"B", 0, 10, 2, 0); },
         false,
         2,
         {}},
        {"show", []() -> RtEvent* { return new evProgressDlgShow; }, true, 2, {evGraphicProgressDlgShow::kId}},
        {"position", []() -> RtEvent* { return new evProgressDlgPosition(7); }, true, 7, {}},
        {"step", []() -> RtEvent* { return new evProgressDlgStepBy(2); }, true, 9, {}},
        {"show again", []() -> RtEvent* { return new evProgressDlgShow; }, true, 9, {evGraphicProgressDlgShow::kId}},
        {"init while shown hides",
         []() -> RtEvent* { return new evProgressDlgInit(0, u"C", nullptr, 0, 10, 4, 0); },
         false,
         4,
         {evGraphicProgressDlgHide::kId}},
        {"show", []() -> RtEvent* { return new evProgressDlgShow; }, true, 4, {evGraphicProgressDlgShow::kId}},
        {"hide", []() -> RtEvent* { return new evProgressDlgHide; }, false, 4, {evGraphicProgressDlgHide::kId}},
        {"step after hide", []() -> RtEvent* { return new evProgressDlgStepBy(1); }, false, 4, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        Send(dialog, step.make());
        EXPECT_EQ(Shown(), step.shown);
        EXPECT_EQ(dialog->Position(), step.position);
        // Compares the whole list, so an extra notification fails as well; a repeated show is
        // expected to notify the manager again.
        EXPECT_EQ(ManagerEvents(), step.toManager);
    }
}

TEST_F(ProgressDlgTest, TextsAndNullTexts) {
    Init(true, nullptr, nullptr, 0, 10, 0, false);
    EXPECT_EQ(TextOf(dialog->Line1()), u"");
    EXPECT_EQ(TextOf(dialog->Line2()), u"");
    Send(dialog, new evProgressDlgShow);
    Send(dialog, new evProgressDlgSetMsg1(u"Copying"));
    // A null text empties the line; it does not keep the earlier one.
    Send(dialog, new evProgressDlgSetMsg2(nullptr));
    EXPECT_EQ(TextOf(dialog->Line1()), u"Copying");
    EXPECT_EQ(TextOf(dialog->Line2()), u"");
    // A text longer than 60 units is cut and never overflows.
    const std::u16string longText(80, u'x');
    Send(dialog, new evProgressDlgSetMsg2(longText.c_str()));
    EXPECT_EQ(TextOf(dialog->Line2()), std::u16string(60, u'x'));
}

TEST_F(ProgressDlgTest, SenderRewritingItsBufferDoesNotChangeTheText) {
    Init(true, u"Copying", u"", 0, 10, 0, false);
    Send(dialog, new evProgressDlgShow);
    // Room for the longest text of 60 units and its terminator; the units after the text are zero.
    char16_t buffer[61] = u"12 of 40 MB";
    // Only queues the event, unlike Send, which leaves a gap before dispatch in which the buffer
    // can change.
    ASSERT_TRUE(dialog->GenerateDefaultEvent(new evProgressDlgSetMsg2(buffer)));
    // Writes 15 units without a terminator; the zeros left in the buffer still end the string. The
    // dialog must show the old text, so it has to be copied before this point.
    std::u16string(u"garbage garbage").copy(buffer, 15);
    Pump(dialog);
    EXPECT_EQ(TextOf(dialog->Line2()), u"12 of 40 MB");
}

TEST_F(ProgressDlgTest, AutoStepOncePerSecondOnlyWhileShown) {
    Init(false, u"Loading", nullptr, 0, 100, 0, true);
    EXPECT_EQ(dialog->TimerPeriod(), 1000u);
    // Three seconds pass while hidden and must not count, neither now nor as a burst after the
    // show.
    Ticks(30);
    EXPECT_EQ(dialog->Position(), 0);
    Send(dialog, new evProgressDlgShow);
    Ticks(10);
    EXPECT_EQ(dialog->Position(), 1);
    Ticks(20);
    EXPECT_EQ(dialog->Position(), 3);
    // An event re-arms the second.
    Ticks(5);
    // Arrives half a second into the period. Without the restart, the step would come after 5 of
    // the next 9 ticks and the position would already be 11.
    Send(dialog, new evProgressDlgPosition(10));
    Ticks(9);
    EXPECT_EQ(dialog->Position(), 10);
    Ticks(1);
    EXPECT_EQ(dialog->Position(), 11);
    Send(dialog, new evProgressDlgHide);
    Ticks(30);
    EXPECT_EQ(dialog->Position(), 11);

    Init(false, u"Loading", nullptr, 0, 100, 0, false);
    // Without the automatic step, ten seconds of ticks leave the position alone, while explicit
    // steps still work.
    EXPECT_EQ(dialog->TimerPeriod(), 65535u);
    Send(dialog, new evProgressDlgShow);
    Ticks(100);
    EXPECT_EQ(dialog->Position(), 0);
    Send(dialog, new evProgressDlgStepBy(1));
    EXPECT_EQ(dialog->Position(), 1);
    Send(dialog, new evProgressDlgHide);
}

TEST_F(ProgressDlgTest, FocusEmptiesTheSoftKeysOfTheScreenInFront) {
    for (uint8_t i = 0; i < 4; ++i) screen->SetSoftKey(i, 1003, true, 15, 4, false);
    Init(false, u"Deleting", nullptr, 0, 10, 0, false);
    Send(dialog, new evProgressDlgShow);
    // The focus message is handed to the dialog directly, so the effect is there as soon as
    // Message returns.
    GuiMessage focus(dialog, GuiMsg::GainFocus);
    dialog->Message(&focus);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(screen->SoftKeyCode(i), 0) << i;
        EXPECT_EQ(TextOf(screen->SoftKey(i)), u"") << i;
        EXPECT_EQ(screen->SoftKey(i)->Colors[0], 8) << i;
        EXPECT_EQ(screen->SoftKey(i)->Colors[2], 0) << i;
    }
    // Without a window in front nothing is touched.
    screen->SetSoftKey(0, 1003, true, 15, 4, false);
    // The dialog holds the address of this pointer, so it sees the null at its next focus without
    // being told.
    front = nullptr;
    dialog->Message(&focus);
    EXPECT_EQ(screen->SoftKeyCode(0), 1003);
    Send(dialog, new evProgressDlgHide);
}

TEST_F(ProgressDlgTest, ReviewedPictureOfACopyInProgress) {
    // Two lines and a bar at 12 of 30, or 40 percent, so the picture covers every part of the
    // dialog partly filled.
    Init(true, u"Copying the memory to the SD card", u"12 of 30 files", 0, 30, 12, false);
    Send(dialog, new evProgressDlgShow);
    tk.Drain();
    tk.PaintAll();
    ExpectScreenGolden(tk, "progress_dialog_copy.bmp");
    Send(dialog, new evProgressDlgHide);
}

TEST_F(ProgressDlgTest, CtrlF4LeavesTheShownDialogAlive) {
    Init(false, u"Deleting", nullptr, 0, 10, 0, false);
    Send(dialog, new evProgressDlgShow);
    GuiMessage key = KeyMessage(GuiKey::F4, GuiMod::Ctrl);
    key.Target = dialog;
    tk.pm->Dispatch(dialog, &key);
    // Whatever the key posted is handled here, so a close request would have taken effect before
    // the check.
    tk.Drain();
    EXPECT_TRUE(Shown());
    Send(dialog, new evProgressDlgHide);
}

}  // namespace
