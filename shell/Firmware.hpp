#pragma once
// The firmware's start and end, the same for the front panel and the
// headless mode: the execution framework with a 100 ms tick and room for 100
// timeouts, the setup model's GUI texts, the main control manager created
// through the tagged allocation with the build's parts and started, and the
// framework's main thread on a thread of its own. The end deletes the
// manager on that main thread (an orderly shutdown that writes "sram.dat"
// back once; the main thread's own objects end there) and then shuts the
// framework down. The framework comes up once per process.

#include <memory>
#include <string>
#include <vector>

#include "shell/CommandLine.hpp"

class CMainControlSysMgr;
class DeviceParts;
class IGuiTextTable;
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
    // Setup parameters set before the start (--setup), written into the
    // manager's setup record before its start behaviour and, with `loader`
    // (the device parts that load the setup's defaults during the start),
    // again over those defaults. Call before Start; the loader must outlive
    // this object.
    void SetSetup(std::vector<SetupSetting> settings, DeviceParts* loader) {
        setup = std::move(settings);
        setupLoader = loader;
    }
    // Creates the main control manager with the parts, runs its start
    // behaviour and starts the framework. False when the manager could not
    // start: then it is deleted again and nothing runs; SetupError() names
    // a setup parameter that could not be set, ImageInUse() the battery-backed
    // memory that another program holds (the program then ends as when its
    // working folder is in use).
    bool Start(IMainControlParts& parts);
    const std::string& SetupError() const { return setupError; }
    const std::string& ImageInUse() const { return imageInUse; }
    // Null before Start and after Stop.
    CMainControlSysMgr* Manager() const { return manager; }
    // Deletes the manager on the framework main thread, waits for that, and
    // shuts the framework down; later calls do nothing.
    void Stop();

private:
    std::unique_ptr<IGuiTextTable> texts;
    CMainControlSysMgr* manager = nullptr;
    bool frameworkUp = false;
    std::vector<SetupSetting> setup;
    std::string setupError;
    std::string imageInUse;
    DeviceParts* setupLoader = nullptr;
};

}  // namespace shell
