// The limit step of one measuring cycle: 100 limits (40 upper, 20 lower and
// 20 analysis set points, 20 gradients) over 62 channels whose values move
// every cycle, with relays, hysteresis and delays. Target: at most 0.2 ms a
// cycle. Nothing is registered for postings, so transitions cost their texts
// but no events.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "MeasLimitFakes.hpp"
#include "bench/BenchLimit.hpp"
#include "bench/BenchLimits.hpp"
#include "firmware/measurement/CAnalysisData.hpp"
#include "firmware/measurement/CLimit.hpp"

namespace {

void BM_CheckHundredLimits(benchmark::State& state) {
    std::vector<std::uint8_t> block(69240);
    CAnalysisData analysis(block.data());
    meastest::RecordingRelais relais;
    std::vector<meastest::ValueChannel> channels(62);
    std::vector<std::unique_ptr<CLimit>> limits;
    for (std::uint16_t l = 0; l < 100; ++l) {
        auto limit = std::make_unique<CLimit>(l, block.data(), &analysis);
        limit->SetItsIRelais(&relais);
        TLimitSetup s = BenchLimitSetup(l, 50.0f);
        s.channel = &channels[l % 62];
        s.decimals = 1;
        limit->Setup(s);
        limits.push_back(std::move(limit));
    }
    std::uint8_t tick = 0;
    long cycle = 0;
    for (auto _ : state) {
        for (std::size_t c = 0; c < channels.size(); ++c) {
            channels[c].value = 50.0 + 30.0 * std::sin(0.01 * static_cast<double>(cycle) + static_cast<double>(c));
            channels[c].counter[c % 4] += 1.0;
        }
        relais.ClearRelays();
        std::uint8_t any = 0;
        for (auto& limit : limits) any |= limit->Check(tick, 1);
        benchmark::DoNotOptimize(any);
        if (++tick == 10) tick = 0;
        ++cycle;
    }
    bench::LimitTime(state, 0.2);
}
BENCHMARK(BM_CheckHundredLimits)->Unit(benchmark::kMicrosecond);

}  // namespace
