#include "firmware/core/detail/DoubleDigits.hpp"

#include <cmath>

namespace vt_text {

namespace {

struct PowerStep {
    double big;    // 10^k
    double small;  // 10^-k
    int k;
};

constexpr PowerStep kSteps[] = {
    {1e256, 1e-256, 256}, {1e128, 1e-128, 128}, {1e64, 1e-64, 64}, {1e32, 1e-32, 32}, {1e16, 1e-16, 16},
    {1e8, 1e-8, 8},       {1e4, 1e-4, 4},       {1e2, 1e-2, 2},    {1e1, 1e-1, 1},
};

}  // namespace

void DoubleToDigits(double value, int count, bool fixed, Digits& out) {
    out.negative = std::signbit(value);
    double m = std::fabs(value);
    out.exponent = 0;
    out.count = 0;

    if (m == 0.0) {
        int n = count < kMaxDigits ? count : kMaxDigits;
        for (int i = 0; i < n; ++i) {
            out.digit[out.count++] = '0';
        }
        return;
    }

    if (m >= 1.0) {
        out.exponent = 1;
        for (int i = m < 1e16 ? 5 : 0; i < 9; ++i) {
            if (m >= kSteps[i].big) {
                m /= kSteps[i].big;
                out.exponent += kSteps[i].k;
            }
        }
    } else {
        for (int i = m >= 1e-16 ? 5 : 0; i < 9; ++i) {
            if (m < kSteps[i].small) {
                m *= kSteps[i].big;
                out.exponent -= kSteps[i].k;
            }
        }
        m *= 10.0;
    }
    if (m >= 10.0) {
        m *= 0.1;
        out.exponent += 1;
    } else if (m < 1.0) {
        // Rounding of the scaling left a value just below 1: no leading zero digit.
        m *= 10.0;
        out.exponent -= 1;
    }

    int n = fixed ? count + out.exponent : count;
    if (n > kMaxDigits) {
        n = kMaxDigits;
    }
    for (int i = 0; i < n; ++i) {
        int d = static_cast<int>(m);
        if (d > 9) {
            d = 9;
        }
        out.digit[out.count++] = static_cast<char>('0' + d);
        m = (m - d) * 10.0;
    }

    if (m >= 5.0) {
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
