#pragma once
// A simple toolkit scene for the stand-in firmware (option --stand-in-io),
// until the device screens exist: a full-screen window that takes the input
// focus, prints every input message it gets ("stand-in scene: input TYPE
// PARAM VALUE") and redraws a status line and a colour box on each one, so
// the page's keys visibly change the screen.

#include <cstdint>
#include <string>

#include "gui-toolkit/GuiThing.hpp"

class GuiPresentationManager;

namespace shell {

class StandInScene final : public GuiThing {
public:
    StandInScene();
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
