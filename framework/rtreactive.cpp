/*
 * Runs event-driven objects: it queues events to the thread an object is bound to, dispatches them
 * to the object's states and deletes the object when its life ends. Sending leads to
 * SendWithParams, which hands the event to the thread; HandleEvent later passes it through
 * ConsumeEvent and DispatchEvent to the root state. HandleEventNow skips the queue and dispatches
 * on the caller's stack. These paths share the status bits, dispatchDepth_ and deletePending_,
 * which decide who deletes the object, so that a marked object outlives the handler that is still
 * running in it.
 */
#include "framework/rtreactive.hpp"

#include <cstdio>

#include "framework/RtMainThread.hpp"
#include "framework/RtTimeout.hpp"
#include "framework/RtTimerManager.hpp"
#include "framework/rtframework.hpp"
#include "framework/rtthread.hpp"

namespace {

// Framework-wide settings read by every reactive object.
std::atomic<bool> immediateDestroyForAll{false};
std::atomic<bool> cancelEventsOnDestroy{true};
constexpr bool kRestartAllowedForAll = false;

}  // namespace

void RtPrintError(const char* text) {
    if (text == nullptr) {
        return;
    }
    std::fputs(text, stderr);
    std::fflush(stderr);
}

// ---- RtEvent ------------------------------------------------------------------

RtEvent::~RtEvent() { destination_ = nullptr; }

// Deletes the event only when its flag is 1; with any other value the memory stays with whoever
// owns it.
void RtEvent::Destroy() {
    if (deleteAfterConsume_ == 1) {
        delete this;
    }
}

const RtOSEventGenerationParams& RtOSEventGenerationParams::Interrupt() {
    static const RtOSEventGenerationParams params(static_cast<uint8_t>(1));
    return params;
}

// ---- RtReactive: construction, thread binding ------------------------------------

RtReactive::RtReactive(RtThread* thread) {
    RtReactive::SetThread(thread, false);
    RtReactive::SetDeleteOnTerminate(true);
}

RtReactive::~RtReactive() {
    // Set first, so that SendWithParams refuses new events, except a termination event, while the
    // queued ones are being cancelled.
    SetStatusBits(kDestroying);
    // An active instance is cleaned up by its own thread object, which is
    // already gone when this base part is destroyed.
    if (activeInstance_ == 0 && thread_ != nullptr && (immediateDestroy_ != 0 || immediateDestroyForAll.load()) &&
        cancelEventsOnDestroy.load()) {
        thread_->CancelEvents(this);
    }
    // Comes after the cancelling and before thread_ is cleared, because the guard is reached
    // through the thread.
    if (releaseGuardOnDestroy_ != 0 && thread_ != nullptr && activeInstance_ == 0) {
        thread_->GetGuard()->Unlock();
    }
    thread_ = nullptr;
    currentEvent_ = nullptr;
    guard_ = nullptr;
    rootState_ = nullptr;
}

// The active flag changes only together with the thread: a call with the thread already bound
// leaves it as it was. A null thread ends up bound to the main thread, which is created if needed,
// so thread_ is null afterwards only if that yields none.
void RtReactive::SetThread(RtThread* thread, bool activeInstance) {
    if (thread != thread_) {
        activeInstance_ = activeInstance ? 1 : 0;
        AttachThread(thread);
        if (activeInstance && thread != nullptr) {
            thread->SetActiveReactive(this);
        }
    }
    if (thread_ == nullptr) {
        AttachThread(RtMainThread::Instance(true));
    }
}

void RtReactive::SetThreadWrapper(RtThread* thread, bool activeInstance) { SetThread(thread, activeInstance); }

void RtReactive::AttachThread(RtThread* thread) { thread_ = thread; }

void RtReactive::SetDeleteOnTerminate(bool flag) {
    if (flag) {
        SetStatusBits(kDeleteWhenTerminated);
        return;
    }
    ClearStatusBits(kDeleteWhenTerminated);
    // An active instance passes the wish on to its thread. Setting the flag to true later does not
    // undo this on the thread.
    if (activeInstance_ != 0 && thread_ != nullptr) {
        thread_->SetDeleteOnEnd(0);
    }
}

void RtReactive::SetImmediateDestroyForAll(bool flag) { immediateDestroyForAll.store(flag); }
bool RtReactive::GetImmediateDestroyForAll() { return immediateDestroyForAll.load(); }
void RtReactive::SetCancelEventsOnDestroy(bool flag) { cancelEventsOnDestroy.store(flag); }

