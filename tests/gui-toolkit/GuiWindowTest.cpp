// Windows: text of a text thing, close paths, moving and sizing, maximise,
// minimise and restore, tab order at show, the modal loop and the decorated
// window's bars.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "GuiTestSupport.hpp"
#include "firmware/screens/CButton.hpp"
#include "gui-toolkit/GuiDecoratedWindow.hpp"
#include "gui-toolkit/GuiIcon.hpp"
#include "gui-toolkit/GuiPrompt.hpp"
#include "gui-toolkit/GuiTextThing.hpp"
#include "gui-toolkit/GuiWindow.hpp"

using namespace GuiStatus;

namespace {
// A window that says when it is deleted.
class TrackedWindow : public GuiWindow {
public:
    TrackedWindow(const GuiArea& area, uint16_t style, int* deletions) : GuiWindow(area, style), deletions(deletions) {}
    ~TrackedWindow() override { ++*deletions; }
    int* deletions;
};

// A text thing whose buffer a test can size.
class SizedText : public GuiTextThing {
public:
    // The base gets no text, and a zero-filled buffer, which reads as an empty string, takes its
    // place. Text and BufferSize belong together, since SetText weighs the new length against
    // BufferSize to decide whether the buffer can stay.
    explicit SizedText(int bufferSize) : GuiTextThing(1, GuiTextStyle::Copy, nullptr, 0) {
        auto* buffer = new char16_t[bufferSize]();
        Text = buffer;
        BufferSize = bufferSize;
    }
};

// Stands in for a button's signal without a real button. The id goes in twice, once in the message
// type together with kind 4 and once in Param.
GuiMessage Signal4(GuiThing* window, uint16_t id) {
    GuiMessage m(window, GuiMsg::Signal(id, 4));
    m.Param = id;
    return m;
}

std::vector<uint8_t> Snapshot(const GuiToolkit& tk) {
    const uint8_t* fb = tk.screen->FrameBuffer();
    return std::vector<uint8_t>(fb, fb + 800 * 480);
}
}  // namespace

// Bit 0x10 decides both properties at once: 0x12 has it and can be sized and moved, while 0x04 and
// 0x02 lack it and can do neither.
TEST(GuiWindow, StyleGivesSizingAndMoving) {
    GuiToolkit tk;
    struct Case {
        uint16_t style;
        bool sizeable;
    } cases[] = {{0x10, true}, {0x04, false}, {0x02, false}, {0x12, true}};
    for (const Case& c : cases) {
        GuiWindow w(GuiArea(0, 0, 99, 99), c.style);
        EXPECT_EQ(w.HasStatus(Sizeable), c.sizeable) << c.style;
        EXPECT_EQ(w.HasStatus(Movable), c.sizeable) << c.style;
        EXPECT_EQ(w.Type(), GuiType::Window);
        EXPECT_TRUE(w.HasStatus(WindowLayer | TabStop));
        EXPECT_EQ(w.Colors[0], 15);
    }
}

TEST(GuiTextThing, CopyModeBuffers) {
    GuiToolkit tk;
    {
        SizedText t(11);
        t.SetText(u"0123456789");  // 10 characters + terminator fit 11
        // The length counts the terminator, so ten characters give 11. That fills the buffer
        // exactly, and the buffer is kept.
        EXPECT_EQ(t.GetBufferSize(), 11);
        EXPECT_EQ(t.GetLength(), 11);
        t.SetText(u"0123456789A");  // 12 do not: Length + 32
        EXPECT_EQ(t.GetBufferSize(), 44);
        EXPECT_EQ(std::u16string(t.GetText()), u"0123456789A");
    }
    {
        // The constructor leaves less spare room than a growing SetText does: three characters and
        // the terminator plus 16 make 20, where SetText would add 32.
        GuiTextThing t(1, GuiTextStyle::Copy, u"abc", 0);
        EXPECT_EQ(t.GetBufferSize(), 4 + 16);
        // Its own text, or a part of it, may come back: the copy is made first.
        t.SetText(t.GetText() + 1);
        EXPECT_EQ(std::u16string(t.GetText()), u"bc");
        // With its terminator this text takes 37 characters, more than the first buffer's 20. The
        // next call passes a pointer into the object's own buffer, so freeing or overwriting that
        // before the copy is made would spoil the source.
        t.SetText(u"a text longer than twenty characters");
        t.SetText(t.GetText() + 2);
        EXPECT_EQ(std::u16string(t.GetText()), u"text longer than twenty characters");
        t.SetText(nullptr);
        EXPECT_EQ(t.GetText(), nullptr);
        EXPECT_EQ(t.GetLength(), 0);
        EXPECT_EQ(t.GetBufferSize(), 0);
    }
    {
        char16_t callers[] = u"12";
        GuiTextThing t(1, 0, callers, 0);
        EXPECT_EQ(t.GetText(), callers);
        t.MakeCopy();
        EXPECT_NE(t.GetText(), callers);
        EXPECT_EQ(std::u16string(t.GetText()), u"12");
        EXPECT_EQ(std::u16string(callers), u"12");  // never freed nor changed
    }
}

