// Screen, frame buffer and BMP image: a reference scene against a reviewed
// golden file, and the drawing rules one by one.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "GuiGolden.hpp"
#include "GuiSceneThing.hpp"
#include "GuiTestSupport.hpp"
#include "gui-toolkit/GuiLib.hpp"

using namespace GuiStatus;

namespace {
// Rows of a small 8-bit bitmap with transparency (255), plain and RLE.
uint8_t plainPixels[8 * 6];
uint8_t rlePixels[] = {
    // each row: 2 transparent, 3 literal (9, 10, 12), 3 of 11 = 8 pixels
    1,  255, 0x82, 9,  10, 12,  2,    11, 1,  255, 0x82, 9,  10, 12, 2, 11, 1, 255, 0x82, 12,
    10, 9,   2,    14, 1,  255, 0x82, 12, 10, 9,   2,    14, 7,  13, 7, 13, 7, 3,   255};
uint8_t fourBit[] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
uint8_t oneBit[] = {0xAA, 0x55, 0xF0, 0x0F};

// Three windows of the reference scene use this as their drawing routine. Positions are relative
// to the client area, so the same shapes appear once partly covered, once in front and once cut
// off by the screen's edge.
void DrawSceneContent(SceneThing& t) {
    const int L = t.Client.Left, T = t.Client.Top;
    // Starts are 6 rows apart and ends 9, so the lines grow steeper from level to a drop of 21
    // rows, while the colours run from 9 to 16 and the widths cycle through 1, 2 and 3.
    for (int i = 0; i < 8; ++i)
        t.Line(L + 5, T + 5 + i * 6, L + 120, T + 5 + i * 9, GuiColorSet(static_cast<uint8_t>(9 + i), 0, 0), 1 + i % 3);
    t.Line(L + 130, T + 5, L + 130, T + 80, GuiColorSet(4, 0, 0), 3);
    t.Line(L + 140, T + 80, L + 200, T + 80, GuiColorSet(2, 0, 0), 4);
    t.Rectangle(GuiArea(L + 5, T + 100, L + 60, T + 140), GuiColorSet(0, 11, GuiFill), 1);
    t.Rectangle(GuiArea(L + 70, T + 100, L + 130, T + 140), GuiColorSet(1, 14, GuiFill), 3);
    t.Rectangle(GuiArea(L + 140, T + 100, L + 200, T + 140), GuiColorSet(5, 0, 0), 2);
    // Every seventh pixel is the transparent value. The others reach at most 16 + 47 * 4 = 204, so
    // none of them becomes 255 by accident. Each call writes the same values again, which keeps
    // the windows alike.
    for (int i = 0; i < 48; ++i) plainPixels[i] = static_cast<uint8_t>((i % 7 == 0) ? 255 : 16 + i * 4);
    GuiBitmap plain{GuiBitmapFlags::Transparent, 8, 8, 6, 255, plainPixels};
    GuiBitmap rle{GuiBitmapFlags::Compressed | GuiBitmapFlags::Transparent, 8, 8, 5, 255, rlePixels};
    // A row of 4 pixels at 4 bits takes 2 bytes, so 4 rows use the 8 bytes of fourBit; the mono
    // bitmap needs 1 byte for each of its 4 rows.
    GuiBitmap grey{GuiBitmapFlags::Grey, 4, 4, 4, 0, fourBit};
    GuiBitmap mono{0, 1, 8, 4, 0, oneBit};
    t.DrawBitmap(GuiPos(L + 210, T + 5), &plain);
    t.DrawBitmap(GuiPos(L + 225, T + 5), &rle);
    t.DrawBitmap(GuiPos(L + 240, T + 5), &grey);
    t.DrawBitmap(GuiPos(L + 250, T + 5), &mono);
    // The area is 81 by 41 pixels, no whole multiple of the 8 by 6 bitmap, so copies have to be
    // cut at its border.
    t.BitmapFill(GuiArea(L + 210, T + 20, L + 290, T + 60), &plain);
    t.DrawText(GuiPos(L + 5, T + 150), u"Varentide M \u00c4\u00d6\u00dc \u00e4\u00f6\u00fc\u00df 0123456789",
               GuiColorSet(15, 4, GuiFill), &GuiFont16);
    t.DrawText(GuiPos(L + 5, T + 170), u"13-pixel font: Messwert 42,7 \u00b0C", GuiColorSet(0, 0, 0), &GuiFont13);
    GuiScreen* s = GuiThing::Screen();
    const GuiPos triangle[] = {{L + 220, T + 180}, {L + 300, T + 110}, {L + 340, T + 200}};
    s->Polygon(&t, triangle, 3, GuiColorSet(0, 10, GuiFill), 1);
    const GuiPos star[] = {
        {L + 60, T + 200}, {L + 80, T + 260}, {L + 30, T + 220}, {L + 90, T + 220}, {L + 40, T + 260}};
    // The five points are listed so that the edges cross, which lets the golden image pin down how
    // the inside of a self-crossing polygon is filled.
    s->Polygon(&t, star, 5, GuiColorSet(1, 9, GuiFill), 1);
    static uint8_t checker[] = {15, 0, 0, 15};
    static GuiBitmap pattern{0, 8, 2, 2, 0, checker};
    // The pattern has to be set before the polygon with GuiPatternFill is drawn. It is static, so
    // its address stays valid after this function returns.
    s->SetPatternBitmap(&pattern);
    const GuiPos box[] = {{L + 100, T + 200}, {L + 160, T + 190}, {L + 150, T + 260}, {L + 110, T + 250}};
    s->Polygon(&t, box, 4, GuiColorSet(4, 0, GuiPatternFill), 2);
    s->Circle(&t, L + 200, T + 230, 25, GuiColorSet(4, 11, GuiFill), 3);
    s->Circle(&t, L + 260, T + 230, 20, GuiColorSet(13, 0, 0), 2);
    s->Ellipse(&t, GuiArea(L + 290, T + 210, L + 370, T + 250), GuiColorSet(0, 6, GuiFill), 2);
    s->PatternLine(&t, L + 5, T + 270, L + 370, T + 275, GuiColorSet(1, 0, 0), 1, 0xFF00FF00u);
    // The start angle is negative, so this arc runs across angle 0.
    s->Arc(&t, L + 330, T + 60, 30, -10, 100, GuiColorSet(12, 0, 0), 2);
    s->Arc(&t, L + 330, T + 60, 20, 30, 300, GuiColorSet(12, 3, GuiFill), 1);
}
}  // namespace

