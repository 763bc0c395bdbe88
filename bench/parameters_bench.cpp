// Parameter model: lookup by name over every setup name (target: at most
// 300 ns on average) and GUI text lookup; neither allocates.
#include <benchmark/benchmark.h>

#include "bench/BenchLimit.hpp"
#include "bench/CountedAllocations.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/parameters/ParamModel.hpp"

namespace {

using namespace vt::params;

void BM_SetupFindByNameAll(benchmark::State& state) {
    const ModuleDesc& m = SetupModule();
    const long before = bench::allocations.load();
    for (auto _ : state) {
        for (std::uint16_t i : m.byName) benchmark::DoNotOptimize(m.FindByName(m.records[i].Name()));
    }
    // Read before the counters are filled, since adding an entry to their map allocates.
    const long allocated = bench::allocations.load() - before;
    // Counts single lookups, not rounds. The time limit is in milliseconds, so 300e-6 is 300 ns
    // and 1000 names would get 0.3 ms per round.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * m.byName.size()));
    state.counters["allocations"] = static_cast<double>(allocated);
    bench::LimitAtMost(state, "allocations", 0);
    // A round looks up every name: 300 ns each.
    bench::LimitTime(state, 300e-6 * static_cast<double>(m.byName.size()));
}
BENCHMARK(BM_SetupFindByNameAll);

// The same round by id, reported without a limit on time or allocations.
void BM_SetupFindById(benchmark::State& state) {
    const ModuleDesc& m = SetupModule();
    for (auto _ : state) {
        for (std::uint16_t i : m.byId) benchmark::DoNotOptimize(m.FindById(m.records[i].Id()));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * m.byId.size()));
}
BENCHMARK(BM_SetupFindById);

void BM_GuiText(benchmark::State& state) {
    std::uint16_t id = 0;
    const long before = bench::allocations.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(GuiText(kGerman, id));
        // Steps to the next text and returns to 0 after the last, so the id stays below
        // kGuiTextCount and the lookups cover the whole table instead of repeating one text.
        id = static_cast<std::uint16_t>((id + 1) % kGuiTextCount);
    }
    state.counters["allocations"] = static_cast<double>(bench::allocations.load() - before);
    bench::LimitAtMost(state, "allocations", 0);
}
BENCHMARK(BM_GuiText);

}  // namespace
