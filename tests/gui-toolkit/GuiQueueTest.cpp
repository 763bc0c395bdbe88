// The message queue: bounded records, purge, replace and the timers.
#include <gtest/gtest.h>

#include "GuiTestSupport.hpp"

namespace {
// Pushes numbered messages into the queue and reads them back, with Param as the serial number
// that shows which ones survived and in what order. Tests of the bound, replacement and timer
// counts use a bare GuiMessageQueue, while those that need a parent and child tree build one under
// a GuiToolkit's presentation manager. There Drain empties the queue after the setup where later
// counts depend on it. Timers move only when a test calls TimerTick, so every expiry falls on a
// known tick.
GuiMessage Numbered(uint16_t type, uint16_t param, GuiThing* target = nullptr) {
    GuiMessage m(target, type);
    m.Param = param;
    return m;
}
}  // namespace

// A full queue refuses the newest message and keeps the oldest: of the 50 pushes, Params 0 to 40
// stay and the last 9 are counted as dropped.
TEST(GuiQueue, The42ndMessageIsDroppedAndTheFirst41StayInOrder) {
    GuiMessageQueue q;
    for (int i = 0; i < 50; ++i) q.Push(Numbered(GuiMsg::KeyDown, static_cast<uint16_t>(i)));
    EXPECT_EQ(q.WaitingCount(), 41);
    EXPECT_EQ(q.DroppedCount(), 9u);
    GuiMessage m;
    for (int i = 0; i < 41; ++i) {
        ASSERT_TRUE(q.TryPop(m));
        EXPECT_EQ(m.Param, i);
        // The copy handed out must not carry a link into the queue's own chain.
        EXPECT_EQ(m.Next, nullptr);
    }
    EXPECT_FALSE(q.TryPop(m));
    // Records are recycled: the queue takes 41 again.
    for (int i = 0; i < 41; ++i) q.Push(Numbered(GuiMsg::KeyUp, 1));
    EXPECT_EQ(q.WaitingCount(), 41);
}

TEST(GuiQueue, ACloseIsNotLostToAFullQueue) {
    GuiMessageQueue q;
    for (int i = 0; i < 41; ++i) q.Push(Numbered(GuiMsg::KeyDown, static_cast<uint16_t>(i)));
    // Push succeeds although all 41 records are taken: the close is held aside until a pop frees a
    // record. An ordinary key gets no such place and is refused.
    EXPECT_TRUE(q.Push(Numbered(GuiMsg::CloseGui, 1)));
    EXPECT_FALSE(q.Push(Numbered(GuiMsg::CloseGui, 2)));  // one close is enough
    EXPECT_FALSE(q.Push(Numbered(GuiMsg::KeyDown, 99)));
    GuiMessage m;
    ASSERT_TRUE(q.TryPop(m));
    EXPECT_EQ(m.Param, 0);
    // The close took the freed record, behind the 40 still waiting.
    EXPECT_FALSE(q.Push(Numbered(GuiMsg::KeyDown, 100)));
    for (int i = 1; i < 41; ++i) {
        ASSERT_TRUE(q.TryPop(m));
        EXPECT_EQ(m.Param, i);
    }
    // After the 40 remaining keys comes the first close, with Param 1. The refused second one left
    // no trace.
    ASSERT_TRUE(q.TryPop(m));
    EXPECT_EQ(m.Type, GuiMsg::CloseGui);
    EXPECT_EQ(m.Param, 1);
    EXPECT_FALSE(q.TryPop(m));
}

TEST(GuiQueue, HeldClosesAndDeletesKeepTheirOrder) {
    GuiMessageQueue q;
    for (int i = 0; i < 41; ++i) q.Push(Numbered(GuiMsg::KeyDown, static_cast<uint16_t>(i)));
    // Unlike a second close, several deletes can be held at once, and a close between them does
    // not overtake or fall behind.
    EXPECT_TRUE(q.Push(Numbered(GuiMsg::Delete, 1)));
    EXPECT_TRUE(q.Push(Numbered(GuiMsg::CloseGui, 2)));
    EXPECT_TRUE(q.Push(Numbered(GuiMsg::Delete, 3)));
    GuiMessage m;
    // Messages held aside must not jump ahead of waiting ones. If one did, it would be used up
    // here and the check for 1, 2, 3 below would fail.
    for (int i = 0; i < 41; ++i) ASSERT_TRUE(q.TryPop(m));
    for (uint16_t expected : {1, 2, 3}) {
        ASSERT_TRUE(q.TryPop(m));
        EXPECT_EQ(m.Param, expected);
    }
    EXPECT_FALSE(q.TryPop(m));
}

