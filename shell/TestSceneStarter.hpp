#pragma once
// Starts the device GUI with the test scene as the GUI root's only window
// (option --test-scene), the way the firmware's GUI task asks for it, and
// takes one trigger file of the working folder, which it removes: a file
// "dump-screen" makes it write the frame buffer as "screen.bmp" and print
// "test scene: screen.bmp written at display change N".

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "platform/FrontPanel.hpp"

namespace shell {

class TestSceneStarter {
public:
    // kind "text" shows the text controls' scene, "dialog" the dialog scene,
    // anything else the input scene.
    TestSceneStarter(platform::FrontPanel& panel, std::filesystem::path folder, const std::string& kind = "");
    ~TestSceneStarter();
    TestSceneStarter(const TestSceneStarter&) = delete;
    TestSceneStarter& operator=(const TestSceneStarter&) = delete;

private:
    void Run();
    void DumpScreen();

    std::filesystem::path folder;
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;  // guarded by mutex
    std::thread thread;
};

}  // namespace shell
