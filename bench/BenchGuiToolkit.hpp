#pragma once
// A toolkit for benchmarks: an 800 x 480 frame-buffer screen without a
// display, the queue and the presentation manager, installed as the three
// singletons.

#include "gui-toolkit/GuiMessageQueue.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"
#include "gui-toolkit/GuiWinScreen.hpp"

struct BenchGuiToolkit {
    GuiWinScreen screen{nullptr, GuiArea(0, 0, 799, 479)};
    GuiMessageQueue queue;
    GuiPresentationManager* pm;
    BenchGuiToolkit() : pm(new GuiPresentationManager(GuiArea(0, 0, 799, 479))) {
        GuiThing::SetSingletons(pm, &screen, &queue);
        screen.GenerateViewports(pm);
    }
    ~BenchGuiToolkit() {
        delete pm;
        GuiThing::SetSingletons(nullptr, nullptr, nullptr);
    }
};