void RtReactive::MarkDestroying() { SetStatusBits(kDestroying); }

// ---- Sending ------------------------------------------------------------------------

bool RtReactive::GenerateEvent(RtEvent* event, const IRtEventGenerationParams& params) {
    // A sender takes precedence: when there is one, the interrupt flag of the params is not looked
    // at here.
    if (params.GetSender() != nullptr) {
        return GenerateEventWithSender(event, params.GetSender());
    }
    return GenerateEventFromFlag(event, params.IsFromInterrupt());
}

bool RtReactive::GenerateDefaultEvent(RtEvent* event) {
    const RtOSEventGenerationParams params;
    return GenerateEvent(event, params);
}

bool RtReactive::GenerateEventFromFlag(RtEvent* event, bool fromInterrupt) { return Send(event, fromInterrupt); }

bool RtReactive::GenerateEventWithSender(RtEvent* event, void* sender) {
    const RtOSEventGenerationParams params(sender);
    return SendWithParams(event, params);
}

bool RtReactive::Send(RtEvent* event, bool fromInterrupt) {
    if (fromInterrupt) {
        return SendWithParams(event, RtOSEventGenerationParams::Interrupt());
    }
    const RtOSEventGenerationParams params;
    return SendWithParams(event, params);
}

bool RtReactive::SendWithParams(RtEvent* event, const IRtEventGenerationParams& params) {
    // Once destruction has begun only a termination event gets through, as it is the one that
    // leads to the delete. An event refused by the two checks here is neither cancelled nor
    // deleted.
    if (IsDestroying() && (event == nullptr || !event->IsTypeOf(kRtTerminationEventId))) {
        return false;
    }
    if (event == nullptr || thread_ == nullptr) {
        return false;
    }
    // Must precede the queueing, since the owning thread may take the event as soon as it is in
    // the queue.
    event->SetDestination(this);
    return thread_->QueueWithFlag(event, params.IsFromInterrupt());
}

// The event must come from new and must not be used by anyone else, as it is gone afterwards.
void RtReactive::DiscardEvent(RtEvent* event) {
    if (event != nullptr) {
        event->Cancel();
        delete event;
    }
}

// ---- Consumption ------------------------------------------------------------------------

int RtReactive::HandleEvent(RtEvent* event) {
    if (IsDestroying()) {
        return HandleTermination(event);
    }
    // A finished object that is due for deletion swallows its remaining events and reports them as
    // consumed.
    if (IsBehaviourTerminated() && DeleteWhenTerminated()) {
        return kRtConsumed;
    }
    if (guard_ != nullptr) {
        guard_->Lock();
    }
    ++dispatchDepth_;
    const int result = ConsumeEventWithParams(event);
    if (result == kRtNotConsumed) {
        OnQueuedEventNotConsumed(event);
    }
    // Unlocked before the deletion below, because guard_ cannot be read once the object is gone.
    if (guard_ != nullptr) {
        guard_->Unlock();
    }
    // Only the outermost dispatch deletes. If a handler at depth 1 calls HandleEventNow, the depth
    // is 2; a RequestDestroy in there just marks the object, the inner call goes back to 1 and
    // leaves it alone, and this one reaches 0 and deletes it.
    if (--dispatchDepth_ == 0 && deletePending_ != 0) {
        if (IsEmbeddedEvent(event)) {
            // The thread still hands this event back after the dispatch: the
            // termination event deletes the object once it has done so.
            deletePending_ = 0;
            GenerateDefaultEvent(&terminationEvent_);
        } else {
            delete this;
        }
        // No member may be touched from here on, so the result is a constant.
        return kRtIgnoredDestroying;
    }
    return IsBehaviourTerminated() ? kRtBehaviourTerminated : result;
}

int RtReactive::HandleEventFromThread(RtEvent* event) { return HandleEvent(event); }
int RtReactive::ConsumeQueuedEvent(RtEvent* event) { return ConsumeEventWithParams(event); }
int RtReactive::ConsumeEventWithParams(RtEvent* event) { return ConsumeEvent(event); }

