/*
 * Runs the toolkit's GUI in a Win32-style window, using two threads. The window thread receives
 * system messages and mostly turns them into toolkit messages on the GUI queue; the thread that
 * calls GuiWin32Startup builds the toolkit objects, runs their loop and tears them down. Two
 * semaphores order the start: the window exists before the toolkit is built, and nothing is
 * dispatched until the toolkit is ready. Either side may end first and then tells the other.
 * Direct work on toolkit objects from the window thread holds the GUI lock, while pushes from
 * outside are guarded by the hooks mutex.
 */
#include "gui-toolkit/win32/GuiWin32.hpp"

#include <atomic>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>

#include "gui-toolkit/GuiKeyPresses.hpp"
#include "gui-toolkit/GuiLib.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiMessageQueue.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"
#include "gui-toolkit/GuiWinScreen.hpp"
#include "gui-toolkit/win32/GuiWin32Display.hpp"
#include "platform/KeyboardState.hpp"
#include "platform/Log.hpp"
#include "platform/ShellQueue.hpp"
#include "platform/window/DeviceGui.hpp"

namespace win = platform::window;

namespace {

constexpr uintptr_t kWindowTimer = 1;
// Sets how often TimerTick runs, and so how finely the toolkit's timers can be resolved.
constexpr uint32_t kWindowTimerPeriodMs = 100;

// The toolkit's wait pumps the shell's queue through this.
class ShellPump : public GuiPump {
public:
    bool PumpOne() override { return GuiWin32PumpMessage(); }
    void Wake() override {
        if (platform::ShellQueue* queue = shell.load()) queue->Wake();
    }
    // Atomic because the start and the teardown change it while another thread may be in Wake;
    // null means there is nothing to wake.
    std::atomic<platform::ShellQueue*> shell{nullptr};
};

// The port's state: one instance for the process.
struct Port {
    // Written by the start before the window thread runs, read by it.
    std::string title;
    int32_t x = 0, y = 0, width = 800, height = 480;

    std::atomic<uint8_t> noPump{0};
    std::atomic<win::Handle> window{0};
    std::atomic<win::QueueId> windowQueue{0};
    std::atomic<bool> windowThreadAlive{false};
    // Released by the window thread once the window handle and its queue id are stored.
    std::binary_semaphore windowCreated{0};
    // Released by the start once the singletons are set; until then the window thread must not
    // dispatch.
    std::binary_semaphore toolkitReady{0};
    std::thread windowThread;  // the start's thread only

    // Low byte of the last key-down's code; the key translation's memory.
    std::atomic<uint8_t> lastCharacter{0};

    // The frame-buffer screen of the running GUI (for WM_SIZE). Set before
    // the window thread enters its loop, cleared after it has ended.
    GuiWinScreen* screen = nullptr;

    ShellPump pump;
    GuiWin32Display display;