TEST(GuiDraw, ReferenceSceneMatchesTheGoldenImage) {
    GuiToolkit gui;
    gui.pm->Colors[0] = 8;
    auto* back = new SceneThing(GuiArea(20, 20, 419, 319), 1, 8, DrawSceneContent);
    back->Colors[0] = 7;
    back->AddStatus(WindowLayer);
    auto* front = new SceneThing(GuiArea(330, 160, 729, 459), 2, 4, DrawSceneContent);
    front->Colors[0] = 15;
    front->AddStatus(WindowLayer);
    auto* offscreen = new SceneThing(GuiArea(600, -40, 900, 120), 3, 2, DrawSceneContent);
    offscreen->Colors[0] = 230;
    offscreen->AddStatus(WindowLayer);
    // The window ends at row 319 and the child at row 340, so at least the lowest 21 rows of the
    // child must be clipped away.
    auto* inner = new SceneThing(GuiArea(40, 260, 200, 340), 4, 4);  // a child sticking out of its window
    inner->Colors[0] = 11;
    back->Add(inner, false);
    gui.pm->Add(back, false);
    gui.pm->Add(front, false);
    gui.pm->Add(offscreen, false);
    gui.PaintAll();
    uint32_t size = 0;
    uint8_t* image = gui.screen->MakeBmpImage(size, GuiArea(0, 0, 799, 479));
    ASSERT_NE(image, nullptr);
    // 54 bytes of headers, 256 palette entries of 4 bytes and 800 * 480 pixels: 54 + 1024 + 384000
    // = 385078.
    EXPECT_EQ(size, 385078u);
    ExpectGolden("gui_scene.bmp", image, size);
    // The image belongs to the caller, who frees it with delete[].
    delete[] image;
    // What reached the window is the frame buffer without its bottom row.
    for (int y = 0; y < 479; ++y)
        for (int x = 0; x < 800; ++x) ASSERT_EQ(gui.display.image[y * 800 + x], gui.Pixel(x, y)) << x << "," << y;
    for (int x = 0; x < 800; ++x) ASSERT_EQ(gui.display.image[479 * 800 + x], 0xEE);
}

