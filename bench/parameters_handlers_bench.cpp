// Setup handler base: a change scan over all 6,551 changed bytes (target: at
// most 1 ms) and a factory setup (at most 2 ms), neither allocating on the
// heap. The scan posts to a counting poster that allocates nothing.
// System settings: opening a channel list, 63 entries through the entry
// filter and the entry text (at most 1 ms), and the relay usage check with
// every item of its table holding the chosen relay (at most 100 µs).
// Tele alarm: opening an alarm's trigger choice, 123 entries through the
// entry filter and the entry text (at most 1 ms).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/BenchLimit.hpp"
#include "bench/CountedAllocations.hpp"
#include "firmware/parameters/AnalogInputSettings.hpp"
#include "firmware/parameters/CardConfiguration.hpp"
#include "firmware/parameters/ChangeScan.hpp"
#include "firmware/parameters/ChannelProperties.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/parameters/FactorySetup.hpp"
#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/parameters/LinearisationTable.hpp"
#include "firmware/parameters/MenuLines.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/RelayUsage.hpp"
#include "firmware/parameters/SetupExitCheck.hpp"
#include "firmware/parameters/SetupValues.hpp"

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
    bench::LimitAtMost(state, "allocations", 0);
    bench::LimitTime(state, 1);
    SetScanPoster(nullptr);
}
BENCHMARK(BM_ChangeScanAllChanged)->Unit(benchmark::kMicrosecond);

void BM_FactorySetup(benchmark::State& state) {
    ValueRecord& setup = StateOf(SetupModule())->record;
    const long before = allocations.load();
    for (auto _ : state) LoadFactorySetup(setup, kEnglish, true);
    state.counters["allocations"] = static_cast<double>(allocations.load() - before);
    bench::LimitAtMost(state, "allocations", 0);
    bench::LimitTime(state, 2);
}
BENCHMARK(BM_FactorySetup)->Unit(benchmark::kMicrosecond);

// The entries a choice editor shows, each through the entry filter and the
// entry text, as the menu opens the choice.
std::size_t OpenChoice(const Record& param) {
    const ParamHandlers& h = *ParamHandlersOf(SetupModule(), param);
    const ListDesc& entries = *SetupModule().ListOf(param);
    std::size_t shown = 0;
    for (std::uint16_t p = 0; p < entries.count; ++p) {
        char16_t buffer[kEntryTextCapacity];
        if (h.isEntryAllowed(0, entries.values[p]) != 1) continue;
        benchmark::DoNotOptimize(h.getEntryText(0, entries.values[p], kEntryTextCapacity, buffer));
        ++shown;
    }
    return shown;
}

void BM_OpenChannelList(benchmark::State& state) {
    auto lock = LockSetup();
    UpdateCardConfiguration();
    ValueRecord& setup = StateOf(SetupModule())->record;
    setup.LoadDefaults();
    // Half the analog inputs with a range, every third named by its user.
    for (std::uint32_t c = 0; c < 40; c += 2) {
        PresetValue(setup, "A_SIGRNG", c, 1);
        if (c % 3 == 0) PresetTextValue(setup, "A_CHNAME", c, u"");
    }
    const Record& list = *SetupModule().FindByName("LST_CH");
    for (auto _ : state) benchmark::DoNotOptimize(OpenChoice(list));
    state.counters["entries"] = SetupModule().ListOf(list)->count;
    bench::LimitTime(state, 1);
}
BENCHMARK(BM_OpenChannelList)->Unit(benchmark::kMicrosecond);

void BM_RelayUsageEveryItem(benchmark::State& state) {
    auto lock = LockSetup();
    ValueRecord& setup = StateOf(SetupModule())->record;
    setup.LoadDefaults();
    constexpr std::uint32_t kRelay = 3;
    for (const char* name : {"RLY_FULL", "MSG_RLY", "SERUNITM", "SERERR", "TARELAIS"})
        PresetValue(setup, name, 0, kRelay);
    for (std::uint32_t c = 0; c < 40; ++c) {
        PresetValue(setup, "A_SIGNAL", c, 1);
        PresetValue(setup, "A_RELERR", c, kRelay);
    }
    for (std::uint32_t m = 0; m < 8; ++m) {
        PresetValue(setup, "M_RESULT", m, 1);
        PresetValue(setup, "M_RELAY", m, kRelay);
        PresetValue(setup, "M_RELERR", m, kRelay);
    }
    for (std::uint32_t sp = 0; sp < 100; ++sp) {
        PresetValue(setup, "GW_TYPE", sp, 1);
        PresetValue(setup, "GW_RELAY", sp, kRelay);
    }
    const Record& edited = *SetupModule().FindByName("SERERR");
    const long before = allocations.load();
    for (auto _ : state) benchmark::DoNotOptimize(CheckRelayUsage(edited, 0, kRelay));
    state.counters["allocations"] = static_cast<double>(allocations.load() - before);
    bench::LimitTime(state, 0.1);
}
BENCHMARK(BM_RelayUsageEveryItem)->Unit(benchmark::kMicrosecond);