int RtReactive::ConsumeEvent(RtEvent* event) {
    if (IsDestroying()) {
        return kRtIgnoredDestroying;
    }
    if (IsBehaviourTerminated() && DeleteWhenTerminated()) {
        return kRtConsumed;
    }
    // Null transitions left over from StartBehaviour run before the first event is looked at,
    // whichever event that is. The bit is cleared first so that they run only once.
    if ((GetStatus() & kNullTransitionsFromDefault) != 0) {
        ClearStatusBits(kNullTransitionsFromDefault);
        busy_ = 1;
        RunNullTransitions();
        busy_ = 0;
    }
    // The start event exists only to bring the thread here for the step above, so no state gets to
    // see it.
    if (event != nullptr && event->GetId() == kRtStartBehaviorEventId) {
        return kRtConsumed;
    }
    // An action that sends its own object an event synchronously ends up here: the running
    // transition has to finish first, so the event is refused, not nested.
    if (busy_ != 0) {
        OnEventNotHandled(event, false);
        return kRtNotConsumed;
    }
    busy_ = 1;
    currentEvent_ = event;
    const int result = DispatchEvent(event != nullptr ? event->GetId() : static_cast<int16_t>(kRtNullEventId));
    // Runs before currentEvent_ is cleared; the return value remains that of the event itself, not
    // of the null transitions.
    if (GetNullTransitionCount() > 0) {
        RunNullTransitions();
    }
    if (result == 0) {
        OnEventNotHandled(event, true);
    }
    currentEvent_ = nullptr;
    busy_ = 0;
    return result;
}

void RtReactive::RunNullTransitions() {
    RtEvent* remembered = currentEvent_;
    RtNullEvent nullEvent;
    // DispatchToRootState reads the id from currentEvent_, so the null event has to stand there.
    // It lives on this stack, hence the restore after the loop.
    currentEvent_ = &nullEvent;
    int passes = 0;
    bool endless = false;
    while (GetNullTransitionCount() != 0) {
        // Exactly kNullTransitionLimit dispatches are allowed; the pass after that counts as
        // endless, and the counter is then set to zero to stop further runs.
        if (++passes > kNullTransitionLimit) {
            endless = true;
            break;
        }
        // Also stops when no transition fires, although the counter is still above zero, or when
        // an action has begun the destruction.
        if (IsDestroying() || DispatchEvent(kRtNullEventId) == 0) {
            break;
        }
    }
    currentEvent_ = remembered;
    if (endless) {
        ClearStatusBits(kNullTransitionMask);
        RtPrintError("Exception - Infinite Loop of null transitions found\n");
    }
}

void RtReactive::IncrementNullTransitionsImpl() {
    uint32_t status = status_.load();
    do {
        // The counter shares status_ with the flag bits, so one step past the full mask would
        // carry into them. A failed exchange reloads status, and the test is repeated on the fresh
        // value.
        if ((status & kNullTransitionMask) == kNullTransitionMask) {
            RtPrintError("overflow in RtReactive too many active 0 Config's\n");
            return;
        }
    } while (!status_.compare_exchange_weak(status, status + 1));
}

void RtReactive::DecrementNullTransitionsImpl() {
    uint32_t status = status_.load();
    do {
        // Subtracting from a zero counter would borrow from the flag bits above it.
        if ((status & kNullTransitionMask) == 0) {
            RtPrintError("underflow in RtReactive less then 0 0 Config's\n");
            return;
        }
    } while (!status_.compare_exchange_weak(status, status - 1));
}

// Dispatches on the calling thread without taking guard_. The event is not deleted here, but the
// object may be, so the caller must not use it afterwards unless it knows that it lives on.
int RtReactive::HandleEventNow(RtEvent* event) {
    if (event != nullptr) {
        event->SetSynchronous(true);
    }
    ++dispatchDepth_;
    const int result = ConsumeEventWithParams(event);
    if (result == kRtNotConsumed) {
        OnDirectEventNotConsumed(event);
    }
    // Stored before the marking below: a nested call may set deletePending_ but leaves the delete
    // to the outer dispatch.
    const bool outermost = --dispatchDepth_ == 0;
    if (IsBehaviourTerminated() && DeleteWhenTerminated()) {
        deletePending_ = 1;
    }
    if (outermost && deletePending_ != 0) {
        delete this;
    }
    return result;
}

int RtReactive::HandleEventNowForward(RtEvent* event) { return HandleEventNow(event); }

int RtReactive::DispatchEvent(int16_t /*eventId*/) { return DispatchToRootState(); }

void RtReactive::EnterDefaultState() {
    // An object that already has an active substate keeps it, so a repeated start does not enter
    // the default state again.
    if (rootState_ != nullptr && !rootState_->HasActiveSubstate()) {
        rootState_->Enter();
    }
}

int RtReactive::DispatchToRootState() {
    if (IsDestroying() || rootState_ == nullptr || currentEvent_ == nullptr) {
        return 0;
    }
    return rootState_->Dispatch(currentEvent_->GetId());
}

