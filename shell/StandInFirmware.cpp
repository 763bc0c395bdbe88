#include "shell/StandInFirmware.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>

#include "platform/Log.hpp"
#include "platform/window/DeviceGui.hpp"
#include "platform/window/Window.hpp"

namespace shell {
namespace {

namespace win = platform::window;

const char* MessageName(std::uint32_t message) {
    switch (message) {
    case win::WM_KEYDOWN: return "WM_KEYDOWN";
    case win::WM_KEYUP: return "WM_KEYUP";
    case win::WM_CHAR: return "WM_CHAR";
    default: return nullptr;
    }
}

void Print(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

long long EpochMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

class StandInIoCards final : public MainControl {
public:
    StandInIoCards(platform::FrontPanel& panel, std::filesystem::path folder)
        : panel(panel), folder(std::move(folder)), thread([this] { Run(); }) {
        std::promise<void> created;
        auto ready = created.get_future();
        window = std::thread([&created] {
            platform::SetThreadName("standInDevice");
            win::DeviceGui().running.store(1);
            win::CreateWindow({std::string(win::kDeviceWindowClass),
                               [](win::Handle h, std::uint32_t m, win::WParam w, win::LParam l) {
                                   if (const char* name = MessageName(m)) {
                                       char text[96];
                                       std::snprintf(text, sizeof text, "stand-in device window: %s 0x%02X %ld", name,
                                                     static_cast<unsigned>(w), static_cast<long>(l));
                                       Print(text);
                                   }
                                   return win::DefWindowProc(h, m, w, l);
                               }},
                              "Varentide M", {10, 10, 800, 480});
            created.set_value();
            win::Message message;
            while (win::GetMessage(message) > 0) win::DispatchMessage(message);
            win::DeviceGui().running.store(0);
        });
        ready.wait();
    }
    ~StandInIoCards() override {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        wake.notify_all();
        thread.join();
        if (win::Handle device = win::FindWindow(win::kDeviceWindowClass)) win::PostMessage(device, win::WM_CLOSE, 0, 0);
        window.join();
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
            if (i < platform::kRelayCount && panel.RelayLamp(i) != (now.digitalStates[i] != 0)) {
                panel.SetRelayLamp(i, now.digitalStates[i] != 0);
                Print("stand-in I/O: relay " + std::to_string(i) + (now.digitalStates[i] ? " on" : " off") + " at " +
                      std::to_string(EpochMs()));
            }
        }
        std::error_code ec;
        if (std::filesystem::remove(folder / "request-restart", ec)) panel.RequestRestart();
        for (std::size_t j = 0; j < platform::kAnalogOutputCount; ++j) {
            const float fraction = static_cast<float>((1000 - now.sliderPositions[j]) * 0.001);
            char caption[32];
            std::snprintf(caption, sizeof caption, "%8.2f mA", static_cast<double>(4.0f + 16.0f * fraction));
            panel.SetAnalogOutText(j, caption);
        }
        last = now;
    }

    platform::FrontPanel& panel;
    std::filesystem::path folder;
    std::thread window;
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;  // guarded by mutex
    std::thread thread;
};

}  // namespace

std::unique_ptr<MainControl> StandInFirmware::CreateMainControl() {
    return std::make_unique<StandInIoCards>(panel, folder);
}

}  // namespace shell
