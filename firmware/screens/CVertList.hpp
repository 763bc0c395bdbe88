// CVertList: the firmware's vertical list box (menus, choice editor, message
// list, logs, user selection). It steps the selection by n selectable
// entries, with wrap-around when the list's style has bit 0x2000.
#pragma once

#include <cstdint>

#include "gui-toolkit/GuiVertList.hpp"

class CVertList : public GuiVertList {
public:
    CVertList(const GuiArea& area, uint16_t id, uint16_t style);
    ~CVertList() override;

    // The n-th selectable entry after (before) the selection, n = 0 counting
    // as 1; past the end the last one reached. At the end itself: the other
    // end with wrap-around, else null with the selection kept. Null without
    // a selection.
    virtual GuiThing* SelectNext(uint32_t n);
    virtual GuiThing* SelectPrevious(uint32_t n);

    // An entry counts when it is active (status 0x4) and not a non-client part.
    static bool IsSelectableEntry(const GuiThing* entry);

private:
    GuiThing* Step(uint32_t n, bool forward);
};
