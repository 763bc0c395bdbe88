/*
 * Measures text, lays out and draws flat borders, and draws circle arcs for things derived from
 * the toolkit's GuiThing. PlaceWithBorders and DrawBorderLines work as a pair on the same flags:
 * the first pulls the client area in from the flagged sides, the second draws on the edges of the
 * full area that this leaves free. DrawArc is independent of both and draws nothing without a
 * thing and a screen.
 */
#include "firmware/screens/CGuiThing.hpp"

#include "gui-toolkit/GuiLib.hpp"
#include "gui-toolkit/GuiScreen.hpp"

CGuiThing::CGuiThing(const GuiArea& area, uint16_t id, uint16_t style) : GuiThing(area, id, style) {}

CGuiThing::CGuiThing(uint16_t id, uint16_t style) : GuiThing(id, style) {}

CGuiThing::~CGuiThing() = default;

int CGuiThing::TextWidthOf(const char16_t* text, const GuiFontPage* font) {
    int width = 0;
    if (text && font)
        for (; *text; ++text) width += GuiCharWidth(font, *text);
    return width;
}

void CGuiThing::PlaceWithBorders(const GuiArea& area, uint8_t borders, bool enabled) {
    SetStyle(static_cast<uint16_t>((Style() & ~GuiFrame::Mask) | GuiFrame::Flat));
    // Clip keeps the full area while Client shrinks. With Left 10, Right 50 and kLeft | kRight,
    // the client area runs from 11 to 49.
    Full = Client = Clip = area;
    if (!enabled) return;
    if (borders & kLeft) ++Client.Left;
    if (borders & kTop) ++Client.Top;
    if (borders & kRight) --Client.Right;
    if (borders & kBottom) --Client.Bottom;
}

void CGuiThing::DrawBorderLines(uint8_t borders, uint8_t colour) {
    const GuiColorSet line(colour, colour, 0);
    if (borders & kLeft) Line(Full.Left, Full.Top, Full.Left, Full.Bottom, line);
    if (borders & kTop) Line(Full.Left, Full.Top, Full.Right, Full.Top, line);
    if (borders & kRight) Line(Full.Right, Full.Top, Full.Right, Full.Bottom, line);
    if (borders & kBottom) Line(Full.Left, Full.Bottom, Full.Right, Full.Bottom, line);
}

void CGuiThing::DrawArc(GuiThing* thing, uint16_t cx, uint16_t cy, uint16_t radius, uint8_t colour, uint16_t thickness,
                        uint16_t firstOctant, uint16_t endOctant) {
    GuiScreen* screen = GuiThing::Screen();
    if (!thing || !screen || firstOctant >= 8) return;
    const int end = endOctant > 8 ? 8 : endOctant;
    // Held as int so that points left of or above 0 become negative instead of wrapping round as
    // uint16_t.
    const int x0 = cx, y0 = cy;
    for (int ring = 0; ring < thickness; ++ring) {
        const int r = radius + ring;
        // d decides whether the next point keeps y or steps it down; both increments are updated
        // by addition, so no multiplication is needed per pixel. Radius 4 starts with d = -3 and
        // gives (0,4), (1,4), (2,3), (3,3).
        int x = 0, y = r, d = 1 - r, deltaE = 3, deltaSE = 5 - 2 * r;
        while (x <= y) {
            // Neighbouring octants pair up into quarters, with y growing downwards: 0 and 1 lower
            // left, 2 and 3 upper right, 4 and 5 lower right, 6 and 7 upper left.
            for (int j = firstOctant; j < end; ++j) {
                int px = 0, py = 0;
                switch (j) {
                    case 0:
                        px = x0 - y;
                        py = y0 + x;
                        break;
                    case 1:
                        px = x0 - x;
                        py = y0 + y;
                        break;
                    case 2:
                        px = x0 + y;
                        py = y0 - x;
                        break;
                    case 3:
                        px = x0 + x;
                        py = y0 - y;
                        break;
                    case 4:
                        px = x0 + x;
                        py = y0 + y;
                        break;
                    case 5:
                        px = x0 + y;
                        py = y0 + x;
                        break;
                    case 6:
                        px = x0 - x;
                        py = y0 - y;
                        break;
                    default:
                        px = x0 - y;
                        py = y0 - x;
                        break;
                }
                screen->PutPixel(thing, px, py, colour);
            }
            if (d < 0) {
                d += deltaE;
                deltaSE += 2;
            } else {
                d += deltaSE;
                deltaSE += 4;
                --y;
            }
            deltaE += 2;
            ++x;
        }
    }
}

int DashPeriod() {
    static const int period = kDashLength + kDashGap;
    return period;
}
