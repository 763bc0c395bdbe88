// The display image of the device window and the screen frames built from
// it: which rows count as changed, how they are banded, and that a frame
// inflates back to exactly those rows.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

#include "gui-toolkit/win32/GuiScreenFrame.hpp"
#include "gui-toolkit/win32/GuiWin32Display.hpp"

namespace {

// A frame buffer of its own to copy from.
struct Frame {
    // One byte per pixel. The entries of rows point into this object's own pixels, so a copied
    // Frame would still refer to the buffer of the one it was copied from.
    int width, height;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t*> rows;
    Frame(int w, int h, uint8_t fill = 0) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill), rows(h) {
        for (int y = 0; y < h; ++y) rows[y] = pixels.data() + static_cast<size_t>(y) * w;
    }
    // Both corners are included and nothing is clipped: columns 100 to 300 and rows 10 to 12 fill
    // 201 x 3 pixels.
    void Fill(int x0, int y0, int x1, int y1, uint8_t colour) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) rows[y][x] = colour;
    }
};

// A screen frame taken apart. The member rows holds the rows of all bands back to back, without
// the unchanged rows between them.
struct ParsedFrame {
    uint8_t kind, encoding;
    uint32_t sequence, rawLength;
    double time;
    std::vector<GuiRowBand> bands;
    std::vector<uint8_t> rows;
};

// Reads a little-endian number of at most four bytes, starting from the last byte: 0x20, 0x03
// gives 0x0320, or 800.
uint32_t Le(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// Reads the header at fixed offsets: kind 0, encoding 1, band count 2, sequence 4, time 8, raw
// length 16. The bands follow as pairs of 16-bit numbers, first row and row count, and then the
// pixel data. The checks are EXPECTs because an ASSERT cannot be used in a function that returns a
// value.
ParsedFrame Parse(const std::vector<uint8_t>& frame) {
    ParsedFrame f{};
    EXPECT_GE(frame.size(), GuiScreenFrame::ScreenHeaderBytes);
    const uint8_t* p = frame.data();
    f.kind = p[0];
    f.encoding = p[1];
    const uint16_t bands = static_cast<uint16_t>(Le(p + 2, 2));
    f.sequence = Le(p + 4, 4);
    // The time is a double sent as its eight bytes, lowest first. Le stops at 32 bits, so the bits
    // are gathered here and copied over unconverted.
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | p[8 + i];
    std::memcpy(&f.time, &bits, sizeof f.time);
    f.rawLength = Le(p + 16, 4);
    size_t at = GuiScreenFrame::ScreenHeaderBytes;
    for (int i = 0; i < bands; ++i, at += 4)
        f.bands.push_back({static_cast<uint16_t>(Le(p + at, 2)), static_cast<uint16_t>(Le(p + at + 2, 2))});
    f.rows.resize(f.rawLength);
    if (f.encoding == GuiScreenFrame::Zlib) {
        // On entry length tells zlib how much room there is, on return how much it wrote; the two
        // must agree.
        uLongf length = f.rawLength;
        EXPECT_EQ(uncompress(f.rows.data(), &length, p + at, static_cast<uLong>(frame.size() - at)), Z_OK);
        EXPECT_EQ(length, f.rawLength);
    } else {
        EXPECT_EQ(frame.size() - at, f.rawLength);
        std::memcpy(f.rows.data(), p + at, std::min<size_t>(f.rawLength, frame.size() - at));
    }
    return f;
}

}  // namespace

// A row counts as changed when its stamp is later than since, not equal to it. Up to four
// unchanged rows between two changed ones are sent along to save a band: rows 0 and 5 give {0, 6},
// but rows 0 and 6 stay two bands.
TEST(GuiPortFrame, ChangedRowsFormBandsWithSmallGapsMerged) {
    struct Case {
        const char* name;
        std::vector<uint32_t> stamps;
        uint32_t since;
        std::vector<GuiRowBand> bands;
    } cases[] = {
        {"nothing_changed", {0, 0, 0, 0}, 0, {}},
        {"one_row", {0, 5, 0, 0}, 4, {{1, 1}}},
        {"older_rows_left_out", {3, 5, 4, 0}, 4, {{1, 1}}},
        {"gap_of_four_merged", {5, 0, 0, 0, 0, 5}, 4, {{0, 6}}},
        {"gap_of_five_split", {5, 0, 0, 0, 0, 0, 5}, 4, {{0, 1}, {6, 1}}},
        {"all_ever_written", {1, 2, 0, 0, 0, 0, 0, 3}, 0, {{0, 2}, {7, 1}}},
        {"across_the_wrap", {0xFFFFFFFFu, 2, 0xFFFFFFF0u}, 0xFFFFFFFEu, {{0, 2}}},
    };
    // Stamps are compared across the 32-bit wrap: after 0xFFFFFFFE come 0xFFFFFFFF and, four steps
    // on, 2, while 0xFFFFFFF0 is older.
    for (const Case& c : cases) EXPECT_EQ(GuiChangedBands(c.stamps, c.since), c.bands) << c.name;
}

