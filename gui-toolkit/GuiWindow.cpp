/*
 * Implements a framed window that can be moved, sized, maximised, turned into an icon, scrolled
 * and run as a modal dialog. Message is the entry point: pointer messages drive a drag whose state
 * is DragMode, DragStart, DragLast and OutlineShown, and Full stays as it was until the pointer is
 * released. During the drag just an XOR outline is shown, which a second identical drawing
 * removes. DragArea turns the pointer's travel into the new area for both the outline and the
 * final resize. Execute runs its own message loop and ends when a dispatched message returns a
 * non-zero result.
 */
#include "gui-toolkit/GuiWindow.hpp"

#include <algorithm>

#include "gui-toolkit/GuiHScroll.hpp"
#include "gui-toolkit/GuiIcon.hpp"
#include "gui-toolkit/GuiMessageQueue.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"
#include "gui-toolkit/GuiScreen.hpp"
#include "gui-toolkit/GuiVScroll.hpp"

using namespace GuiStatus;

namespace {
// One line of the window frame, in window coordinates relative to the edges.
enum Edge : uint8_t { L, T, R, B, CL, CT };
// Each coordinate is an edge plus an offset. The first entry, L+1, T+1 to L+1, B+0, draws from
// (11, 21) to (11, 79) in a window whose Full is 10, 20 to 109, 79.
struct FrameLine {
    uint16_t when;  // style bits of which one must be set
    uint8_t colour;
    Edge x1;
    int8_t dx1;
    Edge y1;
    int8_t dy1;
    Edge x2;
    int8_t dx2;
    Edge y2;
    int8_t dy2;
};
// The lines over the frame, in drawing order.
constexpr FrameLine frameLines[] = {
    {0x14, 15, L, 1, T, 1, L, 1, B, 0},     {0x14, 15, L, 2, T, 1, R, -1, T, 1},
    {0x14, 8, R, -1, T, 1, R, -1, B, -1},   {0x14, 8, L, 1, B, -1, R, -1, B, -1},
    {0x14, 0, R, 0, T, 0, R, 0, B, 0},      {0x14, 0, L, 0, B, 0, R, 0, B, 0},
    {0x08, 15, L, 0, B, 0, R, 0, B, 0},     {0x08, 15, R, 0, T, 0, R, 0, B, 0},
    {0x08, 8, L, 0, T, 0, R, 0, T, 0},      {0x08, 8, L, 0, T, 1, L, 0, B, 0},
    {0x08, 0, L, 1, T, 1, R, -2, T, 1},     {0x08, 0, L, 1, T, 1, L, 1, B, -1},
    {0x08, 7, L, 1, B, -1, R, -1, B, -1},   {0x08, 7, R, -1, T, 1, R, -1, B, -1},
    {0x10, 15, R, -1, T, 2, R, -1, B, -1},  {0x10, 15, L, 2, B, -1, R, -1, B, -1},
    {0x10, 8, L, 2, CT, -1, R, -3, CT, -1}, {0x10, 8, CL, -1, CT, 0, CL, -1, B, -2},
};

// Turns a border code into a pointer shape. Codes are sums of edge bits, so 5 = 1 + 4 and 10 = 2 +
// 8 share shape 3, and 6 = 2 + 4 and 9 = 1 + 8 share shape 4. No edge gives shape 0.
uint8_t PointerFor(uint8_t border) {
    switch (border) {
        case 1:
        case 2:
            return 1;
        case 4:
        case 8:
            return 2;
        case 5:
        case 10:
            return 3;
        case 6:
        case 9:
            return 4;
        default:
            return 0;
    }
}

// Relies on the message numbers from PointerMove to RightPointerUp being contiguous.
bool IsPointerMessage(uint16_t type) {
    return (type >= GuiMsg::PointerMove && type <= GuiMsg::RightPointerUp) || type == GuiMsg::PointerEntered ||
           type == GuiMsg::PointerLeft;
}
}  // namespace

