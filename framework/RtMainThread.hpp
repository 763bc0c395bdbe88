// The framework main thread: the thread of every reactive object without one
// of its own. It stands for the initialising thread until the framework
// start gives it the OS thread "mainThread".
#pragma once

#include <atomic>
#include <functional>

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
    // Runs the jobs of RunJob; everything else as every thread does.
    int Dispatch(RtEvent* event) override;

    // Runs job on "mainThread" between two events and returns once it has
    // run, so that objects of the main thread can be deleted there without
    // racing its dispatch (the firmware's end deletes the main control
    // manager, and with it the main thread's parts, this way). The job runs
    // on the calling thread instead when that is the main thread, when
    // "mainThread" was never started, or when its loop no longer
    // dispatches: then nothing else runs the main thread's objects. The
    // wait has no bound: a job must not wait for the calling thread.
    void RunJob(const std::function<void()>& job);

private:
    friend void RtShutdown();
    RtMainThread();
    ~RtMainThread() override { delete retiredWrapper_; }

    RtOSThread* retiredWrapper_ = nullptr;
    // Set once the loop runs on the OS thread "mainThread".
    std::atomic<bool> forked_{false};
    // Set by the first start; later starts are refused.
    std::atomic<bool> started_{false};
};
