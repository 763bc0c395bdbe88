/*
 * Keeps a scroll position within the limits of the content and turns arrow clicks, trough clicks
 * and thumb drags into changes of it. These inputs arrive in Message; the new position is cut to
 * the limits in Info, and Notify hands it to the parent. PlaceThumb works the other way, deriving
 * the thumb's area from Info and Client, so it has to run after either changes. Positions are
 * computed in 64 bits and narrowed at the end.
 */
#include "gui-toolkit/GuiScrollBar.hpp"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "gui-toolkit/GuiBitmapButton.hpp"
#include "gui-toolkit/GuiBuiltinBitmaps.hpp"
#include "gui-toolkit/GuiScrollButton.hpp"
#include "gui-toolkit/GuiWindow.hpp"

using namespace GuiStatus;

namespace {
// Length of an arrow button along the bar, and the thickness of a bar in a window's frame. Areas
// include both edges, so 16 pixels run from 0 to 15.
constexpr int Arrow = 16;
constexpr uint16_t ArrowStyle =
    GuiButtonStyle::Enabled | GuiButtonStyle::InsetEdge | GuiButtonStyle::ActOnPress | GuiButtonStyle::Repeat;

// A coordinate beyond 16 bits stops at the limit instead of wrapping round: 40000 becomes 32767,
// not a negative number.
int16_t Edge(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }
}  // namespace

GuiScrollBar::GuiScrollBar(bool vertical)
    : GuiThing(GuiArea(0, 0, Arrow - 1, Arrow - 1), 0, GuiFrame::Flat), Vertical(vertical) {
    SetType(vertical ? GuiType::VScroll : GuiType::HScroll);
    AddStatus(NonClient);
    RemoveStatus(AcceptsFocus);
    // Both arrows start on the same square; Resize moves More to the far end.
    const GuiArea arrow(0, 0, Arrow - 1, Arrow - 1);
    Less = new GuiBitmapButton(arrow, vertical ? GuiUpArrowBitmap() : GuiLeftArrowBitmap(), 1000, ArrowStyle);
    More = new GuiBitmapButton(arrow, vertical ? GuiDownArrowBitmap() : GuiRightArrowBitmap(), 1001, ArrowStyle);
    for (GuiThing* button : {static_cast<GuiThing*>(Less), static_cast<GuiThing*>(More)}) {
        button->AddStatus(NonClient);
        button->RemoveStatus(AcceptsFocus);
    }
    ThumbButton = new GuiScrollButton(vertical);
    Add(Less, false);
    Add(More, false);
    Add(ThumbButton, false);
    InitClient();
}

GuiScrollBar::~GuiScrollBar() = default;

void GuiScrollBar::Reset() {
    // FetchInfo leaves Info alone when the parent is not a GuiWindow, so these values are what
    // such a bar keeps.
    Info = GuiScrollInfo{0, 0, 0, 1, 0};
    FetchInfo();
    PlaceThumb();
}

void GuiScrollBar::SetInfo(const GuiScrollInfo& info) {
    Info = info;
    PlaceThumb();
}

void GuiScrollBar::FetchInfo() {
    auto* window = dynamic_cast<GuiWindow*>(Parent());
    if (!window) return;
    if (Vertical)
        window->GetVScrollInfo(Info);
    else
        window->GetHScrollInfo(Info);
    // With Max 9, Visible 4 and Current 8 the view would end at 11, so Current goes back to 6.
    // With Max 1, Visible 10 and Current 0 the content is shorter than the view; the inner min
    // keeps Current at 0 instead of -8.
    const int64_t lastShown = static_cast<int64_t>(Info.Current) + Info.Visible - 1;
    if (lastShown <= Info.Max) return;
    const int64_t wanted =
        std::max<int64_t>(static_cast<int64_t>(Info.Max) - Info.Visible + 1, std::min(Info.Min, Info.Current));
    const int32_t old = Info.Current;
    const auto current = static_cast<int32_t>(std::clamp<int64_t>(wanted, INT32_MIN, INT32_MAX));
    if (current == old) return;
    // Info is updated before the window hears of the move, so a handler that asks the bar already
    // gets the new position.
    Info.Current = current;
    GuiMessage moved(window, Vertical ? GuiMsg::VScroll : GuiMsg::HScroll);
    moved.Param = static_cast<uint16_t>(old);
    moved.SetValue(current);
    moved.Source = this;
    window->Message(&moved);
}

