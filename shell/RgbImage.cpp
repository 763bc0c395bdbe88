/*
 * Draws simple shapes and copies of other pictures into a row-by-row pixel array and writes it out
 * as a PPM image. The drawing methods all end in SetPixel, which drops points outside the picture,
 * so shapes may reach over the edges. Resize keeps the array at exactly width times height
 * entries, which the index calculation in Pixel and SetPixel relies on.
 */
#include "shell/RgbImage.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>

namespace shell {

RgbImage::RgbImage(int w, int h, Rgb fill) { Resize(w, h, fill); }

// The old content is not kept: every pixel gets the fill colour. A negative size stops at the
// assert, or counts as 0 where asserts are compiled out.
void RgbImage::Resize(int newWidth, int newHeight, Rgb fill) {
    assert(newWidth >= 0 && newHeight >= 0);
    width = std::max(newWidth, 0);
    height = std::max(newHeight, 0);
    pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill);
}

// Unlike SetPixel, reading outside is a caller's error; with asserts compiled out it gives black.
Rgb RgbImage::Pixel(int x, int y) const {
    assert(x >= 0 && y >= 0 && x < width && y < height);
    if (x < 0 || y < 0 || x >= width || y >= height) return {};
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
}

void RgbImage::SetPixel(int x, int y, Rgb colour) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = colour;
}

// Clipping the bounds first keeps the loops short for a huge rectangle; one with its edges
// reversed draws nothing.
void RgbImage::FillRect(int left, int top, int right, int bottom, Rgb colour) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, width);
    bottom = std::min(bottom, height);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) SetPixel(x, y, colour);
}

void RgbImage::Line(TPoint from, TPoint to, Rgb colour) {
    // Every pixel of the line, both ends included.
    const int dx = std::abs(to.x - from.x), sx = from.x < to.x ? 1 : -1;
    const int dy = -std::abs(to.y - from.y), sy = from.y < to.y ? 1 : -1;
    // Bresenham's method: `error` tells which axis to step, with dy kept negative. From (0,0) to
    // (3,1), dx is 3, dy is -1 and error starts at 2, giving (0,0), (1,0), (2,1), (3,1).
    int error = dx + dy;
    for (TPoint p = from;;) {
        SetPixel(p.x, p.y, colour);
        if (p == to) break;
        // Taken once so that both tests see the same value; a diagonal step passes both.
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            p.x += sx;
        }
        if (twice <= dx) {
            error += dx;
            p.y += sy;
        }
    }
}

void RgbImage::Polygon(const TPoint* points, int count, Rgb colour) {
    if (count <= 0) return;
    // The inside by the even-odd rule at each pixel's centre, then the outline.
    int top = points[0].y, bottom = points[0].y;
    for (int i = 1; i < count; ++i) {
        top = std::min(top, points[i].y);
        bottom = std::max(bottom, points[i].y);
    }
    std::vector<double> crossings;
    for (int y = std::max(top, 0); y <= std::min(bottom, height - 1); ++y) {
        const double cy = y + 0.5;
        crossings.clear();
        for (int i = 0; i < count; ++i) {
            const TPoint a = points[i], b = points[(i + 1) % count];
            // Skips edges that do not cross this row's centre. Horizontal edges are always among
            // them, so the division below never meets zero, and as cy ends in .5 no corner lies
            // exactly on it.
            if ((a.y <= cy) == (b.y <= cy)) continue;
            crossings.push_back(a.x + (cy - a.y) * (b.x - a.x) / static_cast<double>(b.y - a.y));
        }
        std::sort(crossings.begin(), crossings.end());
        for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
            // Picks the pixels whose centres lie between the two crossings: 1.0 and 4.0 give x
            // from 1 to 3. The outline drawn at the end adds the column at 4.
            const int from = static_cast<int>(std::ceil(crossings[i] - 0.5));
            const int to = static_cast<int>(std::floor(crossings[i + 1] - 0.5));
            for (int x = from; x <= to; ++x) SetPixel(x, y, colour);
        }
    }
    for (int i = 0; i < count; ++i) Line(points[i], points[(i + 1) % count], colour);
}

void RgbImage::Ellipse(int left, int top, int right, int bottom, Rgb colour) {
    // An empty box would make a radius zero and divide by it below.
    if (right <= left || bottom <= top) return;
    const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
    const double rx = (right - left) / 2.0, ry = (bottom - top) / 2.0;
    for (int y = top; y < bottom; ++y) {
        const double v = (y + 0.5 - cy) / ry;
        for (int x = left; x < right; ++x) {
            const double u = (x + 0.5 - cx) / rx;
            // Tests the pixel's centre: in a 4 by 4 box a corner gives 0.5625 + 0.5625, which is
            // over 1, so just the four corners stay clear.
            if (u * u + v * v <= 1.0) SetPixel(x, y, colour);
        }
    }
}

void RgbImage::Draw(const RgbImage& source, int x, int y) {
    for (int sy = 0; sy < source.height; ++sy)
        for (int sx = 0; sx < source.width; ++sx) SetPixel(x + sx, y + sy, source.Pixel(sx, sy));
}

void RgbImage::StretchDraw(const RgbImage& source, int left, int top, int right, int bottom) {
    if (source.width == 0 || source.height == 0 || right <= left || bottom <= top) return;
    const long long w = right - left, h = bottom - top;
    for (int y = top; y < bottom; ++y) {
        // Rounds down, so the index stays below the source's size; long long keeps the product
        // from overflowing. Two source rows over five target rows give 0, 0, 0, 1, 1.
        const int sy = static_cast<int>((y - top) * static_cast<long long>(source.height) / h);
        for (int x = left; x < right; ++x) {
            const int sx = static_cast<int>((x - left) * static_cast<long long>(source.width) / w);
            SetPixel(x, y, source.Pixel(sx, sy));
        }
    }
}

std::string RgbImage::Ppm() const {
    // The text header is followed by three raw bytes a pixel, so a 2 by 1 picture takes 11 + 6 =
    // 17 bytes. The string may contain zero bytes and must be written by its size.
    std::string out = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    out.reserve(out.size() + pixels.size() * 3);
    for (const Rgb& p : pixels) {
        out.push_back(static_cast<char>(p.r));
        out.push_back(static_cast<char>(p.g));
        out.push_back(static_cast<char>(p.b));
    }
    return out;
}

}  // namespace shell
