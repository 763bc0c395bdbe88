// The window's side of scrolling: its scroll mode, the automatic bars, the
// information it reports to them and the moving of its children.
#include <algorithm>

#include "gui-toolkit/GuiHScroll.hpp"
#include "gui-toolkit/GuiMessageQueue.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"
#include "gui-toolkit/GuiVScroll.hpp"
#include "gui-toolkit/GuiWindow.hpp"

using namespace GuiStatus;
using namespace GuiScrollMode;

namespace {
// Thickness in pixels of either bar; the client area gives up this much on one side for each bar
// the window holds.
constexpr int Bar = 16;

void Shift(int16_t& edge, int by) { edge = static_cast<int16_t>(edge + by); }

// Calls the bar's handler directly instead of queuing, so the bar has adapted to the changed
// client area before the caller goes on. Null is allowed, as the other bar often does not exist.
void Resized(GuiThing* bar) {
    if (!bar) return;
    GuiMessage resized(bar, GuiMsg::ParentResized);
    bar->Message(&resized);
}
}  // namespace

// Min and Max start crossed and are pulled in by the children: with a screen bottom of 479 they
// begin at 958 and -958. A window without client children therefore reports a negative span, which
// UpdateScrollBars reads as content that fits.
void GuiWindow::GetVScrollInfo(GuiScrollInfo& info) {
    const int screenBottom = Presentation() ? Presentation()->Full.Bottom : 479;
    info.Min = 2 * screenBottom;
    info.Max = -2 * screenBottom;
    for (GuiThing* child = FirstChild(); child; child = child->Next()) {
        // Children marked NonClient are not content; Scroll skips the same ones, so the range
        // covers just what scrolling moves.
        if (child->HasStatus(NonClient)) continue;
        info.Min = std::min<int32_t>(info.Min, child->Full.Top);
        info.Max = std::max<int32_t>(info.Max, child->Full.Bottom);
    }
    // Scrolling moves the children, not the client area, so the position shows as the distance
    // from Min to Current: with Client.Top at 20 and the topmost child at -30, the content is 50
    // rows down.
    info.Current = Client.Top;
    info.Visible = Client.Height();
    info.Step = Client.Height() / 10;
}

void GuiWindow::GetHScrollInfo(GuiScrollInfo& info) {
    const int screenRight = Presentation() ? Presentation()->Full.Right : 799;
    info.Min = 2 * screenRight;
    info.Max = -2 * screenRight;
    for (GuiThing* child = FirstChild(); child; child = child->Next()) {
        if (child->HasStatus(NonClient)) continue;
        info.Min = std::min<int32_t>(info.Min, child->Full.Left);
        info.Max = std::max<int32_t>(info.Max, child->Full.Right);
    }
    info.Current = Client.Left;
    info.Visible = Client.Width();
    info.Step = Client.Width() / 10;
}

// Takes a bar out of the window and deletes it with whatever is queued for it.
void GuiWindow::DropBar(GuiScrollBar* bar, bool redraw) {
    // Callers clear VScroll or HScroll before they come here, so nothing that runs during the
    // removal can reach the dying bar through the window.
    Remove(bar, redraw);
    if (MessageQueue()) {
        // Queued messages and timers refer to the bar by pointer, both as target and as source, so
        // they must go before the delete.
        MessageQueue()->Purge(bar);
        MessageQueue()->PurgeSource(bar);
        MessageQueue()->KillTimer(bar, 0);
    }
    delete bar;
}

// Automatic modes of a visible window are left to UpdateScrollBars, which judges by content.
// Otherwise the Always bits decide: a missing bar is made, and one whose bit is not set is
// dropped. A hidden window with only automatic bits thus holds no bars until UpdateScrollBars is
// called.
void GuiWindow::SetScrollMode(uint8_t mode) {
    scrollMode = mode;
    if (mode & Live)
        AddStatus(LiveScroll);
    else
        RemoveStatus(LiveScroll);
    if ((mode & (VAuto | HAuto)) && IsVisible()) {
        UpdateScrollBars();
    } else {
        if (mode & HAlways) {
            if (!HScroll) {
                HScroll = new GuiHScroll();
                // The client area shrinks before Add because the bar takes its place from it.
                Shift(Client.Bottom, -Bar);
                // The bar stops short of the vertical bar that comes next.
                const bool verticalToCome = (mode & VAlways) && !VScroll;
                if (verticalToCome) Shift(Client.Right, -Bar);
                Add(HScroll, true);
                // Undoes the temporary narrowing, since the vertical branch below takes the same
                // 16 pixels for good; otherwise the client would lose 32.
                if (verticalToCome) Shift(Client.Right, Bar);
            }
        } else if (HScroll) {
            GuiHScroll* bar = HScroll;
            HScroll = nullptr;
            Shift(Client.Bottom, Bar);
            DropBar(bar, true);
        }
        if (mode & VAlways) {
            if (!VScroll) {
                VScroll = new GuiVScroll();
                Shift(Client.Right, -Bar);
                Add(VScroll, true);
            }
        } else if (VScroll) {
            GuiVScroll* bar = VScroll;
            VScroll = nullptr;
            Shift(Client.Right, Bar);
            DropBar(bar, true);
        }
    }
    if (!IsVisible()) return;
    Invalidate(Full);
    if (VScroll && HScroll) {
        BeginDraw();
        DrawCorner();
        EndDraw();
    } else {
        Draw();
    }
}