// Colors[0] is the line colour DrawFrame uses for the border. A sizeable window is made movable as
// well. The InitClient call runs the version in this class even while a derived window is being
// built.
GuiWindow::GuiWindow(const GuiArea& area, uint16_t style) : GuiTextThing(area, 0, style, nullptr, 0) {
    SetType(GuiType::Window);
    Colors[0] = 15;
    AddStatus(WindowLayer | TabStop);
    if (style & GuiWindowStyle::Sizeable) AddStatus(Sizeable | Movable);
    InitClient();
}

GuiWindow::GuiWindow(uint16_t style) : GuiWindow(GuiArea(0, 0, 20, 20), style) {}

GuiWindow::~GuiWindow() = default;

// --- children and geometry ---------------------------------------------------

void GuiWindow::Add(GuiThing* child, bool redraw) {
    if (!child || FirstChild() == child) return;
    // Both states are sampled before the base call, which may make the child visible. Focus moves
    // only to a child that has just appeared in a visible window that itself holds the focus.
    const bool windowWasVisible = IsVisible();
    const bool childWasVisible = child->IsVisible();
    GuiThing::Add(child, redraw);
    if (windowWasVisible && !childWasVisible && HasStatus(Focus) && child->HasStatus(AcceptsFocus) &&
        !child->HasStatus(NonClient) && Presentation())
        Presentation()->GiveFocus(child);
}

// The base call sets the client area afresh, then each scroll bar present takes 16 pixels from the
// right or bottom. A visible window also tells its bars, so that they can follow the new size.
void GuiWindow::InitClient() {
    GuiThing::InitClient();
    if (VScroll) Client.Right = static_cast<int16_t>(Client.Right - 16);
    if (HScroll) Client.Bottom = static_cast<int16_t>(Client.Bottom - 16);
    if (!IsVisible()) return;
    GuiMessage resized(GuiMsg::ParentResized);
    if (VScroll) {
        resized.Target = static_cast<GuiThing*>(VScroll);
        static_cast<GuiThing*>(VScroll)->Message(&resized);
    }
    if (HScroll) {
        resized.Target = static_cast<GuiThing*>(HScroll);
        static_cast<GuiThing*>(HScroll)->Message(&resized);
    }
}

void GuiWindow::Resize(const GuiArea& area) {
    GuiThing::Resize(area);
    // Automatic scroll bars are settled before the children hear of the resize, so that the
    // children see the final client area.
    if ((scrollMode & (GuiScrollMode::VAuto | GuiScrollMode::HAuto)) && UpdateScrollBars()) {
        UpdateChildClipping();
        if (IsVisible()) {
            if (Screen() && Parent()) Screen()->GenerateViewports(Parent());
            Invalidate(Full);
        }
    }
    GuiMessage resized(GuiMsg::ParentResized);
    for (GuiThing* child = FirstChild(); child;) {
        // Fetched first, because the child may leave the list while it handles the message.
        GuiThing* following = child->Next();
        resized.Target = child;
        child->Message(&resized);
        child = following;
    }
}

// Takes effect at the next Draw; nothing is repainted here. Null brings back the plain filled
// frame.
void GuiWindow::SetBackground(const GuiBitmap* bitmap, bool tiled) {
    Background = bitmap;
    Tiled = tiled ? 1 : 0;
}

// Returns the edges within 4 pixels of the point, or 0. With Full.Left at 100, x from 100 to 103
// counts as the left edge. One horizontal and one vertical edge can combine, which makes a corner;
// left and top win where opposite bands overlap.
uint8_t GuiWindow::BorderHit(GuiPos p) {
    if (!HasStatus(Sizeable)) return 0;
    uint8_t code = 0;
    if (p.X >= Full.Left && p.X <= Full.Left + 3)
        code = GuiBorder::Left;
    else if (p.X >= Full.Right - 3 && p.X <= Full.Right)
        code = GuiBorder::Right;
    if (p.Y >= Full.Top && p.Y <= Full.Top + 3)
        code |= GuiBorder::Top;
    else if (p.Y >= Full.Bottom - 3 && p.Y <= Full.Bottom)
        code |= GuiBorder::Bottom;
    return code;
}

