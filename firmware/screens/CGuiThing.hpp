// CGuiThing: the firmware's form of a toolkit thing, the base of the value
// boxes, bars, charts and list lines. It adds ring and arc drawing for the
// round displays.
#pragma once

#include <cstdint>

#include "gui-toolkit/GuiThing.hpp"

class CGuiThing : public GuiThing {
public:
    CGuiThing(const GuiArea& area, uint16_t id, uint16_t style);
    CGuiThing(uint16_t id, uint16_t style);
    ~CGuiThing() override;

    // Draws octants firstOctant <= j < endOctant (an end of 8 or more stops
    // after octant 7) of thickness rings of radius, radius + 1, ... with the
    // midpoint circle algorithm, pixel by pixel, clipped to thing. The octant
    // numbers are not an angular sweep: 0 (cx-y, cy+x), 1 (cx-x, cy+y),
    // 2 (cx+y, cy-x), 3 (cx+x, cy-y), 4 (cx+x, cy+y), 5 (cx+y, cy+x),
    // 6 (cx-x, cy-y), 7 (cx-y, cy-x), for x from 0 up to y.
    static void DrawArc(GuiThing* thing, uint16_t cx, uint16_t cy, uint16_t radius, uint8_t colour, uint16_t thickness,
                        uint16_t firstOctant, uint16_t endOctant);

    // Width of a text in a font without a screen (the sum of its glyphs).
    static int TextWidthOf(const char16_t* text, const GuiFontPage* font);

    // Border flags of the value boxes and bars: 1 left, 2 top, 4 right, 8 bottom.
    enum Border : uint8_t { kLeft = 1, kTop = 2, kRight = 4, kBottom = 8 };
    // Full, client and clip area := area, frame kind flat; with borders
    // enabled the client area gives up one pixel on each flagged side.
    void PlaceWithBorders(const GuiArea& area, uint8_t borders, bool enabled);
    // The border lines on the flagged sides of the full area.
    void DrawBorderLines(uint8_t borders, uint8_t colour);
};

// The dashed-line pattern of the chart grids: a 5-pixel dash, a 4-pixel gap.
inline constexpr int kDashLength = 5;
inline constexpr int kDashGap = 4;
// The pattern's period, computed once on first use whatever the start-up order.
int DashPeriod();
