#include "framework/RtTimerManager.hpp"

#include <atomic>
#include <mutex>

#include "framework/rtframework.hpp"
#include "framework/rtthread.hpp"

namespace {

std::mutex instanceMutex;
RtTimerManager* instance = nullptr;
bool requested = false;
bool destroyed = false;
bool initialised = false;

// Equal due times go in insertion order (the difference of the sequence
// numbers, so their wrap-around keeps the order of neighbours).
bool Later(const RtTimeout* a, const RtTimeout* b) {
    if (a->GetDueTime() != b->GetDueTime()) return a->GetDueTime() > b->GetDueTime();
    return static_cast<int32_t>(a->GetSequence() - b->GetSequence()) > 0;
}

}  // namespace

// ---- RtHeap ---------------------------------------------------------------------------------

RtHeap::RtHeap(int32_t capacity) : capacity_(capacity), items_(new RtTimeout* [capacity > 1 ? capacity : 1] {}) {}

RtHeap::~RtHeap() { delete[] items_; }

void RtHeap::Insert(RtTimeout* timeout) {
    timeout->SetSequence(nextSequence_++);
    ++count_;
    SiftUp(count_, timeout);
}

void RtHeap::SiftUp(int32_t i, RtTimeout* x) {
    // Moves up only past a parent that is strictly later: equal due times keep their order.
    while (i > 1 && Later(items_[i / 2], x)) {
        items_[i] = items_[i / 2];
        i /= 2;
    }
    items_[i] = x;
}

void RtHeap::SiftDown(int32_t i, RtTimeout* x) {
    for (;;) {
        const int32_t left = 2 * i;
        if (left > count_) {
            break;
        }
        int32_t child = left;
        if (left + 1 <= count_ && Later(items_[left], items_[left + 1])) {
            child = left + 1;
        }
        if (!Later(x, items_[child])) {
            break;
        }
        items_[i] = items_[child];
        i = child;
    }
    items_[i] = x;
}

RtTimeout* RtHeap::RemoveTop() { return RemoveAt(1); }

RtTimeout* RtHeap::RemoveAt(int32_t i) {
    if (i < 1 || i > count_) {
        return nullptr;
    }
    RtTimeout* removed = items_[i];
    RtTimeout* last = items_[count_];
    items_[count_] = nullptr;
    --count_;
    if (i <= count_) {
        if (i == 1 || Later(last, items_[i / 2])) {
            SiftDown(i, last);
        } else {
            SiftUp(i, last);
        }
    }
    return removed;
}

// ---- Instance ---------------------------------------------------------------------------------

RtTimerManager* RtTimerManager::Instance(uint32_t tickMs, int32_t maxTimeouts, bool realTime, bool create) {
    std::lock_guard lock(instanceMutex);
    if (destroyed || (!requested && !create)) {
        return nullptr;
    }
    requested = true;
    if (instance == nullptr) {
        instance = new RtTimerManager(tickMs, maxTimeouts, realTime);
        // Fill the pool's first block: from now on it holds maxTimeouts slots.
        delete new RtTimeout;
    }
    return instance;
}

RtTimerManager* RtTimerManager::InitInstance(uint32_t tickMs, int32_t maxTimeouts, bool realTime) {
    {
        std::lock_guard lock(instanceMutex);
        if (initialised) {
            return nullptr;
        }
        initialised = true;
    }
    RtTimerManager* manager = Instance(tickMs, maxTimeouts, realTime, true);
    if (manager != nullptr && !manager->Start()) {
        return nullptr;
    }
    return manager;
}

RtTimerManager* RtTimerManager::GetInstance() {
    std::lock_guard lock(instanceMutex);
    return destroyed ? nullptr : instance;
}

void RtTimerManager::DestroyInstance() {
    RtTimerManager* manager;
    {
        std::lock_guard lock(instanceMutex);
        manager = instance;
        destroyed = true;
    }
    // Retired, not deleted: a framework thread that looked the manager up just
    // before may still be arming or cancelling a timeout through it.
    if (manager != nullptr) {
        manager->Retire();
    }
}

RtTimerManager::RtTimerManager(uint32_t tickMs, int32_t maxTimeouts, bool realTime)
    : tick_(tickMs), realTime_(realTime ? 1 : 0), heap_(maxTimeouts + 1) {
    RtTimeout::GetPool().SetBlockSize(maxTimeouts);
}

void RtTimerManager::Retire() {
    delete timer_;  // stops the timer thread; not under our lock, the callback takes it
    timer_ = nullptr;
    if (mutex_ == nullptr) {
        retired_ = true;
        return;
    }
    Lock();
    retired_ = true;
    while (RtTimeout* timeout = heap_.RemoveTop()) {
        delete timeout;
    }
    Unlock();
}

bool RtTimerManager::Start() {
    if (mutex_ == nullptr) {
        mutex_ = OsFactory::Instance()->CreateMutex();
    }
    busyThreads_ = 0;
    RtOSFactory* factory = RtGetOSFactoryHook();
    if (factory == nullptr) {
        factory = OsFactory::Instance();
    }
    // Only the real-time clock is built; a clock that jumps from timeout to timeout is not needed.
    timer_ = factory->CreateTimer(tick_, &RtTimerManager::TimerCallback, this);
    return timer_ != nullptr;
}

// ---- Set, cancel ------------------------------------------------------------------------------

