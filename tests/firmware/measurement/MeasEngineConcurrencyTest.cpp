// Display and service threads read channel values (GetValue, GetKindValue,
// GetTenthValue) without a lock while the measuring cycles run: every value
// they see is a whole value of some cycle, and a total never goes back.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "MeasTestSupport.hpp"
#include "TempWorkingFolder.hpp"
#include "firmware/core/DateTime.hpp"
#include "firmware/measurement/CMathCh.hpp"
#include "firmware/measurement/MeasStatus.hpp"

using namespace meastest;

namespace {

constexpr int kCycles = 3000;

class EngineConcurrency : public EngineFixture {};

// A whole value of some cycle: an integral number of the inputs' range,
// times the formula's factor.
bool IsCycleValue(double value, double factor) {
    // With factor 2, the value 14 gives n = 7 and passes, while 15 gives 7.5 and fails. The upper
    // bound holds because the inputs run from 0 to kCycles - 1.
    const double n = value / factor;
    return n == std::floor(n) && n >= 0 && n < kCycles;
}

TEST_F(EngineConcurrency, ReadersSeeWholeValuesWhileCyclesRun) {
    TAnalogChannelSetup analog = CurrentChannel();
    analog.totalizerTimeBase = 1;
    analog.totalizerFactor = 1.0;
    for (std::uint16_t i = 0; i < 40; ++i) ASSERT_TRUE(engine->SetupAnalogChannel(i, &analog));
    for (std::uint16_t i = 0; i < 8; ++i) {
        TMathChannelSetup setup;
        setup.on = 1;
        setup.totalizerTimeBase = 1;
        setup.totalizerFactor = 1.0;
        // Math channel i doubles analog channel i + 1, so in cycle c it holds 2 * c.
        std::snprintf(setup.formula, sizeof setup.formula, "AI(1;%d)*2", i + 1);
        ASSERT_TRUE(engine->SetupMathChannel(i, &setup));
    }
    TAnalysisSettings settings;
    settings.mode[0] = 17;
    engine->SetAnalysisSettings(settings);

    std::atomic<bool> done{false};
    std::atomic<long> reads{0};
    auto reader = [&](std::uint16_t first, std::uint16_t last) {
        // Each reader keeps its own last totals, indexed by channel number up to 62, so a total is
        // compared only with what the same thread saw before.
        std::vector<double> lastTotal(63, 0.0);
        while (!done.load()) {
            for (std::uint16_t n = first; n <= last; ++n) {
                IChannel* channel = engine->GetChannel(n);
                if (channel == nullptr) continue;  // digital channels are not built
                // Numbers 55 to 62 are the math channels, whose formula doubles the input.
                const double factor = n >= 55 ? 2.0 : 1.0;
                double value = 0;
                std::uint16_t status = 0;
                channel->GetValue(&value, &status);
                EXPECT_TRUE(IsCycleValue(value, factor)) << n << ": " << value;
                // The mask covers the high byte and the three lowest bits, which must stay 0 here.
                // The other bits are left open.
                EXPECT_EQ(status & 0xFF07, 0) << n;
                float tenth = 0;
                channel->GetTenthValue(static_cast<std::uint8_t>(n % 10), &tenth, &status);
                // The largest value, 5998, is exact in a float, so the whole-number check holds
                // for the tenth values as well.
                EXPECT_TRUE(IsCycleValue(tenth, factor)) << n << ": " << tenth;
                for (std::uint32_t kind = meas::kKindCurrent; kind <= meas::kKindLastQuantity; ++kind) {
                    channel->GetKindValue(kind, &value, &status);
                    EXPECT_TRUE(std::isfinite(value)) << n << " kind " << kind;
                }
                channel->GetKindValue(meas::kKindTotal, &value, &status);
                // Inputs are 0 or greater, so a total can only grow or stay; a smaller one would
                // be a half-written or stale value.
                EXPECT_GE(value, lastTotal[n]) << n;
                lastTotal[n] = value;
                reads.fetch_add(1, std::memory_order_relaxed);
            }
        }
    };
    // Both ranges include channel 40, so one channel has two readers at once besides the measuring
    // thread.
    std::thread display(reader, std::uint16_t{1}, std::uint16_t{40});
    std::thread service(reader, std::uint16_t{40}, std::uint16_t{62});
    while (reads.load() == 0) std::this_thread::yield();  // both read while the cycles run

    std::uint64_t time = static_cast<std::uint64_t>(EncodeDateTimeSec(TDate{2024, 3, 4}, TTime{10, 0, 0}));
    for (int c = 0; c < kCycles; ++c) {
        const auto tick = static_cast<std::uint8_t>(c % 10);
        // All inputs carry the cycle's number, so every value can be traced to a cycle.
        for (int i = 0; i < 40; ++i) cards.value[i] = static_cast<float>(c);
        if (c == 0) {
            StartRunning(time);
        } else {
            Cycle(time, tick);
        }
        // Ten cycles make one second: the time moves on after tenth 9, and 3000 cycles cover 300
        // seconds.
        if (tick == 9) ++time;
    }
    // The readers loop until this is set, so it must come before the joins.
    done = true;
    display.join();
    service.join();

    double value = 0;
    std::uint16_t status = 0;
    engine->GetChannel(62)->GetValue(&value, &status);
    // The last cycle had the input 2999, which gives 5998.
    EXPECT_EQ(value, 2.0 * (kCycles - 1));
    EXPECT_EQ(status, 0);
}

}  // namespace
