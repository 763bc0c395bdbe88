// Shape drawing rules and drawing partly or wholly off the screen.
#include <gtest/gtest.h>

#include <climits>

#include "GuiSceneThing.hpp"
#include "GuiTestSupport.hpp"

using namespace GuiStatus;

namespace {
// Draws shapes into a window that covers the whole 800 x 480 screen and judges them by reading
// pixels back. Paint wraps one drawing call in the window's bracket and first wipes the window
// with colour 0, so the counts that follow see only the newest shape. Shapes are given different
// line and fill colours where a test must tell the rim from the inside. The last test instead
// pushes coordinates far off the screen, where the point is that drawing stays inside the frame
// buffer.
struct ShapeFixture : ::testing::Test {
    GuiToolkit gui;
    SceneThing* window = nullptr;
    void SetUp() override {
        window = new SceneThing(GuiArea(0, 0, 799, 479), 1, 0);
        window->AddStatus(WindowLayer);
        gui.pm->Add(window, false);
        gui.PaintAll();
    }
    template <class F>
    void Paint(F&& f) {
        window->BeginDraw();
        window->Invalidate(window->Full);
        window->Rectangle(window->Full, GuiColorSet(0, 0, GuiFill), 0);
        f(*gui.screen);
        window->EndDraw();
    }
    // The bounds are inclusive on all four sides, so the default area covers all 800 x 480 pixels.
    int Count(uint8_t colour, GuiArea area = GuiArea(0, 0, 799, 479)) const {
        int n = 0;
        for (int y = area.Top; y <= area.Bottom; ++y)
            for (int x = area.Left; x <= area.Right; ++x) n += gui.Pixel(x, y) == colour;
        return n;
    }
};
}  // namespace

TEST_F(ShapeFixture, PolygonFillIsEvenOddWithExclusiveRightEdges) {
    const GuiPos closed[] = {{10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}};
    Paint([&](GuiScreen& s) { s.Polygon(window, closed, 5, GuiColorSet(9, 9, GuiFill), 1); });
    // Columns and rows 10 to 19 make 100 pixels. An outline that also covered x = 20 and y = 20
    // would give 121.
    EXPECT_EQ(Count(9), 10 * 10);  // left and top inclusive, right and bottom exclusive, filled once
    const GuiPos flat[] = {{10, 30}, {50, 30}, {80, 30}};
    Paint([&](GuiScreen& s) { s.Polygon(window, flat, 3, GuiColorSet(12, 10, GuiFill), 1); });
    EXPECT_EQ(Count(10), 0);   // no non-horizontal edge: no fill
    // Both ends of the line count: 80 - 10 + 1 = 71.
    EXPECT_EQ(Count(12), 71);  // only the outline
}

TEST_F(ShapeFixture, CirclesAndRings) {
    Paint([&](GuiScreen& s) { s.Circle(window, 100, 100, 20, GuiColorSet(9, 9, GuiFill), 3); });
    const int disc = Count(9);
    Paint([&](GuiScreen& s) { s.Circle(window, 100, 100, 20, GuiColorSet(9, 10, GuiFill), 3); });
    // The disc drawn in one colour is the reference: rim and fill together must cover exactly as
    // many pixels, with no gap between them and nothing added outside.
    EXPECT_EQ(Count(9) + Count(10), disc);
    // The leftmost column is 100 - 20 = 80, so the rim takes 80 to 82 and the fill starts at 83.
    for (int x = 80; x <= 82; ++x) EXPECT_EQ(gui.Pixel(x, 100), 9) << x;  // a rim 3 pixels wide
    EXPECT_EQ(gui.Pixel(83, 100), 10);
    // A line width of 40 far exceeds the radius of 5; the rim must grow inwards only and stay
    // within 95 to 105.
    Paint([&](GuiScreen& s) { s.Circle(window, 100, 100, 5, GuiColorSet(11, 0, 0), 40); });
    EXPECT_EQ(Count(11, GuiArea(0, 0, 799, 479)), Count(11, GuiArea(95, 95, 105, 105)));  // stays in its box
}

TEST_F(ShapeFixture, ArcsAndPies) {
    Paint([&](GuiScreen& s) { s.Arc(window, 200, 200, 50, -10, 10, GuiColorSet(9, 0, 0), 1); });
    EXPECT_EQ(gui.Pixel(250, 200), 9);  // through 0 degrees
    EXPECT_EQ(Count(9, GuiArea(0, 0, 220, 479)), 0);
    // A start greater than the end is not read as passing through 0: the pair becomes 10 to 350,
    // which includes 180 degrees at x = 150 and leaves out 0 degrees at x = 250.
    Paint([&](GuiScreen& s) { s.Arc(window, 200, 200, 50, 350, 10, GuiColorSet(9, 0, 0), 1); });
    EXPECT_EQ(gui.Pixel(250, 200), 0);  // swapped: the other 340 degrees
    EXPECT_EQ(gui.Pixel(150, 200), 9);
    // Angles run counter-clockwise from the right while y grows downwards, so the second quadrant
    // is the upper left. The probes lie about 42 pixels from the centre, inside the radius of 50.
    Paint([&](GuiScreen& s) { s.Arc(window, 200, 200, 50, 0, 270, GuiColorSet(9, 10, GuiFill), 1); });
    EXPECT_EQ(gui.Pixel(170, 170), 10);  // second quadrant, from the first pass
    EXPECT_EQ(gui.Pixel(170, 230), 10);  // third quadrant, from the second pass
    EXPECT_EQ(gui.Pixel(230, 230), 0);   // fourth quadrant stays empty
}

