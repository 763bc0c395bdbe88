/*
 * Starts the device GUI with one of three test scenes and then serves screen dumps from a thread.
 * The constructor registers a callback that shows the chosen scene, and only then starts the GUI,
 * so that the callback is in place when the root is announced. Run looks for the trigger file and
 * calls DumpScreen; the destructor ends the thread and clears the callback.
 */
#include "shell/TestSceneStarter.hpp"

#include <chrono>
#include <cstdio>
#include <string>

#include "gui-toolkit/win32/GuiWin32.hpp"
#include "platform/Log.hpp"
#include "platform/window/DeviceGui.hpp"
#include "shell/ScreenDump.hpp"
#include "shell/TestDialogScene.hpp"
#include "shell/TestScene.hpp"
#include "shell/TestTextScene.hpp"

namespace shell {
namespace {

namespace win = platform::window;

void Print(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

}  // namespace

TestSceneStarter::TestSceneStarter(platform::FrontPanel& panel, std::filesystem::path folder, const std::string& kind)
    : folder(std::move(folder)) {
    // A kind other than "text" and "dialog" gets the plain TestScene. The callbacks capture
    // nothing, so they do not depend on this object's lifetime.
    if (kind == "text")
        GuiWin32SetRootRegistration([](GuiPresentationManager* pm) {
            if (pm) TestTextScene::Show(pm);
        });
    else if (kind == "dialog")
        GuiWin32SetRootRegistration([](GuiPresentationManager* pm) {
            if (pm) TestDialogScene::Show(pm);
        });
    else
        GuiWin32SetRootRegistration([](GuiPresentationManager* pm) {
            if (pm) TestScene::Show(pm);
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
    thread = std::thread([this] { Run(); });
}

// Sets the flag under the mutex, so that the wait in Run cannot miss it, and joins before the
// members go away.
TestSceneStarter::~TestSceneStarter() {
    {
        std::lock_guard lock(mutex);
        stop = true;
    }
    wake.notify_all();
    thread.join();
    GuiWin32SetRootRegistration({});
}

void TestSceneStarter::Run() {
    platform::SetThreadName("testScene");
    std::unique_lock lock(mutex);
    while (!wake.wait_for(lock, std::chrono::milliseconds(100), [this] { return stop; })) {
        lock.unlock();
        std::error_code ec;
        // The removal is the test as well: it returns true only if the file was there and is now
        // gone, so one file gives one dump. A failure gives false through the error code.
        if (std::filesystem::remove(folder / "dump-screen", ec)) DumpScreen();
        lock.lock();
    }
}

// Writes the frame buffer as "screen.bmp" with the display image's change
// number of the same moment.
void TestSceneStarter::DumpScreen() {
    std::uint32_t sequence = 0;
    if (!WriteScreenBmp(folder / "screen.bmp", sequence)) return Print("test scene: no screen to write");
    Print("test scene: screen.bmp written at display change " + std::to_string(sequence));
}

}  // namespace shell
