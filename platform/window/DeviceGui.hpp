#pragma once
// What the shell, the firmware's hardware layer and the device GUI's port
// share about the device window: the running flag, its position, the start
// arguments, and the hooks through which the port plugs into the shell.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform::window {

// The class name the device window is registered under; the shell finds the
// window by it to send the panel's keys.
inline constexpr std::string_view kDeviceWindowClass = "Gui Win32MT Application";

// The ten start arguments of the device GUI, stored by the shell and handed
// on unchanged.
struct GuiStartArgs {
    std::uintptr_t instance = 0;
    std::uint8_t noPump = 0;
    std::int32_t showCommand = 1;
    std::uint32_t style = 0;
    std::string title;
    std::string iconName;
    std::int32_t x = 10, y = 10, width = 800, height = 480;
};

struct DeviceGuiState {
    // 1 while the device GUI may run; the shell closes when it drops to 0.
    std::atomic<std::uint8_t> running{0};
    // The device window's position: the start position, then each move.
    std::atomic<std::int32_t> x{10};
    std::atomic<std::int32_t> y{10};
};
DeviceGuiState& DeviceGui();

// Hooks the device GUI's port installs (all optional):
//   startup:   runs the device GUI on the calling (shell) thread and returns
//              when it has ended.
//   pushWheel: pushes one wheel message (payload -1 or +1) into the GUI's
//              own queue; false when the queue had no room.
struct DeviceGuiHooks {
    std::function<int(const GuiStartArgs&)> startup;
    std::function<bool(std::int32_t payload)> pushWheel;
};
void SetDeviceGuiHooks(DeviceGuiHooks hooks);
DeviceGuiHooks GetDeviceGuiHooks();

}  // namespace platform::window
