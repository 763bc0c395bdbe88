/*
 * Draws a dial whose needle, band and ticks are placed by a linear scale. SetValue limits and
 * stores the value, UpdateNeedle turns it into an angle and a tip point, and Draw paints from
 * those. Needle and ticks go through ValueToAngle and IntegerPoint, while band, outline and limit
 * markers use a table that covers just the quarter circle from left to top. Limit markers are
 * stored as finished points, so they have to be set again after the scale or the centre changes.
 */
#include "firmware/screens/CGuiFiniteDial.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "firmware/screens/CAnalogInstrument.hpp"
#include "gui-toolkit/GuiLib.hpp"
#include "gui-toolkit/GuiScreen.hpp"

namespace {
constexpr uint8_t kBlack = 0, kThinTick = 245, kOwnBackground = 7;

// Orders the corners, because the needle tip can lie on either side of its base.
GuiArea Spanned(GuiPos a, GuiPos b) {
    return GuiArea(std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y));
}
}  // namespace

CGuiFiniteDial::CGuiFiniteDial(const GuiArea& area, int32_t angleAtMin, int32_t angleAtMax, float minimum,
                               float maximum, uint16_t style)
    : CGuiThing(area, 0, (style & GuiFrame::Mask) ? style : static_cast<uint16_t>(style | GuiFrame::Flat)) {
    SetType(50);
    // The index counts quarter degrees, so a whole degree t is found at t * 4: 30 degrees is entry
    // 120 and 90 degrees is the last, 360.
    for (int k = 0; k <= 360; ++k) {
        const double radians = k / 4.0 * std::numbers::pi / 180.0;
        cosTable[k] = static_cast<float>(std::cos(radians));
        sinTable[k] = static_cast<float>(std::sin(radians));
    }
    // The computed cosine of 90 degrees is a tiny non-zero number; an exact zero keeps the top
    // point on the centre's column.
    cosTable[360] = 0.0f;
    if (!(style & kParentBackground)) AddStatus(0x8000);
    Colors[0] = kOwnBackground;
    InitClient();
    SetScale(angleAtMin, angleAtMax, minimum, maximum);
}

CGuiFiniteDial::~CGuiFiniteDial() { ClearLink(); }

void CGuiFiniteDial::ClearLink() {
    // The link is cleared before the instrument is told, so a call back into ClearLink would find
    // nothing left to do.
    if (CAnalogInstrument* item = link) {
        link = nullptr;
        item->ForgetDial(this);
    }
}

void CGuiFiniteDial::SetScale(int32_t angleAtMin, int32_t angleAtMax, float minimum, float maximum) {
    angleAtMinimum = angleAtMin;
    // Angles fall from minimum to maximum. Ends of 225 and 315 are kept as 225 and -45, a sweep of
    // 270 degrees through the top.
    angleAtMaximum = angleAtMin < angleAtMax ? angleAtMax - 360 : angleAtMax;
    scaleMinimum = minimum;
    scaleMaximum = maximum;
    value = minimum;
    UpdateNeedle();
}

// Unlike SetScale this keeps the value and does not move the needle; the new ends take effect at
// the next UpdateNeedle, which Draw also calls.
void CGuiFiniteDial::SetRange(float minimum, float maximum) {
    scaleMinimum = minimum;
    scaleMaximum = maximum;
}

void CGuiFiniteDial::SetCentre(int16_t x, int16_t y) { centre = GuiPos(x, y); }

void CGuiFiniteDial::SetArea(const GuiArea& area) { Full = Client = Clip = area; }

// A percentage of the radius; a figure outside 0 to 100 is ignored and the old length stays.
void CGuiFiniteDial::SetNeedleLength(int32_t percent) {
    if (percent >= 0 && percent <= 100) needleLength = percent;
}

void CGuiFiniteDial::SetTickLength(int32_t pixels) {
    if (pixels >= 0 && pixels <= 100) tickLength = pixels;
}

// Interpolates linearly between the end angles: with 180 to 0 degrees over a scale of 0 to 200, a
// value of 50 gives 180 - 50 * 180 / 200 = 135. The end tests come first, so a scale with equal
// ends returns before the division by its extent.
int32_t CGuiFiniteDial::ValueToAngle(float v) const {
    if (v >= scaleMaximum) return angleAtMaximum;
    if (v <= scaleMinimum || std::isnan(v)) return angleAtMinimum;
    const float angle = static_cast<float>(angleAtMinimum) - (v - scaleMinimum) *
                                                                 static_cast<float>(angleAtMinimum - angleAtMaximum) /
                                                                 (scaleMaximum - scaleMinimum);
    // A scale whose ends are no numbers gives no angle: the needle rests at
    // the minimum.
    if (!std::isfinite(angle)) return angleAtMinimum;
    return static_cast<int32_t>(std::clamp(angle, static_cast<float>(std::min(angleAtMinimum, angleAtMaximum)),
                                           static_cast<float>(std::max(angleAtMinimum, angleAtMaximum))));
}