// A bar on one axis takes 16 pixels from the other, so one change can call for a second. Say
// Visible is 100 both ways and the content spans 89 by 200: the vertical bar comes first, the
// width drops to 84, and the repeat pass adds the horizontal bar because 89 no longer fits.
bool GuiWindow::UpdateScrollBars() {
    bool changed = false;
    if (scrollMode & HAuto) {
        GuiScrollInfo info;
        GetHScrollInfo(info);
        // Edges are inclusive, so content from 0 to 99 spans 99 and fits a Visible of 100, while 0
        // to 100 does not. The 64-bit subtraction cannot overflow.
        if (static_cast<int64_t>(info.Max) - info.Min < info.Visible) {
            if (HScroll) {
                Shift(Client.Bottom, Bar);
                GuiHScroll* bar = HScroll;
                HScroll = nullptr;
                DropBar(bar, false);
                changed = true;
                if (IsVisible()) Resized(VScroll);
                // Scrolls the content back so that its start lies at the client edge.
                GuiMessage back(this, GuiMsg::HScroll);
                // The message carries the old position in Param and the wanted one in its value,
                // and the children stay put until it is dispatched. Param keeps only the low 16
                // bits of Current.
                back.Param = static_cast<uint16_t>(info.Current);
                back.SetValue(info.Min);
                if (MessageQueue()) MessageQueue()->Push(back);
            }
        } else if (!HScroll) {
            // This bar gets its range in the repeat pass, once both client edges are up to date.
            HScroll = new GuiHScroll();
            Shift(Client.Bottom, -Bar);
            Add(HScroll, false);
            if (IsVisible()) Resized(VScroll);
            changed = true;
        } else {
            HScroll->SetInfo(info);
        }
    }
    if (scrollMode & VAuto) {
        GuiScrollInfo info;
        GetVScrollInfo(info);
        if (static_cast<int64_t>(info.Max) - info.Min < info.Visible) {
            if (VScroll) {
                Shift(Client.Right, Bar);
                GuiVScroll* bar = VScroll;
                VScroll = nullptr;
                DropBar(bar, false);
                changed = true;
                if (IsVisible()) Resized(HScroll);
                GuiMessage back(this, GuiMsg::VScroll);
                back.Param = static_cast<uint16_t>(info.Current);
                back.SetValue(info.Min);
                if (MessageQueue()) MessageQueue()->Push(back);
            }
        } else if (!VScroll) {
            VScroll = new GuiVScroll();
            Shift(Client.Right, -Bar);
            Add(VScroll, false);
            if (IsVisible()) Resized(HScroll);
            VScroll->SetInfo(info);
            changed = true;
        } else {
            VScroll->SetInfo(info);
        }
    }
    // Repeats until a pass changes nothing; the result still tells the caller that the first pass
    // did.
    if (changed) UpdateScrollBars();
    return changed;
}

// Positive dx moves the content right and positive dy moves it down. Each client child is given
// its shifted area, then the pixels already on screen are moved as a block so that only the
// uncovered strip needs drawing.
void GuiWindow::Scroll(int32_t dx, int32_t dy, bool redraw) {
    if (IsVisible()) InvalidateClient();
    for (GuiThing* child = FirstChild(); child; child = child->Next()) {
        if (child->HasStatus(NonClient)) continue;
        GuiArea area = child->Full;
        area.Shift(dx, dy);
        child->Resize(area);
    }
    // The children have moved by now; without redraw the picture is left to a later draw.
    if (!redraw) return;
    BeginDraw();
    const GuiArea view = GuiArea::Intersection(Client, Clip);
    // When the block cannot be moved, the whole client area is drawn again.
    if (!BlockMove(Client, view, dx, dy)) {
        InvalidateClient();
        Draw();
    } else {
        // The strip lies on the side the content moved away from. With a view from 0 to 99 and dy
        // of -10, Top becomes 89, so rows 89 to 99 are drawn.
        GuiArea exposed = view;
        if (dx > 0)
            exposed.Right = static_cast<int16_t>(view.Left + dx);
        else if (dx < 0)
            exposed.Left = static_cast<int16_t>(view.Right + dx);
        else if (dy > 0)
            exposed.Bottom = static_cast<int16_t>(view.Top + dy);
        else if (dy < 0)
            exposed.Top = static_cast<int16_t>(view.Bottom + dy);
        Invalidate(exposed);
        Draw();
    }
    EndDraw();
}
