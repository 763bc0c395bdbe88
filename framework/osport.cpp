/*
 * Implements the OS layer on the C++ standard library: mutex wrappers, semaphores, event flags,
 * threads, timers and message queues, which OsFactory creates. A created thread waits at a gate
 * until Resume opens it, and its ending is reported through a Control block that thread and handle
 * share, so a handle can be waited on, joined or given up. Timers run their callback on a thread
 * of their own and share a Control block with it in the same way. A message queue pairs a ring
 * with an auto-reset flag that wakes a waiting consumer. Thread ids come from a counter in this
 * file, not from the kernel.
 */
#include "framework/osport.hpp"

#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "framework/RtHandleCloser.hpp"
#include "framework/rtreactive.hpp"

namespace {

// Ids start at 1 because 0 in currentThreadId means that the thread has no id yet.
std::atomic<uint32_t> nextThreadId{1};
thread_local uint32_t currentThreadId = 0;

constexpr uint32_t kWaitForever = 0xFFFFFFFFu;
constexpr uint32_t kTimerStopWaitMs = 1000;
constexpr uint32_t kOutsideEndWaitMs = 10000;

// Waits with the caller's lock held and returns the predicate's final value, so a condition that
// becomes true right at the time limit still counts as success. A wait of 0 ms only tests the
// condition.
template <typename Pred>
bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint32_t ms, Pred pred) {
    if (ms == kWaitForever) {
        cv.wait(lock, pred);
        return true;
    }
    return cv.wait_for(lock, std::chrono::milliseconds(ms), pred);
}

void SetCurrentThreadName(const char* name) {
    if (name == nullptr || name[0] == '\0') {
        return;
    }
    // Room for 15 characters and the terminating zero. A longer name has to be cut here, since
    // pthread_setname_np rejects it as a whole instead of shortening it.
    char shortName[16];
    std::snprintf(shortName, sizeof shortName, "%s", name);  // the kernel keeps 15 characters
    pthread_setname_np(pthread_self(), shortName);
}

}  // namespace

// ---- RtOSThread / RtOSMessageQueue base operations --------------------------

bool RtOSThread::IsCurrentThread() { return OsFactory::Instance()->GetCurrentThreadId() == GetOsThreadId(); }

// Null params count as a put from normal code, not from an interrupt.
bool RtOSMessageQueue::PutWithParams(void* message, const IRtEventGenerationParams* params) {
    return Put(message, (params != nullptr && params->IsFromInterrupt()) ? 1 : 0);
}

// ---- RtProtected ------------------------------------------------------------

RtProtected::RtProtected() : mutex_(OsFactory::Instance()->CreateMutex()) {}

// Takes ownership of the given mutex: Cleanup deletes it, so the caller must neither delete it nor
// share it with another owner.
RtProtected::RtProtected(RtOSMutex* mutex) : mutex_(mutex != nullptr ? mutex : OsFactory::Instance()->CreateMutex()) {}

RtProtected::~RtProtected() { Cleanup(); }

void RtProtected::Lock() {
    if (mutex_ != nullptr) {
        mutex_->Lock();
    }
}

void RtProtected::Unlock() {
    if (mutex_ != nullptr) {
        mutex_->Unlock();
    }
}

// After this, Lock and Unlock do nothing, so no thread may still hold or need the mutex. A second
// call is harmless because the pointer is null by then.
void RtProtected::Cleanup() {
    delete mutex_;
    mutex_ = nullptr;
}

// ---- Semaphore and event flag -----------------------------------------------

OsSemaphore::OsSemaphore(int32_t initialCount, int32_t maximumCount)
    : count_(initialCount < 0 ? 0 : initialCount), maximum_(maximumCount < 1 ? 1 : maximumCount) {
    // Both values are brought into range: an initial count of 5 with a maximum of 3 starts at 3,
    // and a maximum of 0 becomes 1.
    if (count_ > maximum_) {
        count_ = maximum_;
    }
}

