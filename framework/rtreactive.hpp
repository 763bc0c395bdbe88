// Events and reactive objects: the event base (`RtEvent`), the framework's own
// event classes, the send parameters and `RtReactive`, the base of every
// firmware class with a state machine. A reactive object belongs to one
// framework thread; anybody may send it events from any thread, and that
// thread hands them back one at a time, each consumed to completion.
#pragma once

#include <atomic>
#include <cstdint>

class RtReactive;
class RtThread;
class RtTimeout;
class RtProtected;

// Framework event ids (firmware events are positive: package * 100 + n).
enum : int16_t {
    kRtNullEventId = -1,
    kRtTimeoutEventId = -2,
    kRtCancelledEventId = -3,  // an event whose destination was destroyed
    kRtAllTimeoutsId = -4,     // timeout id: every timeout of an object
    kRtStartBehaviorEventId = -5,
    kRtEndThreadEventId = -6,
    kRtCloseHandleEventId = -7,
    kRtTimerCallbackEventId = -8,
    kRtTerminationEventId = -9,
    kRtWakeUpEventId = -10,
    kRtMainThreadJobEventId = -11,  // a job run on the framework main thread (RtMainThread::RunJob)
};

class IRtEvent {
public:
    virtual ~IRtEvent() = default;
    virtual void Destroy() = 0;
    virtual bool IsTypeOf(int16_t id) const = 0;
    virtual int16_t GetId() const = 0;
    virtual void SetId(int16_t id) = 0;
    virtual uint32_t GetUserWord() const = 0;
    virtual void SetUserWord(uint32_t word) = 0;
    virtual bool IsSynchronous() const = 0;
    virtual void SetSynchronous(bool synchronous) = 0;
    virtual RtReactive* GetDestination() const = 0;
    virtual void SetDestination(RtReactive* destination) = 0;
};

class IRtTimeout : public IRtEvent {
public:
    virtual void Cancel() = 0;
    virtual bool IsCancelled() const = 0;
    virtual uint32_t GetDelay() const = 0;
    virtual void SetDelay(uint32_t delayMs) = 0;
    virtual uint32_t GetDueTime() const = 0;
    virtual void SetDueTime(uint32_t dueTimeMs) = 0;
};

// Event base. A firmware event class constructs it with id 0, writes its own
// id and overrides IsTypeOf to compare with that id.
class RtEvent : public IRtTimeout {
public:
    explicit RtEvent(int16_t id = 0, RtReactive* destination = nullptr) : id_(id), destination_(destination) {}
    RtEvent(const RtEvent&) = delete;
    RtEvent& operator=(const RtEvent&) = delete;
    ~RtEvent() override;

    // Deletes the event when its delete-after-consume flag is 1.
    void Destroy() override;
    bool IsTypeOf(int16_t id) const override { return id == GetId(); }
    int16_t GetId() const override { return id_; }
    void SetId(int16_t id) override { id_ = id; }
    uint32_t GetUserWord() const override { return userWord_; }
    void SetUserWord(uint32_t word) override { userWord_ = word; }
    bool IsSynchronous() const override { return synchronous_ != 0; }
    void SetSynchronous(bool synchronous) override { synchronous_ = synchronous ? 1 : 0; }
    RtReactive* GetDestination() const override { return destination_; }
    void SetDestination(RtReactive* destination) override { destination_ = destination; }
    void Cancel() override {}
    bool IsCancelled() const override { return false; }
    uint32_t GetDelay() const override { return 0; }
    void SetDelay(uint32_t) override {}
    uint32_t GetDueTime() const override { return 0; }
    void SetDueTime(uint32_t) override {}
    virtual void DestroyWithParams() { Destroy(); }

