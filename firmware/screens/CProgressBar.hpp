// CProgressBar: the firmware's progress bar (the bar of the progress
// dialog), with a range setter.
#pragma once

#include <cstdint>

#include "gui-toolkit/GuiProgressBar.hpp"

class CProgressBar : public GuiProgressBar {
public:
    CProgressBar(const GuiArea& area, uint16_t style, int32_t minimum, int32_t maximum, int32_t value);
    ~CProgressBar() override;

    // New range; the value goes to the minimum. A bar without a bar child
    // (style 0x400) only recomputes its area.
    void SetRange(int32_t minimum, int32_t maximum, bool redraw);
};
