// Device screens speed: glyphs of the 26-pixel text font beside the
// toolkit's own 16-pixel font, a full draw of a default-layout window, one
// header update of a reactive window, and the message list's adding and
// ticking with a full list (at most 1 ms each, without heap allocation), and
// the event list's restore of a hundred entries (at most 10 ms) and its
// adding with all hundred rows used (at most 1 ms); their allocations are
// counted and reported (the target is none). The graphic manager's screen
// switch between two full screens (at most 2 ms median) and its creation of
// the screens it has, with the bytes the tagged allocation counts for them.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchGuiToolkit.hpp"
#include "bench/BenchLimit.hpp"
#include "bench/CountedAllocations.hpp"
#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/Notification.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/screens/CDispEvents.hpp"
#include "firmware/screens/CGraphicSysMgr.hpp"
#include "firmware/screens/CMessages.hpp"
#include "firmware/screens/CStdWindow.hpp"
#include "firmware/screens/GuiRoot.hpp"
#include "firmware/screens/ScreenFonts.hpp"
#include "framework/rtframework.hpp"
#include "gui-toolkit/GuiLib.hpp"
#include "gui-toolkit/GuiMessageQueue.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"
#include "gui-toolkit/GuiWinScreen.hpp"
#include "support/FakeClock.hpp"
#include "support/SRAMImage.hpp"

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

// A message whose 120 characters break into three lines.
TDisplayMsg LongMessage(int number) {
    TDisplayMsg m{};
    m.msgClass = 2;
    std::u16string text = u"Message " + std::u16string(1, static_cast<char16_t>(u'A' + number % 26)) +
                          static_cast<char16_t>(u'a' + number / 26);
    while (text.size() < 120) text += u" limit exceeded,";
    for (size_t i = 0; i < 120; ++i) m.text[i] = text[i];
    return m;
}

struct MessageList {
    Screen screen;
    FakeClock clock;
    CBasicWindow* visualisation;
    CMessages list;
    explicit MessageList(int pending)
        : visualisation(screen.window),
          list(10, 30, 672, 360, GuiFrame::Thick, &screen.format, &visualisation, 0, nullptr, nullptr) {
        clock.now = 46000.0;
        list.SetClock(&clock);
        list.SetOptions(false, 1, true, false);
        for (int i = 0; i < pending; ++i) list.AddMessage(LongMessage(i));
        screen.gui.pm->Add(&list, true);
    }
    ~MessageList() { screen.gui.pm->Remove(&list, false); }
};

// The loop's heap allocations and its limits: none, and `milliseconds` a round.
void ReportAllocations(benchmark::State& state, long before, double milliseconds) {
    state.counters["allocations"] = static_cast<double>(bench::allocations.load() - before);
    bench::LimitAtMost(state, "allocations", 0);
    bench::LimitTime(state, milliseconds);
}

// With merging on, a message equal to a pending one replaces it: the list
// keeps 49 lines, and every round takes and breaks a 120-character text.
void BM_MessageListAddWith49Pending(benchmark::State& state) {
    MessageList messages(49);
    const TDisplayMsg again = LongMessage(17);
    const long before = bench::allocations.load();
    for (auto _ : state) messages.list.AddMessage(again);
    ReportAllocations(state, before, 1);
}
BENCHMARK(BM_MessageListAddWith49Pending)->Unit(benchmark::kMicrosecond);

void BM_MessageListTickWith50Pending(benchmark::State& state) {
    MessageList messages(50);
    const long before = bench::allocations.load();
    for (auto _ : state) messages.list.Tick();
    ReportAllocations(state, before, 1);
}
BENCHMARK(BM_MessageListTickWith50Pending)->Unit(benchmark::kMicrosecond);

