#pragma once
// Access to the fields of persistent blocks. Block data in the battery-backed
// memory is only 4-byte aligned and its layout is little-endian, so fields are
// copied in and out with memcpy instead of being reached through casts.

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
              "persistent blocks are stored little-endian; this build assumes a little-endian host");

namespace SRAMField {

// The memory is a live mapping that a kill can leave between any two stores:
// where the order of the stores matters to the next start, the compiler keeps
// each store on its side of this point.
inline void CommitPoint() { std::atomic_signal_fence(std::memory_order_seq_cst); }

inline std::uint32_t LoadU32(const std::uint8_t* at) {
    std::uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

inline void StoreU32(std::uint8_t* at, std::uint32_t value) { std::memcpy(at, &value, sizeof value); }

inline std::uint16_t LoadU16(const std::uint8_t* at) {
    std::uint16_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

inline void StoreU16(std::uint8_t* at, std::uint16_t value) { std::memcpy(at, &value, sizeof value); }

inline std::int64_t LoadI64(const std::uint8_t* at) {
    std::int64_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

inline void StoreI64(std::uint8_t* at, std::int64_t value) { std::memcpy(at, &value, sizeof value); }

inline double LoadF64(const std::uint8_t* at) {
    double value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

inline void StoreF64(std::uint8_t* at, double value) { std::memcpy(at, &value, sizeof value); }

}  // namespace SRAMField
