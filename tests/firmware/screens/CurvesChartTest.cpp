// The curves chart: value-to-row mapping (linear, logarithmic, status codes,
// error modes, values that are none or infinite) and the drawing of strip,
// time labels, traces and digital lanes from the memory view's columns.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "firmware/screens/CHorizontalChart.hpp"
#include "firmware/screens/ScreenTestSupport.hpp"
#include "firmware/screens/TwinChartTest.hpp"

namespace {

// Checks the curves chart in two ways. The mapping tests lay out a band and ask the chart for the
// row of a value; rows count downwards, so a larger value has a smaller row. The drawing tests
// pass values through Show, which sets up the chart, links it with the memory view and appends one
// record per value pair, and then paint and read single pixels. The newest column stands at the
// right edge and older ones lie to its left.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
const uint64_t kT0 = static_cast<uint64_t>(EncodeDateTimeSec({2026, 3, 1}, {10, 0, 0}));

class CurvesChartTest : public TwinChartTest<CHorizontalChart> {
protected:
    TDispChannel digital = DigitalChannel(1);

    // The chart linked with the memory view, columns added from the values.
    void Show(std::vector<std::array<float, 2>> values) {
        chart.Setup(0, 8, &group, 1);  // reload: no columns of an earlier show
        chart.AddChannel(&analog, 0, 1, 1);
        chart.AddChannel(&digital, 1, 4, 1);
        chart.SetDispMemory(&view);
        chart.Update(0, 0, 0);
        // The view works off its queued events here, before the first record is appended, so that
        // the setup is finished when the columns come in.
        Pump(&view);
        uint64_t t = kT0;
        for (const auto& v : values) {
            std::array<TGroupEntry, 8> record{};
            // Every entry starts with status 7, which stands for no value; only entries 0 and 1,
            // for the analog and the digital channel, then get a value and status 0.
            for (TGroupEntry& e : record) e = {0.0f, 0.0f, 7};
            record[0] = {v[0], 0.0f, 0};
            record[1] = {v[1], 0.0f, 0};
            // The time is raised before use: the first record is stamped kT0 + 1, and each later
            // one is one higher.
            view.AppendRecord(++t, 0, record.data());
        }
    }
    int Right() const { return chart.PlotArea().Right; }
};

TEST_F(CurvesChartTest, LinearRows) {
    TChartChannel* c = Band(40, 200);
    // The band covers rows 40 to 240 for 0 to 100, two rows per unit. 50 lies at 240 - 100 = 140,
    // and 6.25 at 227.5, which is cut to 227. Values outside the range, infinite ones included,
    // stop at the band's edge.
    const std::pair<float, int> cases[] = {{-5.0f, 240}, {0.0f, 240}, {100.0f, 40}, {150.0f, 40}, {50.0f, 140},
                                           {6.25f, 227}, {kInf, 40},  {-kInf, 240}, {kNaN, 240}};
    for (const auto& [value, row] : cases) {
        EXPECT_EQ(chart.FloatToPixel(c, value, 0), row) << value;
        EXPECT_EQ(chart.ValueToPixel(c, value, 0), row) << value;
    }
    // A range without span maps every value to a band edge.
    analog.rangeEnd = 0.0f;
    c = Band(40, 200);
    // Start and end are both 0 now: the value at the start takes the bottom edge, a value above it
    // the top edge, and no division by the empty span may show.
    EXPECT_EQ(chart.FloatToPixel(c, 0.0f, 0), 240);
    EXPECT_EQ(chart.FloatToPixel(c, 1.0f, 0), 40);
}

TEST_F(CurvesChartTest, LogarithmicRows) {
    group.gridType = 0;
    group.firstDecade = 0;
    group.lastDecade = 4;
    TChartChannel* c = Band(0, 400);
    // Four decades share 400 rows, 100 each: 10 lies one decade up at 300, 1000 three decades up
    // at 100. Zero and negative values have no logarithm and go to the bottom, as does 0.5, which
    // is below the first decade.
    const std::pair<double, int> cases[] = {{10.0, 300}, {1000.0, 100}, {0.0, 400},    {-3.0, 400},
                                            {0.5, 400},  {1e9, 0},      {INFINITY, 0}, {-INFINITY, 400}};
    for (const auto& [value, row] : cases) {
        EXPECT_EQ(chart.ValueToPixel(c, value, 0), row) << value;
        EXPECT_EQ(chart.FloatToPixel(c, static_cast<float>(value), 0), row) << value;
    }
}

TEST_F(CurvesChartTest, StatusCodesAndErrorModes) {
    TChartChannel* c = Band(40, 200);
    // Status 2 and 3 override the value, which alone would give row 140: 2 pins it to the top, 3
    // to the bottom.
    EXPECT_EQ(chart.FloatToPixel(c, 50.0f, 2), 40);
    EXPECT_EQ(chart.FloatToPixel(c, 50.0f, 3), 240);
    struct Case {
        uint32_t mode;
        float substitute;
        int row;
    };
    // Mode 0 repeats the last row, 2 and 5 go to the top, and 7 maps the substitute: 25 gives 240
    // - 50 = 190. The other modes listed, the unknown 9 too, end at the bottom.
    const Case cases[] = {{0, 0, 140}, {1, 0, 240}, {2, 0, 40},   {3, 0, 240}, {4, 0, 240},
                          {5, 0, 40},  {6, 0, 240}, {7, 25, 190}, {9, 0, 240}};
    for (const Case& k : cases) {
        analog.errorMode = k.mode;
        analog.errorValue = k.substitute;
        // A good value first sets the last row to 140, which mode 0 needs. The 80 that follows
        // would map to row 80, a row no case expects, so a status 1 that was ignored would show
        // up.
        EXPECT_EQ(chart.FloatToPixel(c, 50.0f, 0), 140);  // the last row
        EXPECT_EQ(chart.FloatToPixel(c, 80.0f, 1), k.row) << k.mode;
        EXPECT_EQ(chart.FloatToPixel(c, kNaN, 0), k.row) << k.mode;  // no value: the error pixel
    }
}

TEST_F(CurvesChartTest, TheOldestColumnIsNotDrawnUnlessItIsTheOnlyOne) {
    Show({{10, 0}});
    Paint();
    const int strip = chart.PlotArea().Top + 2;
    EXPECT_EQ(Pixel(Right() - 1, strip), 120);
    // Of three columns only the newest two are drawn, at Right() - 1 and Right() - 2; the oldest
    // would stand at Right() - 3, which keeps the background.
    Show({{10, 0}, {20, 0}, {30, 0}});
    Paint();
    EXPECT_EQ(Pixel(Right() - 1, strip), 120);
    EXPECT_EQ(Pixel(Right() - 2, strip), 120);
    EXPECT_EQ(Pixel(Right() - 3, strip), 15);
}

TEST_F(CurvesChartTest, OnlyLabelsWithRoomAreWritten) {
    std::vector<std::array<float, 2>> values(200, {50, 1});
    Show(values);
    TColumnStore* store = view.GetColumnStore();
    // Marks set while the records were appended are cleared, so only the two placed below can
    // produce labels.
    for (TMemoryColumn& c : store->columns) c.timeMark = 0;
    const int w = chart.TimeLabelWidth();
    // Columns counted back from the newest (drawn at Right() - 1).
    auto mark = [&](int back) {
        TMemoryColumn* c = store->newest;
        for (int i = 0; i < back; ++i) c = store->Before(c);
        c->timeMark = 1;
        // Nine units are eight characters and the closing zero.
        std::copy_n(u"10:00:00", 9, c->timeLabel);
    };
    mark(w + 20);
    // The older mark lies only half a label width left of the newer one, so its text would run
    // into the newer label.
    mark(w + 20 + w / 2);  // too near the newer label
    Paint();
    auto inked = [&](int from, int to) {
        for (int x = from; x < to; ++x)
            for (int y = 0; y < CHorizontalChart::kTimeBand; ++y)
                if (Pixel(x, y) == 0) return true;
        return false;
    };
    const int newer = Right() - 1 - (w + 20), older = Right() - 1 - (w + 20 + w / 2);
    EXPECT_TRUE(inked(newer, newer + w - 6));
    // The search stops at the newer label's start, because ink from there on belongs to that
    // label.
    EXPECT_FALSE(inked(older, newer));
    EXPECT_EQ(Pixel(older, chart.PlotStart() + 5), 245);  // its time line is drawn
}

TEST_F(CurvesChartTest, DigitalLanesAndTheDarkScheme) {
    // The oldest of the four is not drawn, so the high value stands at Right() - 3 and the two low
    // ones at Right() - 2 and Right() - 1. High fills the lane from zoneStart to zoneEnd; low is a
    // line two rows thick at zoneEnd.
    Show({{50, 1}, {50, 1}, {50, 0}, {50, 0}});
    Paint();
    const TChartChannel* lane = chart.GetChannel(1);
    const int high = Right() - 3, low = Right() - 1;
    EXPECT_EQ(Pixel(high, lane->zoneStart), 4);
    EXPECT_EQ(Pixel(high, lane->zoneEnd), 4);
    EXPECT_EQ(Pixel(low, lane->zoneEnd), 4);
    EXPECT_EQ(Pixel(low, lane->zoneEnd - 1), 4);
    EXPECT_EQ(Pixel(low, lane->zoneEnd - 2), 15);

    // The colour is changed before Show, because the setup in there passes the group to the chart
    // anew.
    group.colour = 1;
    Show({{50, 1}, {50, 1}});
    Paint();
    EXPECT_EQ(Pixel(10, chart.PlotStart() + 3), 0);  // background
    EXPECT_EQ(Pixel(10, chart.PlotStart()), 15);     // axis line
    EXPECT_EQ(Pixel(10, chart.LayoutBlock().gridLines[0]), 8);
    EXPECT_EQ(Pixel(Right() - 1, 3), 120);  // the strip keeps its colour
}

}  // namespace
