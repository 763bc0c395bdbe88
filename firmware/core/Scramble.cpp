#include "firmware/core/Scramble.hpp"

#include <array>

namespace {

// The table: byte i is the low byte of the (i + 1)-th state of the 32-bit
// xorshift generator (shifts 13, 17, 5) started from 0x56524D31. Changing the
// rule makes existing user files unreadable; a golden test pins it.
constexpr std::array<std::uint8_t, 512> MakeScrambleTable() {
    std::array<std::uint8_t, 512> table{};
    std::uint32_t state = 0x56524D31u;
    for (auto& byte : table) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<std::uint8_t>(state);
    }
    return table;
}

constexpr auto kScrambleTable = MakeScrambleTable();

void Xor(void* dest, const void* src, std::uint32_t count) {
    auto* out = static_cast<std::uint8_t*>(dest);
    const auto* in = static_cast<const std::uint8_t*>(src);
    for (std::uint32_t i = 0; i < count; ++i) {
        out[i] = static_cast<std::uint8_t>(in[i] ^ kScrambleTable[i % kScrambleTable.size()]);
    }
}

}  // namespace

void ScrambleData(void* dest, const void* src, std::uint32_t count) { Xor(dest, src, count); }
void DescrambleData(void* dest, const void* src, std::uint32_t count) { Xor(dest, src, count); }
