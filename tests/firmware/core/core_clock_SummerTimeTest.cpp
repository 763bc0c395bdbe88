// Summer time, tick by tick: the spring jump and the autumn night with its
// repeated hour, for the European and the US region (before and after 2007),
// switched by region and by the equivalent rules.

#include <algorithm>

#include "firmware/core/ClockFixture.hpp"

namespace {

struct Rule {
    std::uint16_t occurrence, weekday, month, hour, minute;  // list values: Sunday 0, January 0
};

struct SummerCase {
    const char* name;
    std::uint32_t mode;
    std::uint32_t region;
    Rule end;
    Rule start;
    std::uint16_t year;
    double start_instant;  // E
    double end_instant;    // S
};

const Rule kEuStart{4, 0, 2, 2, 0}, kEuEnd{4, 0, 9, 3, 0};
const Rule kUsStart{1, 0, 2, 2, 0}, kUsEnd{0, 0, 10, 2, 0};

const SummerCase kCases[] = {
    {"EuropeByRegion", 2, 0, {}, {}, 2024, At(2024, 3, 31, 2), At(2024, 10, 27, 3)},
    {"UsaByRegion", 2, 1, {}, {}, 2024, At(2024, 3, 10, 2), At(2024, 11, 3, 2)},
    {"UsaByRegionBefore2007", 2, 1, {}, {}, 2005, At(2005, 4, 3, 2), At(2005, 10, 30, 2)},
    {"EuropeByRules", 1, 0, kEuEnd, kEuStart, 2024, At(2024, 3, 31, 2), At(2024, 10, 27, 3)},
    {"UsaByRules", 1, 0, kUsEnd, kUsStart, 2024, At(2024, 3, 10, 2), At(2024, 11, 3, 2)},
};

class SummerTimeTest : public ClockFixture, public ::testing::WithParamInterface<SummerCase> {
protected:
    void Configure() {
        const SummerCase& c = GetParam();
        clock->SetSummerTimeRules(&c.mode, &c.region, c.end.occurrence, c.end.weekday, c.end.month, c.end.hour,
                                  c.end.minute, c.start.occurrence, c.start.weekday, c.start.month, c.start.hour,
                                  c.start.minute);
    }
    // Sets the clock through a request, as the menus do, and lets the second pass.
    void SetAndSettle(double time) {
        ASSERT_TRUE(clock->SetNow(time));
        Ticks(10 - clock->GetTenths());
        events.ClearReceived();
    }
    long Count(const std::string& entry) {
        const auto all = Entries();
        return std::count(all.begin(), all.end(), entry);
    }
};

// Rules switched on in the setup apply at once, not from the next midnight.
TEST_P(SummerTimeTest, NewRulesApplyAtOnce) {
    SetNow(At(GetParam().year, 6, 1, 10));
    EXPECT_EQ(clock->GetSummerStart(), 0.0);
    Configure();
    EXPECT_EQ(Text(clock->GetSummerStart()), Text(GetParam().start_instant));
    EXPECT_EQ(Text(clock->GetSummerEnd()), Text(GetParam().end_instant));
    Ticks(10);
    EXPECT_TRUE(clock->IsSummerTime());
}

TEST_P(SummerTimeTest, InstantsOfTheYear) {
    Configure();
    SetNow(At(GetParam().year, 6, 1));
    EXPECT_EQ(Text(clock->GetSummerStart()), Text(GetParam().start_instant));
    EXPECT_EQ(Text(clock->GetSummerEnd()), Text(GetParam().end_instant));
}

TEST_P(SummerTimeTest, SpringJumpsForwardOnce) {
    const SummerCase& c = GetParam();
    Configure();
    SetNow(At(c.year, 1, 1));
    SetAndSettle(c.start_instant - 5.0 / 86400);
    EXPECT_TRUE(clock->IsStandardTime());
    // Second by second up to and through the start instant.
    for (int second = -4; second <= 0; ++second) {
        Ticks(10);
        EXPECT_EQ(Ms(clock->GetNow()), Ms(c.start_instant) + second * 1000) << second;
    }
    EXPECT_EQ(Count("6:Beginning of summer time"), 0);
    const int writes = spi.writes;
    Ticks(10);
    EXPECT_EQ(Ms(clock->GetNow()), Ms(c.start_instant) + 3600000 + 1000);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"6:Beginning of summer time"}));
    EXPECT_EQ(spi.writes, writes + 1);
    // The second event of the switching second carries the time before the shift.
    EXPECT_EQ(Ms(Seconds().back()->dayCount), Ms(c.start_instant) + 1000);
    Ticks(36000);
    EXPECT_EQ(Ms(clock->GetNow()), Ms(c.start_instant) + 2 * 3600000 + 1000);
    EXPECT_EQ(Entries().size(), 1u);
    EXPECT_TRUE(clock->IsSummerTime());
    EXPECT_EQ(clock->IsRepeatedHour(), 0);
}

