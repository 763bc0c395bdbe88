// The whole measuring cycle (panel reads, evMeasCycle allocation and send)
// and the used-space walk of a medium of 10,000 files in 100 folders.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/CycleSink.hpp"
#include "firmware/hal-pc/C_HAL_IOCards.hpp"
#include "firmware/hal-pc/HalPanel.hpp"
#include "firmware/hal-pc/MediaFiles.hpp"
#include "framework/rtframework.hpp"
#include "framework/rtthread.hpp"
#include "platform/FrontPanel.hpp"

namespace {

// Times two hardware-layer operations against real collaborators: a measuring cycle that sends to
// a sink on a running framework thread, and a used-space walk over a temporary folder tree. The
// first links the sink only after its thread has started, and unlinks it before thread and sink
// are torn down. The second builds its tree before the timed loop and removes it afterwards.
void BM_RunMeasuringCycle(benchmark::State& state) {
    static const bool initialised = RtInit(0, 0, 0, 0, 100, 100, true);
    if (!initialised) {
        state.SkipWithError("framework");
        return;
    }
    platform::FrontPanel panel;
    SetHalFrontPanel(&panel);
    auto* cards = new C_HAL_IOCards();
    auto* thread = new RtThread("thrMeasurement");
    auto* sink = new CycleSink(thread);
    thread->Start(false);
    cards->LinkMeasurement(sink);
    long sent = 0;
    for (auto _ : state) {
        cards->RunMeasuringCycle(1);
        // At the 128th cycle, for example, this spins until 96 have been received, so at most 32
        // are outstanding when sending resumes. The wait is part of the measured time.
        if (++sent % 64 == 0)  // keep the queue short, as the real consumer does
            while (sink->received.load(std::memory_order_relaxed) < sent - 32) {
            }
    }
    cards->LinkMeasurement(nullptr);
    thread->EndThread();
    delete sink;
    delete thread;
    // The panel is a local object, so the global pointer to it is cleared before it goes out of
    // scope.
    SetHalFrontPanel(nullptr);
}
BENCHMARK(BM_RunMeasuringCycle);

void BM_FolderUsedBytes_10000Files(benchmark::State& state) {
    std::string pattern = (std::filesystem::temp_directory_path() / "halpc_bench_XXXXXX").string();
    // mkdtemp writes the unique name into the string itself, so the path is taken from pattern
    // only after this call succeeds.
    if (::mkdtemp(pattern.data()) == nullptr) {
        state.SkipWithError("mkdtemp");
        return;
    }
    const std::filesystem::path root = pattern;
    for (int folder = 0; folder < 100; ++folder) {
        const auto sub = root / std::to_string(folder);
        std::filesystem::create_directory(sub);
        for (int file = 0; file < 100; ++file) {
            std::string name = std::to_string(file);
            name += ".dat";
            std::ofstream(sub / name) << "x";
        }
    }
    for (auto _ : state) benchmark::DoNotOptimize(FolderUsedBytes(root.string() + "/", 26214400));
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_FolderUsedBytes_10000Files)->Unit(benchmark::kMillisecond);

}  // namespace
