// CDispWaterfall: the waterfall screen of a signal group, a waterfall whose time axis runs downwards,
// with the value-box column and history mode of the chart screens.
#pragma once

#include "firmware/screens/CDispWindowHD.hpp"

class CWaterFall;

class CDispWaterfall : public CDispWindowHD {
public:
    static constexpr uint8_t kDisplayType = 6;

    CDispWaterfall(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t style, const TWindowLayout* layout,
                   const char* name, uint8_t tagFlag, RtThread* thread);
    ~CDispWaterfall() override;

    void NoteDisplayType() override { RecordDisplayType(kDisplayType); }
};