TEST(GuiDraw, BmpImageLayout) {
    GuiToolkit gui;
    gui.PaintAll();
    uint32_t size = 0;
    uint8_t* image = gui.screen->MakeBmpImage(size, GuiArea(0, 0, 2, 0));
    ASSERT_NE(image, nullptr);
    const char* headerHex =
        "42 4d 3a 04 00 00 00 00 00 00 36 04 00 00 28 00 00 00 03 00 00 00 01 00 00 00 01 00 08 00 00 00 00 00 04 00 "
        "00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 01 00 00";
    std::vector<uint8_t> header;
    // A step of 3 passes two digits and the blank. After the last pair p[2] is the terminator, and
    // a step of 2 lands on it and ends the loop.
    for (const char* p = headerHex; *p; p += p[2] ? 3 : 2)
        header.push_back(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
    ASSERT_EQ(header.size(), 54u);
    ASSERT_EQ(size, 1082u);
    EXPECT_EQ(std::vector<uint8_t>(image, image + 54), header);
    EXPECT_EQ(image[54 + 4 * 15], 255);     // white, blue first
    EXPECT_EQ(image[54 + 4 * 1 + 2], 191);  // red of entry 1 in the third byte
    EXPECT_EQ(image[54 + 4 * 255], 0);      // entry 255 is written although not loaded
    EXPECT_EQ(image[1081], 0);              // 3 pixels and one padding byte
    delete[] image;

    // The first row in the file is the area's bottom row; a negative left edge
    // starts at column 0; an area beyond the screen is cut to it.
    GuiThing* pm = gui.pm;
    gui.screen->BeginDraw(pm);
    // Drawing takes effect only in an invalidated area, so without this call the two pixels below
    // would not reach the frame buffer.
    gui.screen->Invalidate(GuiArea(0, 0, 799, 479));
    gui.screen->PutPixel(pm, 0, 1, 9);
    gui.screen->PutPixel(pm, 799, 479, 12);
    gui.screen->EndDraw();
    image = gui.screen->MakeBmpImage(size, GuiArea(-5, 0, 2, 1));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image[18], 3);
    // Pixel data starts at 54 + 1024 = 1078. Row 1 is the bottom row of this area and comes first,
    // so the pixel set at (0, 1) is the first byte.
    EXPECT_EQ(image[1078], 9);
    delete[] image;
    image = gui.screen->MakeBmpImage(size, GuiArea(798, 478, 2000, 2000));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image[18], 2);
    EXPECT_EQ(image[22], 2);
    // The cut leaves columns 798 and 799 and rows 478 and 479. The bottom row comes first and
    // column 799 is second in it, hence 1078 + 1.
    EXPECT_EQ(image[1078 + 1], 12);
    delete[] image;
    // An area wholly outside the screen gives no image, and the size is reset to 0 rather than
    // keeping its previous value.
    EXPECT_EQ(gui.screen->MakeBmpImage(size, GuiArea(900, 0, 1000, 10)), nullptr);
    EXPECT_EQ(size, 0u);
}

