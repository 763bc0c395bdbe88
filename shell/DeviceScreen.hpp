#pragma once
// The device screen in the front-panel page: the display image of the
// device window as the pages' binary frames, and the page's input on the
// device screen delivered to the device window as its window messages.

#include <atomic>
#include <functional>
#include <mutex>

#include "platform/web/PanelProtocol.hpp"
#include "platform/web/PanelServer.hpp"

class GuiWin32Display;

namespace shell {

// Frames from the device window's display image (palette, full and
// changed-rows frames).
class DeviceScreenSource final : public platform::web::ScreenSource {
public:
    explicit DeviceScreenSource(GuiWin32Display& display);
    ~DeviceScreenSource() override;
    DeviceScreenSource(const DeviceScreenSource&) = delete;
    DeviceScreenSource& operator=(const DeviceScreenSource&) = delete;

    std::uint64_t Version() const override { return changes.load(std::memory_order_acquire); }
    std::vector<std::string> FramesSince(Sent& sent) override;
    void SetChangeListener(std::function<void()> listener) override;

private:
    void Changed();

    GuiWin32Display& display;
    std::atomic<std::uint64_t> changes{0};
    std::mutex listenerMutex;  // held while the listener runs, so removing it waits for a call
    std::function<void()> listener;
};

// Shell thread: hands a window message from the page (already checked by the
// protocol) to the device window, with the keyboard state of a key message.
// False, with a log line, when there is no device window.
bool SendDeviceScreenInput(const platform::web::PageMessage& message);

}  // namespace shell
