#include "firmware/core/detail/DoubleDigits.hpp"

#include <charconv>
#include <cmath>

namespace vt_text {

void DoubleToDigits(double value, int count, bool fixed, Digits& out) {
    out.negative = std::signbit(value);
    const double m = std::fabs(value);
    out.exponent = 0;
    out.count = 0;

    if (m == 0.0) {
        int n = count < kMaxDigits ? count : kMaxDigits;
        for (int i = 0; i < n; ++i) {
            out.digit[out.count++] = '0';
        }
        return;
    }

    // The digits come from the shortest decimal that reads back as the same
    // double: scaling by powers of ten in double arithmetic adds noise to
    // large integers (12345678901 would print as 12345678900.999999).
    // Past its end the digits are zeros.
    char text[40];
    const auto written = std::to_chars(text, text + sizeof text, m, std::chars_format::scientific);
    char shortest[20];
    int length = 0;
    const char* p = text;
    for (; p < written.ptr && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9' && length < static_cast<int>(sizeof shortest)) {
            shortest[length++] = *p;
        }
    }
    int power = 0;
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), written.ptr, power);
    out.exponent = power + 1;
    auto shortestDigit = [&](int i) { return i < length ? shortest[i] - '0' : 0; };

    int n = fixed ? count + out.exponent : count;
    if (n > kMaxDigits) {
        n = kMaxDigits;
    }
    for (int i = 0; i < n; ++i) {
        out.digit[out.count++] = static_cast<char>('0' + shortestDigit(i));
    }
    // What is left after the last digit, scaled as one digit before the point.
    const int next = shortestDigit(n < 0 ? 0 : n);

    if (next >= 5) {
        if (out.count == 0) {
            out.digit[out.count++] = '1';
            out.exponent += 1;
            return;
        }
        int i = out.count - 1;
        while (i >= 0 && out.digit[i] == '9') {
            out.digit[i--] = '0';
        }
        if (i >= 0) {
            ++out.digit[i];
        } else {
            out.digit[0] = '1';
            out.exponent += 1;
            if (fixed) {
                out.digit[out.count++] = '0';
            }
        }
    }
}

}  // namespace vt_text
