#pragma once
// A linearisation table: up to 32 points sorted by ascending x; values between
// points are interpolated, values outside extrapolated on the first or last
// segment.

#include <cstdint>

class CLinearisation {
public:
    static constexpr std::uint16_t kMaxPoints = 32;

    void SetPoint(std::uint16_t index, float x, float y);
    // A count above 32 counts as 0.
    void SetCount(std::uint16_t n) { count = n > kMaxPoints ? 0 : n; }
    std::uint16_t GetCount() const { return count; }
    // With fewer than two points the value is returned unchanged.
    float Evaluate(float value) const;

private:
    std::uint16_t count = 0;
    float x[kMaxPoints] = {};
    float y[kMaxPoints] = {};
};
