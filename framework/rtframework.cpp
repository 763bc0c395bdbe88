/*
 * Brings the framework up and takes it down, and keeps its process-wide settings in atomics that
 * are read without a lock. RtInit builds the timer manager, the main thread object and the handle
 * closer, in that order, and registers the shutdown with atexit. RtStart does nothing while no
 * main thread object exists. RtInit and RtShutdown each do their work at most once per process.
 */
#include "framework/rtframework.hpp"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "framework/RtHandleCloser.hpp"
#include "framework/RtMainThread.hpp"
#include "framework/RtThreadManager.hpp"
#include "framework/RtTimeout.hpp"
#include "framework/RtTimerManager.hpp"
#include "framework/osport.hpp"
#include "framework/rtreactive.hpp"

namespace {

std::atomic<bool> initialised{false};
std::atomic<bool> usesSendParams{false};
std::atomic<RtMainThread*> mainThread{nullptr};
// Kept apart from the pointer so that registering a null factory also counts as the first call;
// RtInit uses this to close the hook.
std::atomic<bool> factoryHookSet{false};
std::atomic<RtOSFactory*> factoryHook{nullptr};

std::mutex initMutex;
bool initCalled = false;
bool initResult = false;
std::atomic<bool> shutdownDone{false};

void ShutdownAtExit() { RtShutdown(); }

}  // namespace

bool RtIsInitialised() { return initialised.load(); }
void RtSetInitialised(bool on) { initialised.store(on); }
bool RtUsesSendParams() { return usesSendParams.load(); }
void RtSetUsesSendParams(bool on) { usesSendParams.store(on); }
RtMainThread* RtGetMainThread() { return mainThread.load(); }

bool RtSetMainThread(RtMainThread* thread) {
    RtMainThread* expected = nullptr;
    // Succeeds only while no main thread is registered, so registering the same thread a second
    // time also returns false.
    return thread != nullptr && mainThread.compare_exchange_strong(expected, thread);
}

bool RtSetOSFactoryHook(RtOSFactory* factory) {
    if (factoryHookSet.exchange(true)) {
        return false;
    }
    factoryHook.store(factory);
    return true;
}

RtOSFactory* RtGetOSFactoryHook() { return factoryHook.load(); }

void RtEnableImmediateDestroy() { RtReactive::SetImmediateDestroyForAll(true); }

bool RtInit(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t tickMs, int32_t maxTimeouts, bool realTime) {
    // Held for the whole build: a second caller waits for the first and then gets its result. The
    // mutex is not recursive, so nothing called below may call RtInit again.
    std::lock_guard lock(initMutex);
    if (initCalled) {
        return initResult;
    }
    initCalled = true;
    RtSetUsesSendParams(true);
    RtSetInitialised(true);
    RtEnableImmediateDestroy();
    if (tickMs == 0) {
        tickMs = kRtDefaultTickMs;
    }
    if (maxTimeouts <= 0) {
        maxTimeouts = kRtDefaultMaxTimeouts;
    }
    bool ok = RtTimerManager::InitInstance(tickMs, maxTimeouts, realTime) != nullptr;
    RtSetOSFactoryHook(nullptr);
    RtMainThread::Instance(true);
    // The call stands left of && so that the handle closer is registered even when the timer
    // manager failed.
    ok = RtHandleCloser::RegisterCallback() && ok;
    std::atexit(&ShutdownAtExit);
    initResult = ok;
    return ok;
}

void RtStart(int32_t fork) {
    if (RtMainThread* thread = RtMainThread::Instance(false)) {
        thread->StartWithFlag(fork & 0xFF);
    }
}

void RtShutdown() {
    // The initialised test comes first, so a call made before RtInit does not use up the one
    // shutdown.
    if (!RtIsInitialised() || shutdownDone.exchange(true)) {
        return;
    }
    // 1. No more ticks; the pending timeouts go back to the pool.
    RtTimerManager::DestroyInstance();

    // 2. End every framework thread but the handle closer's, all at once, then
    //    join them. The registry's guard is held throughout so that no thread
    //    object can be deleted under our feet; every wait is bounded.
    RtHandleCloser* closer = RtHandleCloser::GetInstance();
    RtThread* closerThread = closer != nullptr ? &closer->GetOwnThread() : nullptr;
    bool allEnded = true;
    if (RtThreadManager* manager = RtThreadManager::GetInstance()) {
        RtResourceGuard guard(manager->GetGuard());
        RtList<RtThread*> threads;
        manager->CopyThreads(threads);
        for (RtIterator<RtThread*> it(threads); it.IsValid(); it.Next()) {
            if (it.Current() != closerThread) {
                it.Current()->EndLoopBeforeShutdown();
            }
        }
        for (RtIterator<RtThread*> it(threads); it.IsValid(); it.Next()) {
            RtThread* thread = it.Current();
            if (thread == closerThread || thread->IsEndingItself()) {
                continue;  // a thread that ends itself is joined by the handle closer
            }
            // The calling thread cannot join itself. Its queue is drained here only when it is not
            // inside its loop.
            if (thread->IsCurrentThread()) {
                if (!thread->inLoop_) {
                    thread->DrainQueue();
                }
                continue;
            }
            // The queue is drained only once the thread has ended, so the two never take events
            // from it at the same time.
            if (thread->EndThread()) {
                thread->closed_.store(true);
                thread->DrainQueue();
            } else {
                allEnded = false;
            }
        }
    }

    // 3. The handle closer last: its queued requests join their threads.
    RtHandleCloser::DestroyInstance();

    // A thread that did not end may still use a timeout, and a live timeout occupies these blocks,
    // so either one keeps the memory.
    if (allEnded && RtTimeout::GetPool().GetLiveCount() == 0) {
        RtTimeout::GetPool().FreeBlocks();
    }
}
