#pragma once
// The one place where the storage computes its CRC-16/CCITT (polynomial
// 0x1021, most significant bit first, no final inversion, caller's start
// value). Blocks and snapshots both go through here.

#include <cstddef>
#include <cstdint>

namespace vt::storage::detail {

uint16_t StorageCrc16(const uint8_t* bytes, size_t count, uint16_t start);

}  // namespace vt::storage::detail