TEST(GuiTextThing, ReferenceModeShowsTheCallersChangeAtTheNextRedraw) {
    GuiToolkit tk;
    auto* w = new GuiWindow(GuiArea(0, 0, 300, 100), 0);
    char16_t callers[] = u"AB";
    // Both prompts have the same size and the same x, 40 rows apart, so equal text gives equal
    // pixels when the two regions are compared.
    auto* shown = new GuiPrompt(GuiArea(10, 10, 110, 40), callers, 1, 0);
    auto* expected = new GuiPrompt(GuiArea(10, 50, 110, 80), u"IJ", 2, 0);
    w->Add(shown, false);
    w->Add(expected, false);
    tk.pm->Add(w, true);
    auto region = [&](int top) {
        std::vector<uint8_t> pixels;
        for (int y = top; y < top + 31; ++y)
            for (int x = 10; x <= 110; ++x) pixels.push_back(tk.Pixel(x, y));
        return pixels;
    };
    EXPECT_NE(region(10), region(50));
    // Written in place, with no call to the prompt. It learns nothing of the change, which is why
    // the regions still differ until PaintAll.
    callers[0] = u'I';
    callers[1] = u'J';
    EXPECT_NE(region(10), region(50));  // nothing drawn yet
    tk.PaintAll();
    EXPECT_EQ(region(10), region(50));
}

TEST(GuiWindow, StandardButtonsCloseTheWindowAndEndItsLoop) {
    const uint16_t ids[] = {1000, 1002, 1003, 1004, 1005, 1006, 1007, 1008};
    for (uint16_t id : ids) {
        GuiToolkit tk;
        int deleted = 0;
        auto* w = new TrackedWindow(GuiArea(100, 100, 300, 200), 0, &deleted);
        tk.pm->Add(w, true);
        // Queued ahead of the closing signal: if 1001 closed the window, Execute would return 1001
        // and not id.
        tk.queue->Push(Signal4(w, 1001));  // not a closing button
        tk.queue->Push(Signal4(w, id));
        EXPECT_EQ(w->Execute(), id);
        // Execute returns before the window is deleted, so w can still be read here. The deletion
        // itself comes with Drain.
        EXPECT_TRUE(w->PendingDeletion());
        EXPECT_TRUE(w->IsModal());
        tk.Drain();
        EXPECT_EQ(deleted, 1) << id;
    }
    GuiToolkit tk;
    int deleted = 0;
    auto* w = new TrackedWindow(GuiArea(100, 100, 300, 200), 0, &deleted);
    tk.queue->Push(GuiMessage(w, GuiMsg::CloseWindow));
    EXPECT_EQ(w->Execute(), 1000);  // an invisible window shows itself first
    EXPECT_EQ(tk.pm->FirstChild(), nullptr);
    tk.Drain();
    EXPECT_EQ(deleted, 1);
}

TEST(GuiPresentation, AStandardButtonOnTheRootClosesNothing) {
    GuiToolkit tk;
    auto* button = new CButton(GuiArea(10, 10, 90, 40), u"OK", 1000, GuiButtonStyle::Enabled);
    tk.pm->Add(button, true);
    GuiMessage enter = KeyMessage(GuiKey::Enter);
    button->Message(&enter);
    GuiMessage release = KeyMessage(GuiKey::Enter, 0, GuiMsg::KeyUp);
    button->Message(&release);
    // Press and release together leave one message in the queue, the button's signal, and the
    // manager must not close itself on it.
    EXPECT_EQ(tk.Drain(), 1);
    EXPECT_FALSE(tk.pm->PendingDeletion());
    EXPECT_EQ(button->Parent(), tk.pm);
}

