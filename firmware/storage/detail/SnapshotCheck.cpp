/*
 * Decides whether a configuration snapshot ends at a given offset and matches its CRC even if its
 * marker and length field were overwritten, and writes those two fields back.
 */
#include "firmware/storage/detail/SnapshotCheck.hpp"

#include <cstring>

#include "firmware/storage/StorageFormat.hpp"
#include "firmware/storage/detail/BigEndian.hpp"
#include "firmware/storage/detail/StorageCrc.hpp"

namespace vt::storage::detail {

namespace {

// Marker, number and total length before the records; check, total length
// and FE 09 behind them.
constexpr std::uint32_t kHead = 6, kTail = 6;

}  // namespace

// The length field has 16 bits, so an end above 65535 never matches.
bool SnapshotEndsAt(const std::uint8_t* bytes, std::uint32_t end) {
    return end >= kHead + 4 && LoadU16(bytes + end - 2) == kTrailerMarker && LoadU16(bytes + end - 4) == end;
}

bool ChecksOutWithHead(const std::uint8_t* bytes, std::uint32_t end) {
    if (end < kHead + kTail || !SnapshotEndsAt(bytes, end)) return false;
    std::uint8_t head[kHead];
    std::memcpy(head, bytes, kHead);
    StoreU16(head, kSnapshotMarker);
    StoreU16(head + 4, 0);
    // For end = 40 the CRC takes the 6 patched head bytes, then carries on over 28 record bytes.
    const std::uint16_t check = StorageCrc16(bytes + kHead, end - kHead - kTail, StorageCrc16(head, kHead, 0xFFFF));
    return check == LoadU16(bytes + end - kTail);
}

void RestoreHead(std::uint8_t* bytes, std::uint32_t end) {
    StoreU16(bytes, kSnapshotMarker);
    StoreU16(bytes + 4, static_cast<std::uint16_t>(end));
}

}  // namespace vt::storage::detail