    std::mutex hooksMutex;  // leaf: guards the two below
    std::function<void(GuiPresentationManager*)> registerRoot;
    GuiMessageQueue* liveQueue = nullptr;  // for pushes from outside the GUI's threads
};

// Built on first use, which C++ makes safe even when several threads come first together.
Port& ThePort() {
    static Port port;
    return port;
}

// Step 1 of the key translation: Win32 modifier bits to the toolkit's word.
int32_t ToolkitModifiers(uint32_t bits) {
    int32_t word = 0;
    if (bits & 0x80) word |= GuiMod::CapsLock;
    if (bits & 0x03) word |= GuiMod::Alt;
    if (bits & 0x0C) word |= GuiMod::Ctrl;
    if (bits & 0x20) word |= GuiMod::NumLock;
    if (bits & 0x40) word |= GuiMod::ScrollLock;
    if (bits & 0x10) word |= GuiMod::Shift;
    return word;
}

struct KeyPair {
    uint32_t VirtualKey;
    uint32_t Code;
};

// The keys without a character, ended by a zero pair.
constexpr KeyPair kKeyTable[] = {{0x2E, GuiKey::Delete},
                                 {0x2D, GuiKey::Insert},
                                 {0x24, GuiKey::Home},
                                 {0x23, GuiKey::End},
                                 {0x21, GuiKey::PageUp},
                                 {0x22, GuiKey::PageDown},
                                 {0x26, GuiKey::Up},
                                 {0x28, GuiKey::Down},
                                 {0x25, GuiKey::Left},
                                 {0x27, GuiKey::Right},
                                 {0x12, GuiKey::Alt},
                                 {0x11, GuiKey::Ctrl},
                                 {0x10, GuiKey::Shift},
                                 {0x14, GuiKey::CapsLock},
                                 {0x90, GuiKey::NumLock},
                                 {0x91, GuiKey::ScrollLock},
                                 {0x70, 650},
                                 {0x71, 651},
                                 {0x72, 652},
                                 {0x73, 653},
                                 {0x74, 654},
                                 {0x75, 655},
                                 {0x76, 656},
                                 {0x77, 657},
                                 {0x78, 658},
                                 {0x79, 659},
                                 {0x7A, 660},
                                 {0x7B, 661},
                                 {0, 0}};
// 28 keys and the closing pair. GuiWin32TranslateKey stops at the zero key, so new entries must go
// before it.
static_assert(std::size(kKeyTable) == 29);

// Without a queue, before the start or after the teardown, the message is simply dropped.
void Queue(const GuiMessage& msg) {
    if (GuiMessageQueue* queue = GuiThing::MessageQueue()) queue->Push(msg);
}

// A key's or wheel step's message, noted as part of a press: a press whose
// end the full queue drops never reaches the GUI.
void QueuePress(const GuiMessage& msg) {
    GuiMessageQueue* queue = GuiThing::MessageQueue();
    if (queue == nullptr) return;
    // Noted before the push, because the GUI's thread may take the message as soon as it is in the
    // queue. A key-up or a wheel step counts as the end of a press.
    GuiKeyPresses::NoteQueued(msg.Type == GuiMsg::KeyUp || msg.Type == GuiMsg::Wheel);
    if (!queue->Push(msg)) GuiKeyPresses::NoteDropped(msg.Type, msg.Param);
}

std::function<void(GuiPresentationManager*)> RootRegistration() {
    Port& port = ThePort();
    // Returns a copy, so that the caller runs the function after the mutex is released and the
    // function may itself use the hooks.
    std::lock_guard<std::mutex> guard(port.hooksMutex);
    return port.registerRoot;
}

void QueueCloseGui() { Queue(GuiMessage(GuiThing::Presentation(), GuiMsg::CloseGui)); }

// Queued as many times as the key message's repeat count says.
void QueueRepeated(const GuiMessage& msg, win::LParam lParam) {
    // The count is the low word of lParam: 3 queues the message three times, 0 not at all.
    for (unsigned n = win::LowWord(static_cast<uintptr_t>(lParam)); n > 0; --n) QueuePress(msg);
}

}  // namespace

// --- keys ---------------------------------------------------------------------

uint32_t GuiWin32KeyModifiers() {
    uint32_t bits = 0;
    // The high bit of the key state means held down, which suits Shift, Ctrl and Alt; the lock
    // keys below use the low bit, which means switched on.
    if (win::GetKeyState(win::VK_SHIFT) & 0x8000) bits |= GuiWin32Mod::Shift;
    if (win::GetKeyState(win::VK_CONTROL) & 0x8000) bits |= GuiWin32Mod::Ctrl;
    if (win::GetKeyState(win::VK_MENU) & 0x8000) bits |= GuiWin32Mod::Alt;
    if (win::GetKeyState(win::VK_CAPITAL) & 0x0001) bits |= GuiWin32Mod::CapsLock;
    if (win::GetKeyState(win::VK_NUMLOCK) & 0x0001) bits |= GuiWin32Mod::NumLock;
    if (win::GetKeyState(win::VK_SCROLL) & 0x0001) bits |= GuiWin32Mod::ScrollLock;
    return bits;
}