void GuiWindow::PlaceIcon(GuiIcon* icon) {
    if (!icon) return;
    const GuiBitmap* bitmap = icon->GetBitmap();
    // The first icon goes to the lower left with a margin of 10 pixels. With Client.Left at 0 and
    // bitmaps 32 wide, it spans x 10 to 42 and the next one starts at 52.
    int x = Client.Left + 10;
    const int y = Client.Bottom - bitmap->Height - 10;
    // Icons already placed push the new one to the right, compared in screen
    // coordinates on both sides.
    for (GuiThing* child = FirstChild(); child; child = child->Next())
        if (child->Type() == GuiType::Icon && child != icon && child->Full.Right > x) x = child->Full.Right + 10;
    // The icon gets its area before it is added, so it first appears in its final place.
    GuiMessage resize(icon, GuiMsg::Resize);
    resize.SetArea(GuiArea(x, y, x + bitmap->Width, y + bitmap->Height));
    icon->Message(&resize);
    Add(icon, true);
}

// --- drawing -------------------------------------------------------------------

void GuiWindow::Draw() {
    if (!IsVisible()) return;
    BeginDraw();
    if (!Background) {
        DrawFrame(true);
    } else {
        // An opaque tiled background covers the client anyway, so the fill is left out for it. A
        // centred or transparent bitmap needs the fill behind it.
        DrawFrame(!Tiled || (Background->Flags & GuiBitmapFlags::Transparent));
        if (!Tiled) {
            // The bitmap may be larger than the client, so the clip is narrowed for this one call
            // and put back before the children and the corner are drawn.
            const GuiArea saved = Clip;
            Clip.Intersect(Client);
            DrawBitmap(GuiPos((Client.Left + Client.Right) / 2 - Background->Width / 2,
                              (Client.Top + Client.Bottom) / 2 - Background->Height / 2),
                       Background);
            Clip = saved;
        } else {
            BitmapFill(Client, Background);
        }
    }
    DrawChildren();
    DrawCorner();
    EndDraw();
}

// Fills the square below the vertical bar and right of the horizontal one, which neither bar
// covers. With one bar or none there is no such gap.
void GuiWindow::DrawCorner() {
    if (!VScroll || !HScroll) return;
    const GuiThing* v = static_cast<const GuiThing*>(VScroll);
    const GuiThing* h = static_cast<const GuiThing*>(HScroll);
    Rectangle(GuiArea(h->Full.Right + 1, v->Full.Bottom + 1, v->Full.Right, h->Full.Bottom), GuiColorSet(7, 7, GuiFill),
              0);
}

// Draws the border, with the interior in colour 7 when fill is set, and then the bevel lines the
// style asks for. Without fill the default style still gets a one-pixel outline.
void GuiWindow::DrawFrame(bool fill) {
    GuiColorSet colours(7, Colors[0], fill ? GuiFill : 0);
    switch (Style() & GuiFrame::Mask) {
        case GuiFrame::Line:
            colours.Line = 0;
            Rectangle(Full, colours, 1);
            break;
        case GuiFrame::Thick:
            Rectangle(Full, colours, 3);
            break;
        default:
            if (fill)
                Rectangle(Full, colours, 0);
            else
                Rectangle(Full, GuiColorSet(7, Colors[0], 0), 1);
            break;
    }
    // The order must match the Edge enum, because the table's entries are used as indices into
    // this array.
    const int edges[] = {Full.Left, Full.Top, Full.Right, Full.Bottom, Client.Left, Client.Top};
    for (const FrameLine& line : frameLines) {
        if (!(Style() & line.when)) continue;
        Line(edges[line.x1] + line.dx1, edges[line.y1] + line.dy1, edges[line.x2] + line.dx2, edges[line.y2] + line.dy2,
             GuiColorSet(line.colour, line.colour, 0), 1);
    }
}

// --- moving and sizing -----------------------------------------------------------

