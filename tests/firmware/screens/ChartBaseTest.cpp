// The chart base: plot and marker band geometry, zones and lanes, grid
// lines, limit marks, channel colours and the marker positions.
#include <gtest/gtest.h>

#include <vector>

#include "firmware/screens/CMarker.hpp"
#include "firmware/screens/ChartTestSupport.hpp"
#include "firmware/screens/ScreenTestSupport.hpp"
#include "support/FakeMeasurement.hpp"

namespace {

// Drives a chart without drawing it and checks the numbers it computes: areas, zones, grid and
// limit positions, colours, and the reported changes of its channel set. Most tests run Prepare,
// which repeats setup, layout, adding channels and update on the same chart, then read the result
// through GetChannel or the Grid and Marks helpers. Records, limits and group are shared with the
// chart by pointer, so a test edits them first and prepares again to see the effect.
class ChartBaseTest : public ScreenTest {
protected:
    TDispGroup group;
    std::vector<TDispChannel> records = std::vector<TDispChannel>(10, AnalogChannel(0, 0.0f, 100.0f));
    TDispLimit limits[8];
    ValueChart chart{&format, 0};

    void SetUp() override {
        group.active = 1;
        group.index = 1;
        group.gridType = 5;
        for (uint16_t i = 0; i < records.size(); ++i) records[i].number = i;
    }
    void Prepare(uint8_t split, std::vector<int> kinds) {
        chart.Setup(split, 8, &group, 0);
        chart.Layout(0, 100);
        for (uint16_t i = 0; i < kinds.size(); ++i) {
            records[i].kind = kinds[i];
            ASSERT_TRUE(chart.AddChannel(&records[i], i, static_cast<uint8_t>(i), 1));
        }
        chart.Update(0, 0, 0);
    }
    // A negative entry ends the list early; a completely filled list has none and ends with the
    // array.
    std::vector<int> Grid() const {
        std::vector<int> lines;
        for (int16_t p : chart.LayoutBlock().gridLines) {
            if (p < 0) break;
            lines.push_back(p);
        }
        return lines;
    }
    std::vector<int> Marks(uint16_t i) {
        std::vector<int> marks;
        for (int16_t p : chart.GetChannel(i)->limitMarks) {
            if (p < 0) break;
            marks.push_back(p);
        }
        return marks;
    }
    // Each channel owns four neighbouring entries, so the eight limits serve channels 0 and 1
    // only. The count becomes k + 1, so a channel's limits must be set in rising order from 0, or
    // the count would cover unset pointers or drop later ones.
    void Limit(uint16_t channel, int k, double value) {
        limits[channel * 4 + k].value = value;
        records[channel].limits[k] = &limits[channel * 4 + k];
        records[channel].limitCount = static_cast<uint16_t>(k + 1);
    }
};

TEST_F(ChartBaseTest, PlotAndMarkerBandGeometry) {
    EXPECT_EQ(chart.TimeAxisLength(), 586);  // 600 wide less the band on the right
    EXPECT_EQ(chart.PlotArea().Right, 585);
    ASSERT_NE(chart.OwnMarker(), nullptr);
    // The band is 15 pixels wide and shares column 585 with the plot, hence 600 - 14 = 586. The
    // top band below shares no row: rows 15 to 399 make 385.
    EXPECT_EQ(chart.OwnMarker()->Full, GuiArea(585, 0, 599, 399));
    EXPECT_EQ(chart.OwnMarker()->Baseline(), 595);

    CChart top(GuiArea(0, 0, 599, 399), 2, &format, 0, 0, CChart::kMarkerTop, 0);
    EXPECT_EQ(top.PlotArea().Top, 15);
    EXPECT_EQ(top.TimeAxisLength(), 385);
    EXPECT_EQ(top.OwnMarker()->Full, GuiArea(0, 0, 599, 14));

    CChart none(GuiArea(0, 0, 999, 399), 3, &format, 0, 0, 0, 0);
    EXPECT_EQ(none.TimeAxisLength(), 0);
    EXPECT_EQ(none.OwnMarker(), nullptr);
    CChart wide(GuiArea(0, 0, 999, 399), 4, &format, 0, 0, CChart::kMarkerRight, 0);
    // The rule of the narrow chart would give 1000 - 14 = 986 here, so the length does not simply
    // follow the width.
    EXPECT_EQ(wide.TimeAxisLength(), 791);
}

TEST_F(ChartBaseTest, ZonesAndLanes) {
    // Three zones share 0..100 with gaps between them, and the last takes the remaining pixel: 0,
    // 35 and 70 with sizes 29, 29 and 30. The scale is pixels per unit, 29 / 100 = 0.29.
    Prepare(1, {0, 2, 0});
    EXPECT_EQ(chart.GetChannel(0)->zoneStart, 0);
    EXPECT_EQ(chart.GetChannel(0)->zoneSize, 29);
    EXPECT_EQ(chart.GetChannel(1)->zoneStart, 35);
    EXPECT_EQ(chart.GetChannel(1)->zoneSize, 29);
    EXPECT_EQ(chart.GetChannel(2)->zoneStart, 70);
    EXPECT_EQ(chart.GetChannel(2)->zoneSize, 30);
    EXPECT_FLOAT_EQ(chart.GetChannel(0)->scale, 0.29f);

    // Kinds 1 and 3 both become lanes below the plot, 20 pixels high and 28 apart, starting at
    // 108. They have no scale and take no room from the analog channel, which keeps 0..100.
    Prepare(0, {1, 3, 1, 1, 0});
    const int lanes[4] = {8, 36, 64, 92};
    for (uint16_t i = 0; i < 4; ++i) {
        EXPECT_EQ(chart.GetChannel(i)->laneKind, 1);
        EXPECT_EQ(chart.GetChannel(i)->zoneStart, 100 + lanes[i]);
        EXPECT_EQ(chart.GetChannel(i)->zoneEnd - chart.GetChannel(i)->zoneStart + 1, 20);
        EXPECT_EQ(chart.GetChannel(i)->scale, 0.0f);
    }
    EXPECT_EQ(chart.GetChannel(4)->zoneStart, 0);
    EXPECT_EQ(chart.GetChannel(4)->zoneEnd, 100);

    // A span that is no finite positive number gives no scale.
    for (float end : {0.0f, -5.0f, std::nanf(""), INFINITY}) {
        records[0].rangeEnd = end;
        Prepare(0, {0});
        EXPECT_EQ(chart.GetChannel(0)->scale, 0.0f) << end;
    }
}

TEST_F(ChartBaseTest, GridLinesAvoidLimitMarks) {
    Prepare(0, {0});
    EXPECT_EQ(Grid(), (std::vector<int>{20, 40, 60, 80}));
    // One unit is one pixel here, so the mark lands at 41 and displaces the grid line at 40.
    Limit(0, 0, 41.0);
    Prepare(0, {0});
    EXPECT_EQ(Grid(), (std::vector<int>{20, 60, 80}));
    group.gridType = 0;  // logarithmic
    group.firstDecade = 0;
    group.lastDecade = 3;
    Prepare(0, {0});
    // Three decades over 100 pixels put the inner lines at 33.3 and 66.7, rounded to 33 and 67.
    EXPECT_EQ(Grid(), (std::vector<int>{33, 67}));
    group.gridType = 50;
    // Without limits no mark can remove a line, so the 20 found below are the most the list holds,
    // although 50 divisions have 49 inner lines.
    records[0].limitCount = 0;
    Prepare(0, {0});
    EXPECT_EQ(Grid().size(), 20u);
    Prepare(1, {0, 0});
    EXPECT_TRUE(Grid().empty());  // split zones have no grid
}

TEST_F(ChartBaseTest, LimitMarksInsideTheZoneOnceEach) {
    Limit(0, 0, 0.0);  // on the edge
    Limit(0, 1, 50.0);
    Limit(0, 2, 150.0);  // outside
    Limit(0, 3, 50.0);   // repeated
    Limit(1, 0, 50.0);   // held by the channel before
    Limit(1, 1, 70.0);
    Prepare(0, {0, 0});
    EXPECT_EQ(Marks(0), (std::vector<int>{50}));
    EXPECT_EQ(Marks(1), (std::vector<int>{70}));
}

TEST_F(ChartBaseTest, ColoursChannelLimitAndMarkers) {
    // With this group colour, channel 0 passes colour 0 and gets 15, while a nonzero colour such
    // as 3 is kept.
    group.colour = 1;
    chart.Setup(0, 8, &group, 0);
    EXPECT_TRUE(chart.AddChannel(&records[0], 0, 0, 1));
    EXPECT_EQ(chart.GetChannel(0)->colour, 15);
    for (uint16_t i = 1; i < 8; ++i) EXPECT_TRUE(chart.AddChannel(&records[i], i, 3, 1));
    EXPECT_EQ(chart.GetChannel(1)->colour, 3);
    // Setup allowed eight channels, so the ninth is refused and leaves no entry behind.
    EXPECT_FALSE(chart.AddChannel(&records[8], 0, 3, 1));
    EXPECT_EQ(chart.GetChannel(8), nullptr);

    FakeMeasurement measurement;
    chart.SetMeasurement(&measurement);
    chart.Layout(0, 100);
    chart.UpdateMarkers();  // nothing before the first update
    EXPECT_EQ(chart.OwnMarker()->SlotCount(), 0);
    chart.Update(0, 0, 0);
    chart.UpdateMarkers();
    EXPECT_EQ(chart.OwnMarker()->SlotCount(), 8);
    EXPECT_GE(chart.OwnMarker()->Position(0), 0);
    chart.Update(1, 0, 0);
    chart.UpdateMarkers();
    // The slots remain, but after this update every position is -1, meaning no marker to show.
    for (uint16_t i = 0; i < 8; ++i) EXPECT_EQ(chart.OwnMarker()->Position(i), -1);
}

TEST_F(ChartBaseTest, WithoutAMemoryViewNothingIsForwarded) {
    Prepare(0, {0});
    // Both start nonzero to prove that the failed call clears them rather than leaving them
    // untouched.
    uint64_t time = 5;
    uint8_t flag = 1;
    EXPECT_FALSE(chart.GetLastTime(&time, &flag));
    EXPECT_EQ(time, 0u);
    EXPECT_EQ(flag, 0);
    EXPECT_FALSE(chart.IsMemoryBusy());
    chart.PageHistory(0, 5);
    chart.RequestHistoryEnd();
    EXPECT_EQ(chart.ColumnStore(), nullptr);
}

TEST_F(ChartBaseTest, TheChannelSetChangesWithGroupChannelsAndSlotModes) {
    Prepare(0, {0, 0});
    // Asking also acknowledges the change, so a second call without a new edit returns false.
    EXPECT_TRUE(chart.ChannelsChanged());  // the first set
    EXPECT_FALSE(chart.ChannelsChanged());
    group.slots[1].mode = 3;
    EXPECT_TRUE(chart.ChannelsChanged());
    EXPECT_FALSE(chart.ChannelsChanged());
    records[0].number = 9;
    EXPECT_TRUE(chart.ChannelsChanged());
    chart.Setup(0, 8, &group, 1);
    EXPECT_TRUE(chart.ChannelsChanged());
    EXPECT_TRUE(chart.ChannelsChanged());  // forced until the next setup
}

}  // namespace
