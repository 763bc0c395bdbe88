// The framework with its real timer: initialisation and start as the shell
// does them, "mainThread", the handle closer, and a program that ends while
// framework threads still run (the process must end cleanly by itself).
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "FrameworkTestSupport.hpp"
#include "framework/RtHandleCloser.hpp"
#include "framework/RtMainThread.hpp"
#include "framework/RtTimerManager.hpp"
#include "framework/rtframework.hpp"

using fwtest::CountedEvent;
using fwtest::Recorder;
using fwtest::Signal;

std::atomic<int> fwtest::CountedEvent::live{0};

// Objects that the program still owns when it ends (a plain array: it
// outlives static destruction; external, so the stores are kept).
extern RtReactive* stillOwned[4];
RtReactive* stillOwned[4] = {};

namespace {

class NamedRecorder : public Recorder {
public:
    explicit NamedRecorder(std::atomic<bool>* destroyed = nullptr) : destroyed_(destroyed) {}
    ~NamedRecorder() override {
        if (destroyed_ != nullptr) {
            destroyed_->store(true);
        }
    }
    void OnDelivery(const fwtest::Delivery& d) override {
        if (d.id == kQuit) {
            SetBehaviourTerminated();  // deleted on its own thread after this event
        }
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        std::lock_guard lock(mutex);
        names.emplace_back(name);
    }
    std::vector<std::string> names;
    static constexpr int16_t kQuit = 102;

private:
    std::atomic<bool>* destroyed_;
};

class Ender : public RtThread, public Recorder {
public:
    Ender() : RtThread("thrEnder"), Recorder(nullptr) { SetThreadWrapper(this, true); }
    void OnDelivery(const fwtest::Delivery&) override { SetBehaviourTerminated(); }
};

// Kept running on purpose when the program ends.
class Runner : public RtThread, public Recorder {
public:
    Runner() : RtThread("thrRunner"), Recorder(nullptr) { SetThreadWrapper(this, true); }
};

TEST(RtFrameworkTest, InitAndStartRunTheEventsQueuedBeforeTheStartOnMainThread) {
    ASSERT_TRUE(RtInit(0, 0, 0, 0, 100, 100, true));
    auto* early = new NamedRecorder;
    stillOwned[0] = early;  // still bound to "mainThread" when the program ends
    ASSERT_TRUE(early->StartBehaviour());
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(early->GenerateDefaultEvent(new CountedEvent(0, i)));
    }
    RtStart(1);
    ASSERT_TRUE(early->delivered.WaitFor(3));
    const auto got = early->Take();
    ASSERT_EQ(got.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(got[i].sequence, i);
    }
    std::lock_guard lock(early->mutex);
    EXPECT_EQ(early->names, (std::vector<std::string>{"mainThread", "mainThread", "mainThread"}));
}

// A second start is refused with a line on the error output: every event is
// still consumed, all on the one "mainThread".
TEST(RtFrameworkTest, ASecondStartIsIgnored) {
    testing::internal::CaptureStderr();
    RtStart(1);
    const std::string diagnostic = testing::internal::GetCapturedStderr();
    EXPECT_NE(diagnostic.find("started already"), std::string::npos) << diagnostic;
    auto* recorder = new NamedRecorder;
    stillOwned[2] = recorder;
    ASSERT_TRUE(recorder->StartBehaviour());
    constexpr int kEvents = 2000;
    for (int i = 0; i < kEvents; ++i) {
        ASSERT_TRUE(recorder->GenerateDefaultEvent(new CountedEvent(0, static_cast<uint32_t>(i))));
    }
    ASSERT_TRUE(recorder->delivered.WaitFor(kEvents));
    EXPECT_EQ(recorder->Take().size(), std::size_t{kEvents});
    std::lock_guard lock(recorder->mutex);
    EXPECT_EQ(std::count(recorder->names.begin(), recorder->names.end(), "mainThread"), kEvents);
}

TEST(RtFrameworkTest, RealTimerDeliversATimeout) {
    std::atomic<bool> destroyed{false};
    auto* waiting = new NamedRecorder(&destroyed);
    ASSERT_NE(waiting->ScheduleTimeout(100), nullptr);
    ASSERT_TRUE(waiting->delivered.WaitFor(1));
    EXPECT_EQ(waiting->Take()[0].id, kRtTimeoutEventId);
    ASSERT_TRUE(waiting->GenerateDefaultEvent(new CountedEvent(0, 0, NamedRecorder::kQuit)));
    ASSERT_TRUE(fwtest::Eventually([&] { return destroyed.load(); }));
}

