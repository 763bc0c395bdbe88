// Value editors' speed: opening the choice editor on a list of 123 entries
// (trivial handlers, and the relay lists' filter and texts, at most 5 ms),
// and one key of the numeric editor up to the redrawn editor (at most 1 ms).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/BenchGuiToolkit.hpp"
#include "bench/BenchLimit.hpp"
#include "firmware/core/Notification.hpp"
#include "firmware/menus/CEditChoice.hpp"
#include "firmware/menus/CEditInt.hpp"
#include "firmware/menus/CMenuFkts.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/RelayUsage.hpp"
#include "firmware/screens/CBasicWindow.hpp"
#include "framework/rtframework.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "support/TestParamModule.hpp"

namespace {

using namespace vt::params;

// The value and text arrays, the list and the choice editor all take their size from this count,
// so the list cannot name an entry the arrays lack.
constexpr std::uint16_t kEntries = 123;
std::uint16_t gValues[kEntries];
std::u16string gTextStore[kEntries];
const char16_t* gTexts[kEntries];
const char16_t* const* gHelp = nullptr;
// The five text columns share one table and the five help columns are null, so an entry reads the
// same whichever column is picked.
const ListDesc gList{kEntries, gValues, {gTexts, gTexts, gTexts, gTexts, gTexts}, {gHelp, gHelp, gHelp, gHelp, gHelp}};
const ListDesc* const gLists[] = {&gList};

// 1 is the answer that lets an entry through, so the trivial run shows all 123 entries.
std::uint16_t AllowAll(std::uint16_t, std::uint16_t) { return 1; }
const char16_t* NoText(std::uint16_t, std::uint16_t, std::uint16_t, char16_t*) { return nullptr; }
const ParamHandlers kTrivial{.isEntryAllowed = &AllowAll, .getEntryText = &NoText};
const ParamHandlers kRelay{.isEntryAllowed = &RelayEntryAllowed, .getEntryText = &RelayEntryText};
const ParamHandlers* gHandlers = &kTrivial;
// Ignores the module and record and returns the table chosen last, so OpenChoice must set
// gHandlers before it opens the editor.
const ParamHandlers* Lookup(const ModuleDesc&, const Record&) { return gHandlers; }

// Builds a window and a two-parameter module for one benchmark run. The members are destroyed in
// reverse order, so fkts goes before the module and format it was given, and gui goes last.
struct Bench {
    BenchGuiToolkit gui;
    ModuleFormat format;
    TWindowLayout layout;
    CBasicWindow* menuWindow;
    CBasicWindow* softKeys;
    TestParamModule module;
    std::unique_ptr<CMenuFkts> fkts;
    std::int16_t list, number;

    Bench() {
        // A benchmark function can be run several times, each with a new Bench; the static local
        // keeps RtInit to a single call.
        static const bool framework = RtInit(0, 0, 0, 0, 100, 100, true);
        (void)framework;
        SetShutdownPending();
        for (std::uint16_t i = 0; i < kEntries; ++i) {
            gValues[i] = i;
            // The letters repeat after 26 entries while the values stay distinct: entries 1 and 27
            // both read "Entry B".
            gTextStore[i] = u"Entry " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26));
            // Taken after the assignment, because assigning to the string can replace the buffer
            // that c_str() points to.
            gTexts[i] = gTextStore[i].c_str();
        }
        layout.format = &format;
        menuWindow = new CBasicWindow(0, 0, 800, 480, GuiFrame::Flat, &layout, "cMenu", 0);
        softKeys = menuWindow;
        gui.pm->Add(menuWindow, true);
        list = module.AddParam("A_LIST", kListValue, 2);
        module.At(list).list = 0;
        number = module.AddParam("B_NUMBER", kI32, 4, -1, "v9999999");
        module.At(number).decimalsSource = 1;
        module.At(number).decimals = 2;
        module.SetLists(gLists);
        fkts = std::make_unique<CMenuFkts>(&format, &module.Finish(), 0);
    }
    ~Bench() {
        // The window is taken out of the manager before it is deleted, so the manager is not left
        // holding a dead pointer.
        gui.pm->Remove(menuWindow, false);
        delete menuWindow;
    }
};

void OpenChoice(benchmark::State& state, const ParamHandlers* handlers) {
    Bench bench;
    gHandlers = handlers;
    CEditChoice editor(bench.menuWindow, 110, 60, 400, 400, &bench.format, kEntries, &bench.softKeys, 0);
    editor.SetItsCMenuFkts(bench.fkts.get());
    editor.SetHandlerLookup(&Lookup);
    // In the program's order: a menu opens the editor under the GUI lock.
    GuiLockGuard gui;
    // Both locks are taken once before the loop, so their cost is not timed. They are released
    // before the editor and the window are destroyed.
    SetupLock lock = LockSetup();
    for (auto _ : state) {
        editor.Open(&bench.module.At(bench.list), 0, u"Choice", true);
        editor.Close();
    }
    bench::LimitTime(state, 5);
}

void BM_ChoiceOpen123_TrivialHandlers(benchmark::State& state) { OpenChoice(state, &kTrivial); }
void BM_ChoiceOpen123_RelayHandlers(benchmark::State& state) { OpenChoice(state, &kRelay); }
BENCHMARK(BM_ChoiceOpen123_TrivialHandlers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChoiceOpen123_RelayHandlers)->Unit(benchmark::kMicrosecond);

// A digit key's click and the move back, each drawing the editor again.
void BM_NumericKeyToRedraw(benchmark::State& state) {
    Bench bench;
    CEditInt editor(bench.menuWindow, 100, 100, 300, 300, &bench.format, &bench.softKeys, 0);
    editor.SetItsCMenuFkts(bench.fkts.get());
    editor.Open(&bench.module.At(bench.number), 0, u"Number", true);
    editor.CursorRight(true);
    // Built once and sent again in each round, which keeps its construction out of the measured
    // time.
    GuiMessage click(&editor, GuiMsg::Signal(CEditInt::kFirstDigitId + 4, 4));
    for (auto _ : state) {
        editor.Message(&click);
        editor.CursorLeft(true);
    }
    // A round counts as two items, the digit and the move back: 1000 rounds are reported as 2000
    // keys.
    state.SetItemsProcessed(state.iterations() * 2);
    bench::LimitTime(state, 2);  // a round is two keys of at most 1 ms each
}
BENCHMARK(BM_NumericKeyToRedraw)->Unit(benchmark::kMicrosecond);

}  // namespace
