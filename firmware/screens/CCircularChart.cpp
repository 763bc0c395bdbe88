/*
 * Places measured values, limit marks and grid lines on a quarter disc and draws them.
 * StoreDecades caches the ends of the logarithmic scale, Radius turns a value into a distance from
 * the corner, and ValueToPoint combines that distance with an angle from the sine and cosine
 * tables. PointsFrom stores the resulting pixels in the memory columns and DrawCurves joins the
 * stored pixels without computing them again, so a changed scale or a moved oldest column shows in
 * the curves only after PointsFrom has run. Grid and limit radii are lists that end at the first
 * -1.
 */
#include "firmware/screens/CCircularChart.hpp"

#include <algorithm>
#include <cmath>

#include "firmware/core/DateTime.hpp"
#include "firmware/core/Utility.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/screens/CDispMemory.hpp"
#include "firmware/screens/CMarker.hpp"
#include "firmware/screens/NarrowPattern.hpp"
#include "firmware/screens/ScreenFonts.hpp"
#include "gui-toolkit/GuiScreen.hpp"

CCircularChart::CCircularChart(const GuiArea& area, uint16_t id, const vt::params::ModuleFormat* formatBlock)
    : CChart(area, id, formatBlock, 1, 1, kMarkerRight, 1) {
    // The hub takes up the remainder of the height, which leaves a multiple of 10 pixels for the
    // values: a height of 345 gives a hub of 20 + 5 = 25 and a span of 320.
    hubRadius = static_cast<uint16_t>(minimumHub + plotArea.Height() % hubStep);
    backgroundColours.Set(7, 245, GuiFill);
    // Pi / 720 is a quarter of a degree, so entry 180 holds 45° and the last entry, 360, holds
    // 90°.
    const float step = static_cast<float>(M_PI / 720.0);
    for (int i = 0; i < kPositions; ++i) {
        cosines[i] = std::cos(static_cast<float>(i) * step);
        sines[i] = std::sin(static_cast<float>(i) * step);
    }
    CCircularChart::SetColourScheme(0, 0);
}

CCircularChart::~CCircularChart() = default;

// Scheme 1 selects the dark set and any other number the light one. With redraw 0 the colours are
// only stored, which is how the constructor uses it.
void CCircularChart::SetColourScheme(uint32_t scheme, uint8_t redraw) {
    const bool dark = scheme == 1;
    uint8_t* c = layout.colours;
    c[0] = dark ? 15 : 0;
    c[1] = dark ? 0 : 15;
    c[2] = dark ? 8 : 245;
    c[3] = dark ? 245 : 8;
    c[4] = dark ? 15 : 0;
    c[5] = dark ? 15 : 0;
    c[6] = 0;
    colourSets[0].Set(9, 9, 0);
    colourSets[1].Set(c[0], c[1], GuiFill);
    colourSets[2].Set(c[3], c[3], 0);
    colourSets[3].Set(c[4], c[4], GuiFill);
    colourSets[4].Set(120, 120, 0);
    colourSets[5].Set(c[6], c[1], 0);
    if (cMarker != nullptr) cMarker->SetColours(scheme, 0);
    if (redraw != 0) {
        InvalidateClient();
        Draw();
    }
}

void CCircularChart::Update(uint8_t historyFlag, uint64_t startTime, uint8_t summerTime) {
    Layout(plotArea.Top, static_cast<int16_t>(plotArea.Height() - 1));
    timeAxisLength = kPositions;
    CChart::Update(historyFlag, startTime, summerTime);
    // The band beside a quarter circle carries no channel markers.
    if (cMarker != nullptr)
        for (uint16_t i = 0; i < CMarker::kSlots; ++i) cMarker->SetPosition(i, -1);
}

// Takes the scale ends from the group, or decades 0 to 7 without one. Radius reads the cached
// fields without refreshing them, so this has to run again after the group's decades change.
void CCircularChart::StoreDecades() {
    const int32_t first = group != nullptr ? std::clamp(group->firstDecade, 0, 7) : 0;
    const int32_t last = group != nullptr ? std::clamp(group->lastDecade, 0, 7) : 7;
    layout.firstPower = PowerOfTen(first);
    layout.lastPower = PowerOfTen(last);
    logFirst = static_cast<float>(std::log10(layout.firstPower));
    logLast = static_cast<float>(std::log10(layout.lastPower));
}