TEST(GuiDraw, LinesRectanglesAndPixels) {
    GuiToolkit gui;
    auto* window = new SceneThing(GuiArea(0, 0, 399, 299), 1, 0);
    window->AddStatus(WindowLayer);
    // Added after the first window, this one lies in front of it and hides everything from column
    // 200 on.
    auto* cover = new SceneThing(GuiArea(200, 0, 399, 299), 2, 0);
    cover->AddStatus(WindowLayer);
    gui.pm->Add(window, false);
    gui.pm->Add(cover, false);
    gui.PaintAll();
    GuiScreen& s = *gui.screen;

    window->BeginDraw();
    window->Invalidate(window->Full);
    // The end lies left of the start, so the line must come out the same for either order of its
    // points. The width grows downwards from row 10.
    window->Line(100, 10, 50, 10, GuiColorSet(9, 0, 0), 3);                    // rows 10 to 12 between 50 and 100
    window->Line(10, 50, 60, 80, GuiColorSet(10, 0, 0), 2);                    // three pixels thick
    window->Rectangle(GuiArea(150, 100, 250, 150), GuiColorSet(12, 0, 0), 1);  // half under the cover
    s.PutPixel(window, 300, 200, 13);                                          // hidden by the cover
    EXPECT_EQ(s.GetPixel(window, 300, 200), 0);
    window->EndDraw();
    for (int y = 9; y <= 13; ++y)
        for (int x = 49; x <= 101; ++x)
            EXPECT_EQ(gui.Pixel(x, y), (y >= 10 && y <= 12 && x >= 50 && x <= 100) ? 9 : 0) << x << "," << y;
    // The sloped line passes column 30 near row 50 + 20 * 30 / 50 = 62. Counting down that column
    // measures its vertical thickness.
    int thick = 0;
    for (int y = 60; y <= 75; ++y) thick += gui.Pixel(30, y) == 10;
    EXPECT_EQ(thick, 3);
    EXPECT_EQ(gui.Pixel(150, 120), 12);  // left edge visible
    EXPECT_EQ(gui.Pixel(175, 100), 12);
    EXPECT_EQ(gui.Pixel(199, 100), 12);
    EXPECT_EQ(gui.Pixel(199, 120), 0);  // no frame along the cover's border
    EXPECT_EQ(gui.Pixel(250, 120), 0);  // under the cover
    EXPECT_EQ(gui.Pixel(300, 200), 0);

    // Nothing is drawn once the outermost bracket has closed until the next invalidation.
    window->BeginDraw();
    // This bracket has no Invalidate call, so the rectangle must leave the frame buffer unchanged.
    window->Rectangle(GuiArea(0, 200, 50, 250), GuiColorSet(9, 9, GuiFill), 0);
    window->EndDraw();
    EXPECT_EQ(gui.Pixel(10, 210), 0);

    // Two nested brackets: one display copy at the close of the outer one.
    const int before = gui.display.copies;
    window->BeginDraw();
    window->Invalidate(GuiArea(0, 200, 50, 250));
    window->BeginDraw();
    window->Rectangle(GuiArea(0, 200, 50, 250), GuiColorSet(9, 9, GuiFill), 0);
    window->EndDraw();
    EXPECT_EQ(gui.display.copies, before);
    window->EndDraw();
    EXPECT_EQ(gui.display.copies, before + 1);
    EXPECT_EQ(gui.Pixel(10, 210), 9);

    // RectMove with a window in front overlapping the moved region.
    window->BeginDraw();
    window->Invalidate(window->Full);
    // The source reaches column 220, under the cover, where the window's own pixels are not on the
    // screen, so the result is false. The next move stays left of column 200 and takes the colour
    // from row 210 to row 110.
    EXPECT_FALSE(window->BlockMove(GuiArea(150, 200, 220, 250), window->Client, 0, -10));
    EXPECT_TRUE(window->BlockMove(GuiArea(0, 200, 50, 250), window->Client, 0, -100));
    window->EndDraw();
    EXPECT_EQ(gui.Pixel(10, 110), 9);

    EXPECT_EQ(s.CreateBitmap(0, 10, false), nullptr);
    GuiBitmap* b = s.CreateBitmap(3, 2, true);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Flags, GuiBitmapFlags::Transparent);
    // The last of the 3 * 2 bytes is checked to show that a new transparent bitmap is filled with
    // the transparent value to its end.
    EXPECT_EQ(b->Data[5], 255);
    s.DestroyBitmap(b);
    auto* hidden = new SceneThing(GuiArea(10, 10, 20, 20), 3, 0);
    const GuiArea clip = hidden->Clip;
    GuiBitmap tile{0, 8, 1, 1, 0, plainPixels};
    hidden->BitmapFill(GuiArea(0, 0, 5, 5), &tile);
    // The fill must leave Clip as it found it, even for a thing that was not added to a parent.
    EXPECT_EQ(hidden->Clip, clip);
    delete hidden;
}

