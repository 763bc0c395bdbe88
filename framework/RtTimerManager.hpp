// The one timer manager: pending timeouts in a heap ordered by due time, and
// a timer thread that advances the framework clock by one tick per period and
// sends every timeout that has fallen due into its destination's queue.
#pragma once

#include <cstdint>

#include "framework/RtTimeout.hpp"
#include "framework/osport.hpp"

class RtReactive;

class IRtAnimTimerManager {
public:
    virtual ~IRtAnimTimerManager() = default;
    virtual void AdvanceToNextTimeout() = 0;
    virtual uint32_t GetNow() = 0;
    virtual void ClearFlag() = 0;
    virtual void SetFlag() = 0;
};

// Binary heap of pending timeouts, used from index 1, earliest due at 1.
class RtHeap {
public:
    explicit RtHeap(int32_t capacity);
    RtHeap(const RtHeap&) = delete;
    RtHeap& operator=(const RtHeap&) = delete;
    ~RtHeap();

    int32_t GetCount() const { return count_; }
    int32_t GetCapacity() const { return capacity_; }
    bool IsEmpty() const { return count_ == 0; }
    // Element i, valid for 1 <= i <= count; otherwise null.
    RtTimeout* operator[](int32_t i) const { return (i >= 1 && i <= count_) ? items_[i] : nullptr; }
    RtTimeout* Top() const { return (*this)[1]; }
    // Caller checks for room (count + 1 < capacity).
    void Insert(RtTimeout* timeout);
    RtTimeout* RemoveTop();
    RtTimeout* RemoveAt(int32_t i);
    void SiftDown(int32_t i, RtTimeout* x);
    void SiftUp(int32_t i, RtTimeout* x);

private:
    int32_t count_ = 0;
    int32_t capacity_;
    RtTimeout** items_;
    uint32_t nextSequence_ = 0;
};

class RtTimerManager final : public IRtAnimTimerManager {
public:
    // The instance: null after destruction, or when never requested and create is false.
    static RtTimerManager* Instance(uint32_t tickMs, int32_t maxTimeouts, bool realTime, bool create);
    // Builds and starts the manager on the first call; later calls return null.
    static RtTimerManager* InitInstance(uint32_t tickMs, int32_t maxTimeouts, bool realTime);
    static RtTimerManager* GetInstance();
    // Program end: stops the timer thread and destroys the pending timeouts.
    // The manager itself stays (GetInstance gives null from now on): a thread
    // that still holds it is refused by Set and finds nothing to cancel.
    static void DestroyInstance();

    void AdvanceToNextTimeout() override;
    uint32_t GetNow() override;
    void ClearFlag() override {}
    void SetFlag() override {}
    // Creates the lock and the timer (through the OS factory hook when one was installed).
    virtual bool Start();
    virtual void Action(RtTimeout* timeout);
    virtual void ActionWithParams(RtTimeout* timeout) { Action(timeout); }

    // True when accepted; on a full heap prints "\n\nHeap overflow\n\n" and
    // returns false. False without a text once the manager has been retired.
    bool Set(RtTimeout* timeout);
    // Removes (or, when it is being consumed or already queued, marks) one
    // timeout of the reactive with that id; -4 removes all of its timeouts.
    void Cancel(int16_t timeoutId, RtReactive* reactive);
    // One timer period: advance the clock, then send the due timeouts.
    void Tick();
    static void TimerCallback(void* manager);

    uint32_t GetTick() const { return tick_; }
    int32_t GetPendingCount();
    bool HasTimer() const { return timer_ != nullptr; }

private:
    RtTimerManager(uint32_t tickMs, int32_t maxTimeouts, bool realTime);
    // Never called: the manager is retired at program end, not deleted.
    ~RtTimerManager() override = default;
    void Retire();
    void PostDueTimeouts();
    void RebaseTime();
    void Lock() { mutex_->Lock(); }
    void Unlock() { mutex_->Unlock(); }

    uint32_t now_ = 0;
    uint32_t tick_;
    uint32_t busyThreads_ = 0;
    uint8_t realTime_;
    bool retired_ = false;  // under the lock
    RtOSMutex* mutex_ = nullptr;
    RtOSTimer* timer_ = nullptr;
    RtHeap heap_;
};