    uint8_t GetDeleteAfterConsume() const { return deleteAfterConsume_; }
    void SetDeleteAfterConsume(uint8_t flag) { deleteAfterConsume_ = flag; }
    uint8_t GetFrameworkMarker() const { return frameworkMarker_; }
    void SetFrameworkMarker() { frameworkMarker_ = 1; }

private:
    int16_t id_;
    uint8_t deleteAfterConsume_ = 1;
    uint8_t frameworkMarker_ = 0;
    uint32_t userWord_ = 0;
    uint8_t synchronous_ = 0;
    RtReactive* destination_;
};

// Handed to the state machine while completion transitions run (on the stack).
class RtNullEvent final : public RtEvent {
public:
    RtNullEvent() : RtEvent(kRtNullEventId) {}
    bool IsTypeOf(int16_t id) const override { return id == kRtNullEventId; }
};

// Embedded in each reactive object: brings pending completion transitions of
// the default transition onto the owning thread.
class RtStartBehaviorEvent final : public RtEvent {
public:
    RtStartBehaviorEvent() : RtEvent(kRtStartBehaviorEventId) { SetDeleteAfterConsume(0); }
    bool IsTypeOf(int16_t id) const override { return id == kRtStartBehaviorEventId; }
};

// Embedded in each thread: ends its event loop.
class RtEndThreadEvent final : public RtEvent {
public:
    RtEndThreadEvent() : RtEvent(kRtEndThreadEventId) { SetDeleteAfterConsume(0); }
    bool IsTypeOf(int16_t id) const override { return id == kRtEndThreadEventId; }
};

// Embedded in each reactive object: its own termination event.
class RtReactiveTerminationEvent final : public RtEvent {
public:
    RtReactiveTerminationEvent() : RtEvent(kRtTerminationEventId) {
        SetDeleteAfterConsume(0);
        SetFrameworkMarker();
    }
    bool IsTypeOf(int16_t id) const override { return id == kRtTerminationEventId; }
};

class IRtEventGenerationParams {
public:
    virtual ~IRtEventGenerationParams() = default;
    virtual bool IsFromInterrupt() const = 0;
    virtual void SetFromInterrupt(bool fromInterrupt) = 0;
    virtual void* GetSender() const = 0;
    virtual void SetSender(void* sender) = 0;
};

// Send parameters, built on the stack around every send.
class RtOSEventGenerationParams final : public IRtEventGenerationParams {
public:
    RtOSEventGenerationParams() = default;
    explicit RtOSEventGenerationParams(uint8_t fromInterrupt) : fromInterrupt_(fromInterrupt) {}
    explicit RtOSEventGenerationParams(void* sender) : sender_(sender) {}
    ~RtOSEventGenerationParams() override { sender_ = nullptr; }

    bool IsFromInterrupt() const override { return fromInterrupt_ != 0; }
    void SetFromInterrupt(bool fromInterrupt) override { fromInterrupt_ = fromInterrupt ? 1 : 0; }
    void* GetSender() const override { return sender_; }
    void SetSender(void* sender) override { sender_ = sender; }

    // The parameters of sends marked as coming from an interrupt.
    static const RtOSEventGenerationParams& Interrupt();

private:
    uint8_t fromInterrupt_ = 0;
    void* sender_ = nullptr;
};

// Root-state facility for classes that keep their states as objects.
class IRtRootState {
public:
    virtual ~IRtRootState() = default;
    virtual bool HasActiveSubstate() const = 0;
    virtual void Enter() = 0;
    virtual int Dispatch(int16_t eventId) = 0;
};

