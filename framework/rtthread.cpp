/*
 * Runs an event loop for each thread object: senders put events into its queue, Execute takes them
 * out one at a time, and Dispatch hands each to its destination and then destroys it unless it is
 * an end event. The loop stops when the end event has come round twice, or when one of its own
 * handlers deletes the thread object. Ending is settled under lifeMutex_: either an outside caller
 * claims the thread and ThreadEntry leaves the object to it, or the thread claims its own end and
 * outside callers wait. Once closed_ is set, Queue refuses events; leftovers are drained before
 * the OS queue is deleted.
 */
#include "framework/rtthread.hpp"

#include <cstdio>

#include "framework/RtThreadManager.hpp"
#include "framework/RtTimeout.hpp"
#include "framework/RtTimerManager.hpp"
#include "framework/rtframework.hpp"

// ---- RtEventQueue -----------------------------------------------------------------

RtEventQueue::~RtEventQueue() { DeleteOSQueue(); }

// Runs twice for a thread's queue, from the RtThread destructor and again from the queue's own;
// the null pointer turns the second delete into a no-op.
void RtEventQueue::DeleteOSQueue() {
    delete queue_;
    queue_ = nullptr;
}

RtEvent* RtEventQueue::Get() { return queue_ != nullptr ? static_cast<RtEvent*>(queue_->Get()) : nullptr; }

void RtEventQueue::GetMessageList(RtList<void*>& list) {
    if (queue_ != nullptr) {
        queue_->GetMessageList(list);
    } else {
        // Without an OS queue the caller must still get an empty list, not whatever the list held
        // before.
        list.RemoveAll();
    }
}

void* RtEventQueue::GetOsHandle() { return queue_ != nullptr ? queue_->GetOsHandle() : nullptr; }
// With no OS queue, IsEmpty and IsFull are both true: there is nothing to read and no room to
// write.
bool RtEventQueue::IsEmpty() { return queue_ == nullptr || queue_->IsEmpty(); }
bool RtEventQueue::IsFull() { return queue_ == nullptr || queue_->IsFull(); }

void RtEventQueue::Pend() {
    if (queue_ != nullptr) {
        queue_->Pend();
    }
}

bool RtEventQueue::Put(RtEvent* event) {
    const RtOSEventGenerationParams params;
    return PutWithParams(event, params);
}

bool RtEventQueue::PutWithParams(RtEvent* event, const IRtEventGenerationParams& params) {
    // False means there is no OS queue or that it refused the event; Queue and QueueWithFlag pass
    // this result on to the sender.
    return queue_ != nullptr && queue_->PutWithParams(event, &params);
}

// ---- RtThread: construction ---------------------------------------------------------

RtThread::RtThread(const char* name, int32_t priority, uint32_t stackSize, int32_t queueSize, bool growable) {
    InitThread(false, name, stackSize, queueSize, growable);
    SetPriority(priority);
}

RtThread::RtThread(bool wrapCurrent) {
    InitThread(wrapCurrent, nullptr, kRtDefaultStackSize, kRtDefaultQueueSize, true);
}

void RtThread::InitThread(bool wrapCurrent, const char* name, uint32_t stackSize, int32_t queueSize, bool growable) {
    if (name != nullptr) {
        // A name longer than the buffer is cut but still terminated; the OS thread below receives
        // the uncut string.
        std::snprintf(name_, sizeof name_, "%s", name);
    }
    RtThreadManager::Instance()->AddThread(this);
    lockEachEvent_ = 0;
    OsFactory* factory = OsFactory::Instance();
    if (wrapCurrent) {
        SetOSThread(factory->CreateWrapperThread(0));
    } else {
        SetOSThread(factory->CreateOSThread(&RtThread::ThreadEntry, this, name, stackSize));
    }
    // A queue that is already set is kept, so growable and queueSize count only when one is
    // created here.
    if (queue_.GetOSQueue() == nullptr) {
        queue_.SetOSQueue(factory->CreateOSMessageQueue(growable, queueSize));
    }
    if (GetOSThread() != nullptr) {
        queue_.GetOSQueue()->SetOwnerThread(GetOSThread()->GetOsThreadId());
    }
}

