// GuiPrompt: a static text, the label of screens, menus and dialogs. With
// style 0x8000 it is a tab stop and shows the focus look while it has the
// focus.
#pragma once

#include "gui-toolkit/GuiTextThing.hpp"

class GuiPrompt : public GuiTextThing {
public:
    static constexpr uint8_t FontKind = 6;

    GuiPrompt(const GuiArea& area, const char16_t* text, uint16_t id, uint16_t style);
    ~GuiPrompt() override;

    int32_t Message(GuiMessage* msg) override;
    void Draw() override;
};
