#pragma once
// Digit generation of the printing engine: the decimal digits of a double,
// taken from the shortest decimal that reads back as the same double (zeros
// past its end) and rounded half up on the next digit. Results beyond 28
// significant digits are left to the caller to fill with zeros.

namespace vt_text {

inline constexpr int kMaxDigits = 28;

struct Digits {
    char digit[kMaxDigits + 2];  // '0' to '9', not terminated
    int count;                   // digits in digit[]
    int exponent;                // digits before the point: 0.05 gives -1, 50 gives 2
    bool negative;               // the sign bit
};

// count: significant digits, or (fixed) digits after the point.
void DoubleToDigits(double value, int count, bool fixed, Digits& out);

}  // namespace vt_text