RtThread::~RtThread() {
    // DestroyNow sets endThreadDone_ before it runs this destructor, so a deletion through
    // operator delete skips this branch.
    if (!endThreadDone_ && GetOSThread() != nullptr && !IsCurrentThread()) {
        auto* os = dynamic_cast<OsThread*>(GetOSThread());
        if (os != nullptr && os->WasStarted()) {
            // Only reachable when the object was destroyed without `delete`
            // (for example as a member); its derived parts are gone already.
            RtPrintError("RtThread: thread destroyed while running; ending it now\n");
        }
        EndThread();
    }
    if (RtThreadManager* manager = RtThreadManager::GetInstance()) {
        manager->RemoveThread(this);
    }
    // Closing comes before draining, so that Queue turns away senders that check the flag from now
    // on instead of refilling the queue.
    closed_.store(true);
    DrainQueue();
    delete osThread_.exchange(nullptr);
    queue_.DeleteOSQueue();
    guard_.Cleanup();
}

void RtThread::SetPriority(int32_t priority) {
    priority_ = priority;  // kept as a number; the OS thread runs at the default level
    if (GetOSThread() != nullptr) {
        GetOSThread()->SetPriority(priority);
    }
}

uint32_t RtThread::GetOsHandle() const { return GetOSThread() != nullptr ? GetOSThread()->GetOsThreadId() : 0; }

bool RtThread::IsCurrentThread() const { return GetOSThread() != nullptr && GetOSThread()->IsCurrentThread(); }

// ---- Queueing -------------------------------------------------------------------------

bool RtThread::Queue(RtEvent* event, const IRtEventGenerationParams& params) {
    if (closed_.load(std::memory_order_acquire)) {
        return false;
    }
    return queue_.PutWithParams(event, params);
}

bool RtThread::QueueWithFlag(RtEvent* event, bool fromInterrupt) {
    if (fromInterrupt) {
        return Queue(event, RtOSEventGenerationParams::Interrupt());
    }
    const RtOSEventGenerationParams params;
    return Queue(event, params);
}

// Dispatching is switched off first, so ordinary events still waiting ahead of the end event are
// destroyed without reaching their destinations.
void RtThread::EndDispatching() {
    dispatching_.store(0, std::memory_order_release);
    queue_.Put(&endEvent_);
}

void RtThread::Start(bool /*fork*/) {
    if (GetOSThread() != nullptr) {
        GetOSThread()->Start();
    }
}

void RtThread::StartWithFlag(int32_t fork) { Start(fork != 0); }

// ---- Event loop -------------------------------------------------------------------------

bool RtThread::IsFrameworkEndEvent(const RtEvent* event) {
    // Both kinds are embedded in a thread or reactive object. They are still delivered after
    // dispatching has stopped, and neither Dispatch nor DrainQueue destroys them.
    return event != nullptr && (event->GetId() == kRtEndThreadEventId || event->GetId() == kRtTerminationEventId);
}

bool RtThread::ShouldDispatch(RtEvent* event) {
    if (event == nullptr) {
        return false;
    }
    // Cancelled events keep their place in the queue and are filtered out here, before Dispatch
    // follows a destination pointer whose object may be gone.
    if ((event->GetId() == kRtTimeoutEventId && event->IsCancelled()) || event->GetId() == kRtCancelledEventId) {
        return false;
    }
    return IsDispatching() || IsFrameworkEndEvent(event);
}

int RtThread::Dispatch(RtEvent* event) {
    int result = 0;
    // Stays true for an event that is refused, so undelivered events are destroyed too instead of
    // leaking.
    bool destroy = true;
    if (ShouldDispatch(event)) {
        destroy = !IsFrameworkEndEvent(event);
        if (RtReactive* destination = event->GetDestination()) {
            result = destination->HandleEventFromThread(event);
        }
    }
    if (destroy && event != nullptr) {
        event->DestroyWithParams();
    }
    return result;
}

