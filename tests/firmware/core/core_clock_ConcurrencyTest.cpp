// A set request from another thread while the clock ticks is applied once,
// at a full second.

#include <thread>

#include "firmware/core/ClockFixture.hpp"

namespace {

using ClockConcurrencyTest = ClockFixture;

TEST_F(ClockConcurrencyTest, RequestFromAnotherThreadIsAppliedOnceAtAFullSecond) {
    const double start = At(2024, 5, 17, 10, 0, 0);
    const double target = At(2030, 1, 1, 0, 0, 0);
    SetNow(start);
    std::atomic<int> ticks{0};
    std::atomic<bool> requested{false};
    std::thread setter([&] {
        while (ticks.load() < 237) std::this_thread::yield();
        EXPECT_TRUE(clock->SetNow(target));
        requested = true;
        // Readers on this thread while the clock ticks.
        for (int i = 0; i < 1000; ++i) {
            std::uint16_t date[3], time[3];
            clock->GetDateTime(date, time);
            (void)clock->IsRepeatedHour();
        }
    });
    // Tick on until the request is in, then 20 seconds more.
    int after = -1;
    for (int i = 0; after != 0; ++i) {
        clock->Tick();
        ticks.store(i + 1);
        if (after > 0) {
            --after;
        } else if (after < 0 && requested.load()) {
            after = 200;
        }
    }
    setter.join();

    const auto seconds = Seconds();
    ASSERT_GE(seconds.size(), 20u);
    int jumps = 0;
    std::size_t jumpAt = 0;
    for (std::size_t i = 1; i < seconds.size(); ++i) {
        if (Ms(seconds[i]->dayCount) - Ms(seconds[i - 1]->dayCount) != 1000) {
            ++jumps;
            jumpAt = i;
        }
    }
    EXPECT_EQ(jumps, 1);
    EXPECT_EQ(Ms(seconds[jumpAt]->dayCount), Ms(target));
    EXPECT_EQ(Ms(clock->GetNow()), Ms(seconds.back()->dayCount) + clock->GetTenths() * 100);
}

}  // namespace
