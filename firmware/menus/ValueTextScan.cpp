/*
 * Turns typed text into numbers without accepting anything half-read. Integers are scanned into
 * sign, magnitude and flags, so one scan can be tested against the range of any integer type;
 * reals are checked character by character before the C library converts them.
 */
#include "firmware/menus/ValueTextScan.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace vt::menus {

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

bool ScannedInteger::InRange(std::int64_t low, std::uint64_t high) const {
    if (!wellFormed || overflow) return false;
    if (negative) {
        // "-0" is plain zero, so it fits whenever the lower bound admits zero.
        if (magnitude == 0) return low <= 0;
        if (low >= 0) return false;
        // Unsigned negation also works for the lowest 64-bit value, where -low would overflow; a
        // low of -128 gives a limit of 128.
        const std::uint64_t limit = 0u - static_cast<std::uint64_t>(low);
        return magnitude <= limit;
    }
    return magnitude <= high;
}

std::int64_t ScannedInteger::Signed() const {
    return negative ? static_cast<std::int64_t>(0u - magnitude) : static_cast<std::int64_t>(magnitude);
}

ScannedInteger ScanInteger(std::u16string_view text, char16_t skip) {
    ScannedInteger result;
    enum { kStart, kSign, kDigits, kTrailing } state = kStart;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    for (const char16_t c : text) {
        if (skip != 0 && c == skip) continue;
        switch (state) {
            case kStart:
                if (c == u'+' || c == u'-') {
                    result.negative = c == u'-';
                    state = kSign;
                    continue;
                }
                [[fallthrough]];
            case kSign:
                if (!IsDigit(c)) return {};
                state = kDigits;
                [[fallthrough]];
            case kDigits:
                if (IsDigit(c)) {
                    const auto digit = static_cast<std::uint64_t>(c - u'0');
                    // Tested before multiplying, so the magnitude never wraps: after
                    // 1844674407370955161 a 5 still fits and a 6 overflows. Scanning goes on after
                    // an overflow, so bad characters further on still make the text malformed.
                    if (result.magnitude > (kMax - digit) / 10) {
                        result.overflow = true;
                    } else {
                        result.magnitude = result.magnitude * 10 + digit;
                    }
                    continue;
                }
                if (c != u' ') return {};
                state = kTrailing;
                continue;
            case kTrailing:
                if (c != u' ') return {};
                continue;
        }
    }
    // An empty text or a lone sign ends before any digit and is refused.
    result.wellFormed = state == kDigits || state == kTrailing;
    if (!result.wellFormed) return {};
    return result;
}

bool ScanReal(std::u16string_view text, double& value) {
    if (text.size() > kMaxRealText) return false;
    char narrow[kMaxRealText + 1];
    bool comma = false;
    std::size_t n = 0;
    for (const char16_t c : text) {
        if (c == 0 || c > 0xFF) return false;
        char b = static_cast<char>(c);
        // Only the first comma becomes a point: "1,5" reads as 1.5, while the second separator in
        // "1,234,5" or "1.234,5" fails the trailing check below.
        if (b == ',' && !comma) {
            b = '.';
            comma = true;
        }
        narrow[n++] = b;
    }
    narrow[n] = '\0';
    // The form is checked by hand because strtod alone would also take "inf", "nan" or "0x10".
    std::size_t i = 0;
    while (i < n && narrow[i] == ' ') ++i;
    const std::size_t start = i;
    if (i < n && (narrow[i] == '+' || narrow[i] == '-')) ++i;
    std::size_t digits = 0;
    for (; i < n && narrow[i] >= '0' && narrow[i] <= '9'; ++i) ++digits;
    if (i < n && narrow[i] == '.') {
        for (++i; i < n && narrow[i] >= '0' && narrow[i] <= '9'; ++i) ++digits;
    }
    if (digits == 0) return false;
    if (i < n && (narrow[i] == 'e' || narrow[i] == 'E')) {
        ++i;
        if (i < n && (narrow[i] == '+' || narrow[i] == '-')) ++i;
        std::size_t exponent = 0;
        for (; i < n && narrow[i] >= '0' && narrow[i] <= '9'; ++i) ++exponent;
        if (exponent == 0) return false;
    }
    const std::size_t end = i;
    for (; i < n; ++i)
        if (narrow[i] != ' ') return false;
    narrow[end] = '\0';
    // The text is plain decimal by now, so the C library reads it exactly;
    // the program never switches the numeric locale.
    const double parsed = std::strtod(narrow + start, nullptr);
    // "1e999" is well formed but converts to infinity; it is refused and the caller's value stays
    // untouched.
    if (!std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

// An empty text counts as blank too.
bool IsBlank(std::u16string_view text) {
    for (const char16_t c : text)
        if (c != u' ') return false;
    return true;
}

}  // namespace vt::menus
