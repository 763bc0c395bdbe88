#pragma once
// The firmware behind the front panel: while it exists, the firmware's
// hardware layer reads the sliders and boxes and switches the lamps and
// labels of the front-panel model, and the firmware's requests (restart,
// parameter file, hardware options) reach the panel. The form starts the
// firmware through it (Firmware: framework, then the main control manager);
// the main control it hands out ends the firmware when it is deleted.

#include <memory>
#include <string>
#include <vector>

#include "shell/Firmware.hpp"
#include "shell/MainForm.hpp"

class IMainControlParts;

namespace platform {
class FrontPanel;
}

namespace shell {

class PanelFirmware final : public FirmwareHost {
public:
    // setup: parameters set before the firmware's first start (--setup).
    PanelFirmware(platform::FrontPanel& panel, IMainControlParts& parts, std::vector<SetupSetting> setup = {});
    ~PanelFirmware() override;
    PanelFirmware(const PanelFirmware&) = delete;
    PanelFirmware& operator=(const PanelFirmware&) = delete;

    bool InitFramework() override;
    // Null when the manager could not start (the framework is down again).
    std::unique_ptr<MainControl> CreateMainControl() override;
    void SetInputSimulation(IInputSimulation* simulation) override;

    // The running manager; null before the start and after the end.
    CMainControlSysMgr* Manager() const { return firmware.Manager(); }
    // Why the last start was refused when another program holds the
    // battery-backed memory; empty otherwise.
    const std::string& ImageInUse() const { return firmware.ImageInUse(); }

private:
    class HardwareView;
    class Running;

    IMainControlParts& parts;
    std::unique_ptr<HardwareView> view;
    Firmware firmware;
};

}  // namespace shell