GuiArea GuiWindow::DragArea() const {
    // Works out the dropped area from the untouched Full and the pointer's total travel, so
    // repeated calls during a drag do not add up.
    const int dx = DragLast.X - DragStart.X;
    const int dy = DragLast.Y - DragStart.Y;
    int l = Full.Left, t = Full.Top, r = Full.Right, b = Full.Bottom;
    if (DragMode == GuiBorder::Move) return GuiArea(l + dx, t + dy, r + dx, b + dy);
    if (DragMode & GuiBorder::Top) t += dy;
    if (DragMode & GuiBorder::Bottom) b += dy;
    if (DragMode & GuiBorder::Left) l += dx;
    if (DragMode & GuiBorder::Right) r += dx;
    // The size limit: a plain window keeps its frame, bars and 4 pixels, any
    // other kind at least 80 pixels; the height keeps the frame. The excess
    // goes back to the dragged edge.
    if (DragMode & (GuiBorder::Left | GuiBorder::Right)) {
        // With Full 200 and Client 190 wide, a plain window can lose 186 and keeps 14, its 10 of
        // frame plus 4. Another type can lose 120 and keeps 80.
        const int shrinkable = Type() == GuiType::Window ? Client.Width() - 4 : Full.Width() - 80;
        const int least = Full.Width() - shrinkable;
        const int excess = least - (r - l + 1);
        if (excess > 0) {
            // Correcting the dragged edge keeps the opposite one still. If the left edge of that
            // plain window is dragged 195 to the right, 5 pixels remain, the excess is 9 and the
            // left edge moves back by 9.
            if (DragMode & GuiBorder::Left)
                l -= excess;
            else
                r += excess;
        }
    }
    if (DragMode & (GuiBorder::Top | GuiBorder::Bottom)) {
        const int least = Full.Height() - Client.Height();
        const int excess = least - (b - t + 1);
        if (excess > 0) {
            if (DragMode & GuiBorder::Top)
                t -= excess;
            else
                b += excess;
        }
    }
    return GuiArea(l, t, r, b);
}

// Draws the outline or removes it, since both are the same XOR. It removes it correctly only while
// DragStart, DragLast, DragMode and Full are as they were when it was drawn.
void GuiWindow::ToggleOutline() {
    // Keeps the drag point inside the parent's client. The limited DragLast is stored, so the area
    // applied on release matches the outline shown.
    if (Parent()) {
        const GuiArea& pc = Parent()->Client;
        DragLast = GuiPos(std::min<int>(std::max<int>(DragLast.X, pc.Left), pc.Right),
                          std::min<int>(std::max<int>(DragLast.Y, pc.Top), pc.Bottom));
    }
    const GuiArea outline = DragArea();
    const GuiArea saved = Clip;
    // The outline may lie outside this window, so the parent's visible client area serves as the
    // clip meanwhile.
    if (Parent()) Clip = GuiArea::Intersection(Parent()->Client, Parent()->Clip);
    BeginDraw();
    Invalidate(outline);
    if (Screen()) Screen()->XorRectangle(this, outline);
    EndDraw();
    Clip = saved;
    OutlineShown = !OutlineShown;
}

// The flag makes repeated calls harmless; a second XOR would wipe the outline out again.
void GuiWindow::ShowOutline() {
    if (!OutlineShown) ToggleOutline();
}

void GuiWindow::HideOutline() {
    if (OutlineShown) ToggleOutline();
}

void GuiWindow::ResizeBy4(const GuiArea& area) {
    GuiMessage resize(this, GuiMsg::Resize);
    resize.SetArea(area);
    Message(&resize);
}

// Ends a drag. The outline has to go first, while the drag state and the pixels beneath it are
// unchanged.
void GuiWindow::HandlePointerUp() {
    HideOutline();
    SetPointerType(0);
    ReleasePointer();
    if (!HasStatus(KeepsFocus)) RestoreFocus();
    // A press and release at the same point changes no geometry.
    if (!(DragStart == DragLast)) {
        const GuiArea old = Full;
        // Computed before the resize, because DragArea measures from the current Full.
        const GuiArea area = DragArea();
        Invalidate(old);
        Invalidate(area);
        BeginDraw();
        ResizeBy4(area);
        // If the new area covers the old one, drawing this window is enough. Otherwise the parent
        // draws, since parts of it have been uncovered.
        if (IsVisible() && Full.Contains(old))
            Draw();
        else if (Parent())
            Parent()->Draw();
        EndDraw();
    }
    // Cleared last, because DragArea still needs the mode above.
    DragMode = 0;
}

// --- closing -------------------------------------------------------------------

