#include "framework/RtMainThread.hpp"

#include <condition_variable>
#include <exception>
#include <mutex>

#include "framework/rtframework.hpp"

namespace {

std::mutex singletonMutex;

// A job of RunJob, on the waiting caller's stack. The loop destroys it
// exactly once, after running it or unseen (drained at the end); that
// releases the caller, and the loop touches it no more.
class JobEvent final : public RtEvent {
public:
    explicit JobEvent(const std::function<void()>& job) : RtEvent(kRtMainThreadJobEventId), job_(job) {
        SetDeleteAfterConsume(0);
        SetFrameworkMarker();
    }
    bool IsTypeOf(int16_t id) const override { return id == kRtMainThreadJobEventId; }

    // Main thread; an exception goes back to the caller.
    void Run() {
        try {
            job_();
        } catch (...) {
            error_ = std::current_exception();
        }
        ran_ = true;
    }
    void DestroyWithParams() override {
        std::lock_guard lock(mutex_);
        finished_ = true;
        finishedChanged_.notify_all();
    }
    // Caller: true when the job ran on the main thread.
    bool WaitUntilFinished() {
        std::unique_lock lock(mutex_);
        finishedChanged_.wait(lock, [this] { return finished_; });
        if (error_) {
            std::rethrow_exception(error_);
        }
        return ran_;
    }

private:
    const std::function<void()>& job_;
    bool ran_ = false;  // ran_ and error_ are written before finished_, read after it
    std::exception_ptr error_;
    std::mutex mutex_;
    std::condition_variable finishedChanged_;
    bool finished_ = false;
};

}  // namespace

RtMainThread::RtMainThread() : RtThread(true) {}

RtMainThread* RtMainThread::Singleton() {
    // Built once and never deleted: reactive objects keep pointing at it until the program ends.
    static RtMainThread* singleton = new RtMainThread;
    return singleton;
}

RtMainThread* RtMainThread::Instance(bool create) {
    std::lock_guard lock(singletonMutex);
    if (RtMainThread* registered = RtGetMainThread()) {
        return registered;
    }
    if (!create) {
        return nullptr;
    }
    RtMainThread* thread = Singleton();
    RtSetMainThread(thread);
    return thread;
}

void RtMainThread::Start(bool fork) {
    // One loop per main queue: a second loop would take events from the first
    // one's queue in turns and leave its thread wrapper behind.
    if (started_.exchange(true)) {
        RtPrintError("RtStart: the framework main thread has been started already; this start is ignored\n");
        return;
    }
    if (!fork) {
        Execute();
        return;
    }
    OsFactory* factory = OsFactory::Instance();
    RtOSThread* thread = factory->CreateOSThread(&RtThread::ThreadEntry, this, "mainThread", kRtDefaultStackSize);
    if (thread == nullptr) {
        RtPrintError("RtMainThread: the thread \"mainThread\" cannot be created\n");
        return;
    }
    thread->SetPriority(GetPriority());
    // The wrapper of the initialising thread stays allocated until the object
    // goes: other threads may still be asking it whether they are the main thread.
    retiredWrapper_ = ReplaceOSThread(thread);
    if (RtOSMessageQueue* queue = GetEventQueue()->GetOSQueue()) {
        queue->SetOwnerThread(thread->GetOsThreadId());
    }
    forked_.store(true, std::memory_order_release);
    thread->Start();
}

int RtMainThread::Dispatch(RtEvent* event) {
    if (event == nullptr || event->GetId() != kRtMainThreadJobEventId) {
        return RtThread::Dispatch(event);
    }
    auto* job = static_cast<JobEvent*>(event);
    if (IsDispatching()) {
        job->Run();
    }
    job->DestroyWithParams();
    return 0;
}

void RtMainThread::RunJob(const std::function<void()>& job) {
    if (!forked_.load(std::memory_order_acquire) || IsCurrentThread()) {
        job();
        return;
    }
    JobEvent event(job);
    if (!QueueWithFlag(&event, false) || !event.WaitUntilFinished()) {
        job();  // the loop has ended: nobody else dispatches to the main thread's objects
    }
}

void RtMainThread::OnLoopEnded() { Cleanup(); }
