#pragma once
// The firmware's start and end, the same for the front panel and the
// headless mode: the execution framework with a 100 ms tick and room for 100
// timeouts, the setup model's GUI texts, the main control manager created
// through the tagged allocation with the build's parts and started, and the
// framework's main thread on a thread of its own. The end deletes the
// manager on that main thread (an orderly shutdown that writes "sram.dat"
// back once; the main thread's own objects end there) and then shuts the
// framework down. The framework comes up once per process.

#include <functional>
#include <memory>

class CMainControlSysMgr;
class IMainControlParts;

namespace shell {

class Firmware {
public:
    static constexpr unsigned kTickMs = 100;
    static constexpr int kMaxTimeouts = 100;

    Firmware();
    ~Firmware();  // Stop()
    Firmware(const Firmware&) = delete;
    Firmware& operator=(const Firmware&) = delete;

    // Initialises the execution framework; false when it cannot run.
    bool InitFramework();
    // Creates the main control manager with the parts, runs its start
    // behaviour and starts the framework. False when the manager could not
    // start: then it is deleted again and nothing runs. `beforeStart` runs
    // between the manager's construction and its start behaviour (the
    // headless mode sets setup values there); false from it ends the start.
    bool Start(IMainControlParts& parts, const std::function<bool(CMainControlSysMgr&)>& beforeStart = {});
    // Null before Start and after Stop.
    CMainControlSysMgr* Manager() const { return manager; }
    // Deletes the manager on the framework main thread, waits for that, and
    // shuts the framework down; later calls do nothing.
    void Stop();

private:
    class Texts;
    std::unique_ptr<Texts> texts;
    CMainControlSysMgr* manager = nullptr;
    bool frameworkUp = false;
};

}  // namespace shell
