// The standard dialog over a screen, the list boxes, the spin button, the
// centring and the GUI root; and the reviewed pictures of a screen alone and
// with a dialog over it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "firmware/screens/CEventList.hpp"
#include "firmware/screens/CMemo.hpp"
#include "firmware/screens/CSpinButton.hpp"
#include "firmware/screens/CStdDialog.hpp"
#include "firmware/screens/CVertList.hpp"
#include "firmware/screens/GuiRoot.hpp"
#include "firmware/screens/IDispMemory.hpp"
#include "firmware/screens/ScreenFonts.hpp"
#include "firmware/screens/ScreenTestSupport.hpp"
#include "gui-toolkit/GuiGolden.hpp"
#include "support/FakeClock.hpp"
#include "support/FakeMemory.hpp"

namespace {

// Tests the parts that dialogs and lists are built from. A dialog that writes down each hook call
// as text is laid over a screen, fed with keys, wheel turns and focus changes, and its record is
// compared with the expected calls. A list of five prompts is stepped through, and the separators,
// the spin button and the memo's scroll bar are checked on the toolkit's window manager. The GUI
// root and the link between memory and view need no screen.
class HookDialog : public CStdDialog {
public:
    using CStdDialog::CStdDialog;
    std::vector<std::string> calls;
    // What the screen's status line 1 held when OnFocus ran.
    std::u16string statusAtFocus;
    CBasicWindow* const* screenRef = nullptr;
    void OnUp() override { calls.push_back("Up"); }
    void OnDown() override { calls.push_back("Down"); }
    void OnLeft(uint32_t n) override { calls.push_back("Left " + std::to_string(n)); }
    void OnRight(uint32_t n) override { calls.push_back("Right " + std::to_string(n)); }
    void OnEnter(uint8_t flag) override { calls.push_back("Enter " + std::to_string(flag)); }
    void OnEscape() override { calls.push_back("Escape"); }
    void OnSoftKey(uint16_t i) override { calls.push_back("SoftKey " + std::to_string(i)); }
    void OnShow() override { calls.push_back("Show"); }
    void OnHide() override { calls.push_back("Hide"); }
    void OnFocus() override {
        calls.push_back("Focus");
        // The text is read while the hook runs, so a test can tell whether the status line was
        // blanked before OnFocus or only afterwards. The reference, the window and the text may
        // each be null.
        if (screenRef && *screenRef && (*screenRef)->StatusText(0)) statusAtFocus = (*screenRef)->StatusText(0);
    }
};

class DialogTest : public ScreenTest {
protected:
    CBasicWindow* screen = nullptr;
    CBasicWindow* current = nullptr;  // the graphic manager's active-window pointer

