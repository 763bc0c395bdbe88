#include "framework/RtMainThread.hpp"

#include <mutex>

#include "framework/rtframework.hpp"

namespace {
std::mutex singletonMutex;
}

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
    thread->Start();
}

void RtMainThread::OnLoopEnded() { Cleanup(); }
