// Shape drawing of GuiScreen: polygons with solid or pattern fill, circles,
// ellipses, dashed lines, arcs and filled pies.
#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "gui-toolkit/GuiLib.hpp"
#include "gui-toolkit/GuiLineWalk.hpp"
#include "gui-toolkit/GuiScreen.hpp"

using namespace GuiStatus;

namespace {
// Turns polygons, dashed lines, circles, ellipses, arcs and pies into pixels and horizontal spans
// with integer arithmetic. The public methods find the visible pieces and run a worker for each.
// Shared walks such as ScanConvert, WalkDisc and WalkEllipse work out the geometry and pass points
// or spans to a callback, which clips where needed and draws. Edge is one side of a polygon, which
// ScanConvert steps down row by row. Arcs and pies select their part of the circle by octant
// rules, and a filled pie gathers its rows in spanBuffer, which exists only while Arc runs.
struct Edge {
    Edge* next = nullptr;
    int32_t x = 0;
    int32_t yStart = 0;
    int32_t step = 0;
    int32_t sign = 0;
    // Stays between -dy + 1 and 0 from row to row; a value above 0 means that x owes one more
    // pixel.
    int32_t error = 0;
    int32_t remainder = 0;
    int32_t dy = 0;
    int32_t left = 0;  // scanlines left

    // Needs height above 0, because it divides by it. The x of each row is the true crossing
    // rounded up. With dx 7 and height 3, step is 2 and remainder 1, so x runs 0, 3, 5, 7.
    void Init(int ux, int uy, int dx, int height) {
        const int adx = std::abs(dx);
        x = ux;
        yStart = uy;
        dy = height;
        sign = dx < 1 ? -1 : 1;
        step = height < adx ? (adx / height) * sign : 0;
        // The lower start makes a leftward edge round up as well: dx -7 over height 3 gives x 0,
        // -2, -4, -7. Equal rounding on both sides keeps polygons that share an edge from
        // overlapping or leaving a gap.
        error = dx < 0 ? -height + 1 : 0;
        remainder = height < adx ? adx % height : adx;
        // The edge covers rows yStart to yStart + height - 1. Its lowest row belongs to the edge
        // that continues there, so a vertex is not counted twice.
        left = height;
    }
    void Advance() {
        x += step;
        error += remainder;
        if (error > 0) {
            x += sign;
            error -= dy;
        }
    }
};

// Octant rules of an arc from s to e degrees (0 ... 359).
void OctantRules(int s, int e, int rules[8]) {
    // Octants are 45 degrees each, so 30 to 100 degrees gives octant 0 rule 1 (from the start on),
    // octant 1 rule 2 (whole) and octant 2 rule 3 (up to the end). The rest keep 0 and draw
    // nothing. Angles outside 0 to 359 could index outside the array.
    const int os = (s / 45) % 8, oe = (e / 45) % 8;
    for (int k = 0; k < 8; ++k) rules[k] = 0;
    if (os == oe) {
        // The arc runs almost all the way round, as from 40 to 10 degrees: every octant is whole
        // except this one, where rule 5 leaves out the gap between end and start.
        if (e < s) {
            for (int k = 0; k < 8; ++k) rules[k] = 2;
            rules[os] = 5;
        } else {
            rules[os] = 4;
        }
        return;
    }
    rules[os] = 1;
    rules[oe] = 3;
    for (int k = (os + 1) % 8; k != oe; k = (k + 1) % 8) rules[k] = 2;
}

// Relies on along, sref and eref growing with the angle. Callers negate all three in octants where
// the coordinate falls as the angle rises.
bool Admitted(int rule, int along, int sref, int eref) {
    switch (rule) {
        case 1:
            return along >= sref;
        case 2:
            return true;
        case 3:
            return along <= eref;
        case 4:
            return sref <= along && along <= eref;
        case 5:
            return !(eref < along && along < sref);
        default:
            return false;
    }
}

int Normalise(int degrees) {
    // The remainder takes the sign of the dividend, so -30 stays -30 here and becomes 330 below,
    // while 360 becomes 0.
    degrees %= 360;
    return degrees < 0 ? degrees + 360 : degrees;
}
}  // namespace

// --- polygons ----------------------------------------------------------------

