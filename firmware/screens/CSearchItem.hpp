// CSearchItem: one row of the event search results: an event row drawn
// without the symbol column, the text on the left and the date and time on
// the right behind a black rule.
#pragma once

#include "firmware/screens/CEventItem.hpp"

class CSearchItem : public CEventItem {
public:
    CSearchItem();
    ~CSearchItem() override;

    void Draw() override;
};
