// Presentation manager and focus navigation.
#include <gtest/gtest.h>

#include "GuiTestSupport.hpp"

using namespace GuiStatus;

namespace {
// A top-level window and its four controls, numbered in two rows: 0 and 1 above, 2 and 3 below.
// The pointers are for access; a test that takes the window out of the manager deletes it itself.
struct Dialog {
    ProbeThing* window;
    ProbeThing* controls[4];
};

// A window with controls at (10,10) (200,10) (10,40) (200,40), ids id*10+1 to id*10+4,
// ringed in reading order.
Dialog MakeDialog(GuiToolkit& gui, uint16_t id, GuiArea area) {
    Dialog d;
    d.window = new ProbeThing(area, id, 0);
    d.window->SetType(GuiType::Window);
    // TabStop on the window itself lets it take the focus when it is added, before any control has
    // it.
    d.window->AddStatus(WindowLayer | TabStop);
    const GuiPos at[4] = {{10, 10}, {200, 10}, {10, 40}, {200, 40}};
    for (int i = 0; i < 4; ++i) {
        // Areas are in screen coordinates, so the window's own corner is added. Ids follow from
        // the window's: window 1 has controls 11 to 14.
        d.controls[i] = new ProbeThing(
            GuiArea(area.Left + at[i].X, area.Top + at[i].Y, area.Left + at[i].X + 80, area.Top + at[i].Y + 20),
            static_cast<uint16_t>(id * 10 + 1 + i), 0);
        d.controls[i]->AddStatus(TabStop);
        d.window->AddToEnd(d.controls[i], false);
    }
    // Runs after the last control is added, since it links the children present at that moment.
    d.window->SetDefaultTabOrder();
    gui.pm->Add(d.window, false);
    // What Add queued takes effect here, so the caller gets a dialog that already has the focus.
    gui.Drain();
    return d;
}

GuiMessage Key(uint16_t code, int32_t mods = 0) { return KeyMessage(code, mods); }
}  // namespace

TEST(GuiFocus, DefaultTabOrderRunsInReadingOrder) {
    GuiThing parent(GuiArea(0, 0, 299, 99), 0, 0);
    // The children go in as a, b, c, while reading order is c, b, a: the upper row from left to
    // right, then the lower one. A ring built from child order would therefore fail.
    GuiThing* a = new GuiThing(GuiArea(10, 40, 20, 50), 1, 0);
    GuiThing* b = new GuiThing(GuiArea(200, 10, 220, 20), 2, 0);
    GuiThing* c = new GuiThing(GuiArea(10, 10, 20, 20), 3, 0);
    for (GuiThing* t : {a, b, c}) {
        t->AddStatus(TabStop);
        parent.AddToEnd(t, false);
    }
    parent.SetDefaultTabOrder();
    EXPECT_EQ(c->NextTab(), b);
    EXPECT_EQ(b->NextTab(), a);
    EXPECT_EQ(a->NextTab(), c);
    // The first control of the ring is marked as last focused, although nothing has had the focus
    // yet.
    EXPECT_TRUE(c->HasStatus(LastFocused));
    // The list of ids ends with 0. Since 7 and 8 match no child, the old links are removed and no
    // new ones are made.
    const uint16_t none[] = {7, 8, 0};
    parent.SetTabOrder(none);
    EXPECT_EQ(a->NextTab(), nullptr);
    EXPECT_EQ(b->NextTab(), nullptr);
    EXPECT_EQ(a->PreviousTabStop(), nullptr);  // Shift+Tab on an unlinked control goes to the parent
    EXPECT_EQ(a->NextTabStop(), b);            // unlinked: next tab stop further back
    EXPECT_EQ(c->NextTabStop(), a);            // on the last child: the frontmost tab stop
    // The parent lives on the stack and the children on the heap: each is taken out and deleted by
    // the test before the parent is destroyed.
    for (GuiThing* t : {a, b, c}) delete parent.Remove(t, false);
}