void GuiScreen::Polygon(GuiThing* thing, const GuiPos* points, int count, const GuiColorSet& colours, int width) {
    if (!Drawable(thing) || !points || count < 1) return;
    std::vector<GuiPos> closed;
    // The outline loop joins neighbouring points only, so an open list is copied and its first
    // point appended. The copy lives in this scope because points refers to its memory until the
    // end.
    if (!(points[0] == points[count - 1])) {
        closed.assign(points, points + count);
        closed.push_back(points[0]);
        points = closed.data();
        ++count;
    }
    // Starts inside out so that the points pull the edges to their own extent.
    GuiArea box(horizontalResolution, verticalResolution, 0, 0);
    for (int i = 0; i < count; ++i) {
        box.Left = std::min(box.Left, points[i].X);
        box.Top = std::min(box.Top, points[i].Y);
        box.Right = std::max(box.Right, points[i].X);
        box.Bottom = std::max(box.Bottom, points[i].Y);
    }
    if (colours.Flags & GuiFill) {
        PolygonFill(thing, box, points, count, colours.Fill);
        // An outline in the fill colour is skipped, as is one of width 0.
        if (colours.Line == colours.Fill || width == 0) return;
    } else if (colours.Flags & GuiPatternFill) {
        PatternPolygonFill(thing, box, points, count);
        if (width == 0) return;
    }
    for (int i = 0; i + 1 < count; ++i)
        Line(thing, points[i].X, points[i].Y, points[i + 1].X, points[i + 1].Y, colours, width);
}

void GuiScreen::PolygonFill(GuiThing* thing, const GuiArea& box, const GuiPos* points, int count, uint8_t colour) {
    if (!Drawable(thing)) return;
    GuiArea area = box;
    if (!ClipToInvalid(thing, area)) return;
    ForEachPiece(thing, area, [&](const GuiArea& piece) { ClippedPolygonFill(piece, points, count, colour); });
}

void GuiScreen::PatternPolygonFill(GuiThing* thing, const GuiArea& box, const GuiPos* points, int count) {
    if (!Drawable(thing)) return;
    GuiArea area = box;
    if (!ClipToInvalid(thing, area)) return;
    ForEachPiece(thing, area, [&](const GuiArea& piece) { ClippedPatternFill(piece, points, count); });
}