int CCircularChart::Radius(const TChartChannel* c, float value) const {
    const float span = static_cast<float>(Height() - hubRadius);
    if (std::isnan(value)) return hubRadius;
    float fraction = 0.0f;
    if (layout.logarithmic != 0) {
        // Zero and negative values leave here, because the first power is at least 1 once
        // StoreDecades has run; the logarithm below then gets positive numbers only.
        if (value <= layout.firstPower) return hubRadius;
        if (value >= layout.lastPower) return Height();
        const float decades = logLast - logFirst;
        if (!(decades > 0.0f)) return hubRadius;
        // With decades 1 to 5, a hub of 25 and a height of 345, the value 1000 gives (3 - 1) / 4 =
        // 0.5 and a radius of 25 + 320 * 0.5 = 185.
        fraction = (std::log10(value) - logFirst) / decades;
    } else {
        const float s = c->channel->rangeStart, e = c->channel->rangeEnd;
        const float range = e - s;
        // Empty, reversed and non-finite ranges end at the hub. This also protects std::clamp
        // below, which requires a start that is not above the end.
        if (!std::isfinite(range) || !(range > 0.0f)) return hubRadius;
        fraction = (std::clamp(value, s, e) - s) / range;
    }
    fraction = std::clamp(fraction, 0.0f, 1.0f);
    return static_cast<int>(static_cast<float>(hubRadius) + span * fraction);
}

// Without a channel the point falls on the corner itself. Screen y grows downwards, hence the
// subtraction: radius 200 at position 180 (45°) lies 141 pixels right of the corner and 141 above
// it. Either output pointer may be null.
void CCircularChart::ValueToPoint(const TChartChannel* channel, float value, uint8_t, int16_t* x, int16_t* y,
                                  uint16_t position) {
    const int r = channel != nullptr && channel->channel != nullptr ? Radius(channel, value) : 0;
    if (x != nullptr)
        *x = static_cast<int16_t>(plotArea.Left + static_cast<int>(static_cast<float>(r) * Cos(position)));
    if (y != nullptr)
        *y = static_cast<int16_t>(plotArea.Bottom - static_cast<int>(static_cast<float>(r) * Sin(position)));
}

void CCircularChart::ComputeGrid() {
    std::fill(std::begin(layout.gridLines), std::end(layout.gridLines), static_cast<int16_t>(-1));
    StoreDecades();
    if (layout.analogCount == 0) return;
    int32_t divisions = 0;
    if (layout.logarithmic != 0)
        divisions = std::clamp(group->lastDecade, 0, 7) - std::clamp(group->firstDecade, 0, 7);
    else if (group != nullptr)
        divisions = group->gridType;
    // Fewer than two divisions have no line between hub and outer edge.
    if (divisions < 2) return;
    const double step = 100.0 / divisions;
    const int span = Height() - hubRadius;
    int n = 0;
    for (int32_t i = 1; i < divisions && n < TChartLayout::kGridEntries - 1; ++i) {
        // Four divisions with a hub of 25 and a span of 320 give the radii 105, 185 and 265. A
        // line on or within one pixel of a marked radius is left out.
        const auto r = static_cast<int16_t>(hubRadius + RoundToInt(0.01 * span * i * step));
        if (MarkedByAnyChannel(static_cast<int16_t>(r - 1)) || MarkedByAnyChannel(r) ||
            MarkedByAnyChannel(static_cast<int16_t>(r + 1)))
            continue;
        // The index advances for kept lines only, so the list has no gaps, and the loop bound
        // leaves at least one -1 at its end for DrawBackground to stop at.
        layout.gridLines[n++] = r;
    }
}

// A limit whose radius is no number or lies off R0 ... H gives no mark (a
// non-positive limit on a logarithmic scale among them).
void CCircularChart::ComputeLimitMarks(uint16_t, TChartChannel* c) {
    // The logarithms must be current before the fractions below are formed from them.
    StoreDecades();
    std::fill(std::begin(c->limitMarks), std::end(c->limitMarks), static_cast<int16_t>(-1));
    const double span = Height() - hubRadius;
    int kept = 0;
    const uint16_t limits = std::min<uint16_t>(c->channel->limitCount, 4);
    for (uint16_t l = 0; l < limits; ++l) {
        const TDispLimit* limit = c->channel->limits[l];
        if (limit == nullptr) continue;
        double fraction = 0.0;
        if (layout.logarithmic != 0) {
            fraction = (std::log10(limit->value) - logFirst) / (static_cast<double>(logLast) - logFirst);
        } else {
            // A limit of 150 on a range of 0 to 200 gives 0.75, which with a hub of 25 and a span
            // of 320 is radius 265.
            fraction = (limit->value - c->channel->rangeStart) /
                       (static_cast<double>(c->channel->rangeEnd) - c->channel->rangeStart);
        }
        const double r = hubRadius + span * fraction;
        // A scale without span divides by zero and is caught by the finite test. The upper bound
        // is one pixel wide because the cast cuts off the fraction: with a height of 345, 345.7
        // still becomes a mark at 345.
        if (!std::isfinite(r) || r < hubRadius || r >= Height() + 1.0) continue;
        const auto mark = static_cast<int16_t>(r);
        if (mark < hubRadius || mark > Height()) continue;
        c->limitMarks[kept++] = mark;
    }
}

