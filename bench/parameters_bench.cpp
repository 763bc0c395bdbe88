// Parameter model: lookup by name over every setup name (target: at most
// 300 ns on average) and GUI text lookup; neither allocates.
#include <benchmark/benchmark.h>

#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/parameters/ParamModel.hpp"

namespace {

using namespace vt::params;

void BM_SetupFindByNameAll(benchmark::State& state) {
    const ModuleDesc& m = SetupModule();
    for (auto _ : state) {
        for (std::uint16_t i : m.byName) benchmark::DoNotOptimize(m.FindByName(m.records[i].Name()));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * m.byName.size()));
}
BENCHMARK(BM_SetupFindByNameAll);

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
    for (auto _ : state) {
        benchmark::DoNotOptimize(GuiText(kGerman, id));
        id = static_cast<std::uint16_t>((id + 1) % kGuiTextCount);
    }
}
BENCHMARK(BM_GuiText);

}  // namespace
