// The object tree: layers, removal, deferred deletion, geometry, clipping
// and signals.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "GuiTestSupport.hpp"

using namespace GuiStatus;

namespace {
// Lists the children front to back. It is a copy, so callers can remove children while walking it.
std::vector<GuiThing*> Children(const GuiThing* parent) {
    std::vector<GuiThing*> out;
    for (GuiThing* c = parent->FirstChild(); c; c = c->Next()) out.push_back(c);
    return out;
}

// Siblings stay one doubly linked list under their parent, none is lost or
// doubled, and tab links never leave the parent.
void ExpectTreeInvariant(const GuiThing* parent, size_t expectedCount) {
    const GuiThing* previous = nullptr;
    size_t count = 0;
    for (const GuiThing* c = parent->FirstChild(); c; previous = c, c = c->Next(), ++count) {
        ASSERT_EQ(c->Parent(), parent);
        // This also ends the walk on a cycle: coming back to an earlier child, its Previous no
        // longer matches the child just visited.
        ASSERT_EQ(c->Previous(), previous);
        ASSERT_EQ(c->NextTab() == nullptr || c->NextTab()->Parent() == parent, true);
    }
    ASSERT_EQ(count, expectedCount);
}

GuiThing* Make(uint16_t id, uint16_t status = 0, GuiArea area = GuiArea(0, 0, 9, 9)) {
    auto* t = new GuiThing(area, id, 0);
    t->AddStatus(status);
    return t;
}
}  // namespace

// The first three go in back to front, so each lands ahead of the one before. From then on the
// TopLayer child holds the front, and adding a child that is already there moves it rather than
// doubling it.
TEST(GuiThingTree, AddPlacesByLayer) {
    GuiThing parent(GuiArea(0, 0, 99, 99), 0, 0);
    GuiThing* modal = Make(1, TopLayer | WindowLayer);
    GuiThing* window = Make(2, WindowLayer);
    GuiThing* plain = Make(3);
    GuiThing* plain2 = Make(4);
    parent.Add(plain, false);
    parent.Add(window, false);
    parent.Add(modal, false);
    EXPECT_EQ(Children(&parent), (std::vector<GuiThing*>{modal, window, plain}));
    parent.Add(plain2, false);  // right behind the modal window, never in front
    EXPECT_EQ(Children(&parent), (std::vector<GuiThing*>{modal, plain2, window, plain}));
    parent.Add(modal, false);  // already first: nothing
    EXPECT_EQ(parent.FirstChild(), modal);
    parent.Add(plain, false);  // further back: to the front of its layer
    EXPECT_EQ(Children(&parent), (std::vector<GuiThing*>{modal, plain, plain2, window}));
    GuiThing* window2 = Make(5, WindowLayer);
    parent.AddToEnd(window2, false);  // in front of the first sibling without 0x8000
    EXPECT_EQ(Children(&parent), (std::vector<GuiThing*>{modal, window2, plain, plain2, window}));
    // The parent lives on the stack and its children on the heap, so each is taken out of the list
    // before it is deleted.
    for (GuiThing* c : Children(&parent)) delete parent.Remove(c, false);
}

TEST(GuiThingTree, RaiseChildRotatesWithinTheLayer) {
    GuiThing parent(GuiArea(0, 0, 99, 99), 0, 0);
    GuiThing* w1 = Make(1, WindowLayer);
    GuiThing* w2 = Make(2, WindowLayer);
    GuiThing* a = Make(3);
    GuiThing* b = Make(4);
    GuiThing* c = Make(5);
    // Added in reverse, because each one goes to the front of its layer.
    for (GuiThing* t : {c, b, a, w2, w1}) parent.Add(t, false);
    ASSERT_EQ(Children(&parent), (std::vector<GuiThing*>{w1, w2, a, b, c}));
    // Raising rotates the layer instead of moving one child: a, b, c becomes b, c, a, and the two
    // windows ahead of it keep their places.
    parent.RaiseChild(b, false);
    EXPECT_EQ(Children(&parent), (std::vector<GuiThing*>{w1, w2, b, c, a}));
    parent.RaiseChild(w2, false);
    EXPECT_EQ(Children(&parent), (std::vector<GuiThing*>{w2, w1, b, c, a}));
    GuiThing other(GuiArea(0, 0, 9, 9), 0, 0);
    other.RaiseChild(c, false);  // forwarded to c's parent
    EXPECT_EQ(Children(&parent), (std::vector<GuiThing*>{w2, w1, c, a, b}));
    for (GuiThing* t : Children(&parent)) delete parent.Remove(t, false);
}

