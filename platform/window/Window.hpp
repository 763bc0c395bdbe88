#pragma once
// The device window's message layer: windows with a procedure, one message
// queue per thread that owns windows, posted and synchronously sent
// messages, periodic timers, paint requests and default processing.
// It keeps the numbers and the order of delivery of the desktop window
// system that the device GUI's port was written for, so the port can be
// written as that system expects:
//   - GetMessage on the window's own thread delivers, in this order: sent
//     messages from other threads (handled inside the call), posted
//     messages, then WM_PAINT when the window is invalid, then WM_TIMER of
//     due timers. It returns 0 after PostQuitMessage.
//   - SendMessage from the window's thread calls the procedure directly;
//     from another thread it waits until the window's thread handles it.
//     A send to a window that is destroyed, or whose thread leaves its loop,
//     returns 0 instead of waiting forever.
//   - DefWindowProc: WM_CLOSE destroys the window; destroying it sends
//     WM_DESTROY, and the default for WM_DESTROY posts the quit message (the
//     device window is the only window of its thread); Alt+F4 as a system
//     key closes the window; WM_PAINT validates the window.
//   - ShowWindow invalidates the window, so a paint follows.
// Handles are numbers; a handle of a destroyed window stays invalid (the
// functions return false or 0). All functions may be called from any thread
// unless their comment says otherwise.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {
class Clock;
}

namespace platform::window {

using Handle = std::uint32_t;  // 0: no window
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

// Window message numbers.
inline constexpr std::uint32_t WM_NULL = 0x0000;
inline constexpr std::uint32_t WM_DESTROY = 0x0002;
inline constexpr std::uint32_t WM_MOVE = 0x0003;
inline constexpr std::uint32_t WM_SIZE = 0x0005;
inline constexpr std::uint32_t WM_PAINT = 0x000F;
inline constexpr std::uint32_t WM_CLOSE = 0x0010;
inline constexpr std::uint32_t WM_QUIT = 0x0012;
inline constexpr std::uint32_t WM_KEYDOWN = 0x0100;
inline constexpr std::uint32_t WM_KEYUP = 0x0101;
inline constexpr std::uint32_t WM_CHAR = 0x0102;
inline constexpr std::uint32_t WM_SYSKEYDOWN = 0x0104;
inline constexpr std::uint32_t WM_SYSKEYUP = 0x0105;
inline constexpr std::uint32_t WM_SYSCHAR = 0x0106;
inline constexpr std::uint32_t WM_TIMER = 0x0113;
inline constexpr std::uint32_t WM_RBUTTONDOWN = 0x0204;
inline constexpr std::uint32_t WM_RBUTTONUP = 0x0205;
inline constexpr std::uint32_t WM_MOUSEWHEEL = 0x020A;
inline constexpr std::uint32_t WM_IME_CHAR = 0x0286;
inline constexpr std::uint32_t WM_USER = 0x0400;

// Virtual keys the front panel sends.
inline constexpr std::uint32_t VK_RETURN = 0x0D;
inline constexpr std::uint32_t VK_F1 = 0x70;
inline constexpr std::uint32_t VK_F4 = 0x73;

// Show commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;

// lParam of key messages: repeat count in the low word.
constexpr LParam KeyData(std::uint16_t repeatCount) { return static_cast<LParam>(repeatCount); }
// lParam of WM_MOVE and WM_SIZE: x (width) in the low word, y (height) in the high word.
constexpr LParam MakeLParam(std::uint16_t low, std::uint16_t high) {
    return static_cast<LParam>(static_cast<std::uint32_t>(low) | (static_cast<std::uint32_t>(high) << 16));
}
constexpr std::uint16_t LowWord(std::uintptr_t value) { return static_cast<std::uint16_t>(value & 0xFFFF); }
constexpr std::uint16_t HighWord(std::uintptr_t value) { return static_cast<std::uint16_t>((value >> 16) & 0xFFFF); }

struct Message {
    Handle window = 0;  // 0 for a thread message
    std::uint32_t message = WM_NULL;
    WParam wParam = 0;
    LParam lParam = 0;
};

using WindowProc = std::function<LResult(Handle, std::uint32_t message, WParam, LParam)>;

struct WindowClass {
    std::string name;
    WindowProc procedure;
};

struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
};

// Thread id of a message queue: the id of the thread that created it.
using QueueId = std::uint32_t;

// Creates a window owned by the calling thread (its queue is created on
// first use). The window starts hidden and valid.
Handle CreateWindow(const WindowClass& windowClass, std::string_view title, Rect bounds);
// Destroys a window: its timers stop, WM_DESTROY goes to its procedure.
// Only the owning thread may destroy a window (others send WM_CLOSE).
bool DestroyWindow(Handle window);
bool IsWindow(Handle window);
// The first window whose class name matches, or 0.
Handle FindWindow(std::string_view className);
std::string WindowTitle(Handle window);
Rect WindowBounds(Handle window);
// Moves the window and sends WM_MOVE with the new position (16-bit words).
bool MoveWindow(Handle window, int x, int y);
// The queue (thread) that owns the window, or 0.
QueueId WindowQueue(Handle window);
// The calling thread's queue id (creates the queue).
QueueId CurrentQueue();

LResult DefWindowProc(Handle window, std::uint32_t message, WParam wParam, LParam lParam);

bool PostMessage(Handle window, std::uint32_t message, WParam wParam, LParam lParam);
LResult SendMessage(Handle window, std::uint32_t message, WParam wParam, LParam lParam);
bool PostThreadMessage(QueueId queue, std::uint32_t message, WParam wParam, LParam lParam);
// Asks the calling thread's loop to end: its next GetMessage returns 0 once
// nothing else is posted before it.
void PostQuitMessage(int exitCode);

// Calling thread only. > 0 a message, 0 the quit message (out holds
// WM_QUIT with the exit code in wParam).
int GetMessage(Message& out);
// Calling thread only. Handles pending sent messages, then takes (or only
// looks at) the next message without waiting.
bool PeekMessage(Message& out, bool remove);
// Calling thread only: calls the window's procedure (WM_TIMER with a
// callback-free timer goes to the procedure too). A thread message or a
// message for a gone window returns 0.
LResult DispatchMessage(const Message& message);
// Character messages are produced by the page itself; kept for the shape of
// a message loop.
inline bool TranslateMessage(const Message&) { return false; }

// Periodic WM_TIMER (wParam = id) every periodMs (at least 1 ms); setting an
// existing id restarts it. Due timers produce one WM_TIMER each, late ones do
// not pile up.
bool SetTimer(Handle window, std::uintptr_t id, std::uint32_t periodMs);
bool KillTimer(Handle window, std::uintptr_t id);

bool ShowWindow(Handle window, int showCommand);
bool IsWindowVisible(Handle window);
// Marks the whole window for repainting (a WM_PAINT follows).
bool InvalidateWindow(Handle window);
// Sends WM_PAINT at once when the window is invalid.
bool UpdateWindow(Handle window);
// BeginPaint/EndPaint in one: the window is valid again.
bool ValidateWindow(Handle window);

// Tests: the time source of timers (null: the steady clock). A queue that
// waits with a manual clock does not sleep; tests use PeekMessage after
// advancing the clock.
void SetClockForTesting(const Clock* clock);

}  // namespace platform::window
