/*
 * Prints a number into a bounded 16-bit text, falling back to exponent form when the fixed form
 * does not fit.
 */
#include "firmware/screens/DecimalText.hpp"

#include <cstdio>
#include <cstring>

namespace {
constexpr int kMaxDecimals = 10;
constexpr std::size_t kMaxUnits = 64;
}  // namespace

void FormatDecimalText(double value, int decimals, char decimalSign, char16_t* out, std::size_t capacity) {
    if (!out || capacity == 0) return;
    if (decimals > kMaxDecimals) decimals = kMaxDecimals;
    if (decimals < 0) decimals = 0;
    char text[kMaxUnits] = {};
    const std::size_t room = capacity < kMaxUnits ? capacity : kMaxUnits;
    const int n = std::snprintf(text, room, "%.*f", decimals, value);
    // With capacity 6, 12345.678 at 2 decimals needs 8 characters, so the exponent form is tried
    // and cut to "1.234".
    if (n < 0 || static_cast<std::size_t>(n) >= room) std::snprintf(text, room, "%-.5E", value);
    if (char* point = std::strchr(text, '.')) *point = decimalSign;
    std::size_t i = 0;
    for (; i + 1 < capacity && text[i]; ++i) out[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
    out[i] = u'\0';
}
