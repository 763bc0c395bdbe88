#include "shell/StandInFirmware.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/Log.hpp"

namespace shell {
namespace {

class StandInIoCards final : public MainControl {
public:
    explicit StandInIoCards(platform::FrontPanel& panel) : panel(panel), thread([this] { Run(); }) {}
    ~StandInIoCards() override {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        wake.notify_all();
        thread.join();
    }

private:
    void Run() {
        platform::SetThreadName("standInIoCards");
        platform::PanelInputs last;
        last.sliderPositions.fill(INT32_MIN);
        last.digitalCounts.fill(UINT32_MAX);
        auto due = std::chrono::steady_clock::now();
        std::unique_lock lock(mutex);
        while (!stop) {
            lock.unlock();
            Cycle(last);
            lock.lock();
            due += std::chrono::milliseconds(100);
            wake.wait_until(lock, due, [this] { return stop; });
        }
    }

    void Cycle(platform::PanelInputs& last) {
        platform::PanelInputs now;
        panel.ReadInputs(now);
        for (std::size_t i = 0; i < platform::kAnalogInputCount; ++i) {
            if (now.sliderPositions[i] != last.sliderPositions[i] && last.sliderPositions[i] != INT32_MIN)
                Print("stand-in I/O: slider " + std::to_string(i) + " position " + std::to_string(now.sliderPositions[i]));
        }
        for (std::size_t i = 0; i < platform::kDigitalInputCount; ++i) {
            if ((now.digitalStates[i] != last.digitalStates[i] || now.digitalCounts[i] != last.digitalCounts[i]) &&
                last.digitalCounts[i] != UINT32_MAX)
                Print("stand-in I/O: digital " + std::to_string(i) + " state " + std::to_string(now.digitalStates[i]) +
                      " count " + std::to_string(now.digitalCounts[i] & 0xFFFF));
            if (i < platform::kRelayCount) panel.SetRelayLamp(i, now.digitalStates[i] != 0);
        }
        for (std::size_t j = 0; j < platform::kAnalogOutputCount; ++j) {
            const float fraction = static_cast<float>((1000 - now.sliderPositions[j]) * 0.001);
            char caption[32];
            std::snprintf(caption, sizeof caption, "%8.2f mA", static_cast<double>(4.0f + 16.0f * fraction));
            panel.SetAnalogOutText(j, caption);
        }
        last = now;
    }

    static void Print(const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }

    platform::FrontPanel& panel;
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;  // guarded by mutex
    std::thread thread;
};

}  // namespace

std::unique_ptr<MainControl> StandInFirmware::CreateMainControl() { return std::make_unique<StandInIoCards>(panel); }

}  // namespace shell
