/*
 * Draws the stored measurement columns as pixel rows, one below the other, with values running
 * across. Layout divides the width from left to right into time strip, optional label column,
 * value plot and digital lanes, and the drawing methods rely on the positions it leaves in the
 * shared layout. DrawBackground paints borders, grid and limit marks; DrawCurves then adds the
 * strip, the time lines and finally the traces. Construction and resizing lay out the full plot
 * width, an update a slightly narrower one.
 */
#include "firmware/screens/CWaterFall.hpp"

#include <algorithm>

#include "firmware/screens/CDispMemory.hpp"
#include "firmware/screens/ScreenFonts.hpp"

CWaterFall::CWaterFall(const GuiArea& area, uint16_t id, const vt::params::ModuleFormat* formatBlock)
    : CHorizontalChart(area, id, formatBlock, kMarkerTop) {
    CWaterFall::SetColourScheme(0, 0);
    CWaterFall::Layout(plotArea.Left, static_cast<int16_t>(plotArea.Width()));
}

CWaterFall::~CWaterFall() = default;

void CWaterFall::Resize(const GuiArea& area) {
    CChart::Resize(area);
    Layout(plotArea.Left, static_cast<int16_t>(plotArea.Width()));
}

void CWaterFall::Update(uint8_t historyFlag, uint64_t startTime, uint8_t summerTime) {
    // Keeps one pixel free on each side: the start moves by 1 and the width shrinks by 2.
    Layout(static_cast<int16_t>(plotArea.Left + 1), static_cast<int16_t>(plotArea.Width() - 2));
    CChart::Update(historyFlag, startTime, summerTime);
}

// The time labels stand on their own background.
void CWaterFall::SetColourScheme(uint32_t scheme, uint8_t redraw) {
    // The base is told not to redraw, since the label colours are set only afterwards; a single
    // redraw follows once all are in place.
    CHorizontalChart::SetColourScheme(scheme, 0);
    const bool dark = scheme == 1;
    colourSets[kTimeLabel].Set(dark ? 15 : 0, dark ? 0 : 15, GuiFill);
    if (redraw != 0) {
        InvalidateClient();
        Draw();
    }
}

void CWaterFall::Layout(int16_t position, int16_t size) {
    int length = size;
    int start = position;
    if (axisLine != 0) {
        length -= kTimeBand;
        start += kTimeBand;
    }
    // These three are taken before the label column shifts start, so they stay next to the time
    // strip in split mode too.
    layout.axisPositions[1] = static_cast<int16_t>(start - 1);  // strip end
    layout.axisPositions[2] = static_cast<int16_t>(start);      // separator
    layout.axisPositions[0] = static_cast<int16_t>(start + 2);  // labels
    if (layout.split != 0) {
        // A column for the labels between the separator and the first zone.
        start += timeLabelWidth;
        length -= timeLabelWidth;
    }
    const int n = layout.digitalCount;
    if (n > 0) {
        layout.digitalArea = 1;
        // Every lane has a gap on both sides, shared between neighbours: 2 lanes need 2 heights
        // and 3 gaps. The area is taken off the right end of the value plot.
        digitalAreaSize = static_cast<int16_t>(n * kLaneHeight + (n + 1) * kLaneGap);
        length -= digitalAreaSize;
    } else {
        layout.digitalArea = 0;
        digitalAreaSize = 0;
    }
    layout.valueAxisStart = static_cast<int16_t>(start);
    valueAxisLength = static_cast<int16_t>(length);
    layout.digitalAreaStart = static_cast<int16_t>(start + length);
}

void CWaterFall::DrawDashedLine(int from, int to, int x, const GuiColorSet& colours, int width, int style) {
    if (style != 1) {
        Line(x, from, x, to, colours, width);
        return;
    }
    // The dash loop only runs upwards in y, so reversed ends are swapped; the last dash is cut at
    // the end point.
    if (from > to) std::swap(from, to);
    for (int y = from; y <= to; y += kDashLength + kDashGap)
        Line(x, y, x, std::min(y + kDashLength - 1, to), colours, width);
}

void CWaterFall::DrawTimeLine(int y) {
    const GuiColorSet& grid = colourSets[kGrid];
    // The line is drawn in pieces that leave out the separator and the zone borders, so these stay
    // unbroken in their own colour. In split mode the label column and each channel's zone get a
    // piece of their own.
    if (layout.split == 0) {
        Line(PlotStart() + 1, y, PlotEnd() - 1, y, grid);
    } else {
        Line(Separator() + 1, y, PlotStart() - 1, y, grid);
        for (uint16_t i = 0; i < layout.channelCount; ++i)
            Line(channels[i].zoneStart + 1, y, channels[i].zoneEnd - 1, y, grid);
    }
    // Starts 2 to the right because the border at the plot's end is drawn 2 wide.
    if (layout.digitalArea != 0) Line(PlotEnd() + 2, y, plotArea.Right, y, grid);
}

