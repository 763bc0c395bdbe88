// CChoiceItem: one line of a choice list (the choice editor, the user
// selection): a text of at most 30 characters with an id, shown highlighted
// while chosen.
#pragma once

#include <cstdint>

#include "firmware/screens/CGuiTextThing.hpp"

class CChoiceItem : public CGuiTextThing {
public:
    static constexpr int kTextLength = 30;
    static constexpr uint16_t kAlignRight = 0x20, kAlignLeft = 0x40, kAlignCentre = 0x80;
    static constexpr uint16_t kHighlighted = 0x1000, kTransparent = 0x4000, kFocusable = 0x8000;

    CChoiceItem(const GuiArea& area, uint16_t id, uint16_t style);
    ~CChoiceItem() override;

    void Draw() override;
    // Alignment 1 right, 2 centred, anything else left. Does not draw.
    void Set(uint16_t itemId, const char16_t* text, uint8_t alignment);
    uint16_t ItemId() const { return itemId; }
    void SetChecked(bool flag, bool redraw);
    void Clear();
    const char16_t* ItemText() const { return text; }

private:
    uint16_t itemId = 0xFFFF;
    char16_t text[kTextLength + 1] = {};
};