void CCircularChart::QuarterDisc(int radius, const GuiColorSet& colours, int width, bool filled) {
    GuiScreen* screen = GuiThing::Screen();
    if (screen == nullptr) return;
    // Room for the corner and the 91 arc points, one per degree; the largest table index used is
    // 90 * 4 = 360.
    GuiPos points[93];
    int n = 0;
    if (filled) points[n++] = GuiPos(plotArea.Left, plotArea.Bottom);
    for (int a = 0; a <= 90; ++a) {
        const uint16_t p = static_cast<uint16_t>(a * 4);
        points[n++] = GuiPos(plotArea.Left + static_cast<int>(static_cast<float>(radius) * Cos(p)),
                             plotArea.Bottom - static_cast<int>(static_cast<float>(radius) * Sin(p)));
    }
    if (filled)
        screen->Polygon(this, points, n, colours, width);
    else
        screen->PolyLine(this, points, n, colours, width);
}

// The order of drawing matters, as later shapes cover earlier ones: the hub disc hides the inner
// ends of the radial lines, and the outer arc and limit marks go on top of the grid.
void CCircularChart::DrawBackground() {
    if (Parent() == nullptr) return;
    Rectangle(Client, backgroundColours);
    const int zx = plotArea.Left, zy = plotArea.Bottom, h = Height();
    QuarterDisc(h, GuiColorSet(0, 15, GuiFill), 2, true);
    const int length = Client.Height();
    // One radial line every 15°, or 60 positions, the same distance by which OnTimeMark turns the
    // chart.
    for (int a = 15; a <= 90; a += 15) {
        const uint16_t p = static_cast<uint16_t>(a * 4);
        Line(zx, zy, zx + static_cast<int>(static_cast<float>(length) * Cos(p)),
             zy - static_cast<int>(static_cast<float>(length) * Sin(p)), GuiColorSet(245, 245, 0));
    }
    QuarterDisc(hubRadius, GuiColorSet(0, 245, GuiFill), 1, true);
    for (int16_t r : layout.gridLines) {
        if (r < 0) break;
        DrawArc(this, static_cast<uint16_t>(zx), static_cast<uint16_t>(zy), static_cast<uint16_t>(r), 245, 1, 2, 4);
    }
    QuarterDisc(h, GuiColorSet(8, 8, 0), 1, false);
    DrawArc(this, static_cast<uint16_t>(zx), static_cast<uint16_t>(zy), hubRadius, 245, 1, 2, 4);
    for (uint16_t i = 0; i < layout.channelCount; ++i) {
        const TChartChannel& c = channels[i];
        for (int16_t r : c.limitMarks) {
            if (r < 0) break;
            // Dashes and gaps are both d degrees wide, and d shrinks as the radius grows to keep
            // the dashes similar in length: 10° at radius 50 is about 9 pixels, 2° at radius 265
            // also about 9.
            const int d = r > 200 ? 2 : (r >= 100 ? 5 : 10);
            for (int a = 0; a + d <= 90; a += 2 * d) {
                const auto p = static_cast<uint16_t>(a * 4), q = static_cast<uint16_t>((a + d) * 4);
                Line(zx + static_cast<int>(r * Cos(p)), zy - static_cast<int>(r * Sin(p)),
                     zx + static_cast<int>(r * Cos(q)), zy - static_cast<int>(r * Sin(q)), c.colourSet);
            }
        }
    }
}

