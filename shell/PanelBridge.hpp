#pragma once
// Connects the page's server to the front panel: the page's view is the
// form's snapshot, and every page command runs on the shell queue.

#include <atomic>

#include "platform/ShellQueue.hpp"
#include "platform/web/PanelServer.hpp"
#include "shell/MainForm.hpp"

namespace shell {

class PanelBridge final : public platform::web::PanelModel {
public:
    explicit PanelBridge(platform::ShellQueue& queue) : queue(queue) {}

    // Set once the form exists (the server may start before it).
    void Attach(Tdlg_Main* form);

    std::uint64_t Version() const override;
    std::vector<platform::Control> Snapshot() const override;
    void OnCommand(const platform::web::PageMessage& message) override;
    // A snapshot the form offered, by its file name (any thread).
    std::optional<std::string> SnapshotFile(std::string_view name) const;
    // The command list the test-functions window offered, by its token (any thread).
    std::shared_ptr<const std::string> SavedList(std::string_view token) const;

    // Commands waiting on the shell queue at most; a flood beyond is dropped.
    static constexpr int kMaxQueuedCommands = 1000;

private:
    platform::ShellQueue& queue;
    std::atomic<Tdlg_Main*> form{nullptr};
    std::atomic<int> queued{0};
};

}  // namespace shell
