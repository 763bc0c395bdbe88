/*
 * Computes the CRC with one table lookup per byte; the table is built and spot-checked at compile
 * time.
 */
#include "firmware/core/Crc16.hpp"

#include <array>

namespace {

// Entry i is the CRC of byte i shifted into the top of a zero register.
constexpr std::array<std::uint16_t, 256> MakeCrcTable() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i << 8;
        for (int bit = 0; bit < 8; ++bit) {
            // Bits shifted past bit 15 stay in the wider variable without affecting the test; the
            // final cast drops them.
            crc = (crc & 0x8000u) ? (crc << 1) ^ 0x1021u : crc << 1;
        }
        table[i] = static_cast<std::uint16_t>(crc);
    }
    return table;
}

constexpr auto kCrcTable = MakeCrcTable();
static_assert(kCrcTable[1] == 0x1021 && kCrcTable[255] == 0x1EF0);

}  // namespace

std::uint16_t CalcCrc16(const void* bytes, std::uint32_t count, std::uint16_t start) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    unsigned crc = start;
    for (std::uint32_t i = 0; i < count; ++i) {
        // From start 0, byte 1 picks entry 1 and gives 0x1021.
        crc = kCrcTable[((crc >> 8) ^ p[i]) & 0xFFu] ^ ((crc << 8) & 0xFFFFu);
    }
    return static_cast<std::uint16_t>(crc);
}
