// Scroll bars and the window side of scrolling: clamping, the thumb, the
// trough, notifications, automatic bars and the information a bar fetches.
#include <gtest/gtest.h>

#include "GuiTestSupport.hpp"
#include "gui-toolkit/GuiHScroll.hpp"
#include "gui-toolkit/GuiScrollButton.hpp"
#include "gui-toolkit/GuiVScroll.hpp"
#include "gui-toolkit/GuiWindow.hpp"

using namespace GuiStatus;

namespace {
// A bar in a probe that records what the bar tells it; the bar's client
// area is 100 pixels long.
template <class Bar>
struct BarBench {
    GuiToolkit tk;
    ProbeThing* parent;
    Bar* bar;
    explicit BarBench(const GuiScrollInfo& info) {
        parent = new ProbeThing(GuiArea(0, 0, 400, 300), 0, 0);
        tk.pm->Add(parent, true);
        bar = new Bar();
        parent->Add(bar, true);
        bar->Resize(bar->IsVertical() ? GuiArea(100, 50, 115, 50 + 131) : GuiArea(50, 100, 50 + 131, 115));
        bar->SetInfo(info);
        parent->received.clear();
    }
    void Click(uint16_t button) {
        GuiMessage m(bar, GuiMsg::Signal(button, 4));
        m.Param = button;
        bar->Message(&m);
    }
    void Trough(int at) {
        GuiMessage m = PointerMessage(GuiMsg::PointerDown, bar->IsVertical() ? 107 : at, bar->IsVertical() ? at : 107);
        m.Target = bar;
        bar->Message(&m);
    }
    int Notes() const { return static_cast<int>(parent->received.size()); }
    const GuiMessage& Last() const { return parent->received.back(); }
};

// A window with automatic bars and one child of the given area.
struct ScrollWindow {
    GuiToolkit tk;
    GuiWindow* w;
    ProbeThing* child;
    ScrollWindow(uint8_t mode, const GuiArea& childArea, uint16_t style = GuiFrame::Line) {
        w = new GuiWindow(GuiArea(100, 100, 301, 201), style);  // client 200 x 100 at (101, 101)
        child = new ProbeThing(childArea, 1, 0);
        child->fill = 12;
        w->Add(child, false);
        w->SetScrollMode(mode);
        tk.pm->Add(w, true);
        tk.Drain();
    }
};
}  // namespace

TEST(GuiScrollBar, ArrowsClampTheView) {
    BarBench<GuiVScroll> b({0, 99, 0, 10, 10});
    for (int expected = 10; expected <= 90; expected += 10) {
        b.Click(1001);
        EXPECT_EQ(b.bar->GetScrollInfo().Current, expected);
    }
    EXPECT_EQ(b.Notes(), 9);
    EXPECT_EQ(b.Last().Type, GuiMsg::VScroll);
    EXPECT_EQ(b.Last().Param, 80);
    EXPECT_EQ(b.Last().Value(), 90);
    b.Click(1001);
    EXPECT_EQ(b.bar->GetScrollInfo().Current, 90);
    EXPECT_EQ(b.Notes(), 9);
    for (int i = 0; i < 12; ++i) b.Click(1000);
    EXPECT_EQ(b.bar->GetScrollInfo().Current, 0);
    EXPECT_EQ(b.Notes(), 18);
}

TEST(GuiScrollBar, TroughClicksMoveByAViewAndAlwaysNotify) {
    BarBench<GuiVScroll> b({0, 99, 85, 1, 10});
    const GuiArea thumb = b.bar->Thumb()->Full;
    b.Trough(thumb.Bottom + 1);
    EXPECT_EQ(b.bar->GetScrollInfo().Current, 90);
    ASSERT_EQ(b.Notes(), 1);
    EXPECT_EQ(b.Last().Param, 85);
    // At the end the thumb reaches one pixel past the client: the click
    // lands below it all the same.
    b.Trough(b.bar->Thumb()->Full.Bottom + 1);
    ASSERT_EQ(b.Notes(), 2);
    EXPECT_EQ(b.Last().Param, 90);
    EXPECT_EQ(b.Last().Value(), 90);
    b.Trough(b.bar->Client.Top);  // above the thumb
    EXPECT_EQ(b.bar->GetScrollInfo().Current, 80);
}

