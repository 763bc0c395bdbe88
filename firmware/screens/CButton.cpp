/*
 * Mirrors the toolkit button's enabled and shown states in two flags and replaces its key-down
 * handling, leaving other messages to GuiButton.
 */
#include "firmware/screens/CButton.hpp"

CButton::CButton(const GuiArea& area, const char16_t* text, uint16_t id, uint16_t style)
    : GuiTextButton(area, text, id, style) {
    Colors[3] = 15;
    Colors[1] = 4;
}

CButton::~CButton() = default;

void CButton::Enable() {
    enabled = 1;
    GuiButton::Enable();
}

void CButton::Disable() {
    enabled = 0;
    GuiButton::Disable();
}

void CButton::ShowIn(GuiThing* parent, bool redraw) {
    // Set even when parent is null.
    attached = 1;
    if (parent) parent->Add(this, redraw);
}

void CButton::HideFrom(GuiThing* parent, bool redraw) {
    attached = 0;
    if (parent) parent->Remove(this, redraw);
}

int32_t CButton::Message(GuiMessage* msg) {
    if (msg->Type == GuiMsg::KeyDown) {
        if (msg->Param == GuiKey::Enter) {
            PressByKey();
            return 0;
        }
        // Going to GuiThing bypasses GuiButton, so its own key-down handling never runs here.
        return GuiThing::Message(msg);
    }
    return GuiButton::Message(msg);
}
