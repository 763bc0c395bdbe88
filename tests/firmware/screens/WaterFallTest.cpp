// The waterfall chart: the curves chart turned by a quarter (values to the
// right, time downwards), with its label column and its time labels.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "firmware/screens/CWaterFall.hpp"
#include "firmware/screens/ScreenTestSupport.hpp"
#include "firmware/screens/TwinChartTest.hpp"

namespace {

const uint64_t kT0 = static_cast<uint64_t>(EncodeDateTimeSec({2026, 3, 1}, {10, 0, 0}));

class WaterFallTest : public TwinChartTest<CWaterFall> {
protected:
    TDispChannel second = AnalogChannel(1, 0.0f, 100.0f);

    void Show(int count, uint8_t split) {
        chart.Setup(split, 8, &group, 1);
        chart.AddChannel(&analog, 0, 1, 1);
        chart.AddChannel(&second, 1, 2, 1);
        chart.SetDispMemory(&view);
        chart.Update(0, 0, 0);
        Pump(&view);
        for (int i = 0; i < count; ++i) {
            std::array<TGroupEntry, 8> r{};
            for (TGroupEntry& e : r) e = {50.0f, 0.0f, 7};
            r[0].status = r[1].status = 0;
            view.AppendRecord(kT0 + static_cast<uint64_t>(i), 0, r.data());
        }
        for (TMemoryColumn& c : view.GetColumnStore()->columns) c.timeMark = 0;
    }
    // Gives the column drawn on the row back rows below the top a time line.
    void Mark(int back) {
        TColumnStore* store = view.GetColumnStore();
        TMemoryColumn* c = store->newest;
        for (int i = 0; i < back; ++i) c = store->Before(c);
        c->timeMark = 1;
        std::copy_n(u"10:00:00", 9, c->timeLabel);
    }
    // True when a label's ink (colour) lies in the rows from top to bottom
    // left of the first zone.
    bool Inked(int top, int bottom, uint8_t colour) {
        for (int y = top; y <= bottom; ++y)
            for (int x = chart.Separator() + 2; x < chart.Separator() + chart.TimeLabelWidth(); ++x)
                if (Pixel(x, y) == colour) return true;
        return false;
    }
};

TEST_F(WaterFallTest, ValuesRunToTheRight) {
    TChartChannel* c = Band(100, 300);
    EXPECT_EQ(chart.FloatToPixel(c, 0.0f, 0), 100);
    EXPECT_EQ(chart.FloatToPixel(c, 100.0f, 0), 400);
    EXPECT_EQ(chart.FloatToPixel(c, 50.0f, 2), 400);
    EXPECT_EQ(chart.FloatToPixel(c, 50.0f, 3), 100);
    // Error modes: 1, 4, 6 and others on the left, 2 and 5 on the right.
    const std::pair<uint32_t, int> modes[] = {{1, 100}, {2, 400}, {4, 100}, {5, 400}, {6, 100}, {9, 100}};
    for (const auto& [mode, pixel] : modes) {
        analog.errorMode = mode;
        EXPECT_EQ(chart.FloatToPixel(c, 50.0f, 1), pixel) << mode;
    }
    group.gridType = 0;
    group.firstDecade = 2;
    group.lastDecade = 5;
    c = Band(100, 300);
    const std::pair<double, int> logs[] = {{1000.0, 200}, {10000.0, 300}, {100.0, 100},
                                           {5.0, 100},    {-1.0, 100},    {INFINITY, 400}};
    for (const auto& [value, pixel] : logs) EXPECT_EQ(chart.ValueToPixel(c, value, 0), pixel) << value;
}

TEST_F(WaterFallTest, TimeLabelsNeedRoomAbove) {
    Show(100, 0);
    const int top = chart.PlotArea().Top;
    Mark(10);  // less than 17 rows below the top: no label
    Mark(40);
    Mark(50);  // 10 rows below the labelled one: none
    Paint();
    EXPECT_FALSE(Inked(top, top + 10, 0));
    EXPECT_TRUE(Inked(top + 24, top + 40, 0));
    EXPECT_FALSE(Inked(top + 41, top + 50, 0));
    EXPECT_EQ(Pixel(chart.PlotStart() + 5, top + 50), 245);  // the time line is drawn
}

TEST_F(WaterFallTest, ZonedLabelColumnAndDarkLabels) {
    Show(100, 1);
    EXPECT_EQ(chart.PlotStart(), chart.Separator() + chart.TimeLabelWidth());
    EXPECT_EQ(chart.GetChannel(0)->zoneStart, chart.PlotStart());
    group.colour = 1;
    Show(100, 1);
    Mark(40);
    Paint();
    const int top = chart.PlotArea().Top;
    EXPECT_TRUE(Inked(top + 24, top + 40, 15));
    EXPECT_EQ(Pixel(chart.Separator() + 1, top + 30), 0);
    EXPECT_EQ(Pixel(chart.Separator() + 1, top + 40), 8);  // the time line crosses the column
}

}  // namespace
