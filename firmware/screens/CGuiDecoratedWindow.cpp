/*
 * Lays out a framed window and paints its border. PlaceAt sets the outer area Full, and InitClient
 * derives Client from it by taking off the frame and whatever bars are attached. DrawFrame paints
 * relative to both rectangles, so Client has to be current before it runs. FrameInset and
 * DrawFrame read the same frame bits of the style, so a change to the thickness of one kind
 * belongs in both.
 */
#include "firmware/screens/CGuiDecoratedWindow.hpp"

#include <cstddef>
#include <initializer_list>

#include "gui-toolkit/GuiHScroll.hpp"
#include "gui-toolkit/GuiVScroll.hpp"

CGuiDecoratedWindow::CGuiDecoratedWindow(uint16_t style) : GuiDecoratedWindow(style) {}

CGuiDecoratedWindow::~CGuiDecoratedWindow() = default;

// Ctrl+F4 is answered with 0 before the base class sees it; F4 without Ctrl passes through like
// other messages.
int32_t CGuiDecoratedWindow::Message(GuiMessage* msg) {
    if (msg->Type == GuiMsg::KeyDown && msg->Param == GuiKey::F4 && (msg->Value() & GuiMod::Ctrl)) return 0;
    return GuiDecoratedWindow::Message(msg);
}

void CGuiDecoratedWindow::PlaceAt(int x, int y, int width, int height) {
    // Areas include their last pixel, hence the minus one: x 10 with width 100 gives a right edge
    // of 109.
    Full = GuiArea(x, y, x + width - 1, y + height - 1);
    InitClient();
}

void CGuiDecoratedWindow::CopyName(char (&out)[31], const char* name) {
    size_t n = 0;
    // Testing n + 1 keeps the last of the 31 bytes free for the terminator, so a longer name is
    // cut short.
    if (name)
        for (; n + 1 < sizeof out && name[n]; ++n) out[n] = name[n];
    out[n] = '\0';
}

int CGuiDecoratedWindow::FrameInset(uint16_t style) {
    switch (style & GuiFrame::Mask) {
        case 2:
            return 1;
        case 4:
        case 8:
            return 2;
        case 16:
            return 3;
        case 17:
            return 5;
        default:
            return 0;
    }
}

// Starts again from Full on each call, so repeated calls do not shrink the client area further.
// With Full running from 0 to 319 across, kind 16 leaves 3 to 316, and a vertical scroll bar
// brings the right edge to 300.
void CGuiDecoratedWindow::InitClient() {
    const int inset = FrameInset(Style());
    Client = GuiArea(Full.Left + inset, Full.Top + inset, Full.Right - inset, Full.Bottom - inset);
    if (VScroll) Client.Right = static_cast<int16_t>(Client.Right - 16);
    if (HScroll) Client.Bottom = static_cast<int16_t>(Client.Bottom - 16);
    if (IsVisible()) {
        // The scroll bars are told after their own strips have left Client, but before the heights
        // of the other bars are taken off.
        GuiMessage resized(GuiMsg::ParentResized);
        for (GuiThing* bar : {static_cast<GuiThing*>(VScroll), static_cast<GuiThing*>(HScroll)}) {
            if (!bar) continue;
            resized.Target = bar;
            bar->Message(&resized);
        }
    }
    for (GuiThing* bar : {Title, MenuBar, ToolBar})
        if (bar) Client.Top = static_cast<int16_t>(Client.Top + bar->Full.Height());
    if (StatusBar) Client.Bottom = static_cast<int16_t>(Client.Bottom - StatusBar->Full.Height());
}

void CGuiDecoratedWindow::DrawFrame(bool fill) {
    const int l = Full.Left, t = Full.Top, r = Full.Right, b = Full.Bottom;
    const int cl = Client.Left, ct = Client.Top;
    constexpr int w = 5;
    const uint16_t style = Style();
    const uint16_t kind = style & GuiFrame::Mask;
    GuiColorSet colours(7, Colors[0], fill ? GuiFill : 0);
    switch (kind) {
        case 2:
            colours.Line = 0;
            Rectangle(Full, colours, 1);
            break;
        case 5:
            // Kind 5 paints no rectangle, yet it contains bit 4 and so still gets the edge lines
            // below.
            break;
        case 16:
            Rectangle(Full, colours, 3);
            break;
        case 17:
            Rectangle(Full, colours, w);
            break;
        default:
            Rectangle(Full, colours, fill ? 0 : 1);
            break;
    }
    auto line = [this](int x1, int y1, int x2, int y2, uint8_t colour) {
        Line(x1, y1, x2, y2, GuiColorSet(colour, colour, 0), 1);
    };
    // This tests single bits, not the whole kind: 17 contains 16 and gets these outer edges
    // besides its own inner ones.
    if (style & (4 | 16)) {
        line(l + 1, t + 1, l + 1, b, 15);
        line(l + 2, t + 1, r - 1, t + 1, 15);
        line(r - 1, t + 1, r - 1, b - 1, 8);
        line(l + 1, b - 1, r - 1, b - 1, 8);
        line(r, t, r, b, 0);
        line(l, b, r, b, 0);
    }
    if (style & 8) {
        line(l, b, r, b, 15);
        line(r, t, r, b, 15);
        line(l, t, r, t, 8);
        line(l, t + 1, l, b, 8);
        line(l + 1, t + 1, r - 2, t + 1, 0);
        line(l + 1, t + 1, l + 1, b - 1, 0);
        line(l + 1, b - 1, r - 1, b - 1, 7);
        line(r - 1, t + 1, r - 1, b - 1, 7);
    }
    if (kind == 16) {
        line(r - 1, t + 2, r - 1, b - 1, 15);
        line(l + 2, b - 1, r - 1, b - 1, 15);
        // The inner edge is tied to Client, so below a title or another top bar it moves down with
        // the client area.
        line(l + 2, ct - 1, r - 3, ct - 1, 8);
        line(cl - 1, ct, cl - 1, b - 2, 8);
    }
    if (kind == 17) {
        line(r - w + 2, t + w - 1, r - w + 2, b - w + 2, 15);
        line(l + w - 1, b - w + 2, r - w + 2, b - w + 2, 15);
        line(l + w - 1, ct - 1, r - w, ct - 1, 8);
        line(cl - 1, ct, cl - 1, b - w + 1, 8);
    }
}
