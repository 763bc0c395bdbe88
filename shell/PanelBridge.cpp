/*
 * Passes the page server's reads to the attached form and turns its commands into work for the
 * shell queue. The reads call the form directly and give an empty result while none is attached. A
 * command is counted in `queued` when it arrives and uncounted when its turn comes; the form is
 * looked up again then, so commands still waiting after a detach do nothing.
 */
#include "shell/PanelBridge.hpp"

#include "platform/LogThrottle.hpp"
#include "shell/DeviceScreen.hpp"

namespace shell {

void PanelBridge::Attach(Tdlg_Main* mainForm) { form.store(mainForm, std::memory_order_release); }

// Zero stands for no form; adding one keeps a form whose own version is 0 apart from that.
std::uint64_t PanelBridge::Version() const {
    Tdlg_Main* f = form.load(std::memory_order_acquire);
    return f ? f->Version() + 1 : 0;
}

std::vector<platform::Control> PanelBridge::Snapshot() const {
    Tdlg_Main* f = form.load(std::memory_order_acquire);
    return f ? f->Snapshot() : std::vector<platform::Control>{};
}

std::optional<std::string> PanelBridge::SnapshotFile(std::string_view name) const {
    Tdlg_Main* f = form.load(std::memory_order_acquire);
    return f ? f->SnapshotFile(name) : std::nullopt;
}

std::shared_ptr<const std::string> PanelBridge::SavedList(std::string_view token) const {
    Tdlg_Main* f = form.load(std::memory_order_acquire);
    return f ? f->TestFunctions().SavedList(token) : nullptr;
}

void PanelBridge::OnCommand(const platform::web::PageMessage& message) {
    // fetch_add returns the count before this command: with 1000 already waiting it gives 1000, so
    // the command takes its own count back and is dropped.
    if (queued.fetch_add(1) >= kMaxQueuedCommands) {
        queued.fetch_sub(1);
        platform::FaultLog().Line("commands waiting", "panel: too many page commands waiting; dropped one");
        return;
    }
    if (message.kind == platform::web::PageMessage::Kind::Window) {
        // Input on the device screen goes to the device window in order,
        // from the shell thread, like the panel's own keys.
        queue.Post([this, message] {
            // Counted down before the form is checked, so a command that finds no form still frees
            // its place.
            queued.fetch_sub(1);
            if (Tdlg_Main* f = form.load(std::memory_order_acquire); f && !f->Closing()) SendDeviceScreenInput(message);
        });
        return;
    }
    PageCommand command;
    using Kind = platform::web::PageMessage::Kind;
    command.type = message.kind == Kind::Click ? "click" : message.kind == Kind::Upload ? "upload" : "change";
    command.control = message.control;
    command.number = message.number;
    command.flag = message.flag;
    command.text = message.text;
    queue.Post([this, command = std::move(command)] {
        queued.fetch_sub(1);
        if (Tdlg_Main* f = form.load(std::memory_order_acquire)) f->OnPageCommand(command);
    });
}

}  // namespace shell