void CGuiFiniteDial::UpdateNeedle() {
    base = centre;
    if (value >= scaleMaximum)
        needleAngle = angleAtMaximum;
    else if (value <= scaleMinimum)
        needleAngle = angleAtMinimum;
    else
        needleAngle = ValueToAngle(value);
    // Multiplying before the integer division keeps the precision: radius 80 at 75 percent gives
    // 60, where dividing first would give 0.
    tip = IntegerPoint(needleAngle, radius * needleLength / 100);
}

GuiPos CGuiFiniteDial::IntegerPoint(int32_t angle, int32_t distance) const {
    int32_t s = 0, c = 0;
    GuiSinCos(angle, &s, &c);
    // The shift by 10 takes out a factor of 1024 in the sine and cosine. Y is subtracted because
    // screen rows count downwards.
    return GuiPos(centre.X + ((c * distance) >> 10), centre.Y - ((s * distance) >> 10));
}

// Stores the value limited to the scale and redraws only when it changes. On a scale of 0 to 100,
// 130 is kept as 100, and a following 140 returns early.
void CGuiFiniteDial::SetValue(float v) {
    if (std::isnan(v)) return;  // no number: the needle stays where it is
    if (v < scaleMinimum && value == scaleMinimum) return;
    if (v == value) return;
    if (v > scaleMaximum && value == scaleMaximum) return;
    value = v < scaleMinimum ? scaleMinimum : v > scaleMaximum ? scaleMaximum : v;
    RedrawNeedle();
}

void CGuiFiniteDial::RedrawNeedle() {
    const GuiArea saved = Clip;
    // The old extent must be taken before UpdateNeedle overwrites tip and base; without it the old
    // needle would not be erased.
    const GuiArea before = Spanned(tip, base);
    UpdateNeedle();
    const GuiArea after = Spanned(tip, base);
    if (after == before) return;
    GuiArea area = before;
    area.Unite(after);
    // The margin covers the line's thickness, which reaches beyond the points: 3 is half of the
    // thick needle's 6.
    area.Grow((Style() & kThickNeedle) ? 3 : 2);
    lastNeedleArea = area;
    // Draw limits its painting to Clip, so narrowing it repaints just the needle's surroundings.
    // The saved clip is put back afterwards, whether or not anything was drawn.
    Clip = GuiArea::Intersection(saved, area);
    if (!Clip.IsEmpty() && GuiThing::Screen()) {
        Invalidate(Clip);
        Draw();
    }
    Clip = saved;
}

void CGuiFiniteDial::Draw() {
    if (!IsVisible()) return;
    ++drawCount;
    Invalidate(GuiArea::Intersection(Client, Clip));
    BeginDraw();
    const bool parentColour = (Style() & kParentBackground) && Parent();
    DrawFrame(parentColour ? Parent()->Colors[0] : Colors[0]);
    // The band is built from needleAngle, so this comes before it. Later steps paint over earlier
    // ones, which leaves the hub on top of the needle's foot.
    UpdateNeedle();
    DrawValueBand();
    DrawOutline();
    DrawLimitMarkers();
    if (Style() & kTicks) DrawTicks();
    DrawChildren();
    // The thin style wins if both are set; with neither, no needle line is drawn but the hub still
    // is.
    const int width = (Style() & kThinNeedle) ? 1 : (Style() & kThickNeedle) ? 6 : 0;
    if (width) Line(tip.X, tip.Y, base.X, base.Y, GuiColorSet(needleColour, needleColour, 0), width);
    if (GuiScreen* screen = GuiThing::Screen())
        screen->Circle(this, base.X, base.Y, hubRadius, GuiColorSet(hubColour, hubColour, GuiFill), 1);
    EndDraw();
}

// Here t counts degrees from the left end, 0, to the top, 90, unlike the needle's angle. Distance
// 100 at t = 30 lies 86 pixels left of the centre and 50 above it.
GuiPos CGuiFiniteDial::ScalePoint(float d, int t) const {
    const int k = std::clamp(t, 0, 90) * 4;
    return GuiPos(centre.X - static_cast<int>(d * cosTable[k]), centre.Y - static_cast<int>(d * sinTable[k]));
}

void CGuiFiniteDial::DrawValueBand() {
    // Converts the needle's angle to degrees from the left and stops at the top. An angle of 130
    // gives 50: corners at 0, 9 and so on to 45, then one more at 50.
    const int span = std::clamp(180 - needleAngle, 0, 90);
    if (span == 0) return;
    const int full = span / 9, rest = span % 9;
    std::vector<GuiPos> points;
    // Nineteen arcs, from radius - 1 to radius - 19 and each 2 wide, fill the ring between the two
    // outlines.
    for (int r = 0; r <= 18; ++r) {
        const float d = static_cast<float>(radius - r - 1);
        points.clear();
        for (int i = 0; i <= full; ++i) points.push_back(ScalePoint(d, 9 * i));
        if (rest != 0) points.push_back(ScalePoint(d, span));
        if (points.size() >= 2 && GuiThing::Screen())
            GuiThing::Screen()->PolyLine(this, points.data(), static_cast<int>(points.size()), scaleColour, 2);
    }
}

