// Toolkit speed: fills, glyphs, the BMP image and the message path.
#include <benchmark/benchmark.h>

#include "gui-toolkit/GuiLib.hpp"
#include "gui-toolkit/GuiMessageQueue.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"
#include "gui-toolkit/GuiWinScreen.hpp"

namespace {
struct Toolkit {
  GuiWinScreen screen{nullptr, GuiArea(0, 0, 799, 479)};
  GuiMessageQueue queue;
  GuiPresentationManager* pm;
  Toolkit() : pm(new GuiPresentationManager(GuiArea(0, 0, 799, 479))) {
    GuiThing::SetSingletons(pm, &screen, &queue);
    screen.GenerateViewports(pm);
  }
  ~Toolkit() {
    delete pm;
    GuiThing::SetSingletons(nullptr, nullptr, nullptr);
  }
};

void BM_FullScreenFill(benchmark::State& state) {
  Toolkit gui;
  uint8_t colour = 0;
  for (auto _ : state) {
    gui.pm->BeginDraw();
    gui.pm->Invalidate(gui.pm->Full);
    gui.pm->Rectangle(gui.pm->Full, GuiColorSet(0, colour++, GuiFill), 0);
    gui.pm->EndDraw();
  }
}
BENCHMARK(BM_FullScreenFill)->Unit(benchmark::kMicrosecond);

void BM_Glyphs1000(benchmark::State& state) {
  Toolkit gui;
  char16_t line[101];
  for (int i = 0; i < 100; ++i) line[i] = static_cast<char16_t>(u'A' + i % 26);
  line[100] = 0;
  for (auto _ : state) {
    gui.pm->BeginDraw();
    gui.pm->Invalidate(gui.pm->Full);
    for (int row = 0; row < 10; ++row)
      gui.pm->DrawText(GuiPos(0, row * 20), line, GuiColorSet(15, 0, GuiFill), &GuiFont16);
    gui.pm->EndDraw();
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Glyphs1000)->Unit(benchmark::kMicrosecond);

void BM_FullScreenBmp(benchmark::State& state) {
  Toolkit gui;
  for (auto _ : state) {
    uint32_t size = 0;
    uint8_t* image = gui.screen.MakeBmpImage(size, GuiArea(0, 0, 799, 479));
    benchmark::DoNotOptimize(image);
    delete[] image;
  }
}
BENCHMARK(BM_FullScreenBmp)->Unit(benchmark::kMicrosecond);

void BM_PushPop(benchmark::State& state) {
  GuiMessageQueue queue;
  GuiMessage msg(GuiMsg::KeyDown), out;
  for (auto _ : state) {
    queue.Push(msg);
    queue.Pop(out);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PushPop);

void BM_TimerTick200(benchmark::State& state) {
  GuiMessageQueue queue;
  GuiThing owner(1, 0);
  for (int i = 0; i < 200; ++i) queue.SetTimer(&owner, static_cast<uint16_t>(i + 1), 1000000000, 0);
  for (auto _ : state) queue.TimerTick();
}
BENCHMARK(BM_TimerTick200);
}  // namespace