// Both requests are made before the queue is drained, in four mixes of message, key and button.
// The second then meets a window that is already closing and must not delete it again.
TEST(GuiWindow, TwoCloseRequestsDeleteOnce) {
    enum Kind { Close, CtrlF4, Button };
    const Kind pairs[][2] = {{Close, Close}, {CtrlF4, CtrlF4}, {Close, Button}, {Button, CtrlF4}};
    for (const auto& pair : pairs) {
        GuiToolkit tk;
        int deleted = 0;
        auto* w = new TrackedWindow(GuiArea(100, 100, 300, 200), 0, &deleted);
        tk.pm->Add(w, true);
        for (Kind k : pair) {
            if (k == Close) tk.queue->Push(GuiMessage(w, GuiMsg::CloseWindow));
            if (k == Button) tk.queue->Push(Signal4(w, 1002));
            if (k == CtrlF4) {
                // The key goes straight to the window, which answers by queuing a CloseWindow
                // message. The window therefore still stands when the second request of the pair
                // is made.
                GuiMessage key = KeyMessage(GuiKey::F4, GuiMod::Ctrl);
                w->Message(&key);
            }
        }
        tk.Drain();
        EXPECT_EQ(deleted, 1);
    }
}

TEST(GuiWindow, CtrlF4ClosesOnlyATopLevelWindow) {
    GuiToolkit tk;
    int deleted = 0;
    auto* outer = new TrackedWindow(GuiArea(100, 100, 500, 400), 0, &deleted);
    auto* inner = new TrackedWindow(GuiArea(120, 120, 300, 300), 0, &deleted);
    outer->Add(inner, false);
    tk.pm->Add(outer, true);
    // The inner window closes nothing of its own; the key goes on to its
    // parent, which is top-level and closes.
    GuiMessage key = KeyMessage(GuiKey::F4, GuiMod::Ctrl);
    inner->Message(&key);
    GuiMessage queued;
    ASSERT_TRUE(tk.queue->TryPop(queued));
    EXPECT_EQ(queued.Type, GuiMsg::CloseWindow);
    EXPECT_EQ(queued.Target, outer);
    // One key press gives one close message. It was taken out of the queue and not carried out, so
    // the outer window is still there for the steps below.
    EXPECT_FALSE(tk.queue->TryPop(queued));
    GuiMessage plainF4 = KeyMessage(GuiKey::F4);
    outer->Message(&plainF4);
    EXPECT_EQ(tk.Drain(), 0);
    outer->Message(&key);
    tk.Drain();
    EXPECT_EQ(deleted, 2);  // the inner window goes with the outer one
}

TEST(GuiWindow, DraggingAnEdgeStopsAtTheSizeLimit) {
    for (bool decorated : {false, true}) {
        GuiToolkit tk;
        GuiWindow* w = decorated ? new GuiDecoratedWindow(0x10 | GuiFrame::Thick)
                                 : new GuiWindow(GuiArea(0, 0, 20, 20), 0x10 | GuiFrame::Thick);
        GuiMessage resize(w, GuiMsg::Resize);
        resize.SetArea(GuiArea(100, 100, 399, 299));
        w->Message(&resize);
        tk.pm->Add(w, true);
        // The decorated window stops at 80. The plain one stops at 4 columns of client area plus
        // what its frame takes, measured here as the full width less the client width.
        const int limit = decorated ? 80 : w->Full.Width() - w->Client.Width() + 4;
        const int right = w->Full.Right;
        // Grabs the left edge one pixel inside the window and pulls it to x 700, far beyond the
        // right edge at 399. The left edge must halt at the limit while the right edge stays put.
        for (GuiMessage m :
             {PointerMessage(GuiMsg::PointerMove, 101, 200), PointerMessage(GuiMsg::PointerDown, 101, 200),
              PointerMessage(GuiMsg::PointerMove, 700, 200), PointerMessage(GuiMsg::PointerUp, 700, 200)})
            tk.pm->Dispatch(tk.pm, &m);
        EXPECT_EQ(w->Full.Width(), limit) << decorated;
        EXPECT_EQ(w->Full.Right, right);
        EXPECT_EQ(w->DragModeNow(), 0);
        EXPECT_EQ(tk.pm->CaptureCount(), 0);
    }
}

