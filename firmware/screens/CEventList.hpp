// CEventList: the list of the event screen and of the search results, a
// CVertList with two 2-pixel black column separators over its client height.
#pragma once

#include <cstdint>

#include "firmware/screens/CVertList.hpp"

class CEventList : public CVertList {
public:
    CEventList(const GuiArea& area, uint16_t id, uint16_t style);
    ~CEventList() override;

    void Draw() override;
    // The first separator after the symbol column (none for a width of 0),
    // the second before the time column.
    void SetColumns(uint16_t firstWidth, uint16_t lastWidth);
    // Every item leaves and these come in, items[0] on top, with a single
    // relayout; the selection is dropped when its item left.
    void ReplaceItems(GuiThing* const* items, int count);
    int16_t GetWidth() const { return width; }
    uint16_t FirstSeparator() const { return firstSeparator; }
    uint16_t LastSeparator() const { return lastSeparator; }

private:
    uint16_t firstSeparator = 0;
    uint16_t lastSeparator = 0;
    int16_t width = 0;
};
