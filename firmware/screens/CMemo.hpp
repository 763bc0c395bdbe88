// CMemo: the multi-line text area of the message dialogs, the toolkit's edit
// box with one question of its own.
#pragma once

#include <cstdint>

#include "gui-toolkit/GuiEditBox.hpp"

class CMemo : public GuiEditBox {
public:
    // The message dialogs make it with id 0x1001, style 0x408, no text and
    // room for 1000 characters.
    CMemo(const GuiArea& area, uint16_t id, uint16_t style, const char16_t* text, int32_t maxChars);
    ~CMemo() override;

    // Whether the automatic vertical scroll bar is shown now: the dialogs ask
    // it when they lay out their text and handle keys.
    bool HasVerticalScrollBar() const { return VerticalBar() != nullptr; }
};
