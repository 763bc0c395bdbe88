/*
 * Turns a RAM of colour indices into a framed, enlarged picture. Each property setter stores its
 * value and calls Paint, which fills the control with the frame colour and lets DrawScreen cover
 * the inside; SetDisplayRAM goes to DrawScreen directly. DrawScreen maps the RAM through
 * drawingTable into an unscaled bitmap and stretches that into the picture. The RAM and the bitmap
 * are sized together in SetSizes, on which the drawing loop relies.
 */
#include "shell/LcdColorDisplay.hpp"

#include <algorithm>
#include <cassert>

namespace shell {

TLcdColorDisplay::TLcdColorDisplay() {
    SetPixelHeight(1);
    SetPixelWidth(1);
    SetDisplayHeight(240);
    SetDisplayWidth(320);
    SetFrameWidth(1);
    SetUpdateRate(-1);
    SetFrameColor({0, 0, 0});
    SetColor();
    // DrawScreen reads drawingTable, not colourTable, so this copy has to follow SetColor().
    for (std::size_t i = 0; i < colourTable.size(); ++i)
        drawingTable[i] = Rgb{colourTable[i].r, colourTable[i].g, colourTable[i].b};
    SetActive(false);
}

TLcdColorDisplay::~TLcdColorDisplay() { active = false; }

// Derives the whole geometry from the five sizes. With 320 x 240 pixels of size 2 and a frame of
// 1, the control is 642 x 482 and the display spans 1 to 641 and 1 to 481.
void TLcdColorDisplay::SetSizes() {
    assert(pixelWidth >= 1 && pixelHeight >= 1 && "a pixel size below 1 gives no picture");
    assert(displayWidth >= 1 && displayHeight >= 1 && "a display size below 1 gives no picture");
    assert(frameWidth >= 0 && "a negative frame gives no picture");
    frameRight = pixelWidth * displayWidth + 2 * frameWidth + 1;
    frameBottom = pixelHeight * displayHeight + 2 * frameWidth + 1;
    displayLeft = displayTop = frameWidth;
    displayRight = frameWidth + pixelWidth * displayWidth;
    displayBottom = frameWidth + pixelHeight * displayHeight;
    width = pixelWidth * displayWidth + 2 * frameWidth;
    height = pixelHeight * displayHeight + 2 * frameWidth;
    // assign also zeroes the old contents, so any size change blanks the display. The max keeps a
    // negative size from becoming a huge unsigned one where asserts are compiled out.
    ram.assign(
        static_cast<std::size_t>(std::max(displayWidth, 0)) * static_cast<std::size_t>(std::max(displayHeight, 0)), 0);
    bitmap.Resize(displayWidth, displayHeight);
}

// The setters pass their own member by reference, so the new value is in place before the geometry
// is computed and painted.
void TLcdColorDisplay::SetSize(int& field, int value) {
    field = value;
    SetSizes();
    Paint();
}

void TLcdColorDisplay::SetPixelHeight(int value) { SetSize(pixelHeight, value); }
void TLcdColorDisplay::SetPixelWidth(int value) { SetSize(pixelWidth, value); }
void TLcdColorDisplay::SetDisplayHeight(int value) { SetSize(displayHeight, value); }
void TLcdColorDisplay::SetDisplayWidth(int value) { SetSize(displayWidth, value); }
void TLcdColorDisplay::SetFrameWidth(int value) { SetSize(frameWidth, value); }

void TLcdColorDisplay::SetActive(bool value) {
    active = value;
    Paint();
}

void TLcdColorDisplay::SetUpdateRate(int value) {
    updateRate = value;
    Paint();
}

void TLcdColorDisplay::SetFrameColor(Rgb value) {
    frameColor = value;
    Paint();
}

// Blue is in the high byte: 0x00FF8000 gives blue 255, green 128, red 0.
TBgr TLcdColorDisplay::SetRGB(std::uint32_t colour) const {
    return TBgr{static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 8),
                static_cast<std::uint8_t>(colour)};
}

// The cube index is 9 * r + 3 * g + b: entry 21 is r = 2, g = 1, b = 0, so red 255, green 128,
// blue 0. After the swap entry 11 holds red 255 with blue 128, and entry 19 red 128 with blue 255.
void TLcdColorDisplay::SetColor() {
    constexpr std::uint8_t kLevels[3] = {0, 128, 255};
    for (int r = 0; r < 3; ++r)
        for (int g = 0; g < 3; ++g)
            for (int b = 0; b < 3; ++b)
                colourTable[static_cast<std::size_t>(9 * r + 3 * g + b)] = TBgr{kLevels[b], kLevels[g], kLevels[r]};
    // The two mixes of red and blue trade places.
    std::swap(colourTable[11], colourTable[19]);
    for (std::size_t i = 27; i < colourTable.size(); ++i) colourTable[i] = SetRGB(0xFFFFFF);
    // Has to follow the loop above, which sets this entry to white as well.
    colourTable[101] = SetRGB(0xC0C0C0);
}

// A short block leaves the rest of the RAM as it was, a long one is cut, and null copies nothing;
// the screen is redrawn in each case.
void TLcdColorDisplay::SetDisplayRAM(const std::uint8_t* data, std::size_t count) {
    const std::size_t n = data != nullptr ? std::min(count, ram.size()) : 0;
    std::copy_n(data, n, ram.begin());
    DrawScreen();
}

void TLcdColorDisplay::DrawScreen() {
    // Switched off, the display area goes black but RAM and bitmap stay, so switching on again
    // shows the RAM's contents.
    if (!active) {
        picture.FillRect(displayLeft, displayTop, displayRight, displayBottom, Rgb{0, 0, 0});
        return;
    }
    // The RAM is read row by row: at a width of 320, pixel (5, 2) is byte 2 * 320 + 5 = 645. An
    // index byte cannot exceed the 256 entries of the table.
    std::size_t k = 0;
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) bitmap.SetPixel(x, y, drawingTable[ram[k++]]);
    picture.StretchDraw(bitmap, displayLeft, displayTop, displayRight, displayBottom);
}

void TLcdColorDisplay::Paint() {
    if (picture.Width() != width || picture.Height() != height) picture.Resize(width, height);
    // The fill covers the display area too, so it must come before DrawScreen; only the border
    // keeps the frame colour.
    picture.FillRect(0, 0, frameRight, frameBottom, frameColor);
    DrawScreen();
}

Rgb TLcdColorDisplay::GetLcdPixel(int x, int y) const {
    assert(x >= 0 && y >= 0 && x < displayWidth && y < displayHeight && "a pixel outside the display");
    // Taken from the unscaled bitmap, so the coordinates are display pixels, without frame or
    // enlargement.
    return bitmap.Pixel(x, y);
}

}  // namespace shell
