// Reactive objects: sending, run to completion, completion transitions,
// start behaviour and destruction. Objects live on the framework main thread,
// whose queue the test pumps, unless a test needs a thread of its own.
#include <gtest/gtest.h>

#include <string>

#include "FrameworkTestSupport.hpp"

using fwtest::CountedEvent;
using fwtest::PumpMainThread;
using fwtest::Recorder;

namespace {

// Two states whose completion transitions lead to each other.
class PingPong : public RtReactive {
public:
    void EnterDefaultState() override { IncrementNullTransitions(); }
    int DispatchEvent(int16_t id) override {
        if (id == kRtNullEventId) {
            ++completions;
            DecrementNullTransitions();  // leave the state ...
            IncrementNullTransitions();  // ... and enter the other one
            return 1;
        }
        ++others;
        return 1;
    }
    int completions = 0;
    int others = 0;
};

TEST(RtReactiveTest, CompletionTransitionsThatLoopStopAfterOneHundred) {
    PingPong machine;
    ASSERT_TRUE(machine.StartBehaviour());
    testing::internal::CaptureStderr();
    PumpMainThread();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(machine.completions, 100);
    EXPECT_EQ(machine.GetNullTransitionCount(), 0);
    EXPECT_EQ(err, "Exception - Infinite Loop of null transitions found\n");
    // The object carries on with the next event.
    machine.GenerateDefaultEvent(new CountedEvent);
    PumpMainThread();
    EXPECT_EQ(machine.others, 1);
    EXPECT_EQ(CountedEvent::live.load(), 0);
}

// A default transition into a state with a completion transition.
class StartsWithCompletion : public fwtest::Recorder {
public:
    using Recorder::Recorder;
    void EnterDefaultState() override { IncrementNullTransitions(); }
    void OnDelivery(const fwtest::Delivery& d) override {
        threads.push_back(OsFactory::Instance()->GetCurrentThreadId());
        if (d.id == kRtNullEventId) {
            DecrementNullTransitions();
        }
    }
    std::vector<uint32_t> threads;
};

TEST(RtReactiveTest, CompletionAfterTheDefaultTransitionRunsOnTheOwningThreadFirst) {
    RtThread* thread = new RtThread("thrOwner");
    auto* machine = new StartsWithCompletion(thread);
    ASSERT_TRUE(machine->StartBehaviour());
    EXPECT_TRUE(machine->Take().empty());  // nothing ran on the caller's thread
    ASSERT_TRUE(machine->GenerateDefaultEvent(new CountedEvent(0, 7)));
    thread->Start(false);
    ASSERT_TRUE(machine->delivered.WaitFor(2));
    delete thread;  // ends and joins the thread before anything is destroyed
    const auto deliveries = machine->Take();
    ASSERT_EQ(deliveries.size(), 2u);  // the start-behaviour event never reaches DispatchEvent
    EXPECT_EQ(deliveries[0].id, kRtNullEventId);
    EXPECT_EQ(deliveries[1].id, CountedEvent::kId);
    EXPECT_EQ(machine->threads[0], machine->threads[1]);
    EXPECT_NE(machine->threads[0], OsFactory::Instance()->GetCurrentThreadId());
    machine->AttachThread(nullptr);  // its thread is gone
    delete machine;
    EXPECT_EQ(CountedEvent::live.load(), 0);
}

// Terminates its behaviour on the first event.
class Terminator : public fwtest::Recorder {
public:
    explicit Terminator(bool* destroyed) : destroyed_(destroyed) {}
    ~Terminator() override { *destroyed_ = true; }
    void OnDelivery(const fwtest::Delivery&) override { SetBehaviourTerminated(); }

private:
    bool* destroyed_;
};

TEST(RtReactiveTest, TerminatedBehaviourIsDestroyedAfterTheDispatchAndSkipsLaterEvents) {
    bool destroyed = false;
    auto* machine = new Terminator(&destroyed);
    ASSERT_TRUE(machine->StartBehaviour());
    auto* first = new CountedEvent(0, 1);
    ASSERT_TRUE(machine->GenerateDefaultEvent(first));
    ASSERT_TRUE(machine->GenerateDefaultEvent(new CountedEvent(0, 2)));
    PumpMainThread();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(CountedEvent::live.load(), 0);  // the second was marked and deleted unseen
}

TEST(RtReactiveTest, HandleEventReportsTerminationAndIgnoresEventsWhileDestroying) {
    Recorder machine;
    machine.SetDeleteOnTerminate(false);
    CountedEvent event;
    machine.SetBehaviourTerminated();
    EXPECT_EQ(machine.HandleEvent(&event), kRtBehaviourTerminated);
    machine.MarkDestroying();
    EXPECT_EQ(machine.HandleEvent(&event), kRtIgnoredDestroying);
}

TEST(RtReactiveTest, RefusedSendsLeaveTheEventWithTheCaller) {
    auto* machine = new Recorder;
    EXPECT_FALSE(machine->GenerateDefaultEvent(nullptr));
    machine->MarkDestroying();
    auto* event = new CountedEvent;
    EXPECT_FALSE(machine->GenerateDefaultEvent(event));
    EXPECT_EQ(CountedEvent::live.load(), 1);  // not deleted, not queued
    EXPECT_EQ(event->GetDestination(), nullptr);
    delete event;
    // Its own termination event is still accepted.
    EXPECT_TRUE(machine->GenerateDefaultEvent(machine->GetTerminationEvent()));
    delete machine;  // marks the queued termination event; the pump skips it
    PumpMainThread();
    EXPECT_EQ(CountedEvent::live.load(), 0);
}

TEST(RtReactiveTest, NullTransitionCounterUnderflowKeepsTheFlags) {
    Recorder machine;
    const uint32_t before = machine.GetStatus();
    testing::internal::CaptureStderr();
    machine.DecrementNullTransitions();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "underflow in RtReactive less then 0 0 Config's\n");
    EXPECT_EQ(machine.GetStatus(), before);
    EXPECT_NE(machine.GetStatus() & RtReactive::kDeleteWhenTerminated, 0u);
}

