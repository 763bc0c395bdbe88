/*
 * Exercises the window layer's messaging: sends across threads, closing and quitting, delivery
 * order, timers, and which thread may destroy a window. RecordingWindow supplies the window
 * procedure and a log guarded by a mutex, because the window thread writes the log while the test
 * thread reads it. WindowThread creates such a window on a second thread and pumps its messages
 * there, so the test body plays the foreign caller. That loop ends only on quit, so a threaded
 * test has to bring about a close before it joins. The timer test instead owns its window and
 * steps a manual clock.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Clock.hpp"
#include "platform/window/Window.hpp"

namespace w = platform::window;

namespace {

struct Recorded {
    std::uint32_t message;
    w::WParam wParam;
    w::LParam lParam;
};

// A window whose procedure records every message and then does the default.
struct RecordingWindow {
    std::mutex mutex;
    std::vector<Recorded> seen;
    w::Handle handle = 0;

    w::WindowClass Class(std::string name = "Recording") {
        // The procedure captures this, so the RecordingWindow must stay in place and outlive its
        // window. The tests declare it before the WindowThread, whose destructor therefore joins
        // first.
        return w::WindowClass{std::move(name), [this](w::Handle h, std::uint32_t m, w::WParam wp, w::LParam lp) {
                                  {
                                      // The lock ends before the default processing runs. That
                                      // processing can call this procedure again, as WM_CLOSE
                                      // leads to WM_DESTROY, and a second lock of this mutex on
                                      // the same thread would deadlock.
                                      std::lock_guard lock(mutex);
                                      seen.push_back({m, wp, lp});
                                  }
                                  return w::DefWindowProc(h, m, wp, lp);
                              }};
    }
    std::vector<std::uint32_t> Messages() {
        std::lock_guard lock(mutex);
        std::vector<std::uint32_t> out;
        for (auto& r : seen) out.push_back(r.message);
        return out;
    }
};

// Runs a window's message loop on a thread of its own, like the device window.
class WindowThread {
public:
    explicit WindowThread(RecordingWindow& window, std::string className = "Recording") {
        std::promise<w::Handle> created;
        auto future = created.get_future();
        thread = std::thread([&window, &created, className] {
            window.handle = w::CreateWindow(window.Class(className), "Device", {10, 10, 800, 480});
            created.set_value(window.handle);
            w::Message message;
            while (w::GetMessage(message) > 0) {
                w::TranslateMessage(message);
                w::DispatchMessage(message);
            }
        });
        // Blocks until the window exists, so a test can send to the handle as soon as the
        // constructor returns.
        handle = future.get();
    }
    ~WindowThread() {
        if (thread.joinable()) thread.join();
    }
    void Join() { thread.join(); }
    w::Handle handle;
    std::thread thread;
};

}  // namespace

TEST(Window, SendFromAnotherThreadWaitsForTheWindowThread) {
    RecordingWindow window;
    WindowThread thread(window);
    EXPECT_EQ(w::FindWindow("Recording"), thread.handle);
    EXPECT_EQ(w::SendMessage(thread.handle, w::WM_KEYDOWN, w::VK_F1 + 1, w::KeyData(1)), 0);
    EXPECT_EQ(w::SendMessage(thread.handle, w::WM_KEYUP, w::VK_F1 + 1, w::KeyData(1)), 0);
    // The sends were handled before they returned, in order.
    EXPECT_EQ(window.Messages(), (std::vector<std::uint32_t>{w::WM_KEYDOWN, w::WM_KEYUP}));
    // Close: default processing destroys, WM_DESTROY posts quit, the loop ends.
    w::SendMessage(thread.handle, w::WM_CLOSE, 0, 0);
    thread.Join();
    EXPECT_FALSE(w::IsWindow(thread.handle));
    EXPECT_EQ(window.Messages().back(), w::WM_DESTROY);
    EXPECT_EQ(w::SendMessage(thread.handle, w::WM_KEYDOWN, 0, 0), 0) << "a gone window answers 0 at once";
    EXPECT_FALSE(w::PostMessage(thread.handle, w::WM_KEYDOWN, 0, 0));
}

TEST(Window, AltF4ClosesAndPostsQuit) {
    RecordingWindow window;
    WindowThread thread(window);
    // Only the key is posted. Default processing has to turn it into a close and then a quit, or
    // the join below never returns.
    w::PostMessage(thread.handle, w::WM_SYSKEYDOWN, w::VK_F4, 0);
    thread.Join();
    auto seen = window.Messages();
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0], w::WM_SYSKEYDOWN);
    EXPECT_EQ(seen[1], w::WM_CLOSE);
    EXPECT_EQ(seen[2], w::WM_DESTROY);
}

TEST(Window, OrderOfDeliveryAndTimersOnAManualClock) {
    platform::ManualClock clock;
    // The clock is a local object, so the layer must be given back its own clock before this test
    // returns.
    w::SetClockForTesting(&clock);
    RecordingWindow window;
    window.handle = w::CreateWindow(window.Class(), "t", {});
    w::Message m;
    EXPECT_FALSE(w::PeekMessage(m, true)) << "a new window is hidden and valid";

    ASSERT_TRUE(w::SetTimer(window.handle, 1, 100));
    w::ShowWindow(window.handle, w::SW_SHOWNORMAL);
    w::PostMessage(window.handle, w::WM_USER, 7, 0);
    clock.Advance(std::chrono::milliseconds(250));  // late: still one tick

    std::vector<std::uint32_t> order;
    // The timer was set first and the message posted last, yet posted messages come first, then
    // painting, then timers.
    while (w::PeekMessage(m, true)) {
        order.push_back(m.message);
        w::DispatchMessage(m);
    }
    EXPECT_EQ(order, (std::vector<std::uint32_t>{w::WM_USER, w::WM_PAINT, w::WM_TIMER}));

    // The next period starts when the late tick is taken, at 250 ms, not at the missed 200 ms. So
    // nothing is due at 349 ms and the tick comes at 350 ms.
    clock.Advance(std::chrono::milliseconds(99));
    EXPECT_FALSE(w::PeekMessage(m, true));
    clock.Advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(w::PeekMessage(m, true));
    EXPECT_EQ(m.message, w::WM_TIMER);
    EXPECT_EQ(m.wParam, 1u);

    EXPECT_TRUE(w::KillTimer(window.handle, 1));
    clock.Advance(std::chrono::milliseconds(500));
    EXPECT_FALSE(w::PeekMessage(m, true));

    // Quit comes after what was posted before it.
    w::PostMessage(window.handle, w::WM_USER, 1, 0);
    w::PostQuitMessage(3);
    EXPECT_EQ(w::GetMessage(m), 1);
    EXPECT_EQ(w::GetMessage(m), 0);
    EXPECT_EQ(m.wParam, 3u);

    EXPECT_TRUE(w::DestroyWindow(window.handle));
    w::SetClockForTesting(nullptr);
    // Drains what the destroyed window left in this thread's queue, its quit included, so that
    // later tests on this thread start empty.
    while (w::PeekMessage(m, true)) {
    }
}

TEST(Window, MoveReportsSixteenBitWordsAndOnlyTheOwnerDestroys) {
    RecordingWindow window;
    WindowThread thread(window);
    ASSERT_TRUE(w::MoveWindow(thread.handle, -10, 20));
    {
        std::lock_guard lock(window.mutex);
        ASSERT_EQ(window.seen.back().message, w::WM_MOVE);
        // The low word holds x and the high word y. As 16 bits, -10 is 65536 - 10 = 65526.
        EXPECT_EQ(w::LowWord(static_cast<std::uintptr_t>(window.seen.back().lParam)), 65526);
        EXPECT_EQ(w::HighWord(static_cast<std::uintptr_t>(window.seen.back().lParam)), 20);
    }
    EXPECT_FALSE(w::DestroyWindow(thread.handle)) << "not this thread's window";
    w::PostMessage(thread.handle, w::WM_CLOSE, 0, 0);
    thread.Join();
}

TEST(Window, ManySendersWhileTheWindowThreadEnds) {
    RecordingWindow window;
    WindowThread thread(window);
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t) {
        senders.emplace_back([&] {
            // These 800 sends race with the close, so some may be handled and others answered 0.
            // The test counts neither; it passes by coming to an end.
            for (int i = 0; i < 200; ++i) w::SendMessage(thread.handle, w::WM_CHAR, 'a', 1);
        });
    }
    w::PostMessage(thread.handle, w::WM_CLOSE, 0, 0);
    for (auto& s : senders) s.join();  // none hangs once the window is gone
    thread.Join();
}
