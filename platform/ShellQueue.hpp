#pragma once
// The main thread's event queue: everything the shell does runs as an event
// of this queue (page commands, timers, hand-overs from firmware threads).
// Other threads only post. The queue is re-entrant: an event may pump the
// queue itself (the device GUI's loop does, for as long as the GUI runs).
// Timers are entries with due times, not threads.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "platform/Clock.hpp"

namespace platform {

class ShellQueue {
public:
    using Task = std::function<void()>;
    using TimerId = std::uint32_t;

    explicit ShellQueue(const Clock& clock = SteadyClock());
    ShellQueue(const ShellQueue&) = delete;
    ShellQueue& operator=(const ShellQueue&) = delete;

    // Any thread.
    void Post(Task task);
    // Makes a waiting PumpOne return (a push into another queue that the
    // main thread also serves, e.g. the device GUI's).
    void Wake();
    // Asks the loop to end: Run returns, nested pumps report the end.
    void Quit();
    bool QuitRequested() const;

    // Periodic timers. Any thread; handlers run on the queue's thread. A
    // timer does not fire again while its own handler runs (a nested pump
    // inside it). Enabling (again) starts a full interval.
    TimerId AddTimer(std::chrono::milliseconds interval, Task onTimer, bool enabled = false);
    void EnableTimer(TimerId timer, bool enabled);
    void SetInterval(TimerId timer, std::chrono::milliseconds interval);
    bool TimerEnabled(TimerId timer) const;

    // Queue thread only. Runs one posted event or one due timer, waiting
    // when there is none; returns after a Wake too. False once Quit was
    // asked for.
    bool PumpOne();
    // Runs what is due now without waiting; false once Quit was asked for.
    bool RunPending();
    // Pumps until Quit.
    void Run();

private:
    struct Timer {
        std::chrono::milliseconds interval{};
        Task onTimer;
        bool enabled = false;
        bool running = false;
        Clock::time_point due{};
    };
    bool RunOneLocked(std::unique_lock<std::mutex>& lock);

    const Clock& clock;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<Task> posted;          // guarded by mutex
    std::map<TimerId, Timer> timers;  // guarded by mutex
    TimerId nextTimer = 1;
    bool woken = false;
    bool quit = false;
};

// The main thread's queue, for code that must pump it from inside (the
// device GUI's wait while its own queue is empty). Set by the program.
void SetMainShellQueue(ShellQueue* queue);
ShellQueue* MainShellQueue();

}  // namespace platform