// False means the key is not for the GUI and the caller passes it to the default procedure. Typing
// "a" takes three calls: the key-down has no table entry and no character and is refused, the
// character message gives 97 and remembers it, and the key-up, again without a character, takes 97
// back from memory.
bool GuiWin32TranslateKey(GuiMessage& out, uint8_t character, bool down, uint32_t virtualKey, uint32_t win32Bits) {
    Port& port = ThePort();
    const int32_t modifiers = ToolkitModifiers(win32Bits);
    out.SetValue(modifiers);
    out.Type = down ? GuiMsg::KeyDown : GuiMsg::KeyUp;
    out.Param = 0;
    for (const KeyPair* pair = kKeyTable; pair->VirtualKey != 0; ++pair) {
        if (pair->VirtualKey == virtualKey) {
            out.Param = static_cast<uint16_t>(pair->Code);
            break;
        }
    }
    // Ctrl+Tab gets its code here from the virtual key; Tab without Ctrl has to come as a
    // character.
    if (virtualKey == GuiKey::Tab && (modifiers & GuiMod::Ctrl)) out.Param = GuiKey::Tab;
    if (out.Param == 0) {
        if (character == 0) {
            // The character message that follows will bring the code, so queuing here would report
            // the key twice.
            if (down) return false;
            // Reading also clears the memory, so one remembered code serves a single key-up.
            out.Param = port.lastCharacter.exchange(0, std::memory_order_relaxed);
        } else {
            out.Param = character;
        }
    }
    if (down) {
        port.lastCharacter.store(static_cast<uint8_t>(out.Param & 0xFF), std::memory_order_relaxed);
        // Ctrl+C, Ctrl+V and Ctrl+X arrive as the control characters 3, 22 and 24. Only the
        // key-down changes its type; the release stays an ordinary KeyUp.
        if (out.Param == 3)
            out.Type = GuiMsg::Copy;
        else if (out.Param == 22)
            out.Type = GuiMsg::Paste;
        else if (out.Param == 24)
            out.Type = GuiMsg::Cut;
        else if (out.Param == GuiKey::Insert && (modifiers & GuiMod::Ctrl))
            out.Type = GuiMsg::Copy;
        else if (out.Param == GuiKey::Insert && (modifiers & GuiMod::Shift))
            out.Type = GuiMsg::Paste;
    }
    // With Alt held, keys whose codes lie above 255 are left to the system: F4 (653) is refused,
    // the letter "a" (97) passes.
    if ((modifiers & GuiMod::Alt) && out.Param > 255) return false;
    return true;
}

// --- window procedure and thread ---------------------------------------------

