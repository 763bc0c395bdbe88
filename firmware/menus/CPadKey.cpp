#include "firmware/menus/CPadKey.hpp"

#include "gui-toolkit/GuiPresentationManager.hpp"

int32_t CPadKey::Message(GuiMessage* msg) {
    // Tab keeps the toolkit's focus ring; Enter presses the key.
    if (msg->Type == GuiMsg::KeyDown && msg->Param != GuiKey::Enter && msg->Param != GuiKey::Tab) {
        GuiThing* editor = Parent();
        if (editor && editor != static_cast<GuiThing*>(Presentation())) return editor->Message(msg);
        return 0;
    }
    return CButton::Message(msg);
}