bool RtTimerManager::Set(RtTimeout* timeout) {
    if (timeout == nullptr) {
        return false;
    }
    Lock();
    timeout->SetDueTime(now_ + timeout->GetDelay());
    const bool accepted = !retired_ && heap_.GetCount() + 1 < heap_.GetCapacity();
    if (accepted) {
        heap_.Insert(timeout);
    } else if (!retired_) {
        RtPrintError("\n\nHeap overflow\n\n");
    }
    Unlock();
    return accepted;
}

namespace {

struct QueuedCancel {
    RtReactive* reactive;
    int16_t timeoutId;
    bool all;
    bool marked;
};

void MarkQueuedTimeout(void*& message, void* raw) {
    auto* request = static_cast<QueuedCancel*>(raw);
    auto* event = static_cast<RtEvent*>(message);
    if (request->marked || event->GetId() != kRtTimeoutEventId || event->IsCancelled() ||
        event->GetDestination() != request->reactive) {
        return;
    }
    auto* timeout = static_cast<RtTimeout*>(event);
    if (request->all || timeout->GetTimeoutId() == static_cast<uint16_t>(request->timeoutId)) {
        timeout->Cancel();
        request->marked = !request->all;  // one per call, all with -4
    }
}

}  // namespace

void RtTimerManager::Cancel(int16_t timeoutId, RtReactive* reactive) {
    if (reactive == nullptr) {
        return;
    }
    Lock();
    RtThread* thread = reactive->GetThread();
    // The timeout being consumed can only be the caller's own: the current
    // event is read only on the thread that consumes it.
    RtTimeout* current = nullptr;
    if (thread != nullptr && thread->IsCurrentThread()) {
        RtEvent* event = reactive->GetCurrentEvent();
        if (event != nullptr && event->GetId() == kRtTimeoutEventId) {
            current = static_cast<RtTimeout*>(event);
        }
    }
    const bool all = timeoutId == kRtAllTimeoutsId;
    bool done = false;
    if (all) {
        for (int32_t i = 1; i <= heap_.GetCount();) {
            if (heap_[i]->GetDestination() == reactive) {
                delete heap_.RemoveAt(i);
                i = 1;  // the heap was reordered
            } else {
                ++i;
            }
        }
    } else if (current != nullptr && current->GetTimeoutId() == static_cast<uint16_t>(timeoutId)) {
        current->Cancel();
        done = true;
    } else {
        for (int32_t i = 1; i <= heap_.GetCount(); ++i) {
            RtTimeout* timeout = heap_[i];
            if (timeout->GetDestination() == reactive &&
                (timeout->GetTimeoutId() == static_cast<uint16_t>(timeoutId) ||
                 timeout->GetTimeoutId() == static_cast<uint16_t>(kRtAllTimeoutsId))) {
                delete heap_.RemoveAt(i);
                done = true;
                break;
            }
        }
    }
    // A timeout that has already left the heap for the queue is marked, so it is not delivered.
    if (!done && thread != nullptr) {
        if (RtOSMessageQueue* queue = thread->GetEventQueue()->GetOSQueue()) {
            QueuedCancel request{reactive, timeoutId, all, false};
            queue->VisitLocked(&MarkQueuedTimeout, &request);
        }
    }
    Unlock();
}

// ---- Tick ---------------------------------------------------------------------------------------

void RtTimerManager::TimerCallback(void* manager) { static_cast<RtTimerManager*>(manager)->Tick(); }

void RtTimerManager::Tick() {
    Lock();
    if (realTime_ != 0) {
        now_ += tick_;
    }
    Unlock();
    PostDueTimeouts();
}

void RtTimerManager::AdvanceToNextTimeout() {
    Lock();
    if (!heap_.IsEmpty()) {
        now_ = heap_.Top()->GetDueTime();
    }
    Unlock();
    PostDueTimeouts();
}

void RtTimerManager::PostDueTimeouts() {
    Lock();
    while (!heap_.IsEmpty() && heap_.Top()->GetDueTime() <= now_) {
        RtTimeout* timeout = heap_.RemoveTop();
        if (timeout->IsCancelled()) {
            delete timeout;
        } else {
            ActionWithParams(timeout);
        }
    }
    if (now_ >= 0x80000000u) {
        RebaseTime();
    }
    Unlock();
}

void RtTimerManager::RebaseTime() {
    // Every pending due time is later than now, so all lose the same 2^31 ms and keep their order.
    for (int32_t i = 1; i <= heap_.GetCount(); ++i) {
        heap_[i]->SetDueTime(heap_[i]->GetDueTime() & 0x7FFFFFFFu);
    }
    now_ &= 0x7FFFFFFFu;
}

void RtTimerManager::Action(RtTimeout* timeout) {
    RtReactive* destination = timeout->GetDestination();
    if (destination == nullptr) {
        delete timeout;
        return;
    }
    const RtOSEventGenerationParams params(static_cast<void*>(this));
    if (!destination->GenerateEvent(timeout, params)) {
        delete timeout;  // the destination is being destroyed: not delivered
    }
}

uint32_t RtTimerManager::GetNow() {
    Lock();
    const uint32_t now = now_;
    Unlock();
    return now;
}

int32_t RtTimerManager::GetPendingCount() {
    Lock();
    const int32_t count = heap_.GetCount();
    Unlock();
    return count;
}