win::LResult GuiWin32WndProc(win::Handle window, uint32_t message, win::WParam wParam, win::LParam lParam) {
    Port& port = ThePort();
    switch (message) {
        case win::WM_PAINT:
            // An area left invalid would make Win32 send WM_PAINT again and again. The drawing
            // itself happens later, when the GUI's loop takes the Draw message.
            win::ValidateWindow(window);
            Queue(GuiMessage(GuiThing::Presentation(), GuiMsg::Draw));
            return 0;
        case win::WM_DESTROY:
            // Makes GetMessage return 0, which ends the loop in GuiWin32WindowThread.
            win::PostQuitMessage(0);
            return 0;
        case win::WM_MOVE: {
            // The words are taken as unsigned: a window at -10 reports 65526.
            auto& gui = win::DeviceGui();
            gui.x.store(win::LowWord(static_cast<uintptr_t>(lParam)));
            gui.y.store(win::HighWord(static_cast<uintptr_t>(lParam)));
            return win::DefWindowProc(window, message, wParam, lParam);
        }
        case win::WM_SIZE: {
            // Holds off the GUI's thread while display and screen change size together; the start
            // and the teardown set and clear port.screen under the same lock.
            GuiLockGuard hold;
            if (port.screen) {
                const int w = win::LowWord(static_cast<uintptr_t>(lParam));
                const int h = win::HighWord(static_cast<uintptr_t>(lParam));
                port.display.SetClientSize(w, h);
                port.screen->Resize(w, h);
            }
            return 0;
        }
        case win::WM_CLOSE: {
            {
                // The inner block gives the lock back before the default procedure, which destroys
                // the window and so comes back into this procedure.
                GuiLockGuard hold;
                if (GuiPresentationManager* pm = GuiThing::Presentation()) {
                    GuiMessage close(pm, GuiMsg::CloseGui);
                    pm->Message(&close);
                }
            }
            return win::DefWindowProc(window, message, wParam, lParam);
        }
        case win::WM_KEYDOWN:
        case win::WM_KEYUP: {
            GuiMessage key;
            if (!GuiWin32TranslateKey(key, 0, message == win::WM_KEYDOWN, static_cast<uint32_t>(wParam),
                                      GuiWin32KeyModifiers()))
                return win::DefWindowProc(window, message, wParam, lParam);
            QueueRepeated(key, lParam);
            return 0;
        }
        case win::WM_CHAR: {
            GuiMessage key;
            // Virtual key 0 matches no table entry, so the code comes from the character alone; a
            // zero character is refused.
            if (!GuiWin32TranslateKey(key, static_cast<uint8_t>(wParam & 0xFF), true, 0, GuiWin32KeyModifiers()))
                return win::DefWindowProc(window, message, wParam, lParam);
            QueueRepeated(key, lParam);
            return 0;
        }
        case win::WM_TIMER:
            if (GuiMessageQueue* queue = GuiThing::MessageQueue()) queue->TimerTick();
            return 0;
        case win::WM_RBUTTONDOWN:
        case win::WM_RBUTTONUP: {
            // The right button acts as the Enter key, press and release alike, with no modifiers.
            GuiMessage enter(message == win::WM_RBUTTONDOWN ? GuiMsg::KeyDown : GuiMsg::KeyUp);
            enter.Param = GuiKey::Enter;
            enter.SetValue(0);
            QueuePress(enter);
            return 0;
        }
        case win::WM_MOUSEWHEEL: {
            // The high word is signed: 120 gives -1 and -120 gives 1. Only the direction counts,
            // so 240 is still one step.
            const auto delta = static_cast<int16_t>(win::HighWord(wParam));
            GuiMessage wheel(GuiMsg::Wheel);
            wheel.Param = 0xFFFF;
            wheel.SetValue(delta > 0 ? -1 : 1);
            QueuePress(wheel);
            return win::DefWindowProc(window, message, wParam, lParam);
        }
        case win::WM_IME_CHAR: {
            GuiMessage key(GuiMsg::KeyDown);
            // wParam holds a Shift-JIS code of up to two bytes, so the whole low word is
            // converted. No key-up is queued for it, and it goes through Queue so that it is not
            // noted as a press.
            key.Param = static_cast<uint16_t>(GuiShiftJisToUnicode(static_cast<uint16_t>(wParam & 0xFFFF)));
            key.SetValue(ToolkitModifiers(GuiWin32KeyModifiers()));
            Queue(key);
            return 0;
        }
        default:
            return win::DefWindowProc(window, message, wParam, lParam);
    }
}

// Creates the window and dispatches its messages on the same thread, as Win32 requires, because a
// window's messages go to the thread that made it.
void GuiWin32WindowThread() {
    Port& port = ThePort();
    platform::SetThreadName("GuiWin32Window");
    // The window has no frame here: its bounds are the client area.
    const win::WindowClass windowClass{std::string(win::kDeviceWindowClass), GuiWin32WndProc};
    win::DeviceGui().x.store(port.x);
    win::DeviceGui().y.store(port.y);
    const win::Handle window =
        win::CreateWindow(windowClass, port.title, win::Rect{port.x, port.y, port.width, port.height});
    // Handle and queue id are stored before the release below, since the start uses both after the
    // handshake.
    port.window.store(window);
    port.windowQueue.store(win::CurrentQueue());
    win::SetTimer(window, kWindowTimer, kWindowTimerPeriodMs);
    port.windowCreated.release();
    // Messages that arrive meanwhile wait in the queue, so the window procedure is not dispatched
    // to while the toolkit is half built.
    port.toolkitReady.acquire();

    for (;;) {
        win::Message msg;
        const int result = win::GetMessage(msg);
        // The window was closed first. The GUI's loop is still running on the other thread and
        // needs CloseGui to come to an end.
        if (result == 0) {
            win::KillTimer(window, kWindowTimer);
            QueueCloseGui();
            win::DeviceGui().running.store(0);
            break;
        }
        if (result < 0) {
            win::KillTimer(window, kWindowTimer);
            break;
        }
        // A message without a window was posted to the thread itself; GuiWin32Startup sends this
        // one when its loop has ended.
        if (msg.window == 0 && msg.message == win::WM_USER) {
            // The GUI ended first: the device window's loop ends with it, so the
            // shell sees the GUI gone as well.
            win::DeviceGui().running.store(0);
            break;
        }
        win::TranslateMessage(msg);
        win::DispatchMessage(msg);
    }
    // The last step, as the start reads this flag to decide whether the thread still has to be
    // told to end.
    port.windowThreadAlive.store(false);
}