class IRtReactive {
public:
    virtual ~IRtReactive() = default;
    virtual void OnTimeoutDestroyed(RtTimeout* timeout) = 0;
    virtual void RequestDestroy() = 0;
    virtual void SetBehaviourTerminated() = 0;
    virtual int HandleEvent(RtEvent* event) = 0;
    virtual void DecrementNullTransitionsImpl() = 0;
    virtual void IncrementNullTransitionsImpl() = 0;
    virtual bool GenerateEvent(RtEvent* event, const IRtEventGenerationParams& params) = 0;
    virtual bool GenerateDefaultEvent(RtEvent* event) = 0;
    virtual bool StartBehaviour() = 0;
    virtual void OnEventNotHandled(RtEvent* event, bool queued) = 0;
    virtual int HandleEventNow(RtEvent* event) = 0;
    virtual RtTimeout* ScheduleTimeout(uint32_t delayMs, uint32_t ignored = 0) = 0;
    virtual RtThread* GetThread() const = 0;
    virtual void AttachThread(RtThread* thread) = 0;
    virtual RtEvent* GetCurrentEvent() const = 0;
};

// Result of RtReactive::HandleEvent.
enum : int {
    kRtNotConsumed = 0,
    kRtConsumed = 1,
    kRtIgnoredDestroying = 2,
    kRtBehaviourTerminated = 3,
};

// Base of every firmware class with a state machine. Firmware classes
// replace the destructor, StartBehaviour, DispatchEvent and EnterDefaultState.
class RtReactive : public IRtReactive {
public:
    // Status word bits.
    static constexpr uint32_t kNullTransitionMask = 0x0000FFFFu;
    static constexpr uint32_t kBehaviourTerminated = 0x00010000u;
    static constexpr uint32_t kDestroying = 0x00020000u;
    static constexpr uint32_t kDeleteWhenTerminated = 0x00040000u;
    static constexpr uint32_t kNullTransitionsFromDefault = 0x00080000u;
    static constexpr uint32_t kBehaviourStarted = 0x00100000u;
    static constexpr uint32_t kTerminationResent = 0x00200000u;

    static constexpr int kNullTransitionLimit = 100;

    // A null thread binds the object to the framework main thread.
    explicit RtReactive(RtThread* thread = nullptr);
    RtReactive(const RtReactive&) = delete;
    RtReactive& operator=(const RtReactive&) = delete;
    ~RtReactive() override;

    // 1 ..
    void OnTimeoutDestroyed(RtTimeout* timeout) override;
    void RequestDestroy() override;
    void SetBehaviourTerminated() override;
    int HandleEvent(RtEvent* event) override;
    void DecrementNullTransitionsImpl() override;
    void IncrementNullTransitionsImpl() override;
    bool GenerateEvent(RtEvent* event, const IRtEventGenerationParams& params) override;
    bool GenerateDefaultEvent(RtEvent* event) override;
    bool StartBehaviour() override;
    void OnEventNotHandled(RtEvent* event, bool queued) override;
    int HandleEventNow(RtEvent* event) override;
    // A new scheduled timeout for this object, or null when the pool has none
    // or the timer manager refused it (OnTimeoutNotScheduled has then run and
    // the timeout is back in the pool).
    RtTimeout* ScheduleTimeout(uint32_t delayMs, uint32_t ignored = 0) override;
    RtThread* GetThread() const override { return thread_; }
    void AttachThread(RtThread* thread) override;
    RtEvent* GetCurrentEvent() const override { return currentEvent_; }
    // 16 ..
    virtual bool Send(RtEvent* event, bool fromInterrupt);
    virtual void DiscardEvent(RtEvent* event);
    virtual bool GenerateEventFromFlag(RtEvent* event, bool fromInterrupt);
    virtual bool GenerateEventWithSender(RtEvent* event, void* sender);
    virtual RtTimeout* CreateTimeout(uint16_t timeoutId, uint32_t delayMs, uint32_t ignored = 0);
    virtual void SetThread(RtThread* thread, bool activeInstance);
    virtual void SetThreadWrapper(RtThread* thread, bool activeInstance);
    virtual int HandleEventFromThread(RtEvent* event);
    virtual void TerminateBehaviour(int ignored = 0);
    virtual int ConsumeQueuedEvent(RtEvent* event);
    virtual int ConsumeEventWithParams(RtEvent* event);
    virtual void OnQueuedEventNotConsumed(RtEvent* event);
    virtual void OnDirectEventNotConsumed(RtEvent* event);
    virtual void OnTimeoutNotScheduled(RtTimeout* timeout);
    virtual int ConsumeEvent(RtEvent* event);
    // The state machine: nonzero when the event was consumed.
    virtual int DispatchEvent(int16_t eventId);
    virtual void EnterDefaultState();
    virtual int DispatchToRootState();
    virtual int HandleEventNowForward(RtEvent* event);

