#pragma once
// A toolkit for benchmarks: an 800 x 480 frame-buffer screen without a
// display, the queue and the presentation manager, installed as the three
// singletons.

#include <benchmark/benchmark.h>

#include "gui-toolkit/GuiBitmap.hpp"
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
    BenchGuiToolkit(const BenchGuiToolkit&) = delete;
    BenchGuiToolkit& operator=(const BenchGuiToolkit&) = delete;
};

// 1,000 glyphs of a font per iteration: ten lines of 100 letters.
inline void DrawGlyphs1000(benchmark::State& state, const GuiFontPage* font) {
    BenchGuiToolkit gui;
    char16_t line[101];
    for (int i = 0; i < 100; ++i) line[i] = static_cast<char16_t>(u'A' + i % 26);
    line[100] = 0;
    for (auto _ : state) {
        gui.pm->BeginDraw();
        gui.pm->Invalidate(gui.pm->Full);
        for (int row = 0; row < 10; ++row)
            gui.pm->DrawText(GuiPos(0, row * (font->Height + 4)), line, GuiColorSet(15, 0, GuiFill), font);
        gui.pm->EndDraw();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
