// CDispCircularChart: the circular chart screen of a signal group, a quarter of a circular recorder chart,
// with the value-box column and history mode of the chart screens.
#pragma once

#include "firmware/screens/CDispWindowHD.hpp"

class CCircularChart;

class CDispCircularChart : public CDispWindowHD {
public:
    static constexpr uint8_t kDisplayType = 9;

    CDispCircularChart(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t style, const TWindowLayout* layout,
                       const char* name, uint8_t tagFlag, RtThread* thread);
    ~CDispCircularChart() override;

    void NoteDisplayType() override { RecordDisplayType(kDisplayType); }
};
