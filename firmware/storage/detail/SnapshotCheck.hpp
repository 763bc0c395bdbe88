#pragma once
// The checks of a configuration snapshot as a recorded file carries it at
// its front: FE 01, running number, total length, the records, the check
// over everything before it (computed with the total length 0), the total
// length again and FE 09.

#include <cstdint>

namespace vt::storage::detail {

// The snapshot's own trailer ends at `end`: the length before FE 09 repeats
// `end` (bytes holds at least `end` bytes).
bool SnapshotEndsAt(const std::uint8_t* bytes, std::uint32_t end);

// The snapshot that ends at `end` checks out once its head reads FE 01 and
// its number: whatever its marker and its length field hold (the check
// leaves the length field out), the rest of it is as it was written.
bool ChecksOutWithHead(const std::uint8_t* bytes, std::uint32_t end);

// Writes the head that ChecksOutWithHead assumed: FE 01 and the total length `end`.
void RestoreHead(std::uint8_t* bytes, std::uint32_t end);

}  // namespace vt::storage::detail
