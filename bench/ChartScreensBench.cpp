// The graphic manager over the real measured-data memory: its setup hand-over
// (ApplySetup), the soft-key switch to the next display of the group, and
// the chart screens' reload when one chart screen takes over from another,
// timed from the request to the first frame that shows the stored data
// (the screen's rebuild, the memory's read of the shown span, the view's
// columns and the chart's drawing). Group 1 holds a full day of records at
// 1 s, group 2 only its last 250 s (fewer records than the chart has
// columns), recorded through the memory's own event handling into its files.
// A switch between two chart screens must reach its first frame in at most
// 50 ms. The threads are not started: each part's queue is dispatched here,
// and framework time moves only by hand.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

#include "BenchGuiToolkit.hpp"
#include "BenchTempFolder.hpp"
#include "bench/BenchLimit.hpp"
#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/Notification.hpp"
#include "firmware/core/WorkingFolder.hpp"
#include "firmware/hal-pc/CMedia.hpp"
#include "firmware/measurement/SetupRecordAccess.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/parameters/ParamModel.hpp"
#include "firmware/screens/CDispBasicWindow.hpp"
#include "firmware/screens/CDispCircularChart.hpp"
#include "firmware/screens/CDispCurves.hpp"
#include "firmware/screens/CDispMemory.hpp"
#include "firmware/screens/CDispWaterfall.hpp"
#include "firmware/screens/CGraphicSysMgr.hpp"
#include "firmware/screens/GuiRoot.hpp"
#include "firmware/storage/CFileSystem.hpp"
#include "firmware/storage/CMemory.hpp"
#include "firmware/storage/TStorageConfigImage.hpp"
#include "framework/rtframework.hpp"
#include "tests/framework/ManualTick.hpp"
#include "tests/support/FakeClock.hpp"
#include "tests/support/FakeLog.hpp"
#include "tests/support/FakeMainSysMgr.hpp"
#include "tests/support/FakeMeasurement.hpp"
#include "tests/support/FakeMeasurementSysMgr.hpp"
#include "tests/support/SRAMImage.hpp"

namespace {

using vt::storage::CFileSystem;
using vt::storage::CMemory;

constexpr std::uint64_t kT0 = 3'900'000'000ULL;
constexpr long kDay = 86'400;
// Group 2 holds only the day's last 250 s: less than a chart's width.
constexpr long kShortSpan = 250;

fwtest::ManualTickFactory& Ticks() {
    static fwtest::ManualTickFactory factory;
    return factory;
}

void InitFramework() {
    static const bool initialised = RtSetOSFactoryHook(&Ticks()) && RtInit(0, 0, 0, 0, 100, 100, true);
    (void)initialised;
}

template <class T>
bool PumpQueue(T* active) {
    bool any = false;
    while (RtEvent* event = active->GetEventQueue()->Get()) {
        active->Dispatch(event);
        any = true;
    }
    return any;
}

bool PumpThreadOf(RtReactive* reactive) {
    RtThread* thread = reactive != nullptr ? reactive->GetThread() : nullptr;
    return thread != nullptr && PumpQueue(thread);
}

// The battery-backed memory of the memory and the manager.
struct Store {
    std::vector<std::uint8_t> image = std::vector<std::uint8_t>(2 * 1024 * 1024, 0);
    CSRAMMgr store{std::make_unique<SRAMImage>(image)};
    Store() { SetSRAMMgr(&store); }
    ~Store() { SetSRAMMgr(nullptr); }
};

// The memory on a working folder of its own, its internal medium
// recognised, group 1 (index 0) of eight analog channels stored at 1 s.
struct Memory {
    Memory() {
        static BenchTempFolder folder("vt-chart-screens-bench");
        FindWorkingDirectory();
        std::filesystem::remove_all("Internal");
        CMemory::TMediaOptions options;
        options.startFileSystemThreads = false;
        options.media[0] = new CMedia(0);
        memory = new CMemory(&format, 0, options);
        for (std::uint32_t i = 0; i < 3; ++i) PumpQueue(memory->GetFileSystem(i));
        memory->Init(false);
        memory->RtReactive::StartBehaviour();
        memory->StartStorage();
        PumpQueue(memory);
        CFileSystem* internal = memory->GetFileSystem(0);
        internal->CheckInserted();
        internal->UpdateSpace();
        internal->RecogniseContent();
        PumpQueue(internal);
        for (std::uint16_t g = 0; g < 2; ++g)
            for (std::uint16_t s = 0; s < 8; ++s) setup->group[g].slotChannel[s] = s;
        memory->SetConfiguration(*setup);
    }
    ~Memory() {
        for (std::uint32_t i = 0; i < 3; ++i) {
            CFileSystem* fs = memory->GetFileSystem(i);
            for (std::uint16_t id = 1; id <= 5; ++id) fs->RtThread::CancelTimeout(id, static_cast<RtReactive*>(fs));
        }
        delete memory;
    }
    // The records as the measurement hands them over, one event each.
    void RecordDay() {
        for (long n = 0; n < kDay; ++n) {
            TGroupRecord record{};
            for (int k = 0; k < 8; ++k) record.entries[k] = {static_cast<float>((n + 100 * k) % 1000) / 10.0f, 0.0f, 0};
            for (std::uint16_t group = 0; group < (n >= kDay - kShortSpan ? 2 : 1); ++group) {
                auto* event = new evAddData(kT0 + static_cast<std::uint64_t>(n), 0, group, record);
                if (static_cast<RtReactive*>(static_cast<IMemory*>(memory))->GenerateDefaultEvent(event))
                    PumpQueue(memory);
                else
                    delete event;
            }
            if (n % 4096 == 0) PumpQueue(memory->GetFileSystem(0));
        }
        memory->FlushDataBlock();
        PumpQueue(memory->GetFileSystem(0));
    }