// Calls HandleEventNow on itself from inside its own dispatch.
class Reentrant : public RtReactive {
public:
    int DispatchEvent(int16_t) override {
        ++dispatches;
        CountedEvent inner;
        innerResult = HandleEventNow(&inner);
        return 1;
    }
    void OnEventNotHandled(RtEvent*, bool queued) override { notHandled.push_back(queued); }
    int dispatches = 0;
    int innerResult = -1;
    std::vector<bool> notHandled;
};

TEST(RtReactiveTest, SynchronousEventFromInsideItsOwnDispatchIsNotHandled) {
    Reentrant machine;
    CountedEvent outer;
    EXPECT_EQ(machine.HandleEventNow(&outer), 1);
    EXPECT_EQ(machine.dispatches, 1);
    EXPECT_EQ(machine.innerResult, 0);
    EXPECT_EQ(machine.notHandled, std::vector<bool>{false});
    EXPECT_TRUE(outer.IsSynchronous());
}

// A plain object (no thread of its own, destroyed at once when asked) that
// asks for its own destruction from inside its dispatch, as windows and
// menus do. It must outlive the dispatch and go right after it.
class SelfDestroying : public RtReactive {
public:
    SelfDestroying(bool* destroyedInside, bool* destroyed, bool onCompletion)
        : destroyedInside_(destroyedInside), destroyed_(destroyed), onCompletion_(onCompletion) {
        SetImmediateDestroy(1);
    }
    ~SelfDestroying() override {
        *destroyedInside_ = inside_;
        *destroyed_ = true;
    }
    void EnterDefaultState() override {
        if (onCompletion_) IncrementNullTransitions();
    }
    int DispatchEvent(int16_t id) override {
        if (id == kRtNullEventId) DecrementNullTransitions();
        inside_ = true;
        RequestDestroy();
        inside_ = false;
        ++dispatches_;  // touches the object after the request
        return 1;
    }

private:
    bool* destroyedInside_;
    bool* destroyed_;
    bool onCompletion_;
    bool inside_ = false;
    int dispatches_ = 0;
};

TEST(RtReactiveTest, DestroyRequestedInsideItsOwnDispatchDeletesAfterTheHandler) {
    enum class Way { Queued, Synchronous, CompletionTransition };
    for (Way way : {Way::Queued, Way::Synchronous, Way::CompletionTransition}) {
        bool destroyedInside = true;
        bool destroyed = false;
        auto* object = new SelfDestroying(&destroyedInside, &destroyed, way == Way::CompletionTransition);
        ASSERT_TRUE(object->StartBehaviour());
        if (way == Way::Queued) {
            ASSERT_TRUE(object->GenerateDefaultEvent(new CountedEvent));
            ASSERT_TRUE(object->GenerateDefaultEvent(new CountedEvent));  // skipped: destroyed before
        } else if (way == Way::Synchronous) {
            CountedEvent event;
            EXPECT_EQ(object->HandleEventNow(&event), 1);
        }
        PumpMainThread();
        EXPECT_TRUE(destroyed) << static_cast<int>(way);
        EXPECT_FALSE(destroyedInside) << static_cast<int>(way);
        EXPECT_EQ(CountedEvent::live.load(), 0);
    }
}

TEST(RtReactiveTest, NullThreadBindsToTheMainThread) {
    Recorder machine(nullptr);
    EXPECT_EQ(machine.GetThread(), RtMainThread::Instance(false));
    machine.SetThread(nullptr, false);
    EXPECT_EQ(machine.GetThread(), RtMainThread::Instance(false));
}

TEST(RtReactiveTest, DestroyedObjectsQueuedEventsAreSkippedOthersStillArrive) {
    auto* doomed = new Recorder;
    Recorder survivor;
    doomed->GenerateDefaultEvent(new CountedEvent(1, 1));
    survivor.GenerateDefaultEvent(new CountedEvent(2, 1));
    doomed->GenerateDefaultEvent(new CountedEvent(1, 2));
    RtMainThread::Instance(false)->ScheduleTimeout(0, 5, doomed);
    fwtest::ManualTick();  // the timeout is queued now
    survivor.GenerateDefaultEvent(new CountedEvent(2, 2));
    delete doomed;
    PumpMainThread();
    const auto got = survivor.Take();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].sequence, 1u);
    EXPECT_EQ(got[1].sequence, 2u);
    EXPECT_EQ(CountedEvent::live.load(), 0);
}

TEST(RtReactiveTest, SendParametersPickTheSenderAndInterruptPaths) {
    Recorder machine;
    int sender = 0;
    EXPECT_TRUE(machine.GenerateEvent(new CountedEvent(0, 1), RtOSEventGenerationParams(static_cast<void*>(&sender))));
    EXPECT_TRUE(machine.GenerateEvent(new CountedEvent(0, 2), RtOSEventGenerationParams(static_cast<uint8_t>(1))));
    EXPECT_TRUE(RtOSEventGenerationParams::Interrupt().IsFromInterrupt());
    PumpMainThread();
    EXPECT_EQ(machine.Take().size(), 2u);
}

}  // namespace