TEST(GuiThingTree, RemoveRepairsTheTabRing) {
    GuiToolkit gui;
    auto* window = new GuiThing(GuiArea(0, 0, 399, 299), 1, 0);
    window->AddStatus(WindowLayer);
    GuiThing* t1 = Make(11, TabStop, GuiArea(10, 10, 50, 30));
    GuiThing* t2 = Make(12, TabStop, GuiArea(60, 10, 90, 30));
    GuiThing* t3 = Make(13, TabStop, GuiArea(10, 40, 50, 60));
    for (GuiThing* t : {t1, t2, t3}) window->AddToEnd(t, false);
    // The order is given by id. Once the manager has the window, the links run t1, t2, t3 and back
    // to t1, so taking out t2 must join t1 to t3 and leave the ring closed.
    const uint16_t order[] = {11, 12, 13, 0};
    window->SetTabOrder(order);
    gui.pm->Add(window, false);
    ASSERT_EQ(t1->NextTab(), t2);
    EXPECT_EQ(window->Remove(t2, false), t2);
    EXPECT_EQ(t1->NextTab(), t3);
    EXPECT_EQ(t3->NextTab(), t1);
    EXPECT_EQ(t2->NextTab(), nullptr);
    EXPECT_EQ(t2->Parent(), nullptr);
    EXPECT_FALSE(t2->IsVisible());
    EXPECT_EQ(window->Remove(t2, false), nullptr);  // no longer a child
    delete t2;
}

// A thing may ask for its own destruction from inside one of its methods, so only the detaching
// happens at once and the deletion waits in the queue as a message. The test plays the message
// loop by hand to look at that message before it is carried out.
TEST(GuiThingTree, DestroyOfItselfIsDeferredAndHappensOnce) {
    GuiToolkit gui;
    auto* parent = new GuiThing(GuiArea(0, 0, 99, 99), 1, 0);
    auto* child = new ProbeThing(GuiArea(10, 10, 20, 20), 2, 0);
    child->SetSignals(1 << 4);
    parent->Add(child, false);
    gui.pm->Add(parent, false);
    // Empties the queue of whatever the adding posted, so that the count of 1 below holds just the
    // delete.
    gui.Drain();
    child->SendSignal(4);  // waiting signal from the child to its parent
    // A waiting signal that names child as its source would point to a deleted thing, so Destroy
    // has to take it out of the queue.
    child->Destroy(child);
    EXPECT_TRUE(child->PendingDeletion());
    child->Destroy(child);  // a second close request does nothing
    EXPECT_EQ(child->Parent(), nullptr);
    EXPECT_EQ(gui.queue->WaitingCount(), 1);  // the signal is purged, one delete waits
    GuiMessage m;
    ASSERT_TRUE(gui.queue->TryPop(m));
    EXPECT_EQ(m.Type, GuiMsg::Delete);
    EXPECT_EQ(m.Source, child);
    gui.pm->Dispatch(gui.pm, &m);  // deletes child; ASan would catch a second deletion
    EXPECT_EQ(parent->FirstChild(), nullptr);
}

TEST(GuiThingTree, DestroyOfItselfIsNotLostToAFullQueue) {
    GuiToolkit gui;
    auto* parent = new GuiThing(GuiArea(0, 0, 99, 99), 1, 0);
    auto* child = new ProbeThing(GuiArea(10, 10, 20, 20), 2, 0);
    parent->Add(child, false);
    gui.pm->Add(parent, false);
    gui.Drain();
    // One push per record leaves no free place, which needs the queue drained first.
    for (int i = 0; i < GuiMessageQueue::RecordCount; ++i) gui.queue->Push(GuiMessage(GuiMsg::KeyDown));
    child->Destroy(child);
    EXPECT_FALSE(gui.queue->Push(GuiMessage(GuiMsg::KeyUp)));  // the queue is still full
    // The delete waits behind the 41 keys and arrives once they are taken;
    // LeakSanitizer reports the child if it never does.
    GuiMessage m;
    int keys = 0, deletes = 0;
    while (gui.queue->TryPop(m)) {
        if (m.Type == GuiMsg::KeyDown) ++keys;
        if (m.Type == GuiMsg::Delete && m.Source == child) {
            ++deletes;
            gui.pm->Dispatch(gui.pm, &m);
        }
    }
    EXPECT_EQ(keys, GuiMessageQueue::RecordCount);
    EXPECT_EQ(deletes, 1);
}

