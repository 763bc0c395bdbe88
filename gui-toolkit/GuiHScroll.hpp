// GuiHScroll: the horizontal scroll bar (type 6).
#pragma once

#include "gui-toolkit/GuiScrollBar.hpp"

class GuiHScroll : public GuiScrollBar {
public:
    GuiHScroll() : GuiScrollBar(false) {}
};
