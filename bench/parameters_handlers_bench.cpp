// Setup handler base: a change scan over all 6,551 changed bytes (target: at
// most 1 ms) and a factory setup (at most 2 ms), neither allocating on the
// heap. The scan posts to a counting poster that allocates nothing.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "firmware/parameters/CardConfiguration.hpp"
#include "firmware/parameters/ChangeScan.hpp"
#include "firmware/parameters/FactorySetup.hpp"
#include "firmware/parameters/ModelState.hpp"

namespace {
std::atomic<std::int64_t> allocations{0};
}  // namespace

// Every heap allocation of the program is counted (g++ takes the replaced
// pair for a mismatch of malloc and delete).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace vt::params;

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
  std::int64_t allocated = 0;
  for (auto _ : state) {
    state.PauseTiming();
    MarkAll(setup);
    const std::int64_t before = allocations.load();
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
  const std::int64_t before = allocations.load();
  for (auto _ : state) LoadFactorySetup(setup, kEnglish, true);
  state.counters["allocations"] = static_cast<double>(allocations.load() - before);
}
BENCHMARK(BM_FactorySetup)->Unit(benchmark::kMicrosecond);

}  // namespace