    void SetUp() override {
        // The layout is changed before the screen is built from it; the tests below write to the
        // status line.
        layout.bottomStatusLine = 1;
        screen = new CBasicWindow(0, 0, 800, 480, GuiFrame::Flat, &layout, "cScreen", 0);
        current = screen;
        tk.pm->Add(screen, true);
    }
    // A test that never adds the dialog, or takes it out of the manager again, deletes it itself.
    HookDialog* MakeDialog(CBasicWindow* const* ref) {
        auto* dialog = new HookDialog(0, 0, 580, 300, &format, ref, "cDialog", 0, 0x10, 1);
        dialog->screenRef = ref;
        return dialog;
    }
};

TEST_F(DialogTest, TitleBarAndCentring) {
    HookDialog* dialog = MakeDialog(&current);
    // 580 by 300 is centred on 800 by 480: left (800 - 580) / 2 = 110, top (480 - 300) / 2 = 90.
    // The corners are inclusive, so the right edge is 110 + 579 = 689.
    EXPECT_EQ(dialog->Full, GuiArea(110, 90, 689, 389));
    const GuiArea c = dialog->Client;
    EXPECT_EQ(dialog->Title()->Full, GuiArea(c.Left, c.Top, c.Right, c.Top + 26));
    EXPECT_EQ(dialog->Title()->Colors[0], 4);
    EXPECT_EQ(dialog->Title()->Colors[2], 15);
    EXPECT_EQ(dialog->TitleHeight(), 26);
    EXPECT_EQ(dialog->Colors[0], 7);
    dialog->Resize(GuiArea(50, 60, 449, 259));
    const GuiArea n = dialog->Client;
    // The title bar follows the new client area in position and width and keeps its height.
    EXPECT_EQ(dialog->Title()->Full, GuiArea(n.Left, n.Top, n.Right, n.Top + 26));
    delete dialog;

    // Half the remaining space is cut towards zero: a width of 801 leaves -1, half of which is 0,
    // and 802 leaves -2 and starts at -1. A single pixel goes to 799 / 2 = 399 and 479 / 2 = 239.
    const struct {
        int w, h, x, y;
    } cases[] = {{800, 480, 0, 0}, {801, 481, 0, 0}, {580, 300, 110, 90}, {802, 482, -1, -1}, {1, 1, 399, 239}};
    for (const auto& c : cases) {
        CGuiDecoratedWindow window(0);
        // The window starts off centre, at 7 and 9, so even the case that fills the screen has to
        // be moved.
        window.Full = GuiArea(7, 9, 7 + c.w - 1, 9 + c.h - 1);
        window.InitClient();
        CenterWindowOnScreen(&window);
        EXPECT_EQ(window.Full, GuiArea(c.x, c.y, c.x + c.w - 1, c.y + c.h - 1)) << c.w << "x" << c.h;
    }
    // A null window must be ignored; the test passes this line by returning from the call.
    CenterWindowOnScreen(nullptr);
}

TEST_F(DialogTest, KeysAndWheel) {
    HookDialog* dialog = MakeDialog(&current);
    tk.pm->Add(dialog, true);
    // Arrow keys act when pressed; Enter, Escape and the soft keys act when released. Key codes
    // 650 to 653 stand for soft keys 0 to 3. A null hook means that no hook at all may run.
    const struct {
        uint16_t type;
        uint16_t key;
        const char* hook;
    } cases[] = {
        {GuiMsg::KeyDown, GuiKey::Up, "Up"},       {GuiMsg::KeyDown, GuiKey::Down, "Down"},
        {GuiMsg::KeyDown, GuiKey::Left, "Left 1"}, {GuiMsg::KeyDown, GuiKey::Right, "Right 1"},
        {GuiMsg::KeyUp, GuiKey::Up, nullptr},      {GuiMsg::KeyUp, GuiKey::Left, nullptr},
        {GuiMsg::KeyUp, GuiKey::Enter, "Enter 0"}, {GuiMsg::KeyDown, GuiKey::Enter, nullptr},
        {GuiMsg::KeyUp, GuiKey::Escape, "Escape"}, {GuiMsg::KeyDown, GuiKey::Escape, nullptr},
        {GuiMsg::KeyUp, 650, "SoftKey 0"},         {GuiMsg::KeyUp, 653, "SoftKey 3"},
        {GuiMsg::KeyDown, 651, nullptr},           {GuiMsg::KeyUp, 0x7777, nullptr},
    };
    for (const auto& c : cases) {
        // Adding the dialog has already recorded Show and Focus, and each case must see its own
        // calls only.
        dialog->calls.clear();
        GuiMessage m = KeyMessage(c.key, GuiMod::Shift, c.type);
        m.Target = dialog;
        dialog->Message(&m);
        if (c.hook)
            EXPECT_EQ(dialog->calls, std::vector<std::string>{c.hook}) << c.key;
        else
            EXPECT_TRUE(dialog->calls.empty()) << c.key;
    }
    // The sign chooses the direction and the amount is the step count, held to 100. INT32_MIN has
    // no positive counterpart in 32 bits, so it also tries how the amount is formed. Zero calls no
    // hook.
    const struct {
        int32_t payload;
        std::vector<std::string> calls;
    } wheels[] = {{3, {"Right 3"}}, {-2, {"Left 2"}}, {0, {}}, {INT32_MIN, {"Left 100"}}, {INT32_MAX, {"Right 100"}}};
    for (const auto& w : wheels) {
        dialog->calls.clear();
        GuiMessage m(dialog, GuiMsg::Wheel);
        m.SetValue(w.payload);
        EXPECT_EQ(dialog->Message(&m), 0);
        EXPECT_EQ(dialog->calls, w.calls) << w.payload;
    }
    // Ctrl+F4 leaves the dialog where it is.
    GuiMessage ctrlF4 = KeyMessage(GuiKey::F4, GuiMod::Ctrl, GuiMsg::KeyDown);
    ctrlF4.Target = dialog;
    dialog->Message(&ctrlF4);
    // A close request could still be waiting in the queue, so it is drained before the dialog's
    // place is checked.
    tk.Drain();
    EXPECT_EQ(dialog->Parent(), tk.pm);
    EXPECT_FALSE(dialog->PendingDeletion());
}

TEST_F(DialogTest, FocusGainTakesOverTheScreensKeysAndStatusLine) {
    ASSERT_TRUE(screen->SetSoftKey(0, 1000, true, 15, 4, false));
    ASSERT_TRUE(screen->SetSoftKey(3, 1003, true, 15, 4, false));
    ASSERT_TRUE(screen->SetStatusText(0, u"Group 2", false, false));
    // Saving comes after the keys and the text are set, because the saved state is what returns
    // with the focus.
    screen->SaveSoftKeys();
    screen->SaveStatusTexts();
    HookDialog* dialog = MakeDialog(&current);
    tk.pm->Add(dialog, true);
    EXPECT_EQ(dialog->calls, (std::vector<std::string>{"Show", "Focus"}));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(TextOf(screen->SoftKey(i)), u"") << i;
        EXPECT_EQ(screen->SoftKey(i)->Colors[0], 8);
        EXPECT_EQ(screen->SoftKey(i)->Colors[2], 0);
    }
    // The line was already empty when OnFocus ran, so a dialog can write its own status text there
    // without losing it.
    EXPECT_EQ(dialog->statusAtFocus, u"");
    EXPECT_EQ(std::u16string(screen->StatusText(0)), u"");
    // The screen regains the focus: its saved keys and status text are back.
    tk.pm->Remove(dialog, true);
    EXPECT_EQ(dialog->calls.back(), "Hide");
    // Hide is recorded by the time Remove returns, but the screen's keys and text are compared
    // only after the queue is drained.
    tk.Drain();
    EXPECT_EQ(std::u16string(screen->StatusText(0)), u"Group 2");
    EXPECT_EQ(TextOf(screen->SoftKey(0)), u"Extras");
    EXPECT_EQ(TextOf(screen->SoftKey(3)), u"OK");
    EXPECT_EQ(screen->SoftKey(0)->Colors[0], 4);
    delete dialog;
}