int32_t GuiWindow::CloseSelf(int32_t result) {
    // A window already marked for deletion is not destroyed again, and the repeated request yields
    // 0. Otherwise the result goes back to the sender, where a non-zero value ends the loop in
    // Execute.
    if (PendingDeletion()) return 0;
    Destroy(this);
    return result;
}

// --- messages ------------------------------------------------------------------

int32_t GuiWindow::Message(GuiMessage* msg) {
    const uint16_t type = msg->Type;
    switch (type) {
        case GuiMsg::CloseWindow:
            return CloseSelf(CloseResult);
        case GuiMsg::Show:
            GuiThing::Message(msg);
            SetDefaultTabOrder();
            if (scrollMode & (GuiScrollMode::VAuto | GuiScrollMode::HAuto)) UpdateScrollBars();
            return 0;
        case GuiMsg::PointerMove:
            if (!DragMode) {
                if (HasStatus(Sizeable) && !Maximized) {
                    const uint8_t code = BorderHit(msg->Pos());
                    // The pointer shape is set only when the edge under the pointer changes, not
                    // on each move.
                    if (code != BorderHitCode) {
                        BorderHitCode = code;
                        SetPointerType(PointerFor(code));
                    }
                }
            } else if (!(msg->Pos() == DragLast)) {
                // The old outline has to be removed with the old DragLast before the new position
                // is stored.
                HideOutline();
                DragLast = msg->Pos();
                ShowOutline();
            }
            return 0;
        case GuiMsg::PointerDown:
            if (!DragMode && HasStatus(Sizeable) && !Maximized) {
                DragMode = BorderHit(msg->Pos());
                if (DragMode) {
                    OutlineShown = 0;
                    // With the pointer captured, moves and the release still arrive when the
                    // pointer leaves the window.
                    CapturePointer();
                    DragStart = DragLast = msg->Pos();
                }
            }
            return 0;
        case GuiMsg::PointerUp:
            if (DragMode) HandlePointerUp();
            return 0;
        case GuiMsg::BecameInput:
            if (!HasStatus(KeepsFocus) && !DragMode) RestoreFocus();
            return 0;
        case GuiMsg::PointerLeft:
            if (BorderHitCode) {
                SetPointerType(0);
                BorderHitCode = 0;
            }
            return GuiThing::Message(msg);
        case GuiMsg::PlaceIcon:
            PlaceIcon(static_cast<GuiIcon*>(msg->Source));
            return 0;
        case GuiMsg::StartDrag:
            // Starts a drag on request, with the sender choosing the mode in Param. This needs
            // Movable, while a drag begun on the border needs Sizeable.
            if (!DragMode && HasStatus(Movable)) {
                DragMode = static_cast<uint8_t>(msg->Param);
                OutlineShown = 0;
                CapturePointer();
                DragStart = DragLast = msg->Pos();
                if (DragMode == (GuiBorder::Right | GuiBorder::Bottom)) {
                    SetPointerType(3);
                    // Any non-zero code will do: it records that the pointer shape was changed, so
                    // PointerLeft sets it back.
                    BorderHitCode = 1;
                }
            }
            return 0;
        case GuiMsg::VScroll:
            // The distance is the difference of the two message values. The cast reads Param as a
            // signed 16-bit number: 0xFFF6 counts as -10, and with a Value of 20 the distance is
            // -30.
            Scroll(0, static_cast<int16_t>(msg->Param) - msg->Value(), true);
            return 0;
        case GuiMsg::HScroll:
            Scroll(static_cast<int16_t>(msg->Param) - msg->Value(), 0, true);
            return 0;
        case GuiMsg::Maximise:
            if (HasStatus(Sizeable) && Parent()) {
                // While this flag is set, the border neither reacts to the pointer nor starts a
                // drag. The old area is kept for Restore before the window takes over the parent's
                // client.
                Maximized = 1;
                RestoreArea = Full;
                ResizeBy4(Parent()->Client);
                Invalidate(Full);
                Draw();
            }
            return 0;
        case GuiMsg::Minimise:
            // A modal window refuses, as Execute is still waiting for its result. For others the
            // icon's placement is queued for the parent, and the window is taken out of the parent
            // at once.
            if (HasStatus(Sizeable) && !Modal && Parent()) {
                GuiIcon* icon = new GuiIcon(this, Icon, Id(), 0);
                GuiMessage place(Parent(), GuiMsg::PlaceIcon);
                place.Source = icon;
                if (MessageQueue()) MessageQueue()->Push(place);
                Parent()->Remove(this, true);
            }
            return 0;
        case GuiMsg::Restore:
            if (HasStatus(Sizeable) && Maximized) {
                Maximized = 0;
                ResizeBy4(RestoreArea);
                if (Parent()) {
                    // The restored window may be smaller, so the parent redraws everything,
                    // including what the window covered.
                    Parent()->Invalidate(Parent()->Full);
                    Parent()->Draw();
                }
            }
            return 0;
        case GuiMsg::KeyDown:
            // Ctrl+F4 closes just those windows that sit directly in the presentation manager. The
            // close is queued, so it happens after this key message has been handled.
            if (msg->Param == GuiKey::F4 && (msg->Value() & GuiMod::Ctrl) && Parent() &&
                Parent() == static_cast<GuiThing*>(Presentation())) {
                GuiMessage close(this, GuiMsg::CloseWindow);
                if (MessageQueue()) MessageQueue()->Push(close);
                return 0;
            }
            return GuiThing::Message(msg);
        default:
            break;
    }
    // Signal 4 from ids 1000 and 1002 to 1008 closes the window with Param as the result; the low
    // four bits pick out signal 4 within the range. Id 1001 is not included and goes to the base
    // class.
    if (type == GuiMsg::Signal(1000, 4) ||
        (type >= GuiMsg::Signal(1002, 4) && type <= GuiMsg::Signal(1008, 4) && (type & 0x0F) == 4))
        return CloseSelf(msg->Param);
    return GuiThing::Message(msg);
}

