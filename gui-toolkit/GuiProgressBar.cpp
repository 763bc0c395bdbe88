/*
 * Turns a value in a range into a rectangle and paints it. UpdateBar derives the rectangle from
 * the client area, and the constructor and SetValue both run it before the button takes its size
 * from it. Without the Blocks style a child button shows the bar; otherwise Draw paints separate
 * blocks. The optional text comes last and changes colour where the bar's edge crosses it.
 */
#include "gui-toolkit/GuiProgressBar.hpp"

#include <algorithm>
#include <climits>

#include "gui-toolkit/GuiButton.hpp"
#include "gui-toolkit/GuiLib.hpp"

using namespace GuiProgressStyle;

namespace {
// Limits a coordinate to 16 bits: 40000 becomes 32767, where a plain cast would wrap to -25536.
int16_t Edge(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }
}  // namespace

GuiProgressBar::GuiProgressBar(const GuiArea& area, uint16_t style, int32_t min, int32_t max, int32_t value)
    : GuiThing(area, 0, style), min(min), max(max), value(value), font(GuiDefaultFont(FontKind)) {
    SetType(GuiType::ProgressBar);
    Colors[0] = 8;
    Colors[1] = 4;
    Colors[2] = 15;
    Colors[3] = 15;
    InitClient();
    UpdateBar();
    if (!(style & Blocks)) {
        barButton = new GuiButton(bar, 0, (style & Pressed) ? GuiButtonStyle::Down : 0, nullptr, 0);
        Add(barButton, false);
    }
}

GuiProgressBar::~GuiProgressBar() = default;

void GuiProgressBar::UpdateBar() {
    bar = Client;
    // An empty or reversed range leaves the bar filling the client area and avoids a division by
    // zero.
    if (min >= max) return;
    // In 64 bits: value - min and the products overflow 32 bits at the extremes.
    const int64_t span = static_cast<int64_t>(max) - min;
    const int64_t offset = static_cast<int64_t>(value) - min;
    // With Left 10, width 200, range 0..50 and value 25, the right edge is 10 + 200 * 25 / 50 =
    // 110. Vertical bars subtract from the bottom instead.
    if (Style() & Vertical)
        bar.Top = Edge(Client.Bottom - Client.Height() * offset / span);
    else
        bar.Right = Edge(Client.Left + Client.Width() * offset / span);
}

void GuiProgressBar::SetValue(int32_t v, bool redraw) {
    InvalidateClient();
    value = v;
    UpdateBar();
    if (barButton) barButton->Resize(bar);
    if (redraw) Draw();
}

void GuiProgressBar::ValueText(char16_t* out) {
    if (!(Style() & Percent)) {
        GuiItoW(value, out, 10);
        return;
    }
    // An empty range shows 0 %.
    int64_t percent = 0;
    // Value 75 in 50..150 gives 25 * 100 / 100 = 25. Values outside the range give results below 0
    // or above 100.
    if (max > min) percent = (static_cast<int64_t>(value) - min) * 100 / (static_cast<int64_t>(max) - min);
    GuiItoW(static_cast<int32_t>(std::clamp<int64_t>(percent, INT32_MIN, INT32_MAX)), out, 10);
    GuiWStrCat(out, u"%");
}

void GuiProgressBar::Draw() {
    if (!IsVisible()) return;
    BeginDraw();
    if (!(Style() & NoFrame)) DrawFrame(Colors[0]);
    if (barButton) {
        barButton->Colors[0] = Colors[1];
        barButton->Draw();
    } else {
        DrawBlocks();
    }
    if (Style() & ShowValue) DrawValueText();
    EndDraw();
}

void GuiProgressBar::DrawBlocks() {
    const GuiColorSet colours(Colors[1], Colors[1], GuiFill);
    if (Style() & Vertical) {
        // Each step is a twentieth of the height, at least 3, and leaves one row as a gap: at
        // height 100, four rows are painted out of every five.
        const int s = std::max(Client.Height() / 20, 3);
        // Beyond the Full area nothing more can be drawn.
        for (int top = Client.Bottom - s + 2; top > bar.Top && top + s - 2 >= Full.Top; top -= s)
            Rectangle(GuiArea(Client.Left, top, Client.Right, top + s - 2), colours, 0);
    } else {
        const int s = std::max(Client.Width() / 20, 3);
        // Only blocks that end before the bar's edge are drawn. With a step of 5 and the edge 12
        // past Left, the blocks at 0 and 5 appear, and the one at 10 does not.
        for (int left = Client.Left; left + s - 2 < bar.Right && left <= Full.Right; left += s)
            Rectangle(GuiArea(left, Client.Top, left + s - 2, Client.Bottom), colours, 0);
    }
}

void GuiProgressBar::DrawValueText() {
    char16_t text[40];
    ValueText(text);
    const int width = TextWidth(text, font);
    const int height = TextHeight(text, font);
    const int x = (Client.Left + Client.Right) / 2 - width / 2;
    const int y = (Client.Top + Client.Bottom) / 2 - height / 2;
    const GuiColorSet outside(Colors[2], 0, 0), over(Colors[3], 0, 0);
    if (Colors[2] == Colors[3]) {
        DrawText(GuiPos(x, y), text, outside, font);
        return;
    }
    const bool vertical = Style() & Vertical;
    if (!vertical && bar.Right < x) return DrawText(GuiPos(x, y), text, outside, font);
    if (!vertical && x + width < bar.Right) return DrawText(GuiPos(x, y), text, over, font);
    if (vertical && y + height < bar.Top) return DrawText(GuiPos(x, y), text, outside, font);
    if (vertical && bar.Top < y) return DrawText(GuiPos(x, y), text, over, font);
    // The edge cuts the text: each side in its own colour.
    const GuiArea saved = Clip;
    GuiArea barSide, otherSide;
    if (!vertical) {
        barSide = GuiArea(x, y, bar.Right, y + height);
        otherSide = GuiArea(bar.Right, y, x + width, y + height);
    } else {
        barSide = GuiArea(x, bar.Top, x + width, y + height);
        otherSide = GuiArea(x, y, x + width, bar.Top);
    }
    // The same text is drawn twice at the same place under different clips, so the glyphs line up
    // across the edge. Clip must be restored afterwards, as later drawing depends on it.
    Clip = GuiArea::Intersection(saved, barSide);
    DrawText(GuiPos(x, y), text, over, font);
    Clip = GuiArea::Intersection(saved, otherSide);
    DrawText(GuiPos(x, y), text, outside, font);
    Clip = saved;
}
