// Whole device-GUI sessions: the start on a shell thread that pumps its own
// event queue, the device-window thread, keys sent to the window the way
// the front panel sends them, the display image, and the ways a session
// ends (closing the window, Alt+F4, the shell's end, closing while a modal
// loop runs).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiMessageQueue.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"
#include "gui-toolkit/GuiScreen.hpp"
#include "gui-toolkit/GuiWinScreen.hpp"
#include "gui-toolkit/win32/GuiWin32.hpp"
#include "gui-toolkit/win32/GuiWin32Display.hpp"
#include "platform/Clock.hpp"
#include "platform/KeyboardState.hpp"
#include "platform/ShellQueue.hpp"
#include "platform/window/DeviceGui.hpp"
#include "platform/window/Window.hpp"

namespace win = platform::window;
using namespace GuiStatus;
using namespace std::chrono_literals;

namespace {

// A guard against a hang, never a wait for time to pass.
constexpr auto kHang = 20s;

struct Got {
    uint16_t type, param;
    int32_t value;
    bool operator==(const Got&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Got& g) {
    return out << "{" << g.type << ", " << g.param << ", " << g.value << "}";
}

// A full-screen window that records its input (on the main thread) and
// runs a modal loop on the key "m", the way a modal window does.
class InputProbe : public GuiThing {
public:
    explicit InputProbe(const GuiArea& area) : GuiThing(area, 1, 0) { InitClient(); }
    uint8_t fill = 9;
    std::atomic<bool> inModal{false};
    std::atomic<int32_t> modalResult{0};

    int32_t Message(GuiMessage* msg) override {
        const uint16_t t = msg->Type;
        if ((t >= GuiMsg::KeyDown && t <= GuiMsg::Paste) || t == GuiMsg::Wheel || t == GuiMsg::Timer) {
            std::lock_guard<std::mutex> lock(mutex);
            got.push_back({t, msg->Param, msg->Value()});
            changed.notify_all();
        }
        if (t == GuiMsg::KeyDown && msg->Param == 'm') return RunModal();
        return GuiThing::Message(msg);
    }
    void Draw() override {
        if (!IsVisible()) return;
        BeginDraw();
        Rectangle(Full, GuiColorSet(fill, fill, GuiFill), 0);
        EndDraw();
    }
    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kHang, [&] { return got.size() >= count; });
    }
    std::vector<Got> Received() {
        std::lock_guard<std::mutex> lock(mutex);
        return got;
    }

private:
    int32_t RunModal() {
        inModal = true;
        for (;;) {
            GuiMessage next;
            MessageQueue()->Pop(next);
            if (next.Type == GuiMsg::CloseGui) {
                MessageQueue()->Push(GuiMessage(Presentation(), GuiMsg::CloseGui));
                MessageQueue()->Push(GuiMessage(Presentation(), GuiMsg::CloseGui));
                modalResult = -21;
                inModal = false;
                return -21;
            }
            Presentation()->Dispatch(this, &next);
        }
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Got> got;
};

// One device-GUI session on a shell thread of its own.
class GuiPortSession : public testing::Test {
protected:
    void SetUp() override {
        win::SetClockForTesting(&windowClock);  // the 100 ms window timer moves only when told
        platform::SetMainShellQueue(&shell);
        GuiWin32SetRootRegistration([this](GuiPresentationManager* pm) {
            std::lock_guard<std::mutex> lock(mutex);
            root = pm;
            if (pm) rootSeen = true;
            changed.notify_all();
        });
        mainThread = std::thread([this] {
            shell.Post([this] {
                const int r =
                    GuiWin32Startup(0, 0, win::SW_SHOWNORMAL, 0x100A0000, "Varentide M", nullptr, 10, 10, 800, 480);
                std::lock_guard<std::mutex> lock(mutex);
                result = r;
                ended = true;
                changed.notify_all();
            });
            shell.Run();
        });
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, kHang, [&] { return rootSeen; }));
        window = win::FindWindow(win::kDeviceWindowClass);
        ASSERT_NE(window, 0u);
    }

    void TearDown() override {
        if (!Ended()) {
            win::SendMessage(window, win::WM_CLOSE, 0, 0);
            WaitEnded();
        }
        shell.Quit();
        mainThread.join();
        platform::SetMainShellQueue(nullptr);
        GuiWin32SetRootRegistration({});
        win::SetClockForTesting(nullptr);
        win::SetKeyboardState({});
    }

    // Runs work on the shell thread, inside the toolkit's wait, under the GUI
    // lock as a firmware call would, and waits for it.
    void OnMain(std::function<void(GuiPresentationManager*)> work) {
        std::promise<void> done;
        shell.Post([&] {
            {
                GuiLockGuard hold;
                work(GuiThing::Presentation());
            }
            done.set_value();
        });
        ASSERT_EQ(done.get_future().wait_for(kHang), std::future_status::ready);
    }

    InputProbe* AddProbe() {
        InputProbe* probe = nullptr;
        OnMain([&](GuiPresentationManager* pm) {
            probe = new InputProbe(GuiArea(0, 0, 799, 479));
            probe->AddStatus(WindowLayer | AcceptsFocus | Visible);
            pm->Add(probe, true);
            pm->GiveFocus(probe);
            ASSERT_EQ(pm->GetInputThing(), probe);
        });
        return probe;
    }

    void Send(const std::vector<win::Message>& messages) {
        for (const auto& m : messages) win::SendMessage(window, m.message, m.wParam, m.lParam);
    }

    bool Ended() {
        std::lock_guard<std::mutex> lock(mutex);
        return ended;
    }
    bool WaitEnded() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kHang, [&] { return ended; });
    }

    platform::ManualClock windowClock;
    platform::ShellQueue shell;
    std::thread mainThread;
    win::Handle window = 0;
    std::mutex mutex;
    std::condition_variable changed;
    GuiPresentationManager* root = nullptr;
    bool rootSeen = false;
    bool ended = false;
    int result = -1;
};

