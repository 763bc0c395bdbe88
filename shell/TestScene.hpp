#pragma once
// The device screen's test scene (option --test-scene), for the page's tests
// while the firmware has no screens of its own: a full-screen window that
// takes the input focus, prints every input message it gets ("test scene:
// input TYPE PARAM VALUE") and redraws a status line and a colour box on each
// one, so the page's keys visibly change the screen.

#include <cstdint>
#include <string>

#include "gui-toolkit/GuiThing.hpp"

class GuiPresentationManager;

namespace shell {

class TestScene final : public GuiThing {
public:
    TestScene();
    int32_t Message(GuiMessage* msg) override;
    void Draw() override;

    // Main thread, under the GUI lock: adds a scene to the presentation
    // manager and gives it the focus.
    static void Show(GuiPresentationManager* pm);

private:
    std::u16string StatusText() const;

    std::uint32_t inputs = 0;
    std::uint16_t lastType = 0, lastParam = 0;
    std::int32_t lastValue = 0;
};

}  // namespace shell
