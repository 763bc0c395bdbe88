/*
 * Plays the firmware's side of the front panel with a worker thread that polls inputs, sets lamps
 * and output texts and looks for request files. The constructor starts that thread first and then
 * registers the scene and asks for the device GUI, so the two run side by side. The stop flag is
 * the only state shared between the owner and the worker; the input history belongs to the worker
 * alone and is handed from Run to Cycle.
 */
#include "shell/StandInFirmware.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>

#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiScreen.hpp"
#include "gui-toolkit/GuiThing.hpp"
#include "gui-toolkit/win32/GuiWin32.hpp"
#include "gui-toolkit/win32/GuiWin32Display.hpp"
#include "platform/Log.hpp"
#include "platform/window/DeviceGui.hpp"
#include "shell/StandInScene.hpp"

namespace shell {
namespace {

namespace win = platform::window;

// The flush sends each line on at once; a stdout that goes to a pipe or file is otherwise buffered
// in blocks, and a waiting reader would see it late.
void Print(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Wall-clock time, so another process can compare the printed moment with its own clock.
long long EpochMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

class StandInIoCards final : public MainControl {
public:
    StandInIoCards(platform::FrontPanel& panel, std::filesystem::path folder)
        : panel(panel), folder(std::move(folder)), thread([this] { Run(); }) {
        // The GUI task's part: the scene is the GUI root's only window, and
        // the device GUI starts the way the firmware asks for it.
        GuiWin32SetRootRegistration([](GuiPresentationManager* pm) {
            if (pm) StandInScene::Show(pm);
        });
        win::GuiStartArgs args;
        args.noPump = 0;
        args.showCommand = win::SW_SHOWNORMAL;
        args.style = 0x100A0000;
        args.title = "Varentide M";
        args.x = win::DeviceGui().x.load();
        args.y = win::DeviceGui().y.load();
        args.width = 800;
        args.height = 480;
        panel.StartDeviceGui(args);
    }
    ~StandInIoCards() override {
        {
            // Set under the mutex so that the change cannot fall between the worker's test of stop
            // and its going to sleep, where the notification would be lost until the next due
            // time.
            std::lock_guard lock(mutex);
            stop = true;
        }
        wake.notify_all();
        thread.join();
        GuiWin32SetRootRegistration({});
    }

private:
    void Run() {
        platform::SetThreadName("standInIoCards");
        platform::PanelInputs last;
        // Values that mark "nothing read yet": Cycle compares against them and so prints no slider
        // or digital line for the first reading.
        last.sliderPositions.fill(INT32_MIN);
        last.digitalCounts.fill(UINT32_MAX);
        auto due = std::chrono::steady_clock::now();
        std::unique_lock lock(mutex);
        while (!stop) {
            // Unlocked during the cycle, so the destructor can set stop without waiting for file
            // or GUI work; the join then waits for the running cycle to end.
            lock.unlock();
            Cycle(last);
            lock.lock();
            // Counted from the previous due time and not from now, so the length of a cycle does
            // not add to the period: after 30 ms of work the wait is 70 ms.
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
            // The count is compared as well as the state, so a press and release between two
            // readings still shows. Only its low 16 bits are printed: 65537 appears as 1.
            if ((now.digitalStates[i] != last.digitalStates[i] || now.digitalCounts[i] != last.digitalCounts[i]) &&
                last.digitalCounts[i] != UINT32_MAX)
                Print("stand-in I/O: digital " + std::to_string(i) + " state " + std::to_string(now.digitalStates[i]) +
                      " count " + std::to_string(now.digitalCounts[i] & 0xFFFF));
            // Compared with the lamp itself and not with the last reading, so the first cycle
            // already brings the lamps in line with the inputs.
            if (i < platform::kRelayCount && panel.RelayLamp(i) != (now.digitalStates[i] != 0)) {
                panel.SetRelayLamp(i, now.digitalStates[i] != 0);
                Print("stand-in I/O: relay " + std::to_string(i) + (now.digitalStates[i] ? " on" : " off") + " at " +
                      std::to_string(EpochMs()));
            }
        }
        std::error_code ec;
        // remove returns true only when it deleted a file, so one file makes one request. With the
        // error code an absent file or a failed delete does not throw, which would end the program
        // from this thread.
        if (std::filesystem::remove(folder / "request-restart", ec)) panel.RequestRestart();
        if (std::filesystem::remove(folder / "dump-screen", ec)) DumpScreen();
        for (std::size_t j = 0; j < platform::kAnalogOutputCount; ++j) {
            // The scale runs downwards: position 0 gives 20 mA, 250 gives a fraction of 0.75 and
            // 16 mA, and 1000 gives 4 mA.
            const float fraction = static_cast<float>((1000 - now.sliderPositions[j]) * 0.001);
            char caption[32];
            std::snprintf(caption, sizeof caption, "%8.2f mA", static_cast<double>(4.0f + 16.0f * fraction));
            panel.SetAnalogOutText(j, caption);
        }
        last = now;
    }

    // Writes the frame buffer as "screen.bmp" with the display image's change
    // number of the same moment (both under the GUI lock).
    void DumpScreen() {
        std::uint32_t size = 0;
        std::uint8_t* image = nullptr;
        std::uint32_t sequence = 0;
        {
            GuiLockGuard hold;
            GuiScreen* screen = GuiThing::Screen();
            if (!screen) return Print("stand-in scene: no screen to write");
            image = screen->MakeBmpImage(size, GuiArea(0, 0, screen->Width() - 1, screen->Height() - 1));
            sequence = GuiWin32DisplayImage().Sequence();
        }
        if (!image) return Print("stand-in scene: no screen to write");
        if (std::FILE* file = std::fopen((folder / "screen.bmp").c_str(), "wb")) {
            std::fwrite(image, 1, size, file);
            std::fclose(file);
        }
        delete[] image;
        Print("stand-in scene: screen.bmp written at display change " + std::to_string(sequence));
    }

    platform::FrontPanel& panel;
    std::filesystem::path folder;
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;  // guarded by mutex
    // Declared last, so the folder, mutex, condition and stop flag are initialised before the
    // thread starts and uses them.
    std::thread thread;
};

}  // namespace

// The panel goes on by reference and must outlive the returned object; the folder is copied.
std::unique_ptr<MainControl> StandInFirmware::CreateMainControl() {
    return std::make_unique<StandInIoCards>(panel, folder);
}

}  // namespace shell
