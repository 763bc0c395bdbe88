/*
 * Draws the thumb and drags it along the parent bar's client area. A press captures the pointer
 * and records where the drag began, moves shift the thumb by way of MoveTo, and the release ends
 * the drag. TellBar reports the thumb's edge and length, and the bar turns them into a scroll
 * position. The thumb knows nothing of the content's limits; it keeps only to the bar's room.
 */
#include "gui-toolkit/GuiScrollButton.hpp"

#include "gui-toolkit/GuiBuiltinBitmaps.hpp"

using namespace GuiStatus;

GuiScrollButton::GuiScrollButton(bool vertical)
    : GuiThing(GuiArea(0, 0, 15, 15), 0, GuiFrame::Raised), Vertical(vertical ? 1 : 0) {
    Colors[0] = Colors[1] = 7;
    RemoveStatus(AcceptsFocus);
    InitClient();
}

GuiScrollButton::~GuiScrollButton() = default;

void GuiScrollButton::Draw() {
    if (!IsVisible()) return;
    BeginDraw();
    DrawFrame(Colors[0]);
    EndDraw();
}

void GuiScrollButton::TellBar() {
    GuiThing* bar = Parent();
    if (!bar) return;
    // The bar needs both numbers: the length tells it how much travel the trough leaves, the near
    // edge how much of it is used.
    GuiMessage where(bar, Vertical ? GuiMsg::VScroll : GuiMsg::HScroll);
    where.Param = static_cast<uint16_t>(Vertical ? Full.Height() : Full.Width());
    where.SetValue(Vertical ? Full.Top : Full.Left);
    where.Source = this;
    bar->Message(&where);
}

bool GuiScrollButton::MoveTo(int c) {
    GuiThing* bar = Parent();
    if (!bar) return false;
    const GuiArea& room = bar->Client;
    // The new area comes from where the drag began, not from the last step, so a pointer that
    // overshoots the end and returns finds the thumb under it again. A start at Top 40 with
    // StartPos 50 and c 70 gives Top 60.
    GuiArea area = StartArea;
    if (Vertical) {
        area.Shift(0, c - StartPos);
        // The near edge is checked last, so it wins if the thumb is longer than the room.
        if (area.Bottom > room.Bottom) area.Shift(0, room.Bottom - area.Bottom);
        if (area.Top < room.Top) area.Shift(0, room.Top - area.Top);
    } else {
        area.Shift(c - StartPos, 0);
        if (area.Right > room.Right) area.Shift(room.Right - area.Right, 0);
        if (area.Left < room.Left) area.Shift(room.Left - area.Left, 0);
    }
    if (area == Full) return false;
    // The strip of the trough that the thumb leaves.
    GuiArea left = room;
    // Full must still hold the old place here, as it decides which side is uncovered; Resize
    // therefore comes later.
    if (Vertical) {
        if (area.Top > Full.Top)
            left.Bottom = static_cast<int16_t>(area.Top - 1);
        else
            left.Top = static_cast<int16_t>(area.Bottom + 1);
    } else {
        if (area.Left > Full.Left)
            left.Right = static_cast<int16_t>(area.Left - 1);
        else
            left.Left = static_cast<int16_t>(area.Right + 1);
    }
    BeginDraw();
    Resize(area);
    const GuiArea saved = Clip;
    // The narrowed clip keeps the trough pattern off the thumb's new place, although the fill
    // names the whole room.
    Clip = GuiArea::Intersection(bar->Clip, left);
    BitmapFill(room, GuiTroughBitmap());
    Clip = saved;
    Draw();
    EndDraw();
    return true;
}

int32_t GuiScrollButton::Message(GuiMessage* msg) {
    const GuiPos p = msg->Pos();
    const int c = Vertical ? p.Y : p.X;
    switch (msg->Type) {
        case GuiMsg::PointerDown:
            if (IsVisible() && Parent() && Parent()->IsVisible()) {
                CapturePointer();
                Dragging = 1;
                StartArea = Full;
                StartPos = LastPos = c;
            }
            return 0;
        case GuiMsg::PointerMove:
            // Movement across the bar leaves c unchanged and is ignored.
            if (Dragging && c != LastPos) {
                LastPos = c;
                GuiThing* bar = Parent();
                if (MoveTo(c) && bar && bar->Parent() && bar->Parent()->HasStatus(LiveScroll)) TellBar();
            }
            return 0;
        case GuiMsg::PointerUp:
            if (Dragging) {
                Dragging = 0;
                ReleasePointer();
                // The release reports in both modes; the bar ignores a position it already has.
                TellBar();
            }
            return 0;
        default:
            return GuiThing::Message(msg);
    }
}
