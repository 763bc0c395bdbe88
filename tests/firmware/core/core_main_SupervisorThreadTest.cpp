// The supervisor belongs to the framework main thread. Here that thread runs
// on its own OS thread (as in the program), apart from the manager's thread,
// so the thread that deletes the supervisor shows whose it is.
#include <gtest/gtest.h>

#include <thread>

#include "firmware/core/MainControlFixture.hpp"
#include "framework/RtMainThread.hpp"
#include "framework/rtframework.hpp"
#include "support/StillTimerFactory.hpp"

namespace {

TEST_F(MainControlTest, TheSupervisorIsDeletedOnTheFrameworkMainThread) {
    ASSERT_TRUE(Run());
    std::thread::id mainThread;
    RtMainThread::Instance(true)->RunJob([&] { mainThread = std::this_thread::get_id(); });
    ASSERT_NE(mainThread, std::this_thread::get_id()) << "the framework main thread runs apart";

    Post<evSupervisor>(manager, std::uint16_t{1});
    ASSERT_TRUE(WaitFor([] { return FakeSupervisor::alive.load() == 1; }));
    ASSERT_TRUE(WaitFor([this] { return manager->IsStarted(); }));
    Post<evSupervisor>(manager, std::uint16_t{0});
    ASSERT_TRUE(WaitFor([] { return FakeSupervisor::alive.load() == 0; }));
    EXPECT_EQ(FakeSupervisor::deletedOn.load(), mainThread);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    static StillTimerFactory factory;
    if (!RtSetOSFactoryHook(&factory) || !RtInit(0, 0, 0, 0, 100, 100, true)) return 2;
    RtStart(1);
    return RUN_ALL_TESTS();
}
