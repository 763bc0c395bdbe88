#pragma once
// The shell's own small picture with 24-bit colours, for the graphic
// components that draw themselves (the segment display, the colour LCD).
// Rectangles and ellipse boxes exclude their right and bottom edges; a
// polygon is filled and outlined in one colour; everything is clipped to the
// picture.

#include <cstdint>
#include <string>
#include <vector>

namespace shell {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct TPoint {
    int x = 0, y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

class RgbImage {
public:
    RgbImage() = default;
    RgbImage(int width, int height, Rgb fill = {});

    int Width() const { return width; }
    int Height() const { return height; }
    // The picture at a new size, filled with one colour.
    void Resize(int newWidth, int newHeight, Rgb fill = {});

    // A pixel inside the picture (anything else is a programming error).
    Rgb Pixel(int x, int y) const;
    void SetPixel(int x, int y, Rgb colour);

    void FillRect(int left, int top, int right, int bottom, Rgb colour);
    // The polygon through the points, closed, filled and outlined.
    void Polygon(const TPoint* points, int count, Rgb colour);
    // The ellipse inside the box, filled and outlined.
    void Ellipse(int left, int top, int right, int bottom, Rgb colour);
    // The source with its top left corner at (x, y).
    void Draw(const RgbImage& source, int x, int y);
    // The source stretched into the rectangle, each source pixel a block.
    void StretchDraw(const RgbImage& source, int left, int top, int right, int bottom);

    // The picture as a binary PPM file.
    std::string Ppm() const;

private:
    void Line(TPoint from, TPoint to, Rgb colour);

    int width = 0, height = 0;
    std::vector<Rgb> pixels;  // row after row from the top left
};

}  // namespace shell
