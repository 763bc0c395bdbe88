// Parameters by name through the setup controller, with the setup lock
// uncontended: one parameter read and written back (target: at most 5 µs
// median), and every instance of the setup read (target: at most 50 ms).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchLimit.hpp"
#include "firmware/menus/CSetup.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "framework/rtframework.hpp"

namespace {

using namespace vt::params;

CSetup& Controller() {
    static const bool framework = RtInit(0, 0, 0, 0, 100, 100, true);
    (void)framework;
    static CSetup setup(0, nullptr);
    static const bool loaded = [] {
        auto lock = LockSetup();
        StateOf(SetupModule())->record.LoadDefaults();
        return true;
    }();
    (void)loaded;
    return setup;
}

void BM_ReadAndWriteOneParameter(benchmark::State& state) {
    CSetup& setup = Controller();
    std::string text;
    char answers = 0;
    for (auto _ : state) {
        answers |= setup.GetParameterText("A_FILTER", "3", text) ^ '0';
        answers |= setup.SetParameterText("A_FILTER", "3", text.c_str()) ^ '0';
    }
    if (answers != 0) state.SkipWithError("a read or write was refused");
    bench::LimitTime(state, 0.005);
}
BENCHMARK(BM_ReadAndWriteOneParameter)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ReadEverySetupInstance(benchmark::State& state) {
    CSetup& setup = Controller();
    // The names and instance texts are made once, as PC software sends them.
    std::vector<std::pair<std::string, std::string>> requests;
    for (const Record& r : SetupModule().records) {
        if (!r.IsParameter()) continue;
        for (std::uint32_t i = 0; i < r.instances; ++i) requests.emplace_back(r.name, std::to_string(i));
    }
    std::string text;
    long refused = 0;
    for (auto _ : state) {
        for (const auto& [name, instance] : requests)
            if (setup.GetParameterText(name.c_str(), instance.c_str(), text) != '0') ++refused;
    }
    state.counters["instances"] = static_cast<double>(requests.size());
    state.counters["refused"] = static_cast<double>(refused);
    bench::LimitTime(state, 50);
}
BENCHMARK(BM_ReadEverySetupInstance)->Unit(benchmark::kMillisecond);

}  // namespace
