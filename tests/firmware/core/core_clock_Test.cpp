// The device clock: ticks and second events, set requests, rounding, summer
// time by rules and by region, real-time-clock writes, power-on accounting
// and the persistent block.

#include <limits>

#include "firmware/core/ClockFixture.hpp"
#include "firmware/hal-pc/C_HAL_Clock.hpp"
#include "support/FakeConfigData.hpp"

namespace {

using ClockTest = ClockFixture;

// Nine ticks leave the second open, with GetTenths() at 9 and no event. The tenth closes it, and
// its event already carries the new time, 10:00:01, not the time at which the second began.
TEST_F(ClockTest, TenTicksMakeOneSecondEventWithTheTenthTicksTime) {
    SetNow(At(2024, 5, 17, 10, 0, 0));
    Ticks(9);
    EXPECT_TRUE(Seconds().empty());
    EXPECT_EQ(clock->GetTenths(), 9);
    Ticks(1);
    ASSERT_EQ(Seconds().size(), 1u);
    EXPECT_EQ(Ms(Seconds()[0]->dayCount), Ms(At(2024, 5, 17, 10, 0, 1)));
    EXPECT_EQ(Ms(clock->GetNow()), Ms(At(2024, 5, 17, 10, 0, 1)));

    // A day of ticks keeps the clock on the millisecond.
    Ticks(864000);
    // 864000 ticks are 86400 seconds of ten, so exactly one day passes. A rounding error repeated
    // on each tick would add up to a visible difference here.
    EXPECT_EQ(Ms(clock->GetNow()), Ms(At(2024, 5, 18, 10, 0, 1)));
    std::uint16_t date[3], time[3];
    clock->GetDateTime(date, time);
    EXPECT_EQ((std::vector<int>{date[0], date[1], date[2], time[0], time[1], time[2]}),
              (std::vector<int>{2024, 5, 18, 10, 0, 1}));
    std::uint64_t seconds = 0;
    clock->GetSeconds(seconds);
    EXPECT_EQ(seconds, static_cast<std::uint64_t>(DateTimeToSeconds(At(2024, 5, 18, 10, 0, 1))));
}

TEST_F(ClockTest, SetRequestsTakeEffectAtTheNextFullSecondAndTheLastOneWins) {
    SetNow(At(2024, 5, 17, 10, 0, 0));
    Ticks(3);
    const std::uint16_t date[3] = {2023, 1, 2};
    const std::uint16_t first[3] = {3, 4, 5};
    const std::uint16_t last[3] = {6, 7, 8};
    EXPECT_TRUE(clock->SetDateTime(date, first));
    EXPECT_TRUE(clock->SetDateTime(date, last));
    Ticks(6);
    // Three ticks came before the requests and six after, so the second is still open: the old
    // time runs on to 10:00:00.900 with both requests pending.
    EXPECT_EQ(Ms(clock->GetNow()), Ms(At(2024, 5, 17, 10, 0, 0)) + 900);
    Ticks(1);
    // The tick that closes the second puts the requested time in place instead of counting on, so
    // the clock shows 06:07:08 and not 06:07:09. The earlier request for 03:04:05 leaves no trace.
    EXPECT_EQ(Ms(clock->GetNow()), Ms(At(2023, 1, 2, 6, 7, 8)));
    ASSERT_EQ(Seconds().size(), 1u);
    EXPECT_EQ(Ms(Seconds()[0]->dayCount), Ms(At(2023, 1, 2, 6, 7, 8)));
    // Two requests cost one chip write, because writing happens when a request is applied, not
    // when it is made.
    EXPECT_EQ(spi.writes, 1);
    Ticks(10);  // applied once
    EXPECT_EQ(Ms(clock->GetNow()), Ms(At(2023, 1, 2, 6, 7, 9)));
}

TEST_F(ClockTest, PartialSettersKeepTheOtherHalf) {
    SetNow(At(2024, 5, 17, 10, 20, 30));
    const std::uint16_t date[3] = {2020, 2, 29};
    EXPECT_TRUE(clock->SetDate(date));
    Ticks(10);
    // The kept half is the time at the call, 10:20:30. It does not advance to 10:20:31, since
    // applying the request takes the place of that second's count.
    EXPECT_EQ(Ms(clock->GetNow()), Ms(At(2020, 2, 29, 10, 20, 30)));
    const std::uint16_t time[3] = {23, 0, 1};
    EXPECT_TRUE(clock->SetTime(time));
    Ticks(10);
    EXPECT_EQ(Ms(clock->GetNow()), Ms(At(2020, 2, 29, 23, 0, 1)));
    // Both day-count setters take a full date and time but use one half: 05:06:07 is dropped here,
    // and the date in 1999 is dropped by SetTimeOfDay below.
    EXPECT_TRUE(clock->SetDateDays(At(2021, 3, 4, 5, 6, 7)));
    Ticks(10);
    EXPECT_EQ(Ms(clock->GetNow()), Ms(At(2021, 3, 4, 23, 0, 1)));
    EXPECT_TRUE(clock->SetTimeOfDay(At(1999, 1, 1, 12, 0, 0)));
    Ticks(10);
    EXPECT_EQ(Ms(clock->GetNow()), Ms(At(2021, 3, 4, 12, 0, 0)));
}

TEST_F(ClockTest, InvalidTimesAreRefusedAndChangeNothing) {
    SetNow(At(2024, 5, 17, 10, 0, 0));
    const std::uint16_t good[3] = {2024, 1, 1};
    const std::uint16_t goodTime[3] = {1, 2, 3};
    // The cases sit next to the valid range: 2024 is a leap year, yet 30 February is still
    // refused, and 1899 and 10000 show that the year is bounded at both ends.
    const std::uint16_t badDates[][3] = {{2024, 2, 30},  {2023, 13, 1}, {2023, 0, 1}, {2023, 1, 0},
                                         {1899, 12, 31}, {10000, 1, 1}, {0, 0, 0}};
    const std::uint16_t badTimes[][3] = {{24, 0, 0}, {0, 60, 0}, {0, 0, 60}};
    for (const auto& date : badDates) {
        EXPECT_FALSE(clock->SetDate(date)) << date[0] << "-" << date[1] << "-" << date[2];
        EXPECT_FALSE(clock->SetDateTime(date, goodTime));
        EXPECT_FALSE(clock->SetDateTimeNow(date, goodTime, 1));
    }
    for (const auto& time : badTimes) {
        EXPECT_FALSE(clock->SetTime(time)) << time[0] << ":" << time[1] << ":" << time[2];
        EXPECT_FALSE(clock->SetDateTime(good, time));
        EXPECT_FALSE(clock->SetDateTimeNow(good, time, 1));
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Being finite is not enough for a day count: 1.0 and 2958466.0 are refused just like the huge
    // values and the NaN.
    for (double value : {nan, inf, -inf, 1e300, -1e300, 1.0, 2958466.0}) {
        EXPECT_FALSE(clock->SetNow(value)) << value;
        EXPECT_FALSE(clock->SetDateDays(value)) << value;
    }
    // Only non-finite values are tried here, as SetTimeOfDay ignores the date part and so has no
    // day range to enforce.
    for (double value : {nan, inf, -inf}) {
        EXPECT_FALSE(clock->SetTimeOfDay(value));
    }
    EXPECT_FALSE(clock->SetDate(nullptr));
    // A full second would apply any request wrongly left pending. The clock moving on by just one
    // second shows that none was.
    Ticks(10);
    EXPECT_EQ(Ms(clock->GetNow()), Ms(At(2024, 5, 17, 10, 0, 1)));
    // The refused SetDateTimeNow calls passed 1 as their last argument; they must not leave a
    // power-on time behind either.
    EXPECT_EQ(Ms(clock->GetPowerOnTime()), 0);
}

// Start time, ticks to run before the rounding request, and the time expected once that second is
// complete.
struct RoundCase {
    double from;
    int tenths;
    double expected;
};

TEST_F(ClockTest, RoundToMinuteRequestsTheNearestFullMinute) {
    // 29.9 seconds round down and exactly 30.0 round up. The last case carries through minute,
    // hour, day, month and year.
    const RoundCase cases[] = {
        {At(2024, 5, 17, 10, 15, 29), 9, At(2024, 5, 17, 10, 15, 0)},  // 10:15:29.9
        {At(2024, 5, 17, 10, 15, 30), 0, At(2024, 5, 17, 10, 16, 0)},
        {At(2024, 12, 31, 23, 59, 45), 0, At(2025, 1, 1, 0, 0, 0)},
    };
    for (const RoundCase& c : cases) {
        SetNow(c.from);
        Ticks(c.tenths);
        clock->RoundToMinute();
        // Rounding is a set request too, so it needs the rest of the current second: one tick in
        // the first case, ten in the others. The result is the full minute itself, with no second
        // added.
        Ticks(10 - c.tenths);
        EXPECT_EQ(Ms(clock->GetNow()), Ms(c.expected)) << Text(c.from) << " gave " << Text(clock->GetNow());
    }
}

TEST_F(ClockTest, RealTimeClockIsWrittenAfterChangesOrEveryIntervalPlusOneSeconds) {
    SetNow(At(2024, 5, 17, 10, 0, 0));
    Ticks(1000);
    EXPECT_EQ(spi.writes, 0);  // interval 0: only after a change
    EXPECT_TRUE(clock->SetNow(At(2024, 5, 17, 11, 0, 0)));
    Ticks(10);
    EXPECT_EQ(spi.writes, 1);
    EXPECT_EQ((std::vector<int>{spi.lastTime[0], spi.lastTime[1], spi.lastTime[2]}), (std::vector<int>{11, 0, 0}));

    clock->SetRtcInterval(60);
    std::vector<int> writtenAt;
    // The change above has just been written, so counting starts afresh at second 1. With an
    // interval of 60 the writes lie 61 seconds apart, and 183 is three times 61, so the loop ends
    // on the third write.
    for (int second = 1; second <= 183; ++second) {
        const int before = spi.writes;
        Ticks(10);
        if (spi.writes != before) writtenAt.push_back(second);
    }
    EXPECT_EQ(writtenAt, (std::vector<int>{61, 122, 183}));
}

TEST_F(ClockTest, PowerOnLogsThePowerOffAndCountsTheSecondsWithoutPower) {
    SetNow(At(2024, 5, 17, 10, 0, 0), 1);
    clock->PowerOn(1);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"4:Power on"}));  // a new block knows no power-down
    Ticks(10);
    const double down = clock->GetNow();

    Restart();  // power off at 10:00:01, on again at 11:00:00
    // The new clock finds the last running time, 10:00:01, in the persistent block and takes it
    // both as the power-down time and as its present time until it is set.
    EXPECT_EQ(Ms(clock->GetPowerDownTime()), Ms(down));
    EXPECT_EQ(Ms(clock->GetNow()), Ms(down));
    SetNow(At(2024, 5, 17, 11, 0, 0), 1);
    EXPECT_EQ(Ms(clock->GetPowerOnTime()), Ms(At(2024, 5, 17, 11, 0, 0)));
    events.ClearReceived();
    clock->PowerOn(1);
    ASSERT_EQ(Entries(), (std::vector<std::string>{"4:Power off", "4:Power on"}));
    const auto* off = static_cast<const evAddEvent*>(events.Received(0));
    const auto* on = static_cast<const evAddEvent*>(events.Received(1));
    // The power-off entry is written after the restart but carries the time power was lost; the
    // power-on entry carries the new time.
    EXPECT_EQ(off->entry.time, static_cast<std::uint64_t>(DateTimeToSeconds(down)));
    EXPECT_EQ(on->entry.time, static_cast<std::uint64_t>(DateTimeToSeconds(At(2024, 5, 17, 11, 0, 0))));
    std::uint32_t word2 = 0;
    // The time without power is in the third 32-bit word of the counters. They are exposed as
    // bytes, so memcpy reads it without relying on alignment.
    std::memcpy(&word2, clock->GetCounters() + 8, 4);
    // From 10:00:01 to 11:00:00 is one second short of an hour.
    EXPECT_EQ(word2, 3599u);

    // A restart of another kind counts without entries; a clock set back counts nothing.
    Restart();
    // 09:00 lies before the last running time of 11:00, so the difference would be negative; the
    // word must stay at 3599 and not wrap round.
    SetNow(At(2024, 5, 17, 9, 0, 0), 1);
    events.ClearReceived();
    clock->PowerOn(0);
    EXPECT_TRUE(Entries().empty());
    std::memcpy(&word2, clock->GetCounters() + 8, 4);
    EXPECT_EQ(word2, 3599u);

    // A start-up that runs again with the same clock (after a failed restart)
    // finds the power-down time consumed: no power-off entry, nothing counted.
    Restart();
    SetNow(At(2024, 5, 17, 12, 0, 0), 1);
    clock->PowerOn(1);
    std::memcpy(&word2, clock->GetCounters() + 8, 4);
    const std::uint32_t afterFirst = word2;
    // Uptime moves the clock an hour past the power-on time. If the second PowerOn measured from
    // an old power-down time again, this hour would show up in the word.
    Ticks(36000);  // an hour of uptime
    events.ClearReceived();
    clock->PowerOn(1);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"4:Power on"}));
    std::memcpy(&word2, clock->GetCounters() + 8, 4);
    EXPECT_EQ(word2, afterFirst);
}

