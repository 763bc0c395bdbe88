/*
 * Draws text, lines and bitmaps as palette indices into an 8-bit memory surface and hands the
 * changed part to the window. The primitives write through the row table rows, which normally
 * points into the frame buffer and, between BeginBitmapDraw and EndBitmapDraw, into a caller's
 * bitmap. Drawing brackets are counted in nesting; when EndDraw brings the count to zero, the
 * pending invalid area is copied to the display. The row primitives do no clipping, so their
 * coordinates must already lie on the surface. Resize replaces the frame, then has the
 * presentation manager and its children laid out and drawn again.
 */
#include "gui-toolkit/GuiWinScreen.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "gui-toolkit/GuiLineWalk.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"

namespace {
// Built at compile time in three blocks: 16 fixed colours, the cube, then greys in steps of 17
// from 0 to 255. CubeIndex and PixelFormat::Map compute indices from this layout, so the blocks
// cannot move without changing both.
constexpr std::array<uint8_t, 255 * 3> MakeDefaultPalette() {
    std::array<uint8_t, 255 * 3> p{};
    constexpr uint8_t standard[16][3] = {{0, 0, 0},       {191, 0, 0},   {0, 191, 0},   {191, 191, 0},
                                         {0, 0, 191},     {191, 0, 191}, {0, 191, 191}, {192, 192, 192},
                                         {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                         {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) p[i * 3 + c] = standard[i][c];
    for (int b = 0; b < 6; ++b)
        for (int g = 0; g < 6; ++g)
            for (int r = 0; r < 6; ++r) {
                // Red varies fastest and blue slowest. The last cube entry, r = g = b = 5, is 16 +
                // 5 + 30 + 180 = 231, directly before the greys at 232.
                const int i = 16 + r + 6 * g + 36 * b;
                p[i * 3] = static_cast<uint8_t>(51 * r);
                p[i * 3 + 1] = static_cast<uint8_t>(51 * g);
                p[i * 3 + 2] = static_cast<uint8_t>(51 * b);
            }
    for (int k = 0; k < 16; ++k)
        for (int c = 0; c < 3; ++c) p[(232 + k) * 3 + c] = static_cast<uint8_t>(17 * k);
    return p;  // 248 to 254 stay black
}
constexpr auto defaultPalette = MakeDefaultPalette();

// Rounds each 0 to 255 channel to the nearest of the six levels 51 apart: 25 gives level 0, 26
// gives level 1, 255 gives 280 / 51 = 5. The result lies between 16 and 231.
inline uint8_t CubeIndex(int r, int g, int b) {
    return static_cast<uint8_t>(16 + (r + 25) / 51 + 6 * ((g + 25) / 51) + 36 * ((b + 25) / 51));
}
}  // namespace

const uint8_t* const GuiDefaultPalette = defaultPalette.data();

GuiWinScreen::GuiWinScreen(GuiDisplay* window, const GuiArea& area) : GuiScreen(area), window(window) {
    numberOfColours = 256;
    AllocateFrame(area.Width(), area.Height());
    if (frameBuffer) std::memset(frameBuffer, 0, static_cast<size_t>(area.Width()) * area.Height());
    SetPalette(0, 255, defaultPalette.data());
    // Centres the frame in the client area: 640 x 480 in a client of 800 x 600 gives offsets 80
    // and 60. A smaller client gives negative offsets.
    if (window) {
        int w = 0, h = 0;
        window->ClientSize(w, h);
        xOffset = (w - horizontalResolution) / 2;
        yOffset = (h - verticalResolution) / 2;
    }
}

// The bitmap row table is released too, in case a bitmap bracket is still open; the bitmap's
// pixels belong to the caller.
GuiWinScreen::~GuiWinScreen() {
    FreeFrame();
    delete[] bitmapRows;
}

// Gets the pixel block and its row table together or not at all. On failure both pointers are null
// and the resolution and rows keep their old values. It does not release an earlier frame, so
// FreeFrame has to run first.
void GuiWinScreen::AllocateFrame(int width, int height) {
    frameBuffer = new (std::nothrow) uint8_t[static_cast<size_t>(width) * height];
    frameRows = frameBuffer ? new (std::nothrow) uint8_t*[height] : nullptr;
    if (!frameBuffer || !frameRows) {
        delete[] frameBuffer;
        delete[] frameRows;
        frameBuffer = nullptr;
        frameRows = nullptr;
        return;
    }
    horizontalResolution = width;
    verticalResolution = height;
    // Rows lie back to back without padding, so pixel (x, y) is frameBuffer[y * width + x].
    for (int y = 0; y < height; ++y) frameRows[y] = frameBuffer + static_cast<size_t>(y) * width;
    rows = frameRows;
    // A moved area never exceeds the surface: its buffer comes with the frame.
    if (ownCapture.Capacity < width * height) {
        ownCapture.FreePixels();
        ownCapture.Bitmap.Data = new (std::nothrow) uint8_t[static_cast<size_t>(width) * height];
        ownCapture.Capacity = ownCapture.Bitmap.Data ? width * height : 0;
    }
}

// The pointers are nulled because Resize judges by frameBuffer whether a new frame could be made.
void GuiWinScreen::FreeFrame() {
    delete[] frameBuffer;
    delete[] frameRows;
    frameBuffer = nullptr;
    frameRows = nullptr;
}

// --- brackets and the display copy -----------------------------------------

void GuiWinScreen::BeginDraw(GuiThing*) { ++nesting; }

// An unmatched call is ignored. Inner brackets only lower the count, so a window that redraws many
// parts inside one outer bracket reaches the display in a single copy.
void GuiWinScreen::EndDraw() {
    if (nesting == 0) return;
    if (--nesting == 0) {
        BlitInvalidArea();
        invalidCount = 0;
    }
}

// Reads frameRows and not rows, so the window is fed from the frame even while drawing is
// redirected. It leaves invalidCount alone; EndDraw clears it.
void GuiWinScreen::BlitInvalidArea() {
    if (invalidCount == 0 || !window || !frameRows) return;
    const GuiArea area =
        GuiArea::Intersection(GuiArea(0, 0, horizontalResolution - 1, verticalResolution - 1), invalidArea);
    if (area.IsEmpty()) return;
    const int w = area.Width();
    int h = area.Height();
    // The bottom row of the frame buffer never reaches the window.
    if (area.Top + h == verticalResolution) --h;
    // With a height of 480, an invalid area of rows 470 to 479 shrinks from 10 rows to 9, and one
    // that holds just row 479 leaves nothing to copy.
    if (h <= 0) return;
    window->CopyRect(frameRows, area.Left, area.Top, w, h, area.Left + xOffset, area.Top + yOffset);
}

// Redirects drawing into an uncompressed 8-bit bitmap. Any other bitmap, or a second call while
// one is active, is refused silently: rows keeps its target and drawing goes on there.
void GuiWinScreen::BeginBitmapDraw(GuiBitmap* bitmap) {
    if (bitmapMode) return;
    if (!bitmap || bitmap->Width == 0 || bitmap->Height == 0 || !bitmap->Data || bitmap->BitsPerPixel != 8 ||
        (bitmap->Flags & GuiBitmapFlags::Compressed))
        return;
    bitmapRows = new uint8_t*[bitmap->Height];
    for (int y = 0; y < bitmap->Height; ++y) bitmapRows[y] = bitmap->Data + static_cast<size_t>(y) * bitmap->Width;
    savedRows = rows;
    rows = bitmapRows;
    bitmapArea = GuiArea(0, 0, bitmap->Width - 1, bitmap->Height - 1);
    bitmapMode = 1;
    // Holds the bracket count above zero, so balanced BeginDraw and EndDraw pairs inside the
    // bitmap bracket cannot trigger a copy to the window.
    ++nesting;
}

void GuiWinScreen::EndBitmapDraw() {
    if (!bitmapMode) return;
    bitmapMode = 0;
    // Lowered directly and not through EndDraw, so closing the bitmap bracket causes no copy to
    // the window by itself.
    if (nesting > 0) --nesting;
    delete[] bitmapRows;
    bitmapRows = nullptr;
    rows = savedRows;
    savedRows = nullptr;
}

void GuiWinScreen::SetPointerType(uint8_t type) {
    if (type >= PointerTypes) return;
    currentPointer = pointerTable[type];
    // The window knows shapes 0 to 6; a higher type still becomes currentPointer but leaves the
    // window's cursor as it was.
    if (type <= 6 && window) window->SetCursor(type);
}

// --- palette and capture ----------------------------------------------------

void GuiWinScreen::SetPalette(int first, int count, const uint8_t* rgb) {
    if (!rgb || first < 0 || count <= 0 || first > 255) return;
    count = std::min(count, 256 - first);
    // A range that starts at 0 sets the entry count, even to a smaller one; any other range can
    // only extend it. With 255 entries, first 250 and count 10 is cut to 6 and the count becomes
    // 256.
    if (first == 0)
        paletteEntries = count;
    else if (first + count > paletteEntries)
        paletteEntries = first + count;
    std::memcpy(palette + first * 3, rgb, static_cast<size_t>(count) * 3);
    // The window gets the whole palette from index 0, not just the changed range.
    if (window) window->PaletteChanged(palette, paletteEntries);
}

// Copies a rectangle from the current drawing target. The caller's area is cut to what was read,
// and capture.Area repeats it. Valid stays 0 for an empty area or a failed allocation.
void GuiWinScreen::Capture(GuiCapture& capture, GuiArea& area) {
    if (area.Left < 0) area.Left = 0;
    if (area.Top < 0) area.Top = 0;
    // Only what lies on the surface is read.
    area.Intersect(SurfaceArea());
    capture.Valid = 0;
    capture.Area = area;
    if (area.IsEmpty()) {
        capture.Bitmap.Width = capture.Bitmap.Height = 0;
        return;
    }
    const int w = area.Width(), h = area.Height();
    const int32_t bytes = w * h;
    // The buffer only grows; a smaller capture reuses it. After a failed allocation Capacity is 0,
    // so the next non-empty capture tries again.
    if (bytes > capture.Capacity) {
        delete[] capture.Bitmap.Data;
        capture.Bitmap.Data = new (std::nothrow) uint8_t[static_cast<size_t>(bytes)];
        capture.Capacity = capture.Bitmap.Data ? bytes : 0;
        if (!capture.Bitmap.Data) return;
    }
    capture.Bitmap.Width = static_cast<uint16_t>(w);
    capture.Bitmap.Height = static_cast<uint16_t>(h);
    capture.Bitmap.BitsPerPixel = 8;
    capture.Bitmap.Flags = 0;
    for (int y = 0; y < h; ++y) std::memcpy(capture.Bitmap.Data + y * w, rows[area.Top + y] + area.Left, w);
    capture.Valid = 1;
}

// Through the screen's own capture, sized with the frame: scrolling
// allocates nothing.
void GuiWinScreen::CopyRect(GuiThing* thing, const GuiArea& area, int dx, int dy) {
    // A copy, because Capture cuts the area it is given while the caller's area is const.
    GuiArea source = area;
    Capture(ownCapture, source);
    if (!ownCapture.Valid) return;
    // Shifts the area as it was cut, so each pixel keeps its distance: a source clipped from -5 to
    // 0 lands at dx. Since the pixels are already in the capture, source and target may overlap.
    ownCapture.Area.Shift(dx, dy);
    Bitmap(thing, GuiPos(ownCapture.Area.Left, ownCapture.Area.Top), &ownCapture.Bitmap, true);
}

// --- row primitives -------------------------------------------------------------

void GuiWinScreen::HorizontalLine(int x1, int x2, int y, uint8_t colour, int count) {
    // Both ends are inclusive and count rows are filled downwards from y. Without this test a
    // negative length would turn into a huge size_t.
    if (x2 < x1) return;
    for (int r = 0; r < count; ++r) std::memset(rows[y + r] + x1, colour, static_cast<size_t>(x2 - x1 + 1));
}

void GuiWinScreen::VerticalLine(int y1, int y2, int x, uint8_t colour, int columns) {
    if (columns <= 0) return;
    for (int y = y1; y <= y2; ++y) std::memset(rows[y] + x, colour, static_cast<size_t>(columns));
}

// Flips every second pixel between index n and n ^ 15, such as 0 and 15 or 7 and 8. A second call
// with the same coordinates restores the pixels; the same start matters, because it decides which
// pixels are hit.
void GuiWinScreen::HorizontalXorLine(int x1, int x2, int y) {
    for (int x = x1; x <= x2; x += 2) rows[y][x] ^= 15;
}

void GuiWinScreen::VerticalXorLine(int y1, int y2, int x) {
    for (int y = y1; y <= y2; y += 2) rows[y][x] ^= 15;
}

// --- lines -----------------------------------------------------------------

void GuiWinScreen::ClippedLine(int x1, int y1, int x2, int y2, const GuiArea& clip, uint8_t colour, int width) {
    if (clip.IsEmpty()) return;
    // Straight lines take their position and extent from clip and not from the end points, so the
    // clip must already be cut to the line's own band.
    if (y1 == y2) {
        HorizontalLine(clip.Left, clip.Right, clip.Top, colour, std::min(width, clip.Height()));
        return;
    }
    if (x1 == x2) {
        VerticalLine(clip.Top, clip.Bottom, clip.Left, colour, std::min(width, clip.Width()));
        return;
    }
    // Slanted lines are widened by half on either side of the centre: width 1 gives half 0 and one
    // pixel, width 3 gives half 1 and three pixels.
    const int half = width / 2;
    // The untested path only when every pixel, the width included, stays in
    // the clip.
    const GuiArea inner(clip.Left + half, clip.Top + half, clip.Right - half, clip.Bottom - half);
    const bool inside = inner.Contains(x1, y1) && inner.Contains(x2, y2);
    auto plot = [&](int x, int y) {
        if (inside || clip.Contains(x, y)) rows[y][x] = colour;
    };
    // Each step delivers one point from either end. A steep line is thickened along x and a flat
    // one along y, across its main direction.
    GuiWalkLineFromBothEnds(x1, y1, x2, y2, [&](int ax, int ay, int bx, int by, bool steep) {
        for (int k = -half; k <= half; ++k) {
            plot(steep ? ax + k : ax, steep ? ay : ay + k);
            plot(steep ? bx + k : bx, steep ? by : by + k);
        }
    });
}

// --- glyphs ------------------------------------------------------------------

void GuiWinScreen::ClippedText(GuiPos position, const char16_t* text, const GuiColorSet& colours,
                               const GuiFontPage* font, int count, const GuiArea& clip) {
    // A negative count means up to the terminating zero. Drawing also stops once the pen passes
    // the right edge of the clip.
    if (!text || !font || clip.IsEmpty()) return;
    const bool fill = colours.Flags & GuiFill;
    int x = position.X;
    for (int i = 0; text[i] && (count < 0 || i < count) && x <= clip.Right; ++i) {
        // The search restarts at the first page for each character. A character that no page
        // covers is skipped and takes no width.
        const GuiFontPage* page = font;
        while (page && (text[i] < page->FirstChar || text[i] > page->LastChar)) page = page->Next;
        if (!page) continue;
        const int index = text[i] - page->FirstChar;
        const int c0 = page->Offsets[index];
        // A glyph's width is the distance to the next offset, so Offsets needs one entry more than
        // the page has characters. Offsets 12 and 19 give a glyph 7 columns wide, columns 12 to 18
        // of the page's strip.
        int w = page->Offsets[index + 1] - c0;
        if (x + w - 1 > clip.Right) w = clip.Right - x + 1;
        const bool twoBit = page->Type & 2;
        for (int y = clip.Top; y <= clip.Bottom; ++y) {
            // The loop runs over the full height of the clip, so with GuiFill set a one-bit font
            // also paints the rows above and below the glyph.
            const int r = y - position.Y;
            const bool background = r < 0 || r >= page->Height;
            const uint8_t* src = background ? nullptr : page->Bits + static_cast<size_t>(r) * page->BytesPerRow;
            for (int col = 0; col < w; ++col) {
                const int px = x + col;
                if (px < clip.Left) continue;
                const int bit = c0 + col;
                if (!twoBit) {
                    // The leftmost pixel is the highest bit: column 10 is byte 1, mask 0x20.
                    const bool set = src && (src[bit >> 3] & (0x80 >> (bit & 7)));
                    if (set)
                        rows[y][px] = colours.Line;
                    else if (fill)
                        rows[y][px] = colours.Fill;
                } else {
                    // Four pixels to a byte, the leftmost in the top bits: column 5 is byte 1,
                    // shifted right by 4. Values 0 and 3 leave the pixel alone, and GuiFill has no
                    // effect here.
                    const int v = src ? (src[bit >> 2] >> (6 - 2 * (bit & 3))) & 3 : 0;
                    if (v == 1)
                        rows[y][px] = colours.Fill;
                    else if (v == 2)
                        rows[y][px] = colours.Line;
                }
            }
        }
        // A glyph cut at the right edge puts the pen just past the clip, which ends the loop. The
        // lower limit of 0 keeps the pen from moving backwards.
        x += std::max(w, 0);
    }
}

// --- bitmaps -----------------------------------------------------------------

namespace {
// Interprets one stored pixel value for ClippedBitmap: whether it is see-through and which palette
// index it becomes.
struct PixelFormat {
    int bits;
    uint8_t flags;
    uint32_t transparent;
    bool compressed;

    bool IsTransparent(uint32_t v) const {
        if (!(flags & GuiBitmapFlags::Transparent)) return false;
        if (bits <= 8) return v == (transparent & 0xFF);
        // Compressed 16-bit data marks see-through pixels with the fixed value 1; the bitmap's own
        // transparent colour counts only when uncompressed.
        if (bits == 16) return compressed ? v == 1 : v == transparent;
        return v == 0x010000;  // blue 1, green 0, red 0 as (b << 16 | g << 8 | r)
    }
    uint8_t Map(uint32_t v) const {
        switch (bits) {
            case 1:
                return v ? 15 : 0;
            case 2: {
                // By the default palette these are black, dark grey, light grey and white.
                static constexpr uint8_t grey[4] = {0, 8, 7, 15};
                return grey[v & 3];
            }
            case 4:
                return static_cast<uint8_t>((flags & GuiBitmapFlags::Grey) ? 232 + (v & 15) : (v & 15));
            case 8:
                return static_cast<uint8_t>(v);
            case 16: {
                // Green gives up its lowest bit so that all three channels run from 0 to 248,
                // which still rounds to the top cube level: 0xF800 becomes r = 248, level 5, index
                // 21.
                const int r = ((v >> 11) & 31) << 3, g = ((v >> 6) & 31) << 3, b = (v & 31) << 3;
                return CubeIndex(r, g, b);
            }
            default:
                return CubeIndex(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
        }
    }
    // A 24-bit value as (b << 16 | g << 8 | r) from its stored bytes.
    uint32_t Read24(const uint8_t* p) const {
        if (flags & GuiBitmapFlags::Rgb) return p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16);
        return p[2] | (p[1] << 8) | (static_cast<uint32_t>(p[0]) << 16);
    }
};
}  // namespace

// Handles 1, 2, 4, 8, 16 and 24 bits per pixel; other depths draw nothing. Pixels go through
// IsTransparent and Map, except in the plain 8-bit case, where the stored byte already is the
// index.
void GuiWinScreen::ClippedBitmap(GuiPos position, const GuiBitmap* bitmap, const GuiArea& givenClip) {
    if (!bitmap || !bitmap->Data) return;
    // Never outside the bitmap's own area nor the surface.
    GuiArea clip = GuiArea::Intersection(
        givenClip, GuiArea(position.X, position.Y, position.X + bitmap->Width - 1, position.Y + bitmap->Height - 1));
    clip.Intersect(SurfaceArea());
    if (clip.IsEmpty()) return;
    const PixelFormat format{bitmap->BitsPerPixel, bitmap->Flags, bitmap->TransparentColor,
                             (bitmap->Flags & GuiBitmapFlags::Compressed) != 0};
    const int bits = bitmap->BitsPerPixel;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24) return;
    const uint8_t* data = bitmap->Data;

    if (format.compressed) {
        const int valueSize = bits <= 8 ? 1 : bits == 16 ? 2 : 3;
        auto readValue = [&](const uint8_t*& p) -> uint32_t {
            uint32_t v;
            if (valueSize == 1)
                v = p[0];
            else if (valueSize == 2)
                v = p[0] | (p[1] << 8);
            else
                v = format.Read24(p);
            p += valueSize;
            return v;
        };
        const uint8_t* p = data;
        // Runs have no row index, so the rows above the clip must be decoded too, just without
        // drawing, to find where the visible ones start.
        for (int y = position.Y; y <= clip.Bottom; ++y) {
            const bool draw = y >= clip.Top;
            int x = 0;
            while (x < bitmap->Width) {
                const uint8_t c = *p++;
                const bool literal = c & 0x80;
                // 0x83 announces four separate values, 0x03 one value repeated four times. At up
                // to 8 bits a value takes a whole byte.
                const int n = literal ? (c & 0x7F) + 1 : c + 1;
                uint32_t value = literal ? 0 : readValue(p);
                for (int k = 0; k < n; ++k, ++x) {
                    // Read before the visibility test, so hidden or surplus pixels still advance
                    // the data pointer. A run that passes the row's end is not carried into the
                    // next row.
                    if (literal) value = readValue(p);
                    if (!draw || x >= bitmap->Width) continue;
                    const int px = position.X + x;
                    if (px < clip.Left || px > clip.Right || format.IsTransparent(value)) continue;
                    rows[y][px] = format.Map(value);
                }
            }
        }
        return;
    }

    // Rows start on a byte boundary, so partial bytes round up: 10 pixels take 2 bytes at 1 bit, 3
    // at 2 bits, 5 at 4 bits and 20 at 16 bits.
    const int rowBytes = bits == 1   ? (bitmap->Width + 7) / 8
                         : bits == 2 ? (bitmap->Width + 3) / 4
                         : bits == 4 ? (bitmap->Width + 1) / 2
                                     : bitmap->Width * (bits / 8);
    // An opaque 8-bit bitmap (a moved screen area) is copied row by row.
    if (bits == 8 && !(bitmap->Flags & GuiBitmapFlags::Transparent)) {
        for (int y = clip.Top; y <= clip.Bottom; ++y)
            std::memcpy(rows[y] + clip.Left,
                        data + static_cast<size_t>(y - position.Y) * rowBytes + (clip.Left - position.X),
                        static_cast<size_t>(clip.Width()));
        return;
    }
    for (int y = clip.Top; y <= clip.Bottom; ++y) {
        const uint8_t* src = data + static_cast<size_t>(y - position.Y) * rowBytes;
        uint8_t* dst = rows[y];
        for (int x = clip.Left; x <= clip.Right; ++x) {
            const int i = x - position.X;
            uint32_t v;
            switch (bits) {
                case 1:
                    v = (src[i >> 3] >> (7 - (i & 7))) & 1;
                    break;
                case 2:
                    v = (src[i >> 2] >> (6 - 2 * (i & 3))) & 3;
                    break;
                case 4:
                    // The even pixel sits in the high half of the byte.
                    v = (src[i >> 1] >> ((i & 1) ? 0 : 4)) & 15;
                    break;
                case 8:
                    v = src[i];
                    break;
                case 16:
                    v = src[2 * i] | (src[2 * i + 1] << 8);
                    break;
                default:
                    v = format.Read24(src + 3 * i);
                    break;
            }
            if (format.IsTransparent(v)) continue;
            dst[x] = format.Map(v);
        }
    }
}

// --- window size -------------------------------------------------------------

void GuiWinScreen::Resize(int width, int height) {
    xOffset = yOffset = 0;
    FreeFrame();
    const int requestedW = width, requestedH = height;
    // Rounds down to a multiple of 4: a client 803 wide gets a frame of 800.
    width &= ~3;
    height &= ~3;
    if (width > 0 && height > 0) AllocateFrame(width, height);
    // FreeFrame left the pointer null, so this covers both a size that rounds to zero and a failed
    // allocation. The 640 x 480 substitute is centred on the requested size.
    if (!frameBuffer) {
        AllocateFrame(640, 480);
        xOffset = (requestedW - 640) / 2;
        yOffset = (requestedH - 480) / 2;
    }
    if (bitmapMode)
        savedRows = frameRows;
    else
        rows = frameRows;
    GuiPresentationManager* pm = GuiThing::Presentation();
    if (!pm) return;
    const GuiArea all(0, 0, horizontalResolution - 1, verticalResolution - 1);
    // The manager fills the whole surface. Its areas have to be set before the child clipping and
    // the viewports are worked out from them.
    pm->Full = pm->Client = pm->Clip = all;
    pm->UpdateChildClipping();
    GenerateViewports(pm);
    for (GuiThing* child = pm->FirstChild(); child;) {
        // Taken before the message, since handling it may unlink the child.
        GuiThing* following = child->Next();
        GuiMessage resized(child, GuiMsg::ParentResized);
        child->Message(&resized);
        child = following;
    }
    Invalidate(all);
    pm->Draw();
}