// Draws what PointsFrom has stored, starting with the column after the oldest and stopping before
// the newest. With a single column the loop does not run.
void CCircularChart::DrawCurves() {
    if (columnStore == nullptr || columnStore->oldest == nullptr || columnStore->newest == nullptr) return;
    const TColumnStore& store = *columnStore;
    const TMemoryColumn* previous = store.oldest;
    const TMemoryColumn* current =
        store.oldest == store.newest ? store.newest : store.After(const_cast<TMemoryColumn*>(store.oldest));
    char shortPattern[24] = "HH:NN", longPattern[24] = "HH:NN:SS";
    if (format != nullptr) {
        NarrowPattern(shortPattern, sizeof shortPattern, format->shortTimePattern);
        NarrowPattern(longPattern, sizeof longPattern, format->longTimePattern);
    }
    for (int counter = kPositions - 1; current != store.newest && counter > 0; --counter) {
        for (uint16_t j = 0; j < layout.channelCount; ++j) {
            const TChartChannel& c = channels[j];
            if (!c.channel->IsNumeric()) continue;
            const int s = c.slot & 7;
            const TColumnPosition& p = current->positions[s];
            if (p.valid == 0) continue;
            // Joins the previous column's high point to this column's low point; the oldest column
            // is not used as a starting point.
            if (previous != store.oldest) {
                const TColumnPosition& q = previous->positions[s];
                Line(q.b, q.d, p.a, p.c, c.colourSet, 2);
            }
            // The stroke from low to high shows the spread of values within one column.
            Line(p.a, p.c, p.b, p.d, c.colourSet, 2);
        }
        // Labels come every 15°, from 360 down to 60. A column on a full minute uses the short
        // pattern, others the one for long times.
        if (counter % 60 == 0) {
            char16_t text[16] = {};
            FormatTimeStructW(text, std::size(text), current->timeOfDay.second == 0 ? shortPattern : longPattern,
                              current->timeOfDay);
            const float radius = static_cast<float>(Client.Height() + 6);
            const auto p = static_cast<uint16_t>(counter);
            DrawText(GuiPos(Client.Left + static_cast<int>(radius * Cos(p)),
                            Client.Bottom - (static_cast<int>(radius * Sin(p)) + 9)),
                     text, GuiColorSet(0, 245, GuiFill), &FontText16);
        }
        previous = current;
        current = store.After(const_cast<TMemoryColumn*>(current));
    }
}

// Points of the columns from the oldest (at 90°) forward, one position per
// column: up to the newest (not included), or with toNextFree up to the
// column before the next free one.
void CCircularChart::PointsFrom(TColumnStore& store, bool markValid, bool toNextFree) {
    if (store.oldest == nullptr) return;
    const TMemoryColumn* end = toNextFree ? store.next : store.newest;
    int position = kPositions - 1;
    for (TMemoryColumn* column = store.oldest; position >= 0; column = store.After(column), --position) {
        // When loading, the newest column is left without a point, matching DrawCurves, which
        // stops before it.
        if (!toNextFree && column == end) break;
        for (uint16_t j = 0; j < layout.channelCount; ++j) {
            const TChartChannel& c = channels[j];
            const int s = c.slot & 7;
            TColumnPosition& p = column->positions[s];
            // The low value goes to a (x) and c (y), the high value to b and d; DrawCurves relies
            // on this pairing.
            ValueToPoint(&c, column->values[s].low, column->values[s].status, &p.a, &p.c,
                         static_cast<uint16_t>(position));
            ValueToPoint(&c, column->values[s].high, column->values[s].status, &p.b, &p.d,
                         static_cast<uint16_t>(position));
            // A column counts as valid unless all three low status bits are set. Without markValid
            // the flags from an earlier pass stay as they are.
            if (markValid) p.valid = (column->values[s].status & 7) != 7 ? 1 : 0;
        }
        if (column == store.newest || (toNextFree && store.After(column) == end)) break;
    }
}

void CCircularChart::OnColumnsLoaded() {
    if (dispMemory != nullptr) PointsFrom(*dispMemory->GetColumnStore(), true, false);
}

void CCircularChart::OnTimeMark() {
    if (dispMemory == nullptr) return;
    TColumnStore& store = *dispMemory->GetColumnStore();
    if (store.oldest == nullptr) return;
    // Stops at the newest column, so a short store is never run past its end. After a full turn
    // the column that stood at position 300 (75°) is the oldest, and PointsFrom moves it to 360
    // (90°).
    for (int i = 0; i < kTurn && store.oldest != store.newest; ++i) store.oldest = store.After(store.oldest);
    PointsFrom(store, false, true);
}
