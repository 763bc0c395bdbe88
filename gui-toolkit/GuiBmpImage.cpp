// The BMP file image of a screen area (uncompressed, palette-based, with a
// 40-byte information header), as the device and the front panel write it.
#include <cstring>
#include <new>

#include "gui-toolkit/GuiScreen.hpp"

namespace {
// Stores the value low byte first, as BMP fields require, whatever the byte order of the
// processor.
void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
}  // namespace

// The caller owns the returned array and frees it with delete[]. On failure the result is null and
// size stays 0.
uint8_t* GuiScreen::MakeBmpImage(uint32_t& size, GuiArea area) {
    size = 0;
    GuiCapture capture;
    Capture(capture, area);
    if (!capture.Valid) return nullptr;
    const uint32_t W = capture.Bitmap.Width, H = capture.Bitmap.Height;
    uint32_t R, N;
    switch (capture.Bitmap.BitsPerPixel) {
        case 8:
            R = W, N = 256;
            break;
        case 1:
            R = (W + 7) / 8, N = 2;
            break;
        case 4:
            R = (W + 1) / 2, N = 16;
            break;
        default:
            return nullptr;
    }
    // BMP rows are padded to a multiple of four bytes: 10 pixels at 8 bits give R = 10 and S = 12.
    const uint32_t S = (R + 3) & ~3u;
    // 14 bytes of file header, 40 of information header and four per palette entry: 1078 for 256
    // colours.
    const uint32_t dataOffset = 54 + 4 * N;
    const uint32_t fileSize = dataOffset + H * S;
    auto* image = new (std::nothrow) uint8_t[fileSize];
    if (!image) return nullptr;
    // Row padding, reserved fields and the fourth byte of each palette entry rely on this zero
    // fill.
    std::memset(image, 0, fileSize);
    size = fileSize;
    image[0] = 'B';
    image[1] = 'M';
    Put32(image + 2, fileSize);
    Put32(image + 10, dataOffset);
    Put32(image + 14, 40);
    Put32(image + 18, W);
    Put32(image + 22, H);
    Put16(image + 26, 1);
    Put16(image + 28, capture.Bitmap.BitsPerPixel);
    Put32(image + 30, 0);
    Put32(image + 34, fileSize - dataOffset);
    Put32(image + 46, N);
    Put32(image + 50, N);
    int count = 0;
    const uint8_t* palette = GetPalette(count);
    for (uint32_t i = 0; i < N; ++i) {
        // The palette holds red, green, blue; BMP wants blue first.
        uint8_t* entry = image + 54 + 4 * i;
        entry[0] = palette[3 * i + 2];
        entry[1] = palette[3 * i + 1];
        entry[2] = palette[3 * i];
    }
    // A positive height means bottom row first, so the capture is copied upside down.
    for (uint32_t row = 0; row < H; ++row)
        std::memcpy(image + dataOffset + row * S, capture.Bitmap.Data + (H - 1 - row) * R, R);
    return image;
}
