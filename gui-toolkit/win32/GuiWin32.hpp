// The toolkit's port to the device window: the GUI start on the shell's
// (main) thread, the device-window thread with its window procedure, the key
// translation, and the pump through which the main thread keeps serving its
// own event queue while the toolkit queue is empty.
//
// Threads: GuiWin32Startup runs on the main thread and stays there in the
// presentation manager's loop. GuiWin32WindowThread owns the device window
// and runs GuiWin32WndProc, which queues key, paint and timer messages and,
// for close and size, calls into the toolkit under the GUI lock.
// The shared flag and position (DeviceGuiRunning, DeviceWindowPos) are the
// atomics of platform::window::DeviceGui().
#pragma once

#include <cstdint>
#include <functional>

#include "gui-toolkit/GuiMessage.hpp"
#include "platform/window/Window.hpp"

class GuiPresentationManager;
class GuiWin32Display;

// Win32 modifier bits as GuiWin32KeyModifiers reports them.
namespace GuiWin32Mod {
inline constexpr uint32_t Shift = 0x10;
inline constexpr uint32_t Ctrl = 0x08;
inline constexpr uint32_t Alt = 0x02;
inline constexpr uint32_t CapsLock = 0x80;
inline constexpr uint32_t NumLock = 0x20;
inline constexpr uint32_t ScrollLock = 0x40;
}  // namespace GuiWin32Mod

// Runs the device GUI on the calling thread; returns 0 when it has ended.
// The module instance, the window style and the icon name are kept for the
// shape of the call: the device window has no frame, icon or style here.
int GuiWin32Startup(std::uintptr_t instance, uint8_t noPump, int32_t showCommand, uint32_t style, const char* title,
                    const char* iconName, int32_t x, int32_t y, int32_t width, int32_t height);

// Thread function of the device window.
void GuiWin32WindowThread();

// Window procedure of the device window (its thread only).
platform::window::LResult GuiWin32WndProc(platform::window::Handle window, uint32_t message,
                                          platform::window::WParam wParam, platform::window::LParam lParam);

// Turns one key or character message into a toolkit key message; false when
// it yields none. Remembers the last character between a key's down and up.
bool GuiWin32TranslateKey(GuiMessage& out, uint8_t character, bool down, uint32_t virtualKey, uint32_t win32Bits);

// The Win32 modifier bits of the keyboard state that goes with the message
// being handled.
uint32_t GuiWin32KeyModifiers();

// Serves one event of the calling (main) thread's shell queue, waiting if
// there is none. False when that queue's loop has ended; the toolkit queue's
// wait then queues message 21 for the presentation manager.
bool GuiWin32PumpMessage();

// The device window's display image: what the front panel shows.
GuiWin32Display& GuiWin32DisplayImage();

// Receives the presentation manager once the toolkit exists, before its loop
// runs (the firmware's RegisterGuiRoot), and null once it is gone. Called on
// the main thread under the GUI lock; it must not wait for other threads.
void GuiWin32SetRootRegistration(std::function<void(GuiPresentationManager*)> registerRoot);

// Installs the port as the shell's device-GUI hooks (the start and the
// panel's wheel steps).
void GuiWin32InstallShellHooks();

// Pushes the panel's wheel step (payload -1 or +1) into the toolkit queue;
// false when no GUI runs or the queue had no room. Any thread.
bool GuiWin32PushWheel(int32_t payload);
