/*
 * Creates a horizontal chart over the window's chart area when the screen is built, adds it to the
 * window and hands it to the chart screen base class.
 */
#include "firmware/screens/CDispCurves.hpp"

#include "firmware/screens/CHorizontalChart.hpp"

CDispCurves::CDispCurves(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t style,
                         const TWindowLayout* layout, const char* name, uint8_t tagFlag, RtThread* thread)
    : CDispWindowHD(x, y, width, height, style, layout, name, tagFlag, thread) {
    auto* chart = new CHorizontalChart(ChartArea(), 0, Format());
    Add(chart, true);
    SetChart(chart);
    SetChartWidth(true);
}

CDispCurves::~CDispCurves() = default;
