/*
 * Offers the device display's image as binary frames and passes page input back to the device
 * window. Display changes bump an atomic counter and then call the registered listener.
 * FramesSince compares one snapshot with the caller's own Sent state, so callers at different
 * points each get what they lack. Input goes the other way: the keyboard state is set first, then
 * the message is sent.
 */
#include "shell/DeviceScreen.hpp"

#include "gui-toolkit/win32/GuiScreenFrame.hpp"
#include "gui-toolkit/win32/GuiWin32Display.hpp"
#include "platform/KeyboardState.hpp"
#include "platform/Log.hpp"
#include "platform/LogThrottle.hpp"
#include "platform/window/DeviceGui.hpp"
#include "platform/window/Window.hpp"

namespace shell {
namespace {

namespace win = platform::window;
namespace web = platform::web;

std::string AsText(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

bool IsKeyMessage(std::uint32_t message) {
    return message == win::WM_KEYDOWN || message == win::WM_KEYUP || message == win::WM_CHAR ||
           message == win::WM_SYSKEYDOWN || message == win::WM_SYSKEYUP || message == win::WM_SYSCHAR;
}

// lParam of a key message: a repeat count of 1, the context bit while Alt is
// held, and for a release the previous-state and transition bits.
win::LParam KeyLParam(std::uint32_t message, bool alt) {
    win::LParam value = win::KeyData(1);
    if (alt) value |= win::LParam{1} << 29;
    // With Alt held, a release carries bits 29, 30 and 31; without Alt only 30 and 31.
    if (message == win::WM_KEYUP || message == win::WM_SYSKEYUP)
        value |= (win::LParam{1} << 30) | (win::LParam{1} << 31);
    return value;
}

}  // namespace

DeviceScreenSource::DeviceScreenSource(GuiWin32Display& display) : display(display) {
    // The callback captures this, so the destructor has to detach it, and the display must outlive
    // this object.
    display.SetListener([this] { Changed(); });
}

DeviceScreenSource::~DeviceScreenSource() { display.SetListener(nullptr); }

void DeviceScreenSource::Changed() {
    // Counted before the listener runs, so a listener that asks Version() already sees the new
    // number. The listener must not call SetChangeListener: the mutex is held and not recursive.
    changes.fetch_add(1, std::memory_order_acq_rel);
    std::lock_guard lock(listenerMutex);
    if (listener) listener();
}

void DeviceScreenSource::SetChangeListener(std::function<void()> newListener) {
    std::lock_guard lock(listenerMutex);
    listener = std::move(newListener);
}

std::vector<std::string> DeviceScreenSource::FramesSince(Sent& sent) {
    GuiWin32Display::Snapshot image;
    display.Read(image);
    std::vector<std::string> frames;
    // A first call or a new palette sends the palette ahead of the whole image; otherwise changed
    // rows are enough.
    if (!sent.any || image.PaletteSequence != sent.palette) {
        // Nothing drawn and no palette yet: the page keeps its empty screen.
        if (image.Palette.empty() && image.Sequence == 0) return frames;
        frames.push_back(AsText(GuiEncodePaletteFrame(image.Palette)));
        frames.push_back(AsText(GuiEncodeScreenFrame(image, GuiAllRows(image.Height))));
    } else if (image.Sequence != sent.image) {
        const std::vector<GuiRowBand> bands = GuiChangedBands(image.RowSequence, sent.image);
        if (!bands.empty()) frames.push_back(AsText(GuiEncodeScreenFrame(image, bands)));
    }
    // Stores the snapshot's numbers, not the display's present ones: anything drawn since Read
    // differs from them and goes out with the next call.
    sent = Sent{true, image.Sequence, image.PaletteSequence};
    return frames;
}

bool SendDeviceScreenInput(const web::PageMessage& message) {
    const win::Handle device = win::FindWindow(win::kDeviceWindowClass);
    if (!device) {
        platform::FaultLog().Line("device-screen input dropped",
                                  "panel: device-screen input dropped, no device window");
        return false;
    }
    // Messages other than key messages go out with lParam 0 and leave the keyboard state
    // untouched.
    win::LParam lParam = 0;
    if (IsKeyMessage(message.message)) {
        const std::uint8_t s = message.keyState;
        win::SetKeyboardState({(s & web::kKeyStateShift) != 0, (s & web::kKeyStateCtrl) != 0,
                               (s & web::kKeyStateAlt) != 0, (s & web::kKeyStateCapsLock) != 0,
                               (s & web::kKeyStateNumLock) != 0, (s & web::kKeyStateScrollLock) != 0});
        lParam = KeyLParam(message.message, (s & web::kKeyStateAlt) != 0);
    }
    win::SendMessage(device, message.message, message.wParam, lParam);
    return true;
}

}  // namespace shell