    vt::params::ModuleFormat format;
    std::unique_ptr<vt::storage::TStorageConfigImage> setup = std::make_unique<vt::storage::TStorageConfigImage>();
    CMemory* memory = nullptr;
};

// The manager with its screens in normal operation over the memory; the
// setup record: analog inputs 1-8 in group 1, stored at 1 s.
struct Manager {
    BenchGuiToolkit gui;
    CSRAMMgr& store;
    std::vector<std::uint8_t> record;
    FakeMainSysMgr main;
    FakeClock clock;
    FakeLog bootLog, errorLog;
    FakeMeasurementSysMgr measurementManager;
    FakeMeasurement measurement;
    std::unique_ptr<CGraphicSysMgr> manager;
    IMemory* memory;

    Manager(CSRAMMgr& battery, IMemory* storedMemory) : store(battery), memory(storedMemory) {
        SetShutdownPending();
        CDispBasicWindow::ResetClassData();
        const vt::params::ModuleDesc& module = vt::params::SetupModule();
        record.assign(module.defaultImage, module.defaultImage + module.recordSize);
        SetupRecordAccess access(record.data());
        static constexpr const char* kSlots[8] = {"GRPBLUE",  "GRPBLACK", "GRPRED",  "GRPGREEN",
                                                  "GRPVIOLT", "GRPORANG", "GRPCYAN", "GRPBRWN"};
        for (std::uint16_t i = 0; i < 8; ++i) {
            access.SetU16("A_SIGNAL", i, 1);
            access.SetU16("A_SIGRNG", i, 1);
            for (std::uint16_t g = 0; g < 2; ++g) access.SetU16(kSlots[i], g, static_cast<std::uint16_t>(i + 1));
        }
        access.SetText("GRP_TAG", 0, u"Boiler house");
        access.SetText("GRP_TAG", 1, u"Turbine hall");
        for (std::uint16_t g = 0; g < 2; ++g) access.SetU16("GRP_STD", g, 2);
        clock.now = static_cast<double>(kT0 + kDay) / 86400.0;
        measurementManager.LinkItsIMeasurement(&measurement);
        main.LinkItsIClock(&clock);
        main.bootLog = &bootLog;
        main.errorLog = &errorLog;
        manager = std::make_unique<CGraphicSysMgr>(3, 0, &store, false);
        manager->SetPVar(record.data());
        manager->LinkItsIMainSysMgr(&main);
        manager->LinkItsIMeasurementSysMgr(&measurementManager);
        manager->StoreItsIMemory(memory);
        manager->RtReactive::StartBehaviour();
        PumpQueue(static_cast<RtThread*>(manager.get()));
        RegisterGuiRoot(gui.pm);
        for (int i = 0; i < 2; ++i) {
            Ticks().GetTimer()->Fire();
            PumpQueue(static_cast<RtThread*>(manager.get()));
        }
        Send(new evGraphicStart());
        Send(new evSystemStarted());
        Settle();
    }
    ~Manager() {
        Settle();
        manager.reset();
        ClearGuiRoot();
        measurementManager.LinkItsIMeasurement(nullptr);
        main.LinkItsIClock(nullptr);
        CDispBasicWindow::ResetClassData();
    }
    void Send(RtEvent* event) {
        if (!static_cast<RtReactive*>(manager.get())->GenerateDefaultEvent(event)) delete event;
    }
    // Every queue until none has an event left: the manager's, the screens'
    // and the view's (the framework main thread), the memory's.
    void Settle() {
        auto* memoryThread = dynamic_cast<CMemory*>(memory);
        for (bool any = true; any;) {
            any = PumpQueue(static_cast<RtThread*>(manager.get()));
            any = PumpThreadOf(manager->GetDispMemory()) || any;
            if (memoryThread != nullptr) any = PumpQueue(memoryThread) || any;
            GuiMessage message;
            while (gui.queue.TryPop(message)) {
            }
        }
    }
};

// The day is recorded before the manager links its view with the memory.
struct Bench {
    Store battery;
    Memory data;
    bool recorded = (data.RecordDay(), true);
    Manager graphic{battery.store, data.memory};
};

Bench& Shared() {
    InitFramework();
    static Bench* bench = new Bench();
    return *bench;
}

void BM_ApplySetup(benchmark::State& state) {
    Manager& graphic = Shared().graphic;
    for (auto _ : state) {
        graphic.manager->ApplySetup(false);
        state.PauseTiming();
        graphic.Settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ApplySetup)->Unit(benchmark::kMillisecond);

// The CPU time of this thread (every part runs on it here).
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The request, then every queue until the first frame is drawn; the
// counter is the slowest round.
template <class Request>
void TimeToFrame(benchmark::State& state, Request request) {
    Manager& graphic = Shared().graphic;
    std::vector<double> rounds;
    double slowestCpu = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu = ThreadCpuMs();
        request(*graphic.manager);
        graphic.Settle();
        rounds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        slowestCpu = std::max(slowestCpu, ThreadCpuMs() - cpu);
    }
    state.counters["slowest_cpu_ms"] = slowestCpu;
    if (std::getenv("VT_BENCH_ROUNDS") != nullptr)
        for (std::size_t i = 0; i < rounds.size() && i < 12; ++i)
            std::fprintf(stderr, "round %zu: %.3f ms\n", i, rounds[i]);
    state.counters["slowest_ms"] = rounds.empty() ? 0 : *std::max_element(rounds.begin(), rounds.end());
}

// Soft-key function 8: the next display type of the group.
void BM_SoftKeyNextDisplay(benchmark::State& state) {
    TimeToFrame(state, [](CGraphicSysMgr& m) { m.ExecuteSoftKeyFunction(8); });
}
BENCHMARK(BM_SoftKeyNextDisplay)->Unit(benchmark::kMillisecond);

// Curves and the named chart screen in turn, each showing the stored day's
// newest span (limit 50 ms per switch).
void ChartSwitch(benchmark::State& state, void (*show)(CGraphicSysMgr&)) {
    Bench& bench = Shared();
    bool curves = false;
    TimeToFrame(state, [&](CGraphicSysMgr& m) {
        curves = !curves;
        if (curves)
            m.ShowDispCurves(false);
        else
            show(m);
    });
    const CDispMemory* view = bench.graphic.manager->GetDispMemory();
    if (view == nullptr || view->Buffer().filled == 0) state.SkipWithError("the chart showed no stored data");
    bench::LimitTime(state, 50);
}

void BM_ChartSwitchCurvesWaterfall(benchmark::State& state) {
    ChartSwitch(state, [](CGraphicSysMgr& m) { m.ShowDispWaterfall(false); });
}
BENCHMARK(BM_ChartSwitchCurvesWaterfall)->Unit(benchmark::kMillisecond);

void BM_ChartSwitchCurvesCircular(benchmark::State& state) {
    ChartSwitch(state, [](CGraphicSysMgr& m) { m.ShowDispCircularChart(); });
}
BENCHMARK(BM_ChartSwitchCurvesCircular)->Unit(benchmark::kMillisecond);

// Group 2, whose 250 s of records fill less than the chart: the older part
// of the day belongs to group 1 only.
void BM_ChartSwitchCurvesWaterfallShortGroup(benchmark::State& state) {
    CGraphicSysMgr& m = *Shared().graphic.manager;
    m.SetCurrentGroup(CDispBasicWindow::SelectGroup(1));
    ChartSwitch(state, [](CGraphicSysMgr& m) { m.ShowDispWaterfall(false); });
    m.SetCurrentGroup(CDispBasicWindow::SelectGroup(0));
}
BENCHMARK(BM_ChartSwitchCurvesWaterfallShortGroup)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    InitFramework();
    return bench::RunBenchmarks(argc, argv);
}
