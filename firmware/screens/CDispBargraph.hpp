// CDispBargraph: the current group as bar graphs, one bar per slot that
// shows a bar, side by side (types 0, 1, 4) or stacked (2, 3, 5) in the bar
// area, beside the value boxes of all used slots.
#pragma once

#include "firmware/screens/CBargraph.hpp"
#include "firmware/screens/CDispWindow.hpp"

class CDispBargraph : public CDispWindow {
public:
    static constexpr uint8_t kDisplayType = 4;

    CDispBargraph(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t style, const TWindowLayout* layout,
                  const char* name, uint8_t tagFlag, RtThread* thread);
    ~CDispBargraph() override;

    void NoteDisplayType() override { RecordDisplayType(kDisplayType); }
    void SetBoxLayout(int16_t boxes, int16_t bars) override;
    bool AddValueBox(uint16_t slot, const TDispChannel* channel, const TDispSlot* entry) override;
    void DrawValues(bool redraw) override;
    void ResetBoxes() override;
    void LinkValueBoxes() override;

    CBargraph* Bar(int i) const { return i >= 0 && i < 8 ? bars[i] : nullptr; }

private:
    static bool SideBySide(int32_t type) { return type == 0 || type == 1 || type == 4; }

    int16_t extraBarPixels = 0, barPixelsHandedOut = 0;
    CBargraph* bars[8] = {};
};
