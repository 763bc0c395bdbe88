// CDispDigital: the screen that shows the channels of the current group as
// large digits, one value box per used slot (up to 8) over the whole area
// between the header and the soft keys: one column for one or two boxes,
// two columns for more.
#pragma once

#include "firmware/screens/CActValueDigital.hpp"
#include "firmware/screens/CDispBasicWindow.hpp"

class CDispDigital : public CDispBasicWindow {
public:
    static constexpr uint8_t kDisplayType = 3;

    CDispDigital(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t style, const TWindowLayout* layout,
                 const char* name, uint8_t tagFlag, RtThread* thread);
    ~CDispDigital() override;

    void NoteDisplayType() override { RecordDisplayType(kDisplayType); }
    void DrawValues(bool redraw) override;
    bool AddValueBox(uint16_t slot, const TDispChannel* channel, const TDispSlot* entry) override;
    void ResetBoxes() override;
    void LinkValueBoxes() override;

    CActValueDigital* Box(int i) const { return i >= 0 && i < 8 ? values[i] : nullptr; }

private:
    CActValueDigital* values[8] = {};
};