void CGuiFiniteDial::DrawOutline() {
    GuiPos points[11];
    for (float d : {static_cast<float>(radius), static_cast<float>(radius - 20)}) {
        // The same steps of 9 degrees as in the band, so the straight pieces of both run parallel.
        for (int i = 0; i <= 10; ++i) points[i] = ScalePoint(d, 9 * i);
        if (GuiThing::Screen()) GuiThing::Screen()->PolyLine(this, points, 11, GuiColorSet(kBlack, kBlack, 0), 2);
    }
}

void CGuiFiniteDial::SetLimitMarker(uint16_t k, double v, bool enabled) {
    if (k >= 4) return;
    limitEnabled[k] = enabled;
    if (!enabled) return;
    // A scale without extent or a value that is no number has no place for
    // a marker; one beyond the scale sits at its end.
    const float span = scaleMaximum - scaleMinimum;
    const float fraction = static_cast<float>(v - scaleMinimum) / span;
    if (!(scaleMaximum > scaleMinimum) || !std::isfinite(span) || std::isnan(fraction)) {
        limitEnabled[k] = 0;
        return;
    }
    // Whole degrees along the quarter circle: 50 on a scale of 0 to 200 is a fraction of 0.25, or
    // 22.5 degrees, cut to 22.
    const int t = static_cast<int>(std::clamp(fraction * 90.0f, 0.0f, 90.0f));
    const float R = static_cast<float>(radius), outer = static_cast<float>(radius + 8);
    limitMarkers[k][0] =
        GuiPos(static_cast<int>(centre.X - 2 - R * cosTable[t * 4]), static_cast<int>(centre.Y - R * sinTable[t * 4]));
    // The first corner touches the arc; these two lie 8 pixels further out, 2 degrees to either
    // side. At the ends they leave the table's range, so symmetry supplies the values: 92 degrees
    // uses the negated cosine of 88, and -2 the negated sine of 2.
    for (int corner = 1; corner <= 2; ++corner) {
        const int u = corner == 1 ? t + 2 : t - 2;
        float c = 0.0f, s = 0.0f;
        if (u > 90) {
            c = -cosTable[(180 - u) * 4];
            s = 1.0f;
        } else if (u < 0) {
            c = cosTable[-u * 4];
            s = -sinTable[-u * 4];
        } else {
            c = cosTable[u * 4];
            s = sinTable[u * 4];
        }
        limitMarkers[k][corner] =
            GuiPos(static_cast<int>(centre.X - 2 - outer * c), static_cast<int>(centre.Y - outer * s));
    }
}

void CGuiFiniteDial::DrawLimitMarkers() {
    const GuiColorSet black(kBlack, kBlack, 0);
    for (int k = 0; k < 4; ++k) {
        if (!limitEnabled[k]) continue;
        const GuiPos* m = limitMarkers[k];
        // The remainder leads the third side back to the first corner and closes the triangle.
        for (int i = 0; i < 3; ++i) Line(m[i].X, m[i].Y, m[(i + 1) % 3].X, m[(i + 1) % 3].Y, black, 1);
    }
}

// Ticks by index, so that no step (0, negative, not a number, or one too
// small to move the sum in single precision) keeps the loop from ending.
int CGuiFiniteDial::TickValues(float* out, int capacity) const {
    if (!(tickStep > 0.0f) || !std::isfinite(tickStep) || !(scaleMaximum > scaleMinimum)) return 0;
    int n = 0;
    for (int i = 0; i < kMaxTicks && n < capacity; ++i) {
        // Multiplying by the index avoids adding up rounding errors. From 0 to 10 in steps of 2.5
        // this yields five ticks, both ends included.
        const float v = scaleMinimum + static_cast<float>(i) * tickStep;
        if (!(v <= scaleMaximum)) break;
        out[n++] = v;
    }
    return n;
}

void CGuiFiniteDial::DrawTicks() {
    float values[kMaxTicks];
    const int n = TickValues(values, kMaxTicks);
    for (int i = 0; i < n; ++i) {
        const float v = values[i];
        const int32_t angle = ValueToAngle(v);
        const GuiPos outer = IntegerPoint(angle, radius - 2), inner = IntegerPoint(angle, radius - tickLength + 2);
        // An exact comparison, so the maximum is marked only if a step lands on it: 0 to 10 in
        // steps of 3 ends at 9 with a thin tick.
        const bool end = v == scaleMinimum || v == scaleMaximum;
        const uint8_t colour = end ? kBlack : kThinTick;
        Line(outer.X, outer.Y, inner.X, inner.Y, GuiColorSet(colour, colour, 0), end ? 2 : 1);
    }
}