// The event screen shown over its own persistent store, with every row used.
struct EventList {
    Screen screen;
    std::vector<std::uint8_t> image = std::vector<std::uint8_t>(64 * 1024, 0);
    CSRAMMgr store{std::make_unique<SRAMImage>(image)};
    CDispEvents events{0, 0, 800, 480, GuiFrame::Flat, &screen.layout, "cDispEvents", 0, nullptr, &store};
    int next = 0;
    EventList() {
        for (int i = 0; i < 100; ++i) Add(false);
        screen.gui.pm->Add(&events, true);
    }
    ~EventList() { screen.gui.pm->Remove(&events, false); }
    // The selection signals that the toolkit's loop would take from its queue.
    void DropMessages() {
        GuiMessage message;
        while (screen.gui.queue.TryPop(message)) {
        }
    }
    void Add(bool redraw) {
        TEventEntry e{};
        e.time = 3600000000u + static_cast<std::uint64_t>(next);
        e.detail = static_cast<std::uint32_t>(next % 7);
        static constexpr char16_t kText[] = u"Digital input A switched on and stayed on";
        std::memcpy(e.text, kText, 40 * sizeof(char16_t));
        e.text[14] = static_cast<char16_t>(u'A' + next % 26);
        std::strcpy(e.userId, "op7");
        std::strcpy(e.userName, "Otto");
        ++next;
        events.AddEvent(e, nullptr, redraw);
    }
};

// Every round reverses the block first (not timed), so the sort has work.
void BM_EventListRestore100(benchmark::State& state) {
    EventList list;
    auto* block = const_cast<std::uint8_t*>(list.events.Block());
    std::uint8_t swap[sizeof(TVarDispEventEntry)];
    const long before = bench::allocations.load();
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 50; ++i) {
            std::memcpy(swap, block + i * sizeof swap, sizeof swap);
            std::memcpy(block + i * sizeof swap, block + (99 - i) * sizeof swap, sizeof swap);
            std::memcpy(block + (99 - i) * sizeof swap, swap, sizeof swap);
        }
        state.ResumeTiming();
        list.events.Restore();
        list.DropMessages();
    }
    ReportAllocations(state, before, 10);
}
BENCHMARK(BM_EventListRestore100)->Unit(benchmark::kMicrosecond);

void BM_EventListAddWith100Rows(benchmark::State& state) {
    EventList list;
    const long before = bench::allocations.load();
    for (auto _ : state) {
        list.Add(true);
        list.DropMessages();
    }
    ReportAllocations(state, before, 1);
}
BENCHMARK(BM_EventListAddWith100Rows)->Unit(benchmark::kMicrosecond);

// The graphic manager over a store in memory, its thread not started, the
// benchmark's toolkit its root.
struct GraphicManager {
    Screen screen;
    std::vector<std::uint8_t> image = std::vector<std::uint8_t>(256 * 1024, 0);
    CSRAMMgr store{std::make_unique<SRAMImage>(image)};
    std::unique_ptr<CGraphicSysMgr> manager;
    GraphicManager() {
        SetSRAMMgr(&store);
        RegisterGuiRoot(screen.gui.pm);
        manager = std::make_unique<CGraphicSysMgr>(3, 0, &store, false);
    }
    ~GraphicManager() {
        manager.reset();
        ClearGuiRoot();
        SetSRAMMgr(nullptr);
    }
};

// Each round takes one full screen out, puts the other in with the focus and
// draws it whole.
void BM_ShowScreenBetweenTwoFullScreens(benchmark::State& state) {
    GraphicManager graphic;
    Screen& screen = graphic.screen;
    CStdWindow other(0, 0, 800, 480, GuiFrame::Flat, &screen.layout, "cBenchOther", 0, nullptr);
    other.SetHeaderText(0, u"Group 2: Turbine hall", false);
    screen.gui.pm->Remove(screen.window, false);
    graphic.manager->ShowScreen(screen.window, 1);
    bool first = false;
    for (auto _ : state) {
        graphic.manager->ShowScreen(first ? screen.window : &other, first ? 1 : 3);
        first = !first;
    }
    bench::LimitTime(state, 2);
    if (other.Parent() != nullptr) screen.gui.pm->Remove(&other, false);
    if (screen.window->Parent() == nullptr) screen.gui.pm->Add(screen.window, false);
}
BENCHMARK(BM_ShowScreenBetweenTwoFullScreens)->Unit(benchmark::kMicrosecond);

// The manager is made and deleted outside the timing; the bytes are those
// one creation asks of the tagged allocation.
void BM_CreateScreens(benchmark::State& state) {
    std::uint32_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto graphic = std::make_unique<GraphicManager>();
        state.ResumeTiming();
        const std::uint32_t before = GetAllocatedBytes();
        graphic->manager->CreateScreens();
        bytes = GetAllocatedBytes() - before;
        state.PauseTiming();
        graphic.reset();
        state.ResumeTiming();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_CreateScreens)->Unit(benchmark::kMillisecond);
}  // namespace