// --- start and pump -------------------------------------------------------------

bool GuiWin32PumpMessage() {
    Port& port = ThePort();
    platform::ShellQueue* shell = port.pump.shell.load();
    // Without a pump the queue's wait does not come here.
    if (port.noPump.load() || !shell) return true;
    return shell->PumpOne();
}

// Does not return until the GUI has closed: the calling thread becomes the GUI's thread and runs
// its loop. The result is 0 in every case, including a second start that is ignored.
int GuiWin32Startup(std::uintptr_t /*instance*/, uint8_t noPump, int32_t showCommand, uint32_t /*style*/,
                    const char* title, const char* /*iconName*/, int32_t x, int32_t y, int32_t width, int32_t height) {
    Port& port = ThePort();
    // One device GUI at a time: a second start while one runs would need a
    // second window thread in the one slot the port has.
    if (port.windowThread.joinable()) {
        platform::LogLine("device GUI: already running; the second start is ignored");
        return 0;
    }
    // 1.-3. The flag, the parameters, the window thread and the handshake.
    win::DeviceGui().running.store(1);
    // The plain fields below need no lock, because they are written before the thread that reads
    // them is created.
    port.noPump.store(noPump);
    port.title = title ? title : "";
    port.x = x;
    port.y = y;
    port.width = width;
    port.height = height;
    // Set before the thread exists, so that it cannot overwrite the false the thread stores at its
    // end.
    port.windowThreadAlive.store(true);
    port.windowThread = std::thread(GuiWin32WindowThread);
    port.windowCreated.acquire();

    GuiPresentationManager* pm = nullptr;
    GuiMessageQueue* queue = nullptr;
    GuiWinScreen* screen = nullptr;
    {
        GuiLockGuard hold;
        // 4. Screen, queue and presentation manager become the singletons.
        const GuiArea area(0, 0, width - 1, height - 1);
        // The display takes sizes and the area takes inclusive edges: 800 by 480 becomes 0 to 799
        // and 0 to 479.
        port.display.SetClientSize(width, height);
        screen = new GuiWinScreen(&port.display, area);
        queue = new GuiMessageQueue();
        pm = new GuiPresentationManager(area);
        // From here on GuiThing's static accessors give these objects, which the viewports and the
        // root registration below may rely on.
        GuiThing::SetSingletons(pm, screen, queue);
        port.screen = screen;
        queue->SetCloseTarget(pm);
        // With noPump set, the shell pointer stays null and the queue gets no pump, so its wait
        // does not drive the shell's queue.
        platform::ShellQueue* shell = noPump ? nullptr : platform::MainShellQueue();
        port.pump.shell.store(shell);
        queue->SetPump(shell ? &port.pump : nullptr);
        // 5. Viewports.
        screen->GenerateViewports(pm);
        // 6. The firmware gets its GUI root.
        {
            std::lock_guard<std::mutex> guard(port.hooksMutex);
            // From now on GuiWin32PushWheel can reach the queue.
            port.liveQueue = queue;
        }
        // Runs under the GUI lock but not under the hooks mutex, since RootRegistration has
        // returned a copy.
        if (auto registerRoot = RootRegistration()) registerRoot(pm);
        // 7. Everything is to be drawn.
        pm->Invalidate(pm->Full);
    }
    // 8.-9. The window thread may now dispatch; the window shows (and paints).
    port.toolkitReady.release();
    const win::Handle window = port.window.load();
    win::ShowWindow(window, showCommand);
    win::UpdateWindow(window);

    // 10. The loop, until the GUI closes.
    pm->Execute();

    // 11. A window thread that still runs is told to end.
    if (port.windowThreadAlive.load()) {
        win::KillTimer(window, kWindowTimer);
        win::PostThreadMessage(port.windowQueue.load(), win::WM_USER, 0, 0);
    }
    // After the join no window procedure can run, so the objects below have one user fewer, and
    // the empty thread slot lets a later start through.
    port.windowThread.join();

    // 12. Teardown.
    {
        GuiLockGuard hold;
        // Null tells the registered function that the root is going, while the objects still
        // exist.
        if (auto registerRoot = RootRegistration()) registerRoot(nullptr);
        {
            std::lock_guard<std::mutex> guard(port.hooksMutex);
            // A wheel push holds the same mutex, so it either finishes before this or finds null;
            // the queue can then be deleted.
            port.liveQueue = nullptr;
        }
        queue->SetPump(nullptr);
        port.pump.shell.store(nullptr);
        // Things whose deletion is still queued are deleted as the loop would;
        // presses still queued never reach a thing.
        GuiMessage msg;
        // Delete messages are carried out here, as otherwise the things they name would be lost
        // with the queue. Each message taken out is also reported to GuiKeyPresses, so that
        // presses still under way do not wait for an end that never comes.
        while (queue->TryPop(msg)) {
            if (msg.Type == GuiMsg::Delete && msg.Source) pm->Message(&msg);
            GuiKeyPresses::NoteDropped(msg.Type, msg.Param);
        }
        // The manager goes while the singletons are still set, because windows may use the queue
        // as they are destroyed, for instance to purge messages. Queue and screen are deleted only
        // when the accessors no longer give them out.
        delete pm;
        GuiThing::SetSingletons(nullptr, nullptr, nullptr);
        port.screen = nullptr;
        delete queue;
        delete screen;
    }
    port.window.store(0);
    return 0;
}

