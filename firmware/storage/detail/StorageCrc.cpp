#include "firmware/storage/detail/StorageCrc.hpp"

#include "firmware/core/Crc16.hpp"

namespace vt::storage::detail {

uint16_t StorageCrc16(const uint8_t* bytes, size_t count, uint16_t start) {
    // Blocks and snapshots stay far below 4 GiB.
    return CalcCrc16(bytes, static_cast<uint32_t>(count), start);
}

}  // namespace vt::storage::detail
