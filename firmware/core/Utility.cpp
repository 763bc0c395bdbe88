/*
 * Does integer, rounding, tick, byte-order and netmask work without keeping state between calls.
 * The rounding variants end in RoundToInt64, and DelayMs measures its wait with GetTickCountMs.
 */
#include "firmware/core/Utility.hpp"

#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

std::int32_t DivMod16(std::int32_t dividend, std::int32_t divisor, std::uint16_t& quotient, std::uint16_t& remainder) {
    if (divisor == 0) {
        quotient = remainder = 0;
        return 0;
    }
    // 64-bit, so that the most negative value divided by -1 is defined.
    const std::int64_t q = std::int64_t{dividend} / divisor;
    const std::int64_t r = std::int64_t{dividend} % divisor;
    // Negative results wrap into the unsigned outputs: -7 by 2 returns -3, with quotient 65533
    // (-3) and remainder 65535 (-1).
    quotient = static_cast<std::uint16_t>(q);
    remainder = static_cast<std::uint16_t>(r);
    return static_cast<std::int32_t>(q);
}

std::int16_t MaxI16(std::int16_t a, std::int16_t b) { return a > b ? a : b; }
std::uint16_t MaxU16(std::uint16_t a, std::uint16_t b) { return a > b ? a : b; }
std::uint8_t MaxU8(std::uint8_t a, std::uint8_t b) { return a > b ? a : b; }
std::uint8_t MinU8(std::uint8_t a, std::uint8_t b) { return a < b ? a : b; }

std::int32_t AbsInt(std::int32_t value) {
    // Negated as unsigned, because negating the most negative value as a signed number would
    // overflow.
    return value < 0 ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(value)) : value;
}

std::uint32_t GetTickCountMs() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

std::uint32_t DelayMs(std::uint32_t ms) {
    const std::uint32_t start = GetTickCountMs();
    std::uint32_t passed = 0;
    // The unsigned difference stays right when the tick wraps: from 4294967290 to 4 it gives 10. A
    // sleep that ends too soon is followed by another for the rest.
    while ((passed = GetTickCountMs() - start) < ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms - passed));
    }
    return passed;
}

std::int64_t RoundToInt64(double value) {
    // 2^63 is exact in a double; every double below it converts.
    constexpr double kLimit = 9223372036854775808.0;
    // NaN compares false with both limits, so without its own test it would reach llround, whose
    // result is then unspecified.
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= kLimit) {
        return INT64_MAX;
    }
    // Strictly below, since -2^63 itself fits and may go on to llround.
    if (value < -kLimit) {
        return INT64_MIN;
    }
    return std::llround(value);
}

std::int64_t RoundToInt(double value) { return RoundToInt64(value); }
std::int64_t RoundFloatToInt(float value) { return RoundToInt64(value); }

void SwapBytes(void* bytes, std::uint32_t size) {
    if (size != 2 && size != 4 && size != 8) {
        return;
    }
    auto* p = static_cast<std::uint8_t*>(bytes);
    for (std::uint32_t i = 0; i < size / 2; ++i) {
        std::swap(p[i], p[size - 1 - i]);
    }
}

bool IsValidNetmask(const std::uint8_t mask[4]) {
    const std::uint32_t value =
        std::uint32_t{mask[0]} << 24 | std::uint32_t{mask[1]} << 16 | std::uint32_t{mask[2]} << 8 | mask[3];
    // Leading ones then zeros: the inverted mask plus one is a power of two (or 0).
    const std::uint32_t inverted = ~value;
    return (inverted & (inverted + 1u)) == 0;
}
