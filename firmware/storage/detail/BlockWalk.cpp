/*
 * Finds block boundaries in a recorded file and gets past damaged stretches. CompleteBlockAt is
 * the test the walk rests on; PassOver and FirstCompleteBlockFrom use it to find the next place to
 * go on, and LastEndBefore combines them into a forward walk. ReadWindow is a separate buffer for
 * such reads.
 */
#include "firmware/storage/detail/BlockWalk.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "firmware/storage/StorageFormat.hpp"
#include "firmware/storage/detail/BigEndian.hpp"

namespace vt::storage::detail {

bool ReadWindow::Read(std::uint32_t at, std::uint8_t* bytes, std::uint32_t n) {
    // Summed in 64 bits, since `at` + n could wrap in 32 bits and pass the size check.
    const std::uint64_t end = std::uint64_t{at} + n;
    if (end > fileSize) return false;
    if (at >= start && end <= std::uint64_t{start} + held) {
        std::memcpy(bytes, window.data() + (at - start), n);
        return true;
    }
    // A request larger than the window goes straight to the source and leaves the window
    // untouched.
    if (n > kWindowSize) return raw(at, bytes, n) == static_cast<std::int32_t>(n);
    window.resize(kWindowSize);
    const std::int32_t got = raw(at, window.data(), std::min<std::uint32_t>(kWindowSize, fileSize - at));
    start = at;
    // A failed read must empty the window, because its start has already moved.
    held = got > 0 ? static_cast<std::uint32_t>(got) : 0;
    if (held < n) return false;
    std::memcpy(bytes, window.data(), n);
    return true;
}

// The lower bound of 41 also keeps the trailer's offset, `at` + used - 4, inside the block.
bool BlockWalk::TrailerFits(std::uint32_t at, std::uint32_t used) const {
    std::uint8_t trailer[4];
    return used >= kEmptyBlockLength && used <= kBlockSize && std::uint64_t{at} + used <= fileSize &&
           read(at + used - 4, trailer, 4) && LoadU16(trailer) == used && LoadU16(trailer + 2) == kTrailerMarker;
}

std::uint32_t BlockWalk::CompleteBlockAt(std::uint32_t at, std::uint8_t* header) const {
    if (std::uint64_t{at} + kEmptyBlockLength > fileSize || !read(at, header, kHeaderSize)) return 0;
    const std::uint32_t used = LoadU16(header + kOffUsedLength);
    return LoadU16(header) == kBlockMarker && TrailerFits(at, used) ? used : 0;
}

std::uint32_t BlockWalk::BlockToTheEndAt(std::uint32_t at, std::uint8_t* header) const {
    if (std::uint64_t{at} + kEmptyBlockLength > fileSize || !read(at, header, kHeaderSize)) return 0;
    const std::uint32_t used = LoadU16(header + kOffUsedLength);
    return LoadU16(header) == kBlockMarker && used >= kEmptyBlockLength && used <= kBlockSize &&
                   std::uint64_t{at} + used == fileSize
               ? used
               : 0;
}

std::uint32_t BlockWalk::PassOver(std::uint32_t at) const {
    std::uint8_t header[kHeaderSize];
    if (std::uint64_t{at} + kEmptyBlockLength <= fileSize && read(at, header, kHeaderSize)) {
        const std::uint32_t used = LoadU16(header + kOffUsedLength);
        // A trailer alone is not enough: a block at 100 with length 200 leads to 300 only if the
        // file ends there or a complete block starts there.
        if (TrailerFits(at, used) && (at + used == fileSize || CompleteBlockAt(at + used, header) != 0))
            return at + used;
    }
    // Starting one byte on makes sure the walk advances.
    return FirstCompleteBlockFrom(at + 1);
}

std::uint32_t BlockWalk::FirstCompleteBlockFrom(std::uint32_t at) const {
    std::uint8_t header[kHeaderSize];
    std::vector<std::uint8_t> chunk(kBlockSize + 1);
    // Steps by 4096 but reads 4097 bytes, so a marker split over bytes 4095 and 4096 of a chunk is
    // still found.
    for (std::uint32_t from = at; std::uint64_t{from} + kEmptyBlockLength <= fileSize; from += kBlockSize) {
        const std::uint32_t n = std::min<std::uint32_t>(kBlockSize + 1, fileSize - from);
        if (!read(from, chunk.data(), n)) return 0;
        for (std::uint32_t i = 0; i + 1 < n; ++i) {
            if (chunk[i] == (kBlockMarker >> 8) && chunk[i + 1] == (kBlockMarker & 0xFF) &&
                CompleteBlockAt(from + i, header) != 0)
                return from + i;
        }
    }
    return 0;
}

std::uint32_t BlockWalk::LastEndBefore(std::uint32_t from, std::uint32_t end) const {
    std::uint8_t header[kHeaderSize];
    std::uint32_t last = 0;
    for (std::uint32_t at = from; at < end;) {
        const std::uint32_t used = CompleteBlockAt(at, header);
        if (used == 0) {
            at = PassOver(at);
            if (at == 0) break;
            continue;
        }
        // A block that ends at or behind `end` is not counted. With complete blocks ending at 100
        // and 200, a damaged one after them and `end` 300, the result is 200, as passing over
        // damage leaves `last` alone.
        if (at + used >= end) break;
        last = at += used;
    }
    return last;
}

}  // namespace vt::storage::detail