// A signal at the maximum count is dropped and wakes nobody.
void OsSemaphore::Signal() {
    std::lock_guard lock(mutex_);
    if (count_ < maximum_) {
        ++count_;
        changed_.notify_one();
    }
}

// A negative time waits without limit, and 0 only polls. The count is tested and lowered under one
// lock, so two waiters cannot take the same unit.
bool OsSemaphore::Wait(int32_t ms) {
    std::unique_lock lock(mutex_);
    const auto available = [this] { return count_ > 0; };
    if (ms < 0) {
        changed_.wait(lock, available);
    } else if (!changed_.wait_for(lock, std::chrono::milliseconds(ms), available)) {
        return false;
    }
    --count_;
    return true;
}

void OsEventFlag::Reset() {
    std::lock_guard lock(mutex_);
    set_ = false;
}

void OsEventFlag::Signal() {
    std::lock_guard lock(mutex_);
    set_ = true;
    // One waiter is enough, since the first to wake clears the flag again. Several signals before
    // a wait merge into one.
    signalled_.notify_one();
}

int OsEventFlag::Wait(int32_t ms) {
    std::unique_lock lock(mutex_);
    const auto isSet = [this] { return set_; };
    if (ms < 0) {
        signalled_.wait(lock, isSet);
    } else if (!signalled_.wait_for(lock, std::chrono::milliseconds(ms), isSet)) {
        return kTimedOut;
    }
    set_ = false;  // auto-reset: this wait consumes the signal
    return kSignalled;
}

// ---- Threads ------------------------------------------------------------------

// Shared between a created thread and its handle, so that either may go first.
struct OsThreadHandle::Control {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool abandoned = false;
    bool finished = false;
};

OsThreadHandle::OsThreadHandle(std::thread thread, std::shared_ptr<Control> control)
    : control(std::move(control)), thread_(std::move(thread)) {}

OsThreadHandle::~OsThreadHandle() {
    if (thread_.joinable()) {
        {
            // A thread still at the gate would never end, and the join below would block for good.
            // Setting abandoned lets it through without running its entry function. A thread that
            // was started is joined only once its entry function has returned.
            std::lock_guard lock(control->mutex);
            if (!control->started) {
                control->abandoned = true;
                control->changed.notify_all();
            }
        }
        thread_.join();
    }
}

bool OsThreadHandle::WaitEnd(uint32_t ms) {
    std::unique_lock lock(control->mutex);
    return WaitFor(lock, control->changed, ms, [this] { return control->finished; });
}

// On a timeout the thread is detached and can no longer be joined, so a later call returns true at
// once without waiting. The Control block outlives the handle because the thread holds its own
// reference.
bool OsThreadHandle::Join(uint32_t ms) {
    if (!thread_.joinable()) {
        return true;
    }
    if (!WaitEnd(ms)) {
        thread_.detach();
        return false;
    }
    thread_.join();
    return true;
}

OsThread::OsThread(RtOsThreadHandle handle, uint32_t threadId, bool wrapper)
    : handle_(handle), threadId_(threadId), wrapper_(wrapper ? 1 : 0) {}

// A wrapper owns no thread and leaves at once. Otherwise endOnDestroy_ decides between letting the
// thread go and ending it; ending depends on whether the caller is that thread, and whether it was
// ever started.
OsThread::~OsThread() {
    RtOsThreadHandle handle = handle_;
    handle_ = nullptr;
    if (wrapper_ != 0 || handle == nullptr) {
        return;
    }
    // Join(0) joins a thread that has already finished and detaches one that has not, so this path
    // does not wait for running code.
    if (endOnDestroy_ == 0) {
        // Left alone: whoever ends it later has nothing to join it with.
        if (!handle->Join(0)) {
            RtPrintError("OsThread: a running thread lost its handle and was detached\n");
        }
        delete handle;
        return;
    }
    // A thread cannot join itself, so this case must be ruled out before the paths that join.
    if (IsCurrentThread()) {
        EndOwnThread(handle);
    } else if (!WasStartedHandle(handle)) {
        delete handle;  // never started: the gate is opened with "abandoned" and the thread joined
    } else {
        EndOtherThread(handle);
    }
}