TEST(GuiPortFrame, TheDisplayCopiesOnlyWhatLandsOnItAndStampsTheRows) {
    GuiWin32Display display(16, 8);
    display.SetWallClock([] { return 1234.5; });
    int notified = 0;
    display.SetListener([&] { ++notified; });
    Frame frame(16, 8, 7);
    // A rectangle half off the image on the left and top.
    display.CopyRect(frame.rows.data(), 0, 0, 6, 4, -3, -2);
    // Wholly outside: no change at all.
    display.CopyRect(frame.rows.data(), 0, 0, 4, 4, 16, 0);
    // Of the 6 x 4 rectangle placed at -3, -2 only 3 x 2 pixels land. The second copy lands
    // nowhere, so it neither advances the sequence nor calls the listener.
    GuiWin32Display::Snapshot s;
    display.Read(s);
    EXPECT_EQ(s.Sequence, 1u);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(s.ChangeTimeMs, 1234.5);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) EXPECT_EQ(s.Pixels[y * 16 + x], (x < 3 && y < 2) ? 7 : 0) << x << "," << y;
    EXPECT_EQ(s.RowSequence, (std::vector<uint32_t>{1, 1, 0, 0, 0, 0, 0, 0}));

    const uint8_t rgb[6] = {1, 2, 3, 4, 5, 6};
    // The palette has a sequence of its own, so a change of colours does not mark any row as
    // changed.
    display.PaletteChanged(rgb, 2);
    display.Read(s);
    EXPECT_EQ(s.PaletteSequence, 1u);
    EXPECT_EQ(s.Palette, std::vector<uint8_t>(rgb, rgb + 6));
    EXPECT_EQ(GuiEncodePaletteFrame(s.Palette), (std::vector<uint8_t>{1, 0, 2, 0, 1, 2, 3, 4, 5, 6}));

    // A new client size: every row of the new image counts as changed.
    display.SetClientSize(8, 4);
    display.Read(s);
    EXPECT_EQ(s.Width, 8);
    EXPECT_EQ(s.Pixels.size(), 32u);
    EXPECT_EQ(GuiChangedBands(s.RowSequence, 1), GuiAllRows(4));
}

TEST(GuiPortFrame, AFrameInflatesToTheChangedRows) {
    GuiWin32Display display(800, 480);
    display.SetWallClock([] { return 1.7e12; });
    Frame frame(800, 480, 0);
    display.CopyRect(frame.rows.data(), 0, 0, 800, 479, 0, 0);  // the full picture, bottom row left out
    // Stands for what a viewer already has. The two copies below get later numbers, so only their
    // rows come out as changed.
    const uint32_t full = display.Sequence();
    frame.Fill(100, 10, 300, 12, 9);
    frame.Fill(0, 200, 799, 200, 196);
    display.CopyRect(frame.rows.data(), 100, 10, 201, 3, 100, 10);
    display.CopyRect(frame.rows.data(), 0, 200, 800, 1, 0, 200);

    GuiWin32Display::Snapshot s;
    display.Read(s);
    const auto bands = GuiChangedBands(s.RowSequence, full);
    ASSERT_EQ(bands, (std::vector<GuiRowBand>{{10, 3}, {200, 1}}));
    const ParsedFrame f = Parse(GuiEncodeScreenFrame(s, bands));
    EXPECT_EQ(f.kind, GuiScreenFrame::ScreenKind);
    EXPECT_EQ(f.encoding, GuiScreenFrame::Zlib);
    EXPECT_EQ(f.sequence, s.Sequence);
    EXPECT_EQ(f.time, 1.7e12);
    EXPECT_EQ(f.bands, bands);
    // Bands carry whole rows, although the first copy was just 201 pixels wide: 3 + 1 rows of 800
    // bytes.
    ASSERT_EQ(f.rawLength, 4u * 800);
    EXPECT_EQ(0, std::memcmp(f.rows.data(), s.Pixels.data() + 10 * 800, 3 * 800));
    EXPECT_EQ(0, std::memcmp(f.rows.data() + 3 * 800, s.Pixels.data() + 200 * 800, 800));

    // The full frame of a plain screen is small; the bottom row was never sent.
    const auto fullFrame = GuiEncodeScreenFrame(s, GuiChangedBands(s.RowSequence, 0));
    // Unpacked, these 479 rows are 383,200 bytes. Row 479 still has stamp 0, so it is missing even
    // when everything since 0 is asked for.
    EXPECT_LT(fullFrame.size(), 8000u);
    EXPECT_EQ(Parse(fullFrame).bands, (std::vector<GuiRowBand>{{0, 479}}));
}

TEST(GuiPortFrame, NoiseGoesRawAndBandsOutsideTheImageAreLeftOut) {
    GuiWin32Display display(64, 16);
    Frame frame(64, 16);
    // Random bytes do not shrink under zlib, so the encoder falls back to raw. The fixed seed
    // gives the same picture on every run.
    std::mt19937 random(7);
    for (auto& p : frame.pixels) p = static_cast<uint8_t>(random());
    display.CopyRect(frame.rows.data(), 0, 0, 64, 16, 0, 0);
    GuiWin32Display::Snapshot s;
    display.Read(s);
    // Just the first band fits the 16 rows. {10, 7} would end at row 16, one past the last, and is
    // dropped whole instead of being cut short; {200, 1} starts outside and {3, 0} is empty.
    const std::vector<GuiRowBand> bands = {{0, 16}, {10, 7}, {200, 1}, {3, 0}};
    const ParsedFrame f = Parse(GuiEncodeScreenFrame(s, bands));
    EXPECT_EQ(f.encoding, GuiScreenFrame::Raw);
    EXPECT_EQ(f.bands, (std::vector<GuiRowBand>{{0, 16}}));
    EXPECT_EQ(f.rows, s.Pixels);
}