// Fills by the even-odd rule. Edges wait in table, sorted by first row, and move to active when
// their row comes; each pair of active edges bounds one span. A square from 0 to 10 fills rows 0
// to 9 and columns 0 to 9.
template <class Span>
void GuiScreen::ScanConvert(const GuiArea& clip, const GuiPos* points, int count, Span&& span) {
    if (count < 2) return;
    std::vector<Edge> storage;
    try {
        // Edges are linked by address, so the vector must not grow later. Each point yields at
        // most one edge, which makes count enough.
        storage.reserve(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        return;  // no edges, no fill
    }
    Edge* table = nullptr;
    GuiPos previous = points[count - 1];
    for (int i = 0; i < count; ++i) {
        GuiPos upper = previous, lower = points[i];
        previous = points[i];
        if (upper.Y > lower.Y) std::swap(upper, lower);
        const int height = lower.Y - upper.Y;
        // Horizontal sides bound no row and would make Init divide by zero. This also drops the
        // empty side that arises when the last point repeats the first.
        if (height == 0) continue;
        storage.emplace_back();
        Edge* edge = &storage.back();
        edge->Init(upper.X, upper.Y, lower.X - upper.X, height);
        Edge** link = &table;
        // Sorted by first row and then by x, so that the loop below needs to look only at the head
        // of the table.
        while (*link && !((*link)->yStart > edge->yStart || ((*link)->yStart == edge->yStart && (*link)->x >= edge->x)))
            link = &(*link)->next;
        edge->next = *link;
        *link = edge;
    }
    if (!table) return;
    Edge* active = nullptr;
    // Begins at the top edge even when that lies above the clip, because x is found by stepping
    // through the rows; only the drawing waits for clip.Top.
    for (int y = table->yStart; (table || active) && y <= clip.Bottom; ++y) {
        while (table && table->yStart == y) {
            Edge* edge = table;
            table = table->next;
            Edge** link = &active;
            while (*link && (*link)->x < edge->x) link = &(*link)->next;
            edge->next = *link;
            *link = edge;
        }
        if (y >= clip.Top) {
            for (Edge* first = active; first && first->next; first = first->next->next) {
                const int left = std::max<int>(first->x, clip.Left);
                // The right edge is exclusive, hence the minus one. Two edges that meet in a
                // vertex give an empty span there.
                const int right = std::min<int>(first->next->x - 1, clip.Right);
                if (left <= right) span(left, right, y);
            }
        }
        for (Edge** link = &active; *link;) {
            Edge* edge = *link;
            // A finished edge leaves before the next row adds its successor, which keeps the
            // number of active edges even for a closed polygon.
            if (--edge->left == 0) {
                *link = edge->next;
            } else {
                edge->Advance();
                link = &edge->next;
            }
        }
        // Edges can cross while stepping, so neighbours are swapped until the list is in order
        // again. Both the pairing and the insertion on the next row rely on that order.
        for (bool swapped = true; swapped;) {
            swapped = false;
            for (Edge** link = &active; *link && (*link)->next; link = &(*link)->next) {
                Edge* a = *link;
                Edge* b = a->next;
                if (b->x < a->x) {
                    a->next = b->next;
                    b->next = a;
                    *link = b;
                    swapped = true;
                }
            }
        }
    }
}

void GuiScreen::ClippedPolygonFill(const GuiArea& clip, const GuiPos* points, int count, uint8_t colour) {
    ScanConvert(clip, points, count, [&](int left, int right, int y) { HorizontalLine(left, right, y, colour, 1); });
}

void GuiScreen::ClippedPatternFill(const GuiArea& clip, const GuiPos* points, int count) {
    const GuiBitmap* pattern = patternBitmap;
    // Besides having nothing to draw, a pattern with a zero side would cause a division by zero
    // below.
    if (!pattern || pattern->Width == 0 || pattern->Height == 0) return;
    ScanConvert(clip, points, count, [&](int left, int right, int y) {
        // Tiles are laid out from the top left corner of clip. With clip.Left 10, tile width 8 and
        // left 27, the first tile starts at 10 + 2 * 8 = 26, and the clip passed on hides its
        // first column. ScanConvert keeps left and y at or beyond the clip's corner, so the
        // divisions never see a negative number.
        const int ty = clip.Top + ((y - clip.Top) / pattern->Height) * pattern->Height;
        for (int tx = clip.Left + ((left - clip.Left) / pattern->Width) * pattern->Width; tx <= right;
             tx += pattern->Width)
            ClippedBitmap(GuiPos(tx, ty), pattern, GuiArea(left, y, right, y));
    });
}

// --- dashed lines --------------------------------------------------------------

void GuiScreen::PatternLine(GuiThing* thing, int x1, int y1, int x2, int y2, const GuiColorSet& colours, int width,
                            uint32_t pattern) {
    if (!thing) return;
    GuiArea box(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
    if (!ClipToInvalid(thing, box)) return;
    ForEachPiece(thing, box,
                 [&](const GuiArea& piece) { ClippedPatternLine(x1, y1, x2, y2, piece, colours, width, pattern); });
}

void GuiScreen::ClippedPatternLine(int x1, int y1, int x2, int y2, const GuiArea& clip, const GuiColorSet& colours,
                                   int width, uint32_t pattern) {
    const int half = width / 2;
    const uint8_t colour = colours.Line;
    // Starting at 1 makes the first step wrap to the top bit, so the pattern is read from bit 31
    // down to bit 0 and then repeats.
    uint32_t mask = 1;
    GuiWalkLineFromBothEnds(x1, y1, x2, y2, [&](int ax, int ay, int bx, int by, bool steep) {
        // The mask moves once per step, also where nothing is drawn, and both points of the step
        // share the bit.
        mask = mask == 1 ? 0x80000000u : mask >> 1;
        if (!(pattern & mask)) return;
        // Thickness goes sideways in x for a steep line and in y for a flat one. Half is rounded
        // down, so width 1 gives one pixel and widths 2 and 3 both give three.
        for (int k = -half; k <= half; ++k) {
            PlotClipped(steep ? ax + k : ax, steep ? ay : ay + k, colour, clip);
            PlotClipped(steep ? bx + k : bx, steep ? by : by + k, colour, clip);
        }
    });
}

// --- circles -------------------------------------------------------------------

void GuiScreen::Circle(GuiThing* thing, int x, int y, int r, const GuiColorSet& colours, int width) {
    if (!thing || r < 1 || !Drawable(thing)) return;
    const GuiArea full(x - r, y - r, x + r, y + r);
    GuiArea box = full;
    if (!ClipToInvalid(thing, box)) return;
    if (bitmapMode) {
        // Without clipping, pixels are written with no test, so the full box and not just its
        // visible part must fit.
        if (box.Contains(full))
            UnclippedCircle(x, y, r, colours, width);
        else
            ClippedCircle(box, x, y, r, colours, width);
        return;
    }
    GuiThing* owner = ViewportOwner(thing);
    if (!owner) return;
    for (GuiViewport* v = owner->Viewports; v; v = v->Next) {
        if (v->Area.Contains(box)) {
            if (box.Contains(full))
                UnclippedCircle(x, y, r, colours, width);
            else
                ClippedCircle(box, x, y, r, colours, width);
            return;
        }
        if (v->Area.Overlaps(box)) ClippedCircle(GuiArea::Intersection(v->Area, box), x, y, r, colours, width);
    }
}

void GuiScreen::ClippedCircle(const GuiArea& clip, int x, int y, int r, const GuiColorSet& colours, int width) {
    if (colours.Flags & GuiFill) {
        if (width != 0 && colours.Line != colours.Fill) {
            // The outline is what remains visible of a larger disc: with r 10 and width 3, a disc
            // of radius 10 in the line colour is covered by one of radius 7 in the fill colour. If
            // no inner radius of at least 1 is left, the line colour fills the circle.
            ClippedDisc(clip, x, y, r, colours.Line);
            if (r - width >= 1) ClippedDisc(clip, x, y, r - width, colours.Fill);
        } else {
            ClippedDisc(clip, x, y, r, colours.Fill);
        }
    } else {
        ClippedRing(clip, x, y, r, colours.Line, width);
    }
}

void GuiScreen::UnclippedCircle(int x, int y, int r, const GuiColorSet& colours, int width) {
    if (colours.Flags & GuiFill) {
        if (width != 0 && colours.Line != colours.Fill) {
            Disc(x, y, r, colours.Line);
            if (r - width >= 1) Disc(x, y, r - width, colours.Fill);
        } else {
            Disc(x, y, r, colours.Fill);
        }
    } else {
        Ring(x, y, r, colours.Line, width);
    }
}

namespace {
// The rows of a filled circle: span(row, left, right), in doubled coordinates
// so that every row is met.
template <class Span>
void WalkDisc(int cx, int cy, int r, Span&& span) {
    // E equals X * X + Y * Y - 4 * r * r - 2 * r throughout, and Y drops when E reaches 0. With r
    // 3, rows 3 above and below the centre get half-width 1, rows 2 away get 2, and the three
    // middle rows get 3.
    int X = 0, Y = 2 * r, E = -2 * r;
    while (X <= Y) {
        // Only an even X stands for a whole pixel. Rows may be sent more than once with growing
        // width, so the callback must tolerate repeats.
        if ((X & 1) == 0) {
            const int x = X / 2, y = Y / 2;
            span(cy + y, cx - x, cx + x);
            span(cy - y, cx - x, cx + x);
            span(cy + x, cx - y, cx + y);
            span(cy - x, cx - y, cx + y);
        }
        E += X;
        ++X;
        E += X;
        if (E >= 0) {
            E -= Y;
            --Y;
            E -= Y;
        }
    }
}
}  // namespace

void GuiScreen::ClippedDisc(const GuiArea& clip, int cx, int cy, int r, uint8_t colour) {
    WalkDisc(cx, cy, r, [&](int row, int left, int right) {
        if (row < clip.Top || row > clip.Bottom) return;
        left = std::max<int>(left, clip.Left);
        right = std::min<int>(right, clip.Right);
        if (left <= right) HorizontalLine(left, right, row, colour, 1);
    });
}

void GuiScreen::Disc(int cx, int cy, int r, uint8_t colour) {
    WalkDisc(cx, cy, r, [&](int row, int left, int right) { HorizontalLine(left, right, row, colour, 1); });
}

namespace {
// Walks one eighth of the outline and mirrors it into all eight octants, with a run of width
// pixels towards the centre at each point. A width of 0 or less plots nothing. Points can repeat,
// so plot must give the same result when called twice.
template <class Plot>
void WalkRing(int cx, int cy, int r, int width, Plot&& plot) {
    // Runs go inwards; longer than the radius they would leave the circle's box.
    width = std::min(width, r + 1);
    int X = 0, Y = 2 * r, E = -2 * r;
    while (X <= Y) {
        const int x = X / 2, y = Y / 2;
        for (int k = 0; k < width; ++k) {
            plot(cx + x, cy + y - k);
            plot(cx + x, cy - y + k);
            plot(cx - x, cy - y + k);
            plot(cx - x, cy + y - k);
            plot(cx + y - k, cy + x);
            plot(cx + y - k, cy - x);
            plot(cx - y + k, cy - x);
            plot(cx - y + k, cy + x);
        }
        E += X;
        ++X;
        if (E >= 0) {
            E -= Y;
            --Y;
        }
    }
}
}  // namespace

void GuiScreen::ClippedRing(const GuiArea& clip, int cx, int cy, int r, uint8_t colour, int width) {
    WalkRing(cx, cy, r, width, [&](int x, int y) { PlotClipped(x, y, colour, clip); });
}

void GuiScreen::Ring(int cx, int cy, int r, uint8_t colour, int width) {
    WalkRing(cx, cy, r, width, [&](int x, int y) { PutSurfacePixel(x, y, colour); });
}

// --- ellipses ------------------------------------------------------------------

namespace {
// Both regions of an ellipse outline with semi-axes b (x) and a (y).
template <class Point>
void WalkEllipse(int64_t a, int64_t b, Point&& point) {
    // The products grow with the cube of the size: with a and b both 1100, B * Y starts at
    // 2,662,000,000, which is too large for 32 bits.
    const int64_t A = a * a, B = b * b;
    int64_t X = 0, Y = 2 * a, E = 0;
    // The first part starts at the end of the vertical axis and steps x, as long as the outline is
    // flatter than 45 degrees; the second starts at the end of the horizontal axis and steps y.
    // Each part thus moves along the direction that leaves no holes. E is A * X * X + B * Y * Y -
    // 4 * A * B, positive outside the curve.
    while (A * X <= B * Y) {
        point(static_cast<int>(X / 2), static_cast<int>((Y + 1) / 2));
        E += A * X;
        ++X;
        E += A * X;
        if (E >= 1) {
            E -= B * Y;
            --Y;
            E -= B * Y;
        }
    }
    E = 0;
    Y = 0;
    X = 2 * b;
    while (A * X >= B * Y) {
        point(static_cast<int>(X / 2), static_cast<int>((Y + 1) / 2));
        E += B * Y;
        ++Y;
        E += B * Y;
        if (E >= 1) {
            E -= A * X;
            --X;
            E -= A * X;
        }
    }
}
}  // namespace

void GuiScreen::Ellipse(GuiThing* thing, const GuiArea& area, const GuiColorSet& colours, int width) {
    if (!Drawable(thing)) return;
    if (bitmapMode) {
        if (bitmapArea.Contains(area))
            UnclippedEllipse(area, colours, width);
        else
            ClippedEllipse(area, colours, width, bitmapArea);
        return;
    }
    GuiThing* owner = ViewportOwner(thing);
    if (!owner) return;
    for (GuiViewport* v = owner->Viewports; v; v = v->Next) {
        if (!v->Area.Overlaps(owner->Clip)) continue;
        // The direct path below writes unchecked pixels, so a viewport is first cut to the owner's
        // Clip and to the surface.
        GuiArea clip = GuiArea::Intersection(v->Area, owner->Clip);
        clip.Intersect(SurfaceArea());
        if (clip.IsEmpty()) continue;
        if (clip.Contains(area)) {
            UnclippedEllipse(area, colours, width);
            return;
        }
        ClippedEllipse(area, colours, width, clip);
    }
}

void GuiScreen::EllipseSpans(const GuiArea& area, int32_t* spans) {
    const int rowsCount = area.Height();
    for (int i = 0; i < rowsCount; ++i) {
        // Left beyond right marks a row without points; the callers' test of left <= right then
        // skips it.
        spans[2 * i] = horizontalResolution;
        spans[2 * i + 1] = 0;
    }
    const int a = (area.Height() - 1) / 2, b = (area.Width() - 1) / 2;
    if (a < 2 || b < 2) return;
    const int cx = (area.Left + area.Right) / 2, cy = (area.Top + area.Bottom) / 2;
    WalkEllipse(a, b, [&](int px, int py) {
        for (int row : {cy - py, cy + py}) {
            if (row < area.Top || row > area.Bottom) continue;
            int32_t* pair = spans + 2 * (row - area.Top);
            // A row can receive several outline points, and the widest pair is kept.
            pair[0] = std::min(pair[0], cx - px);
            pair[1] = std::max(pair[1], cx + px);
        }
    });
}

// Draws width nested outlines, each with both semi-axes one pixel shorter, and then fills what is
// left inside. An area of 21 by 11 pixels has b 10 and a 5; with width 2 the outlines use 10 and
// 5, then 9 and 4. Areas with a semi-axis below 2 draw nothing.
template <class Plot, class Span>
void GuiScreen::DrawEllipse(const GuiArea& area, const GuiColorSet& colours, int width, Plot&& plot, Span&& span) {
    int a = (area.Height() - 1) / 2, b = (area.Width() - 1) / 2;
    if (a < 2 || b < 2) return;
    const int cx = (area.Left + area.Right) / 2, cy = (area.Top + area.Bottom) / 2;
    for (int k = 1; k <= width; ++k) {
        WalkEllipse(a, b, [&](int px, int py) {
            plot(cx + px, cy + py);
            plot(cx + px, cy - py);
            plot(cx - px, cy - py);
            plot(cx - px, cy + py);
        });
        --a;
        --b;
        // The outline has used up the shape, so no fill is left to do. Going on would also hang:
        // with a semi-axis of 0, one loop in WalkEllipse compares 0 with 0 for ever.
        if (a == 0 || b == 0) return;
    }
    if (!(colours.Flags & GuiFill)) return;
    GuiArea inner = area;
    inner.Shrink(width);
    std::vector<int32_t> spans(static_cast<size_t>(inner.Height()) * 2);
    EllipseSpans(inner, spans.data());
    for (int y = inner.Top; y <= inner.Bottom; ++y) {
        const int32_t* pair = spans.data() + 2 * (y - inner.Top);
        span(y, static_cast<int>(pair[0]), static_cast<int>(pair[1]));
    }
}

void GuiScreen::ClippedEllipse(const GuiArea& area, const GuiColorSet& colours, int width, const GuiArea& givenClip) {
    // PlotClipped trusts its clip, so the area is cut to the surface here whatever the caller
    // passed.
    const GuiArea clip = GuiArea::Intersection(givenClip, SurfaceArea());
    DrawEllipse(
        area, colours, width, [&](int x, int y) { PlotClipped(x, y, colours.Line, clip); },
        [&](int y, int left, int right) {
            if (y < clip.Top || y > clip.Bottom) return;
            left = std::max<int>(left, clip.Left);
            right = std::min<int>(right, clip.Right);
            if (left <= right) HorizontalLine(left, right, y, colours.Fill, 1);
        });
}

void GuiScreen::UnclippedEllipse(const GuiArea& area, const GuiColorSet& colours, int width) {
    DrawEllipse(
        area, colours, width, [&](int x, int y) { PutSurfacePixel(x, y, colours.Line); },
        [&](int y, int left, int right) {
            if (left <= right) HorizontalLine(left, right, y, colours.Fill, 1);
        });
}

// --- arcs and pies ---------------------------------------------------------------

void GuiScreen::Arc(GuiThing* thing, int x, int y, int r, int start, int end, GuiColorSet colours, int width) {
    if (!thing) return;
    // Ordered by the raw values before they are reduced to 0 to 359. So 350 to 370 becomes 350 to
    // 10 and crosses zero, while 350 to 10 is swapped and runs the long way from 10 to 350.
    if (end < start) std::swap(start, end);
    start = Normalise(start);
    end = Normalise(end);
    if (r - width / 2 < 1) r = 1;
    const bool fill = colours.Flags & GuiFill;
    if (fill) {
        // Rows are indexed by surface coordinate, so the buffer must reach the lower edge of a
        // bitmap that is taller than the screen.
        spanRows = std::max(verticalResolution, SurfaceArea().Bottom + 1);
        spanBuffer = new int32_t[static_cast<size_t>(spanRows) * 2];
    }
    auto worker = [&](const GuiArea& given) {
        const GuiArea clip = GuiArea::Intersection(given, SurfaceArea());
        if (clip.IsEmpty()) return;
        if (fill)
            ClippedPie(x, y, r, start, end, colours, clip);
        else
            ClippedArc(x, y, r, start, end, colours.Line, width, clip);
    };
    // These cases have just one piece, the thing's own Clip; otherwise the worker runs once per
    // viewport and uses the same span buffer each time.
    if (bitmapMode || thing->HasStatus(TopLayer)) {
        worker(thing->Clip);
    } else if (GuiThing* owner = ViewportOwner(thing)) {
        for (GuiViewport* v = owner->Viewports; v; v = v->Next) worker(v->Area);
    }
    // Deleting null is harmless when nothing was filled. The pointer and row count are cleared so
    // that no later call uses the freed memory.
    delete[] spanBuffer;
    spanBuffer = nullptr;
    spanRows = 0;
}

void GuiScreen::ArcPoint(int px, int py, int along, int rule, uint8_t colour, int sref, int eref, const GuiArea& clip) {
    if (Admitted(rule, along, sref, eref)) PlotClipped(px, py, colour, clip);
}

void GuiScreen::ClippedArc(int x, int y, int r, int s, int e, uint8_t colour, int width, const GuiArea& clip) {
    int rules[8];
    OctantRules(s, e, rules);
    int32_t sinS, cosS, sinE, cosE;
    GuiSinCos(s, &sinS, &cosS);
    GuiSinCos(e, &sinE, &cosE);
    // Divides by 1024 because sine and cosine come scaled by that factor. The y references are
    // mirrored about the centre to match the along values below: for y 100, r 50 and a sine of
    // 512, sy is 125, so in a starting octant 0 px 30 (along 130) is drawn and px 20 (along 120)
    // is not.
    const int sx = x + r * cosS / 1024, ex = x + r * cosE / 1024;
    const int sy = y + r * sinS / 1024, ey = y + r * sinE / 1024;
    // Thickness grows outwards: r 20 and width 3 draw radii 20, 21 and 22. A width of 0 still
    // draws one line.
    for (int R = r; R < r + std::max(width, 1); ++R) {
        int X = 0, Y = 2 * R, E = -2 * R;
        while (X <= Y) {
            const int px = X / 2, py = Y / 2;
            ArcPoint(x + px, y - py, -px - x, rules[1], colour, -sx, -ex, clip);
            ArcPoint(x + px, y + py, px + x, rules[6], colour, sx, ex, clip);
            ArcPoint(x - px, y - py, px - x, rules[2], colour, -sx, -ex, clip);
            ArcPoint(x - px, y + py, x - px, rules[5], colour, sx, ex, clip);
            ArcPoint(x + py, y - px, px + y, rules[0], colour, sy, ey, clip);
            ArcPoint(x + py, y + px, y - px, rules[7], colour, sy, ey, clip);
            ArcPoint(x - py, y - px, -px - y, rules[3], colour, -sy, -ey, clip);
            ArcPoint(x - py, y + px, px - y, rules[4], colour, -sy, -ey, clip);
            E += X;
            ++X;
            E += X;
            if (E >= 0) {
                E -= Y;
                --Y;
                E -= Y;
            }
        }
    }
}

void GuiScreen::RecordSpan(int x, int y) {
    // The circle may reach above or below the surface; such rows would fall outside the buffer.
    if (y < 0 || y >= spanRows) return;
    int32_t* pair = spanBuffer + 2 * y;
    pair[0] = std::min(pair[0], x);
    pair[1] = std::max(pair[1], x);
    spanLowest = std::min(spanLowest, y);
    spanHighest = std::max(spanHighest, y);
}

void GuiScreen::PiePoint(int px, int py, int along, int rule, int sref, int eref) {
    if (Admitted(rule, along, sref, eref)) RecordSpan(px, py);
}

void GuiScreen::PieEdge(int x1, int y1, int x2, int y2, const GuiArea& clip) {
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    const int sy = y2 < y1 ? -1 : 1;
    // Only rows are tested, since the columns are cut to the clip when the span is drawn.
    auto record = [&](int x, int y) {
        if (y >= clip.Top && y <= clip.Bottom) RecordSpan(x, y);
    };
    int x = x1, y = y1, e = 0;
    if (dx <= dy) {
        // Both ends are the same point here. The loop below steps before it compares, so it would
        // run past y2 and not meet it.
        if (y1 == y2) return;
        // A steep edge gives one point per row and stops before row y2, which gets no point from
        // this branch.
        for (;;) {
            if (e >= dy) {
                e -= dy;
                ++x;
            }
            record(x, y);
            y += sy;
            if (y == y2) break;
            e += dx;
        }
    } else {
        while (x <= x2) {
            if (e >= dx) {
                e -= dx;
                y += sy;
            }
            record(x, y);
            ++x;
            e += dy;
        }
    }
}

// Moves a rounded end point onto the pixels that the rim walk produces, so that the straight edges
// meet the rim. The offset is folded into one octant, the walk is run to the same short side, and
// the long side is corrected. With r 3 and offset 1, 2 the walk gives 3, so the point moves to 1,
// 3.
void GuiScreen::SnapToCircle(int cx, int cy, int r, int& px, int& py) {
    int dx = px - cx, dy = py - cy;
    const bool negX = dx < 0, negY = dy < 0;
    dx = std::abs(dx);
    dy = std::abs(dy);
    const bool swapped = dx > dy;
    if (swapped) std::swap(dx, dy);
    int X = 0, Y = 2 * r, E = -2 * r;
    while (!((X & 1) == 0 && X / 2 == dx) && X <= Y) {
        E += X;
        ++X;
        E += X;
        if (E >= 0) {
            E -= Y;
            --Y;
            E -= Y;
        }
    }
    const int c = Y / 2;
    if (c == dy) return;
    const int diff = c - dy;
    if (!swapped)
        py += negY ? -diff : diff;
    else
        px += negX ? -diff : diff;
}

void GuiScreen::ClippedPie(int x, int y, int r, int s, int e, const GuiColorSet& colours, const GuiArea& clip) {
    if (!spanBuffer) return;
    s = Normalise(s);
    e = Normalise(e);
    if (r < 1) r = 1;
    int sweep = e - s;
    if (sweep < 0) sweep += 360;
    const int requestedEnd = e;
    int passes = 1;
    // One left and right pair per row can describe only a sector without a notch, so a sweep above
    // 180 degrees is drawn in two passes. From 30 to 270 these are 30 to 210 and then 210 to 270.
    if (sweep > 180) {
        passes = 2;
        e = s + 180;
        if (e >= 360) e -= 360;
    }
    for (int pass = 0; pass < passes; ++pass) {
        // The second pass must not inherit spans from the first, nor one viewport from the one
        // before.
        for (int i = 0; i < spanRows; ++i) {
            spanBuffer[2 * i] = horizontalResolution;
            spanBuffer[2 * i + 1] = 0;
        }
        spanLowest = verticalResolution;
        spanHighest = 0;
        int rules[8];
        OctantRules(s, e, rules);
        int32_t sinS, cosS, sinE, cosE;
        GuiSinCos(s, &sinS, &cosS);
        GuiSinCos(e, &sinE, &cosE);
        int sx = x + r * cosS / 1024, ex = x + r * cosE / 1024;
        // Unlike in ClippedArc these are real screen positions, because the edges are drawn to
        // them. The along values of the side octants therefore have the opposite sign.
        int sy = y - r * sinS / 1024, ey = y - r * sinE / 1024;
        SnapToCircle(x, y, r, sx, sy);
        SnapToCircle(x, y, r, ex, ey);
        int X = 0, Y = 2 * r, E = -2 * r;
        while (X <= Y) {
            if ((X & 1) == 0) {
                const int px = X / 2, py = Y / 2;
                PiePoint(x + px, y - py, -px - x, rules[1], -sx, -ex);
                PiePoint(x + px, y + py, px + x, rules[6], sx, ex);
                PiePoint(x - px, y - py, px - x, rules[2], -sx, -ex);
                PiePoint(x - px, y + py, x - px, rules[5], sx, ex);
                PiePoint(x + py, y - px, px - y, rules[0], -sy, -ey);
                PiePoint(x + py, y + px, -px - y, rules[7], -sy, -ey);
                PiePoint(x - py, y - px, y - px, rules[3], sy, ey);
                PiePoint(x - py, y + px, px + y, rules[4], sy, ey);
            }
            E += X;
            ++X;
            E += X;
            if (E >= 0) {
                E -= Y;
                --Y;
                E -= Y;
            }
        }
        // The rim alone leaves rows open on the side of the centre; the two straight edges supply
        // the missing ends. Both must be recorded before any row is filled.
        PieEdge(x, y, ex, ey, clip);
        PieEdge(x, y, sx, sy, clip);
        const int first = std::max<int>(spanLowest, clip.Top), last = std::min<int>(spanHighest, clip.Bottom);
        for (int row = first; row <= last; ++row) {
            int32_t* pair = spanBuffer + 2 * row;
            // An inner row with a single recorded column takes the mean of its neighbours: 10 to
            // 20 above and 14 to 24 below give 12 to 22. The first and last rows are left alone,
            // as a neighbour there may lie outside the range.
            if (pair[0] == pair[1] && row != first && row != last) {
                pair[0] = (pair[-2] + pair[2]) / 2;
                pair[1] = (pair[-1] + pair[3]) / 2;
            }
            const int left = std::max<int>(pair[0], clip.Left), right = std::min<int>(pair[1], clip.Right);
            if (left <= right) HorizontalLine(left, right, row, colours.Fill, 1);
        }
        // The second pass begins where the first ended, so the two halves meet along the same
        // line.
        s = e;
        e = requestedEnd;
    }
}