TEST(GuiWindow, BorderShapesAndTheMaximisedWindow) {
    GuiToolkit tk;
    auto* w = new GuiWindow(GuiArea(100, 100, 399, 299), 0x10 | GuiFrame::Line);
    tk.pm->Add(w, true);
    // The points lie one pixel inside a window from 100,100 to 399,299. Shape 2 belongs to the
    // left and right edges, 1 to top and bottom, 3 to the top-left and bottom-right corners, 4 to
    // the other two corners and 0 to the inside.
    struct Hover {
        int x, y;
        int shape;
    } hovers[] = {{101, 200, 2}, {398, 200, 2}, {200, 101, 1}, {200, 298, 1}, {101, 101, 3},
                  {398, 298, 3}, {101, 298, 4}, {398, 101, 4}, {200, 200, 0}};
    GuiMessage enter = PointerMessage(GuiMsg::PointerMove, 200, 200);
    tk.pm->Dispatch(tk.pm, &enter);
    for (const Hover& h : hovers) {
        // Cleared for each point, so back() can come from this move alone. The second point has
        // the same shape as the first and must still set the cursor.
        tk.display.cursors.clear();
        GuiMessage m = PointerMessage(GuiMsg::PointerMove, h.x, h.y);
        tk.pm->Dispatch(tk.pm, &m);
        ASSERT_FALSE(tk.display.cursors.empty()) << h.x << "," << h.y;
        EXPECT_EQ(tk.display.cursors.back(), h.shape) << h.x << "," << h.y;
    }
    const GuiArea before = w->Full;
    GuiMessage maximise(w, GuiMsg::Maximise);
    w->Message(&maximise);
    EXPECT_TRUE(w->IsMaximized());
    EXPECT_EQ(w->Full, tk.pm->Client);
    tk.display.cursors.clear();
    // A maximised window has no edge to grab: moves beside its border set no cursor, and a press
    // there starts no drag.
    GuiMessage edge = PointerMessage(GuiMsg::PointerMove, 1, 200);
    tk.pm->Dispatch(tk.pm, &edge);
    tk.pm->Dispatch(tk.pm, &edge);
    EXPECT_TRUE(tk.display.cursors.empty());
    GuiMessage down = PointerMessage(GuiMsg::PointerDown, 1, 200);
    tk.pm->Dispatch(tk.pm, &down);
    EXPECT_EQ(w->DragModeNow(), 0);
    GuiMessage restore(w, GuiMsg::Restore);
    w->Message(&restore);
    EXPECT_FALSE(w->IsMaximized());
    EXPECT_EQ(w->Full, before);
}

TEST(GuiWindow, MessagesWithoutTheStatusBitsChangeNothing) {
    GuiToolkit tk;
    auto* w = new GuiWindow(GuiArea(100, 100, 399, 299), GuiFrame::Line);
    tk.pm->Add(w, true);
    const GuiArea before = w->Full;
    GuiMessage start(w, GuiMsg::StartDrag);
    start.Param = GuiBorder::Move;
    start.SetPos(GuiPos(150, 150));
    // The pointer press carries no target, so it goes through the presentation manager, which has
    // to find the window under 101,150. The others name the window and are handed to it directly.
    for (GuiMessage m : {start, GuiMessage(w, GuiMsg::Maximise), GuiMessage(w, GuiMsg::Minimise),
                         GuiMessage(w, GuiMsg::Restore), PointerMessage(GuiMsg::PointerDown, 101, 150)}) {
        if (m.Target)
            w->Message(&m);
        else
            tk.pm->Dispatch(tk.pm, &m);
    }
    tk.Drain();
    EXPECT_EQ(w->Full, before);
    EXPECT_EQ(w->Parent(), tk.pm);
    EXPECT_EQ(w->DragModeNow(), 0);
    EXPECT_FALSE(w->IsMaximized());
    EXPECT_EQ(tk.pm->CaptureCount(), 0);
    // A modal window is not minimised either.
    auto* sizeable = new GuiWindow(GuiArea(10, 10, 50, 50), 0x10);
    tk.pm->Add(sizeable, true);
    // This window has the sizing style, so being modal is what must stop the minimising. The close
    // message queued behind it then ends the loop.
    tk.queue->Push(GuiMessage(sizeable, GuiMsg::Minimise));
    tk.queue->Push(GuiMessage(sizeable, GuiMsg::CloseWindow));
    EXPECT_EQ(sizeable->Execute(), 1000);
    tk.Drain();
}

