// GuiTextButton: a push button that shows a text in the 13-pixel font, left,
// right or centred. A disabled one draws its text dark grey.
#pragma once

#include "gui-toolkit/GuiButton.hpp"

class GuiTextButton : public GuiButton {
public:
    static constexpr uint8_t FontKind = 3;

    GuiTextButton(const GuiArea& area, const char16_t* text, uint16_t id, uint16_t style);
    ~GuiTextButton() override;

    void Draw() override;
};
