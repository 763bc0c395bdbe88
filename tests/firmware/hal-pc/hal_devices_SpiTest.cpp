// The simulated real-time clock: follows the PC clock (an injected wall
// clock), ticks every 100 ms on the framework main thread (manual tick) and
// drives the device clock.

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <vector>

#include "firmware/core/CClock.hpp"
#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/DateTime.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/MemoryImage.hpp"
#include "firmware/hal-pc/C_HAL_SPI.hpp"
#include "firmware/hal-pc/C_SPI.hpp"
#include "framework/FrameworkTestSupport.hpp"
#include "framework/rtframework.hpp"
#include "platform/WallClock.hpp"
#include "support/FakeMainSysMgr.hpp"

std::atomic<int> fwtest::CountedEvent::live{0};

// The factory is built on the first call, and every later call returns the same object, so main
// and the tests share one tick source.
fwtest::ManualTickFactory& fwtest::TickFactory() {
    static ManualTickFactory factory;
    return factory;
}

namespace {

// A wall clock that stands still until Set is called; the lock lets Now and Set run on different
// threads.
class TestWallClock : public IWallClock {
public:
    TLocalDateTime Now() override {
        std::lock_guard guard(lock);
        return now;
    }
    void Set(TLocalDateTime value) {
        std::lock_guard guard(lock);
        now = value;
    }

private:
    std::mutex lock;
    // The 700 ms show whether seconds are cut or rounded: rounding would read 10:00:01 instead of
    // 10:00:00.
    TLocalDateTime now{2024, 5, 17, 10, 0, 0, 700};
};

std::vector<int> Read(I_SPI& spi) {
    std::uint16_t date[3], time[3];
    spi.GetDateTime(date, time);
    return {date[0], date[1], date[2], time[0], time[1], time[2]};
}

// Advances one 100 ms tick and then runs the main thread's pending work, so its effects are
// visible on return.
void Tick() {
    fwtest::ManualTick(1);
    fwtest::PumpMainThread();
}

struct SpiTest : ::testing::Test {
    TestWallClock wall;
    SpiTest() { SetWallClock(&wall); }
    // Runs before the member wall is destroyed, so the global pointer never refers to a dead
    // clock.
    ~SpiTest() override { SetWallClock(nullptr); }
};

TEST_F(SpiTest, FollowsThePcClockInWholeSeconds) {
    C_SPI spi;
    EXPECT_EQ(Read(spi), (std::vector<int>{1899, 12, 30, 0, 0, 0}));  // nothing before the start
    EXPECT_TRUE(spi.StartClock());
    EXPECT_EQ(Read(spi), (std::vector<int>{2024, 5, 17, 10, 0, 0}));
    // The value counts days, with the time as a fraction (10 h = 10/24). The milliseconds are
    // already missing here, not just in the fields that Read returns.
    EXPECT_DOUBLE_EQ(spi.GetHardware()->GetClockValue(), EncodeDateDays(2024, 5, 17) + EncodeTimeDays(10, 0, 0, 0));

    const std::uint16_t date[3] = {2000, 1, 1};
    const std::uint16_t time[3] = {12, 0, 0};
    EXPECT_EQ(spi.SetDateTime(date, time), 0);
    EXPECT_EQ(Read(spi), (std::vector<int>{2000, 1, 1, 12, 0, 0}));
    const std::uint16_t badTime[3] = {24, 0, 0};
    // Hour 24 is out of range: 1 reports the refusal, and the time set before must stay.
    EXPECT_EQ(spi.SetDateTime(date, badTime), 1);
    EXPECT_EQ(Read(spi), (std::vector<int>{2000, 1, 1, 12, 0, 0}));

    wall.Set({2024, 5, 17, 10, 0, 1, 800});
    // One tick brings back the PC time, so a time given to SetDateTime lasts only until then.
    Tick();
    EXPECT_EQ(Read(spi), (std::vector<int>{2024, 5, 17, 10, 0, 1}));  // milliseconds not visible
    EXPECT_EQ(spi.GetHardware()->Op2(), 20);
    EXPECT_EQ(spi.GetHardware()->Op4(), 0);
}

TEST_F(SpiTest, TicksDriveTheDeviceClock) {
    std::vector<std::uint8_t> bytes(0x10000, 0);
    CSRAMMgr store(ImageOf(bytes));
    const std::uint8_t format[4] = {0, 2, 0, 0};
    FakeMainSysMgr main;
    {
        CClock clock(format, &store);
        clock.StoreItsIMainSysMgr(&main);
        C_SPI spi;
        spi.StoreItsIClock(&clock);
        clock.StoreItsI_SPI(&spi);
        ASSERT_TRUE(spi.StartClock());
        std::uint16_t date[3], time[3];
        spi.GetDateTime(date, time);
        ASSERT_TRUE(clock.SetDateTimeNow(date, time, 1));
        // Ten ticks of 100 ms make one second, hence exactly one event. The wall clock stands
        // still meanwhile, so the step to 10:00:01 comes from the ticks.
        for (int i = 0; i < 10; ++i) {
            Tick();
        }
        ASSERT_EQ(main.ReceivedCount(), 1u);
        const auto* second = main.Last<evSecondHasChanged>();
        ASSERT_NE(second, nullptr);
        // Converts days to milliseconds (86400000 per day) and rounds, so tiny floating-point
        // differences do not matter.
        EXPECT_EQ(std::llround(second->dayCount * 86400000.0),
                  std::llround((EncodeDateDays(2024, 5, 17) + EncodeTimeDays(10, 0, 1, 0)) * 86400000.0));
        // A second StartClock only resets the value: still one tick per 100 ms.
        EXPECT_TRUE(spi.StartClock());
        // With a doubled timer these ten ticks would count as two seconds and bring the total to 3
        // instead of 2.
        for (int i = 0; i < 10; ++i) {
            Tick();
        }
        EXPECT_EQ(main.ReceivedCount(), 2u);
        // The two objects point at each other, and spi is destroyed first, so both links are cut
        // while both still exist.
        clock.StoreItsI_SPI(nullptr);
        spi.StoreItsIClock(nullptr);
    }
    // The clock is gone; its timeouts with it.
    Tick();
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The hook is installed before RtInit, and || keeps that order and skips RtInit if the hook is
    // refused. The tests need both, so a failure ends the program with 2 before any test runs.
    if (!RtSetOSFactoryHook(&fwtest::TickFactory()) || !RtInit(0, 0, 0, 0, 100, 100, true)) {
        return 2;
    }
    return RUN_ALL_TESTS();
}