int RtThread::Execute() {
    inLoop_ = true;
    while (running_ != 0) {
        for (;;) {
            // The guard is taken before the event leaves the queue, so removal and handling happen
            // under one lock. It is released before the loop waits in Pend, otherwise other users
            // of the guard would be blocked while the thread idles.
            if (lockEachEvent_ != 0) {
                guard_.Lock();
            }
            RtEvent* event = queue_.Get();
            if (event == nullptr) {
                if (lockEachEvent_ != 0) {
                    guard_.Unlock();
                }
                break;
            }
            // Example: with the queue holding A, End, A is handled or dropped, then End sets
            // endSeen_ and goes back to the tail. If B arrived meanwhile, the queue is B, End: B
            // is destroyed undelivered, and the second End stops the loop.
            if (event->GetId() == kRtEndThreadEventId) {
                if (endSeen_ != 0) {
                    running_ = 0;
                    if (lockEachEvent_ != 0) {
                        guard_.Unlock();
                    }
                    break;
                }
                // Once more to the tail: everything queued before it is drained first.
                endSeen_ = 1;
                dispatching_.store(0, std::memory_order_release);
                queue_.Put(&endEvent_);
            }
            // Read before Dispatch, which may delete the event.
            RtReactive* destination = event->GetDestination();
            const int result = Dispatch(event);
            if (result == kRtBehaviourTerminated && destination != nullptr) {
                destination->RequestDestroy();
            }
            if (lockEachEvent_ != 0) {
                guard_.Unlock();
            }
            if (deletePending_) {
                running_ = 0;  // deleted by its own handler: the deletion follows now
                break;
            }
        }
        // Waiting after running_ has become 0 could block for good, since no further event need
        // arrive.
        if (running_ != 0) {
            queue_.Pend();
        }
    }
    // From here on, EndThread and operator delete called on this thread no longer count as calls
    // from inside a handler.
    inLoop_ = false;
    return 0;
}

void RtThread::ThreadEntry(void* thread) {
    auto* self = static_cast<RtThread*>(thread);
    self->Execute();
    {
        // The check of outsideEnd_ and the change of life_ share one lock with EndThread, so
        // exactly one side gets to end the thread.
        std::lock_guard lock(self->lifeMutex_);
        if (self->outsideEnd_) {
            // Somebody else ends this thread: it joins us and owns the object.
            self->loopEnded_ = true;
            self->lifeChanged_.notify_all();
            return;
        }
        self->life_ = Life::EndingItself;
    }
    self->closed_.store(true, std::memory_order_release);
    // Copied to locals because the object may be deleted below, while the callback still has to
    // run afterwards.
    RtThreadEndFunction endFunction = nullptr;
    RtOsThreadHandle handle = nullptr;
    if (self->GetOSThread() != nullptr) {
        self->GetOSThread()->GetEndCallback(&endFunction, &handle, true);
        self->GetOSThread()->SetEndOnDestroy(0);
    }
    // Only the last branch may touch self after its call, because the first two delete the object.
    // It publishes EndedItself last, which releases an EndThread waiting for the cleanup to
    // finish.
    if (self->deletePending_) {
        self->DestroyNow();
    } else if (self->GetDeleteOnEnd() != 0) {
        self->OnLoopEnded();  // deletes the object
    } else {
        self->OnLoopEnded();
        std::lock_guard lock(self->lifeMutex_);
        self->life_ = Life::EndedItself;
        self->lifeChanged_.notify_all();
    }
    if (endFunction != nullptr) {
        endFunction(handle);  // the handle closer joins this thread
    }
}

void RtThread::OnLoopEnded() {
    if (GetDeleteOnEnd() != 0) {
        // Called from ThreadEntry, this passes through the class's operator delete, which finds
        // inLoop_ false and destroys the object at once.
        delete this;
    } else {
        Cleanup();
    }
}

void RtThread::Cleanup() {
    if (RtThreadManager* manager = RtThreadManager::GetInstance()) {
        manager->RemoveThread(this);
    }
    // When a handler calls this inside the loop, the remaining events are left for the loop to
    // take out.
    if (!IsCurrentThread() || !inLoop_) {
        DrainQueue();
    }
    if (lockEachEvent_ != 0) {
        guard_.Unlock();
    }
}

void RtThread::DrainQueue() {
    while (RtEvent* event = queue_.Get()) {
        // End and termination events belong to the objects that embed them and must not be
        // destroyed here; wake-up events are left alone as well.
        if (!IsFrameworkEndEvent(event) && event->GetId() != kRtWakeUpEventId) {
            event->DestroyWithParams();
        }
    }
}