TEST_F(ShapeFixture, DashedLineAndEllipse) {
    Paint([&](GuiScreen& s) { s.PatternLine(window, 0, 50, 99, 50, GuiColorSet(9, 0, 0), 1, 0xFF00FF00u); });
    for (int x = 0; x < 8; ++x) EXPECT_EQ(gui.Pixel(x, 50), 9) << x;
    for (int x = 8; x < 16; ++x) EXPECT_EQ(gui.Pixel(x, 50), 0) << x;
    // Counted from the left alone, x = 92 would be bit 28 of the 32-bit pattern, in a gap.
    // Starting again from the right end makes the last 8 pixels a full dash, mirroring the first
    // 8.
    for (int x = 92; x < 100; ++x) EXPECT_EQ(gui.Pixel(x, 50), 9) << x;  // counted from both ends
    // The box is 11 pixels across, so a line width of 10 is about twice the semi-axis.
    Paint([&](GuiScreen& s) { s.Ellipse(window, GuiArea(10, 10, 20, 20), GuiColorSet(9, 10, GuiFill), 10); });
    EXPECT_GT(Count(9), 0);
    EXPECT_EQ(Count(10), 0);  // the rings exhaust a semi-axis: no fill
}

TEST_F(ShapeFixture, OffScreenDrawingStaysInTheFrameBuffer) {
    // Under AddressSanitizer any write outside the buffer stops the test.
    Paint([&](GuiScreen& s) {
        // The extremes of a 16-bit coordinate, the first and last column, and points just outside
        // them, where a wide line can still touch the screen. All 64 pairs are tried.
        const int far[] = {SHRT_MIN, -1000, -3, 0, 799, 802, 1000, SHRT_MAX};
        for (int a : far)
            for (int b : far) {
                s.Line(window, a, b, b, a, GuiColorSet(9, 0, 0), 7);
                s.Line(window, 0, 0, a, 479, GuiColorSet(9, 0, 0), 3);
                s.Circle(window, a, b, 30, GuiColorSet(9, 10, GuiFill), 3);
                s.Circle(window, a, b, 60, GuiColorSet(9, 0, 0), 200);
                s.Arc(window, a, b, 40, -400, 400, GuiColorSet(9, 10, GuiFill), 1);
                s.Arc(window, a, b, 40, 10, 200, GuiColorSet(9, 0, 0), 5);
                s.Ellipse(window, GuiArea(a, b, a + 100, b + 60), GuiColorSet(9, 10, GuiFill), 3);
                s.PatternLine(window, a, b, b, a, GuiColorSet(9, 0, 0), 9, 0xF0F0F0F0u);
                s.Rectangle(window, GuiArea(a, b, a + 50, b + 50), GuiColorSet(9, 10, GuiFill), 4);
                const GuiPos poly[] = {{a, b}, {b, a}, {0, 479}};
                s.Polygon(window, poly, 3, GuiColorSet(9, 10, GuiFill), 3);
                // At 1000 pixels the bitmap is wider than the screen, so at a = -3 it has to be
                // clipped on the left and on the right at once.
                GuiBitmap big{0, 8, 1000, 1, 0, nullptr};
                static uint8_t row[1000];
                big.Data = row;
                s.Bitmap(window, GuiPos(a, b), &big, false);
                s.Bitmap(window, GuiPos(a, b), &big, true);
                window->DrawText(GuiPos(a, b), u"Off screen", GuiColorSet(9, 10, GuiFill),
                                 GuiThing::Screen() ? nullptr : nullptr);
            }
    });
    // A window mostly off the screen draws only what is on it.
    auto* outside = new SceneThing(GuiArea(-300, -300, 100, 100), 2, 2);
    outside->AddStatus(WindowLayer);
    gui.pm->Add(outside, true);
    outside->BeginDraw();
    // The area asked for reaches beyond both the window and the screen; of the window only 0 to
    // 100 in each direction is visible.
    outside->Invalidate(GuiArea(-1000, -1000, 1000, 1000));
    gui.screen->Arc(outside, -100, -100, 300, 0, 359, GuiColorSet(9, 10, GuiFill), 1);
    gui.screen->Circle(outside, 0, 0, 200, GuiColorSet(9, 0, 0), 250);
    outside->EndDraw();
    GuiCapture capture;
    // The request overshoots the screen on every side, and the capture must come back cut to 800 x
    // 480.
    GuiArea area(-100, -100, 5000, 5000);
    gui.screen->Capture(capture, area);
    EXPECT_EQ(capture.Bitmap.Width, 800);
    EXPECT_EQ(capture.Bitmap.Height, 480);
}