// --- what the shell and the server reach -------------------------------------

GuiWin32Display& GuiWin32DisplayImage() { return ThePort().display; }

// Only stores the function. A GUI already running does not call it until its teardown, and then
// with null.
void GuiWin32SetRootRegistration(std::function<void(GuiPresentationManager*)> registerRoot) {
    Port& port = ThePort();
    std::lock_guard<std::mutex> guard(port.hooksMutex);
    port.registerRoot = std::move(registerRoot);
}

// For threads other than the GUI's. The mutex is held through the push, which keeps the teardown
// from deleting the queue in the middle of it. False means that no GUI is running or that its
// queue is full.
bool GuiWin32PushWheel(int32_t payload) {
    Port& port = ThePort();
    std::lock_guard<std::mutex> guard(port.hooksMutex);
    if (!port.liveQueue) return false;
    GuiMessage wheel(GuiMsg::Wheel);
    wheel.Param = 0xFFFF;
    wheel.SetValue(payload);
    // Noted before the push for the same reason as in QueuePress, and taken back as dropped if the
    // queue refuses it.
    GuiKeyPresses::NoteQueued(true);
    if (port.liveQueue->Push(wheel)) return true;
    GuiKeyPresses::NoteDropped(wheel.Type, wheel.Param);
    return false;
}

void GuiWin32InstallShellHooks() {
    win::DeviceGuiHooks hooks;
    // The strings in args outlive the call, which lasts as long as the GUI does. An empty icon
    // name is passed as null.
    hooks.startup = [](const win::GuiStartArgs& args) {
        return GuiWin32Startup(args.instance, args.noPump, args.showCommand, args.style, args.title.c_str(),
                               args.iconName.empty() ? nullptr : args.iconName.c_str(), args.x, args.y, args.width,
                               args.height);
    };
    hooks.pushWheel = GuiWin32PushWheel;
    win::SetDeviceGuiHooks(std::move(hooks));
}
