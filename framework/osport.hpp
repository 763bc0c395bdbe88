// Operating-system adapter of the execution framework. The framework reaches
// threads, mutexes, semaphores, event flags, periodic timers and message
// queues only through the abstract factory `RtOSFactory` and the six object
// kinds below; `OsFactory` and the Os classes implement them on the C++
// standard library (std::thread with a start gate, re-entrant mutexes,
// condition variables).
//
// Threads are never ended from outside: a framework thread ends by leaving
// its event loop, and whoever owns it joins it. A thread that ends by itself
// hands its handle to the handle closer, which joins it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "framework/rtcontainers.hpp"

class IRtEventGenerationParams;

using RtThreadFunction = void (*)(void*);
using RtTimerCallback = void (*)(void*);

// Joinable OS thread as handed around by the framework (the "handle"): the
// creator, the handle closer and `OsFactory::WaitThreadEnd` own it in turn.
class OsThreadHandle;
using RtOsThreadHandle = OsThreadHandle*;

// End callback of a thread (`OsThread::GetEndCallback`).
using RtThreadEndFunction = void (*)(RtOsThreadHandle);

class RtOSMutex {
public:
    virtual ~RtOSMutex() = default;
    virtual void Free() { Unlock(); }
    virtual void* GetOsHandle() = 0;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
};

class RtOSSemaphore {
public:
    virtual ~RtOSSemaphore() = default;
    virtual void* GetOsHandle() = 0;
    virtual void Signal() = 0;
    // Negative milliseconds wait without limit; true when the semaphore was obtained.
    virtual bool Wait(int32_t ms) = 0;
};

class RtOSEventFlag {
public:
    static constexpr int kSignalled = 0;
    static constexpr int kTimedOut = 258;

    virtual ~RtOSEventFlag() = default;
    virtual void* GetOsHandle() = 0;
    virtual void Reset() = 0;
    virtual void Signal() = 0;
    // -1 waits without limit; kSignalled or kTimedOut.
    virtual int Wait(int32_t ms) = 0;
};

class RtOSTimer {
public:
    virtual ~RtOSTimer() = default;
    virtual void* GetOsHandle() = 0;
};

class RtOSThread {
public:
    virtual ~RtOSThread() = default;
    virtual void Reserved1() {}
    virtual void Reserved2() {}
    virtual bool IsCurrentThread();
    virtual uint32_t GetOsThreadId() = 0;
    // Writes the handle (null once handed on) and returns the thread id.
    virtual uint32_t GetOsHandle(RtOsThreadHandle* handle) = 0;
    // How to end the thread. With own = true the handle leaves this object
    // for the handle closer; the function then finishes the hand-over.
    virtual void GetEndCallback(RtThreadEndFunction* function, RtOsThreadHandle* handle, bool own) = 0;
    virtual void Reserved7() {}
    virtual void Resume() = 0;
    virtual void SetEndOnDestroy(uint8_t flag) = 0;
    virtual void SetPriority(int32_t priority) = 0;
    virtual void Start() = 0;
    virtual void Suspend() = 0;
};

class RtOSMessageQueue {
public:
    virtual ~RtOSMessageQueue() = default;
    virtual void* Get() = 0;
    // Fills the list with the queued messages, newest first (cleared first).
    virtual void GetMessageList(RtList<void*>& list) = 0;
    virtual void* GetOsHandle() { return nullptr; }
    virtual bool IsEmpty() = 0;
    virtual bool IsFull() = 0;
    virtual void Pend() = 0;
    virtual bool Put(void* message, uint8_t fromInterrupt) = 0;
    bool PutWithParams(void* message, const IRtEventGenerationParams* params);
    virtual void SetOwnerThread(uint32_t /*threadId*/) {}
    // Calls visit(message, context) for every queued message, oldest first,
    // under the queue's lock, so that it may mark (or replace) messages that
    // the owning thread has not taken yet.
    virtual void VisitLocked(void (*visit)(void*& message, void* context), void* context) = 0;
};

class RtOSFactory {
public:
    virtual ~RtOSFactory() = default;
    virtual void* ReservedOperation() { return nullptr; }
    virtual RtOSEventFlag* CreateEventFlag() = 0;
    virtual RtOSTimer* CreateIdleTimer(RtTimerCallback callback, void* parameter) = 0;
    virtual RtOSMessageQueue* CreateOSMessageQueue(bool growable, int32_t size) = 0;
    virtual RtOSMutex* CreateMutex() = 0;
    virtual RtOSSemaphore* CreateSemaphore(int ignored, int32_t initialCount, int32_t maximumCount,
                                           const char* name) = 0;
    // Created suspended; null when the operating system refuses the thread.
    virtual RtOSThread* CreateOSThread(RtThreadFunction entry, void* parameter, const char* name,
                                       uint32_t stackSize) = 0;
    // Periodic timer, running at once; null when its thread cannot be made.
    virtual RtOSTimer* CreateTimer(uint32_t periodMs, RtTimerCallback callback, void* parameter) = 0;
    virtual RtOSThread* CreateWrapperThread(uint32_t threadId) = 0;
    virtual void Delay(uint32_t ms) = 0;
    virtual uint32_t GetCurrentThreadId() = 0;
    // True when the thread ended within the time; the handle is then joined and freed.
    virtual bool WaitThreadEnd(RtOsThreadHandle handle, uint32_t ms) = 0;
};

// ---- Implementation on the C++ standard library ----------------------------