bool OsThread::WasStartedHandle(RtOsThreadHandle handle) {
    std::lock_guard lock(handle->control->mutex);
    return handle->control->started;
}

uint32_t OsThread::GetOsHandle(RtOsThreadHandle* handle) {
    if (handle != nullptr) {
        *handle = handle_;
    }
    return threadId_;
}

// The caller must run the function with the handle to complete the ending. With handle_ cleared,
// the destructor no longer touches the thread.
void OsThread::GetEndCallback(RtThreadEndFunction* function, RtOsThreadHandle* handle, bool own) {
    *function = own ? &OsThread::EndOwnThread : &OsThread::EndOtherThread;
    *handle = handle_;
    handle_ = nullptr;  // the callback owns it now
}

// Opens the gate. The flag stays set, so a call made before the thread reaches its wait is not
// lost, and repeated calls change nothing.
void OsThread::Resume() {
    if (handle_ == nullptr) {
        return;
    }
    std::lock_guard lock(handle_->control->mutex);
    handle_->control->started = true;
    handle_->control->changed.notify_all();
}

bool OsThread::WasStarted() const { return handle_ != nullptr && WasStartedHandle(handle_); }

// Acts only on a thread that was never started; its entry function will then never run.
void OsThread::Abandon() {
    if (handle_ != nullptr && !WasStartedHandle(handle_)) {
        delete handle_;
        handle_ = nullptr;
    }
}

bool OsThread::JoinFor(uint32_t ms) {
    if (handle_ == nullptr) {
        return true;
    }
    if (!handle_->Join(ms)) {
        return false;  // detached; the handle object stays with us
    }
    delete handle_;
    handle_ = nullptr;
    return true;
}

void OsThread::EndOwnThread(RtOsThreadHandle handle) {
    if (handle != nullptr) {
        RtHandleCloser::CloseLater(handle);
    }
}

// Waits up to 10 seconds. The handle can be deleted even after a timeout, because the detached
// thread uses only the shared Control block.
void OsThread::EndOtherThread(RtOsThreadHandle handle) {
    if (handle == nullptr) {
        return;
    }
    if (!handle->Join(kOutsideEndWaitMs)) {
        RtPrintError("OsThread: a thread did not end in time and was detached\n");
    }
    delete handle;
}

// ---- Timer --------------------------------------------------------------------

struct OsTimer::Control {
    std::mutex mutex;
    std::condition_variable changed;
    bool stop = false;
    bool finished = false;
    uint32_t threadId = 0;
};

OsTimer::OsTimer(uint32_t periodMs, RtTimerCallback callback, void* parameter, bool idle)
    : control_(std::make_shared<Control>()) {
    // Set before the thread exists, so the destructor can compare ids without racing with the
    // thread's start.
    control_->threadId = nextThreadId.fetch_add(1);
    std::shared_ptr<Control> control = control_;
    // Ticks at absolute deadlines (start + n * period), so the cadence does
    // not drift by the callback's run time or the sleep's overrun.
    thread_ = std::thread([control, periodMs, callback, parameter, idle] {
        currentThreadId = control->threadId;
        SetCurrentThreadName(idle ? "rtIdleTimer" : "rtTimer");
        const auto period = std::chrono::milliseconds(periodMs);
        auto deadline = std::chrono::steady_clock::now();
        for (;;) {
            {
                std::unique_lock lock(control->mutex);
                if (idle) {
                    if (control->stop) {
                        break;
                    }
                } else {
                    // With a period of 10 ms and a callback of 4 ms, ticks fall at 10, 20 and 30,
                    // not at 10, 24 and 38. After a long callback the missed deadlines have
                    // already passed, so the waits return at once and the ticks catch up.
                    deadline += period;
                    if (control->changed.wait_until(lock, deadline, [&] { return control->stop; })) {
                        break;
                    }
                }
            }
            if (idle) {
                std::this_thread::yield();
            }
            // Runs without the lock, so the destructor can set stop during a callback, even when
            // the callback itself destroys the timer.
            callback(parameter);
        }
        std::lock_guard lock(control->mutex);
        control->finished = true;
        control->changed.notify_all();
    });
}

