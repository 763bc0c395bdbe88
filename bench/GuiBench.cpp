// Toolkit speed: fills, glyphs, the BMP image and the message path.
#include <benchmark/benchmark.h>

#include "GuiBenchToolkit.hpp"
#include "gui-toolkit/GuiDecoratedWindow.hpp"
#include "gui-toolkit/GuiLib.hpp"
#include "gui-toolkit/GuiMessageQueue.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"
#include "gui-toolkit/GuiProgressBar.hpp"
#include "gui-toolkit/GuiPrompt.hpp"
#include "gui-toolkit/GuiTextButton.hpp"
#include "gui-toolkit/GuiVertList.hpp"
#include "gui-toolkit/GuiWinScreen.hpp"

namespace {
using Toolkit = BenchToolkit;

// Each pass is a whole draw bracket, so the time covers marking the screen invalid and EndDraw as
// well as the fill itself.
void BM_FullScreenFill(benchmark::State& state) {
    Toolkit gui;
    uint8_t colour = 0;
    for (auto _ : state) {
        gui.pm->BeginDraw();
        gui.pm->Invalidate(gui.pm->Full);
        // The 8-bit counter runs from 0 to 255 and wraps to 0, so two fills in a row never use the
        // same colour number.
        gui.pm->Rectangle(gui.pm->Full, GuiColorSet(0, colour++, GuiFill), 0);
        gui.pm->EndDraw();
    }
}
BENCHMARK(BM_FullScreenFill)->Unit(benchmark::kMicrosecond);

void BM_Glyphs1000(benchmark::State& state) {
    Toolkit gui;
    // One element more than the 100 letters, for the terminating zero that DrawText needs to find
    // the end.
    char16_t line[101];
    // The alphabet repeats every 26 places: index 25 gives Z, 26 gives A again and 99 gives V.
    for (int i = 0; i < 100; ++i) line[i] = static_cast<char16_t>(u'A' + i % 26);
    line[100] = 0;
    for (auto _ : state) {
        gui.pm->BeginDraw();
        gui.pm->Invalidate(gui.pm->Full);
        for (int row = 0; row < 10; ++row)
            gui.pm->DrawText(GuiPos(0, row * 20), line, GuiColorSet(15, 0, GuiFill), &GuiFont16);
        gui.pm->EndDraw();
    }
    // Ten rows of 100 letters make 1000 glyphs a pass, so the reported rate is glyphs per second.
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Glyphs1000)->Unit(benchmark::kMicrosecond);

void BM_FullScreenBmp(benchmark::State& state) {
    Toolkit gui;
    for (auto _ : state) {
        uint32_t size = 0;
        // The corners are inclusive, so 799 and 479 stand for 800 x 480 pixels. The caller owns
        // the returned array, and its release with delete[] is part of the measured time.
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
        // Pushing before popping keeps at most one message in the queue, so its length has no
        // influence on the result.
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
    // The timers share one owner and differ by their ids, 1 to 200. They are set once before the
    // loop, which then times TimerTick alone.
    for (int i = 0; i < 200; ++i) queue.SetTimer(&owner, static_cast<uint16_t>(i + 1), 1000000000, 0);
    for (auto _ : state) queue.TimerTick();
}
BENCHMARK(BM_TimerTick200);

// Returns a list that belongs to no parent yet; the callers hand it on with Add. Item ids start at
// 1, so an item's id is its index plus 1.
GuiVertList* NewList(const GuiArea& area, int items) {
    auto* list = new GuiVertList(area, 0, GuiFrame::Line);
    list->SetScrollMode(GuiScrollMode::VAuto);
    // Every item gets the same area, rows 0 to 19, which is 20 pixels high.
    // BM_ListDownScrollsOneItem divides by this height, so change both together.
    for (int i = 0; i < items; ++i)
        list->AddToEnd(new GuiTextButton(GuiArea(0, 0, 10, 19), u"List item", static_cast<uint16_t>(i + 1),
                                         GuiButtonStyle::Enabled | GuiButtonStyle::Flat | GuiButtonStyle::AlignLeft),
                       false);
    return list;
}

void Redraw(GuiThing* thing) {
    thing->BeginDraw();
    // Marks all of the thing before Draw, so that each pass paints the full area and not just a
    // changed part.
    thing->Invalidate(thing->Full);
    thing->Draw();
    thing->EndDraw();
}

// A full-screen screen: 50 text buttons, 10 prompts, a progress bar and a
// 20-item list in a decorated window, drawn into the frame buffer.
void BM_DecoratedWindowFullRedraw(benchmark::State& state) {
    Toolkit gui;
    auto* window = new GuiDecoratedWindow(GuiFrame::Thick);
    window->Resize(GuiArea(0, 0, 799, 479));
    for (int i = 0; i < 50; ++i) {
        // Five columns 100 apart and ten rows 30 apart: button 7 lands at x 210, y 40. The last
        // one ends at x 500, y 305, clear of the prompts at 520 and the bar at 320.
        const int x = 10 + (i % 5) * 100, y = 10 + (i / 5) * 30;
        window->Add(new GuiTextButton(GuiArea(x, y, x + 90, y + 25), u"Button", static_cast<uint16_t>(i + 1),
                                      GuiButtonStyle::Enabled),
                    false);
    }
    for (int i = 0; i < 10; ++i)
        window->Add(new GuiPrompt(GuiArea(520, 10 + i * 30, 780, 35 + i * 30), u"Prompt text", 0, GuiFrame::Line),
                    false);
    window->Add(
        new GuiProgressBar(GuiArea(10, 320, 500, 345), GuiFrame::Line | GuiProgressStyle::ShowValue, 0, 100, 42),
        false);
    window->Add(NewList(GuiArea(520, 320, 780, 470), 20), false);
    gui.pm->Add(window, false);
    for (auto _ : state) Redraw(window);
}
BENCHMARK(BM_DecoratedWindowFullRedraw)->Unit(benchmark::kMicrosecond);

// A Down key in a 500-item list whose selection sits at the bottom of the
// view: the list scrolls by one item, redraws and resets its bar.
void BM_ListDownScrollsOneItem(benchmark::State& state) {
    Toolkit gui;
    GuiVertList* list = NewList(GuiArea(100, 50, 500, 450), 500);
    gui.pm->Add(list, true);
    // Integer division drops an item that is only partly visible, so this counts whole items.
    const int perView = list->Client.Height() / 20;
    GuiMessage down(list, GuiMsg::KeyDown);
    down.Param = GuiKey::Down;
    // Starts on the last whole item in view, so that the first Down already has to scroll.
    list->SelectIndex(perView - 1);
    for (auto _ : state) {
        // On the last of the 500 items a further Down has nowhere to go. The selection then
        // returns to its starting place with the clock stopped; going through index 0 first brings
        // the view back to the top.
        if (list->SelectedIndex() == 499) {
            state.PauseTiming();
            list->SelectIndex(0);
            list->SelectIndex(perView - 1);
            state.ResumeTiming();
        }
        list->Message(&down);
    }
}
BENCHMARK(BM_ListDownScrollsOneItem)->Unit(benchmark::kMicrosecond);

// The same list window redrawn whole, for comparison.
void BM_ListFullRedraw(benchmark::State& state) {
    Toolkit gui;
    // Area and item count must match BM_ListDownScrollsOneItem, or the two times can't be
    // compared.
    GuiVertList* list = NewList(GuiArea(100, 50, 500, 450), 500);
    gui.pm->Add(list, true);
    for (auto _ : state) Redraw(list);
}
BENCHMARK(BM_ListFullRedraw)->Unit(benchmark::kMicrosecond);
}  // namespace
