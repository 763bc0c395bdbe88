/*
 * Stores curve points and maps a value through them piecewise linearly, choosing the segment by
 * comparing the value with the stored x.
 */
#include "firmware/measurement/CLinearisation.hpp"

void CLinearisation::SetPoint(std::uint16_t index, float px, float py) {
    if (index >= kMaxPoints) return;
    x[index] = px;
    y[index] = py;
}

namespace {

float OnSegment(float v, float x0, float y0, float x1, float y1) {
    if (x1 == x0) return y1;
    return (v - x0) / (x1 - x0) * (y1 - y0) + y0;
}

}  // namespace

float CLinearisation::Evaluate(float v) const {
    const int n = count;
    if (n < 2) return v;
    // With x 0, 10, 20 a value of 10 stops at i = 2, the second segment; NaN runs to n.
    int i = 0;
    while (i < n && !(x[i] > v)) ++i;
    if (i == 0) {
        // Below the first point: equal first x values give the first y.
        if (x[1] == x[0]) return y[0];
        return OnSegment(v, x[0], y[0], x[1], y[1]);
    }
    if (i == n) return OnSegment(v, x[n - 2], y[n - 2], x[n - 1], y[n - 1]);
    return OnSegment(v, x[i - 1], y[i - 1], x[i], y[i]);
}
