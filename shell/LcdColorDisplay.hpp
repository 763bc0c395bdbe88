#pragma once
// The colour LCD (TLcdColorDisplay): a pixel display whose RAM holds one
// colour index byte per pixel, as a colour LCD controller keeps it. The
// control maps each byte through a 256-entry colour table and draws the
// picture enlarged by the pixel size inside a frame, into a picture of its
// own size. No form of the program creates it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "shell/RgbImage.hpp"

namespace shell {

// The blue, green and red bytes of a colour table entry.
struct TBgr {
    std::uint8_t b = 0, g = 0, r = 0;
    friend bool operator==(const TBgr&, const TBgr&) = default;
};

class TLcdColorDisplay {
public:
    TLcdColorDisplay();
    virtual ~TLcdColorDisplay();
    TLcdColorDisplay(const TLcdColorDisplay&) = delete;
    TLcdColorDisplay& operator=(const TLcdColorDisplay&) = delete;

    // Properties. The sizes recompute the control (and clear the RAM) and
    // repaint; the others are stored and repaint. UpdateRate drives nothing.
    // Display and pixel sizes below 1 and a negative frame give no picture:
    // they are programming errors.
    bool Active() const { return active; }
    int PixelHeight() const { return pixelHeight; }
    int PixelWidth() const { return pixelWidth; }
    int DisplayHeight() const { return displayHeight; }
    int DisplayWidth() const { return displayWidth; }
    int FrameWidth() const { return frameWidth; }
    int UpdateRate() const { return updateRate; }
    Rgb FrameColor() const { return frameColor; }
    void SetActive(bool value);
    void SetPixelHeight(int value);
    void SetPixelWidth(int value);
    void SetDisplayHeight(int value);
    void SetDisplayWidth(int value);
    void SetFrameWidth(int value);
    void SetUpdateRate(int value);
    void SetFrameColor(Rgb value);

    virtual void DrawScreen();
    // Copies the first count bytes, at most DW x DH, to the RAM's start and draws.
    virtual void SetDisplayRAM(const std::uint8_t* data, std::size_t count);
    // The colour table: the colour cube of the levels 0, 128, 255 (two
    // entries swapped), white, and silver at 101.
    virtual void SetColor();
    // The blue, green and red bytes of a colour value (0x00BBGGRR).
    virtual TBgr SetRGB(std::uint32_t colour) const;

    void Paint();
    // Pixel (x, y) of the last drawn picture (inside the display only).
    Rgb GetLcdPixel(int x, int y) const;

    int Width() const { return width; }
    int Height() const { return height; }
    const std::vector<std::uint8_t>& DisplayRAM() const { return ram; }
    const std::array<TBgr, 256>& ColourTable() const { return colourTable; }
    // The control as last drawn.
    const RgbImage& Picture() const { return picture; }

private:
    void SetSizes();
    void SetSize(int& field, int value);

    bool active = false;
    int pixelHeight = 1, pixelWidth = 1, displayHeight = 240, displayWidth = 320, frameWidth = 1, updateRate = -1;
    Rgb frameColor{0, 0, 0};

    std::vector<std::uint8_t> ram;
    std::array<TBgr, 256> colourTable{};
    std::array<Rgb, 256> drawingTable{};
    RgbImage bitmap;   // DW x DH, the last drawn picture
    RgbImage picture;  // the control
    int frameRight = 0, frameBottom = 0;
    int displayLeft = 0, displayTop = 0, displayRight = 0, displayBottom = 0;
    int width = 0, height = 0;
};

}  // namespace shell
