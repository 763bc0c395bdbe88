// The instant values with the largest item set: 372 items (40 analog, 14
// digital and 8 math channels, each with its value, all four analyses and
// its total). Targets: one refresh at most 1 ms; an "M0" lookup of the last
// item with its line at most 5 microseconds.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench/BenchLimit.hpp"
#include "firmware/comm/CInstantValue.hpp"
#include "firmware/core/IMeasurement.hpp"

namespace {

// A measurement that answers every value at once, as the engine's published values do.
class ConstantMeasurement final : public IMeasurement {
public:
    void GetActValue(std::uint32_t, std::uint16_t index, std::uint32_t selector, double* value,
                     std::uint16_t* status) const override {
        *value = index * 1.25 + selector;
        *status = static_cast<std::uint16_t>(index % 3 == 0 ? 8 : 0);
    }
};

// Adds one channel's six items: its value, analyses 1-4 and its total.
void AddChannel(CInstantValue& service, std::uint16_t index, std::uint16_t number, std::uint32_t kind,
                const char* const (&stems)[6]) {
    for (std::uint32_t k = 0; k < 6; ++k) {
        const std::uint32_t selector = k == 0 ? 1 : k == 5 ? 9 : 4 + k;
        service.AddItem(index, number, kind, u"Channel", u"bar", 2, stems[k], selector, u"", 0.0f, 100.0f, 1, u"off",
                        u"on");
    }
}

struct LargestSet {
    LargestSet() {
        service.StoreItsIMeasurement(&measurement);
        const std::uint32_t analyses[4] = {2, 5, 17, 18};
        service.ResetItems(372, analyses);
        static const char* const kAnalog[6] = {"ANLG", "ANL1", "ANL2", "ANL3", "ANL4", "ANLT"};
        static const char* const kDigital[6] = {"DIG_", "DIG1", "DIG2", "DIG3", "DIG4", "DIGT"};
        static const char* const kMath[6] = {"MATH", "MAT1", "MAT2", "MAT3", "MAT4", "MATT"};
        for (std::uint16_t i = 0; i < 40; ++i) AddChannel(service, i, static_cast<std::uint16_t>(i + 1), 0, kAnalog);
        for (std::uint16_t i = 0; i < 14; ++i) AddChannel(service, i, static_cast<std::uint16_t>(41 + i), 1, kDigital);
        for (std::uint16_t i = 0; i < 8; ++i) AddChannel(service, i, static_cast<std::uint16_t>(55 + i), 2, kMath);
    }
    ConstantMeasurement measurement;
    CInstantValue service{nullptr};
};

void BM_RefreshOf372Items(benchmark::State& state) {
    LargestSet set;
    if (set.service.GetItemCount() != 372) state.SkipWithError("the item set is not complete");
    for (auto _ : state) {
        set.service.Refresh();
        // The period grows with idle refreshes; a query keeps it at a second,
        // so every iteration is the same refresh.
        benchmark::DoNotOptimize(set.service.GetItemCount());
    }
    state.counters["items"] = 372;
    bench::LimitTime(state, 1);
}
BENCHMARK(BM_RefreshOf372Items)->Unit(benchmark::kMicrosecond);

void BM_M0LookupOfTheLastItem(benchmark::State& state) {
    LargestSet set;
    set.service.Refresh();
    char line[IInstantValue::kLineSize];
    for (auto _ : state) {
        const bool found = set.service.GetValueLineById("MATT7", line, sizeof line);
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(line);
    }
    bench::LimitTime(state, 0.005);
}
BENCHMARK(BM_M0LookupOfTheLastItem)->Unit(benchmark::kNanosecond);

}  // namespace