TEST_F(DialogTest, WithoutAScreenTheFocusActionsDoNothing) {
    ASSERT_TRUE(screen->SetSoftKey(0, 1000, true, 15, 4, false));
    ASSERT_TRUE(screen->SetStatusText(0, u"kept", false, false));
    // Two ways of having no screen: no reference at all, and a reference to a pointer that is
    // null. The dialog's own hooks still run in both, while the screen keeps its keys and text.
    CBasicWindow* const* const refs[] = {nullptr, &current};
    for (CBasicWindow* const* ref : refs) {
        current = nullptr;
        HookDialog* dialog = MakeDialog(ref);
        tk.pm->Add(dialog, true);
        EXPECT_EQ(dialog->calls, (std::vector<std::string>{"Show", "Focus"}));
        EXPECT_EQ(TextOf(screen->SoftKey(0)), u"Extras");
        EXPECT_EQ(std::u16string(screen->StatusText(0)), u"kept");
        tk.pm->Remove(dialog, false);
        delete dialog;
    }
    // Without a name the dialog reports an empty string, not a null pointer.
    HookDialog unnamed(0, 0, 100, 100, nullptr, nullptr, nullptr, 0, 0x10, 0);
    EXPECT_STREQ(unnamed.Name(), "");
}

TEST_F(DialogTest, ScreenAloneAndWithADialogEqualTheGoldenImages) {
    CBasicWindow::SetSDPresent(true);
    ASSERT_TRUE(screen->SetHeaderText(0, u"Group 1: Boiler", false));
    ASSERT_TRUE(screen->SetHeaderText(1, u"14.12.2026 10:15", false));
    ASSERT_TRUE(screen->SetHeaderText(2, u"Anna", false));
    ASSERT_TRUE(screen->SetHeaderText(3, u"SD: 42% ", false));
    const int32_t codes[] = {1000, 1, 1017, 1026};
    for (uint8_t i = 0; i < 4; ++i) ASSERT_TRUE(screen->SetSoftKey(i, codes[i], false, 0, 0, false));
    ASSERT_TRUE(screen->SetStatusText(0, u"Recording to the SD card", false, false));
    ASSERT_TRUE(screen->SetStatusText(1, u"Channel 1: 0.0..100.0 °C", false, false));
    tk.PaintAll();
    ExpectScreenGolden(tk, "screen_default_layout.bmp");

    // The dialog comes over the same screen after the first comparison. The second picture
    // therefore also holds what its focus gain does to the soft keys and the status line.
    HookDialog* dialog = MakeDialog(&current);
    dialog->Title()->SetText(u"Details");
    tk.pm->Add(dialog, true);
    tk.PaintAll();
    ExpectScreenGolden(tk, "screen_with_dialog.bmp");
}

// --- lists ------------------------------------------------------------------------