OsTimer::~OsTimer() {
    if (!thread_.joinable()) {
        return;
    }
    std::unique_lock lock(control_->mutex);
    control_->stop = true;
    control_->changed.notify_all();
    // Waiting for finished here would be waiting for itself until the time limit ran out.
    if (currentThreadId == control_->threadId) {
        lock.unlock();
        thread_.detach();  // destroyed from its own callback: it ends after the callback returns
        return;
    }
    // The limit keeps a stuck callback from blocking the destructor. After a timeout the callback
    // may still be using its parameter, which must therefore outlive the timer; RtTimerManager
    // meets this by never being deleted.
    const bool ended = control_->changed.wait_for(lock, std::chrono::milliseconds(kTimerStopWaitMs),
                                                  [this] { return control_->finished; });
    lock.unlock();
    if (ended) {
        thread_.join();
    } else {
        thread_.detach();  // left to finish its current cycle
    }
}

// ---- Message queue ------------------------------------------------------------

OsMessageQueue::OsMessageQueue(bool growable, int32_t size) : ring_(growable, size) {}

void* OsMessageQueue::Get() {
    mutex_.Lock();
    void* message = nullptr;
    if (ring_.IsEmpty()) {
        // Clears a signal left over when a message was taken without waiting, so the next Pend
        // really blocks. Because Put signals under the same mutex, this cannot erase the signal of
        // a newer message.
        flag_.Reset();
    } else {
        message = ring_.Get();
    }
    mutex_.Unlock();
    return message;
}

void OsMessageQueue::GetMessageList(RtList<void*>& list) {
    list.RemoveAll();
    std::vector<void*> oldestFirst;
    mutex_.Lock();
    ring_.ForEach([&](void* message) { oldestFirst.push_back(message); });
    mutex_.Unlock();
    // The copy is walked backwards: messages visited as A, B, C are appended as C, B, A. They also
    // stay in the queue, so another thread may consume them while the list is in use.
    for (auto it = oldestFirst.rbegin(); it != oldestFirst.rend(); ++it) {
        list.Append(*it);
    }
}

bool OsMessageQueue::IsEmpty() {
    mutex_.Lock();
    const bool empty = ring_.IsEmpty();
    mutex_.Unlock();
    return empty;
}

bool OsMessageQueue::IsFull() {
    mutex_.Lock();
    const bool full = ring_.IsFull();
    mutex_.Unlock();
    return full;
}

// May return with the ring empty when an old signal was still set, so callers must accept a null
// from Get and wait again.
void OsMessageQueue::Pend() {
    // No wake-up is lost: a put into an empty ring always signals, and the
    // auto-reset flag keeps that signal until this wait consumes it.
    if (IsEmpty()) {
        flag_.Wait(-1);
    }
}

bool OsMessageQueue::Put(void* message, uint8_t /*fromInterrupt*/) {
    mutex_.Lock();
    const bool wasEmpty = ring_.IsEmpty();
    const bool accepted = ring_.Put(message);
    // Only the step from empty to non-empty signals: three puts into an empty ring give one
    // signal, so the consumer must drain the ring before waiting. A refused message is not stored.
    if (accepted && wasEmpty) {
        flag_.Signal();
        ++signals_;
    }
    mutex_.Unlock();
    return accepted;
}

// No message can be put or taken while the visitor runs, so RtTimerManager can mark a queued
// timeout before a consumer gets it. That caller already holds the manager's lock, so the locking
// order is manager first, queue second.
void OsMessageQueue::VisitLocked(void (*visit)(void*& message, void* context), void* context) {
    mutex_.Lock();
    ring_.ForEach([&](void*& message) { visit(message, context); });
    mutex_.Unlock();
}

int32_t OsMessageQueue::GetSize() {
    mutex_.Lock();
    const int32_t size = ring_.GetSize();
    mutex_.Unlock();
    return size;
}