TEST_F(ClockTest, OperatingCountersSurviveARestartAndArePublished) {
    std::uint8_t counters[120];
    // Values 1 to 120 make each byte distinct and non-zero, so a cleared or shifted block cannot
    // pass the comparison.
    for (int i = 0; i < 120; ++i) counters[i] = static_cast<std::uint8_t>(i + 1);
    clock->SetCounters(counters);
    EXPECT_EQ(GetOperatingCounters(), clock->GetCounters());
    Restart();  // the power-down time of a first start is 0: the block must stay
    EXPECT_EQ(std::memcmp(clock->GetCounters(), counters, 120), 0);
    EXPECT_EQ(GetOperatingCounters(), clock->GetCounters());
    clock.reset();
    // The published pointer leads into the clock's block, so it has to be withdrawn when the clock
    // is destroyed.
    EXPECT_EQ(GetOperatingCounters(), nullptr);
}

// A value to be written over the clock's block, and the byte offset where it goes.
struct DamageCase {
    std::uint32_t offset;
    double value;
};

TEST_F(ClockTest, DamagedTimesInTheBlockClearItAtConstruction) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const DamageCase cases[] = {{CClock::kNowOffset, nan},
                                {CClock::kNowOffset, 1e300},
                                {CClock::kHighWaterOffset, std::numeric_limits<double>::infinity()},
                                {CClock::kPowerDownOffset, -5.0},
                                {CClock::kPowerOnOffset, 2958466.0},
                                {CClock::kNowOffset, 1.5}};
    for (const DamageCase& c : cases) {
        SetNow(At(2024, 5, 17, 10, 0, 0));
        // The 7 in the first counter byte is a marker. Finding 0 there after the restart proves
        // that the whole block was cleared, not just the damaged field.
        std::uint8_t counters[120] = {7};
        clock->SetCounters(counters);
        std::uint8_t* block = nullptr;
        // Asking for the same key and size again yields the block the clock already uses, so the
        // damage lands in its live memory.
        ASSERT_EQ(store->AllocSRAMVar(CClock::kBlockKey, CClock::kBlockSize, &block), 0);
        std::memcpy(block + c.offset, &c.value, sizeof c.value);
        Restart();
        EXPECT_EQ(clock->GetNow(), 0.0) << c.offset << " " << c.value;
        EXPECT_EQ(clock->GetPowerDownTime(), 0.0);
        EXPECT_EQ(clock->GetCounters()[0], 0) << c.offset << " " << c.value;
    }
}