// ---- Ending from outside ------------------------------------------------------------------

bool RtThread::EndThread() {
    auto* os = dynamic_cast<OsThread*>(GetOSThread());
    std::unique_lock lock(lifeMutex_);
    // Wrapped threads have no loop started here, so there is nothing to stop and the end counts as
    // done.
    if (endThreadDone_ || os == nullptr || os->IsWrapper()) {
        endThreadDone_ = true;
        return true;
    }
    if (IsCurrentThread()) {
        // Inside a handler the answer is false, because a thread cannot wait for its own loop to
        // finish.
        return !inLoop_;  // after the loop: nothing left to wait for
    }
    switch (life_) {
        case Life::EndedItself:
        case Life::EndedFromOutside:
            endThreadDone_ = true;
            return true;
        case Life::EndingItself:
            if (!lifeChanged_.wait_for(lock, std::chrono::milliseconds(kEndWaitMs),
                                       [this] { return life_ == Life::EndedItself; })) {
                RtPrintError("RtThread: a thread that is ending itself did not finish in time\n");
                return false;
            }
            endThreadDone_ = true;
            return true;
        case Life::Running:
            break;
    }
    // Set under the same lock that found life_ Running, so ThreadEntry will see the claim when
    // Execute returns.
    outsideEnd_ = true;
    if (!os->WasStarted()) {
        os->Abandon();
        life_ = Life::EndedFromOutside;
        endThreadDone_ = true;
        closed_.store(true);
        return true;
    }
    lock.unlock();
    // Only the caller that changes the flag from nonzero to 0 queues the end event, so an earlier
    // EndDispatching or EndLoopBeforeShutdown is not followed by a second copy.
    if (dispatching_.exchange(0) != 0) {
        queue_.Put(&endEvent_);
    }
    lock.lock();
    if (!lifeChanged_.wait_for(lock, std::chrono::milliseconds(kEndWaitMs), [this] { return loopEnded_; })) {
        std::fprintf(stderr, "RtThread: thread \"%s\" did not end within %u ms; it is left running\n", name_,
                     static_cast<unsigned>(kEndWaitMs));
        std::fflush(stderr);
        // The claim stays and endThreadDone_ remains false, so a later call waits for the loop
        // again.
        return false;
    }
    life_ = Life::EndedFromOutside;
    closed_.store(true);
    lock.unlock();
    // loopEnded_ says only that the loop is over; the join waits for the OS thread itself, again
    // for a limited time.
    os->JoinFor(kEndWaitMs);
    endThreadDone_ = true;
    return true;
}

// Makes the same claim as EndThread and queues the end event, but does not wait. A later EndThread
// finds dispatching_ already 0 and goes on to the wait and the join.
void RtThread::EndLoopBeforeShutdown() {
    auto* os = dynamic_cast<OsThread*>(GetOSThread());
    std::unique_lock lock(lifeMutex_);
    if (endThreadDone_ || os == nullptr || os->IsWrapper() || life_ != Life::Running || IsCurrentThread()) {
        return;
    }
    outsideEnd_ = true;
    if (os->WasStarted()) {
        lock.unlock();
        if (dispatching_.exchange(0) != 0) {
            queue_.Put(&endEvent_);
        }
    }
}

bool RtThread::IsEndingItself() {
    std::lock_guard lock(lifeMutex_);
    return life_ == Life::EndingItself || life_ == Life::EndedItself;
}

void RtThread::DestroyNow() {
    // Yields the start of the most derived object, which can differ from this when RtThread is not
    // the first base. It must be taken before the destructor runs, and is the address that has to
    // be freed.
    void* memory = dynamic_cast<void*>(this);
    if (activeReactive_ != nullptr) {
        // The reactive part may be destroyed before or after this thread
        // part: refuse further sends and drop its timeouts while both are intact.
        activeReactive_->MarkDestroying();
        if (RtTimerManager* manager = RtTimerManager::GetInstance()) {
            manager->Cancel(kRtAllTimeoutsId, activeReactive_);
        }
    }
    closed_.store(true);
    DrainQueue();  // the loop has ended: the events die while their objects are whole
    endThreadDone_ = true;
    this->~RtThread();
    ::operator delete(memory);
}

