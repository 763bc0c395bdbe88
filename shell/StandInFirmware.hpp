#pragma once
// A stand-in for the firmware until it is built: a thread that plays the I/O
// cards through the front-panel model's reader API every 100 ms. Relay lamp
// k follows digital input k; analog output j shows 4 + 16 mA × the fraction
// of slider j ("%8.2f mA"); what it reads is printed when it changes. Used by
// the page's end-to-end tests (option --stand-in-io).

#include <memory>

#include "platform/FrontPanel.hpp"
#include "shell/MainForm.hpp"

namespace shell {

class StandInFirmware final : public FirmwareHost {
public:
    explicit StandInFirmware(platform::FrontPanel& panel) : panel(panel) {}
    bool InitFramework() override { return true; }
    std::unique_ptr<MainControl> CreateMainControl() override;

private:
    platform::FrontPanel& panel;
};

}  // namespace shell