TEST(GuiScrollBar, TheThumbHasALeastLength) {
    struct Case {
        GuiScrollInfo info;
        int top, length;  // relative to the client top; length = Bottom - Top
    } cases[] = {
        {{0, 999, 0, 1, 100}, 0, 16},     // 100 x 100 / 1000 = 10, raised to 16
        {{0, 999, 900, 1, 100}, 84, 16},  // at the far end
        {{0, 199, 0, 1, 100}, 0, 50},    {{0, 199, 100, 1, 100}, 50, 50},
        {{0, 49, 0, 1, 100}, 0, 99},  // content shorter than the view: the whole client
    };
    for (const Case& c : cases) {
        BarBench<GuiVScroll> b(c.info);
        const GuiArea& thumb = b.bar->Thumb()->Full;
        EXPECT_EQ(thumb.Top - b.bar->Client.Top, c.top) << c.info.Max << "/" << c.info.Current;
        EXPECT_EQ(thumb.Bottom - thumb.Top, c.length) << c.info.Max << "/" << c.info.Current;
    }
}

TEST(GuiScrollBar, ShortContentClampsDifferentlyByDirection) {
    BarBench<GuiHScroll> h({0, 49, 0, 1, 100});
    h.Click(1000);
    EXPECT_EQ(h.bar->GetScrollInfo().Current, -50);  // Max - Visible + 1, below Min
    EXPECT_EQ(h.Notes(), 1);
    EXPECT_EQ(h.Last().Type, GuiMsg::HScroll);
    BarBench<GuiVScroll> v({0, 49, 0, 1, 100});
    v.Click(1000);
    v.Click(1001);
    EXPECT_EQ(v.bar->GetScrollInfo().Current, 0);
    EXPECT_EQ(v.Notes(), 0);
}

TEST(GuiScrollBar, AControlBarSignalsOnlyWithAnId) {
    BarBench<GuiVScroll> b({0, 99, 0, 10, 10});
    b.bar->RemoveStatus(NonClient);
    b.Click(1001);
    EXPECT_EQ(b.Notes(), 0);
    b.bar->SetId(5);
    b.Click(1001);
    ASSERT_EQ(b.Notes(), 1);
    EXPECT_EQ(b.Last().Type, GuiMsg::Signal(5, 8));
    EXPECT_EQ(b.Last().Value(), 20);
}

TEST(GuiScrollBar, BadInformationPlacesTheThumbSafely) {
    const GuiScrollInfo infos[] = {{0, 99, 0, 1, 0},
                                   {0, 99, 50, 1, -10},
                                   {50, 10, 0, 1, 10},
                                   {0, 0, 0, 1, 0},
                                   {INT32_MIN, INT32_MAX, 0, 1, 1},
                                   {0, 99, INT32_MAX, 1, 10},
                                   {-5, -10, 0, 1, -20}};
    for (const GuiScrollInfo& info : infos) {
        BarBench<GuiVScroll> b(info);
        for (int length : {40, 31, 20, 16}) {
            b.bar->Resize(GuiArea(100, 50, 115, 50 + length - 1));  // bars shorter than 48 pixels
            b.bar->SetInfo(info);
            b.Click(1001);
            b.Trough(b.bar->Client.Bottom);
        }
    }
}

TEST(GuiWindowScroll, AutomaticBarsComeAndGo) {
    ScrollWindow s(GuiScrollMode::VAuto | GuiScrollMode::HAuto, GuiArea(101, 101, 300, 400));
    // 300 rows in a 100-row view: a vertical bar; the narrower client then
    // needs the horizontal bar too, in the same update.
    ASSERT_NE(s.w->VerticalBar(), nullptr);
    ASSERT_NE(s.w->HorizontalBar(), nullptr);
    EXPECT_EQ(s.w->Client, GuiArea(101, 101, 284, 184));
    EXPECT_EQ(s.w->VerticalBar()->Full, GuiArea(285, 101, 300, 184));
    EXPECT_EQ(s.w->HorizontalBar()->Full, GuiArea(101, 185, 284, 200));
    EXPECT_EQ(s.tk.Pixel(290, 190), 7);  // the corner square
    // Scrolled down, then the content shrinks: the bars go and the content
    // comes back to the client top.
    s.w->Scroll(0, -120, true);
    EXPECT_EQ(s.child->Full.Top, 101 - 120);
    s.child->Resize(GuiArea(101, 101 - 120, 250, 101 - 120 + 50));
    s.w->UpdateScrollBars();
    EXPECT_EQ(s.w->VerticalBar(), nullptr);
    EXPECT_EQ(s.w->HorizontalBar(), nullptr);
    s.tk.Drain();
    EXPECT_EQ(s.child->Full.Top, s.w->Client.Top);
    EXPECT_EQ(s.w->Client, GuiArea(101, 101, 300, 200));
}

