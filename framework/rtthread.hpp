// Active threads: `RtThread` owns one OS thread, one event queue and one
// guard. Its loop takes the events out of the queue one at a time, in the
// order they were put, and hands each to its destination reactive object.
// An active firmware class derives from RtThread and binds its reactive part
// to itself (`RtReactive::SetThreadWrapper` with true).
//
// Ending: `EndDispatching` stops dispatching at once; the loop then drains
// the queue (events are destroyed unseen) and ends. Deleting an active
// object ends its thread cooperatively before any destructor runs: from
// another thread, the deletion waits for the current event to finish and
// joins the thread; from inside its own event handling, the deletion happens
// right after the handler returns.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>

#include "framework/osport.hpp"
#include "framework/rtcontainers.hpp"
#include "framework/rtreactive.hpp"

// Forwards to the thread's OS message queue.
class RtEventQueue {
public:
    RtEventQueue() = default;
    RtEventQueue(const RtEventQueue&) = delete;
    RtEventQueue& operator=(const RtEventQueue&) = delete;
    virtual ~RtEventQueue();
    virtual RtEvent* Get();
    virtual void GetMessageList(RtList<void*>& list);
    virtual void* GetOsHandle();
    virtual bool IsEmpty();
    virtual bool IsFull();
    virtual void Pend();
    virtual bool Put(RtEvent* event);
    virtual bool PutWithParams(RtEvent* event, const IRtEventGenerationParams& params);

    RtOSMessageQueue* GetOSQueue() const { return queue_; }
    void SetOSQueue(RtOSMessageQueue* queue) { queue_ = queue; }
    void DeleteOSQueue();

private:
    RtOSMessageQueue* queue_ = nullptr;
};

class IRtActive {
public:
    virtual ~IRtActive() = default;
    virtual void EndDispatching() = 0;
    virtual bool Queue(RtEvent* event, const IRtEventGenerationParams& params) = 0;
    virtual void Start(bool fork) = 0;
    virtual int Dispatch(RtEvent* event) = 0;
};

class RtThread : public IRtActive {
public:
    // A new thread, created suspended until Start.
    RtThread(const char* name, int32_t priority = 0, uint32_t stackSize = 0, int32_t queueSize = 100,
             bool growable = true);
    // With wrapCurrent: a thread object that stands for the calling thread.
    explicit RtThread(bool wrapCurrent = false);
    RtThread(const RtThread&) = delete;
    RtThread& operator=(const RtThread&) = delete;
    // Runs after EndThread (see operator delete); frees the queue, guard and OS thread object.
    ~RtThread() override;

    // `delete` of an active object: ends its thread (EndThread) before the
    // destructors run. On the object's own thread while it handles an event
    // the deletion is deferred until the handler has returned.
    static void operator delete(RtThread* object, std::destroying_delete_t);

    // 1 ..
    void EndDispatching() override;
    bool Queue(RtEvent* event, const IRtEventGenerationParams& params) override;
    void Start(bool fork) override;
    int Dispatch(RtEvent* event) override;
    virtual uint8_t GetDeleteOnEnd() const { return deleteOnEnd_.load(std::memory_order_acquire); }
    virtual void CancelEventWithParams(RtEvent* event) { CancelEvent(event); }
    virtual void CancelEventsWithParams(RtReactive* reactive) { CancelEvents(reactive); }
    virtual void CancelEvent(RtEvent* event);
    virtual void CancelEvents(RtReactive* reactive);
    virtual void OnLoopEnded();
    virtual RtEventQueue* GetEventQueue() { return &queue_; }
    virtual bool QueueWithFlag(RtEvent* event, bool fromInterrupt);
    // Arms a timeout with that id for the reactive; nothing when the pool has none.
    virtual void ScheduleTimeout(uint32_t delayMs, uint16_t timeoutId, RtReactive* reactive, uint32_t ignored = 0);
    virtual void StartWithFlag(int32_t fork);
    virtual void CancelTimeout(uint16_t timeoutId, RtReactive* reactive);
    virtual void Cleanup();
    virtual int Execute();

    // The explicit teardown step: ends dispatching, waits (bounded) until the
    // loop has ended and joins the OS thread. True when the thread is gone
    // (or never ran); false when it did not end in time (stderr message).
    // Called by operator delete; an owner that embeds an RtThread by value
    // calls it before destroying the members the thread's objects use.
    bool EndThread();

    static void ThreadEntry(void* thread);
    bool ShouldDispatch(RtEvent* event);
    static bool IsFrameworkEndEvent(const RtEvent* event);
    RtProtected* GetGuard() { return &guard_; }
    void SetDeleteOnEnd(uint8_t flag) { deleteOnEnd_.store(flag, std::memory_order_release); }
    void SetPriority(int32_t priority);
    int32_t GetPriority() const { return priority_; }
    RtOSThread* GetOSThread() const { return osThread_.load(std::memory_order_acquire); }
    void SetOSThread(RtOSThread* thread) { osThread_.store(thread, std::memory_order_release); }
    // The id of the OS thread (0 when it has none).
    uint32_t GetOsHandle() const;
    const char* GetName() const { return name_; }
    bool IsDispatching() const { return dispatching_.load(std::memory_order_acquire) != 0; }
    // True on the thread that runs this object's loop.
    bool IsCurrentThread() const;
    // The reactive part of an active class (bound with active instance true).
    RtReactive* GetActiveReactive() const { return activeReactive_; }
    void SetActiveReactive(RtReactive* reactive) { activeReactive_ = reactive; }

    // Bounded wait of EndThread for the loop to end (milliseconds).
    static constexpr uint32_t kEndWaitMs = 10000;

protected:
    void InitThread(bool wrapCurrent, const char* name, uint32_t stackSize, int32_t queueSize, bool growable);
    // Destroys (per flag) every event still queued; the thread must not run.
    void DrainQueue();
    // Installs a new OS thread object and returns the previous one.
    RtOSThread* ReplaceOSThread(RtOSThread* thread) { return osThread_.exchange(thread); }

private:
    friend class RtMainThread;
    friend void RtShutdown();

    enum class Life : uint8_t { Running, EndingItself, EndedItself, EndedFromOutside };

    void EndLoopBeforeShutdown();
    // The loop ended by itself and the thread is finishing on its own.
    bool IsEndingItself();
    void DestroyNow();

    std::atomic<uint8_t> deleteOnEnd_{1};
    uint8_t lockEachEvent_ = 0;
    uint8_t running_ = 1;
    std::atomic<uint8_t> dispatching_{1};
    RtEndThreadEvent endEvent_;
    uint8_t endSeen_ = 0;
    RtProtected guard_;
    RtEventQueue queue_;
    // Replaced once by RtMainThread::Start while other threads may read it.
    std::atomic<RtOSThread*> osThread_{nullptr};
    int32_t priority_ = 0;
    char name_[32] = {};
    RtReactive* activeReactive_ = nullptr;
    // Refuses puts once the loop has ended for good (nobody would take them).
    std::atomic<bool> closed_{false};

    // Hand-over between the loop's own end and an outside EndThread.
    std::mutex lifeMutex_;
    std::condition_variable lifeChanged_;
    Life life_ = Life::Running;
    bool loopEnded_ = false;
    bool outsideEnd_ = false;
    bool endThreadDone_ = false;
    // Set on the own thread only: the loop is running a handler / a deletion waits for its return.
    bool inLoop_ = false;
    bool deletePending_ = false;
};