TEST(GuiDraw, TextSkipsCharactersWithoutGlyph) {
    GuiToolkit gui;
    auto* window = new SceneThing(GuiArea(0, 0, 399, 99), 1, 0);
    window->AddStatus(WindowLayer);
    gui.pm->Add(window, false);
    const GuiFontPage* f = &GuiFont16;
    const char16_t with[] = {u'A', 0x0101, u'B', 0};  // U+0101 lies outside the page
    EXPECT_EQ(window->TextWidth(with, f), window->TextWidth(u"AB", f));
    EXPECT_EQ(window->TextWidth(u"A", f), f->Offsets['A' + 1] - f->Offsets['A']);
    // Even an empty text has the height of one line.
    EXPECT_EQ(window->TextHeight(u"", f), 16);
    std::vector<uint8_t> a, b;
    for (const char16_t* text : {static_cast<const char16_t*>(with), u"AB"}) {
        window->BeginDraw();
        window->Invalidate(window->Full);
        // Clearing the window first removes the text of the previous pass, so the second reading
        // cannot match merely because old pixels remained.
        window->Rectangle(window->Full, GuiColorSet(0, 0, GuiFill), 0);
        window->DrawText(GuiPos(5, 5), text, GuiColorSet(15, 0, 0), f);
        window->EndDraw();
        // The first pass finds a empty and fills it; the second then goes to b.
        auto& out = a.empty() ? a : b;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 60; ++x) out.push_back(gui.Pixel(x, y));
    }
    EXPECT_EQ(a, b);
    // Two blank readings would be equal as well, so this makes sure that text was drawn at all.
    EXPECT_NE(std::count(a.begin(), a.end(), 15), 0);
}

TEST(GuiFrameBuffer, PaletteResizeAndPointer) {
    GuiToolkit gui;
    int count = 0;
    const uint8_t* palette = gui.screen->GetPalette(count);
    EXPECT_EQ(count, 255);
    EXPECT_EQ(palette[7 * 3], 192);
    // The colour cube starts at entry 16 with six levels per channel. The factor 6 selects the
    // green level, entries take 3 bytes with green second, and level 2 is 2 * 51 = 102.
    EXPECT_EQ(palette[(16 + 1 + 6 * 2 + 36 * 3) * 3 + 1], 102);  // green level 2 of the cube
    EXPECT_EQ(palette[(232 + 15) * 3], 255);
    const uint8_t five[15] = {};
    // Loading entries in the middle leaves the count at 255, whereas the load from entry 0 below
    // brings it down to 16.
    gui.screen->SetPalette(10, 5, five);
    gui.screen->GetPalette(count);
    EXPECT_EQ(count, 255);
    gui.screen->SetPalette(0, 16, GuiDefaultPalette);
    gui.screen->GetPalette(count);
    EXPECT_EQ(count, 16);
    EXPECT_EQ(gui.display.lastPaletteCount, 16);
    gui.screen->SetPointerType(12);  // ignored

    gui.screen->Resize(803, 482);
    // The size is not taken over as asked: 803 by 482 ends up as 800 by 480, and the root's area
    // has to agree with it.
    EXPECT_EQ(gui.screen->Width(), 800);
    EXPECT_EQ(gui.screen->Height(), 480);
    EXPECT_EQ(gui.pm->Full, GuiArea(0, 0, 799, 479));
    EXPECT_EQ(gui.display.copied.back(), GuiArea(0, 0, 799, 478));  // the bottom row is not copied

    GuiCapture capture;
    GuiArea area(-5, 0, 10, 10);
    gui.screen->Capture(capture, area);
    EXPECT_EQ(capture.Area.Left, 0);
    // The negative left edge is cut to 0, so columns 0 to 10 remain, which are 11.
    EXPECT_EQ(capture.Bitmap.Width, 11);
}
