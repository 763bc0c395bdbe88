// Device screens speed: glyphs of the 26-pixel text font beside the
// toolkit's own 16-pixel font, a full draw of a default-layout window, and
// one header update of a reactive window.
#include <benchmark/benchmark.h>

#include "bench/BenchGuiToolkit.hpp"
#include "firmware/core/Notification.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/screens/CStdWindow.hpp"
#include "firmware/screens/ScreenFonts.hpp"
#include "framework/rtframework.hpp"
#include "gui-toolkit/GuiLib.hpp"
#include "gui-toolkit/GuiMessageQueue.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"
#include "gui-toolkit/GuiWinScreen.hpp"

namespace {
using Toolkit = BenchGuiToolkit;

void BM_Glyphs1000_GuiFont16(benchmark::State& state) { DrawGlyphs1000(state, &GuiFont16); }
void BM_Glyphs1000_FontText26(benchmark::State& state) { DrawGlyphs1000(state, &FontText26); }
BENCHMARK(BM_Glyphs1000_GuiFont16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Glyphs1000_FontText26)->Unit(benchmark::kMicrosecond);

struct Screen {
    Toolkit gui;
    vt::params::ModuleFormat format;
    TWindowLayout layout;
    CStdWindow* window;
    Screen() {
        static const bool framework = RtInit(0, 0, 0, 0, 100, 100, true);
        (void)framework;
        SetShutdownPending();
        layout.format = &format;
        window = new CStdWindow(0, 0, 800, 480, GuiFrame::Flat, &layout, "cBench", 0, nullptr);
        gui.pm->Add(window, true);
        window->SetHeaderText(0, u"Group 1: Boiler house", false);
        const int32_t codes[] = {1000, 4, 5, 8};
        for (uint8_t i = 0; i < 4; ++i) window->SetSoftKey(i, codes[i], false, 0, 0, false);
        window->SetStatusText(0, u"Recording to the SD card", false, false);
        CBasicWindow::SetMediumFill(1, 42);
        CBasicWindow::SetMediumFill(2, 7);
        CBasicWindow::SetUserManagementActive(true);
        CBasicWindow::SetUserLine(u"op7", u"Otto");
    }
    ~Screen() {
        gui.pm->Remove(window, false);
        delete window;
    }
};

void BM_DefaultLayoutFullDraw(benchmark::State& state) {
    Screen screen;
    for (auto _ : state) {
        screen.window->Invalidate(screen.window->Full);
        screen.window->Draw();
    }
}
BENCHMARK(BM_DefaultLayoutFullDraw)->Unit(benchmark::kMicrosecond);

void BM_StdWindowUpdate(benchmark::State& state) {
    Screen screen;
    for (auto _ : state) screen.window->Update();
}
BENCHMARK(BM_StdWindowUpdate)->Unit(benchmark::kMicrosecond);
}  // namespace
