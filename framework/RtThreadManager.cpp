/*
 * Keeps a guarded list of threads and wakes a thread by queueing a shared event to it. Instance
 * creates the manager on demand, GetInstance only looks, and after DestroyInstance both return
 * null for good. instanceMutex covers creation and destruction, while guard_ covers the list.
 */
#include "framework/RtThreadManager.hpp"

#include <atomic>
#include <mutex>

#include "framework/rtthread.hpp"

namespace {
std::mutex instanceMutex;
std::atomic<RtThreadManager*> instance{nullptr};
bool destroyed = false;
}  // namespace

RtThreadManager::RtThreadManager() = default;

RtThreadManager::~RtThreadManager() {
    RtResourceGuard guard(&guard_);
    threads_.RemoveAll();
}

RtThreadManager* RtThreadManager::Instance() {
    // Fast path without the mutex: the acquire pairs with the release store below, so the caller
    // sees a fully built manager.
    if (RtThreadManager* manager = instance.load(std::memory_order_acquire)) {
        return manager;
    }
    std::lock_guard lock(instanceMutex);
    if (destroyed) {
        return nullptr;
    }
    // Checked again under the mutex, as another thread may have built the manager since the first
    // look.
    if (instance.load() == nullptr) {
        instance.store(new RtThreadManager, std::memory_order_release);
    }
    return instance.load();
}

RtThreadManager* RtThreadManager::GetInstance() { return instance.load(std::memory_order_acquire); }

void RtThreadManager::DestroyInstance() {
    std::lock_guard lock(instanceMutex);
    destroyed = true;
    // The pointer is nulled before the delete runs, so GetInstance already returns null during the
    // destructor.
    delete instance.exchange(nullptr);
}

void RtThreadManager::WakeThread(RtThread* thread) {
    if (thread == nullptr) {
        return;
    }
    // Shared by every wake-up and never deleted; the loop finds no destination and leaves it alone.
    static RtEvent* const wakeUp = [] {
        auto* event = new RtEvent(kRtWakeUpEventId);
        event->SetDeleteAfterConsume(0);
        event->SetFrameworkMarker();
        return event;
    }();
    const RtOSEventGenerationParams params;
    thread->Queue(wakeUp, params);
}

void RtThreadManager::AddThread(RtThread* thread) {
    RtResourceGuard guard(&guard_);
    if (threads_.Find(thread) == nullptr) {
        threads_.Append(thread);
    }
}

void RtThreadManager::RemoveThread(RtThread* thread) {
    RtResourceGuard guard(&guard_);
    threads_.Remove(thread);
}

bool RtThreadManager::Contains(RtThread* thread) {
    RtResourceGuard guard(&guard_);
    return threads_.Find(thread) != nullptr;
}

int32_t RtThreadManager::GetCount() {
    RtResourceGuard guard(&guard_);
    return threads_.GetCount();
}

void RtThreadManager::CopyThreads(RtList<RtThread*>& list) {
    RtResourceGuard guard(&guard_);
    // Old entries of the caller's list go first; the copy can then be walked without holding the
    // guard.
    list.RemoveAll();
    for (RtIterator<RtThread*> it(threads_); it.IsValid(); it.Next()) {
        list.Append(it.Current());
    }
}
