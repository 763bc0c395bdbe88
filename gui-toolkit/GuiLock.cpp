#include "gui-toolkit/GuiLock.hpp"

#include <cassert>
#include <cstdio>
#include <cstdlib>

#include "platform/LockOrder.hpp"

namespace {

// A thread that would wait for the GUI lock while it holds a lock that comes
// after it breaks the program's one lock order (a deadlock waits for the
// first thread that takes the two the other way round). The test builds stop
// there, naming the fault, whether or not the wait would have blocked.
void CheckLockOrder() {
#ifdef VT_LOCK_ORDER_CHECK
    if (platform::HoldsLockAfterGui()) {
        std::fprintf(stderr, "lock order broken: the GUI lock is taken while a later lock (the setup lock) is held\n");
        std::abort();
    }
#endif
}

}  // namespace

GuiLock& GuiLock::Instance() {
    static GuiLock lock;
    return lock;
}

void GuiLock::lock() {
    const auto me = std::this_thread::get_id();
    std::unique_lock<std::mutex> guard(mutex);
    if (owner.load(std::memory_order_relaxed) == me) {
        ++depth;
        return;
    }
    CheckLockOrder();
    freed.wait(guard, [&] { return depth == 0; });
    owner.store(me, std::memory_order_relaxed);
    depth = 1;
}

bool GuiLock::try_lock() {
    const auto me = std::this_thread::get_id();
    std::lock_guard<std::mutex> guard(mutex);
    if (owner.load(std::memory_order_relaxed) == me) {
        ++depth;
        return true;
    }
    if (depth != 0) return false;
    owner.store(me, std::memory_order_relaxed);
    depth = 1;
    return true;
}

void GuiLock::unlock() {
    std::lock_guard<std::mutex> guard(mutex);
    assert(owner.load(std::memory_order_relaxed) == std::this_thread::get_id() && depth > 0);
    if (--depth == 0) {
        owner.store(std::thread::id(), std::memory_order_relaxed);
        freed.notify_one();
    }
}

int GuiLock::ReleaseAll() {
    std::lock_guard<std::mutex> guard(mutex);
    if (owner.load(std::memory_order_relaxed) != std::this_thread::get_id()) return 0;
    const int held = depth;
    depth = 0;
    owner.store(std::thread::id(), std::memory_order_relaxed);
    freed.notify_one();
    return held;
}

void GuiLock::Reacquire(int levels) {
    if (levels <= 0) return;
    CheckLockOrder();
    std::unique_lock<std::mutex> guard(mutex);
    freed.wait(guard, [&] { return depth == 0; });
    owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    depth = levels;
}
