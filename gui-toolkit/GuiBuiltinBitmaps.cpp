/*
 * Builds the pictures once, on the first request for any of them, and hands out pointers to that
 * single shared set. The arrow and trough pixels are computed into arrays that sit beside the
 * bitmap records pointing at them, while the icon uses a constant packet table. The pointers stay
 * good until the program's static objects are destroyed, and callers must not free them.
 */
#include "gui-toolkit/GuiBuiltinBitmaps.hpp"

#include <array>

#include "gui-toolkit/GuiDefaultIconData.hpp"

namespace {
constexpr uint8_t Clear = 255;

// A triangle of rows (or columns) of 1, 3, 5 and 7 black pixels, centred.
// pointUp: the 1-pixel row first; vertical: rows, else columns.
std::array<uint8_t, 28> Triangle(bool vertical, bool pointFirst) {
    std::array<uint8_t, 28> pixels{};
    for (int band = 0; band < 4; ++band) {
        // With the point first, band 0 has half 0 and blackens only position 3; band 3 has half 3
        // and blackens 0 to 6.
        const int half = pointFirst ? band : 3 - band;
        for (int along = 0; along < 7; ++along) {
            const uint8_t colour = (along >= 3 - half && along <= 3 + half) ? 0 : Clear;
            if (vertical)
                pixels[band * 7 + along] = colour;  // 7 wide, 4 high
            else
                pixels[along * 4 + band] = colour;  // 4 wide, 7 high
        }
    }
    return pixels;
}

// The bitmap records point into arrays of the same object, so a copy would still refer to the
// first object's pixels.
struct Pictures {
    std::array<uint8_t, 28> up = Triangle(true, true);
    std::array<uint8_t, 28> down = Triangle(true, false);
    std::array<uint8_t, 28> left = Triangle(false, true);
    std::array<uint8_t, 28> right = Triangle(false, false);
    std::array<uint8_t, 64> trough{};
    GuiBitmap upBitmap{GuiBitmapFlags::Transparent, 8, 7, 4, Clear, up.data()};
    GuiBitmap downBitmap{GuiBitmapFlags::Transparent, 8, 7, 4, Clear, down.data()};
    GuiBitmap leftBitmap{GuiBitmapFlags::Transparent, 8, 4, 7, Clear, left.data()};
    GuiBitmap rightBitmap{GuiBitmapFlags::Transparent, 8, 4, 7, Clear, right.data()};
    GuiBitmap troughBitmap{0, 8, 16, 4, 0, trough.data()};
    // Data is a non-const pointer, hence the cast; the packets are for reading only.
    GuiBitmap iconBitmap{GuiBitmapFlags::Compressed, 8, GuiDefaultIconWidth,
                         GuiDefaultIconHeight,       0, const_cast<uint8_t*>(GuiDefaultIconPackets)};
    Pictures() {
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 16; ++x) trough[y * 16 + x] = ((x + y) % 2 == 0) ? 15 : 7;
    }
};

const Pictures& All() {
    // A function-local static is initialised once, even when several threads call at the same
    // time.
    static const Pictures pictures;
    return pictures;
}
}  // namespace

const GuiBitmap* GuiUpArrowBitmap() { return &All().upBitmap; }
const GuiBitmap* GuiDownArrowBitmap() { return &All().downBitmap; }
const GuiBitmap* GuiLeftArrowBitmap() { return &All().leftBitmap; }
const GuiBitmap* GuiRightArrowBitmap() { return &All().rightBitmap; }
const GuiBitmap* GuiTroughBitmap() { return &All().troughBitmap; }
const GuiBitmap* GuiDefaultIconBitmap() { return &All().iconBitmap; }
