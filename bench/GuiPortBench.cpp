// The device window's side: a key through the window procedure into the
// queue, the display copy at EndDraw, and the screen frames for the page.
#include <benchmark/benchmark.h>

#include <vector>

#include "gui-toolkit/GuiMessageQueue.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"
#include "gui-toolkit/GuiWinScreen.hpp"
#include "gui-toolkit/win32/GuiScreenFrame.hpp"
#include "gui-toolkit/win32/GuiWin32.hpp"
#include "gui-toolkit/win32/GuiWin32Display.hpp"

namespace {

// A menu-like picture: a title bar, a few rows of text-sized blocks.
void PaintMenu(std::vector<uint8_t>& pixels, std::vector<uint8_t*>& rows) {
    // One byte per pixel, 800 to a line. The row pointers set below point into this buffer, so it
    // must not be resized or freed while they are in use.
    pixels.assign(800 * 480, 15);
    rows.resize(480);
    for (int y = 0; y < 480; ++y) rows[y] = pixels.data() + y * 800;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 800; ++x) rows[y][x] = 4;
    for (int line = 0; line < 10; ++line)
        for (int y = 60 + line * 40; y < 76 + line * 40; ++y)
            for (int x = 20; x < 400; ++x) rows[y][x] = ((x / 3 + y) % 7 == 0) ? 0 : 15;
}

void BM_FullScreenFrame(benchmark::State& state) {
    std::vector<uint8_t> pixels;
    std::vector<uint8_t*> rows;
    PaintMenu(pixels, rows);
    GuiWin32Display display;
    display.CopyRect(rows.data(), 0, 0, 800, 479, 0, 0);
    GuiWin32Display::Snapshot s;
    // The snapshot is taken once, outside the loop, so only choosing the bands and encoding them
    // is timed.
    display.Read(s);
    size_t bytes = 0;
    for (auto _ : state) {
        // Comparing against sequence 0 counts the first copy as a change, so the frame carries the
        // picture and not a small difference.
        auto frame = GuiEncodeScreenFrame(s, GuiChangedBands(s.RowSequence, 0));
        bytes = frame.size();
        benchmark::DoNotOptimize(frame.data());
    }
    state.counters["frame_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FullScreenFrame);

void BM_CursorMoveFrame(benchmark::State& state) {
    std::vector<uint8_t> pixels;
    std::vector<uint8_t*> rows;
    PaintMenu(pixels, rows);
    GuiWin32Display display;
    display.CopyRect(rows.data(), 0, 0, 800, 479, 0, 0);
    // Must be read after the full copy and before the two small ones: only rows copied later then
    // count as changed.
    const uint32_t before = display.Sequence();
    // The cursor leaves one line and lands on the next.
    for (int y = 100; y < 116; ++y)
        for (int x = 20; x < 400; ++x) rows[y][x] ^= 15;
    // XOR with 15 swaps the two values used in the blocks, 15 to 0 and 0 to 15, which inverts the
    // line as a cursor would.
    for (int y = 140; y < 156; ++y)
        for (int x = 20; x < 400; ++x) rows[y][x] ^= 15;
    // Copies just the two inverted blocks, 380 wide (20 to 399) and 16 high. Another full copy
    // would mark the untouched rows as changed too.
    display.CopyRect(rows.data(), 20, 100, 380, 16, 20, 100);
    display.CopyRect(rows.data(), 20, 140, 380, 16, 20, 140);
    GuiWin32Display::Snapshot s;
    size_t bytes = 0;
    for (auto _ : state) {
        // Here the snapshot is inside the loop, so unlike in BM_FullScreenFrame its cost is part
        // of the time.
        display.Read(s);
        auto frame = GuiEncodeScreenFrame(s, GuiChangedBands(s.RowSequence, before));
        bytes = frame.size();
        benchmark::DoNotOptimize(frame.data());
    }
    state.counters["frame_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_CursorMoveFrame);

void BM_KeyThroughTheWindowProcedure(benchmark::State& state) {
    GuiWinScreen screen{nullptr, GuiArea(0, 0, 799, 479)};
    GuiMessageQueue queue;
    auto* pm = new GuiPresentationManager(GuiArea(0, 0, 799, 479));
    GuiThing::SetSingletons(pm, &screen, &queue);
    GuiMessage msg;
    for (auto _ : state) {
        GuiWin32WndProc(0, platform::window::WM_KEYDOWN, 0x70, platform::window::KeyData(1));
        // Takes the key's message out again, so the queue does not grow from pass to pass.
        queue.TryPop(msg);
    }
    // The manager goes while the singletons are still set. They are cleared afterwards, as the
    // screen and queue are locals that end with this function.
    delete pm;
    GuiThing::SetSingletons(nullptr, nullptr, nullptr);
}
BENCHMARK(BM_KeyThroughTheWindowProcedure);

}  // namespace
