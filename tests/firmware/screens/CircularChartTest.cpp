// The circular chart: hub and radial span, radii of values, grid and limit
// radii, the dashed limit arcs and the turn by 15° when the quarter is full.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "firmware/screens/CCircularChart.hpp"
#include "firmware/screens/CMarker.hpp"
#include "firmware/screens/ChartTestSupport.hpp"
#include "firmware/screens/ScreenTestSupport.hpp"

namespace {

const uint64_t kT0 = static_cast<uint64_t>(EncodeDateTimeSec({2026, 3, 1}, {10, 0, 0}));

class CircularChartTest : public ScreenTest {
protected:
    TDispGroup group;
    TDispLimit limits[4];
    TDispChannel analog = AnalogChannel(0, 0.0f, 100.0f);
    CCircularChart chart{GuiArea(0, 0, 499, 399), 0, &format};
    CDispMemory view{&format, nullptr};

    void SetUp() override {
        group.active = 1;
        group.index = 1;
        group.gridType = 4;
        group.rate = group.alarmRate = 0;  // every record a column of its own
        chart.AddStatus(GuiStatus::WindowLayer);
        tk.pm->Add(&chart, false);
    }
    void TearDown() override {
        Pump(&view);
        tk.pm->Remove(&chart, false);
    }
    void Prepare() {
        chart.Setup(0, 8, &group, 1);
        chart.AddChannel(&analog, 0, 12, 1);
        chart.SetDispMemory(&view);
        chart.Update(0, 0, 0);
        Pump(&view);
    }
    void Limits(std::initializer_list<double> values) {
        int k = 0;
        for (double v : values) {
            limits[k].value = v;
            analog.limits[k] = &limits[k];
            ++k;
        }
        analog.limitCount = static_cast<uint16_t>(k);
    }
    std::vector<int> Radii(const int16_t* table, int n) {
        std::vector<int> r;
        for (int i = 0; i < n && table[i] >= 0; ++i) r.push_back(table[i]);
        return r;
    }
    void Feed(int count) {
        std::array<TGroupEntry, 8> r{};
        for (TGroupEntry& e : r) e = {50.0f, 0.0f, 7};
        r[0].status = 0;
        for (int i = 0; i < count; ++i) view.AppendRecord(kT0 + 10 * static_cast<uint64_t>(i), 0, r.data());
    }
    // The channel's colour within a pixel of the point at degrees and radius.
    bool InkNear(double degrees, int radius, uint8_t colour) {
        const double a = degrees * M_PI / 180.0;
        const int x = chart.PlotArea().Left + static_cast<int>(radius * std::cos(a));
        const int y = chart.PlotArea().Bottom - static_cast<int>(radius * std::sin(a));
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (Pixel(x + dx, y + dy) == colour) return true;
        return false;
    }
};

TEST_F(CircularChartTest, HubAndRadialSpan) {
    EXPECT_EQ(chart.Height(), 400);
    EXPECT_EQ(chart.HubRadius(), 20);
    CCircularChart lower(GuiArea(0, 0, 499, 394), 1, &format);
    EXPECT_EQ(lower.HubRadius(), 25);
    EXPECT_EQ(lower.Height() - lower.HubRadius(), 370);

    Prepare();
    const TChartChannel* c = chart.GetChannel(0);
    const float inf = std::numeric_limits<float>::infinity();
    const std::pair<float, int> cases[] = {{0.0f, 20},    {100.0f, 400}, {50.0f, 210}, {-5.0f, 20},
                                           {500.0f, 400}, {inf, 400},    {-inf, 20},   {std::nanf(""), 20}};
    for (const auto& [value, radius] : cases) EXPECT_EQ(chart.Radius(c, value), radius) << value;
    int16_t x = 0, y = 0;
    chart.ValueToPoint(c, 100.0f, 0, &x, &y, 360);  // 90°: straight up
    EXPECT_EQ(x, chart.PlotArea().Left);
    EXPECT_EQ(y, chart.PlotArea().Bottom - 400);
    chart.ValueToPoint(c, 100.0f, 0, &x, &y, 400);  // beyond the table: the centre
    EXPECT_EQ(x, chart.PlotArea().Left);
    EXPECT_EQ(y, chart.PlotArea().Bottom);
    analog.rangeEnd = 0.0f;  // no span: the hub
    EXPECT_EQ(chart.Radius(c, 50.0f), 20);
}

TEST_F(CircularChartTest, GridAndLimitRadii) {
    Prepare();
    EXPECT_EQ(Radii(chart.LayoutBlock().gridLines, 21), (std::vector<int>{115, 210, 305}));
    Limits({50.5, 10.0, 150.0});  // 211.9: the grid radius at 210 is left out; 150 is off the chart
    Prepare();
    EXPECT_EQ(Radii(chart.LayoutBlock().gridLines, 21), (std::vector<int>{115, 305}));
    EXPECT_EQ(Radii(chart.GetChannel(0)->limitMarks, 5), (std::vector<int>{211, 58}));

    group.gridType = 0;
    group.firstDecade = 0;
    group.lastDecade = 2;
    Limits({10.0, 1000.0, 0.0, -4.0});  // beyond the decades, zero and negative: no mark
    Prepare();
    EXPECT_EQ(Radii(chart.LayoutBlock().gridLines, 21), (std::vector<int>{}));  // held by the limit at 10
    EXPECT_EQ(Radii(chart.GetChannel(0)->limitMarks, 5), (std::vector<int>{210}));
    Limits({});
    Prepare();
    EXPECT_EQ(Radii(chart.LayoutBlock().gridLines, 21), (std::vector<int>{210}));
}

TEST_F(CircularChartTest, LimitArcsAreDashedByTheirRadius) {
    // Radii 250, 150 and 80 from values on 0 ... 100 (span 380 above 20).
    Limits({(250.0 - 20) / 3.8, (150.0 - 20) / 3.8, (80.0 - 20) / 3.8});
    Prepare();
    ASSERT_EQ(Radii(chart.GetChannel(0)->limitMarks, 5), (std::vector<int>{250, 150, 80}));
    chart.Invalidate(chart.Full);
    chart.Draw();
    EXPECT_TRUE(InkNear(1.0, 250, 12));  // dashes of 2° every 4°
    EXPECT_FALSE(InkNear(3.0, 250, 12));
    EXPECT_TRUE(InkNear(89.0, 250, 12));  // the 23rd
    EXPECT_TRUE(InkNear(2.5, 150, 12));   // dashes of 5° every 10°
    EXPECT_FALSE(InkNear(7.5, 150, 12));
    EXPECT_TRUE(InkNear(82.5, 150, 12));  // the 9th
    EXPECT_FALSE(InkNear(87.5, 150, 12));
    EXPECT_TRUE(InkNear(5.0, 80, 12));  // dashes of 10° every 20°
    EXPECT_FALSE(InkNear(15.0, 80, 12));
    EXPECT_TRUE(InkNear(85.0, 80, 12));  // the 5th
}

TEST_F(CircularChartTest, AFullQuarterTurnsBy15Degrees) {
    Prepare();
    Feed(100);
    const TColumnStore& store = *view.GetColumnStore();
    const TMemoryColumn* sixty = &store.columns[60];
    const int16_t before = sixty->positions[0].a;
    chart.OnTimeMark();
    EXPECT_EQ(store.oldest, sixty);
    int16_t x = 0, y = 0;
    chart.ValueToPoint(chart.GetChannel(0), 50.0f, 0, &x, &y, 360);
    EXPECT_EQ(sixty->positions[0].a, x);            // now at 90°
    EXPECT_GT(before, x);                           // it stood at 75°
    EXPECT_EQ(chart.OwnMarker()->Position(0), -1);  // the band carries no markers
}

}  // namespace