void BM_OpenTriggerChoice(benchmark::State& state) {
    auto lock = LockSetup();
    ValueRecord& setup = StateOf(SetupModule())->record;
    setup.LoadDefaults();
    // Every trigger offered: set points with a channel, event inputs, state maths.
    for (std::uint32_t sp = 0; sp < 100; ++sp) PresetValue(setup, "GW_CH", sp, 1);
    for (std::uint32_t d = 0; d < 14; ++d) PresetValue(setup, "D_SIGNAL", d, 2);
    for (std::uint32_t m = 0; m < 8; ++m) {
        PresetValue(setup, "M_FKT", m, 1);
        PresetValue(setup, "M_RESULT", m, 1);
    }
    const Record& trigger = *SetupModule().FindByName("TA_AUSL");
    const long before = allocations.load();
    std::size_t shown = 0;
    for (auto _ : state) benchmark::DoNotOptimize(shown = OpenChoice(trigger));
    state.counters["allocations"] = static_cast<double>(allocations.load() - before);
    state.counters["entries"] = static_cast<double>(shown);
    bench::LimitTime(state, 1);
}
BENCHMARK(BM_OpenTriggerChoice)->Unit(benchmark::kMicrosecond);

}  // namespace

// Analog inputs: drawing the page of one input (visibility and titles of all
// its lines and subnodes; at most 200 µs), and the table checks of all 20
// linearised inputs with 32 points in descending order (at most 200 µs).
namespace {

void BM_AnalogInputPage(benchmark::State& state) {
    auto lock = LockSetup();
    UpdateCardConfiguration();
    ValueRecord& setup = StateOf(SetupModule())->record;
    setup.LoadDefaults();
    PresetValue(setup, "A_SIGNAL", 2, 1);
    PresetValue(setup, "A_SIGRNG", 2, 1);
    PresetTextValue(setup, "A_CHNAME", 2, u"Boiler");
    const HandlerArea* area = nullptr;
    for (const HandlerArea* a : HandlerAreas())
        if (std::string_view(a->area) == "analog inputs") area = a;
    if (area == nullptr) {
        state.SkipWithError("no analog input handlers");
        return;
    }
    char16_t buffer[64];
    for (auto _ : state) {
        std::uint32_t shown = 0;
        for (const ParamBinding& b : area->params) {
            if (b.handlers.isVisible != nullptr) shown += b.handlers.isVisible(2);
            if (b.handlers.computeValue != nullptr) benchmark::DoNotOptimize(b.handlers.computeValue(2, 56, buffer));
        }
        for (const NodeBinding& b : area->nodes) {
            if (b.handlers.isVisible != nullptr) shown += b.handlers.isVisible(2, 0);
            if (b.handlers.getTitle != nullptr) benchmark::DoNotOptimize(b.handlers.getTitle(2, 0, 56, buffer));
        }
        benchmark::DoNotOptimize(shown);
    }
    bench::LimitTime(state, 0.2);
}
BENCHMARK(BM_AnalogInputPage)->Unit(benchmark::kMicrosecond);

void BM_LinearisationChecks(benchmark::State& state) {
    auto lock = LockSetup();
    ValueRecord& setup = StateOf(SetupModule())->record;
    setup.LoadDefaults();
    const auto fill = [&] {
        for (std::uint16_t i = 0; i < kLinearisedInputs; ++i) {
            PresetValue(setup, "A_SIGNAL", i, 1);
            PresetValue(setup, "L_LINEAR", i, 1);
            PresetValue(setup, "L_COUNT", i, kLinearisationPoints);
            for (std::uint16_t n = 1; n <= kLinearisationPoints; ++n)
                PresetNumberValue(setup, LinearisationXName(n), i, {static_cast<float>(100 - n), 1});
        }
    };
    for (auto _ : state) {
        state.PauseTiming();
        fill();
        state.ResumeTiming();
        for (std::uint16_t i = 0; i < kLinearisedInputs; ++i) benchmark::DoNotOptimize(CheckLinearisationTable(i));
    }
    bench::LimitTime(state, 0.2);
}
BENCHMARK(BM_LinearisationChecks)->Unit(benchmark::kMicrosecond);

}  // namespace