// A destroying delete receives the object with its destructor not yet run, so it can postpone or
// refuse the deletion. From another thread, EndThread must succeed first; if it fails, the object
// stays alive.
void RtThread::operator delete(RtThread* object, std::destroying_delete_t) {
    if (object == nullptr) {
        return;
    }
    if (object->IsCurrentThread()) {
        if (object->inLoop_) {
            // Deleted by its own handler: the loop deletes it once the handler has returned.
            object->deletePending_ = true;
            object->dispatching_.store(0, std::memory_order_release);
            return;
        }
    } else if (!object->EndThread()) {
        RtPrintError("RtThread: object not deleted because its thread is still running\n");
        return;
    }
    object->DestroyNow();
}

namespace {

// Takes the place of a queued event that lived inside a destroyed object.
RtEvent& CancelledStandIn() {
    // One shared object may fill many queue slots at once, so its delete-after-consume flag is 0
    // and Destroy leaves it alone. Its destination is null.
    static RtEvent* const standIn = [] {
        auto* event = new RtEvent(kRtCancelledEventId);
        event->SetDeleteAfterConsume(0);
        event->SetFrameworkMarker();
        return event;
    }();
    return *standIn;
}

}  // namespace

// ---- Cancelling -------------------------------------------------------------------------------

void RtThread::CancelEvent(RtEvent* event) {
    // The event is relabelled, not removed: it keeps its queue slot until the loop drops and
    // destroys it.
    if (event != nullptr) {
        event->SetId(kRtCancelledEventId);
    }
}

void RtThread::CancelEvents(RtReactive* reactive) {
    if (reactive == nullptr) {
        return;
    }
    // Timeouts are cancelled before the queue is scanned; in the opposite order, one expiring
    // after the scan could still be queued unmarked.
    if (RtIsInitialised()) {
        if (RtTimerManager* manager = RtTimerManager::GetInstance()) {
            manager->Cancel(kRtAllTimeoutsId, reactive);
        }
    }
    // Marked under the queue's lock, so the loop sees either the mark or nothing.
    struct Context {
        // The visitor is a lambda without captures that gets a raw pointer, so the thread and the
        // object travel in this struct on the stack.
        RtThread* thread;
        RtReactive* reactive;
    } context{this, reactive};
    if (RtOSMessageQueue* queue = queue_.GetOSQueue()) {
        queue->VisitLocked(
            [](void*& message, void* raw) {
                auto* ctx = static_cast<Context*>(raw);
                auto* event = static_cast<RtEvent*>(message);
                if (event->GetDestination() != ctx->reactive) {
                    return;
                }
                if (ctx->reactive->IsEmbeddedEvent(event)) {
                    // Part of the object that is going away: the slot gets a stand-in.
                    message = &CancelledStandIn();
                } else {
                    ctx->thread->CancelEventWithParams(event);
                }
            },
            &context);
    }
}

// ---- Timeouts ---------------------------------------------------------------------------------

void RtThread::ScheduleTimeout(uint32_t delayMs, uint16_t timeoutId, RtReactive* reactive, uint32_t /*ignored*/) {
    // The timeout comes from a pool, so new can yield null when none is left; nothing is then
    // scheduled, and the void return does not tell the caller.
    RtTimeout* timeout = new RtTimeout(reactive, delayMs);
    if (timeout == nullptr) {
        return;
    }
    timeout->SetTimeoutId(timeoutId);
    RtTimerManager* manager = RtTimerManager::GetInstance();
    if (manager == nullptr || !manager->Set(timeout)) {
        delete timeout;  // refused: back to the pool
    }
}

void RtThread::CancelTimeout(uint16_t timeoutId, RtReactive* reactive) {
    if (RtTimerManager* manager = RtTimerManager::GetInstance()) {
        // The cast matters for the reserved id: 65532 becomes -4, kRtAllTimeoutsId, which stands
        // for every timeout of the object.
        manager->Cancel(static_cast<int16_t>(timeoutId), reactive);
    }
}
