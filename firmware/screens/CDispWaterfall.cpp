#include "firmware/screens/CDispWaterfall.hpp"

#include "firmware/screens/CWaterFall.hpp"

CDispWaterfall::CDispWaterfall(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t style,
                               const TWindowLayout* layout, const char* name, uint8_t tagFlag, RtThread* thread)
    : CDispWindowHD(x, y, width, height, style, layout, name, tagFlag, thread) {
    auto* chart = new CWaterFall(ChartArea(), 0, Format());
    Add(chart, true);
    SetChart(chart);
    SetChartWidth(true);
}

CDispWaterfall::~CDispWaterfall() = default;
