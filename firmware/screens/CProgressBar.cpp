/*
 * Changes the range of a toolkit progress bar after its construction.
 */
#include "firmware/screens/CProgressBar.hpp"

#include "gui-toolkit/GuiButton.hpp"

CProgressBar::CProgressBar(const GuiArea& area, uint16_t style, int32_t minimum, int32_t maximum, int32_t value)
    : GuiProgressBar(area, style, minimum, maximum, value) {}

CProgressBar::~CProgressBar() = default;

void CProgressBar::SetRange(int32_t minimum, int32_t maximum, bool redraw) {
    min = minimum;
    max = maximum;
    value = minimum;
    UpdateBar();
    // UpdateBar must run first, since the child takes its size from bar; with the Blocks style the
    // child keeps its size.
    if (barButton && !(Style() & GuiProgressStyle::Blocks)) barButton->Resize(bar);
    if (redraw) {
        InvalidateClient();
        Draw();
    }
}
