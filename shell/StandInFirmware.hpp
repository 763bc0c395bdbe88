#pragma once
// A stand-in for the firmware until it is built, for the page's end-to-end
// tests (option --stand-in-io):
//   - a thread plays the I/O cards through the front-panel model's reader
//     API every 100 ms: relay lamp k follows digital input k; analog output j
//     shows 4 + 16 mA × the fraction of slider j ("%8.2f mA"); what it reads
//     is printed when it changes; a file "request-restart" in the working
//     folder makes it ask for a restart (and is removed);
//   - like the firmware's GUI task it asks for the device GUI, whose root
//     gets a simple scene (StandInScene) that prints the input it receives;
//     a file "dump-screen" makes it write the frame buffer as "screen.bmp".

#include <filesystem>
#include <memory>

#include "platform/FrontPanel.hpp"
#include "shell/MainForm.hpp"

namespace shell {

class StandInFirmware final : public FirmwareHost {
public:
    StandInFirmware(platform::FrontPanel& panel, std::filesystem::path folder) : panel(panel), folder(std::move(folder)) {}
    bool InitFramework() override { return true; }
    std::unique_ptr<MainControl> CreateMainControl() override;

private:
    platform::FrontPanel& panel;
    std::filesystem::path folder;
};

}  // namespace shell
