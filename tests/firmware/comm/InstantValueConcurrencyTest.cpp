// Rebuilds of the instant values (restarts) while PC software polls values
// and item lines and the refresh runs, each on a thread of its own.

#include <atomic>
#include <string>
#include <thread>

#include "tests/firmware/comm/CommTestSupport.hpp"

namespace {

using commtest::CommFixture;

class InstantValueConcurrencyTest : public CommFixture {};

TEST_F(InstantValueConcurrencyTest, RestartsWhileAClientPollsAndTheRefreshRuns) {
    Set("ANALYSE1", 0, 2);
    for (std::uint16_t c = 0; c < 40; ++c) {
        AnalogOn(c);
        Set("A_INTEGR", c, 1);
    }
    Set("GRPBLUE", 0, 1);
    Make();
    manager->Init(1);
    for (std::uint16_t c = 0; c < 40; ++c) measurement.Set(0, c, 1, c + 0.5, 0);

    std::atomic<bool> done{false};
    std::atomic<int> answered{0};
    std::thread client([&] {
        for (int i = 0; i < 400; ++i) {
            for (const char* request : {"M0ANLG0", "MCH0", "MCH119", "MANZ", "MGROUP0"}) {
                const std::string answer = Ask(request);
                EXPECT_FALSE(answer.empty()) << request;
                EXPECT_TRUE(answer[0] >= '0' && answer[0] <= '9') << answer;
            }
            ++answered;
        }
    });
    std::thread restarts([&] {
        for (int i = 0; i < 100; ++i) {
            {
                auto lock = vt::params::LockSetup();
                setup.SetU16("A_SIGNAL", 0, i % 2 == 0 ? 0 : 1);
            }
            manager->Init(1);
        }
        done = true;
    });
    // The framework main thread: refreshes and the link object's events.
    while (!done || answered < 400) {
        manager->GetInstantValue()->Refresh();
        fwtest::PumpMainThread();
    }
    client.join();
    restarts.join();
    EXPECT_EQ(answered, 400);
    // The last rebuild had channel 1 switched on again: 40 channels with 3 items.
    EXPECT_EQ(Ask("MANZ"), "0120");
}

}  // namespace