// Set points and the setup exit check: the set-point page (100 titles with
// channel names and type texts, and their visibility; at most 2 ms) and the
// exit check over a full setup (all groups, maths channels and 20 tables in
// use; at most 1 ms).
namespace {

void BM_SetPointPage(benchmark::State& state) {
    auto lock = LockSetup();
    UpdateCardConfiguration();
    ValueRecord& setup = StateOf(SetupModule())->record;
    setup.LoadDefaults();
    for (std::uint16_t c = 0; c < 20; ++c) {
        PresetValue(setup, "A_SIGNAL", c, 1);
        PresetValue(setup, "A_SIGRNG", c, 1);
        PresetTextValue(setup, "A_CHNAME", c, u"Boiler temperature");
    }
    for (std::uint16_t p = 0; p < 100; ++p) {
        PresetValue(setup, "GW_CH", p, 1u + p % 20u);
        PresetValue(setup, "GW_TYPE", p, 1u + p % 2u);
    }
    const ModuleDesc& module = SetupModule();
    const Record* parent = NamedSetupRecord("M_GWS");
    if (parent == nullptr) {
        state.SkipWithError("no set-point node");
        return;
    }
    char16_t buffer[64];
    for (auto _ : state) {
        std::uint32_t shown = 0;
        ForEachLine(module, parent, 0, [&](const MenuLine& line) {
            shown += LineMode(module, line, 2, AccessGrants{});
            benchmark::DoNotOptimize(LineTitle(module, line, kEnglish, buffer).size());
        });
        benchmark::DoNotOptimize(shown);
    }
    bench::LimitTime(state, 2);
}
BENCHMARK(BM_SetPointPage)->Unit(benchmark::kMicrosecond);

void BM_ExitCheckFullSetup(benchmark::State& state) {
    auto lock = LockSetup();
    UpdateCardConfiguration();
    ValueRecord& setup = StateOf(SetupModule())->record;
    setup.LoadDefaults();
    for (std::uint16_t m = 0; m < 8; ++m) {
        PresetValue(setup, "M_FKT", m, 1);
        const char formula[201] = "CA1+CA2";
        PresetBytesValue(setup, "M_FORMEL", m, std::as_bytes(std::span<const char>(formula)));
    }
    for (std::uint16_t i = 0; i < kLinearisedInputs; ++i) {
        PresetValue(setup, "A_SIGNAL", i, 1);
        PresetValue(setup, "A_SIGRNG", i, 1);
        PresetNumberValue(setup, "A_SCAL_L", i, {0.0f, 1});
        PresetNumberValue(setup, "A_SCAL_H", i, {100.0f, 1});
        PresetValue(setup, "L_LINEAR", i, 1);
        PresetValue(setup, "L_COUNT", i, kLinearisationPoints);
        for (std::uint16_t n = 1; n <= kLinearisationPoints; ++n)
            PresetNumberValue(setup, LinearisationXName(n), i,
                              {100.0f * static_cast<float>(n - 1) / (kLinearisationPoints - 1), 1});
    }
    for (std::uint16_t g = 0; g < kGroupCount; ++g)
        for (std::uint16_t s = 0; s < kGroupSlotCount; ++s) {
            PresetValue(setup, kGroupSlotNames[s], g, 1u + (g * kGroupSlotCount + s) % 20u);
            PresetValue(setup, kGroupSlotModeNames[s], g, 1);
        }
    if (CheckSetupOnExit() != 0) {
        const std::u16string_view why(UsageBuffer().data());
        state.SkipWithError(("the prepared setup does not pass: " + std::string(why.begin(), why.end())).c_str());
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(CheckSetupOnExit());
    bench::LimitTime(state, 1);
}
BENCHMARK(BM_ExitCheckFullSetup)->Unit(benchmark::kMicrosecond);

}  // namespace
