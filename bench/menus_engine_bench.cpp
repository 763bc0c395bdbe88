// Menu engine speed: a page build of the setup's set-point page (100 lines,
// with the real setup module and its handlers; the 50 ms pause left out) at
// most 5 ms, and a one-second refresh of a page of 100 time-of-day lines at
// most 2 ms.
#include <benchmark/benchmark.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "bench/BenchGuiToolkit.hpp"
#include "bench/BenchLimit.hpp"
#include "firmware/core/Notification.hpp"
#include "firmware/menus/CMenu.hpp"
#include "firmware/menus/CMenuItem.hpp"
#include "firmware/menus/MenuNodeLookup.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/screens/CVertList.hpp"
#include "framework/rtframework.hpp"

namespace {

void NoPause(std::uint32_t) {}

// Puts a menu over the caller's values. The menu is given the address of desc, which in turn
// points to format and the values, so the destructor deletes the menu while the members still
// exist, and the caller's record must outlive this object.
struct MenuBench {
    BenchGuiToolkit gui;
    vt::params::ModuleFormat format;
    TMenuLayout desc;
    CMenu* menu = nullptr;

    explicit MenuBench(vt::params::ValueRecord& values, MenuHandlerSource handlers = {}) {
        static const bool framework = RtInit(0, 0, 0, 0, 100, 100, true);
        (void)framework;
        SetShutdownPending();
        desc.values = &values;
        desc.lineCount = 100;
        desc.choiceLineCount = 123;
        desc.titleTextId = 3;
        desc.listMargin = 2;
        desc.windowLayout.format = &format;
        desc.handlers = handlers;
        desc.pause = &NoPause;
        menu = new CMenu(&desc, "cBench", 0, nullptr);
        gui.pm->Add(menu, true);
    }
    ~MenuBench() {
        gui.pm->Remove(menu, false);
        delete menu;
    }
};

void BM_SetupPageBuild100Lines(benchmark::State& state) {
    // Uses the program's shared setup state rather than a private record, so the page shows
    // whatever values that state holds at the time.
    vt::params::ModuleState* setup = vt::params::StateOf(vt::params::SetupModule());
    MenuBench bench(setup->record);
    const vt::params::Record* node = vt::menus::FindMenuNode(vt::params::SetupModule(), "M_GWS");
    // Walk down to the set-point page through its ancestors' lines.
    std::vector<const vt::params::Record*> chain;
    // Follows the parent indices up to -1 and inserts each record at the front, so the chain ends
    // up root first. Index 0 is a valid parent, hence the test for >= 0. A node whose parent is
    // record 7, itself without a parent, gives record 7, then the node.
    for (const vt::params::Record* n = node; n; n = n->parent >= 0 ? &vt::params::SetupModule().At(n->parent) : nullptr)
        chain.insert(chain.begin(), n);
    bench.menu->ResetToRoot(false);
    for (const vt::params::Record* n : chain) {
        // LinesOnPage is read anew for each level, since EnterSubMenu has replaced the page. Lines
        // are matched by the record's address, not its name.
        for (int i = 0; i < bench.menu->LinesOnPage(); ++i)
            if (bench.menu->Item(i)->GetRecord() == n) {
                // EnterSubMenu takes no argument and works from the selection, so the line has to
                // be selected first.
                bench.menu->GetList()->SetSelected(bench.menu->Item(i));
                break;
            }
        bench.menu->EnterSubMenu();
    }
    // The walk down is finished by now; only the rebuilding of the page reached is timed.
    for (auto _ : state) bench.menu->BuildPage();
    state.counters["lines"] = bench.menu->LinesOnPage();
    bench::LimitTime(state, 5);
}
BENCHMARK(BM_SetupPageBuild100Lines)->Unit(benchmark::kMicrosecond);

// A module of 100 time-of-day parameters on its top page.
struct TimePage {
    std::vector<vt::params::Record> records;
    std::vector<std::uint16_t> roots, byName;
    // The records keep pointers into these strings. A deque's push_back leaves existing elements
    // where they are, so the pointers stay valid while the list grows.
    std::deque<std::u16string> titles;
    vt::params::ModuleDesc module{};
    std::vector<std::byte> values;
    std::vector<std::uint8_t> changed;
    vt::params::ValueRecord* record = nullptr;
    TimePage() {
        for (int i = 0; i < 100; ++i) {
            vt::params::Record r{};
            // The zero-padded names T000 to T099 sort in index order, which is why byName can
            // simply list 0 to 99.
            std::snprintf(r.name, sizeof r.name, "T%03d", i);
            r.kind = vt::params::RecordKind::Parameter;
            r.type = vt::params::kTime;
            r.width = 4;
            r.instances = 1;
            // Each value takes 4 bytes and one changed byte: parameter 5 lies at byte 20 with
            // changed byte 5, and parameter 99 ends at byte 399, filling the 400 bytes exactly.
            r.offset = static_cast<std::uint32_t>(4 * i);
            r.changedOffset = static_cast<std::uint32_t>(i);
            r.parent = r.unitParam = r.decimalsParam = r.list = -1;
            titles.push_back(u"Switch time " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)));
            for (auto& t : r.title.text) t = titles.back().c_str();
            records.push_back(r);
            roots.push_back(static_cast<std::uint16_t>(i));
            byName.push_back(static_cast<std::uint16_t>(i));
        }
        module.name = "B";
        module.compareLength = 8;
        // Set only after the loop, because the vectors may reallocate while they grow and would
        // leave the module pointing at freed memory.
        module.records = records;
        module.roots = roots;
        module.byName = byName;
        module.recordSize = 400;
        module.changedSize = 100;
        values.assign(400, std::byte{0});
        changed.assign(100, 0);
        record = new vt::params::ValueRecord(module, values, changed);
    }
    ~TimePage() { delete record; }
};

void BM_RefreshOf100TimeLines(benchmark::State& state) {
    TimePage page;
    // Declared after the page, so the menu is destroyed before the records and values it displays.
    MenuBench bench(*page.record);
    bench.menu->ResetToRoot(false);
    for (auto _ : state) bench.menu->RefreshValues();
    state.counters["lines"] = bench.menu->LinesOnPage();
    state.counters["period_ms"] = bench.menu->RefreshPeriod();
    bench::LimitTime(state, 2);
}
BENCHMARK(BM_RefreshOf100TimeLines)->Unit(benchmark::kMicrosecond);

}  // namespace
