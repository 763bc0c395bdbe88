// ApplyChannelSetup of a full setup: 40 analog channels on with correction,
// totalizer and names, 8 math channels with 200-character formulas, 4
// analyses, 20 linearisation tables of 32 points and 10 groups of 8 slots.
// Target: at most 20 ms. Runs in a temporary working folder, where the
// formula compile dump grows.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "MeasTestSupport.hpp"
#include "bench/BenchLimit.hpp"
#include "bench/BenchTempFolder.hpp"
#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/measurement/CMeasurement.hpp"
#include "firmware/measurement/CMeasurementSysMgr.hpp"
#include "firmware/measurement/SetupRecordAccess.hpp"

namespace {

BenchTempFolder tempFolder("vt-mgr-bench");

// Defaults go in first, so that the fields not set below still hold usable values and the ones set
// below are not overwritten.
void FillFullSetup(SetupRecordAccess& setup) {
    setup.LoadDefaults();
    for (std::uint16_t c = 0; c < 40; ++c) {
        setup.SetU16("A_SIGNAL", c, 1);
        setup.SetU16("A_SIGRNG", c, 1);
        setup.SetNumber("A_SCAL_H", c, 100.0);
        setup.SetNumber("A_OFF_L2", c, 1.0);
        setup.SetU16("A_INTEGR", c, 1);
        setup.SetText("A_CHNAME", c, u"Channel name 16c");
    }
    std::string formula = "AI1";
    // Terms run from +AI3*2 upwards, 6 characters each up to AI9 and 7 from AI10. The text grows
    // from 3 to 45 and then to 199 characters with +AI31*2, where the loop stops.
    for (int k = 2; formula.size() + 6 <= 200; ++k) formula += "+AI" + std::to_string(k % 40 + 1) + "*2";
    for (std::uint16_t c = 0; c < 8; ++c) {
        setup.SetU16("M_FKT", c, 1);
        setup.SetAnsi("M_FORMEL", c, formula);
    }
    // The analyses are four separate fields with index 0, not one field indexed by number.
    for (const char* a : {"ANALYSE1", "ANALYSE2", "ANALYSE3", "ANALYSE4"}) setup.SetU16(a, 0, 17);
    for (std::uint16_t t = 0; t < 20; ++t) {
        setup.SetU16("L_LINEAR", t, 1);
        setup.SetU16("L_COUNT", t, 32);
    }
    const char* slots[8] = {"GRPBLUE", "GRPBLACK", "GRPRED", "GRPGREEN", "GRPVIOLT", "GRPORANG", "GRPCYAN", "GRPBRWN"};
    const char* modes[8] = {"GRP_S1MD", "GRP_S2MD", "GRP_S3MD", "GRP_S4MD",
                            "GRP_S5MD", "GRP_S6MD", "GRP_S7MD", "GRP_S8MD"};
    for (std::uint16_t g = 0; g < 10; ++g) {
        setup.SetU16("GRP_STD", g, 1);
        for (std::uint16_t s = 0; s < 8; ++s) {
            // Channel numbers run from 1 to 62 and wrap: group 7 slot 5 gets 62, slot 6 gets 1
            // again. The 80 slots thus use 1 to 18 twice.
            setup.SetU16(slots[s], g, static_cast<std::uint16_t>(1 + (g * 8 + s) % 62));
            setup.SetU16(modes[s], g, 1);
        }
    }
}

void BM_ApplyChannelSetup(benchmark::State& state) {
    static bool initialised = meastest::InitFramework();
    if (!initialised) {
        state.SkipWithError("framework");
        return;
    }
    std::vector<std::uint8_t> image(2 * 1024 * 1024);
    auto store = std::make_unique<CSRAMMgr>(std::make_unique<meastest::VectorMemory>(image));
    // Only a borrowed pointer is registered. The store has to be in place before the manager is
    // built and stay until the manager is deleted, which is why the pointer is cleared last.
    SetSRAMMgr(store.get());
    meastest::FakeCards cards;
    alignas(8) static std::uint8_t record[56576];
    SetupRecordAccess setup(record);
    FillFullSetup(setup);
    CMeasurementSysMgr::Options options;
    options.cards = &cards;
    // Without the engine's thread nothing else empties its event queue, so the loop below can
    // drain it by hand.
    options.startEngineThread = false;
    auto* manager = new CMeasurementSysMgr(0, 0, nullptr, options);
    manager->SetPVar(record);
    CMeasurement* engine = manager->GetMeasurement();
    for (auto _ : state) {
        manager->ApplyChannelSetup(1);
        // The draining is kept out of the time; without it the queue would grow with each
        // iteration.
        state.PauseTiming();
        // Each application starts the engine: drop the start it queued.
        while (RtEvent* event = engine->GetEventQueue()->Get()) event->Destroy();
        state.ResumeTiming();
    }
    bench::LimitTime(state, 20);
    delete manager;
    SetSRAMMgr(nullptr);
}
BENCHMARK(BM_ApplyChannelSetup)->Unit(benchmark::kMillisecond);

}  // namespace
