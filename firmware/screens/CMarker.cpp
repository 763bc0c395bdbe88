/*
 * Draws the marker band next to a chart's plot, either to its right or above it. After Reset,
 * AddChannel fills the slots in order, and the order of adding is the slot number that SetPosition
 * expects; a moved triangle shows at the next Draw. Zones, lane kinds and axis positions are read
 * through bare pointers on every draw, so the channel and layout records must outlive their use
 * here.
 */
#include "firmware/screens/CMarker.hpp"

#include "firmware/screens/CChart.hpp"

namespace {

// Half-widths of the triangle's ten strokes, from the baseline to the tip.
constexpr int kTriangleFrom[10] = {-4, -4, -4, -3, -3, -2, -2, -1, -1, 0};
// Each end is the mirrored start plus one: around a position p, stroke 0 runs from p - 4 to p + 5
// and stroke 9 from p to p + 1.
constexpr int kTriangleTo[10] = {5, 5, 5, 4, 4, 3, 3, 2, 2, 1};

}  // namespace

CMarker::CMarker(const GuiArea& area, uint16_t id, const TChartLayout* layoutBlock, uint8_t axisLineFlag,
                 uint32_t orientationKind)
    : CGuiThing(area, id, 1), axisLine(axisLineFlag), orientation(orientationKind), layout(layoutBlock) {
    // Resize picks the client and the baseline by orientation, so that member must be initialised
    // before this call.
    CMarker::Resize(area);
}

CMarker::~CMarker() = default;

// The client gives up the pixel on the side that faces the plot; the
// baseline lies 9 pixels in from that side.
void CMarker::Resize(const GuiArea& area) {
    GuiThing::Resize(area);
    Client = Full;
    if (orientation == CChart::kMarkerTop) {
        Client.Bottom = static_cast<int16_t>(Full.Bottom - 1);
        baseline = static_cast<int16_t>(Client.Bottom - kBaselineInset);
    } else if (orientation == CChart::kMarkerRight) {
        Client.Left = static_cast<int16_t>(Full.Left + 1);
        baseline = static_cast<int16_t>(Client.Left + kBaselineInset);
    } else {
        baseline = -1;
    }
}

void CMarker::Reset(const TDispGroup* groupRecord) {
    group = groupRecord;
    slotCount = 0;
    for (Slot& slot : slots) slot = Slot();
}

bool CMarker::AddChannel(const TChartChannel* channel) {
    // A null channel is refused as well, so the drawing loops can use the pointer of each slot
    // below slotCount unchecked.
    if (slotCount >= kSlots || channel == nullptr) return false;
    slots[slotCount].channel = channel;
    slots[slotCount].position = channel->zoneStart;
    ++slotCount;
    return true;
}

void CMarker::SetPosition(uint16_t slot, int16_t pixel) {
    // The check is against the array, not slotCount: a position set for an unused slot is stored,
    // but AddChannel overwrites it when it takes that slot.
    if (slot < kSlots) slots[slot].position = pixel;
}

void CMarker::SetColours(uint32_t /*scheme*/, uint8_t redraw) {
    if (layout != nullptr) {
        bandColours.Set(layout->colours[0], layout->colours[2], GuiFill);
        symbolColours.Set(layout->colours[4], layout->colours[4], GuiFill);
    }
    if (redraw != 0) {
        InvalidateClient();
        Draw();
    }
}

void CMarker::Draw() {
    BeginDraw();
    GuiColorSet fill = bandColours;
    // Filling the whole client first wipes the triangles drawn at earlier positions.
    Rectangle(Client, GuiColorSet(fill.Fill, fill.Fill, GuiFill));
    if (orientation == CChart::kMarkerRight)
        DrawRightBand();
    else if (orientation == CChart::kMarkerTop)
        DrawTopBand();
    EndDraw();
}

void CMarker::DrawRightBand() {
    Line(Full.Left, Full.Top, Full.Left, Full.Bottom, bandColours);
    const int left = Client.Left;
    if (layout != nullptr && axisLine != 0)
        Line(Client.Left, layout->valueAxisStart, Client.Right, layout->valueAxisStart, symbolColours);
    if (layout != nullptr && layout->digitalArea != 0)
        Line(Client.Left, layout->digitalAreaStart, Client.Right, layout->digitalAreaStart, symbolColours, 2);
    const bool split = layout != nullptr && layout->split != 0;
    for (uint16_t i = 0; i < slotCount; ++i) {
        const TChartChannel* c = slots[i].channel;
        const int s = c->zoneStart, e = c->zoneEnd, p = slots[i].position;
        if (c->laneKind == 1) {
            Line(left, s, left + 5, s, symbolColours);
            Line(left + 5, s, left + 5, e, symbolColours);
            Line(left + 9, s, left + 9, s + 5, symbolColours);
            Line(left, e, left + 5, e, symbolColours);
            Line(left + 8, e, left + 11, e, symbolColours);
            Line(left + 8, e - 5, left + 11, e - 5, symbolColours);
            Line(left + 8, e, left + 8, e - 5, symbolColours);
            Line(left + 11, e, left + 11, e - 5, symbolColours);
            continue;
        }
        if (split) {
            Line(Client.Left, s, Client.Right, s, symbolColours);
            Line(Client.Left, e, Client.Right, e, symbolColours);
        }
        // A negative position means no triangle; the zone lines above are drawn all the same.
        if (p < 0) continue;
        // The strokes step from the baseline at left + 9 towards the plot: with p = 100, k = 0
        // spans rows 96 to 105, and k = 9, at left itself, 100 to 101.
        for (int k = 0; k < 10; ++k)
            Line(left + 9 - k, p + kTriangleFrom[k], left + 9 - k, p + kTriangleTo[k], c->colourSet);
    }
}

void CMarker::DrawTopBand() {
    Line(Full.Left, Full.Bottom, Full.Right, Full.Bottom, bandColours);
    const int bottom = Client.Bottom;
    if (layout != nullptr && layout->digitalArea != 0)
        Line(layout->digitalAreaStart, Client.Top, layout->digitalAreaStart, Client.Bottom, symbolColours, 2);
    const bool split = layout != nullptr && layout->split != 0;
    for (uint16_t i = 0; i < slotCount; ++i) {
        const TChartChannel* c = slots[i].channel;
        const int s = c->zoneStart, e = c->zoneEnd, p = slots[i].position;
        if (c->laneKind == 1) {
            Line(e, bottom, e, bottom - 4, symbolColours);
            Line(s, bottom - 4, e, bottom - 4, symbolColours);
            Line(e, bottom - 7, e, bottom - 12, symbolColours);
            Line(s, bottom, s, bottom - 4, symbolColours);
            Line(s, bottom - 7, s + 3, bottom - 7, symbolColours);
            Line(s, bottom - 12, s + 3, bottom - 12, symbolColours);
            Line(s + 3, bottom - 7, s + 3, bottom - 12, symbolColours);
            Line(s, bottom - 7, s, bottom - 12, symbolColours);
            continue;
        }
        if (split) {
            Line(s, Client.Top, s, Client.Bottom, symbolColours);
            Line(e, Client.Top, e, Client.Bottom, symbolColours);
        }
        if (p < 0) continue;
        // Resize puts the baseline 9 rows above the bottom, so the stroke for k = 9 just lands on
        // it; the second condition keeps strokes from leaving the client.
        for (int k = 0; k < 10 && baseline + k <= bottom; ++k)
            Line(p + kTriangleFrom[k], baseline + k, p + kTriangleTo[k], baseline + k, c->colourSet);
    }
}
