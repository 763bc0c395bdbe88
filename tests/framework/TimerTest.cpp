// Timeouts with the manual tick: resolution, ordering, cancelling, the heap
// limit, the clock's rebase and a randomised run against a reference model.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>

#include "FrameworkTestSupport.hpp"

using fwtest::Delivery;
using fwtest::ManualTick;
using fwtest::PumpMainThread;
using fwtest::Recorder;

namespace {

RtMainThread* Main() { return RtMainThread::Instance(false); }
RtTimerManager* Manager() { return RtTimerManager::GetInstance(); }

// Keeps the delivery order and drops events that are not timeouts.
std::vector<uint16_t> Ids(const std::vector<Delivery>& deliveries) {
    std::vector<uint16_t> ids;
    for (const auto& d : deliveries) {
        if (d.id == kRtTimeoutEventId) {
            ids.push_back(d.timeoutId);
        }
    }
    return ids;
}

// Ticks once and returns the timeout ids delivered by that tick.
std::vector<uint16_t> TickAndCollect(Recorder& r) {
    // The tick only moves due timeouts into the queue; the pump then delivers them. Both are
    // needed before Take shows anything.
    ManualTick();
    PumpMainThread();
    return Ids(r.Take());
}

class TimerTest : public testing::Test {
protected:
    // The timer manager is shared by the tests, so nothing may stay behind. Cancelling comes
    // first, then the pump clears what was already queued while both recorders still exist.
    void TearDown() override {
        Manager()->Cancel(kRtAllTimeoutsId, &a);
        Manager()->Cancel(kRtAllTimeoutsId, &b);
        PumpMainThread();
        EXPECT_EQ(Manager()->GetPendingCount(), 0);
    }
    Recorder a;
    Recorder b;
};

TEST_F(TimerTest, DelaysArmedInOneTickArriveInOrderOfDueTime) {
    // Armed out of order on purpose: 300, 100 and 200 must arrive on ticks three, one and two, as
    // a tick is 100 units.
    Main()->ScheduleTimeout(300, 3, &a);
    Main()->ScheduleTimeout(100, 1, &a);
    Main()->ScheduleTimeout(200, 2, &a);
    EXPECT_EQ(TickAndCollect(a), std::vector<uint16_t>{1});
    EXPECT_EQ(TickAndCollect(a), std::vector<uint16_t>{2});
    EXPECT_EQ(TickAndCollect(a), std::vector<uint16_t>{3});
}

TEST_F(TimerTest, ResolutionIsOneTick) {
    struct Case {
        uint32_t delay;
        int ticks;
    };
    // Delays round up to whole ticks with a minimum of one: 100 takes one tick, 101 takes two, 250
    // takes three and 120000 takes 1200.
    for (const Case& c :
         {Case{0, 1}, Case{1, 1}, Case{99, 1}, Case{100, 1}, Case{101, 2}, Case{250, 3}, Case{120000, 1200}}) {
        Main()->ScheduleTimeout(c.delay, 9, &a);
        int ticks = 0;
        // The bound lies well above the longest case, so a lost timeout fails the comparison
        // instead of looping for ever.
        while (Ids(a.Take()).empty() && ticks < 5000) {
            ManualTick();
            PumpMainThread();
            ++ticks;
        }
        EXPECT_EQ(ticks, c.ticks) << "delay " << c.delay;
    }
}

TEST_F(TimerTest, EqualDueTimesArriveInTheSameTick) {
    Main()->ScheduleTimeout(200, 1, &a);
    Main()->ScheduleTimeout(200, 2, &a);
    ManualTick();
    PumpMainThread();
    ManualTick();
    PumpMainThread();
    auto ids = Ids(a.Take());
    // Sorted because only the shared tick is checked, not the order among equal due times.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<uint16_t>{1, 2}));
}

TEST_F(TimerTest, CancelAllRemovesOnlyThatObjectsTimeouts) {
    for (uint16_t id = 1; id <= 3; ++id) {
        Main()->ScheduleTimeout(100 * id, id, &a);
    }
    Main()->ScheduleTimeout(100, 7, &b);
    Manager()->Cancel(kRtAllTimeoutsId, &a);
    EXPECT_EQ(Manager()->GetPendingCount(), 1);
    // Three ticks pass the due time of the last timeout armed for `a` (300), so one that survived
    // the cancel would show up.
    ManualTick(3);
    PumpMainThread();
    EXPECT_TRUE(a.Take().empty());
    EXPECT_EQ(Ids(b.Take()), std::vector<uint16_t>{7});
}

TEST_F(TimerTest, CancelOfOneIdRemovesOnlyOneOfTwoPending) {
    Main()->ScheduleTimeout(100, 1, &a);
    Main()->ScheduleTimeout(100, 1, &a);
    // Two timeouts share object and id; one call takes away one, and the other still arrives.
    Main()->CancelTimeout(1, &a);
    EXPECT_EQ(TickAndCollect(a), std::vector<uint16_t>{1});
}

// Cancels and re-arms timeout 1 while consuming it, as the clock does every tick.
class Rearming : public Recorder {
public:
    void OnDelivery(const Delivery& d) override {
        if (d.id == kRtTimeoutEventId && d.timeoutId == 1) {
            // Nothing with this id is pending at this point, so the cancel reaches the event being
            // consumed. It has to precede the re-arming, or it would hit the new timeout instead.
            GetThread()->CancelTimeout(1, this);
            consumedWasCancelled = GetCurrentEvent()->IsCancelled();
            GetThread()->ScheduleTimeout(100, 1, this);
        }
    }
    bool consumedWasCancelled = false;
};

TEST(TimerCancelTest, CancelWhileConsumingMarksItAndTheNewOneStays) {
    Rearming clock;
    Main()->ScheduleTimeout(100, 1, &clock);
    for (int tick = 0; tick < 50; ++tick) {
        ASSERT_EQ(TickAndCollect(clock), std::vector<uint16_t>{1}) << "tick " << tick;
        EXPECT_TRUE(clock.consumedWasCancelled);
    }
    // Fifty rounds leave a single pending timeout, so re-arming does not pile them up.
    EXPECT_EQ(Manager()->GetPendingCount(), 1);
    // `clock` is a local outside the fixture, so its last timeout must be cancelled before it is
    // destroyed.
    Manager()->Cancel(kRtAllTimeoutsId, &clock);
}

TEST_F(TimerTest, CancelReachesATimeoutThatIsAlreadyQueued) {
    const int before = RtTimeout::GetPool().GetLiveCount();
    Main()->ScheduleTimeout(100, 1, &a);
    ManualTick();  // queued, not consumed yet
    Main()->CancelTimeout(1, &a);
    Main()->ScheduleTimeout(300, 1, &a);  // re-armed with the same id
    // The comma operator pumps first and then takes. The cancelled timeout is consumed without a
    // delivery, and only the re-armed one remains in the pool.
    EXPECT_TRUE(Ids((PumpMainThread(), a.Take())).empty());
    EXPECT_EQ(RtTimeout::GetPool().GetLiveCount(), before + 1);
    // The new timeout was armed after the first tick, so it needs three more: two show nothing,
    // the third delivers it.
    ManualTick(2);
    PumpMainThread();
    EXPECT_TRUE(a.Take().empty());
    EXPECT_EQ(TickAndCollect(a), std::vector<uint16_t>{1});
}

TEST_F(TimerTest, HundredAndFirstTimeoutIsRefusedUntilOneFallsDue) {
    // Delays cycle through 100 to 500, twenty timeouts each, so the first tick frees twenty
    // places.
    for (int i = 0; i < 100; ++i) {
        ASSERT_NE(a.ScheduleTimeout(100 + 100 * (i % 5)), nullptr);
    }
    const int live = RtTimeout::GetPool().GetLiveCount();
    testing::internal::CaptureStderr();
    EXPECT_EQ(a.ScheduleTimeout(100), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\n\nHeap overflow\n\n");
    // An unchanged live count shows that the refused timeout does not stay allocated.
    EXPECT_EQ(RtTimeout::GetPool().GetLiveCount(), live);
    ManualTick();
    // There is room again before any pump: falling due frees the place, not being consumed.
    EXPECT_NE(a.ScheduleTimeout(100), nullptr);
    PumpMainThread();
}

TEST_F(TimerTest, ClockRebasesBelowBit31AndKeepsPendingTimeouts) {
    const uint32_t now = Manager()->GetNow();
    // Leaves the first timeout due at 2^31 - 100 and the second at 2^31 + 200, on either side of
    // the limit.
    const uint32_t jump = 0x80000000u - 100u - now;  // one tick below 2^31
    Main()->ScheduleTimeout(jump, 1, &a);
    Main()->ScheduleTimeout(jump + 300, 2, &a);
    Manager()->AdvanceToNextTimeout();
    EXPECT_EQ(Manager()->GetNow(), 0x80000000u - 100u);
    PumpMainThread();
    EXPECT_EQ(Ids(a.Take()), std::vector<uint16_t>{1});
    // This tick would bring the clock to 2^31, where it rebases. The second timeout must still
    // come on the third tick after the first, so its due time has to move along with the clock.
    EXPECT_TRUE(TickAndCollect(a).empty());
    EXPECT_LT(Manager()->GetNow(), 0x80000000u);  // rebased
    EXPECT_TRUE(TickAndCollect(a).empty());
    EXPECT_EQ(TickAndCollect(a), std::vector<uint16_t>{2});
}

TEST_F(TimerTest, RefusedDeliveryToAnObjectBeingDestroyedReturnsTheTimeout) {
    const int before = RtTimeout::GetPool().GetLiveCount();
    auto* doomed = new Recorder;
    Main()->ScheduleTimeout(100, 1, doomed);
    doomed->MarkDestroying();
    ManualTick();
    // Checked without a pump: the refusal happens in the tick itself, and the timeout goes back to
    // the pool at once.
    EXPECT_EQ(RtTimeout::GetPool().GetLiveCount(), before);
    delete doomed;
}

// Random arming, cancelling and ticking against a model of the intended rules.
TEST(TimerModelTest, RandomSetAndCancelMatchTheModel) {
    constexpr int kObjects = 3;
    constexpr int kIds = 4;
    Recorder objects[kObjects];
    struct Entry {
        uint32_t due;
        bool queued;
        bool cancelled;
    };
    // Per (object, id): at most one pending in the heap and some queued ones.
    std::map<std::pair<int, int>, std::vector<Entry>> model;
    // A fixed seed repeats the same run, so the step number in a failure message can be
    // reproduced.
    std::mt19937 random(20240601);
    // From here the model keeps its own clock; due times are compared only with this copy, so only
    // the distances matter.
    uint32_t now = Manager()->GetNow();
    for (int step = 0; step < 4000; ++step) {
        const int object = static_cast<int>(random() % kObjects);
        const int id = 1 + static_cast<int>(random() % kIds);
        auto& entries = model[{object, id}];
        const auto heapEntry = std::find_if(entries.begin(), entries.end(), [](const Entry& e) { return !e.queued; });
        // Out of six draws, two arm, one cancels, two tick and one pumps, so queued entries can
        // gather between pumps.
        switch (random() % 6) {
            case 0:
            case 1:
                // Arming only when none is pending for this pair leaves no doubt about which
                // pending timeout a later cancel removes.
                if (heapEntry == entries.end()) {
                    const uint32_t delay = static_cast<uint32_t>(random() % 700);
                    Main()->ScheduleTimeout(delay, static_cast<uint16_t>(id), &objects[object]);
                    entries.push_back({now + delay, false, false});
                }
                break;
            case 2: {
                Main()->CancelTimeout(static_cast<uint16_t>(id), &objects[object]);
                // A pending timeout is cancelled in preference to a queued one. Failing that, the
                // oldest queued entry not yet cancelled is marked; the list is in queue order, as
                // a new entry is armed only after the former one was queued.
                if (heapEntry != entries.end()) {
                    entries.erase(heapEntry);
                } else {
                    auto queued = std::find_if(entries.begin(), entries.end(),
                                               [](const Entry& e) { return e.queued && !e.cancelled; });
                    if (queued != entries.end()) {
                        queued->cancelled = true;
                    }
                }
                break;
            }
            case 3:
            case 4:
                ManualTick();
                now += 100;
                for (auto& [key, list] : model) {
                    for (auto& e : list) {
                        // Due means at or before the new time: armed at 0 with delay 101, an entry
                        // stays pending at 100 and is queued at 200.
                        if (!e.queued && e.due <= now) {
                            e.queued = true;
                        }
                    }
                }
                break;
            default: {
                PumpMainThread();
                for (int o = 0; o < kObjects; ++o) {
                    std::map<int, int> got;
                    for (const auto& d : objects[o].Take()) {
                        ++got[d.timeoutId];
                    }
                    for (int i = 1; i <= kIds; ++i) {
                        auto& list = model[{o, i}];
                        int expected = 0;
                        for (const auto& e : list) {
                            expected += (e.queued && !e.cancelled) ? 1 : 0;
                        }
                        // A pump consumes cancelled entries too, so all queued ones leave the
                        // model and only a pending one stays.
                        list.erase(std::remove_if(list.begin(), list.end(), [](const Entry& e) { return e.queued; }),
                                   list.end());
                        ASSERT_EQ(got[i], expected) << "step " << step << " object " << o << " id " << i;
                    }
                }
                break;
            }
        }
    }
    // The run may stop with timeouts pending or queued; they are cancelled and pumped out while
    // the local recorders still exist.
    for (auto& object : objects) {
        Manager()->Cancel(kRtAllTimeoutsId, &object);
    }
    PumpMainThread();
}

}  // namespace