TEST_P(SummerTimeTest, AutumnNightRunsTheRepeatedHourOnce) {
    const SummerCase& c = GetParam();
    Configure();
    SetNow(At(c.year, 7, 1));
    const double S = c.end_instant;
    SetAndSettle(S - 3605.0 / 86400);  // five seconds before the repeated hour, in summer time
    EXPECT_TRUE(clock->IsSummerTime());

    // Up to the end instant: summer time, no flag.
    Ticks(36050 - 1);
    EXPECT_EQ(Ms(clock->GetNow()), Ms(S) - 100);
    EXPECT_EQ(clock->IsRepeatedHour(), 0);
    EXPECT_TRUE(Entries().empty());

    // At the end instant it goes back one hour and raises the flag.
    Ticks(1);
    EXPECT_EQ(Ms(clock->GetNow()), Ms(S) - 3600000);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"6:End of summer time"}));
    EXPECT_EQ(clock->IsRepeatedHour(), 1);
    EXPECT_EQ(Ms(clock->GetHighWaterTime()), Ms(S) - 100);
    EXPECT_TRUE(clock->IsStandardTime());

    // Through the repeated hour: the flag stays, nothing switches again.
    for (int minute = 1; minute <= 59; ++minute) {
        Ticks(600);
        ASSERT_EQ(clock->IsRepeatedHour(), 1) << minute;
    }
    Ticks(599);
    EXPECT_EQ(Ms(clock->GetNow()), Ms(S) - 100);
    EXPECT_EQ(clock->IsRepeatedHour(), 1);
    // Past the high-water time the flag clears, and standard time goes on.
    Ticks(1);
    EXPECT_EQ(Ms(clock->GetNow()), Ms(S));
    EXPECT_EQ(clock->IsRepeatedHour(), 0);
    Ticks(36000);
    EXPECT_EQ(Ms(clock->GetNow()), Ms(S) + 3600000);
    EXPECT_EQ(Count("6:End of summer time"), 1);
    EXPECT_EQ(Entries().size(), 1u);
    EXPECT_EQ(clock->IsRepeatedHour(), 0);
}

TEST_P(SummerTimeTest, ManualSetIntoSummerTimeAfterWinterDoesNotShift) {
    const SummerCase& c = GetParam();
    Configure();
    SetNow(At(c.year, 1, 15, 12));
    Ticks(20);
    EXPECT_TRUE(clock->IsStandardTime());
    SetAndSettle(At(c.year, 7, 15, 12));
    EXPECT_EQ(Ms(clock->GetNow()), Ms(At(c.year, 7, 15, 12)));
    EXPECT_TRUE(clock->IsSummerTime());
    EXPECT_FALSE(clock->IsStandardTime());
    Ticks(100);
    EXPECT_EQ(Ms(clock->GetNow()), Ms(At(c.year, 7, 15, 12)) + 10000);
    EXPECT_TRUE(Entries().empty());
}

INSTANTIATE_TEST_SUITE_P(Regions, SummerTimeTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

using SummerTimeRulesTest = ClockFixture;

TEST_F(SummerTimeRulesTest, IdenticalOrInvalidRulesSwitchSummerTimeOff) {
    const std::uint32_t rules = 1;
    const std::uint32_t region = 0;
    clock->SetSummerTimeRules(&rules, &region, 4, 0, 2, 2, 0, 4, 0, 2, 2, 0);
    EXPECT_EQ(clock->GetMode(), 0u);
    clock->SetSummerTimeRules(&rules, &region, 5, 0, 9, 3, 0, 4, 0, 2, 2, 0);  // a sixth occurrence
    EXPECT_EQ(clock->GetMode(), 0u);
    clock->SetSummerTimeRules(&rules, &region, 4, 7, 9, 3, 0, 4, 0, 2, 2, 0);
    EXPECT_EQ(clock->GetMode(), 0u);
    const std::uint32_t byRegion = 2;
    const std::uint32_t unknownRegion = 9;
    clock->SetSummerTimeRules(&byRegion, &unknownRegion, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(clock->GetMode(), 0u);

    SetNow(At(2024, 3, 31, 1, 59, 55));
    Ticks(100);
    EXPECT_EQ(Ms(clock->GetNow()), Ms(At(2024, 3, 31, 2, 0, 5)));
    EXPECT_TRUE(Entries().empty());
    EXPECT_EQ(clock->GetSummerStart(), 0.0);
    EXPECT_EQ(clock->GetSummerEnd(), 0.0);
}

}  // namespace
