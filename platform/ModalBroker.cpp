/*
 * Holds requests in a map by id until an answer, a cancel, a replacement or the bound on boxes
 * settles them. AskAsync enters a request and then presents it; Ask is the same with a blocking
 * wait on top. Every entry leaves through Settle, which erases it under the mutex and runs its
 * callback afterwards. Presenter functions and callbacks are called without the mutex, so they may
 * call back into the broker.
 */
#include "platform/ModalBroker.hpp"

#include <algorithm>

#include "platform/LogThrottle.hpp"

namespace platform {
namespace {

bool Droppable(const ModalRequest& request) {
    return !request.awaited && (request.kind == "message" || request.kind == "snapshot" || request.kind == "download");
}

}  // namespace

void ModalBroker::SetPresenter(Presenter newPresenter) {
    std::lock_guard lock(mutex);
    presenter = std::move(newPresenter);
}

ModalAnswer ModalBroker::Ask(ModalRequest request) {
    struct Wait {
        std::mutex mutex;
        std::condition_variable done;
        bool settled = false;
        ModalAnswer answer;
    };
    // Shared with the callback, because the waiting thread can wake and return while the callback
    // is still finishing with the mutex and condition variable.
    auto wait = std::make_shared<Wait>();
    AskAsync(std::move(request), [wait](const ModalAnswer& answer) {
        std::lock_guard lock(wait->mutex);
        wait->answer = answer;
        wait->settled = true;
        wait->done.notify_all();
    });
    std::unique_lock lock(wait->mutex);
    // The flag covers spurious wakeups and an answer given before the wait begins, as when
    // AskAsync refuses at once on this thread.
    wait->done.wait(lock, [&] { return wait->settled; });
    return wait->answer;
}

void ModalBroker::AskAsync(ModalRequest request, std::function<void(const ModalAnswer&)> done) {
    std::function<bool(const ModalRequest&)> present;
    bool refused = false;
    std::vector<std::uint64_t> dropped;  // replaced or over the bound, oldest first
    bool overflow = false;
    {
        std::lock_guard lock(mutex);
        refused = closed || !presenter.present;
        if (!refused) {
            request.id = nextId++;
            present = presenter.present;
            if (Droppable(request)) {
                std::vector<std::uint64_t> kept;  // ids grow with age: the map's order is the oldest first
                for (const auto& [id, entry] : pending) {
                    if (!Droppable(entry.request)) continue;
                    const bool same = entry.request.title == request.title && entry.request.text == request.text;
                    (same ? dropped : kept).push_back(id);
                }
                // Leaves room for the new box: with 20 kept, 0 + 20 < 21 drops the oldest and 1 +
                // 20 < 21 stops, so 19 and the new one remain. Adding instead of subtracting keeps
                // the unsigned sum from wrapping when few are kept.
                for (std::size_t i = 0; i + kMaxBoxes < kept.size() + 1; ++i) {
                    dropped.push_back(kept[i]);
                    overflow = true;
                }
            }
            // Entered before it is shown, so that an early answer finds it.
            pending.emplace(request.id, Entry{request, std::move(done)});
        }
    }
    // The callback runs without the lock: it may ask again or answer.
    if (refused) {
        done(ModalAnswer{});
        return;
    }
    for (const std::uint64_t id : dropped) Settle(id, ModalAnswer{}, true);
    if (overflow)
        FaultLog().Line("message boxes dropped", "panel: more than " + std::to_string(kMaxBoxes) +
                                                     " message boxes wait; the oldest were withdrawn");
    // Shown outside the lock: an answer may arrive before present returns.
    if (!present(request)) Settle(request.id, ModalAnswer{}, false);
}

bool ModalBroker::Answer(std::uint64_t id, const ModalAnswer& answer) {
    {
        std::lock_guard lock(mutex);
        auto it = pending.find(id);
        if (it == pending.end()) return false;
        // A pick outside the offered files leaves the request pending, so it can still be
        // answered; a cancel needs no valid choice.
        const auto& choices = it->second.request.choices;
        if (answer.ok && it->second.request.kind == "open" &&
            std::find(choices.begin(), choices.end(), answer.choice) == choices.end())
            return false;
    }
    Settle(id, answer, true);
    return true;
}

// Whoever erases the entry runs its callback; a later caller finds no entry and returns, so `done`
// cannot run twice. `withdraw` is false when no page took the request.
void ModalBroker::Settle(std::uint64_t id, const ModalAnswer& answer, bool withdraw) {
    std::function<void(const ModalAnswer&)> done;
    std::function<void(std::uint64_t)> withdrawFromPages;
    {
        std::lock_guard lock(mutex);
        auto it = pending.find(id);
        if (it == pending.end()) return;
        done = std::move(it->second.done);
        pending.erase(it);
        if (withdraw) withdrawFromPages = presenter.withdraw;
    }
    if (withdrawFromPages) withdrawFromPages(id);
    done(answer);
}

void ModalBroker::CancelAll() {
    // Ids are copied first because Settle locks the same mutex and erases from the map.
    std::vector<std::uint64_t> ids;
    {
        std::lock_guard lock(mutex);
        for (auto& [id, entry] : pending) ids.push_back(id);
    }
    for (auto id : ids) Settle(id, ModalAnswer{}, true);
}

void ModalBroker::Shutdown() {
    {
        std::lock_guard lock(mutex);
        // Set before cancelling: AskAsync checks it under the mutex that guards its insert, so no
        // request can slip in after the ids are collected.
        closed = true;
    }
    CancelAll();
}

std::vector<ModalRequest> ModalBroker::Pending() const {
    std::lock_guard lock(mutex);
    std::vector<ModalRequest> out;
    for (auto& [id, entry] : pending) out.push_back(entry.request);
    return out;
}

}  // namespace platform
