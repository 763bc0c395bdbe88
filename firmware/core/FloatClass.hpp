#pragma once
// Classification of floating-point values by their bits, independent of the
// compiler's floating-point mode.

#include <bit>
#include <cstdint>

// Exponent 255 and mantissa not 0.
inline bool IsNaN(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    return (bits & 0x7F800000u) == 0x7F800000u && (bits & 0x007FFFFFu) != 0;
}

// Exponent 255 and mantissa 0, either sign.
inline bool IsInfinite(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    return (bits & 0x7FFFFFFFu) == 0x7F800000u;
}

// The sign bit, also for -0.0 and NaN.
inline bool IsSignBitSet(double value) { return (std::bit_cast<std::uint64_t>(value) >> 63) != 0; }
