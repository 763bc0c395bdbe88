// The three charts drawn from one deterministic data set, compared with
// reviewed golden images of the whole screen.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "firmware/screens/CCircularChart.hpp"
#include "firmware/screens/CHorizontalChart.hpp"
#include "firmware/screens/CWaterFall.hpp"
#include "firmware/screens/ChartTestSupport.hpp"
#include "firmware/screens/ScreenTestSupport.hpp"

namespace {

// Feeds 900 computed records into a chart and compares the painted screen with a stored image.
// Each test prepares its chart first, because that connects it to the view, then feeds, paints,
// compares and removes it. Fixed start time and formulas keep the pictures repeatable; changing
// either changes all three images.
const uint64_t kT0 = static_cast<uint64_t>(EncodeDateTimeSec({2026, 3, 1}, {9, 58, 0}));

class ChartGoldenTest : public ScreenTest {
protected:
    TDispGroup group;
    TDispLimit limit;
    TDispChannel channels[4] = {AnalogChannel(0, 0.0f, 100.0f), AnalogChannel(1, -50.0f, 50.0f, 1),
                                AnalogChannel(2, 0.0f, 10.0f), DigitalChannel(3)};
    CDispMemory view{&format, nullptr};

    void SetUp() override {
        group.active = 1;
        group.index = 0;
        group.gridType = 4;
        group.rate = 2;
        group.alarmRate = 2;
        limit.value = 80.0;
        channels[0].limits[0] = &limit;
        channels[0].limitCount = 1;
    }
    // The group is read by pointer, so its fields must be set before this call. The pump handles
    // what the update left waiting for the view before any record arrives.
    void Prepare(CChart& chart, uint8_t split) {
        chart.AddStatus(GuiStatus::WindowLayer);
        tk.pm->Add(&chart, false);
        chart.Setup(split, 8, &group, 1);
        const uint8_t colours[4] = {12, 2, 13, 4};
        for (uint16_t i = 0; i < 4; ++i) chart.AddChannel(&channels[i], i, colours[i], 1);
        chart.SetDispMemory(&view);
        chart.Update(0, 0, 0);
        Pump(&view);
    }
    // The data set: a sine, a sawtooth band with minimum and maximum, a slow
    // ramp with a gap of no values, a square wave; alarms in one stretch.
    void Feed(int count) {
        for (int i = 0; i < count; ++i) {
            std::array<TGroupEntry, 8> r{};
            // Status 7 marks a value as absent, so the four slots without a channel stay empty.
            for (TGroupEntry& e : r) e = {0.0f, 0.0f, 7};
            const uint8_t alarm = (i >= 300 && i < 340) ? 0x08 : 0;
            // The sine swings between 10 and 90 and so crosses the limit at 80 in every period of
            // about 188 records.
            r[0] = {static_cast<float>(50.0 + 40.0 * std::sin(i / 30.0)), 0.0f, alarm};
            const float saw = static_cast<float>((i % 90) - 45);
            // The band runs from -50 to 49, just inside the channel's range of -50 to 50.
            r[1] = {saw - 5.0f, saw + 5.0f, 0};
            r[2] = {static_cast<float>(i % 400) / 40.0f, 0.0f, static_cast<uint8_t>(i >= 200 && i < 230 ? 7 : 0)};
            r[3] = {static_cast<float>((i / 50) % 2), 0.0f, 0};
            view.AppendRecord(kT0 + static_cast<uint64_t>(i), 0, r.data());
        }
    }
    void Paint(CChart& chart) {
        // Invalidating the full area makes the image show a complete repaint, not just the parts
        // that changed last.
        chart.Invalidate(chart.Full);
        chart.Draw();
    }
};

TEST_F(ChartGoldenTest, Curves) {
    CHorizontalChart chart(GuiArea(0, 0, 799, 479), 0, &format);
    Prepare(chart, 0);
    Feed(900);
    chart.UpdateMarkers();
    Paint(chart);
    ExpectScreenGolden(tk, "chart_curves.bmp");
    // The chart is local to the test, so it is taken out before it goes out of scope.
    tk.pm->Remove(&chart, false);
}

TEST_F(ChartGoldenTest, WaterfallZoned) {
    CWaterFall chart(GuiArea(0, 0, 799, 479), 0, &format);
    Prepare(chart, 1);
    Feed(900);
    chart.UpdateMarkers();
    Paint(chart);
    ExpectScreenGolden(tk, "chart_waterfall.bmp");
    tk.pm->Remove(&chart, false);
}

TEST_F(ChartGoldenTest, Circular) {
    CCircularChart chart(GuiArea(0, 0, 799, 479), 0, &format);
    // Must precede Prepare, which hands the group to the chart. At 2.5 s per column, 900 records
    // one second apart fill 360 columns.
    group.speed = 0;  // an hour around the quarter: 2.5 s per column
    Prepare(chart, 0);
    Feed(900);
    Paint(chart);
    ExpectScreenGolden(tk, "chart_circular.bmp");
    tk.pm->Remove(&chart, false);
}

}  // namespace
