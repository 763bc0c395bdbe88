/*
 * Draws a chart whose time runs horizontally, newest column at the right, with values on the
 * vertical axis. Layout splits the height into a time band, the value axis and, if there are
 * digital channels, their lanes below. ValueToPixel and FloatToPixel turn a sample into a y
 * position by way of PixelOf, which chooses between the scaled value, a band edge and the
 * channel's error display. DrawCurves then draws from positions already stored in the column
 * store. Both PixelOf and DrawCurves write a channel's lastPixel, although the channel is passed
 * as const.
 */
#include "firmware/screens/CHorizontalChart.hpp"

#include <algorithm>
#include <cmath>

#include "firmware/core/Utility.hpp"
#include "firmware/screens/CDispMemory.hpp"
#include "firmware/screens/CMarker.hpp"
#include "firmware/screens/ScreenFonts.hpp"

CHorizontalChart::CHorizontalChart(const GuiArea& area, uint16_t id, const vt::params::ModuleFormat* formatBlock)
    : CChart(area, id, formatBlock, 1, 0, kMarkerRight, 1) {
    // Qualified calls, because a virtual call in a constructor would not reach a derived class's
    // version anyway.
    CHorizontalChart::SetColourScheme(0, 0);
    CHorizontalChart::Layout(plotArea.Top, static_cast<int16_t>(plotArea.Height()));
}

CHorizontalChart::CHorizontalChart(const GuiArea& area, uint16_t id, const vt::params::ModuleFormat* formatBlock,
                                   uint32_t markerKind)
    : CChart(area, id, formatBlock, 1, 0, markerKind, 1) {}

CHorizontalChart::~CHorizontalChart() = default;

void CHorizontalChart::Resize(const GuiArea& area) {
    CChart::Resize(area);
    // Layout reads plotArea and Client, so it has to follow the base resize.
    Layout(plotArea.Top, static_cast<int16_t>(plotArea.Height()));
}

void CHorizontalChart::Update(uint8_t historyFlag, uint64_t startTime, uint8_t summerTime) {
    Layout(plotArea.Top, static_cast<int16_t>(plotArea.Height() - 1));
    CChart::Update(historyFlag, startTime, summerTime);
}

// Bands from top to bottom: labels and strip, separator, value axis, digital lanes. position and
// size describe the plot's vertical extent; the lanes are taken off the value axis, so the digital
// area ends at position + size.
void CHorizontalChart::Layout(int16_t position, int16_t size) {
    layout.axisPositions[0] = Client.Top;  // labels
    valueAxisLength = static_cast<int16_t>(size - kTimeBand);
    layout.valueAxisStart = static_cast<int16_t>(position + kTimeBand);
    layout.axisPositions[1] = static_cast<int16_t>(layout.valueAxisStart - 1);  // strip end
    layout.axisPositions[2] = layout.valueAxisStart;                            // separator
    const int n = layout.digitalCount;
    if (n > 0) {
        layout.digitalArea = 1;
        // Gaps lie above, between and below the lanes, hence one more gap than lanes: two lanes
        // take three gaps.
        digitalAreaSize = static_cast<int16_t>(n * kLaneHeight + (n + 1) * kLaneGap);
        valueAxisLength = static_cast<int16_t>(valueAxisLength - digitalAreaSize);
    } else {
        layout.digitalArea = 0;
        digitalAreaSize = 0;
    }
    layout.digitalAreaStart = static_cast<int16_t>(layout.valueAxisStart + valueAxisLength);
}

void CHorizontalChart::SetColourScheme(uint32_t scheme, uint8_t redraw) {
    const bool dark = scheme == 1;
    colourSets[kFrame].Set(dark ? 15 : 0, dark ? 0 : 15, GuiFill);
    colourSets[kHighlightStrip].Set(9, 9, 0);
    colourSets[kNormalStrip].Set(120, 120, 0);
    colourSets[kTimeLabel].Set(0, dark ? 0 : 15, 0);
    colourSets[kAxis].Set(dark ? 15 : 0, dark ? 15 : 0, GuiFill);
    colourSets[kGrid].Set(dark ? 8 : 245, dark ? 8 : 245, 0);
    layout.colours[0] = dark ? 15 : 0;   // foreground
    layout.colours[1] = dark ? 0 : 15;   // background
    layout.colours[2] = dark ? 8 : 245;  // marker band
    layout.colours[3] = dark ? 8 : 245;  // grid
    layout.colours[4] = dark ? 15 : 0;   // axis and marker symbols
    layout.colours[5] = 0;               // labels
    if (cMarker != nullptr) cMarker->SetColours(scheme, 0);
    if (redraw != 0) {
        InvalidateClient();
        Draw();
    }
}

