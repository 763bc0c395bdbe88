// The analog dial: value to angle, needle tip, ticks, limit markers, what a
// value change redraws, and scales that give no sensible picture.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "firmware/screens/CGuiFiniteDial.hpp"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class DialTest : public ::testing::Test {
protected:
    CGuiFiniteDial dial{GuiArea(100, 100, 399, 399), 180, 90, 0.0f, 100.0f, 0x4160};
    DialTest() {
        dial.SetCentre(300, 300);
        dial.SetRadius(100);
        dial.SetNeedleLength(82);
    }
};

TEST_F(DialTest, ValueToAngleAndNeedleTip) {
    struct Case {
        float value;
        int32_t angle;
    };
    // The fraction of a degree is cut: 0.5 gives 179.55 and so 179, and 33.3 gives 150.03 and so
    // 150. Values beyond the scale, infinite ones too, take the angle of the nearer end, and NaN
    // that of the minimum.
    for (const Case& c : {Case{50, 135}, Case{33.3f, 150}, Case{0, 180}, Case{-5, 180}, Case{100, 90}, Case{150, 90},
                          Case{99.9f, 90}, Case{0.5f, 179}, Case{kInf, 90}, Case{-kInf, 180}, Case{kNaN, 180}})
        EXPECT_EQ(dial.ValueToAngle(c.value), c.angle) << c.value;
    dial.SetValue(50);
    EXPECT_EQ(dial.NeedleAngle(), 135);
    // At 135 degrees the needle reaches 82 × 0.7071 = 57.98 in both directions; the whole pixels
    // are 58 to the left and 57 up.
    EXPECT_EQ(dial.NeedleTip(), GuiPos(300 - 58, 300 - 57));
    dial.SetValue(1e9f);
    EXPECT_EQ(dial.Value(), 100.0f);
    EXPECT_EQ(dial.NeedleTip(), GuiPos(300, 300 - 82));
    dial.SetValue(-kInf);
    EXPECT_EQ(dial.Value(), 0.0f);
    EXPECT_EQ(dial.NeedleTip(), GuiPos(300 - 82, 300));
    dial.SetValue(kNaN);  // no number: the needle stays
    EXPECT_EQ(dial.Value(), 0.0f);
}

TEST_F(DialTest, TicksByStep) {
    float values[CGuiFiniteDial::kMaxTicks];
    dial.SetTickStep(10);
    ASSERT_EQ(dial.TickValues(values, CGuiFiniteDial::kMaxTicks), 11);
    EXPECT_EQ(values[0], 0.0f);
    EXPECT_EQ(values[10], 100.0f);  // the last tick lands on the maximum: drawn bold
    // A step of 0.1 would need 1001 ticks. The count stops at the size passed in, so nothing is
    // written past the array.
    dial.SetTickStep(0.1f);
    EXPECT_EQ(dial.TickValues(values, CGuiFiniteDial::kMaxTicks), CGuiFiniteDial::kMaxTicks);
}

TEST_F(DialTest, LimitMarkerAtTheMaximumPointsStraightDown) {
    dial.SetLimitMarker(0, 100.0, true);
    ASSERT_TRUE(dial.LimitEnabled(0));
    const GuiPos* m = dial.LimitMarker(0);
    // Corner 0 is the tip, 100 rows above the centre at y 200; the other two lie 8 rows further
    // out.
    EXPECT_EQ(m[0], GuiPos(298, 200));
    EXPECT_EQ(m[1], GuiPos(301, 192));  // corner 1 mirrored beyond 90 degrees
    EXPECT_EQ(m[2], GuiPos(294, 192));
    dial.SetLimitMarker(1, 0.0, true);
    EXPECT_EQ(dial.LimitMarker(1)[0], GuiPos(198, 300));
    // Beyond the scale the marker sits at its end; the fifth does not exist.
    dial.SetLimitMarker(2, 1e6, true);
    EXPECT_EQ(dial.LimitMarker(2)[0], GuiPos(298, 200));
    dial.SetLimitMarker(3, -1e6, true);
    EXPECT_EQ(dial.LimitMarker(3)[0], GuiPos(198, 300));
    dial.SetLimitMarker(4, 50.0, true);
    EXPECT_FALSE(dial.LimitEnabled(4));
    dial.SetLimitMarker(0, 50.0, false);
    EXPECT_FALSE(dial.LimitEnabled(0));
}

TEST_F(DialTest, DegenerateScalesFinishAtOnce) {
    struct Case {
        float minimum, maximum, step;
        int ticks;
    };
    // An empty, reversed or NaN range and a zero, negative or non-finite step give no ticks. In
    // the last row neighbouring floats are 1 apart: 1e7 + 1.4 rounds to the end, while 1e7 + 1.5
    // rounds to 10000002, past it, so the indexes 0 to 14 make 15 ticks.
    const std::
        vector<Case>
            cases =
                {
                    {100, 0, 10, 0},
                    {5, 5, 1, 0},
                    {0, 100, 0, 0},
                    {0, 100, -10, 0},
                    {0, 100, kNaN, 0},
                    {0, 100, kInf, 0},
                    {kNaN, 100, 10, 0},
                    {0, kNaN, 10, 0},
                    {1e7f, 1e7f + 1, 0.1f, 15},  // single precision: the ticks stop where the sum passes the end
                                                 // {-1e30f, 1e30f, 1e28f, CGuiFiniteDial::kMaxTicks},
                };
    float values[CGuiFiniteDial::kMaxTicks];
    for (const Case& c : cases) {
        dial.SetRange(c.minimum, c.maximum);
        dial.SetTickStep(c.step);
        EXPECT_EQ(dial.TickValues(values, CGuiFiniteDial::kMaxTicks), c.ticks) << c.minimum << ".." << c.maximum;
        dial.SetLimitMarker(0, 50.0, true);
        // A marker needs a range with a span. Any comparison with NaN is false, so the same
        // expression covers the NaN ranges.
        EXPECT_EQ(dial.LimitEnabled(0), c.maximum > c.minimum) << c.minimum << ".." << c.maximum;
        // Whatever the range and the value, the angle must stay within the quarter circle.
        for (float v : {c.minimum, c.maximum, 50.0f, kInf, -kInf}) {
            const int32_t angle = dial.ValueToAngle(v);
            EXPECT_GE(angle, 90);
            EXPECT_LE(angle, 180);
        }
    }
}

}  // namespace