class ListTest : public ScreenTest {
protected:
    CVertList* list = nullptr;
    std::vector<GuiThing*> entries;

    // Five entries; those in unselectable are not active.
    void Build(uint16_t style, std::vector<int> unselectable = {}) {
        list = new CVertList(GuiArea(10, 10, 300, 300), 9, style);
        for (int i = 0; i < 5; ++i) {
            auto* entry = new GuiPrompt(GuiArea(0, 0, 200, 30), u"entry", static_cast<uint16_t>(i + 1), 0x8000);
            entry->AddStatus(GuiStatus::Active);
            if (std::count(unselectable.begin(), unselectable.end(), i)) entry->RemoveStatus(GuiStatus::Active);
            list->AddToEnd(entry, false);
            // The entries are kept in list order, so entries[i] is the i-th line and has the id i
            // + 1.
            entries.push_back(entry);
        }
        tk.pm->Add(list, true);
    }
};

TEST_F(ListTest, SelectNextSkipsStopsAndWraps) {
    // Entry 2 is inactive, so the steps run over 0, 1, 3 and 4.
    Build(0, {2});
    list->SetSelected(nullptr);
    EXPECT_EQ(list->SelectNext(1), nullptr);  // no selection
    EXPECT_EQ(list->SelectPrevious(1), nullptr);
    list->SetSelected(entries[1]);
    EXPECT_EQ(list->SelectNext(1), entries[3]);
    EXPECT_EQ(list->GetSelected(), entries[3]);
    // A count of 0 still moves one entry, here from 3 to 4.
    EXPECT_EQ(list->SelectNext(0), entries[4]);
    // At the end the call returns null and leaves the selection where it is.
    EXPECT_EQ(list->SelectNext(1), nullptr);
    EXPECT_EQ(list->GetSelected(), entries[4]);
    EXPECT_TRUE(entries[4]->Style() & GuiListStyle::Selected);
    // Two steps back from 4 are 3 and then 1, as the inactive entry is not counted. Five steps
    // from 1 stop at the first entry, which still counts as a move and returns it.
    EXPECT_EQ(list->SelectPrevious(2), entries[1]);
    EXPECT_EQ(list->SelectPrevious(5), entries[0]);
    EXPECT_EQ(list->SelectPrevious(1), nullptr);
    EXPECT_EQ(list->GetSelected(), entries[0]);
}

TEST_F(ListTest, SelectNextTenFromTheFirstEndsOnTheLast) {
    Build(0);
    list->SetSelected(entries[0]);
    // Four of the ten steps are possible; the rest are dropped.
    EXPECT_EQ(list->SelectNext(10), entries[4]);
}

TEST_F(ListTest, WrapAroundWithStyleBit) {
    Build(GuiListStyle::Wrap);
    list->SetSelected(entries[4]);
    // With the wrap bit the step past the last entry leads to the first, and the step before the
    // first leads back to the last.
    EXPECT_EQ(list->SelectNext(1), entries[0]);
    EXPECT_EQ(list->SelectPrevious(1), entries[4]);
}

TEST_F(ListTest, EventListSeparators) {
    auto* events = new CEventList(GuiArea(10, 50, 789, 400), 3, 0);
    tk.pm->Add(events, true);
    // The separator positions below are worked out from this left edge and width, so the test
    // stops if either differs.
    ASSERT_EQ(events->Client.Left, 10);
    ASSERT_EQ(events->GetWidth(), 780);
    events->SetColumns(0, 0);
    // Without column widths the first separator is at 0, not at 18, while the last keeps its
    // distance of 30 from the right: 10 + 780 - 30 = 760.
    EXPECT_EQ(events->FirstSeparator(), 0);
    EXPECT_EQ(events->LastSeparator(), 760);
    events->SetColumns(40, 150);
    EXPECT_EQ(events->FirstSeparator(), 10 + 4 + 40 + 4);
    EXPECT_EQ(events->LastSeparator(), 10 + 780 - 150 - 30);
    events->Invalidate(events->Full);
    events->Draw();
    // Both lines are two pixels wide: the first at 58 and 59, the last at 610 and 611.
    for (int x : {58, 59, 610, 611}) EXPECT_EQ(tk.Pixel(x, 200), 0) << x;
    EXPECT_NE(tk.Pixel(300, 200), 0);
}