// The firmware's end deletes the objects of "mainThread" on that thread: a
// job queued behind their events runs there, the caller waits for it, and a
// job's exception comes back to the caller. The deleted object's timeout is
// still pending (it falls due long after the test) and is cancelled with it.
TEST(RtFrameworkTest, AJobRunsOnMainThreadAfterTheQueuedEventsAndMayDeleteItsObjects) {
    RtMainThread* mainThread = RtMainThread::Instance(false);
    ASSERT_NE(mainThread, nullptr);
    RtTimerManager* timers = RtTimerManager::GetInstance();
    ASSERT_NE(timers, nullptr);
    const int32_t pendingBefore = timers->GetPendingCount();
    std::atomic<bool> destroyed{false};
    auto* busy = new NamedRecorder(&destroyed);
    ASSERT_NE(busy->ScheduleTimeout(600000), nullptr);
    EXPECT_EQ(timers->GetPendingCount(), pendingBefore + 1);
    for (uint32_t i = 0; i < 200; ++i) {
        ASSERT_TRUE(busy->GenerateDefaultEvent(new CountedEvent(0, i)));
    }
    std::string ranOn;
    std::size_t deliveredBefore = 0;
    mainThread->RunJob([&] {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        ranOn = name;
        deliveredBefore = busy->Take().size();
        mainThread->RunJob([&] { delete busy; });  // on the main thread already: runs at once
    });
    EXPECT_EQ(ranOn, "mainThread");
    EXPECT_GE(deliveredBefore, 200u);
    EXPECT_TRUE(destroyed.load());
    EXPECT_EQ(timers->GetPendingCount(), pendingBefore);
    EXPECT_THROW(mainThread->RunJob([] { throw std::runtime_error("job failed"); }), std::runtime_error);
}

TEST(RtFrameworkTest, ThreadThatEndsItselfIsJoinedByTheHandleCloser) {
    const uint32_t before = RtHandleCloser::GetClosedCount();
    auto* ender = new Ender;
    ASSERT_TRUE(ender->Recorder::StartBehaviour());
    ender->RtThread::Start(false);
    ASSERT_TRUE(ender->GenerateDefaultEvent(new CountedEvent));
    ASSERT_TRUE(fwtest::Eventually([&] { return RtHandleCloser::GetClosedCount() > before; }));
}

TEST(RtFrameworkTest, ZProgramEndsWithThreadsStillRunning) {
    auto* runner = new Runner;  // stays alive: the framework ends its thread at exit
    runner->Recorder::StartBehaviour();
    runner->RtThread::Start(false);
    runner->GenerateDefaultEvent(new CountedEvent);
    ASSERT_TRUE(runner->delivered.WaitFor(1));
    auto* idle = new Runner;  // created, never started
    idle->GenerateDefaultEvent(new CountedEvent);
    auto* pending = new NamedRecorder;
    stillOwned[1] = pending;
    pending->ScheduleTimeout(60000);
    SUCCEED();
}

}  // namespace

namespace {

// The program ends while a framework thread is about to arm a timeout through
// the timer manager it has just looked up: that manager is still whole and
// refuses the timeout, which stays with the caller.
TEST(RtFrameworkTest, ZzTimeoutArmedThroughAManagerLookedUpBeforeTheEndIsRefused) {
    RtTimerManager* manager = RtTimerManager::GetInstance();
    ASSERT_NE(manager, nullptr);
    RtShutdown();
    EXPECT_EQ(RtTimerManager::GetInstance(), nullptr);
    auto* timeout = new RtTimeout(nullptr, 100);
    ASSERT_NE(timeout, nullptr);
    EXPECT_FALSE(manager->Set(timeout));
    delete timeout;
    manager->Cancel(kRtAllTimeoutsId, stillOwned[1]);
}

}  // namespace

namespace {

// After the end nobody dispatches to the main thread's objects: a job runs
// on the calling thread rather than waiting for a loop that is gone.
TEST(RtFrameworkTest, ZzzAJobAfterTheEndRunsOnTheCallingThread) {
    RtShutdown();
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id ranOn;
    RtMainThread::Instance(false)->RunJob([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, caller);
}

}  // namespace
