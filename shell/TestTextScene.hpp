#pragma once
// The device screen's text test scene (option --test-scene=text), for the
// page's tests of the text controls: a full-screen window with an edit field
// (maximum 8 characters, showing "12.5") that takes the input focus and an
// edit box below it. Every signal of the two is printed as
// "test scene: signal ID N", every key up that reaches the scene as
// "test scene: key up CODE".

#include <cstdint>

#include "gui-toolkit/GuiWindow.hpp"

class GuiPresentationManager;

namespace shell {

class TestTextScene final : public GuiWindow {
public:
    static constexpr uint16_t FieldId = 10;
    static constexpr uint16_t BoxId = 11;

    TestTextScene();
    int32_t Message(GuiMessage* msg) override;

    // Main thread, under the GUI lock: adds a scene to the presentation
    // manager and gives its edit field the focus.
    static void Show(GuiPresentationManager* pm);
};

}  // namespace shell