TEST_F(ListTest, SpinButtonStepsSeveralAtOnce) {
    auto* field = new GuiPrompt(GuiArea(10, 10, 100, 40), u"50", 0, 0x2041);
    auto* spin = new CSpinButton(GuiArea(101, 10, 120, 40), field, 0, 100, 1, 4, 0x8000);
    tk.pm->Add(field, true);
    tk.pm->Add(spin, true);
    // The number is taken from the field's text and written back to it: 50 - 3 = 47. The following
    // 200 would give 247 and is held at the maximum of 100.
    spin->Spin(-3);
    EXPECT_EQ(TextOf(field), u"47");
    EXPECT_EQ(spin->StepSize(), 1);
    spin->Spin(200);
    EXPECT_EQ(TextOf(field), u"100");
    spin->Spin(0);
    EXPECT_EQ(TextOf(field), u"100");
    CSpinButton unattached(GuiArea(0, 0, 10, 10), nullptr, 0, 10, 1, 5, 0);
    // With no field there is nothing to change; the call must only return and leave the step size
    // alone.
    unattached.Spin(2);
    EXPECT_EQ(unattached.StepSize(), 1);
}

TEST(GuiRoot, RegistrationSetsTheFlagAndTheRoot) {
    // The root is global, so what an earlier test may have registered is cleared first. It is
    // cleared again at the end because the toolkit it points to ends with this test.
    ClearGuiRoot();
    EXPECT_FALSE(IsGuiReady());
    EXPECT_EQ(GetGuiRoot(), nullptr);
    GuiToolkit tk;
    RegisterGuiRoot(tk.pm);
    EXPECT_TRUE(IsGuiReady());
    EXPECT_EQ(GetGuiRoot(), tk.pm);
    ClearGuiRoot();
}

}  // namespace

namespace {

TEST(DispMemory, LinkReplaceAndCleanUpKeepBothEnds) {
    // The memories are declared outside the inner block, so they outlive the view and can show
    // what its end did to them.
    FakeMemory a, b;
    FakeClock clock;
    {
        IDispMemory view;
        EXPECT_EQ(view.GetMemory(), nullptr);
        EXPECT_EQ(view.GetClock(), nullptr);
        view.StoreClock(&clock);
        EXPECT_EQ(view.GetClock(), &clock);
        view.LinkMemory(&a);
        EXPECT_EQ(view.GetMemory(), &a);
        EXPECT_EQ(a.GetItsIDispMemory(), &view);
        // Linking another memory first releases the old one, so a no longer points to the view.
        view.LinkMemory(&b);
        EXPECT_EQ(a.GetItsIDispMemory(), nullptr);
        EXPECT_EQ(b.GetItsIDispMemory(), &view);
        view.ReplaceMemory(&a);  // b lets go; a is not told
        EXPECT_EQ(b.GetItsIDispMemory(), nullptr);
        EXPECT_EQ(view.GetMemory(), &a);
        EXPECT_EQ(a.GetItsIDispMemory(), nullptr);
        view.LinkMemory(&b);
        view.LinkMemory(nullptr);  // as ReplaceMemory (null)
        EXPECT_EQ(view.GetMemory(), nullptr);
        EXPECT_EQ(b.GetItsIDispMemory(), nullptr);
        // The view is left linked, so that its destructor has a link to undo.
        view.LinkMemory(&a);
    }
    EXPECT_EQ(a.GetItsIDispMemory(), nullptr);  // the view's end cleaned up
    IDispMemory view;
    // The other order of ending: the memory goes first and must clear the view's pointer, which
    // would otherwise dangle.
    auto* memory = new FakeMemory;
    view.LinkMemory(memory);
    delete memory;
    EXPECT_EQ(view.GetMemory(), nullptr);  // the memory's end cleaned up
}

}  // namespace

// The message dialogs' text area: the automatic vertical bar comes with a
// text longer than the area and goes with a short one again.
TEST_F(ScreenTest, MemoReportsItsAutomaticVerticalBar) {
    auto* memo = new CMemo(GuiArea(10, 10, 400, 120), 0x1001, 0x408, u"", 1000);
    memo->SetFont(&FontText26);
    memo->SetScrollMode(GuiScrollMode::VAuto);
    tk.pm->Add(memo, true);
    EXPECT_FALSE(memo->HasVerticalScrollBar());
    std::u16string lines;
    // Twelve lines do not fit into an area 111 rows high. Each SetText decides anew about the bar,
    // so the short text takes it away again.
    for (int i = 0; i < 12; ++i) lines += u"Line of the message text\n";
    memo->SetText(lines.c_str());
    EXPECT_TRUE(memo->HasVerticalScrollBar());
    memo->SetText(u"Short");
    EXPECT_FALSE(memo->HasVerticalScrollBar());
}
