// Active threads: ordering under several producers, draining, and ending or
// deleting active objects from other threads and from their own handlers.
#include <gtest/gtest.h>

#include <thread>

#include "FrameworkTestSupport.hpp"
#include "framework/RtHandleCloser.hpp"
#include "framework/RtThreadManager.hpp"

using fwtest::CountedEvent;
using fwtest::Recorder;
using fwtest::Signal;

namespace {

// Checks that no two events are consumed at once and each producer's order.
class OrderChecker : public RtReactive {
public:
    // Ties the checker to `thread`, so events given to GenerateDefaultEvent are dispatched on that
    // thread's loop.
    explicit OrderChecker(RtThread* thread) : RtReactive(thread) {}
    int DispatchEvent(int16_t) override {
        // exchange returns the former value: true means another call is still between this line
        // and the store(false) below, which counts as an overlap.
        if (inside.exchange(true)) {
            overlaps.fetch_add(1);
        }
        auto* event = static_cast<CountedEvent*>(GetCurrentEvent());
        // `next` holds the sequence expected from each producer. If 3 arrives where 2 was due, one
        // error is counted and the expectation moves on to 4, so a single gap is not counted again
        // for every later event.
        if (event->sequence != next[event->producer]) {
            outOfOrder.fetch_add(1);
        }
        next[event->producer] = event->sequence + 1;
        inside.store(false);
        // A plain int is enough while dispatches never overlap; the test thread reads it only
        // after `done` has fired.
        if (++received == total) {
            done.Notify();
        }
        return 1;
    }
    std::atomic<bool> inside{false};
    std::atomic<int> overlaps{0};
    std::atomic<int> outOfOrder{0};
    // Indexed by the producer number, so a fourth producer needs a longer array.
    uint32_t next[3] = {0, 0, 0};
    int received = 0;
    int total = 0;
    Signal done;
};

TEST(RtThreadTest, ThreeProducersDeliverEverythingInOrderOneAtATime) {
    constexpr int kPerProducer = 100000;
    auto* thread = new RtThread("thrConsumer");
    OrderChecker checker(thread);
    // Must be set before the thread starts, because DispatchEvent compares against it to find the
    // last event (300000 here).
    checker.total = 3 * kPerProducer;
    thread->Start(false);
    std::vector<std::thread> producers;
    std::atomic<int> refused{0};
    for (int p = 0; p < 3; ++p) {
        // `p` is captured by value since the loop changes it while producers run; the other
        // captures are references to locals, which the joins below keep valid.
        producers.emplace_back([&, p] {
            for (uint32_t i = 0; i < kPerProducer; ++i) {
                auto* event = new CountedEvent(p, i);
                // A refused event still belongs to the producer. It would also keep `received`
                // below `total`, so the wait for `done` would run out.
                if (!checker.GenerateDefaultEvent(event)) {
                    refused.fetch_add(1);
                    delete event;
                }
            }
        });
    }
    for (auto& producer : producers) {
        producer.join();
    }
    ASSERT_TRUE(checker.done.WaitFor(1, std::chrono::seconds(120)));
    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(checker.received, 3 * kPerProducer);
    EXPECT_EQ(checker.overlaps.load(), 0);
    EXPECT_EQ(checker.outOfOrder.load(), 0);
    delete thread;
    // The checker outlives its thread, so it drops the pointer to the deleted thread before its
    // own destructor runs.
    checker.AttachThread(nullptr);
    EXPECT_EQ(CountedEvent::live.load(), 0);
}

TEST(RtThreadTest, EndDispatchingDrainsTheQueueWithoutDeliveringAndJoins) {
    auto* thread = new RtThread("thrDrain");
    thread->SetDeleteOnEnd(0);
    Recorder recorder(thread);
    CountedEvent kept;  // its flag says: not deleted by the thread
    // `kept` lives on the stack, so a delete by the draining thread would be an error; the flag
    // must be set before the event is queued.
    kept.SetDeleteAfterConsume(0);
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(recorder.GenerateDefaultEvent(new CountedEvent(0, i)));
    }
    ASSERT_TRUE(recorder.GenerateDefaultEvent(&kept));
    // The loop is told to end before it starts, with eleven events already queued, so none of them
    // may reach the recorder.
    thread->EndDispatching();
    thread->Start(false);
    delete thread;  // waits for the loop's end and joins
    recorder.AttachThread(nullptr);
    EXPECT_TRUE(recorder.Take().empty());
    EXPECT_EQ(CountedEvent::live.load(), 1);  // only `kept`
}

// Active class: the thread part first, its reactive part bound to it.
class Active : public RtThread, public fwtest::Recorder {
public:
    explicit Active(const char* name, std::atomic<int>* destructions)
        : RtThread(name), Recorder(nullptr), destructions_(destructions) {
        // Recorder is built with no thread and gets it here, once both base parts exist.
        SetThreadWrapper(this, true);
    }
    ~Active() override {
        destroyedOn = OsFactory::Instance()->GetCurrentThreadId();
        destructions_->fetch_add(1);
    }
    // The loop starts only if the reactive part did. After Start no member is touched, because a
    // queued event may already have led to the object's deletion on the new thread.
    bool StartBehaviour() override {
        if (!Recorder::StartBehaviour()) {
            return false;
        }
        RtThread::Start(false);
        return true;
    }
    // The sequence number picks the case: 1 blocks until released, 2 deletes the object, 3
    // terminates it, and other values only note the thread.
    void OnDelivery(const fwtest::Delivery& d) override {
        handlerThread = OsFactory::Instance()->GetCurrentThreadId();
        if (d.sequence == 1) {
            entered.Notify();
            release.WaitFor(1);
        } else if (d.sequence == 2) {
            delete static_cast<RtThread*>(this);  // deleted by its own handler
            // This writes to a member after the delete, so it relies on the destruction being put
            // off until the handler has returned.
            afterDelete.store(true);
        } else if (d.sequence == 3) {
            SetBehaviourTerminated();
        }
    }
    // The counter belongs to the test, which still reads it when the object is gone.
    std::atomic<int>* destructions_;
    std::atomic<uint32_t> handlerThread{0};
    uint32_t destroyedOn = 0;
    std::atomic<bool> afterDelete{false};
    Signal entered;
    Signal release;
};