// Drawing the outline a second time at the same place by exclusive or gives back the pixels
// beneath it. This holds only if each outline is erased exactly where it was drawn.
TEST(GuiWindow, TheDragOutlineIsDrawnByExclusiveOr) {
    GuiToolkit tk;
    auto* w = new GuiWindow(GuiArea(100, 100, 399, 299), 0x10 | GuiFrame::Line);
    tk.pm->Add(w, true);
    const auto before = Snapshot(tk);
    GuiMessage start(w, GuiMsg::StartDrag);
    start.Param = GuiBorder::Move;
    start.SetPos(GuiPos(200, 200));
    w->Message(&start);
    GuiMessage move = PointerMessage(GuiMsg::PointerMove, 230, 220);
    tk.pm->Dispatch(tk.pm, &move);
    EXPECT_NE(Snapshot(tk), before);
    GuiMessage back = PointerMessage(GuiMsg::PointerMove, 200, 200);
    tk.pm->Dispatch(tk.pm, &back);
    GuiMessage up = PointerMessage(GuiMsg::PointerUp, 200, 200);
    tk.pm->Dispatch(tk.pm, &up);
    EXPECT_EQ(Snapshot(tk), before);
    EXPECT_EQ(w->Full, GuiArea(100, 100, 399, 299));
    // A real move lands the window where the pointer went.
    w->Message(&start);
    tk.pm->Dispatch(tk.pm, &move);
    GuiMessage upThere = PointerMessage(GuiMsg::PointerUp, 230, 220);
    tk.pm->Dispatch(tk.pm, &upThere);
    // Both corners shift by the pointer's 30 and 20, so 100,100 becomes 130,120 and the size
    // stays.
    EXPECT_EQ(w->Full, GuiArea(130, 120, 429, 319));
}

TEST(GuiWindow, TabOrderSetBeforeShowIsReplacedAfterShowStays) {
    GuiToolkit tk;
    auto* w = new GuiWindow(GuiArea(0, 0, 400, 300), 0);
    GuiThing* a = new ProbeThing(GuiArea(10, 10, 50, 30), 1, 0);
    GuiThing* b = new ProbeThing(GuiArea(10, 50, 50, 70), 2, 0);
    GuiThing* c = new ProbeThing(GuiArea(10, 90, 50, 110), 3, 0);
    for (GuiThing* t : {c, b, a}) {
        t->AddStatus(TabStop);
        w->Add(t, false);
    }
    const uint16_t reversed[] = {3, 2, 1, 0};
    w->SetTabOrder(reversed);
    EXPECT_EQ(c->NextTab(), b);
    // Showing the window works out its tab order afresh from the positions, y 10, 50 and 90, and
    // drops the order set before.
    tk.pm->Add(w, true);
    EXPECT_EQ(a->NextTab(), b);  // reading order
    EXPECT_EQ(b->NextTab(), c);
    w->SetTabOrder(reversed);
    // A plain redraw must not do the same, or an order set after showing would not last.
    GuiMessage draw(w, GuiMsg::Draw);
    w->Message(&draw);
    EXPECT_EQ(c->NextTab(), b);
    EXPECT_EQ(b->NextTab(), a);
}