// ---- Start, termination, destruction ------------------------------------------------------

bool RtReactive::StartBehaviour() {
    if (IsDestroying()) {
        return false;
    }
    if ((GetStatus() & kBehaviourStarted) == 0 || allowRestart_ != 0 || kRestartAllowedForAll) {
        // Set before the entry, so that an entry action calling StartBehaviour does not enter the
        // default state once more.
        SetStatusBits(kBehaviourStarted);
        EnterDefaultState();
        // The null transitions are not run on the caller's thread; the queued start event makes
        // the owning thread run them.
        if (GetNullTransitionCount() > 0) {
            SetStatusBits(kNullTransitionsFromDefault);
            GenerateDefaultEvent(&startBehaviorEvent_);
        }
    }
    if (IsBehaviourTerminated()) {
        // Entering the default state may already finish the behaviour. The object may then be
        // deleted right here, so after false the caller must not touch it.
        RequestDestroy();
        return false;
    }
    return true;
}

void RtReactive::SetBehaviourTerminated() { SetStatusBits(kBehaviourTerminated); }
void RtReactive::TerminateBehaviour(int /*ignored*/) { SetBehaviourTerminated(); }

// Takes one of several ways out: an active instance lets its thread stop dispatching, an object
// without immediate destruction queues its termination event, and the others are deleted at once
// or marked. An object that is not to be deleted just stays in the destroying state.
void RtReactive::RequestDestroy() {
    SetStatusBits(kDestroying);
    if (activeInstance_ != 0 && thread_ != nullptr) {
        thread_->EndDispatching();
        return;
    }
    if (immediateDestroy_ == 0 && !immediateDestroyForAll.load()) {
        GenerateDefaultEvent(&terminationEvent_);
        return;
    }
    if (DeleteWhenTerminated()) {
        // Inside its own dispatch the object only is marked: whoever runs that
        // dispatch deletes it once the handler has returned.
        if (dispatchDepth_ != 0) {
            deletePending_ = 1;
            return;
        }
        delete this;
    }
}

// The termination event passes through the queue twice. If an event A was queued behind it, the
// first pass sends it again behind A, A is then ignored, and the second pass deletes the object
// with nothing of that earlier backlog left.
int RtReactive::HandleTermination(RtEvent* event) {
    if (event != nullptr && event->IsTypeOf(kRtTerminationEventId) && DeleteWhenTerminated()) {
        if ((GetStatus() & kTerminationResent) != 0) {
            delete this;
        } else {
            SetStatusBits(kTerminationResent);
            GenerateDefaultEvent(&terminationEvent_);
        }
    }
    return kRtIgnoredDestroying;
}

// ---- Hooks ----------------------------------------------------------------------------------

void RtReactive::OnTimeoutDestroyed(RtTimeout* /*timeout*/) {}
void RtReactive::OnEventNotHandled(RtEvent* /*event*/, bool /*queued*/) {}
void RtReactive::OnQueuedEventNotConsumed(RtEvent* /*event*/) {}
void RtReactive::OnDirectEventNotConsumed(RtEvent* /*event*/) {}
void RtReactive::OnTimeoutNotScheduled(RtTimeout* /*timeout*/) {}

// ---- Timeouts -------------------------------------------------------------------------------

RtTimeout* RtReactive::ScheduleTimeout(uint32_t delayMs, uint32_t /*ignored*/) {
    RtTimeout* timeout = new RtTimeout(this, delayMs);
    if (timeout == nullptr) {
        return nullptr;
    }
    RtTimerManager* manager = RtTimerManager::GetInstance();
    // The hook runs before the delete so that it can still read the timeout, but it must not keep
    // the pointer.
    if (manager == nullptr || !manager->Set(timeout)) {
        // Refused: the caller gets null, the slot goes back to the pool.
        OnTimeoutNotScheduled(timeout);
        delete timeout;
        return nullptr;
    }
    return timeout;
}

// Only creates the timeout and gives it its id. Unlike ScheduleTimeout it does not hand it to the
// timer manager, so it does not run until someone does.
RtTimeout* RtReactive::CreateTimeout(uint16_t timeoutId, uint32_t delayMs, uint32_t /*ignored*/) {
    RtTimeout* timeout = new RtTimeout(this, delayMs);
    if (timeout != nullptr) {
        timeout->SetTimeoutId(timeoutId);
    }
    return timeout;
}