int32_t OsMessageQueue::GetCount() {
    mutex_.Lock();
    const int32_t count = ring_.GetCount();
    mutex_.Unlock();
    return count;
}

uint32_t OsMessageQueue::GetSignalCount() {
    mutex_.Lock();
    const uint32_t signals = signals_;
    mutex_.Unlock();
    return signals;
}

// ---- Factory ------------------------------------------------------------------

OsFactory* OsFactory::Instance() {
    // Built on first use, so static objects such as an RtProtected can call it during program
    // start.
    static OsFactory factory;
    return &factory;
}

RtOSEventFlag* OsFactory::CreateEventFlag() { return new OsEventFlag; }

RtOSTimer* OsFactory::CreateIdleTimer(RtTimerCallback callback, void* parameter) {
    // std::thread throws when the system cannot supply a thread; callers get null instead.
    try {
        return new OsTimer(0, callback, parameter, true);
    } catch (const std::system_error&) {
        return nullptr;
    }
}

RtOSMessageQueue* OsFactory::CreateOSMessageQueue(bool growable, int32_t size) {
    return new OsMessageQueue(growable, size);
}

RtOSMutex* OsFactory::CreateMutex() { return new OsMutex; }

RtOSSemaphore* OsFactory::CreateSemaphore(int /*ignored*/, int32_t initialCount, int32_t maximumCount,
                                          const char* /*name*/) {
    return new OsSemaphore(initialCount, maximumCount);
}

RtOSThread* OsFactory::CreateOSThread(RtThreadFunction entry, void* parameter, const char* name,
                                      uint32_t /*stackSize*/) {
    // std::thread takes no stack size; the platform default (8 MiB) exceeds every size the firmware asks for.
    auto control = std::make_shared<OsThreadHandle::Control>();
    const uint32_t id = nextThreadId.fetch_add(1);
    // Copied because the new thread may read the name after the caller's buffer is gone.
    std::string threadName = name != nullptr ? name : "";
    std::thread thread;
    try {
        thread = std::thread([control, id, threadName, entry, parameter] {
            currentThreadId = id;
            SetCurrentThreadName(threadName.c_str());
            bool run;
            {
                std::unique_lock lock(control->mutex);
                // Nothing of the entry function runs before Resume, so the creator can finish its
                // setup first.
                control->changed.wait(lock, [&] { return control->started || control->abandoned; });
                run = !control->abandoned;
            }
            if (run) {
                entry(parameter);
            }
            std::lock_guard lock(control->mutex);
            control->finished = true;
            control->changed.notify_all();
        });
    } catch (const std::system_error&) {
        return nullptr;
    }
    return new OsThread(new OsThreadHandle(std::move(thread), std::move(control)), id, false);
}

RtOSTimer* OsFactory::CreateTimer(uint32_t periodMs, RtTimerCallback callback, void* parameter) {
    try {
        return new OsTimer(periodMs, callback, parameter, false);
    } catch (const std::system_error&) {
        return nullptr;
    }
}

// An id of 0 stands for the calling thread.
RtOSThread* OsFactory::CreateWrapperThread(uint32_t threadId) {
    return new OsThread(nullptr, threadId != 0 ? threadId : GetCurrentThreadId(), true);
}

void OsFactory::Delay(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

uint32_t OsFactory::GetCurrentThreadId() {
    // Threads not created here, such as the main thread, get their id on the first query and keep
    // it.
    if (currentThreadId == 0) {
        currentThreadId = nextThreadId.fetch_add(1);
    }
    return currentThreadId;
}

// On true the handle is deleted and must not be used again; on false it still belongs to the
// caller, and the thread is not detached.
bool OsFactory::WaitThreadEnd(RtOsThreadHandle handle, uint32_t ms) {
    if (handle == nullptr || !handle->WaitEnd(ms)) {
        return false;
    }
    delete handle;  // joins the ended thread
    return true;
}

void CloseEndedThreadHandle(RtOsThreadHandle handle) {
    if (handle != nullptr) {
        // Waits without limit, so the thread is joined and never detached.
        handle->Join(kWaitForever);
        delete handle;
    }
}
