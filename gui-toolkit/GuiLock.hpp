// The GUI lock: one recursive lock that serialises the object tree, the
// screen and all drawing. The presentation loop holds it while it dispatches
// a message, the device-window thread for its direct calls (close, size), and
// firmware threads around each call into the toolkit. It is always taken
// before the message queue's own (leaf) lock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class GuiLock {
public:
    static GuiLock& Instance();

    void lock();
    void unlock();
    bool try_lock();
    bool HeldByMe() const { return owner.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

    // Releases every recursion level the calling thread holds and returns how
    // many there were (0 when it holds none); Reacquire takes it back to that
    // depth. The queue's wait uses the pair so that a waiting loop, also a
    // nested modal one, never blocks the threads that would feed it.
    int ReleaseAll();
    void Reacquire(int depth);

private:
    std::mutex mutex;
    std::condition_variable freed;
    std::atomic<std::thread::id> owner{};
    int depth = 0;  // recursion levels of the owner; guarded by mutex
};

// Scoped holder of the GUI lock.
class GuiLockGuard {
public:
    GuiLockGuard() { GuiLock::Instance().lock(); }
    ~GuiLockGuard() { GuiLock::Instance().unlock(); }
    GuiLockGuard(const GuiLockGuard&) = delete;
    GuiLockGuard& operator=(const GuiLockGuard&) = delete;
};
