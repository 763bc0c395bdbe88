// The firmware's printing and date formatting against snprintf, over the
// same inputs in one program, so that the ratios hold on any machine.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

#include "firmware/core/DateTime.hpp"
#include "firmware/core/PrintF.hpp"
#include "firmware/core/StrLib.hpp"

namespace {

// Every benchmark goes over this many inputs per iteration, so a pass that takes 1 ms stands for 1
// ns per value.
constexpr std::size_t kCount = 1000000;

// Uniform in +-1e6, one value in eight below 1e-3.
const std::vector<double>& Doubles() {
    // Filled once, on the first call, and shared afterwards. The fixed seed gives every run the
    // same values, and callers fetch the vector before their timed loop, so filling it is not
    // measured.
    static const std::vector<double> values = [] {
        std::mt19937_64 random(42);
        std::uniform_real_distribution<double> wide(-1e6, 1e6), tiny(-1e-3, 1e-3);
        std::vector<double> v(kCount);
        for (std::size_t i = 0; i < kCount; ++i) {
            // Indexes 0, 8, 16 and so on get a tiny value, which prints as 0.00 or -0.00 with two
            // decimals.
            v[i] = i % 8 == 0 ? tiny(random) : wide(random);
        }
        return v;
    }();
    return values;
}

const std::vector<int>& Ints() {
    static const std::vector<int> values = [] {
        std::mt19937 random(43);
        std::vector<int> v(kCount);
        for (int& x : v) {
            // The shift of 0 to 30 bits spreads the lengths of the numbers: 0 keeps the full
            // 32-bit range, 30 leaves only -2 to 1. The cast comes first so that negative values
            // stay negative.
            x = static_cast<int>(random()) >> (random() % 31);
        }
        return v;
    }();
    return values;
}

// Instants uniform in 1900 to 9999.
const std::vector<std::int64_t>& Instants() {
    static const std::vector<std::int64_t> values = [] {
        std::mt19937_64 random(44);
        // Both bounds are inclusive, so the last second of 9999 can be drawn.
        std::uniform_int_distribution<std::int64_t> pick(EncodeDateTimeSec(TDate{1900, 1, 1}, TTime{0, 0, 0}),
                                                         EncodeDateTimeSec(TDate{9999, 12, 31}, TTime{23, 59, 59}));
        std::vector<std::int64_t> v(kCount);
        for (auto& x : v) {
            x = pick(random);
        }
        return v;
    }();
    return values;
}

template <class Body>
void Run(benchmark::State& state, std::size_t count, Body body) {
    // The bodies receive a bare pointer and pass 64 as the size themselves; a change here has to
    // be made in each of them too.
    char text[64];
    for (auto _ : state) {
        for (std::size_t i = 0; i < count; ++i) {
            body(text, i);
            // Makes the compiler treat the text as used; otherwise it could drop formatting whose
            // result nobody reads.
            benchmark::DoNotOptimize(text);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}

void BM_Snprintf_2f(benchmark::State& state) {
    const auto& v = Doubles();
    Run(state, v.size(), [&](char* t, std::size_t i) { std::snprintf(t, 64, "%.2f", v[i]); });
}

void BM_StrPrintf_2f(benchmark::State& state) {
    const auto& v = Doubles();
    Run(state, v.size(), [&](char* t, std::size_t i) { StrPrintf(t, 64, "%.2f", v[i]); });
}

void BM_FormatDouble_2(benchmark::State& state) {
    const auto& v = Doubles();
    // Takes the two decimals and the point as arguments, so there is no format string to parse as
    // in BM_StrPrintf_2f.
    Run(state, v.size(), [&](char* t, std::size_t i) { FormatDouble(t, 64, v[i], 2, '.', 0); });
}

void BM_Snprintf_d(benchmark::State& state) {
    const auto& v = Ints();
    Run(state, v.size(), [&](char* t, std::size_t i) { std::snprintf(t, 64, "%d", v[i]); });
}

void BM_IntToStr(benchmark::State& state) {
    const auto& v = Ints();
    Run(state, v.size(), [&](char* t, std::size_t i) { IntToStr(t, 64, v[i]); });
}

void BM_Snprintf_DateTimeFields(benchmark::State& state) {
    const auto& v = Instants();
    Run(state, v.size(), [&](char* t, std::size_t i) {
        TDate d;
        TTime tm;
        // Decoding belongs to the measured work, because BM_FormatDateTimeSec starts from the same
        // undivided seconds.
        DecodeDateTimeSec(v[i], d, tm);
        std::snprintf(t, 64, "%04u.%02u.%02u %02u:%02u:%02u", d.year, d.month, d.day, tm.hour, tm.minute, tm.second);
    });
}

void BM_FormatDateTimeSec(benchmark::State& state) {
    const auto& v = Instants();
    Run(state, v.size(), [&](char* t, std::size_t i) { FormatDateTimeSec(t, 64, "YYYY.MM.DD HH:NN:SS", v[i]); });
}

}  // namespace

BENCHMARK(BM_Snprintf_2f)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StrPrintf_2f)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatDouble_2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Snprintf_d)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntToStr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Snprintf_DateTimeFields)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatDateTimeSec)->Unit(benchmark::kMillisecond);