TEST(GuiThingTree, ResizeShiftsChildrenAndUpdatesClips) {
    GuiToolkit gui;
    auto* window = new GuiThing(GuiArea(100, 100, 299, 199), 1, 2);
    window->InitClient();
    window->AddStatus(WindowLayer);
    auto* inner = new GuiThing(GuiArea(90, 150, 150, 250), 2, 0);  // sticks out of the window
    auto* frame = new GuiThing(GuiArea(100, 100, 299, 110), 3, 0);
    frame->AddStatus(NonClient);
    window->Add(inner, false);
    window->Add(frame, false);
    gui.pm->Add(window, false);
    EXPECT_EQ(window->Client, GuiArea(101, 101, 298, 198));
    // The overlap of Full (90, 150, 150, 250) with the parent's Client (101, 101, 298, 198): the
    // larger of the left and top values, the smaller of the right and bottom ones.
    EXPECT_EQ(inner->Clip, GuiArea(101, 150, 150, 198));
    EXPECT_EQ(frame->Clip, GuiArea(100, 100, 299, 110));  // clipped to the parent's Clip only

    window->Resize(GuiArea(0, 0, 99, 49));
    EXPECT_EQ(window->Full, GuiArea(0, 0, 99, 49));
    EXPECT_EQ(window->Client, GuiArea(1, 1, 98, 48));
    // The window's corner moved from (100, 100) to (0, 0), so the child shifts by -100 both ways
    // and keeps its size.
    EXPECT_EQ(inner->Full, GuiArea(-10, 50, 50, 150));
    EXPECT_EQ(inner->Clip, GuiArea(1, 50, 50, 48));  // empty: below the window's client
    EXPECT_TRUE(inner->Clip.IsEmpty());

    auto* centred = new GuiThing(GuiArea(0, 0, 10, 5), 4, 0);
    window->Add(centred, false);
    window->Center(centred);
    // Half of the extents 10 and 5, rounded down to 5 and 2, is taken from the centre (49, 24),
    // giving 44 and 22.
    EXPECT_EQ(centred->Full, GuiArea(44, 22, 54, 27));
    EXPECT_EQ(gui.pm->Find(4, true), centred);
    EXPECT_EQ(gui.pm->Find(4, false), nullptr);
    EXPECT_EQ(gui.pm->Find(99, true), nullptr);
    EXPECT_EQ(window->CenterPoint(window), GuiPos(49, 24));
    EXPECT_EQ(window->GetColor(4), 0xFF);
    window->SetColor(4, 3);  // ignored
    window->SetColor(2, 9);
    EXPECT_EQ(window->GetColor(2), 9);
}

// CheckSendSignal asks for a nonzero id, the signal's bit in the mask and a visible parent. The
// first case meets all three and each of the others fails just one.
TEST(GuiThingSignals, SentOnlyWhenAllowed) {
    GuiToolkit gui;
    auto* parent = new ProbeThing(GuiArea(0, 0, 99, 99), 1, 0);
    gui.pm->Add(parent, false);
    struct Case {
        uint16_t id;
        uint16_t mask;
        bool parentVisible;
        bool sent;
    } cases[] = {
        {5, 1 << 4, true, true}, {0, 1 << 4, true, false}, {5, 1 << 3, true, false}, {5, 1 << 4, false, false}};
    for (const Case& c : cases) {
        auto* child = new GuiThing(GuiArea(1, 1, 5, 5), c.id, 0);
        child->SetSignals(c.mask);
        parent->Add(child, false);
        if (!c.parentVisible) parent->RemoveStatus(Visible);
        EXPECT_EQ(child->CheckSendSignal(4), c.sent) << c.id << " " << c.mask;
        parent->AddStatus(Visible);
        GuiMessage m;
        const bool queued = gui.queue->TryPop(m);
        EXPECT_EQ(queued, c.sent);
        if (queued) {
            EXPECT_EQ(m.Type, GuiMsg::Signal(5, 4));
            // Each id has 16 message types from 128 on, so id 5 and signal 4 give 128 + 80 + 4 =
            // 212.
            EXPECT_EQ(m.Type, 128 + 5 * 16 + 4);
            EXPECT_EQ(m.Param, 5);
            EXPECT_EQ(m.Target, parent);
            EXPECT_EQ(m.Source, child);
        }
        delete parent->Remove(child, false);
    }
    auto* silent = new GuiThing(GuiArea(1, 1, 5, 5), 0, 0);
    parent->Add(silent, false);
    // This thing has id 0, which CheckSendSignal would refuse. The loop left the queue empty, so
    // the count is this one signal.
    silent->SendSignal(2);  // unconditional
    EXPECT_EQ(gui.queue->WaitingCount(), 1);
}