TEST(GuiFocus, KeysReachTheInputThingAndTabMovesTheFocus) {
    GuiToolkit gui;
    Dialog d = MakeDialog(gui, 1, GuiArea(100, 100, 499, 299));
    EXPECT_EQ(gui.pm->GetInputThing(), d.window);  // a focusable dialog takes the focus at once
    gui.pm->GiveFocus(d.controls[0]);
    ASSERT_EQ(gui.pm->GetInputThing(), d.controls[0]);
    // The Focus status covers the path from the window down to the control, while the input thing
    // is the single end of that path.
    EXPECT_TRUE(d.window->HasStatus(Focus));
    EXPECT_TRUE(d.controls[0]->HasStatus(Focus));

    // Each step starts where the last one ended. Tab follows the ring and wraps from 3 to 0,
    // Shift+Tab wraps back from 0 to 3, and arrows go to the neighbour in their direction. Down
    // from the bottom row finds none and stays on 3, and arrows with Shift or Ctrl do not move the
    // focus.
    struct Step {
        uint16_t key;
        int32_t mods;
        int expected;  // index of the control with the focus afterwards
    } steps[] = {{GuiKey::Tab, 0, 1},
                 {GuiKey::Tab, 0, 2},
                 {GuiKey::Tab, 0, 3},
                 {GuiKey::Tab, 0, 0},
                 {GuiKey::Tab, GuiMod::Shift, 3},
                 {GuiKey::Left, 0, 2},
                 {GuiKey::Up, 0, 0},
                 {GuiKey::Right, 0, 1},
                 {GuiKey::Down, 0, 3},
                 {GuiKey::Down, 0, 3},
                 {GuiKey::Left, GuiMod::Shift, 3},
                 {GuiKey::Up, GuiMod::Ctrl, 3}};
    for (const Step& s : steps) {
        GuiMessage key = Key(s.key, s.mods);
        gui.pm->Dispatch(gui.pm, &key);
        gui.Drain();
        EXPECT_EQ(gui.pm->GetInputThing(), d.controls[s.expected]) << s.key << " " << s.mods;
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(d.controls[i]->HasStatus(Focus), i == 3);

    GuiMessage a = Key('a');
    // The steps above left key messages in these records, so both are cleared before counting.
    d.controls[3]->received.clear();
    d.window->received.clear();
    gui.pm->Dispatch(gui.pm, &a);
    EXPECT_EQ(d.controls[3]->Count(GuiMsg::KeyDown), 1);
    EXPECT_EQ(d.window->Count(GuiMsg::KeyDown), 1);  // unused by the control: on to its parent
}

TEST(GuiFocus, CtrlTabMovesBetweenTopLevelWindows) {
    GuiToolkit gui;
    Dialog one = MakeDialog(gui, 1, GuiArea(0, 0, 399, 199));
    Dialog two = MakeDialog(gui, 2, GuiArea(400, 200, 799, 399));
    // Puts the focus on a control inside the second window; Ctrl+Tab still leaves the whole
    // window, not just that control.
    gui.pm->GiveFocus(two.controls[1]);
    GuiMessage ctrlTab = Key(GuiKey::Tab, GuiMod::Ctrl);
    gui.pm->Dispatch(gui.pm, &ctrlTab);
    gui.Drain();
    EXPECT_TRUE(one.window->HasStatus(Focus));
    EXPECT_FALSE(two.window->HasStatus(Focus));
    EXPECT_EQ(gui.pm->FirstChild(), one.window);  // brought to the front
}

TEST(GuiPresentation, RoutingAndRefocus) {
    GuiToolkit gui;
    GuiMessage stray = Key('x');
    EXPECT_EQ(gui.pm->Dispatch(gui.pm, &stray), 0);  // no focus: dropped

    Dialog one = MakeDialog(gui, 1, GuiArea(0, 0, 399, 199));
    Dialog two = MakeDialog(gui, 2, GuiArea(400, 200, 799, 399));
    EXPECT_EQ(gui.pm->GetInputThing(), two.window);
    // The first dialog took the focus when it was added and lost it to the second.
    EXPECT_GT(one.window->Count(GuiMsg::LoseFocus), 0);
    EXPECT_GT(two.window->Count(GuiMsg::BecameInput), 0);
    EXPECT_GT(two.window->Count(GuiMsg::GainFocus), 0);

    GuiMessage user(GuiMsg::User);
    // A message without a target is routed by its Param: 13 is 1 * 10 + 1 + 2, control 2 of the
    // first dialog. With Param 0 it goes to the input thing instead.
    user.Param = 13;  // the id of a control deep inside: found although it lacks the focus
    gui.pm->Dispatch(gui.pm, &user);
    EXPECT_EQ(one.controls[2]->Count(GuiMsg::User), 1);
    user.Param = 0;
    gui.pm->Dispatch(gui.pm, &user);
    EXPECT_EQ(two.window->Count(GuiMsg::User), 1);

    gui.pm->Remove(two.window, false);
    // Removing the window with the focus does not choose a successor at once. The manager notes
    // that one is needed and queues a message, and Drain has to run before the other dialog gets
    // the focus.
    EXPECT_TRUE(gui.pm->IsRefocusPending());
    EXPECT_EQ(gui.Drain(), 1);  // message 41
    EXPECT_EQ(gui.pm->GetInputThing(), one.window);
    EXPECT_TRUE(one.window->HasStatus(Focus));
    delete two.window;
}

TEST(GuiPresentation, CapturesStackUpToEight) {
    GuiToolkit gui;
    Dialog d = MakeDialog(gui, 1, GuiArea(0, 0, 399, 199));
    // Four controls and then the window five times make nine captures. The window counts
    // repeatedly, and the ninth call does not raise the count above 8.
    for (int i = 0; i < 9; ++i) gui.pm->CapturePointer(i < 4 ? d.controls[i] : d.window);
    EXPECT_EQ(gui.pm->CaptureCount(), 8);
    gui.pm->Remove(d.window, false);  // forgetting the branch releases every capture in it
    EXPECT_EQ(gui.pm->CaptureCount(), 0);
    // No other top-level window is left that could take the input.
    EXPECT_EQ(gui.pm->GetInputThing(), nullptr);
    delete d.window;
}

TEST(GuiPresentation, Message21EndsExecute) {
    GuiToolkit gui;
    Dialog d = MakeDialog(gui, 1, GuiArea(0, 0, 399, 199));
    GuiMessage key = Key('q');
    // The queue is worked off in order, so the key reaches the window before the closing message
    // ends the loop with minus its number, -21.
    gui.queue->Push(key);
    gui.queue->Push(GuiMessage(gui.pm, GuiMsg::CloseGui));
    EXPECT_EQ(gui.pm->Execute(), -21);
    EXPECT_EQ(d.window->Count(GuiMsg::KeyDown), 1);
    EXPECT_FALSE(d.window->HasStatus(Focus));  // the manager took the focus
    EXPECT_EQ(gui.pm->GetInputThing(), nullptr);
}
