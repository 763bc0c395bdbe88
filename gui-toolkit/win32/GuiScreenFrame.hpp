// The binary screen frames that carry the display image to the front-panel
// pages (little-endian):
//   palette: u8 1, u8 0, u16 n, n x (R, G, B)
//   screen:  u8 2, u8 encoding (0 raw, 1 zlib), u16 bands, u32 sequence,
//            f64 time of change (ms since the epoch), u32 raw length,
//            bands x (u16 first row, u16 rows),
//            then the rows of all bands (width bytes each) as one zlib
//            stream at level 1, or raw when that would not be smaller.
// The server decides what each page gets; these functions only build frames.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "gui-toolkit/win32/GuiWin32Display.hpp"

struct GuiRowBand {
    uint16_t First = 0;
    uint16_t Rows = 0;
    bool operator==(const GuiRowBand&) const = default;
};

namespace GuiScreenFrame {
inline constexpr uint8_t PaletteKind = 1;
inline constexpr uint8_t ScreenKind = 2;
inline constexpr uint8_t Raw = 0;
inline constexpr uint8_t Zlib = 1;
inline constexpr size_t ScreenHeaderBytes = 20;
// Unchanged rows between two changed ones up to which they share a band.
inline constexpr int MergeGap = 4;
}  // namespace GuiScreenFrame

// The rows changed after change number since (every row ever written for
// since 0), as bands; gaps of up to MergeGap unchanged rows are merged.
std::vector<GuiRowBand> GuiChangedBands(std::span<const uint32_t> rowSequence, uint32_t since);
// One band of all rows.
std::vector<GuiRowBand> GuiAllRows(int height);

std::vector<uint8_t> GuiEncodePaletteFrame(std::span<const uint8_t> rgb);
// Bands must lie inside the image; an empty list gives a frame of no rows.
std::vector<uint8_t> GuiEncodeScreenFrame(const GuiWin32Display::Snapshot& image, std::span<const GuiRowBand> bands);
