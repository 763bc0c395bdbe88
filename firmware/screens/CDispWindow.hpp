// CDispWindow: a measured-value screen with a column of up to 8 value boxes
// at the right edge; the rest of the screen (the bar area) belongs to the
// deriving screen.
#pragma once

#include "firmware/screens/CActValueDigital.hpp"
#include "firmware/screens/CDispBasicWindow.hpp"

class CDispWindow : public CDispBasicWindow {
public:
    static constexpr int kColumnWidth = 220;

    CDispWindow(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t style, const TWindowLayout* layout,
                const char* name, uint8_t tagFlag, RtThread* thread);
    ~CDispWindow() override;

    void SetBoxLayout(int16_t boxes, int16_t bars) override;
    bool AddValueBox(uint16_t slot, const TDispChannel* channel, const TDispSlot* entry) override;
    void DrawValues(bool redraw) override;
    void ResetBoxes() override;
    void LinkValueBoxes() override;

    const GuiArea& BarArea() const { return barArea; }
    const GuiArea& BoxColumn() const { return boxColumn; }
    CActValueDigital* Box(int i) const { return i >= 0 && i < 8 ? values[i] : nullptr; }

private:
    GuiArea barArea, boxColumn;
    int16_t extraPixels = 0, pixelsHandedOut = 0;
    CActValueDigital* values[8] = {};
};