// Every fraction is held to the band before it is rounded: a value beyond the
// scale ends (±INF too) lies on the band's edge.
int16_t CHorizontalChart::ScaleValue(const TChartChannel* c, double value) {
    if (std::isnan(value)) return MinEdge(c);
    double offset = 0.0;
    if (layout.logarithmic != 0) {
        // Leaving here keeps zero and negative values away from log10 as long as firstPower is
        // positive.
        if (value <= layout.firstPower) return MinEdge(c);
        if (value >= layout.lastPower) return MaxEdge(c);
        // scale counts pixels per decade here and pixels per unit in the linear case.
        offset = (std::log10(value) - std::log10(layout.firstPower)) * static_cast<double>(c->scale);
    } else {
        const double min = c->channel->rangeStart, max = c->channel->rangeEnd;
        if (value <= min) return MinEdge(c);
        if (value >= max) return MaxEdge(c);
        offset = (value - min) * static_cast<double>(c->scale);
    }
    offset = std::clamp(offset, 0.0, static_cast<double>(c->zoneSize));
    // Toward() gives the direction from the minimum edge. With a range of 0 to 100, scale 2,
    // MinEdge 300 and Toward() -1, the value 25 has offset 50 and lands on pixel 250.
    return static_cast<int16_t>(MinEdge(c) + Toward() * RoundToInt(offset));
}

int16_t CHorizontalChart::ScaleValueF(const TChartChannel* c, float value) {
    // The single-precision path is linear only; logarithmic scales and NaN go to the double
    // version.
    if (layout.logarithmic != 0 || std::isnan(value)) return ScaleValue(c, value);
    const float min = c->channel->rangeStart, max = c->channel->rangeEnd;
    if (value <= min) return MinEdge(c);
    if (value >= max) return MaxEdge(c);
    float offset = (value - min) * c->scale;
    offset = std::clamp(offset, 0.0f, static_cast<float>(c->zoneSize));
    return static_cast<int16_t>(MinEdge(c) + Toward() * RoundFloatToInt(offset));
}

// A digital lane looks only at digitalHigh and ignores the status. Otherwise the low three status
// bits choose: 0 the scaled value, 2 the maximum edge, 3 the minimum edge, and the rest the error
// display.
int16_t CHorizontalChart::PixelOf(const TChartChannel* c, bool nan, bool digitalHigh, int16_t scaled, uint16_t status) {
    int16_t pixel = 0;
    if (c->laneKind == 1) {
        pixel = digitalHigh ? MaxEdge(c) : MinEdge(c);
    } else {
        switch (status & 7) {
            case 0:
                if (nan) return ErrorPixel(c);  // a value that is none
                pixel = scaled;
                break;
            case 2:
                pixel = MaxEdge(c);
                break;
            case 3:
                pixel = MinEdge(c);
                break;
            default:
                return ErrorPixel(c);
        }
    }
    // The error branches return before this line, so an error position does not replace the last
    // one stored.
    c->lastPixel = pixel;
    return pixel;
}

int16_t CHorizontalChart::ValueToPixel(const TChartChannel* c, double value, uint16_t status) {
    if (c == nullptr || c->channel == nullptr) return -1;
    // Scaling is done only when PixelOf will use the result; the 0 passed otherwise is a filler.
    // In a digital lane NaN counts as low, because NaN >= 0.5 is false.
    const bool scale = c->laneKind == 0 && (status & 7) == 0 && !std::isnan(value);
    return PixelOf(c, std::isnan(value), value >= 0.5, scale ? ScaleValue(c, value) : 0, status);
}

int16_t CHorizontalChart::FloatToPixel(const TChartChannel* c, float value, uint16_t status) {
    if (c == nullptr || c->channel == nullptr) return -1;
    const bool scale = c->laneKind == 0 && (status & 7) == 0 && !std::isnan(value);
    return PixelOf(c, std::isnan(value), value >= 0.5f, scale ? ScaleValueF(c, value) : 0, status);
}

// Modes 2 and 5 show the maximum edge, 1, 4, 6 and all others the minimum
// edge, in both orientations.
int16_t CHorizontalChart::ErrorPixel(const TChartChannel* c) {
    switch (c->channel->errorMode) {
        case 0:
            // Holds the stored position; nothing is scaled.
            return c->lastPixel;
        case 2:
        case 5:
            return MaxEdge(c);
        case 3:
            // Zero is limited like any value: a range of 10 to 50 or a logarithmic scale with a
            // positive firstPower puts it on the minimum edge.
            return ScaleValueF(c, 0.0f);
        case 7:
            return ScaleValueF(c, c->channel->errorValue);
        default:
            return MinEdge(c);
    }
}

void CHorizontalChart::DrawDashedLine(int from, int to, int y, const GuiColorSet& colours, int width, int style) {
    if (style != 1) {
        Line(from, y, to, y, colours, width);
        return;
    }
    if (from > to) std::swap(from, to);
    // Both ends are inclusive and the last dash is cut at to: from 0 to 20 gives 0-4, 9-13 and
    // 18-20.
    for (int x = from; x <= to; x += kDashLength + kDashGap)
        Line(x, y, std::min(x + kDashLength - 1, to), y, colours, width);
}