// The key goes to leaf alone; the parents see it because an unused KeyUp is handed up, once per
// level. The 0 says that nobody used it.
TEST(GuiThingMessages, UnusedKeyUpClimbsToButNotIntoThePresentationManager) {
    GuiToolkit gui;
    auto* top = new ProbeThing(GuiArea(0, 0, 99, 99), 1, 0);
    auto* mid = new ProbeThing(GuiArea(0, 0, 50, 50), 2, 0);
    auto* leaf = new ProbeThing(GuiArea(0, 0, 10, 10), 3, 0);
    mid->Add(leaf, false);
    top->Add(mid, false);
    gui.pm->Add(top, false);
    GuiMessage up(leaf, GuiMsg::KeyUp);
    EXPECT_EQ(leaf->Message(&up), 0);
    EXPECT_EQ(leaf->Count(GuiMsg::KeyUp), 1);
    EXPECT_EQ(mid->Count(GuiMsg::KeyUp), 1);
    EXPECT_EQ(top->Count(GuiMsg::KeyUp), 1);
}

// Things move between root and detached, and the 60 made here are in one or the other after each
// step, which gives the expected count. The fixed seed repeats the sequence of random numbers from
// run to run.
TEST(GuiThingTree, RandomisedOperationsKeepTheSiblingOrder) {
    GuiToolkit gui;
    std::mt19937 random(16);
    auto* root = new GuiThing(GuiArea(0, 0, 799, 479), 1, 0);
    root->AddStatus(WindowLayer);
    gui.pm->Add(root, false);
    std::vector<GuiThing*> detached;
    const uint16_t statuses[] = {0, TabStop, WindowLayer, TopLayer | WindowLayer, WindowLayer | TabStop};
    for (int i = 0; i < 60; ++i) {
        GuiThing* t =
            Make(static_cast<uint16_t>(100 + i), statuses[random() % 5], GuiArea(random() % 700, random() % 400, 0, 0));
        // The area is made from a random corner first, so the right and bottom edges can only be
        // set once Left and Top are known.
        t->Full.Right = static_cast<int16_t>(t->Full.Left + 50);
        t->Full.Bottom = static_cast<int16_t>(t->Full.Top + 40);
        detached.push_back(t);
    }
    for (int step = 0; step < 3000; ++step) {
        // Taken before the operation, for choosing a child and for the dump of a failure. The
        // pointers stay good, since no operation here deletes a thing.
        const auto children = Children(root);
        const unsigned op = random() % 5;
        switch (op) {
            case 0:
            case 1:
                if (!detached.empty()) {
                    GuiThing* t = detached.back();
                    detached.pop_back();
                    if (random() % 2)
                        root->Add(t, random() % 2);
                    else
                        root->AddToEnd(t, random() % 2);
                }
                break;
            case 2:
                if (!children.empty()) root->RaiseChild(children[random() % children.size()], random() % 2);
                break;
            case 3:
                if (!children.empty()) root->Add(children[random() % children.size()], false);
                break;
            case 4:
                if (!children.empty())
                    detached.push_back(root->Remove(children[random() % children.size()], random() % 2));
                break;
        }
        ExpectTreeInvariant(root, 60 - detached.size());
        // The ASSERT macros in the helper return from the helper alone, so the test has to look
        // for the failure and stop before working on with a broken list.
        if (HasFatalFailure()) {
            std::string dump;
            for (GuiThing* c : children) dump += std::to_string(c->Status & 0xC000) + " ";
            dump += "-> ";
            for (GuiThing* c : Children(root)) dump += std::to_string(c->Status & 0xC000) + " ";
            ADD_FAILURE() << "after operation " << op << " at step " << step << ": " << dump;
            return;
        }
    }
    // Those out of the tree have no other owner; the rest are left to root.
    for (GuiThing* t : detached) delete t;
}
