#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "firmware/core/Notification.hpp"

namespace {

// The registers are process-wide: every test starts from empty registers and
// a set alive flag, as after the main control manager's construction.
class Notification : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        RegisterShutdownTarget(nullptr, nullptr);
        RegisterFlagWord(nullptr);
        RegisterStartModeWord(nullptr);
        RegisterStartCounter(nullptr);
        SetShutdownPending();
    }

    struct Manager {
        int shutdowns = 0;
        static void Shutdown(void* target) { ++static_cast<Manager*>(target)->shutdowns; }
    };
};

}  // namespace

TEST_F(Notification, FiresTheRegisteredShutdownOnce) {
    Manager manager;
    std::uint32_t flags = 0xFFFFFFFF;
    std::uint32_t startMode = 0;
    std::uint8_t counter = 7;
    RegisterShutdownTarget(Manager::Shutdown, &manager);
    RegisterFlagWord(&flags);
    EXPECT_EQ(flags, 0u);  // registering clears the word
    RegisterStartModeWord(&startMode);
    RegisterStartCounter(&counter);
    EXPECT_EQ(GetStartCounter(), 7);

    EXPECT_TRUE(IsShutdownPending());
    FireNotification();
    EXPECT_FALSE(IsShutdownPending());
    EXPECT_EQ(manager.shutdowns, 1);
    EXPECT_EQ(startMode, 1u);
    EXPECT_EQ(GetRegisteredFlags(), kFlagNotified);

    FireNotification();  // a second call does nothing
    EXPECT_EQ(manager.shutdowns, 1);
}

TEST_F(Notification, PendingStartModeSurvivesTheClose) {
    for (std::uint32_t pending : {2u, 3u, 4u}) {
        std::uint32_t startMode = pending;
        RegisterStartModeWord(&startMode);
        SetShutdownPending();
        FireNotification();
        EXPECT_EQ(startMode, pending);
    }
}

TEST_F(Notification, BeforeAnyRegistrationOnlyClearsTheAliveFlag) {
    EXPECT_EQ(GetRegisteredFlags(), 0u);
    EXPECT_EQ(GetStartCounter(), 0);
    FireNotification();
    EXPECT_FALSE(IsShutdownPending());
    SetStartMode(3);  // no word: nothing happens
    const std::uint32_t mask = 0x80000000u;
    OrFlagWord(&mask);
    EXPECT_EQ(GetRegisteredFlags(), 0u);
}

TEST_F(Notification, FlagWordAndStartMode) {
    std::uint32_t flags = 0, startMode = 0;
    RegisterFlagWord(&flags);
    RegisterStartModeWord(&startMode);
    const std::uint32_t bit31 = 0x80000000u;
    OrFlagWord(&bit31);
    EXPECT_EQ(GetRegisteredFlags(), bit31);
    SetStartMode(4);
    EXPECT_EQ(startMode, 4u);
    RegisterFlagWord(nullptr);
    EXPECT_EQ(GetRegisteredFlags(), 0u);
    EXPECT_EQ(flags, bit31);  // unregistering leaves the word alone
}

// The storage reads the flag word on its own thread while other threads set
// bits in it: no bit is lost and no access races (ThreadSanitizer).
TEST_F(Notification, FlagWordBitsSetOnSeveralThreadsAreAllKept) {
    alignas(4) std::uint32_t flags = 0;
    RegisterFlagWord(&flags);
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        std::uint32_t seen = 0;
        while (!stop.load()) seen |= GetRegisteredFlags();
        EXPECT_EQ(seen & ~0x0000FFFFu, 0u);
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < 2; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < 2000; ++i) {
                const std::uint32_t bit = 1u << (t * 8 + i % 8);
                OrFlagWord(&bit);
            }
        });
    }
    for (auto& writer : writers) writer.join();
    stop.store(true);
    reader.join();
    EXPECT_EQ(GetRegisteredFlags(), 0x0000FFFFu);
}
