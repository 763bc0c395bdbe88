// One measuring cycle with 40 analog channels on, 4 analyses and 10 groups at
// the 100 ms rate: without the math channels (all=0), with the 8 math
// channels computing formulas over them (1), and with everything on (2): the
// 14 digital channels counting and switching, the math channels, 100 limits
// (20 of them gradients) with the engine's own relays, and both outputs.
// Target: at most 0.5 ms a cycle; no heap allocation besides the events the
// cycle sends (counted: "allocs/cycle" against "events/cycle").

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "MeasTestSupport.hpp"
#include "bench/BenchLimit.hpp"
#include "bench/BenchLimits.hpp"
#include "bench/CountedAllocations.hpp"
#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/measurement/CAnalysisData.hpp"
#include "firmware/measurement/CLimit.hpp"
#include "firmware/measurement/CMathCh.hpp"
#include "firmware/measurement/CMeasurement.hpp"
#include "firmware/measurement/COutput.hpp"
#include "firmware/measurement/TAnalogChannelSetup.hpp"
#include "firmware/measurement/TDigitalChannelSetup.hpp"
#include "firmware/storage/CGroupStorage.hpp"
#include "framework/rtframework.hpp"

using bench::allocations;

namespace {

// Takes each event and drops it at once, counting it.
class DroppingMemory final : public RtReactive {
public:
    DroppingMemory() : RtReactive(nullptr) {}
    bool GenerateDefaultEvent(RtEvent* event) override {
        ++events;
        delete event;
        return true;
    }
    bool GenerateEvent(RtEvent* event, const IRtEventGenerationParams&) override { return GenerateDefaultEvent(event); }
    long events = 0;
};

// Relays that keep the requests and nothing else.
class PlainRelais final : public IRelais {
public:
    void UpdateRelays() override {}
    void SwitchRelay(std::uint8_t r, std::uint8_t on) override {
        if (r < 12) request[r] = on;
    }
    void ClearRelays() override {}
    std::uint8_t GetRelay(std::uint8_t r) override { return r < 12 ? request[r] : 0; }
    std::uint32_t GetRelayMode(std::uint8_t r) override { return r < 12 ? 0 : 2; }
    void SetupRelay(std::uint8_t, const std::uint32_t*, std::uint8_t) override {}
    std::uint8_t request[12] = {};
};

// 13 pulse counters and one on/off input; 100 limits as the limit benchmark
// has them (40 upper, 20 lower, 20 analysis set points, 20 gradients) over
// the analog, digital and math channels; a current and a pulse output.
void SetupDigitalLimitsAndOutputs(CMeasurement& engine) {
    for (std::uint16_t d = 0; d < 14; ++d) {
        TDigitalChannelSetup digital;
        digital.function = d < 13 ? TDigitalChannelSetup::kPulseCounter : TDigitalChannelSetup::kOnOffEvent;
        digital.pulseWeight = 0.5f;
        engine.SetupDigitalChannel(d, &digital);
    }
    for (std::uint16_t l = 0; l < 100; ++l) {
        engine.SetupLimit(l, BenchLimitSetup(l, 30.0f), static_cast<std::uint16_t>(1 + l % 62));
    }
    engine.SetupOutput(0, COutput::kCurrent4To20, 1, 0.0f, 100.0f, 1.0f, 1, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    engine.SetupPulseOutput(1, COutput::kPulses, 41, 1.0f, 1, 0.0f);
}

void BM_MeasuringCycle(benchmark::State& state) {
    static bool initialised = meastest::InitFramework();
    (void)initialised;
    std::vector<std::uint8_t> image(2 * 1024 * 1024);
    CSRAMMgr store(std::make_unique<meastest::VectorMemory>(image));
    SetSRAMMgr(&store);
    meastest::FakeCards cards;
    PlainRelais relais;
    DroppingMemory memory;
    const bool everything = state.range(0) == 2;
    auto* engine = new CMeasurement(0, nullptr, 0, &cards);
    if (!everything) engine->SetItsIRelais(&relais);
    TAnalogChannelSetup setup = meastest::CurrentChannel();
    setup.totalizerTimeBase = 1;
    setup.totalizerFactor = 1.0;
    for (std::uint16_t i = 0; i < 40; ++i) {
        engine->SetupAnalogChannel(i, &setup);
        cards.value[i] = 10.0f + i;
    }
    TLinearisationTable table{1, 3, {0.0f, 50.0f, 100.0f}, {0.0f, 40.0f, 100.0f}};
    for (std::uint16_t t = 0; t < 20; ++t) engine->SetLinearisation(t, &table);
    TAnalysisSettings settings;
    settings.mode[0] = 2;
    settings.mode[1] = 11;
    settings.mode[2] = 17;
    settings.mode[3] = 19;
    engine->SetAnalysisSettings(settings);
    for (std::uint16_t g = 0; g < 10; ++g) {
        const std::uint16_t n = static_cast<std::uint16_t>(4 * g + 1);
        engine->SetupGroup(g, 1, 1,
                           {n, static_cast<std::uint16_t>(n + 1), static_cast<std::uint16_t>(n + 2),
                            static_cast<std::uint16_t>(n + 3), 0, 0, 0, 0});
    }
    auto* sink = new GroupStorageEventSink(&memory);
    for (std::uint16_t g = 0; g < 10; ++g) engine->GetGroupStorage(g)->LinkItsIMemory(sink);
    engine->GetAnalysisData()->LinkItsIMemory(&memory);
    if (everything) SetupDigitalLimitsAndOutputs(*engine);
    if (state.range(0) != 0) {
        for (std::uint16_t i = 0; i < 8; ++i) {
            TMathChannelSetup math;
            math.on = 1;
            math.totalizerTimeBase = 1;
            math.totalizerFactor = 1.0;
            std::snprintf(math.formula, sizeof math.formula, "sumAI(1;%d;%d)/5+sqrt(abs(AI(1;%d)))", 5 * i + 1,
                          5 * i + 5, i + 1);
            engine->SetupMathChannel(i, &math);
        }
    }

    std::uint64_t time = 3'918'000'000;  // 2024
    std::uint8_t tick = 0;
    long cycles = 0;
    long allocsInCycles = 0;  // what the cycles allocate (the benchmark library allocates too)
    auto cycle = [&] {
        if (everything) {
            for (std::uint16_t d = 0; d < 14; ++d)
                cards.digitalCount[d] = static_cast<std::uint16_t>(cards.digitalCount[d] + d);
            cards.digitalState[13] = static_cast<std::uint8_t>((cycles / 50) % 2);
        }
        const long allocsAtCycle = allocations.load();
        engine->MeasureCycle(time, 0, tick);
        allocsInCycles += allocations.load() - allocsAtCycle;
        cards.log.clear();  // the fake cards' record of the outputs keeps its room
        if (++tick == 10) {
            tick = 0;
            ++time;
        }
        ++cycles;
    };
    // The first second is not counted: the fake cards' record takes its room there.
    for (int i = 0; i < 10; ++i) cycle();
    cycles = 0;
    allocsInCycles = 0;
    const long eventsBefore = memory.events;
    for (auto _ : state) cycle();
    const long allocs = allocsInCycles;
    const long events = memory.events - eventsBefore;
    state.counters["allocs/cycle"] = double(allocs) / double(cycles);
    state.counters["events/cycle"] = double(events) / double(cycles);
    // Each event sent is one allocation; nothing else allocates.
    state.counters["allocs_besides_events"] = double(allocs - events);
    bench::LimitAtMost(state, "allocs_besides_events", 0);
    bench::LimitTime(state, 0.5);
    delete engine;
    delete sink;
    SetSRAMMgr(nullptr);
}
BENCHMARK(BM_MeasuringCycle)->ArgName("all")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
