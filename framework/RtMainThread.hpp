// The framework main thread: the thread of every reactive object without one
// of its own. It stands for the initialising thread until the framework
// start gives it the OS thread "mainThread".
#pragma once

#include "framework/rtthread.hpp"

class RtMainThread final : public RtThread {
public:
    // The registered main thread; with create, builds and registers it around the calling thread.
    static RtMainThread* Instance(bool create);
    static RtMainThread* GetMainThread(int32_t create) { return Instance(create != 0); }
    static RtMainThread* Singleton();

    // Without fork the calling thread runs the loop (returns when it ends);
    // with fork the loop runs on a new OS thread "mainThread".
    void Start(bool fork) override;
    // Cleans up only: the singleton is never deleted by its loop.
    void OnLoopEnded() override;

private:
    friend void RtShutdown();
    RtMainThread();
    ~RtMainThread() override { delete retiredWrapper_; }

    RtOSThread* retiredWrapper_ = nullptr;
};