// A window message as the panel sends it (the window is the session's).
win::Message Key(uint32_t message, win::WParam w, uint16_t repeat = 1) { return {0, message, w, win::KeyData(repeat)}; }

}  // namespace

TEST_F(GuiPortSession, PanelKeysReachTheFocusedThing) {
    InputProbe* probe = AddProbe();
    using namespace GuiMsg;
    Send({Key(win::WM_KEYDOWN, 0x70), Key(win::WM_KEYUP, 0x70)});  // the soft key SK1
    Send({Key(win::WM_KEYDOWN, 0x73), Key(win::WM_KEYUP, 0x73)});  // SK4
    Send({Key(win::WM_KEYDOWN, 0x41), Key(win::WM_CHAR, 'a'), Key(win::WM_KEYUP, 0x41)});
    win::SetKeyboardState({.shift = true});
    Send({Key(win::WM_KEYDOWN, 0x09), Key(win::WM_CHAR, 9), Key(win::WM_KEYUP, 0x09)});
    win::SetKeyboardState({.ctrl = true});
    Send({Key(win::WM_KEYDOWN, 0x43), Key(win::WM_CHAR, 3), Key(win::WM_KEYUP, 0x43)});
    win::SetKeyboardState({});
    Send({{0, win::WM_MOUSEWHEEL, static_cast<win::WParam>(120) << 16, 0}});
    Send({{0, win::WM_RBUTTONDOWN, 0, 0}, {0, win::WM_RBUTTONUP, 0, 0}});
    EXPECT_TRUE(GuiWin32PushWheel(1));  // the panel's wheel button, from the shell thread's side

    const std::vector<Got> expected = {{KeyDown, 650, 0}, {KeyUp, 650, 0},   {KeyDown, 653, 0},   {KeyUp, 653, 0},
                                       {KeyDown, 97, 0},  {KeyUp, 97, 0},    {KeyDown, 9, 3},     {KeyUp, 9, 3},
                                       {Copy, 3, 4},      {KeyUp, 3, 4},     {Wheel, 0xFFFF, -1}, {KeyDown, 13, 0},
                                       {KeyUp, 13, 0},    {Wheel, 0xFFFF, 1}};
    ASSERT_TRUE(probe->WaitFor(expected.size()));
    EXPECT_EQ(probe->Received(), expected);
}

TEST_F(GuiPortSession, TheWindowTimerTicksTheToolkitTimers) {
    InputProbe* probe = AddProbe();
    OnMain([&](GuiPresentationManager*) { probe->SetTimer(7, 1, 0); });
    windowClock.Advance(100ms);
    win::SendMessage(window, win::WM_NULL, 0, 0);  // wakes the window thread, which then finds its timer due
    ASSERT_TRUE(probe->WaitFor(1));
    EXPECT_EQ(probe->Received().front(), (Got{GuiMsg::Timer, 7, 0}));
}

TEST_F(GuiPortSession, TheDisplayImageIsTheFrameBufferWithoutItsBottomRow) {
    AddProbe();  // fills the whole screen with colour 9 when drawn
    std::vector<uint8_t> frame;
    OnMain([&](GuiPresentationManager* pm) {
        GuiMessage draw(pm, GuiMsg::Draw);
        pm->Message(&draw);
        const auto* screen = static_cast<GuiWinScreen*>(GuiThing::Screen());
        frame.assign(screen->FrameBuffer(), screen->FrameBuffer() + 800 * 480);
    });
    GuiWin32Display::Snapshot image;
    GuiWin32DisplayImage().Read(image);
    ASSERT_EQ(image.Width, 800);
    ASSERT_EQ(image.Height, 480);
    EXPECT_EQ(frame[400 * 800 + 400], 9);
    EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + 479 * 800, image.Pixels.begin()));
    EXPECT_EQ(frame[479 * 800], 9);
    EXPECT_NE(image.Pixels[479 * 800], 9);
    EXPECT_EQ(image.Palette, std::vector<uint8_t>(GuiDefaultPalette, GuiDefaultPalette + 255 * 3));

    // A new client size reaches the screen and the image.
    win::SendMessage(window, win::WM_SIZE, 0, win::MakeLParam(640, 480));
    GuiWin32DisplayImage().Read(image);
    EXPECT_EQ(image.Width, 640);
    OnMain([&](GuiPresentationManager*) { EXPECT_EQ(GuiThing::Screen()->Width(), 640); });
}

