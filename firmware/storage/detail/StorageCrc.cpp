#include "firmware/storage/detail/StorageCrc.hpp"

#include <array>

namespace vt::storage::detail {

namespace {

// Interim table until the firmware library's CalcCrc16 is linked in.
constexpr std::array<uint16_t, 256> MakeTable() {
  std::array<uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    uint16_t crc = static_cast<uint16_t>(i << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    table[i] = crc;
  }
  return table;
}

constexpr auto kTable = MakeTable();

}  // namespace

uint16_t StorageCrc16(const uint8_t* bytes, size_t count, uint16_t start) {
  uint16_t crc = start;
  for (size_t i = 0; i < count; ++i) {
    crc = static_cast<uint16_t>((crc << 8) ^ kTable[((crc >> 8) ^ bytes[i]) & 0xFF]);
  }
  return crc;
}

}  // namespace vt::storage::detail
