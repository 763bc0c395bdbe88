#pragma once
// The segment display (TNumBargraph): one LED-style character cell of 17
// segments (a digit frame of six, eight stacked inner bars, a decimal point
// and two dots), lit by a bit mask. The shapes follow from a few sizes in
// one of three layouts, optionally slanted; the control draws itself into a
// picture of its own size. No form of the program creates it.

#include <array>
#include <cstdint>
#include <string>

#include "shell/RgbImage.hpp"

namespace shell {

enum class TDigitTyp : std::uint8_t { nld_Links = 0, nld_Mitte = 1, nld_Versetzt = 2 };

// A segment's shape: n + 1 points of a polygon, or for the dots the two
// corners of the ellipse's box in points 0 and 1.
struct TSegmentPos {
    int n = 0;
    std::array<TPoint, 6> p{};
};

class TNumBargraph {
public:
    static constexpr int kSegments = 17;

    TNumBargraph();

    // Properties; a setter stores only a new value. Colours repaint; sizes
    // and the layout recompute the shapes and repaint; the cut does so only
    // in nld_Versetzt (elsewhere it is only stored).
    Rgb ColorBackground() const { return colorBackground; }
    Rgb ColorActiveSegment() const { return colorActive; }
    Rgb ColorDeactiveSegment() const { return colorDeactive; }
    int DigitHeight() const { return digitHeight; }
    int DigitWidth() const { return digitWidth; }
    int ItalicOffset() const { return italicOffset; }
    TDigitTyp DigitTyp() const { return digitTyp; }
    int SegmentWidth() const { return segmentWidth; }
    int SegmentSeparation() const { return segmentSeparation; }
    int SpacingHorizontal() const { return spacingHorizontal; }
    int FrameWidth() const { return frameWidth; }
    int SpacingVertical() const { return spacingVertical; }
    int DecimalSeparation() const { return decimalSeparation; }
    int SegmentCut() const { return segmentCut; }
    void SetColorBackground(Rgb value);
    void SetColorActiveSegment(Rgb value);
    void SetColorDeactiveSegment(Rgb value);
    void SetDigitHeight(int value);
    void SetDigitWidth(int value);
    void SetItalicOffset(int value);
    void SetDigitTyp(TDigitTyp value);
    void SetSegmentWidth(int value);
    void SetSegmentSeparation(int value);
    void SetSpacingHorizontal(int value);
    void SetFrameWidth(int value);
    void SetSpacingVertical(int value);
    void SetDecimalSeparation(int value);
    void SetSegmentCut(int value);

    // Stores the mask (bit i lights segment i), draws at once, returns 1.
    int SetSegments(std::uint32_t mask);
    std::uint32_t Segments() const { return mask; }
    // The text and value side keeps nothing and draws nothing.
    int SetFText(const std::string&) { return 1; }
    int SetText(const std::string&) { return 1; }
    int SetValue(double) { return 1; }

    void Paint();

    int Left() const { return 10; }
    int Top() const { return 10; }
    int Width() const { return width; }
    int Height() const { return height; }
    const TSegmentPos& Segment(int i) const { return segments.at(static_cast<std::size_t>(i)); }
    // The control as last drawn.
    const RgbImage& Picture() const { return picture; }

    // The shapes of segment 4 of a layout, before slant and margins (the
    // others follow from it by mirroring).
    static TSegmentPos Segment4(TDigitTyp layout, int segmentWidth, int separation, int digitHeight, int cut);

private:
    void BerechneSegmentPositionen();
    void SetSegmentVertical();
    void SegmentPositionenDecimalpoint();
    TSegmentPos SpiegelnYAchse(const TSegmentPos& segment) const;
    TSegmentPos SpiegelnXAchse(const TSegmentPos& segment) const;
    void DrawSegment(RgbImage& image, int i) const;
    void Recompute();
    void SetColour(Rgb& field, Rgb value);
    template <class T>
    void SetSize(T& field, T value);

    Rgb colorBackground{0, 0, 0};
    Rgb colorActive{255, 0, 0};
    Rgb colorDeactive{128, 0, 0};
    int digitHeight = 50, digitWidth = 35, italicOffset = 10;
    TDigitTyp digitTyp = TDigitTyp::nld_Versetzt;
    int segmentWidth = 6, segmentSeparation = 2, spacingHorizontal = 2, frameWidth = 5, spacingVertical = 5;
    int decimalSeparation = 5, segmentCut = 2;

    std::uint32_t mask = 0;
    std::array<TSegmentPos, kSegments> segments{};
    int width = 0, height = 0, innerWidth = 0, innerHeight = 0;
    RgbImage picture;
};

}  // namespace shell