TEST_F(ClockTest, WithoutRoomInTheMemoryTheClockRunsInAHeapBlock) {
    std::vector<std::uint8_t> tiny(540, 0);  // the store's own blocks and no more
    // The clock goes before the store because its block lies in the store's memory.
    clock.reset();
    store.reset();
    store = std::make_unique<CSRAMMgr>(ImageOf(tiny));
    clock = std::make_unique<CClock>(format, store.get());
    EXPECT_FALSE(clock->IsPersistent());
    // This clock was built by hand with only a format and a store, so its link to the system
    // manager must be set here.
    clock->StoreItsIMainSysMgr(&main);
    SetNow(At(2024, 5, 17, 10, 0, 0), 1);
    clock->PowerOn(1);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"4:Power on"}));
    Ticks(10);
    EXPECT_EQ(Seconds().size(), 1u);
}

}  // namespace

// The clock chip and the clock hold each other: whichever goes first, the
// other keeps no pointer to it.
TEST_F(ClockTest, ClockAndClockChipLetGoOfEachOtherWhicheverGoesFirst) {
    {
        C_HAL_Clock chip;
        clock->itsI_HAL_Clock.Link(&chip);
        EXPECT_EQ(chip.GetItsCClock(), clock.get());
    }
    EXPECT_EQ(clock->itsI_HAL_Clock.Get(), nullptr);

    C_HAL_Clock chip;
    clock->itsI_HAL_Clock.Link(&chip);
    // Now the opposite order: the chip outlives the clock and must drop its back pointer.
    clock.reset();
    EXPECT_EQ(chip.GetItsCClock(), nullptr);
}

namespace {

TEST_F(ClockFixture, PowerOnHandsTheCountersToTheConfigurationData) {
    FakeConfigData config;
    clock->StoreItsIConfigData(&config);
    SetNow(At(2024, 5, 17, 10, 0, 0), 1);
    clock->PowerOn(0);
    ASSERT_EQ(config.savedCounters.size(), 120u);
    EXPECT_EQ(std::memcmp(config.savedCounters.data(), clock->GetCounters(), 120), 0);
    // The configuration object is local and dies before the fixture's clock, so the link is
    // cleared first.
    clock->StoreItsIConfigData(nullptr);
}

}  // namespace