void CHorizontalChart::DrawTimeLine(int x) {
    const GuiColorSet& grid = colourSets[kGrid];
    // The lines stop one pixel short of the plot or zone edges, so the axis lines there stay
    // unbroken.
    if (layout.split == 0) {
        Line(x, PlotStart() + 1, x, PlotEnd() - 1, grid);
    } else {
        for (uint16_t i = 0; i < layout.channelCount; ++i)
            Line(x, channels[i].zoneStart + 1, x, channels[i].zoneEnd - 1, grid);
    }
    // Starts two pixels further on to leave room for the separator of width 2 that DrawBackground
    // puts at PlotEnd().
    if (layout.digitalArea != 0) Line(x, PlotEnd() + 2, x, plotArea.Bottom, grid);
}

void CHorizontalChart::DrawBackground() {
    // Fills the whole client area, so curves drawn earlier are lost; DrawCurves has to come
    // afterwards.
    Rectangle(Client, GuiColorSet(colourSets[kFrame].Fill, colourSets[kFrame].Fill, GuiFill));
    const GuiColorSet& axis = colourSets[kAxis];
    Line(Client.Left, layout.axisPositions[2], Client.Right, layout.axisPositions[2], axis);
    if (layout.digitalArea != 0) Line(plotArea.Left, PlotEnd(), plotArea.Right, PlotEnd(), axis, 2);
    for (uint16_t i = 0; i < layout.channelCount; ++i) {
        const TChartChannel& c = channels[i];
        if (layout.split != 0 && c.laneKind == 0) {
            Line(plotArea.Left, c.zoneStart, plotArea.Right, c.zoneStart, axis);
            Line(plotArea.Left, c.zoneEnd, plotArea.Right, c.zoneEnd, axis);
        }
    }
    if (layout.split == 0)
        for (int16_t y : layout.gridLines) {
            // A negative entry ends the list; the limit marks below use the same rule.
            if (y < 0) break;
            Line(plotArea.Left, y, plotArea.Right, y, colourSets[kGrid]);
        }
    for (uint16_t i = 0; i < layout.channelCount; ++i) {
        const TChartChannel& c = channels[i];
        // In split mode only analog channels show limit marks. They are drawn after the grid and
        // so lie on top of it.
        if (layout.split != 0 && c.laneKind != 0) continue;
        for (int16_t y : c.limitMarks) {
            if (y < 0) break;
            DrawDashedLine(plotArea.Left, plotArea.Right, y, c.colourSet, 1, 1);
        }
    }
}

void CHorizontalChart::DrawCurves() {
    if (columnStore == nullptr || columnStore->oldest == nullptr || columnStore->newest == nullptr) return;
    const TColumnStore& store = *columnStore;
    int x = plotArea.Right - 1;
    int previousLabel = plotArea.Right;
    // A set flag means there is no neighbour to connect to, so the next valid sample is drawn as a
    // point.
    bool restart[kChannels] = {true, true, true, true, true, true, true, true};
    const bool single = store.oldest == store.newest;
    // Walks from the newest column back in time, one pixel to the left per column, and stops
    // before the oldest. If both are the same column the condition would fail at once, so single
    // forces one pass and the break at the end leaves the loop.
    for (const TMemoryColumn* column = store.newest; single || column != store.oldest;
         column = store.Before(const_cast<TMemoryColumn*>(column)), --x) {
        if (x < plotArea.Left) break;
        Line(x, Client.Top, x, layout.axisPositions[1],
             column->alarm != 0 ? colourSets[kHighlightStrip] : colourSets[kNormalStrip]);
        if (column->timeMark != 0) {
            DrawTimeLine(x);
            // A label needs room up to the next mark on its right, whether or not that mark got a
            // label. With width 40, right edge 400 and marks at 380, 350 and 300, only 300 is
            // labelled.
            if (x + timeLabelWidth < previousLabel)
                DrawText(GuiPos(x, layout.axisPositions[0]), column->timeLabel, colourSets[kTimeLabel], &FontText16);
            previousLabel = x;
        }
        for (uint16_t j = 0; j < layout.channelCount; ++j) {
            const TChartChannel& c = channels[j];
            const TColumnPosition& p = column->positions[c.slot & 7];
            if (p.valid == 0) {
                restart[j] = true;
                continue;
            }
            if (c.laneKind == 0 && c.channel->IsNumeric()) {
                // Channels with minMax set also get a bar over the column's span from a to b.
                if (c.channel->minMax != 0) Line(x, p.a, x, p.b + 1, c.colourSet, 2);
                if (restart[j]) {
                    restart[j] = false;
                    Line(x, p.a, x, p.a, c.colourSet, 2);
                } else {
                    // lastPixel holds the position in the column to the right, so a vertical
                    // stroke closes the step between them: 120 there and 110 here draws from 120
                    // to 110 at x.
                    Line(x, c.lastPixel, x, p.a, c.colourSet, 2);
                }
                c.lastPixel = p.a;
            } else if (c.laneKind == 1) {
                // zoneEnd is the low level: a low sample leaves a two-pixel foot at the bottom of
                // the lane, a high one fills its height.
                if (p.a == c.zoneEnd)
                    Line(x, c.zoneEnd, x, c.zoneEnd - 1, c.colourSet);
                else
                    Line(x, c.zoneEnd, x, c.zoneStart, c.colourSet);
            }
        }
        if (single) break;
    }
}