void GuiScrollBar::Clamp() {
    // The last position that still fills the view. Min 0, Max 50 and Visible 100 give -49: a
    // horizontal bar takes that value, a vertical one returns to 0.
    const int64_t last = static_cast<int64_t>(Info.Max) - Info.Visible + 1;
    int64_t c = Info.Current;
    if (c < Info.Min) c = Info.Min;
    if (c > last) {
        c = last;
        // The vertical bar never goes above the start of short content; the
        // horizontal one does.
        if (Vertical && c < Info.Min) c = Info.Min;
    }
    Info.Current = static_cast<int32_t>(std::clamp<int64_t>(c, INT32_MIN, INT32_MAX));
}

void GuiScrollBar::Notify(int32_t old) {
    GuiThing* parent = Parent();
    if (!parent) return;
    GuiMessage note;
    if (HasStatus(NonClient)) {
        note.Type = Vertical ? GuiMsg::VScroll : GuiMsg::HScroll;
    } else {
        // An ordinary control without an id stays silent.
        if (Id() == 0) return;
        note.Type = GuiMsg::Signal(Id(), 8);
    }
    note.Target = parent;
    // Param carries only the low 16 bits of the old position; the new one travels whole in the
    // value.
    note.Param = static_cast<uint16_t>(old);
    note.SetValue(Info.Current);
    note.Source = this;
    parent->Message(&note);
}

// The thumb's share of the trough is the visible share of the content, and it fills the trough
// when everything fits. With Min 0, Max 99, Visible 20 and a length of 200 the thumb is 40 long;
// Current 40 puts it at 40 * 160 / 80 = 80, and the last position, 80, puts it at 160, flush with
// the end.
void GuiScrollBar::PlaceThumb() {
    if (!ThumbButton) return;
    const int64_t length = Vertical ? Client.Height() : Client.Width();
    const int64_t range = static_cast<int64_t>(Info.Max) - Info.Min;
    GuiArea area = Client;
    if (range >= Info.Visible) {
        const int64_t total = range + 1;
        int64_t thumb = total != 0 ? static_cast<int64_t>(Info.Visible) * length / total : length;
        // Long content would shrink the thumb to nothing; the travel below uses the enlarged
        // length, so the last position still ends at the trough's end.
        thumb = std::max<int64_t>(thumb, 16);
        // range >= Visible makes total - Visible at least 1.
        const int64_t start =
            Near(Client) + (static_cast<int64_t>(Info.Current) - Info.Min) * (length - thumb) / (total - Info.Visible);
        if (Vertical) {
            area.Top = Edge(start);
            area.Bottom = Edge(start + thumb);
        } else {
            area.Left = Edge(start);
            area.Right = Edge(start + thumb);
        }
    }
    ThumbButton->Resize(area);
    InvalidateClient();
}

// Arrow clicks pass false and do nothing at a limit; trough clicks pass true and notify and redraw
// even there.
void GuiScrollBar::Step(int32_t delta, bool notifyAlways) {
    const int32_t old = Info.Current;
    Info.Current =
        static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(Info.Current) + delta, INT32_MIN, INT32_MAX));
    Clamp();
    if (Info.Current == old && !notifyAlways) return;
    // The parent is told first: if its handler calls SetInfo, the thumb is placed from those
    // values.
    Notify(old);
    PlaceThumb();
    Invalidate(Full);
    Draw();
}

void GuiScrollBar::Resize(const GuiArea& area) {
    GuiThing::Resize(area);
    if (More) {
        GuiArea far = Full;
        if (Vertical)
            far.Top = static_cast<int16_t>(Full.Bottom - (Arrow - 1));
        else
            far.Left = static_cast<int16_t>(Full.Right - (Arrow - 1));
        More->Resize(far);
    }
    PlaceThumb();
}

