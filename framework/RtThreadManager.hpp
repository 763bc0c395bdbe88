// The registry of all framework threads, in order of registration.
#pragma once

#include "framework/rtcontainers.hpp"
#include "framework/rtreactive.hpp"

class RtThread;

class IRtAnimThreadManager {
public:
    virtual ~IRtAnimThreadManager() = default;
    virtual void WakeThread(RtThread* thread) = 0;
};

class RtThreadManager final : public IRtAnimThreadManager {
public:
    static RtThreadManager* Instance();
    // Null once the framework has shut down.
    static RtThreadManager* GetInstance();
    static void DestroyInstance();

    // Queues the shared wake-up event (id -10) to the thread.
    void WakeThread(RtThread* thread) override;
    // Appends the thread unless it is listed already.
    void AddThread(RtThread* thread);
    // Removes its first entry; nothing when it is not listed.
    void RemoveThread(RtThread* thread);
    bool Contains(RtThread* thread);
    int32_t GetCount();
    // Copies the registered threads, in order of registration.
    void CopyThreads(RtList<RtThread*>& list);
    // The manager's guard; RtShutdown holds it while it ends the threads.
    RtProtected* GetGuard() { return &guard_; }

private:
    RtThreadManager();
    ~RtThreadManager() override;

    RtProtected guard_;
    RtList<RtThread*> threads_;
};