TEST(GuiWindowScroll, AThumbDragScrollsAtReleaseUnlessLive) {
    for (bool live : {false, true}) {
        ScrollWindow s(GuiScrollMode::VAuto | (live ? GuiScrollMode::Live : 0), GuiArea(101, 101, 200, 400));
        GuiVScroll* bar = s.w->VerticalBar();
        ASSERT_NE(bar, nullptr);
        const GuiArea thumb = bar->Thumb()->Full;
        const int x = (thumb.Left + thumb.Right) / 2;
        GuiMessage down = PointerMessage(GuiMsg::PointerDown, x, thumb.Top + 2);
        s.tk.pm->Dispatch(s.tk.pm, &down);
        ASSERT_TRUE(bar->Thumb()->IsDragging());
        GuiMessage move = PointerMessage(GuiMsg::PointerMove, x, thumb.Top + 12);
        s.tk.pm->Dispatch(s.tk.pm, &move);
        EXPECT_EQ(bar->Thumb()->Full.Top, thumb.Top + 10);
        EXPECT_EQ(s.child->Full.Top == 101, !live) << live;
        GuiMessage up = PointerMessage(GuiMsg::PointerUp, x, thumb.Top + 12);
        s.tk.pm->Dispatch(s.tk.pm, &up);
        EXPECT_LT(s.child->Full.Top, 101);
        EXPECT_EQ(s.child->Full.Top, 101 - (bar->GetScrollInfo().Current - 101));
        EXPECT_EQ(s.tk.pm->CaptureCount(), 0);
    }
}

TEST(GuiWindowScroll, AWindowAtItsEndKeepsItsLastRowWhenResized) {
    ScrollWindow s(GuiScrollMode::VAuto, GuiArea(101, 101, 200, 400));
    GuiVScroll* bar = s.w->VerticalBar();
    ASSERT_NE(bar, nullptr);
    for (int i = 0; i < 40; ++i) {
        GuiMessage more(bar, GuiMsg::Signal(1001, 4));
        bar->Message(&more);
    }
    EXPECT_EQ(s.child->Full.Bottom, s.w->Client.Bottom);
    GuiMessage resized(bar, GuiMsg::ParentResized);
    bar->Message(&resized);
    EXPECT_EQ(s.child->Full.Bottom, s.w->Client.Bottom);
    bar->Reset();
    EXPECT_EQ(s.child->Full.Bottom, s.w->Client.Bottom);
}

TEST(GuiWindowScroll, AnAlwaysOnBarLeavesShortContentWhereItIs) {
    ScrollWindow s(GuiScrollMode::VAlways, GuiArea(101, 111, 200, 130));
    ASSERT_NE(s.w->VerticalBar(), nullptr);
    EXPECT_EQ(s.child->Full.Top, s.w->Client.Top + 10);
    GuiMessage resize(s.w, GuiMsg::Resize);
    resize.SetArea(GuiArea(100, 100, 351, 261));
    s.w->Message(&resize);
    s.tk.Drain();
    EXPECT_EQ(s.child->Full.Top, s.w->Client.Top + 10);
    // Short content scrolled away above the view comes back to its start.
    s.w->Scroll(0, -50, true);
    GuiMessage resized(s.w->VerticalBar(), GuiMsg::ParentResized);
    s.w->VerticalBar()->Message(&resized);
    EXPECT_EQ(s.child->Full.Top, s.w->Client.Top);
}
