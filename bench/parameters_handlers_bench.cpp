// Setup handler base: a change scan over all 6,551 changed bytes (target: at
// most 1 ms) and a factory setup (at most 2 ms), neither allocating on the
// heap. The scan posts to a counting poster that allocates nothing.
#include <benchmark/benchmark.h>

#include "bench/CountedAllocations.hpp"
#include "firmware/parameters/CardConfiguration.hpp"
#include "firmware/parameters/ChangeScan.hpp"
#include "firmware/parameters/FactorySetup.hpp"
#include "firmware/parameters/ModelState.hpp"

namespace {

using namespace vt::params;
using bench::allocations;

std::int64_t posted = 0;
void CountPost(double, std::uint8_t, std::uint32_t, const char16_t*, const char16_t*, const char16_t*, std::uint8_t,
               const char16_t*, std::uint32_t) {
    ++posted;
}

void MarkAll(ValueRecord& record) {
    const ModuleDesc& m = record.Module();
    for (std::uint16_t k : m.byName)
        for (std::uint32_t i = 0; i < m.records[k].instances; ++i) record.MarkChanged(m.records[k], i);
}

void BM_ChangeScanAllChanged(benchmark::State& state) {
    SetScanPoster(&CountPost);
    UpdateCardConfiguration();
    ValueRecord& setup = StateOf(SetupModule())->record;
    LogSetupChanges();  // the first scan builds its table of nearest nodes
    long allocated = 0;
    for (auto _ : state) {
        state.PauseTiming();
        MarkAll(setup);
        const long before = allocations.load();
        state.ResumeTiming();
        LogSetupChanges();
        state.PauseTiming();
        allocated += allocations.load() - before;
        state.ResumeTiming();
    }
    state.counters["allocations"] = static_cast<double>(allocated);
    state.counters["posted"] = benchmark::Counter(static_cast<double>(posted), benchmark::Counter::kAvgIterations);
    SetScanPoster(nullptr);
}
BENCHMARK(BM_ChangeScanAllChanged)->Unit(benchmark::kMicrosecond);

void BM_FactorySetup(benchmark::State& state) {
    ValueRecord& setup = StateOf(SetupModule())->record;
    const long before = allocations.load();
    for (auto _ : state) LoadFactorySetup(setup, kEnglish, true);
    state.counters["allocations"] = static_cast<double>(allocations.load() - before);
}
BENCHMARK(BM_FactorySetup)->Unit(benchmark::kMicrosecond);

}  // namespace
