/*
 * Runs posted tasks and periodic timers one at a time on the thread that pumps. One mutex guards
 * the queue, the timers and the flags, and each change to them from outside notifies the condition
 * variable so that a waiting PumpOne looks again. PumpOne and RunPending both work through
 * RunOneLocked, which gives up the lock while a task or handler runs, so that code may post,
 * change timers or pump again.
 */
#include "platform/ShellQueue.hpp"

#include <atomic>
#include <optional>

namespace platform {

ShellQueue::ShellQueue(const Clock& clock) : clock(clock) {}

void ShellQueue::Post(Task task) {
    std::lock_guard lock(mutex);
    posted.push_back(std::move(task));
    changed.notify_all();
}

void ShellQueue::Wake() {
    std::lock_guard lock(mutex);
    woken = true;
    changed.notify_all();
}

void ShellQueue::Quit() {
    std::lock_guard lock(mutex);
    quit = true;
    changed.notify_all();
}

bool ShellQueue::QuitRequested() const {
    std::lock_guard lock(mutex);
    return quit;
}

ShellQueue::TimerId ShellQueue::AddTimer(std::chrono::milliseconds interval, Task onTimer, bool enabled) {
    std::lock_guard lock(mutex);
    TimerId id = nextTimer++;
    // The due time is set even for a disabled timer; EnableTimer sets a fresh one when it is
    // switched on.
    timers[id] = Timer{interval, std::move(onTimer), enabled, false, clock.Now() + interval};
    changed.notify_all();
    return id;
}

void ShellQueue::EnableTimer(TimerId timer, bool enabled) {
    std::lock_guard lock(mutex);
    auto it = timers.find(timer);
    if (it == timers.end()) return;
    if (enabled) it->second.due = clock.Now() + it->second.interval;
    it->second.enabled = enabled;
    changed.notify_all();
}

void ShellQueue::SetInterval(TimerId timer, std::chrono::milliseconds interval) {
    std::lock_guard lock(mutex);
    auto it = timers.find(timer);
    if (it == timers.end()) return;
    it->second.interval = interval;
    // The new interval counts from now, and the notification lets a waiting pump work out its
    // deadline again.
    it->second.due = clock.Now() + interval;
    changed.notify_all();
}

bool ShellQueue::TimerEnabled(TimerId timer) const {
    std::lock_guard lock(mutex);
    auto it = timers.find(timer);
    return it != timers.end() && it->second.enabled;
}

// Runs one posted task or one due timer; the lock is released around it.
bool ShellQueue::RunOneLocked(std::unique_lock<std::mutex>& lock) {
    // Posted tasks go before timers: a due timer fires only when no task is waiting.
    if (!posted.empty()) {
        Task task = std::move(posted.front());
        posted.pop_front();
        lock.unlock();
        task();
        lock.lock();
        return true;
    }
    const auto now = clock.Now();
    for (auto& [id, timer] : timers) {
        if (!timer.enabled || timer.running || timer.due > now) continue;
        // Counted from now, not from the old due time, so a late timer fires once instead of
        // catching up. With interval 10 and due time 100, a run at 135 makes the next one 145.
        timer.due = now + timer.interval;
        timer.running = true;
        // Handler and id are copied while the lock is held, and the entry is looked up again
        // afterwards, because other threads may change the timers meanwhile.
        Task handler = timer.onTimer;
        const TimerId runningId = id;
        lock.unlock();
        handler();
        lock.lock();
        auto it = timers.find(runningId);
        if (it != timers.end()) it->second.running = false;
        return true;
    }
    return false;
}

bool ShellQueue::PumpOne() {
    std::unique_lock lock(mutex);
    for (;;) {
        if (quit) return false;
        // The task itself may have called Quit, so the flag is read again after it.
        if (RunOneLocked(lock)) return !quit;
        if (woken) {
            woken = false;
            return true;
        }
        std::optional<Clock::time_point> next;
        // A running timer is skipped here as in RunOneLocked; otherwise a nested pump would keep
        // waking for a past due time it cannot serve.
        for (auto& [id, timer] : timers)
            if (timer.enabled && !timer.running && (!next || timer.due < *next)) next = timer.due;
        // When the clock is not real its due times cannot limit a real wait, so only a
        // notification ends it.
        if (next && clock.IsReal())
            changed.wait_until(lock, *next);
        else
            changed.wait(lock);
    }
}

bool ShellQueue::RunPending() {
    std::unique_lock lock(mutex);
    while (!quit && RunOneLocked(lock)) {
    }
    // This pass has served the wake-up, so the next PumpOne does not return early for it.
    woken = false;
    return !quit;
}

namespace {
// Not owned. The release store pairs with the acquire load, so a thread that gets the pointer also
// sees the queue fully set up.
std::atomic<ShellQueue*> mainQueue{nullptr};
}

void SetMainShellQueue(ShellQueue* queue) { mainQueue.store(queue, std::memory_order_release); }
ShellQueue* MainShellQueue() { return mainQueue.load(std::memory_order_acquire); }

void ShellQueue::Run() {
    while (PumpOne()) {
    }
}

}  // namespace platform
