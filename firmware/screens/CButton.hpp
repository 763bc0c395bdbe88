// CButton: the firmware's soft-key, dialog and keypad button. A text button
// that shows the focus as white text on dark blue, reacts to Enter (not
// Space) at key down, and keeps two flags for the firmware: whether it is
// enabled and whether it is shown in a parent.
#pragma once

#include <cstdint>

#include "gui-toolkit/GuiTextButton.hpp"

class CButton : public GuiTextButton {
public:
    CButton(const GuiArea& area, const char16_t* text, uint16_t id, uint16_t style);
    ~CButton() override;

    int32_t Message(GuiMessage* msg) override;

    void Enable();
    void Disable();
    bool IsEnabled() const { return enabled != 0; }
    bool IsAttached() const { return attached != 0; }
    void SetAttached(bool flag) { attached = flag ? 1 : 0; }
    void ShowIn(GuiThing* parent, bool redraw);
    void HideFrom(GuiThing* parent, bool redraw);

private:
    uint8_t enabled = 1;
    uint8_t attached = 0;
};