class OsMutex final : public RtOSMutex {
public:
    void* GetOsHandle() override { return &mutex_; }
    void Lock() override { mutex_.lock(); }
    void Unlock() override { mutex_.unlock(); }

private:
    std::recursive_mutex mutex_;
};

class OsSemaphore final : public RtOSSemaphore {
public:
    OsSemaphore(int32_t initialCount, int32_t maximumCount);
    void* GetOsHandle() override { return this; }
    void Signal() override;
    bool Wait(int32_t ms) override;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int32_t count_;
    int32_t maximum_;
};

// Auto-reset event flag: a signal stays pending until one wait consumes it.
class OsEventFlag final : public RtOSEventFlag {
public:
    void* GetOsHandle() override { return this; }
    void Reset() override;
    void Signal() override;
    int Wait(int32_t ms) override;

private:
    std::mutex mutex_;
    std::condition_variable signalled_;
    bool set_ = false;
};

class OsThreadHandle {
public:
    struct Control;
    OsThreadHandle(std::thread thread, std::shared_ptr<Control> control);
    ~OsThreadHandle();  // joins when still joinable
    bool WaitEnd(uint32_t ms);
    bool Join(uint32_t ms);  // false (and detached) when the thread did not end in time
    std::shared_ptr<Control> control;

private:
    std::thread thread_;
};

class OsThread final : public RtOSThread {
public:
    // A created thread (suspended) or, with a null handle, a wrapper of a running thread.
    OsThread(RtOsThreadHandle handle, uint32_t threadId, bool wrapper);
    ~OsThread() override;

    uint32_t GetOsThreadId() override { return threadId_; }
    uint32_t GetOsHandle(RtOsThreadHandle* handle) override;
    void GetEndCallback(RtThreadEndFunction* function, RtOsThreadHandle* handle, bool own) override;
    void Resume() override;
    void SetEndOnDestroy(uint8_t flag) override { endOnDestroy_ = flag; }
    void SetPriority(int32_t priority) override { priority_ = priority; }
    void Start() override { Resume(); }
    void Suspend() override {}

    int32_t GetPriority() const { return priority_; }
    bool IsWrapper() const { return wrapper_ != 0; }
    bool WasStarted() const;
    // Lets a thread that was never started end without calling its entry,
    // and joins it. Started threads are left alone.
    void Abandon();
    // Waits up to ms for the thread to end and joins it; false when it did not end.
    bool JoinFor(uint32_t ms);

    // End callbacks: the thread ended by itself (handle goes to the handle
    // closer) or is ended from outside (joined with a bounded wait).
    static void EndOwnThread(RtOsThreadHandle handle);
    static void EndOtherThread(RtOsThreadHandle handle);

private:
    static bool WasStartedHandle(RtOsThreadHandle handle);

    RtOsThreadHandle handle_;
    uint32_t threadId_;
    uint32_t wrapper_;
    uint8_t endOnDestroy_ = 1;
    int32_t priority_ = 0;
};

class OsTimer final : public RtOSTimer {
public:
    struct Control;
    OsTimer(uint32_t periodMs, RtTimerCallback callback, void* parameter, bool idle);
    ~OsTimer() override;
    void* GetOsHandle() override { return this; }
    bool IsRunning() const { return thread_.joinable(); }

private:
    std::shared_ptr<Control> control_;
    std::thread thread_;
};

// Event queue of one framework thread: a ring of message pointers under a
// re-entrant mutex, with an event flag that wakes the owner when the ring
// stops being empty. The queue never deletes a message.
class OsMessageQueue final : public RtOSMessageQueue {
public:
    OsMessageQueue(bool growable, int32_t size);
    void* Get() override;
    void GetMessageList(RtList<void*>& list) override;
    bool IsEmpty() override;
    bool IsFull() override;
    void Pend() override;
    bool Put(void* message, uint8_t fromInterrupt) override;
    void VisitLocked(void (*visit)(void*& message, void* context), void* context) override;

    int32_t GetSize();
    int32_t GetCount();
    // How often a put found the ring empty and signalled the owner.
    uint32_t GetSignalCount();

private:
    OsMutex mutex_;
    OsEventFlag flag_;
    RtQueue<void*> ring_;
    uint32_t signals_ = 0;
};

class OsFactory : public RtOSFactory {
public:
    static OsFactory* Instance();

    RtOSEventFlag* CreateEventFlag() override;
    RtOSTimer* CreateIdleTimer(RtTimerCallback callback, void* parameter) override;
    RtOSMessageQueue* CreateOSMessageQueue(bool growable, int32_t size) override;
    RtOSMutex* CreateMutex() override;
    RtOSSemaphore* CreateSemaphore(int ignored, int32_t initialCount, int32_t maximumCount, const char* name) override;
    RtOSThread* CreateOSThread(RtThreadFunction entry, void* parameter, const char* name, uint32_t stackSize) override;
    RtOSTimer* CreateTimer(uint32_t periodMs, RtTimerCallback callback, void* parameter) override;
    RtOSThread* CreateWrapperThread(uint32_t threadId) override;
    void Delay(uint32_t ms) override;
    uint32_t GetCurrentThreadId() override;
    bool WaitThreadEnd(RtOsThreadHandle handle, uint32_t ms) override;
};

// The close function of the handle closer: waits without limit for the
// ended thread and frees its handle.
void CloseEndedThreadHandle(RtOsThreadHandle handle);
