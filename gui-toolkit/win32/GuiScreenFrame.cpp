/*
 * Turns the display's 8-bit image and its palette into byte frames for sending. Row change stamps
 * are first condensed into bands of rows; the encoder then gathers the pixels of those bands,
 * tries to compress them and writes a header, the band list and the pixel data. The functions
 * share no state and work only on what they are passed, so the caller must supply a snapshot that
 * does not change during the call.
 */
#include "gui-toolkit/win32/GuiScreenFrame.hpp"

#include <zlib.h>

#include <cstring>

namespace {
void Put8(std::vector<uint8_t>& out, uint8_t v) { out.push_back(v); }
// Low byte first whatever the host's byte order: 800 (0x0320) goes out as 0x20, 0x03.
void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutF64(std::vector<uint8_t>& out, double v) {
    uint64_t bits;
    // Copies the bit pattern, as a cast would convert the number instead.
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

// Changed after since, counted the way a wrapping number is: a row's stamp
// is newer when it lies less than half the range ahead.
bool ChangedAfter(uint32_t stamp, uint32_t since) { return stamp != 0 && static_cast<int32_t>(stamp - since) > 0; }
}  // namespace

// One pass over the rows. If rows 2, 3, 8 and 20 changed, the gap of 4 between 3 and 8 is bridged
// and the gap of 11 before 20 is not, giving bands of 7 rows from 2 and 1 row from 20.
std::vector<GuiRowBand> GuiChangedBands(std::span<const uint32_t> rowSequence, uint32_t since) {
    std::vector<GuiRowBand> bands;
    int open = -1, last = -1;  // first and last changed row of the band being built
    const int height = static_cast<int>(rowSequence.size());
    for (int y = 0; y < height; ++y) {
        if (!ChangedAfter(rowSequence[y], since)) continue;
        if (open >= 0 && y - last - 1 > GuiScreenFrame::MergeGap) {
            bands.push_back({static_cast<uint16_t>(open), static_cast<uint16_t>(last - open + 1)});
            open = -1;
        }
        if (open < 0) open = y;
        last = y;
    }
    // The last band has no later changed row to close it, so it is closed here.
    if (open >= 0) bands.push_back({static_cast<uint16_t>(open), static_cast<uint16_t>(last - open + 1)});
    return bands;
}

std::vector<GuiRowBand> GuiAllRows(int height) {
    if (height <= 0) return {};
    return {GuiRowBand{0, static_cast<uint16_t>(height)}};
}

std::vector<uint8_t> GuiEncodePaletteFrame(std::span<const uint8_t> rgb) {
    // At most 256 colours are sent, and a trailing incomplete triple is dropped.
    const size_t count = std::min<size_t>(rgb.size() / 3, 256);
    std::vector<uint8_t> out;
    out.reserve(4 + count * 3);
    Put8(out, GuiScreenFrame::PaletteKind);
    Put8(out, 0);
    Put16(out, static_cast<uint16_t>(count));
    out.insert(out.end(), rgb.begin(), rgb.begin() + static_cast<std::ptrdiff_t>(count * 3));
    return out;
}

std::vector<uint8_t> GuiEncodeScreenFrame(const GuiWin32Display::Snapshot& image, std::span<const GuiRowBand> bands) {
    const size_t width = static_cast<size_t>(image.Width);
    // Bands outside the image are left out rather than read past its end.
    std::vector<GuiRowBand> valid;
    valid.reserve(bands.size());
    size_t rawLength = 0;
    for (const GuiRowBand& band : bands) {
        // The sum is computed as int, so two large 16-bit values cannot wrap round and pass the
        // test.
        if (band.Rows == 0 || band.First + band.Rows > image.Height) continue;
        valid.push_back(band);
        rawLength += band.Rows * width;
    }
    std::vector<uint8_t> raw;
    raw.reserve(rawLength);
    for (const GuiRowBand& band : valid) {
        // One byte per pixel with no padding between rows, so a row's offset is its number times
        // the width.
        const uint8_t* first = image.Pixels.data() + band.First * width;
        raw.insert(raw.end(), first, first + band.Rows * width);
    }

    // compressBound gives the worst case, so a lack of room cannot make compress2 fail.
    std::vector<uint8_t> packed(compressBound(static_cast<uLong>(raw.size())));
    uLongf packedLength = static_cast<uLongf>(packed.size());
    // packedLength goes in as the buffer size and comes out as the size used. Equal or larger
    // results count as not worth it, so an empty frame is sent raw: zlib needs some bytes even for
    // no data.
    const bool zipped =
        compress2(packed.data(), &packedLength, raw.data(), static_cast<uLong>(raw.size()), 1) == Z_OK &&
        packedLength < raw.size();

    std::vector<uint8_t> out;
    out.reserve(GuiScreenFrame::ScreenHeaderBytes + valid.size() * 4 + (zipped ? packedLength : raw.size()));
    Put8(out, GuiScreenFrame::ScreenKind);
    Put8(out, zipped ? GuiScreenFrame::Zlib : GuiScreenFrame::Raw);
    // Counts the bands kept, not those passed in, so that it agrees with the list and the pixels
    // that follow.
    Put16(out, static_cast<uint16_t>(valid.size()));
    Put32(out, image.Sequence);
    PutF64(out, image.ChangeTimeMs);
    // The length before compression, whichever encoding was chosen.
    Put32(out, static_cast<uint32_t>(rawLength));
    for (const GuiRowBand& band : valid) {
        Put16(out, band.First);
        Put16(out, band.Rows);
    }
    if (zipped)
        out.insert(out.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packedLength));
    else
        out.insert(out.end(), raw.begin(), raw.end());
    return out;
}