TEST(GuiQueue, PayloadTravelsByValue) {
    GuiMessageQueue q;
    GuiMessage m(GuiMsg::Resize);
    // The -1 shows that the sign of a coordinate survives the trip through the record.
    m.SetArea(GuiArea(-1, 2, 300, 400));
    q.Push(m);
    GuiMessage out;
    q.Pop(out);
    EXPECT_EQ(out.Area(), GuiArea(-1, 2, 300, 400));
}

TEST(GuiQueue, PurgeRemovesTheBranchButNotUntargetedMessages) {
    GuiToolkit gui;
    auto* window = new GuiThing(GuiArea(0, 0, 99, 99), 1, 0);
    auto* button = new GuiThing(GuiArea(5, 5, 20, 20), 2, 0);
    auto* other = new GuiThing(GuiArea(0, 0, 9, 9), 3, 0);
    window->Add(button, false);
    gui.pm->Add(window, false);
    gui.pm->Add(other, false);
    gui.Drain();
    gui.queue->Push(Numbered(100, 1, button));
    gui.queue->Push(Numbered(100, 2, nullptr));
    gui.queue->Push(Numbered(100, 3, window));
    gui.queue->Push(Numbered(100, 4, other));
    GuiMessage fromButton = Numbered(100, 5, nullptr);
    fromButton.Source = button;
    gui.queue->Push(fromButton);
    // Purge goes by target and takes in the children: 1 (button) and 3 (window) go, while 2, 4 and
    // 5 stay.
    gui.queue->Purge(window);
    EXPECT_EQ(gui.queue->WaitingCount(), 3);
    // PurgeSource goes by sender, again with the children: 5 goes because button sent it, though
    // it has no target. That leaves 2 and 4.
    gui.queue->PurgeSource(window);
    GuiMessage m;
    ASSERT_TRUE(gui.queue->TryPop(m));
    EXPECT_EQ(m.Param, 2);
    ASSERT_TRUE(gui.queue->TryPop(m));
    EXPECT_EQ(m.Param, 4);
    EXPECT_FALSE(gui.queue->TryPop(m));
}

TEST(GuiQueue, PushOrReplaceUpdatesInPlace) {
    GuiMessageQueue q;
    GuiThing owner(1, 0);
    q.Push(Numbered(40, 1, &owner));
    GuiMessage a = Numbered(31, 7, &owner);
    a.SetValue(1);
    q.PushOrReplace(a);
    q.Push(Numbered(40, 2, &owner));
    a.SetValue(2);
    // The waiting message of type 31 takes the new value and keeps its place between the two of
    // type 40, so the count stays at 3 and the second pop finds value 2.
    q.PushOrReplace(a);
    EXPECT_EQ(q.WaitingCount(), 3);
    GuiMessage m;
    q.TryPop(m);
    q.TryPop(m);
    EXPECT_EQ(m.Type, 31);
    EXPECT_EQ(m.Value(), 2);
}