TEST(RtThreadTest, DeletingAnActiveObjectWhileItsHandlerRunsWaitsForTheHandler) {
    std::atomic<int> destructions{0};
    auto* active = new Active("thrBusy", &destructions);
    ASSERT_TRUE(active->StartBehaviour());
    active->GenerateDefaultEvent(new CountedEvent(0, 1));
    // Queued behind the blocked handler, so it is still waiting when the loop is told to end.
    active->GenerateDefaultEvent(new CountedEvent(0, 5));
    ASSERT_TRUE(active->entered.WaitFor(1));
    // The delete needs its own thread: it blocks until the handler returns, and the handler
    // returns only after the Notify that this test sends later.
    std::thread deleter([active] { delete static_cast<RtThread*>(active); });
    // Once the deleter has told the loop to end, it waits for the running
    // handler: nothing is destroyed yet.
    ASSERT_TRUE(fwtest::Eventually([&] { return !active->IsDispatching(); }));
    EXPECT_EQ(destructions.load(), 0);
    active->release.Notify();
    deleter.join();
    EXPECT_EQ(destructions.load(), 1);
    EXPECT_EQ(CountedEvent::live.load(), 0);  // the second event was deleted unseen
}

TEST(RtThreadTest, ActiveObjectDeletedByItsOwnHandlerGoesAfterTheHandlerReturns) {
    std::atomic<int> destructions{0};
    auto* active = new Active("thrSelfDelete", &destructions);
    const uint32_t closedBefore = RtHandleCloser::GetClosedCount();
    // Read after the constructor has run, so it includes the new thread; hence the expected count
    // is one less at the end.
    const int threadsBefore = RtThreadManager::Instance()->GetCount();
    // Both events are queued before the start, since the pointer may not be used afterwards. The
    // first makes the handler delete the object, the second must be disposed of undelivered.
    active->GenerateDefaultEvent(new CountedEvent(0, 2));
    active->GenerateDefaultEvent(new CountedEvent(0, 6));
    ASSERT_TRUE(active->StartBehaviour());  // the object is gone soon after this
    ASSERT_TRUE(fwtest::Eventually([&] { return destructions.load() == 1; }));
    // The destructor runs before the thread's handle is closed, so the closed count is awaited
    // separately before the final counts are checked.
    ASSERT_TRUE(fwtest::Eventually([&] { return RtHandleCloser::GetClosedCount() > closedBefore; }));
    EXPECT_EQ(RtThreadManager::Instance()->GetCount(), threadsBefore - 1);
    EXPECT_EQ(CountedEvent::live.load(), 0);
}

TEST(RtThreadTest, TerminatedActiveObjectEndsItsThreadAndDeletesItself) {
    std::atomic<int> destructions{0};
    auto* active = new Active("thrTerminates", &destructions);
    const uint32_t closedBefore = RtHandleCloser::GetClosedCount();
    // Sequence 3 ends the behaviour from inside the handler; the event behind it must be deleted
    // with the object.
    active->GenerateDefaultEvent(new CountedEvent(0, 3));
    active->GenerateDefaultEvent(new CountedEvent(0, 7));
    ASSERT_TRUE(active->StartBehaviour());  // the object is gone soon after this
    ASSERT_TRUE(fwtest::Eventually([&] { return destructions.load() == 1; }));
    ASSERT_TRUE(fwtest::Eventually([&] { return RtHandleCloser::GetClosedCount() > closedBefore; }));
    EXPECT_EQ(CountedEvent::live.load(), 0);
}

TEST(RtThreadTest, ThreadThatNeverStartedIsDeletedWithItsEvents) {
    auto* thread = new RtThread("thrNeverRuns");
    Recorder recorder(thread);
    recorder.GenerateDefaultEvent(new CountedEvent);
    // No loop ever ran to drain the queue, so deleting the thread has to delete the waiting event
    // too.
    delete thread;
    recorder.AttachThread(nullptr);
    EXPECT_EQ(CountedEvent::live.load(), 0);
}

TEST(RtThreadManagerTest, ListsEachThreadOnceInOrder) {
    RtThreadManager* manager = RtThreadManager::Instance();
    auto* a = new RtThread("thrA");
    auto* b = new RtThread("thrB");
    // `b` is found below without an AddThread call, so construction already lists a thread; adding
    // `a` again must not create a second entry.
    manager->AddThread(a);
    RtList<RtThread*> threads;
    manager->CopyThreads(threads);
    // With -1 for "not found", a missing `b` fails the order check below, and a missing `a` fails
    // the count.
    int positionA = -1, positionB = -1, count = 0, index = 0;
    for (RtIterator<RtThread*> it(threads); it.IsValid(); it.Next(), ++index) {
        if (it.Current() == a) {
            positionA = index;
            ++count;
        }
        if (it.Current() == b) {
            positionB = index;
        }
    }
    EXPECT_EQ(count, 1);
    EXPECT_LT(positionA, positionB);
    delete b;
    delete a;
    EXPECT_FALSE(manager->Contains(a));
}

}  // namespace