TEST(GuiWindow, TheModalLoopFiltersWhatReachesIt) {
    GuiToolkit tk;
    auto* other = new ProbeThing(GuiArea(500, 10, 600, 100), 77, 0);
    tk.pm->Add(other, true);
    auto* w = new GuiWindow(GuiArea(100, 100, 300, 300), GuiFrame::Line);
    auto* inside = new ProbeThing(GuiArea(150, 150, 200, 200), 5, 0);
    w->Add(inside, false);
    // The whole run is queued before Execute, which takes it in this order. A press outside the
    // window and Ctrl+Tab are filtered out, while the timer and the signal name their target and
    // reach it even though it lies outside the modal window.
    tk.queue->Push(PointerMessage(GuiMsg::PointerDown, 550, 50));  // outside: dropped
    tk.queue->Push(PointerMessage(GuiMsg::PointerUp, 550, 50));
    GuiMessage timer(other, GuiMsg::Timer);
    tk.queue->Push(timer);
    GuiMessage signal(other, GuiMsg::Signal(9, 3));
    tk.queue->Push(signal);
    tk.queue->Push(KeyMessage(GuiKey::Tab, GuiMod::Ctrl));  // dropped
    tk.queue->Push(PointerMessage(GuiMsg::PointerDown, 160, 160));
    tk.queue->Push(GuiMessage(GuiMsg::CloseGui));
    EXPECT_EQ(w->Execute(), -21);
    EXPECT_EQ(other->Count(GuiMsg::PointerDown), 0);
    EXPECT_EQ(other->Count(GuiMsg::Timer), 1);
    EXPECT_EQ(other->Count(GuiMsg::Signal(9, 3)), 1);
    EXPECT_EQ(other->Count(GuiMsg::KeyDown), 0);
    EXPECT_EQ(inside->Count(GuiMsg::PointerDown), 1);
    EXPECT_EQ(tk.pm->GetInputThing() == other, false);
    // Two close messages are left for the loops outside.
    GuiMessage left;
    int closes = 0;
    while (tk.queue->TryPop(left)) closes += left.Type == GuiMsg::CloseGui;
    EXPECT_EQ(closes, 2);
}

TEST(GuiDecoratedWindow, StatusBarComesAndGoesExactly) {
    GuiToolkit tk;
    auto* w = new GuiDecoratedWindow(GuiFrame::Thick);
    GuiMessage resize(w, GuiMsg::Resize);
    resize.SetArea(GuiArea(50, 50, 450, 350));
    w->Message(&resize);
    tk.pm->Add(w, true);
    EXPECT_EQ(w->Type(), GuiType::DecoratedWindow);
    const GuiArea client = w->Client;
    // Rows 327 to 347 make 21 and rows 53 to 72 make 20, the very amounts by which the client area
    // shrinks below.
    auto* status = new ProbeThing(GuiArea(53, 327, 447, 347), 0, 0);
    // The window knows a bar by its type, so the type is set before Add.
    status->SetType(GuiType::StatusBar);
    auto* title = new ProbeThing(GuiArea(53, 53, 447, 72), 0, 0);
    title->SetType(GuiType::TitleBar);
    w->Add(status, true);
    w->Add(title, true);
    EXPECT_EQ(w->GetStatusBar(), status);
    EXPECT_EQ(w->Client.Bottom, client.Bottom - 21);
    EXPECT_EQ(w->Client.Top, client.Top + 20);
    w->Remove(status, true);
    w->Remove(title, true);
    EXPECT_EQ(w->Client, client);
    EXPECT_EQ(w->GetStatusBar(), nullptr);
    EXPECT_EQ(w->TitleBar(), nullptr);
    // Remove hands the bars back: the window no longer owns them, so deleting them falls to the
    // test.
    delete status;
    delete title;
}

TEST(GuiWindow, AShownFocusableChildTakesTheFocus) {
    GuiToolkit tk;
    auto* w = new GuiWindow(GuiArea(0, 0, 400, 300), 0);
    tk.pm->Add(w, true);
    ASSERT_TRUE(w->HasStatus(Focus));
    auto* button = new CButton(GuiArea(10, 10, 90, 40), u"OK", 1000, GuiButtonStyle::Enabled);
    EXPECT_FALSE(button->IsAttached());
    button->ShowIn(w, true);
    EXPECT_TRUE(button->IsAttached());
    EXPECT_EQ(tk.pm->GetInputThing(), button);

    auto* nonClient = new CButton(GuiArea(10, 50, 90, 80), u"X", 1002, GuiButtonStyle::Enabled);
    nonClient->AddStatus(NonClient);
    nonClient->ShowIn(w, true);
    EXPECT_EQ(tk.pm->GetInputThing(), button);

    // This window is not put on the presentation manager. A button shown in it must not pull the
    // focus into something that is not on the screen.
    auto* hidden = new GuiWindow(GuiArea(0, 0, 100, 100), 0);
    auto* inHidden = new CButton(GuiArea(10, 10, 90, 40), u"OK", 1000, GuiButtonStyle::Enabled);
    inHidden->ShowIn(hidden, false);
    EXPECT_EQ(tk.pm->GetInputThing(), button);
    button->HideFrom(w, true);
    EXPECT_FALSE(button->IsAttached());
    delete button;
    delete hidden;
}

