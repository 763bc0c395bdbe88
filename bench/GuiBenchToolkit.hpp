// The toolkit for benchmarks: an 800 x 480 frame-buffer screen without a
// display, the queue and the presentation manager as the three singletons.
#pragma once

#include "gui-toolkit/GuiMessageQueue.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"
#include "gui-toolkit/GuiWinScreen.hpp"

struct BenchToolkit {
    GuiWinScreen screen{nullptr, GuiArea(0, 0, 799, 479)};
    GuiMessageQueue queue;
    GuiPresentationManager* pm;
    BenchToolkit() : pm(new GuiPresentationManager(GuiArea(0, 0, 799, 479))) {
        GuiThing::SetSingletons(pm, &screen, &queue);
        screen.GenerateViewports(pm);
    }
    ~BenchToolkit() {
        delete pm;
        GuiThing::SetSingletons(nullptr, nullptr, nullptr);
    }
    BenchToolkit(const BenchToolkit&) = delete;
    BenchToolkit& operator=(const BenchToolkit&) = delete;
};
