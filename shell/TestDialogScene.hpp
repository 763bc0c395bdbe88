#pragma once
// The device screen's dialog test scene (option --test-scene=dialog), for the
// page's tests of windows, buttons and lists: a full-screen window that opens
// a modal dialog with a vertical list and two buttons, ids 1000 and 1002,
// and prints "test scene: execute returned N" when the dialog's loop ends.
// The dialog prints every key up that reaches it as "test scene: key up
// CODE", so a test knows that the keys before have been handled.

#include <cstdint>

#include "gui-toolkit/GuiWindow.hpp"

class GuiPresentationManager;

namespace shell {

class TestDialogScene final : public GuiWindow {
public:
    // The full-screen scene, or (dialog) the modal dialog it opens.
    explicit TestDialogScene(bool dialog);
    int32_t Message(GuiMessage* msg) override;

    // Main thread, under the GUI lock: adds a scene to the presentation
    // manager; its dialog opens from the message loop.
    static void Show(GuiPresentationManager* pm);

private:
    bool dialog;
};

}  // namespace shell