// --- the modal loop ----------------------------------------------------------

int32_t GuiWindow::Execute() {
    // Runs the window modally and returns the result that closed it. Without a presentation
    // manager or a queue it returns 0 at once.
    Modal = 1;
    GuiPresentationManager* pm = Presentation();
    GuiMessageQueue* queue = MessageQueue();
    if (!pm || !queue) return 0;
    if (!IsVisible()) {
        AddStatus(TopLayer);
        pm->Add(this, true);
    } else if (!HasStatus(TopLayer)) {
        // Already visible but not on top: the status is set first, then adding the window again
        // lets the parent place it by its new layer.
        AddStatus(TopLayer);
        if (Parent()) Parent()->Add(this, true);
    }
    for (;;) {
        GuiMessage msg;
        queue->Pop(msg);
        const uint16_t type = msg.Type;
        if (IsPointerMessage(type)) {
            // A pointer outside the window counts as outside only while nothing has captured it,
            // so a drag begun inside can go on beyond the edge.
            const bool outside = !Full.Contains(msg.Pos()) && pm->CaptureCount() == 0;
            if (type == GuiMsg::PointerMove && outside) {
                if (BorderHitCode) {
                    SetPointerType(0);
                    BorderHitCode = 0;
                }
                if (Screen()) Screen()->DrawPointer(msg.Pos());
                continue;
            }
            // Dropping button messages from outside is what keeps the rest of the interface
            // locked.
            if (type >= GuiMsg::PointerDown && type <= GuiMsg::RightPointerUp && outside) continue;
            // Pointer messages start at the manager, others at this window. The result is ignored
            // here, so a click ends the loop only through a later message of another kind.
            pm->Dispatch(pm, &msg);
            continue;
        }
        // This loop has already taken the message off the queue, so it is put back, twice, for the
        // loops outside before the call returns -21.
        if (type == GuiMsg::CloseGui) {
            GuiMessage close(pm, GuiMsg::CloseGui);
            queue->Push(close);
            queue->Push(close);
            return -21;
        }
        // Ctrl+Tab is swallowed and never dispatched while the window is modal.
        if (type == GuiMsg::KeyDown && msg.Param == GuiKey::Tab && (msg.Value() & GuiMod::Ctrl)) continue;
        // Zero means carry on, so a close whose result is 0 does not end the loop. The window may
        // be on its way to deletion here, and nothing touches it after this.
        if (const int32_t result = pm->Dispatch(this, &msg)) return result;
    }
}
