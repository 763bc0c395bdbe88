// CDispCurves: the curves screen of a signal group, a strip chart whose time axis runs horizontally,
// with the value-box column and history mode of the chart screens.
#pragma once

#include "firmware/screens/CDispWindowHD.hpp"

class CHorizontalChart;

class CDispCurves : public CDispWindowHD {
public:
    static constexpr uint8_t kDisplayType = 1;

    CDispCurves(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t style, const TWindowLayout* layout,
                const char* name, uint8_t tagFlag, RtThread* thread);
    ~CDispCurves() override;

    void NoteDisplayType() override { RecordDisplayType(kDisplayType); }
};
