// The 5 s between the USB stick's release and the note "You can now remove
// the USB stick." on the real framework clock: the job controller waits in a
// state of its own, so its thread stays free and costs no CPU meanwhile. A
// screen on the same thread updates its header every 100 ms throughout.
// Counters: "wait_ms" (from the release to the note), "cpu_ms" (the
// process's CPU time over that wait, the screen's updates included),
// "cpu_percent" (of one core) and "screen_updates" (during the wait; 50
// expected).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

#include "bench/BenchGuiToolkit.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/Notification.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/screens/CBasicWindow.hpp"
#include "firmware/screens/CExtMediumCtrl.hpp"
#include "firmware/screens/CExtMediumMsg.hpp"
#include "framework/rtframework.hpp"
#include "framework/rtreactive.hpp"
#include "framework/rtthread.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "support/FakeGraphicSysMgr.hpp"
#include "support/FakeMemory.hpp"
#include "support/FakeProgressDlg.hpp"

namespace {

constexpr std::uint32_t kUsbStick = 2;
constexpr std::uint32_t kUpdateMs = 100;

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A screen that redraws its header with a new text at each of its own timeouts.
class UpdatingScreen : public RtReactive {
public:
    UpdatingScreen(RtThread* thread, CBasicWindow* window) : RtReactive(thread), window(window) {}
    bool StartBehaviour() override {
        if (!RtReactive::StartBehaviour()) return false;
        GetThread()->ScheduleTimeout(kUpdateMs, 1, this);
        return true;
    }
    int DispatchEvent(std::int16_t eventId) override {
        if (eventId != kRtTimeoutEventId || stop.load()) return 1;
        const long n = updates.fetch_add(1) + 1;
        const std::u16string text = u"Update " + std::u16string(std::to_string(n).begin(), std::to_string(n).end());
        {
            GuiLockGuard lock;
            window->SetHeaderText(0, text.c_str(), true);
        }
        GetThread()->ScheduleTimeout(kUpdateMs, 1, this);
        return 1;
    }
    std::atomic<long> updates{0};
    std::atomic<bool> stop{false};

private:
    CBasicWindow* window;
};

void BM_UsbNoteWaitCostsNoCpu(benchmark::State& state) {
    static const bool framework = RtInit(0, 0, 0, 0, 100, 100, true);
    (void)framework;
    SetShutdownPending();
    BenchGuiToolkit gui;
    vt::params::ModuleFormat format;
    format.language = vt::params::kEnglish;
    TWindowLayout layout;
    layout.format = &format;
    auto* screen = new CBasicWindow(0, 0, 800, 480, GuiFrame::Flat, &layout, "cScreen", 0);
    gui.pm->Add(screen, true);
    CBasicWindow* front = screen;

    auto* thread = new RtThread("thrBenchScreens");
    FakeGraphicSysMgr manager;
    FakeProgressDlg progress;
    FakeMemory memory;
    auto ctrl = std::make_unique<CExtMediumCtrl>(&format, &front, 0, thread);
    ctrl->SetGraphicSysMgr(&manager);
    ctrl->StoreItsIProgressDlg(&progress);
    ctrl->LinkItsIMemory(&memory);
    UpdatingScreen updating(thread, screen);
    if (!ctrl->StartBehaviour() || !updating.StartBehaviour()) state.SkipWithError("the parts did not start");
    thread->Start(false);

    const auto send = [&](RtEvent* event) {
        if (!ctrl->GenerateDefaultEvent(event)) delete event;
    };
    const auto stateOf = [&] {
        GuiLockGuard lock;
        return ctrl->GetState();
    };
    // Waits (in steps that cost no CPU to speak of) until the controller is in `wanted`.
    const auto waitFor = [&](CExtMediumCtrl::State wanted, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (stateOf() != wanted) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    };

    double waitSeconds = 0, cpuSeconds = 0;
    long updates = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // "Remove USB", Yes, then No to the save question: the release is asked for.
        send(new evExtMediumRecognized(kUsbStick));
        ctrl->StartJob(CExtMediumCtrl::kJobRemove, kUsbStick, 0, 0);
        send(new evYes());
        send(new evNo());
        if (!waitFor(CExtMediumCtrl::kRemoving, std::chrono::seconds(10))) {
            state.SkipWithError("the release was not asked for");
            break;
        }
        state.ResumeTiming();
        const double cpuBefore = ProcessCpuSeconds();
        const long updatesBefore = updating.updates.load();
        const auto start = std::chrono::steady_clock::now();
        send(new evExtMediumRemoveNow());
        if (!waitFor(CExtMediumCtrl::kWaitForRemoval, std::chrono::seconds(20))) {
            state.SkipWithError("the note did not come");
            break;
        }
        waitSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpuSeconds += ProcessCpuSeconds() - cpuBefore;
        updates += updating.updates.load() - updatesBefore;
        state.PauseTiming();
        // Pulling the stick ends the removal.
        send(new evExtMediumRemoved(kUsbStick));
        waitFor(CExtMediumCtrl::kIdle, std::chrono::seconds(10));
        state.ResumeTiming();
    }
    const double runs = static_cast<double>(state.iterations());
    if (runs > 0 && waitSeconds > 0) {
        state.counters["wait_ms"] = waitSeconds * 1000 / runs;
        state.counters["cpu_ms"] = cpuSeconds * 1000 / runs;
        state.counters["cpu_percent"] = cpuSeconds / waitSeconds * 100;
        state.counters["screen_updates"] = static_cast<double>(updates) / runs;
    }

    // The screen stops asking for timeouts; the thread ends before its parts go.
    updating.stop = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * kUpdateMs));
    delete thread;
    ctrl->AttachThread(nullptr);
    updating.AttachThread(nullptr);
    ctrl.reset();
    gui.pm->Remove(screen, false);
    delete screen;
}
BENCHMARK(BM_UsbNoteWaitCostsNoCpu)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
