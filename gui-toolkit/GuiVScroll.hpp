// GuiVScroll: the vertical scroll bar (type 7).
#pragma once

#include "gui-toolkit/GuiScrollBar.hpp"

class GuiVScroll : public GuiScrollBar {
public:
    GuiVScroll() : GuiScrollBar(true) {}
};
