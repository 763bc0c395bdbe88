#pragma once
// CPadKey: a key of an editor's on-screen key pad. Enter presses it as any
// button; every other key that reaches it while it holds the input focus
// goes to the editor, whose key table decides. The toolkit would otherwise
// move the focus to the nearest key on an arrow key, bypassing the editor.

#include "firmware/screens/CButton.hpp"

class CPadKey : public CButton {
public:
    using CButton::CButton;
    int32_t Message(GuiMessage* msg) override;
};
