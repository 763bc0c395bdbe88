// The fixture of the curves and waterfall charts' tests.
#pragma once

#include "firmware/screens/CHorizontalChart.hpp"
#include "firmware/screens/ChartTestSupport.hpp"
#include "firmware/screens/ScreenTestSupport.hpp"

// A curves chart or a waterfall (Chart) of 600 x 400 pixels on the screen, a
// memory view beside it and one analog channel 0 ... 100 (error mode 1).
template <class Chart>
class TwinChartTest : public ScreenTest {
protected:
    TDispGroup group;
    TDispChannel analog = AnalogChannel(0, 0.0f, 100.0f, 0, 1);
    Chart chart{GuiArea(0, 0, 599, 399), 0, &format};
    CDispMemory view{&format, nullptr};

    void SetUp() override {
        group.active = 1;
        group.index = 1;
        group.gridType = 5;
        chart.AddStatus(GuiStatus::WindowLayer);
        tk.pm->Add(&chart, false);
    }
    void TearDown() override {
        Pump(&view);
        tk.pm->Remove(&chart, false);
    }
    void Paint() {
        chart.Invalidate(chart.Full);
        chart.Draw();
    }
    // The analog channel on a band of length pixels from start.
    TChartChannel* Band(int16_t start, int16_t length) {
        chart.Setup(0, 8, &group, 0);
        chart.AddChannel(&analog, 0, 1, 1);
        chart.Layout(static_cast<int16_t>(start - CHorizontalChart::kTimeBand),
                     static_cast<int16_t>(length + CHorizontalChart::kTimeBand));
        TChartChannel* c = chart.GetChannel(0);
        chart.ComputeZone(c);
        return c;
    }
};
