#pragma once
// Holds a thread at a point the test chooses while the test acts, then lets
// it go on. The two sides meet only over relaxed flags, which order nothing:
// what the held thread wrote before the hold, what the test writes while it
// is held and what the held thread writes after it stay unordered for
// ThreadSanitizer. An unsynchronised pair among them is therefore reported in
// every run, not only when the scheduler happens to interleave the threads.

#include <atomic>
#include <chrono>
#include <thread>

class UnorderedHold {
public:
    UnorderedHold() = default;
    UnorderedHold(const UnorderedHold&) = delete;
    UnorderedHold& operator=(const UnorderedHold&) = delete;
    ~UnorderedHold() { Release(); }

    // The test: the next Hold() holds its thread.
    void Arm() { armed.store(true, std::memory_order_relaxed); }
    // The held thread, at the chosen point: waits there once armed, until released.
    void Hold() {
        if (!armed.exchange(false, std::memory_order_relaxed)) return;
        held.store(true, std::memory_order_relaxed);
        while (!released.load(std::memory_order_relaxed)) std::this_thread::yield();
    }
    // The test: true once a thread is held (false after the limit).
    bool WaitHeld(std::chrono::seconds limit = std::chrono::seconds(10)) const {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!held.load(std::memory_order_relaxed)) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::yield();
        }
        return true;
    }
    void Release() { released.store(true, std::memory_order_relaxed); }

private:
    std::atomic<bool> armed{false};
    std::atomic<bool> held{false};
    std::atomic<bool> released{false};
};