void CWaterFall::DrawBackground() {
    Rectangle(Client, GuiColorSet(colourSets[kFrame].Fill, colourSets[kFrame].Fill, GuiFill));
    const GuiColorSet& axis = colourSets[kAxis];
    if (axisLine != 0) Line(Separator(), Client.Top, Separator(), Client.Bottom, axis);
    if (layout.digitalArea != 0) Line(PlotEnd(), plotArea.Top, PlotEnd(), plotArea.Bottom, axis, 2);
    for (uint16_t i = 0; i < layout.channelCount; ++i) {
        const TChartChannel& c = channels[i];
        if (layout.split != 0 && c.laneKind == 0) {
            Line(c.zoneStart, plotArea.Top, c.zoneStart, plotArea.Bottom, axis);
            Line(c.zoneEnd, plotArea.Top, c.zoneEnd, plotArea.Bottom, axis);
        }
    }
    if (layout.split == 0)
        for (int16_t x : layout.gridLines) {
            // A negative entry ends the list of positions; the limit marks below work the same
            // way.
            if (x < 0) break;
            Line(x, plotArea.Top, x, plotArea.Bottom, colourSets[kGrid]);
        }
    // Limit marks come after the grid so that they lie on top of it. In split mode channels shown
    // as lanes have none drawn.
    for (uint16_t i = 0; i < layout.channelCount; ++i) {
        const TChartChannel& c = channels[i];
        if (layout.split != 0 && c.laneKind != 0) continue;
        for (int16_t x : c.limitMarks) {
            if (x < 0) break;
            DrawDashedLine(plotArea.Top, plotArea.Bottom, x, c.colourSet, 1, 1);
        }
    }
}

// Two walks from the newest column down: first strip, time lines and labels,
// then the traces on top of them.
void CWaterFall::DrawCurves() {
    if (columnStore == nullptr || columnStore->oldest == nullptr || columnStore->newest == nullptr) return;
    const TColumnStore& store = *columnStore;
    // The walk stops before the oldest column, so a store whose oldest and newest are the same
    // would draw nothing; that one column is drawn explicitly.
    const bool single = store.oldest == store.newest;
    auto walk = [&](auto&& visit) {
        int y = plotArea.Top;
        for (const TMemoryColumn* column = store.newest; single || column != store.oldest;
             column = store.Before(const_cast<TMemoryColumn*>(column)), ++y) {
            // Each column takes one row, so columns beyond the plot's height are not visited.
            if (y > plotArea.Bottom) break;
            visit(*column, y);
            if (single) break;
        }
    };
    int previousLabel = plotArea.Top;
    walk([&](const TMemoryColumn& column, int y) {
        Line(Client.Left, y, layout.axisPositions[1], y,
             column.alarm != 0 ? colourSets[kHighlightStrip] : colourSets[kNormalStrip]);
        if (column.timeMark == 0) return;
        DrawTimeLine(y);
        // The label stands above its line and needs kTimeBand rows. A mark too close to the one
        // before it, or to the plot's top, gets its line but no label.
        if (y - kTimeBand > previousLabel)
            DrawText(GuiPos(layout.axisPositions[0], y - kTimeBand), column.timeLabel, colourSets[kTimeLabel],
                     &FontText16);
        previousLabel = y;
    });
    // Set until a channel has drawn a valid point, and again after an invalid one, so that a trace
    // is not joined across a gap.
    bool restart[kChannels] = {true, true, true, true, true, true, true, true};
    walk([&](const TMemoryColumn& column, int y) {
        for (uint16_t j = 0; j < layout.channelCount; ++j) {
            const TChartChannel& c = channels[j];
            const TColumnPosition& p = column.positions[c.slot & 7];
            if (p.valid == 0) {
                restart[j] = true;
                continue;
            }
            if (c.laneKind == 0 && c.channel->IsNumeric()) {
                // With min/max recording the row first gets a bar from p.a to p.b, under the
                // trace.
                if (c.channel->minMax != 0) Line(p.a, y, p.b + 1, y, c.colourSet, 2);
                if (restart[j]) {
                    restart[j] = false;
                    Line(p.a, y, p.a + 1, y, c.colourSet, 2);
                } else {
                    // Joins the row above by a horizontal stroke: after 100, a value at 120 paints
                    // from 100 to 121 in this row.
                    Line(c.lastPixel, y, p.a + 1, y, c.colourSet, 2);
                }
                c.lastPixel = p.a;
            } else if (c.laneKind == 1) {
                // A lane at its low position shows as a thin line at the left edge, otherwise as a
                // bar across the whole lane.
                if (p.a == c.zoneStart)
                    Line(c.zoneStart, y, c.zoneStart + 1, y, c.colourSet);
                else
                    Line(c.zoneStart, y, c.zoneEnd, y, c.colourSet);
            }
        }
    });
}