    void IncrementNullTransitions() { IncrementNullTransitionsImpl(); }
    void DecrementNullTransitions() { DecrementNullTransitionsImpl(); }
    bool SendWithParams(RtEvent* event, const IRtEventGenerationParams& params);
    int HandleTermination(RtEvent* event);
    void RunNullTransitions();
    void SetDeleteOnTerminate(bool flag);
    static void SetImmediateDestroyForAll(bool flag);
    static bool GetImmediateDestroyForAll();
    // Switched off when the handle closer is destroyed at program end.
    static void SetCancelEventsOnDestroy(bool flag);

    uint32_t GetStatus() const { return status_.load(std::memory_order_acquire); }
    bool IsDestroying() const { return (GetStatus() & kDestroying) != 0; }
    bool IsBehaviourTerminated() const { return (GetStatus() & kBehaviourTerminated) != 0; }
    uint16_t GetNullTransitionCount() const { return static_cast<uint16_t>(GetStatus() & kNullTransitionMask); }
    bool IsActiveInstance() const { return activeInstance_ != 0; }
    void SetReservedFlag(uint8_t flag) { reserved_ = flag; }
    void SetReleaseGuardOnDestroy(uint8_t flag) { releaseGuardOnDestroy_ = flag; }
    void SetImmediateDestroy(uint8_t flag) { immediateDestroy_ = flag; }
    void SetAllowRestart(uint8_t flag) { allowRestart_ = flag; }
    void SetGuard(RtProtected* guard) { guard_ = guard; }
    RtProtected* GetGuard() const { return guard_; }
    void SetRootState(IRtRootState* root) { rootState_ = root; }
    RtReactiveTerminationEvent* GetTerminationEvent() { return &terminationEvent_; }
    // Sets the destruction bit: from now on the object accepts no event.
    void MarkDestroying();
    // True for the start-behaviour and termination events inside this object.
    bool IsEmbeddedEvent(const RtEvent* event) const {
        return event == &startBehaviorEvent_ || event == &terminationEvent_;
    }

private:
    void SetStatusBits(uint32_t bits) { status_.fetch_or(bits, std::memory_order_acq_rel); }
    void ClearStatusBits(uint32_t bits) { status_.fetch_and(~bits, std::memory_order_acq_rel); }
    bool DeleteWhenTerminated() const { return (GetStatus() & kDeleteWhenTerminated) != 0; }

    // Read by senders on any thread without a lock while the owner writes it.
    std::atomic<uint32_t> status_{0};
    uint8_t reserved_ = 0;
    uint8_t activeInstance_ = 0;
    uint8_t busy_ = 0;
    uint8_t releaseGuardOnDestroy_ = 0;
    RtStartBehaviorEvent startBehaviorEvent_;
    uint8_t immediateDestroy_ = 0;
    RtReactiveTerminationEvent terminationEvent_;
    uint8_t allowRestart_ = 0;
    // Dispatches of this object on the stack (HandleEvent, HandleEventNow),
    // and a deletion requested inside one of them.
    uint8_t dispatchDepth_ = 0;
    uint8_t deletePending_ = 0;
    IRtRootState* rootState_ = nullptr;
    RtThread* thread_ = nullptr;
    RtEvent* currentEvent_ = nullptr;
    RtProtected* guard_ = nullptr;
};

// Framework diagnostic printer: the text to stderr, then flushed; null prints nothing.
void RtPrintError(const char* text);