TEST(GuiWindow, MinimisedWindowsBecomeIconsInARow) {
    GuiToolkit tk;
    int deleted = 0;
    auto* first = new TrackedWindow(GuiArea(100, 100, 300, 200), 0x10, &deleted);
    auto* second = new TrackedWindow(GuiArea(200, 150, 400, 250), 0x10, &deleted);
    tk.pm->Add(first, true);
    tk.pm->Add(second, true);
    GuiMessage minimise(GuiMsg::Minimise);
    minimise.Target = first;
    first->Message(&minimise);
    tk.Drain();
    minimise.Target = second;
    second->Message(&minimise);
    tk.Drain();
    EXPECT_EQ(first->Parent(), nullptr);
    std::vector<GuiIcon*> icons;
    // The newest child comes first in the list, so the icon of the first window is the second one
    // found.
    for (GuiThing* t = tk.pm->FirstChild(); t; t = t->Next())
        if (t->Type() == GuiType::Icon) icons.push_back(static_cast<GuiIcon*>(t));
    ASSERT_EQ(icons.size(), 2u);
    GuiIcon* firstIcon = icons[1];
    // The first icon stands at x 10 and the next at 52, further on by the bitmap's width of 32 and
    // a gap of 10.
    EXPECT_EQ(GuiPos(firstIcon->Full.Left, firstIcon->Full.Top), GuiPos(10, 440));
    EXPECT_EQ(GuiPos(icons[0]->Full.Left, icons[0]->Full.Top), GuiPos(52, 440));
    EXPECT_EQ(firstIcon->GetBitmap()->Width, 32);
    EXPECT_EQ(firstIcon->GetBitmap()->Height, 29);
    EXPECT_EQ(firstIcon->GetTarget(), first);

    GuiMessage click = PointerMessage(GuiMsg::PointerUp, 20, 450);
    click.Target = firstIcon;
    firstIcon->Message(&click);
    EXPECT_EQ(tk.pm->FirstChild(), first);
    EXPECT_TRUE(first->IsVisible());
    tk.Drain();
    int iconsLeft = 0;
    for (GuiThing* t = tk.pm->FirstChild(); t; t = t->Next()) iconsLeft += t->Type() == GuiType::Icon;
    EXPECT_EQ(iconsLeft, 1);
    EXPECT_EQ(deleted, 0);
}

TEST(GuiWindow, AnIconTakesItsMinimisedWindowAlong) {
    GuiToolkit tk;
    int deleted = 0;
    auto* w = new TrackedWindow(GuiArea(100, 100, 300, 200), 0x10, &deleted);
    w->Add(new ProbeThing(GuiArea(110, 110, 120, 120), 3, 0), false);
    tk.pm->Add(w, true);
    // Both the window and its child get a timer, so a timer count of zero at the end shows that
    // the cleaning reaches children too.
    w->SetTimer(1, 5, 5);
    w->FirstChild()->SetTimer(2, 5, 5);
    GuiMessage minimise(w, GuiMsg::Minimise);
    w->Message(&minimise);
    tk.Drain();
    auto* icon = static_cast<GuiIcon*>(tk.pm->FirstChild());
    ASSERT_EQ(icon->Type(), GuiType::Icon);
    // Leaves a message in the queue for a child about to be deleted. If it were not purged, Drain
    // would hand it to freed memory.
    tk.queue->Push(GuiMessage(w->FirstChild(), GuiMsg::Timer));
    // Remove detaches the icon without deleting it. The delete that follows must take the
    // minimised window along, as its count of deletions shows.
    tk.pm->Remove(icon, false);
    delete icon;  // as a screen's teardown does
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(tk.queue->TimerCount(), 0);
    tk.Drain();  // the purged message reaches nothing
}

TEST(GuiWindow, TearingDownAScreenWithAMinimisedWindowLeaksNothing) {
    GuiToolkit tk;
    auto* w = new GuiWindow(GuiArea(100, 100, 300, 200), 0x10);
    tk.pm->Add(w, true);
    w->SetTimer(1, 5, 5);
    GuiMessage minimise(w, GuiMsg::Minimise);
    w->Message(&minimise);
    tk.Drain();
    // The toolkit's end deletes the presentation manager with the icon; the
    // sanitizers see what is left.
}
