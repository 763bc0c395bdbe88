// Data formats every bitmap and every font of the system follows, and the
// saved-area record.
#pragma once

#include <cstdint>

#include "gui-toolkit/GuiTypes.hpp"

namespace GuiBitmapFlags {
inline constexpr uint8_t Compressed = 0x01;   // run-length packets per row
inline constexpr uint8_t Grey = 0x08;         // 4-bit values index the grey ramp
inline constexpr uint8_t Transparent = 0x10;  // TransparentColor is not drawn
inline constexpr uint8_t DriverOwned = 0x20;  // pixel data owned by the screen driver
inline constexpr uint8_t Rgb = 0x40;          // 24-bit pixels stored red, green, blue
}  // namespace GuiBitmapFlags

struct GuiBitmap {
    uint8_t Flags = 0;
    uint8_t BitsPerPixel = 8;
    uint16_t Width = 0;
    uint16_t Height = 0;
    uint32_t TransparentColor = 0;
    uint8_t* Data = nullptr;
};

// One page of a bitmap font: the glyphs of FirstChar..LastChar side by side
// in one strip of Height rows.
struct GuiFontPage {
    uint8_t Type = 1;  // bit value 2: 2 bits per pixel, else 1
    uint8_t Ascent = 0;
    uint8_t Descent = 0;
    uint8_t Height = 0;
    uint16_t BytesPerRow = 0;
    uint16_t FirstChar = 0;
    uint16_t LastChar = 0;
    const uint16_t* Offsets = nullptr;  // LastChar - FirstChar + 2 glyph start columns
    const GuiFontPage* Next = nullptr;
    const uint8_t* Bits = nullptr;
};

// A saved screen area; owns its pixels.
struct GuiCapture {
    GuiArea Area{0, 0, -1, -1};
    GuiBitmap Bitmap{};
    int32_t Capacity = 0;
    int32_t Valid = 0;

    GuiCapture() = default;
    ~GuiCapture() { FreePixels(); }
    GuiCapture(const GuiCapture&) = delete;
    GuiCapture& operator=(const GuiCapture&) = delete;
    void FreePixels() {
        delete[] Bitmap.Data;
        Bitmap.Data = nullptr;
        Capacity = 0;
        Valid = 0;
    }
};

// One visible rectangle of a window-layer thing; pooled by the screen.
struct GuiViewport {
    GuiArea Area;
    GuiViewport* Next = nullptr;
    bool BlockStart = false;
};
