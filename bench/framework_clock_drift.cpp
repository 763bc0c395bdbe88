// Runs the framework's real 100 ms timer for at least 100 s (1,000 ticks) and
// compares, at tick instants, the framework clock with the steady clock.
// Prints the largest relative deviation; exit code 1 when it exceeds 0.1 %.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "framework/RtTimerManager.hpp"
#include "framework/rtframework.hpp"
#include "framework/rtreactive.hpp"
#include "framework/rtthread.hpp"

namespace {

using Clock = std::chrono::steady_clock;

class Probe final : public RtReactive {
public:
    explicit Probe(RtThread* thread) : RtReactive(thread) {}
    int DispatchEvent(int16_t id) override {
        if (id != kRtTimeoutEventId) {
            return 0;
        }
        // Both clocks are read at the tick instants; the first tick is the origin.
        const Clock::time_point wall = Clock::now();
        const uint32_t now = RtTimerManager::GetInstance()->GetNow();
        if (ticks == 0) {
            start = wall;
            startNow = now;
        }
        const double wallMs = std::chrono::duration<double, std::milli>(wall - start).count();
        const double frameworkMs = static_cast<double>(now - startNow);
        if (frameworkMs >= 10000.0) {
            const double deviation = (wallMs - frameworkMs) / frameworkMs;
            worst = std::max(worst, deviation < 0 ? -deviation : deviation);
        }
        if (++ticks >= kTicks) {
            std::lock_guard lock(mutex);
            done = true;
            finished.notify_all();
        } else {
            GetThread()->ScheduleTimeout(100, 1, this);
        }
        return 1;
    }
    static constexpr int kTicks = 1001;  // 1,000 ticks after the origin
    Clock::time_point start;
    uint32_t startNow = 0;
    int ticks = 0;
    double worst = 0.0;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
};

}  // namespace

int main() {
    if (!RtInit(0, 0, 0, 0, 100, 100, true)) {
        std::fprintf(stderr, "framework start failed\n");
        return 2;
    }
    auto* thread = new RtThread("thrDrift");
    auto* probe = new Probe(thread);
    thread->Start(false);
    thread->ScheduleTimeout(100, 1, probe);
    {
        std::unique_lock lock(probe->mutex);
        probe->finished.wait(lock, [probe] { return probe->done; });
    }
    const double worst = probe->worst;
    delete thread;
    probe->AttachThread(nullptr);
    delete probe;
    std::printf("ticks: %d, largest deviation of the framework clock from the steady clock: %.4f %%\n", Probe::kTicks,
                worst * 100.0);
    return worst <= 0.001 ? 0 : 1;
}
