/*
 * Computes the 17 segment shapes of one display cell and paints them into a picture the object
 * keeps. A size or layout change runs the whole chain: the shapes and picture sizes are derived
 * afresh, then everything is redrawn. Colour and mask changes reuse the stored shapes and only
 * redraw. One side piece, segment 4, is the source of the frame, and the inner bars and dots are
 * placed from pieces computed before them, so the order of the steps matters.
 */
#include "shell/NumBargraph.hpp"

#include <algorithm>
#include <cassert>

namespace shell {

// Gives a new object its shapes and a picture with all segments unlit, before any setter is
// called.
TNumBargraph::TNumBargraph() { Recompute(); }

// The upper left piece, in pixels from the digit's corner. With the default sizes (S 6, P 2, H 50,
// Q 2) the offset layout gives (2,4), (5,7), (5,20), (2,23), (0,21), (0,6). Only that layout uses
// Q, and an unknown layout value falls into it too.
TSegmentPos TNumBargraph::Segment4(TDigitTyp layout, int S, int P, int H, int Q) {
    const int h = S / 2, hH = H / 2;
    switch (layout) {
        case TDigitTyp::nld_Links:
            return {4, {{{0, P}, {S - 1, P + S - 1}, {S - 1, hH - S + 1}, {P - 1, hH - P + 1}, {0, hH - 2 * P + 2}}}};
        case TDigitTyp::nld_Mitte:
            return {
                5,
                {{{h, h + P}, {S - 1, S + P - 1}, {S - 1, hH - S + 1}, {P, hH - P}, {0, hH - 2 * P}, {0, S + P - 1}}}};
        case TDigitTyp::nld_Versetzt:
        default:
            return {5,
                    {{{Q, Q + P},
                      {S - 1, S + P - 1},
                      {S - 1, hH - P - S + 1 + Q},
                      {Q, hH - P},
                      {0, hH - P - Q},
                      {0, 2 * Q + P}}}};
    }
}

// Swaps left and right within the digit. Pixels run from 0 to digitWidth - 1, hence the extra 1:
// at width 35, x 0 becomes 34.
TSegmentPos TNumBargraph::SpiegelnYAchse(const TSegmentPos& segment) const {
    TSegmentPos out = segment;
    for (TPoint& p : out.p) p.x = digitWidth - p.x - 1;
    return out;
}

TSegmentPos TNumBargraph::SpiegelnXAchse(const TSegmentPos& segment) const {
    TSegmentPos out = segment;
    for (TPoint& p : out.p) p.y = digitHeight - p.y - 1;
    return out;
}

void TNumBargraph::SetSegmentVertical() {
    const int S = segmentWidth, P = segmentSeparation, W = digitWidth;
    const int h = S / 2;
    // The x of the side piece's first point serves here as a depth: it sets how far down the bar's
    // tips lie, so that they match the layout (0, S / 2 or the cut). Segment 4 must therefore be
    // set, and not yet slanted.
    const int y0 = segments[4].p[0].x;
    const int a = S + P / 2, b = W - S - h - P;
    segments[5] = {5, {{{a, y0}, {a + h, y0 + h}, {b, y0 + h}, {b + h, y0}, {b, 0}, {a + h, 0}}}};
    segments[2] = SpiegelnXAchse(segments[5]);
    // Nine steps of this pitch make digitHeight - S, which is where the bottom bar starts, so the
    // eight inner bars are spread evenly between top and bottom. By default 6 + (50 - 60) / 9 =
    // 4.89, and nine steps give 44.
    const float pitch = static_cast<float>(S) + static_cast<float>(digitHeight - 10 * S) / 9.0f;
    for (int k = 0; k < 8; ++k) {
        TSegmentPos bar = segments[5];
        // Multiplied from the top bar each time and cut to whole pixels only at the end, so
        // rounding does not add up from bar to bar.
        for (TPoint& p : bar.p) p.y = static_cast<int>(static_cast<float>(p.y) + static_cast<float>(k + 1) * pitch);
        segments[static_cast<std::size_t>(6 + k)] = bar;
    }
}

void TNumBargraph::SegmentPositionenDecimalpoint() {
    const int S = segmentWidth, W = digitWidth, D = decimalSeparation, H = digitHeight;
    // The two upper dots take their height from the tips of bars 11 and 8 (by default 31 and 16),
    // so the bars must be placed first.
    const int y11 = segments[11].p[0].y, y8 = segments[8].p[0].y;
    segments[14] = {1, {{{W + D, H - S}, {W + D + S, H}}}};
    segments[15] = {1, {{{W + D, y11}, {W + D + S, y11 + S}}}};
    segments[16] = {1, {{{W + D, y8}, {W + D + S, y8 + S}}}};
}

void TNumBargraph::BerechneSegmentPositionen() {
    const int S = segmentWidth, H = digitHeight, I = italicOffset;
    // 1. Size.
    innerHeight = 2 * spacingVertical + H;
    // By default 4 + 35 + max(10, 5 + 6) = 50, and 60 with the frame on both sides.
    innerWidth = 2 * spacingHorizontal + digitWidth + std::max(I, decimalSeparation + S);
    height = innerHeight + 2 * frameWidth;
    width = innerWidth + 2 * frameWidth;
    // 2. The digit frame from segment 4.
    segments = {};
    segments[4] = Segment4(digitTyp, S, segmentSeparation, H, segmentCut);
    segments[0] = SpiegelnYAchse(segments[4]);
    segments[1] = SpiegelnXAchse(segments[0]);
    segments[3] = SpiegelnXAchse(segments[4]);
    // 3. The bars; 4. the dots.
    SetSegmentVertical();
    SegmentPositionenDecimalpoint();
    // 5. The slant: the top moves by I, the bottom not at all.
    if (I > 0) {
        assert(H >= 1 && "a slant needs a digit height of at least 1");
        // Done before the margins, because the shift depends on y within the digit: with offset 10
        // and height 50, y 0 moves by 10, y 25 by 5 and y 49 by 0.
        for (TSegmentPos& segment : segments)
            for (TPoint& p : segment.p)
                p.x += static_cast<int>(static_cast<float>(I) * static_cast<float>(H - p.y) / static_cast<float>(H));
    }
    // 6. The margins.
    for (TSegmentPos& segment : segments)
        for (TPoint& p : segment.p) {
            p.x += spacingHorizontal;
            p.y += spacingVertical;
        }
}

void TNumBargraph::Recompute() {
    BerechneSegmentPositionen();
    Paint();
}

void TNumBargraph::DrawSegment(RgbImage& image, int i) const {
    const TSegmentPos& segment = segments[static_cast<std::size_t>(i)];
    // Unlit segments are drawn as well, in their own colour. Mask bits above 16 have no effect.
    const Rgb colour = (mask >> i) & 1u ? colorActive : colorDeactive;
    if (i < 14)
        image.Polygon(segment.p.data(), segment.n + 1, colour);
    else
        image.Ellipse(segment.p[0].x, segment.p[0].y, segment.p[1].x, segment.p[1].y, colour);
}

void TNumBargraph::Paint() {
    picture.Resize(width, height, colorBackground);
    RgbImage inner(innerWidth, innerHeight, colorBackground);
    // Drawn in index order, so where shapes overlap the higher index stays on top.
    for (int i = 0; i < kSegments; ++i) DrawSegment(inner, i);
    picture.Draw(inner, frameWidth, frameWidth);
}

// Redraws even when the mask is unchanged, unlike the property setters.
int TNumBargraph::SetSegments(std::uint32_t value) {
    mask = value;
    Paint();
    return 1;
}

void TNumBargraph::SetColour(Rgb& field, Rgb value) {
    if (field == value) return;
    field = value;
    Paint();
}

// Serves both the int sizes and the layout enum; the new value must be stored before the shapes
// are derived from it.
template <class T>
void TNumBargraph::SetSize(T& field, T value) {
    if (field == value) return;
    field = value;
    Recompute();
}

void TNumBargraph::SetColorBackground(Rgb value) { SetColour(colorBackground, value); }
void TNumBargraph::SetColorActiveSegment(Rgb value) { SetColour(colorActive, value); }
void TNumBargraph::SetColorDeactiveSegment(Rgb value) { SetColour(colorDeactive, value); }
void TNumBargraph::SetDigitHeight(int value) { SetSize(digitHeight, value); }
void TNumBargraph::SetDigitWidth(int value) { SetSize(digitWidth, value); }
void TNumBargraph::SetItalicOffset(int value) { SetSize(italicOffset, value); }
void TNumBargraph::SetDigitTyp(TDigitTyp value) { SetSize(digitTyp, value); }
void TNumBargraph::SetSegmentWidth(int value) { SetSize(segmentWidth, value); }
void TNumBargraph::SetSegmentSeparation(int value) { SetSize(segmentSeparation, value); }
void TNumBargraph::SetSpacingHorizontal(int value) { SetSize(spacingHorizontal, value); }
void TNumBargraph::SetFrameWidth(int value) { SetSize(frameWidth, value); }
void TNumBargraph::SetSpacingVertical(int value) { SetSize(spacingVertical, value); }
void TNumBargraph::SetDecimalSeparation(int value) { SetSize(decimalSeparation, value); }

void TNumBargraph::SetSegmentCut(int value) {
    if (segmentCut == value) return;
    segmentCut = value;
    // In the other layouts the stored cut shows up once the layout is switched to nld_Versetzt,
    // since that recomputes from the current fields.
    if (digitTyp == TDigitTyp::nld_Versetzt) Recompute();
}

}  // namespace shell
