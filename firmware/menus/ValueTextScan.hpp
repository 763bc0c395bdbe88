#pragma once
// Strict readers of the numbers in a parameter's text: a text either is the
// number with nothing else around it than the blanks allowed, or it is
// refused, so that garbage from a PC never turns into a stored value.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vt::menus {

struct ScannedInteger {
    bool wellFormed = false;  // an optional sign, at least one digit, then only blanks
    bool negative = false;
    bool overflow = false;  // more than 64 bits of magnitude
    std::uint64_t magnitude = 0;

    // The value when it lies within [low, high].
    bool InRange(std::int64_t low, std::uint64_t high) const;
    std::int64_t Signed() const;
};

// An optional sign and decimal digits followed only by trailing blanks; every
// unit equal to `skip` (0: none) is left out wherever it stands.
ScannedInteger ScanInteger(std::u16string_view text, char16_t skip = 0);

// Longest text taken as a real number; anything longer is refused.
inline constexpr std::size_t kMaxRealText = 1023;

// A decimal real: leading blanks, an optional sign, digits with at most one
// '.' (the first ',' counts as '.'), an optional exponent, trailing blanks.
// False for anything else, for a unit above 0xFF and for a result that is not
// finite.
bool ScanReal(std::u16string_view text, double& value);

// Room for a date or time pattern of the format block, terminator included.
inline constexpr std::size_t kPatternText = 24;

// The format block's patterns are wide; the pattern engine reads 8 bits.
template <std::size_t N>
const char* NarrowPattern(const char16_t (&pattern)[N], char (&out)[kPatternText]) {
    std::size_t n = 0;
    for (; n < N && n + 1 < kPatternText && pattern[n] != 0; ++n) out[n] = static_cast<char>(pattern[n] & 0xFF);
    out[n] = '\0';
    return out;
}

// True when the text is empty or blanks only.
bool IsBlank(std::u16string_view text);

}  // namespace vt::menus
