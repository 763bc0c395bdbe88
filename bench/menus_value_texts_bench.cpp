// Value texts: display and interface text of all 6,551 setup instances and
// parsing them back (target: at most 20 ms in total); the interface text of a
// type-11 value with 2 decimals against snprintf("%.2f") and widening into
// the same buffer (target: within 3 times). Neither may allocate.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "bench/BenchLimit.hpp"
#include "bench/CountedAllocations.hpp"
#include "firmware/menus/CMenuFkts.hpp"
#include "firmware/parameters/ValueRecord.hpp"

namespace {

using namespace vt::params;
using bench::allocations;

void BM_SetupTextsAndParseBack(benchmark::State& state) {
    // A private record on the heap, over 60 kB in size, so the run neither fills the stack nor
    // touches the shared setup state.
    auto storage = std::make_unique<ModuleStorage<56576, 6551>>();
    ValueRecord record(SetupModule(), *storage);
    record.LoadDefaults();
    ModuleFormat format;
    CMenuFkts fkts(&format, &record, 0);
    long allocated = 0;
    long refused = 0;
    char16_t line[31];
    char16_t text[CMenuFkts::kInterfaceTextCapacity];
    for (auto _ : state) {
        // The counter is read at both ends of a round and the differences are added up, so a
        // single allocation in any round breaks the limit of 0.
        const long before = allocations.load();
        for (const Record& r : SetupModule().records) {
            if (!r.IsParameter()) continue;
            const auto count = static_cast<std::uint16_t>(fkts.GetInstanceCount(&r));
            for (std::uint16_t i = 0; i < count; ++i) {
                fkts.FormatValue(&r, i, 0, line);
                fkts.FormatValueForInterface(&r, i, text, true);
                // Parses the text written just above with the same last flag, so each value is set
                // from its own text. An answer other than '0' counts as refused.
                if (fkts.SetValueFromText(&r, i, text, true) != '0') ++refused;
            }
        }
        benchmark::DoNotOptimize(line);
        allocated += allocations.load() - before;
    }
    state.counters["allocations"] = static_cast<double>(allocated);
    state.counters["refused"] = static_cast<double>(refused);
    bench::LimitAtMost(state, "allocations", 0);
    bench::LimitTime(state, 20);
}
BENCHMARK(BM_SetupTextsAndParseBack)->Unit(benchmark::kMillisecond);

// One type-11 parameter with 2 decimals.
struct RealModule {
    // The module refers to record and byName by address, so a RealModule has to stay where it was
    // constructed.
    Record record{};
    std::uint16_t byName[1] = {0};
    ModuleDesc module{};
    ModuleStorage<8, 1> storage;
    std::unique_ptr<ValueRecord> values;
    ModuleFormat format;

    RealModule() {
        std::strcpy(record.name, "REAL");
        record.kind = RecordKind::Parameter;
        record.type = kF64;
        record.instances = 1;
        record.width = 8;
        record.parent = -1;
        record.list = -1;
        // With no parameter to take the decimals from, the fixed count of 2 set below applies.
        record.decimalsParam = -1;
        record.unitParam = -1;
        record.decimalsSource = 1;
        record.decimals = 2;
        module.name = "R";
        module.records = std::span<const Record>(&record, 1);
        module.byName = byName;
        // Eight value bytes for one double and one changed byte for its single instance, matching
        // the ModuleStorage<8, 1> above.
        module.recordSize = 8;
        module.changedSize = 1;
        values = std::make_unique<ValueRecord>(module, storage);
    }
};

// The peer: snprintf("%.2f") widened into the same buffer.
void SnprintfAndWiden(double value, char16_t* text) {
    // The longest "%.2f" text of a finite double has a sign, 309 digits, the point and two
    // decimals, 313 characters, so it fits with its terminator.
    char narrow[400];
    std::snprintf(narrow, sizeof narrow, "%.2f", value);
    std::size_t n = 0;
    // The cast through unsigned char keeps a byte above 127 from being sign-extended into a wrong
    // 16-bit character.
    for (; narrow[n] != '\0'; ++n) text[n] = static_cast<unsigned char>(narrow[n]);
    text[n] = 0;
}

// With the peer's time over as many rounds after the timed loop, for the
// ratio ("ratio_to_snprintf", at most 3).
void BM_InterfaceTextReal2(benchmark::State& state) {
    RealModule m;
    CMenuFkts fkts(&m.format, m.values.get(), 0);
    fkts.SetValueF64(&m.record, 0, 12345.678);
    char16_t text[CMenuFkts::kInterfaceTextCapacity];
    const long before = allocations.load();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        fkts.FormatValueForInterface(&m.record, 0, text, false);
        benchmark::DoNotOptimize(text);
    }
    const auto middle = std::chrono::steady_clock::now();
    // Read before the peer's loop, so allocations made by snprintf are not charged to the
    // formatter.
    const long allocated = allocations.load() - before;
    // Volatile forces a fresh read each round, so the compiler cannot work out the text in
    // advance.
    volatile double value = 12345.678;
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i) {
        SnprintfAndWiden(value, text);
        benchmark::DoNotOptimize(text);
    }
    const auto end = std::chrono::steady_clock::now();
    state.counters["allocations"] = static_cast<double>(allocated);
    // Both loops run the same number of rounds, so the ratio of total times is the ratio per call:
    // 300 ms against 150 ms gives 2, within the limit of 3.
    state.counters["ratio_to_snprintf"] =
        std::chrono::duration<double>(middle - start).count() / std::chrono::duration<double>(end - middle).count();
    bench::LimitAtMost(state, "allocations", 0);
    bench::LimitAtMost(state, "ratio_to_snprintf", 3);
}
BENCHMARK(BM_InterfaceTextReal2);

// Reports the peer's own time per call, as a reference with no limit.
void BM_SnprintfAndWiden(benchmark::State& state) {
    volatile double value = 12345.678;
    char16_t text[CMenuFkts::kInterfaceTextCapacity];
    for (auto _ : state) {
        SnprintfAndWiden(value, text);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_SnprintfAndWiden);

}  // namespace