TEST(GuiQueue, Timers) {
    GuiMessageQueue q;
    GuiThing a(1, 0), b(2, 0);
    auto ticks = [&](int n) {
        for (int i = 0; i < n; ++i) q.TimerTick();
    };
    auto drainTimers = [&] {
        int n = 0;
        GuiMessage m;
        while (q.TryPop(m)) n += m.Type == GuiMsg::Timer;
        return n;
    };

    q.SetTimer(&a, 1, 3, 0);  // one-shot on the third tick
    ticks(2);
    EXPECT_EQ(drainTimers(), 0);
    ticks(1);
    EXPECT_EQ(drainTimers(), 1);
    // A repeat interval of 0 removes the timer once it has fired.
    EXPECT_EQ(q.TimerCount(), 0);

    q.SetTimer(&a, 2, 1, 5);  // next tick, then every fifth
    ticks(1);
    EXPECT_EQ(drainTimers(), 1);
    ticks(4);
    EXPECT_EQ(drainTimers(), 0);
    ticks(1);
    EXPECT_EQ(drainTimers(), 1);
    ticks(10);  // two expiries while the first message waits: one message
    EXPECT_EQ(q.WaitingCount(), 1);
    drainTimers();

    // The restarted timer expires on ticks 2, 7, 12 and 17 of the 20 below, yet only one message
    // waits, because an expiry adds nothing while the earlier one is still queued.
    q.SetTimer(&a, 2, 2, 5);  // restart, no second timer
    EXPECT_EQ(q.TimerCount(), 1);
    q.SetTimer(&b, 3, 0, 4);  // count 0 never expires
    ticks(20);
    EXPECT_EQ(q.WaitingCount(), 1);
    GuiMessage m;
    q.TryPop(m);
    EXPECT_EQ(m.Target, &a);
    EXPECT_EQ(m.Param, 2);

    q.SetTimer(&a, 7, 5, 5);
    q.SetTimer(&a, 8, 5, 5);
    q.KillTimer(&a, 7);
    // Left are timers 2 and 8 of a, and timer 3 of b.
    EXPECT_EQ(q.TimerCount(), 3);
    // Id 0 stands for all timers of the given thing; b keeps its own.
    q.KillTimer(&a, 0);
    EXPECT_EQ(q.TimerCount(), 1);
    q.KillTimer(&a, 0);  // nothing left of a
    EXPECT_EQ(q.TimerCount(), 1);
}

TEST(GuiQueue, DeletedThingsLeaveNoTimers) {
    GuiToolkit gui;
    auto* window = new GuiThing(GuiArea(0, 0, 99, 99), 1, 0);
    auto* button = new GuiThing(GuiArea(5, 5, 20, 20), 2, 0);
    window->Add(button, false);
    gui.pm->Add(window, false);
    // With a count of 1, a timer that outlived its thing would fire on the very first tick below,
    // at a deleted target.
    button->SetTimer(1, 1, 1);
    window->SetTimer(1, 1, 1);
    gui.pm->Destroy(window);
    EXPECT_EQ(gui.queue->TimerCount(), 0);
    for (int i = 0; i < 5; ++i) gui.queue->TimerTick();
    EXPECT_EQ(gui.queue->WaitingCount(), 0);
}

TEST(GuiQueue, PartsDeletedWithoutDestroyLeaveNothingQueued) {
    // An owner that deletes its window directly (as windows delete their own
    // parts) must not leave messages for that window or its children behind.
    GuiToolkit gui;
    auto* window = new GuiThing(GuiArea(0, 0, 99, 99), 1, 0);
    auto* list = new GuiThing(GuiArea(5, 5, 20, 20), 2, 0);
    auto* other = new ProbeThing(GuiArea(0, 0, 9, 9), 3, 0);
    window->Add(list, false);
    gui.pm->Add(window, false);
    gui.pm->Add(other, false);
    gui.Drain();
    other->received.clear();
    gui.queue->Push(Numbered(100, 1, list));
    gui.queue->Push(Numbered(100, 2, window));
    // This message is addressed to a thing that lives on, but its Source would dangle after the
    // delete, so it has to go as well.
    GuiMessage fromList = Numbered(100, 3, other);
    fromList.Source = list;
    gui.queue->Push(fromList);
    gui.queue->Push(Numbered(100, 4, other));
    // Remove only detaches the window; the plain delete then has to clear the queue for the window
    // and its child without help from Destroy.
    gui.pm->Remove(window, false);
    delete window;
    // Only message 4 is left, which neither targets nor comes from the deleted branch.
    EXPECT_EQ(gui.queue->WaitingCount(), 1);
    gui.Drain();
    ASSERT_EQ(other->Count(100), 1);
}

TEST(GuiQueue, KeyFloodFillsTheQueueAndDropsTheRest) {
    GuiToolkit gui;
    auto* window = new ProbeThing(GuiArea(0, 0, 99, 99), 1, 0);
    gui.pm->Add(window, false);
    gui.Drain();
    window->received.clear();
    for (int i = 0; i < 10000; ++i) gui.queue->Push(Numbered(GuiMsg::KeyDown, 'a'));
    EXPECT_EQ(gui.queue->WaitingCount(), 41);
    // The keys carry no target; dispatching them still brings all 41 to the only window added.
    EXPECT_EQ(gui.Drain(), 41);
    EXPECT_EQ(window->Count(GuiMsg::KeyDown), 41);
}
