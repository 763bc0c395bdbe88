/*
 * Exercises the shell queue's timers, posts and quit, first on a clock moved by hand and then with
 * posts from several threads on the real one. Callbacks run inside the call that pumps the queue,
 * and they may pump it again themselves; two tests build on such nested pumping.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/ShellQueue.hpp"

using namespace std::chrono_literals;

TEST(ShellQueue, TimersFireOnTheInjectedClockAndNeverReenterThemselves) {
    platform::ManualClock clock;
    platform::ShellQueue queue(clock);
    int main = 0, nested = 0;
    // Declared ahead of AddTimer because the handler needs the id, which is assigned before the
    // first pump can run it.
    platform::ShellQueue::TimerId gui = 0;
    const auto tmrMain = queue.AddTimer(
        100ms, [&] { ++main; }, true);
    // A one-shot timer whose handler pumps the queue, as the device GUI's loop does.
    gui = queue.AddTimer(
        50ms,
        [&] {
            queue.EnableTimer(gui, false);
            for (int i = 0; i < 3; ++i) {
                // Each step is one full interval of the main timer, so it ticks once per nested
                // pass, at 150, 250 and 350 ms.
                clock.Advance(100ms);
                queue.RunPending();
                ++nested;
            }
        },
        true);

    queue.RunPending();
    EXPECT_EQ(main, 0);
    clock.Advance(50ms);
    queue.RunPending();  // gui fires and pumps 300 ms of main ticks inside
    EXPECT_EQ(nested, 3);
    EXPECT_EQ(main, 3);
    clock.Advance(500ms);
    queue.RunPending();
    EXPECT_EQ(main, 4) << "a late timer fires once, not once per missed interval";
    EXPECT_EQ(nested, 3) << "the one-shot timer disabled itself";
    queue.EnableTimer(tmrMain, false);
    clock.Advance(1000ms);
    queue.RunPending();
    EXPECT_EQ(main, 4);
}

TEST(ShellQueue, PostsRunInOrderAndQuitEndsEveryLevel) {
    platform::ManualClock clock;
    platform::ShellQueue queue(clock);
    std::vector<int> order;
    bool nestedEnded = false;
    queue.Post([&] { order.push_back(1); });
    queue.Post([&] {
        order.push_back(2);
        // The quit lines up behind 3, which is already queued, so the nested loop still runs 3
        // before PumpOne returns false.
        queue.Post([&] { queue.Quit(); });
        while (queue.PumpOne()) {
        }
        nestedEnded = true;
    });
    queue.Post([&] { order.push_back(3); });
    queue.Run();
    EXPECT_TRUE(nestedEnded);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3})) << "3 was queued before the quit";
    // The quit stays in force after Run has returned.
    EXPECT_FALSE(queue.PumpOne());
}

TEST(ShellQueue, OtherThreadsPostAndWakeTheRealClockLoop) {
    platform::ShellQueue queue;  // real clock
    std::atomic<int> ran{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([&] {
            for (int i = 0; i < 250; ++i) queue.Post([&] { ran.fetch_add(1); });
        });
    std::thread waker([&] { queue.Wake(); });
    for (auto& p : posters) p.join();
    waker.join();
    // Posted after the joins, the quit stands behind all 4 x 250 posts, so Run works through them
    // before it ends.
    queue.Post([&] { queue.Quit(); });
    queue.Run();
    EXPECT_EQ(ran.load(), 1000);
}