TEST_F(GuiPortSession, ClosingTheDeviceWindowEndsTheLoopAndClearsRunning) {
    EXPECT_EQ(win::DeviceGui().running.load(), 1);
    win::SendMessage(window, win::WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitEnded());
    EXPECT_EQ(result, 0);
    EXPECT_EQ(win::DeviceGui().running.load(), 0);
    EXPECT_FALSE(win::IsWindow(window));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(root, nullptr);  // the firmware is told that its root is gone
}

TEST_F(GuiPortSession, ASecondStartWhileTheGuiRunsIsIgnored) {
    std::promise<int> second;
    shell.Post([&] { second.set_value(GuiWin32Startup(0, 0, 1, 0, "again", nullptr, 0, 0, 800, 480)); });
    auto answer = second.get_future();
    ASSERT_EQ(answer.wait_for(kHang), std::future_status::ready);
    EXPECT_EQ(answer.get(), 0);
    EXPECT_EQ(win::DeviceGui().running.load(), 1);
    EXPECT_EQ(win::FindWindow(win::kDeviceWindowClass), window);
    EXPECT_FALSE(Ended());
}

TEST_F(GuiPortSession, AltF4ClosesTheDeviceWindowLikeItsCloseButton) {
    win::SetKeyboardState({.alt = true});
    win::SendMessage(window, win::WM_SYSKEYDOWN, 0x73, win::KeyData(1));
    ASSERT_TRUE(WaitEnded());
    EXPECT_EQ(win::DeviceGui().running.load(), 0);
}

TEST_F(GuiPortSession, TheEndOfTheShellLoopEndsTheGuiAndItsWindow) {
    shell.Quit();
    ASSERT_TRUE(WaitEnded());
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(win::IsWindow(window));
    EXPECT_EQ(win::DeviceGui().running.load(), 0);
    EXPECT_FALSE(GuiWin32PushWheel(-1));  // no queue any more
}

TEST_F(GuiPortSession, AKeyFloodDropsWhatDoesNotFitAndTheSessionStillEnds) {
    InputProbe* probe = AddProbe();
    std::thread flood([&] {
        for (int i = 0; i < 200; ++i) win::SendMessage(window, win::WM_KEYDOWN, 0x28, win::KeyData(500));
    });
    for (int i = 0; i < 200; ++i) GuiWin32PushWheel(1);  // the panel's wheel from this thread meanwhile
    flood.join();
    ASSERT_TRUE(probe->WaitFor(41));
    win::SendMessage(window, win::WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitEnded());
}

// Closing while a modal toolkit window runs its own loop on the shell
// thread: from the panel's own thread (the shell's close, a nested event
// of the modal loop's wait) and from another thread.
class GuiPortModalClose : public GuiPortSession, public testing::WithParamInterface<bool> {};

TEST_P(GuiPortModalClose, EndsTheModalLoopAndTheSession) {
    const bool fromShellThread = GetParam();
    InputProbe* probe = AddProbe();
    Send({Key(win::WM_KEYDOWN, 0x4D), Key(win::WM_CHAR, 'm'), Key(win::WM_KEYUP, 0x4D)});
    ASSERT_TRUE(probe->WaitFor(2));  // the key up arrives inside the modal loop
    ASSERT_TRUE(probe->inModal);
    if (fromShellThread) {
        shell.Post([] { win::SendMessage(win::FindWindow(win::kDeviceWindowClass), win::WM_CLOSE, 0, 0); });
    } else {
        win::SendMessage(window, win::WM_CLOSE, 0, 0);
    }
    ASSERT_TRUE(WaitEnded());
    EXPECT_EQ(result, 0);
    EXPECT_EQ(win::DeviceGui().running.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Close, GuiPortModalClose, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
    return info.param ? "FromTheShellThread" : "FromAnotherThread";
});

// The display's change listener stands for an object that its owner deletes
// after removing it (the front panel's screen source): once SetListener has
// replaced it, no call of it may still be running on a drawing thread.
TEST(GuiPortDisplay, NoListenerCallOutlivesItsRemoval) {
    GuiWin32Display display(8, 2);
    const std::vector<uint8_t> row(8, 1);
    const uint8_t* rows[2] = {row.data(), row.data()};
    std::atomic<bool> drawing{true};
    std::thread painter([&] {
        while (drawing.load()) display.CopyRect(rows, 0, 0, 8, 2, 0, 0);
    });
    for (int i = 0; i < 2000; ++i) {
        auto calls = std::make_unique<std::atomic<int>>(0);
        display.SetListener([count = calls.get()] {
            for (int n = 0; n < 1000; ++n) count->fetch_add(1, std::memory_order_relaxed);
        });
        display.SetListener(nullptr);
        calls.reset();  // a call still running would touch freed memory
    }
    drawing.store(false);
    painter.join();
}
