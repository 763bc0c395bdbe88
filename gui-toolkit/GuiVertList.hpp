// GuiVertList: a list that stacks its items top to bottom at the full client
// width; the event lists, log lists and search results are such lists.
#pragma once

#include "gui-toolkit/GuiList.hpp"

class GuiVertList : public GuiList {
public:
    GuiVertList(const GuiArea& area, uint16_t id, uint16_t style);
    ~GuiVertList() override;

    void PositionChildren() override;
};