void GuiScrollBar::InitClient() {
    // The base sets Client first; taking the arrows off both ends then leaves the room in which
    // the thumb may travel.
    GuiThing::InitClient();
    if (Vertical) {
        Client.Top = static_cast<int16_t>(Client.Top + Arrow);
        Client.Bottom = static_cast<int16_t>(Client.Bottom - Arrow);
    } else {
        Client.Left = static_cast<int16_t>(Client.Left + Arrow);
        Client.Right = static_cast<int16_t>(Client.Right - Arrow);
    }
}

int32_t GuiScrollBar::Message(GuiMessage* msg) {
    const uint16_t type = msg->Type;
    if (type == GuiMsg::Signal(1000, 4)) {
        Step(-Info.Step, false);
        return 0;
    }
    if (type == GuiMsg::Signal(1001, 4)) {
        Step(Info.Step, false);
        return 0;
    }
    // The thumb reports its length in Param and its near edge as the value; this inverts the
    // formula in PlaceThumb. An offset of 80 with length 200, thumb 40 and 80 possible steps gives
    // 80 * 80 / 160 = 40. The thumb is not placed again here, so it stays where the pointer left
    // it.
    if ((type == GuiMsg::VScroll || type == GuiMsg::HScroll) && msg->Source == ThumbButton) {
        const int64_t thumbLength = msg->Param;
        const int64_t length = Vertical ? Client.Height() : Client.Width();
        int64_t value = (static_cast<int64_t>(msg->Value()) - Near(Client)) *
                        (static_cast<int64_t>(Info.Max) - Info.Min - Info.Visible + 1);
        // A thumb as long as the trough has no travel, and dividing by it would be a division by
        // zero.
        if (length != thumbLength) value /= (length - thumbLength);
        value += Info.Min;
        if (value == Info.Current) return 0;
        const int32_t old = Info.Current;
        Info.Current = static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
        Clamp();
        if (Info.Current != old) Notify(old);
        return 0;
    }
    switch (type) {
        // A click before or after the thumb moves by one view; one level with the thumb changes
        // nothing.
        case GuiMsg::PointerDown: {
            const GuiPos p = msg->Pos();
            const int at = Vertical ? p.Y : p.X;
            if (at < Near(ThumbButton->Full))
                Step(-Info.Visible, true);
            else if (at > Far(ThumbButton->Full))
                Step(Info.Visible, true);
            return 0;
        }
        case GuiMsg::Show:
        case GuiMsg::ParentResized: {
            GuiThing::Message(msg);
            if (!HasStatus(NonClient)) {
                PlaceThumb();
                return 0;
            }
            GuiThing* parent = Parent();
            if (!parent) return 0;
            FetchInfo();
            // A bar in the frame lies just outside the parent's client area: with c.Right 183 a
            // vertical bar covers columns 184 to 199.
            const GuiArea& c = parent->Client;
            GuiMessage resize(this, GuiMsg::Resize);
            resize.SetArea(Vertical ? GuiArea(c.Right + 1, c.Top, c.Right + Arrow, c.Bottom)
                                    : GuiArea(c.Left, c.Bottom + 1, c.Right, c.Bottom + Arrow));
            Message(&resize);
            return 0;
        }
        default:
            return GuiThing::Message(msg);
    }
}

void GuiScrollBar::Draw() {
    if (!IsVisible()) return;
    BeginDraw();
    GuiArea trough = Full;
    if (Vertical) {
        trough.Top = static_cast<int16_t>(trough.Top + Arrow);
        trough.Bottom = static_cast<int16_t>(trough.Bottom - Arrow);
    } else {
        trough.Left = static_cast<int16_t>(trough.Left + Arrow);
        trough.Right = static_cast<int16_t>(trough.Right - Arrow);
    }
    // The trough goes down first, because the arrows and the thumb are children drawn over it.
    BitmapFill(trough, GuiTroughBitmap());
    DrawChildren();
    EndDraw();
}
