// The GUI lock and the queue across threads: firmware threads drawing while
// the loop dispatches, a pump that serves the main thread's own events, and
// closing the panel while a modal loop runs.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "GuiSceneThing.hpp"
#include "GuiTestSupport.hpp"
#include "gui-toolkit/GuiTextButton.hpp"
#include "gui-toolkit/GuiWindow.hpp"

using namespace GuiStatus;

namespace {
// A stand-in for the shell's event queue that the toolkit's wait pumps.
class TestPump : public GuiPump {
public:
    std::mutex mutex;
    std::condition_variable cv;
    bool woken = false;
    bool ended = false;
    std::atomic<int> served{0};
    bool PumpOne() override {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [&] { return woken || ended; });
        woken = false;
        ++served;
        return !ended;
    }
    void Wake() override {
        std::lock_guard<std::mutex> lock(mutex);
        woken = true;
        cv.notify_all();
    }
    void End() {
        std::lock_guard<std::mutex> lock(mutex);
        ended = true;
        cv.notify_all();
    }
};

// A window whose key handler runs a nested loop until message 21, the way
// a modal window does.
class ModalThing : public SceneThing {
public:
    using SceneThing::SceneThing;
    std::atomic<bool> inModal{false};
    int32_t Message(GuiMessage* msg) override {
        if (msg->Type == GuiMsg::KeyDown && msg->Param == 'm') {
            GuiLockGuard again;  // a second level of the lock, as nested calls have
            inModal = true;
            for (;;) {
                GuiMessage next;
                MessageQueue()->Pop(next);
                if (next.Type == GuiMsg::CloseGui) {
                    MessageQueue()->Push(GuiMessage(Presentation(), GuiMsg::CloseGui));
                    inModal = false;
                    return -21;
                }
                Presentation()->Dispatch(this, &next);
            }
        }
        return SceneThing::Message(msg);
    }
};

// A thing whose key 'w' opens a modal window with a repeating button, the
// way the firmware's dialogs run.
class DialogOpener : public SceneThing {
public:
    using SceneThing::SceneThing;
    std::atomic<bool> opened{false};
    std::atomic<int32_t> result{0};
    int32_t Message(GuiMessage* msg) override {
        if (msg->Type == GuiMsg::KeyDown && msg->Param == 'w') {
            auto* dialog = new GuiWindow(GuiArea(200, 150, 500, 300), GuiFrame::Thick);
            auto* button = new GuiTextButton(GuiArea(220, 170, 300, 200), u"OK", 1000,
                                             GuiButtonStyle::Enabled | GuiButtonStyle::Repeat);
            dialog->Add(button, false);
            button->SetTimer(GuiButton::RepeatTimer, 1, 1);
            opened = true;
            result = dialog->Execute();
            dialog->Destroy(dialog);
            return result;
        }
        return SceneThing::Message(msg);
    }
};
}  // namespace

TEST(GuiConcurrency, ClosingTheDeviceScreenEndsAWindowsModalLoop) {
    GuiToolkit gui;
    TestPump pump;
    gui.queue->SetPump(&pump);
    auto* opener = new DialogOpener(GuiArea(0, 0, 799, 479), 1, 0);
    opener->AddStatus(WindowLayer);
    {
        GuiLockGuard hold;
        gui.pm->Add(opener, true);
    }
    std::atomic<int32_t> outer{0};
    std::thread loop([&] { outer = gui.pm->Execute(); });
    std::atomic<bool> ticking{true};
    std::thread ticker([&] {
        while (ticking) {
            gui.queue->TimerTick();
            std::this_thread::yield();
        }
    });
    gui.queue->Push(KeyMessage('w'));
    while (!opener->opened) std::this_thread::yield();
    for (int i = 0; i < 200; ++i) gui.queue->Push(KeyMessage('k'));
    {
        GuiLockGuard hold;  // the device window's close
        GuiMessage close(gui.pm, GuiMsg::CloseGui);
        gui.queue->Push(close);
    }
    loop.join();
    ticking = false;
    ticker.join();
    EXPECT_EQ(opener->result, -21);
    EXPECT_EQ(outer, -21);
    EXPECT_FALSE(GuiLock::Instance().HeldByMe());
}

TEST(GuiConcurrency, FirmwareThreadsDrawWhileTheLoopDispatches) {
    GuiToolkit gui;
    TestPump pump;
    gui.queue->SetPump(&pump);
    auto* window = new ProbeThing(GuiArea(0, 0, 399, 299), 1, 0);
    window->AddStatus(WindowLayer);
    window->fill = 7;
    gui.pm->Add(window, true);
    std::atomic<bool> stop{false};
    std::thread loop([&] { gui.pm->Execute(); });
    std::thread keys([&] {
        for (int i = 0; i < 2000; ++i) {
            GuiMessage key(GuiMsg::KeyDown);
            key.Param = 'k';
            gui.queue->Push(key);
            if (i % 50 == 0) gui.queue->TimerTick();
        }
    });
    std::thread firmware([&] {
        for (int i = 0; !stop && i < 300; ++i) {
            GuiLockGuard hold;
            auto* child = new ProbeThing(GuiArea(10 + i % 100, 10, 60 + i % 100, 40), 2, 0);
            child->fill = static_cast<uint8_t>(i);
            window->Add(child, true);
            child->SetTimer(1, 1, 1);
            window->Destroy(child);
        }
    });
    keys.join();
    firmware.join();
    gui.queue->Push(GuiMessage(gui.pm, GuiMsg::CloseGui));
    loop.join();
    stop = true;
    GuiLockGuard hold;
    EXPECT_GT(window->Count(GuiMsg::KeyDown), 0);
    EXPECT_EQ(gui.queue->TimerCount(), 0);
}

TEST(GuiConcurrency, ClosingThePanelWhileAModalLoopRuns) {
    GuiToolkit gui;
    TestPump pump;
    gui.queue->SetPump(&pump);
    auto* dialog = new ModalThing(GuiArea(100, 100, 300, 200), 1, 2);
    dialog->AddStatus(WindowLayer | TopLayer);
    {
        GuiLockGuard hold;
        gui.pm->Add(dialog, true);
    }
    std::atomic<int32_t> result{0};
    std::thread loop([&] { result = gui.pm->Execute(); });
    GuiMessage open(GuiMsg::KeyDown);
    open.Param = 'm';
    gui.queue->Push(open);
    while (!dialog->inModal) std::this_thread::yield();
    // The device-window thread's close: under the GUI lock, which the modal
    // loop's wait has released at every level.
    {
        GuiLockGuard hold;
        GuiMessage close(gui.pm, GuiMsg::CloseGui);
        gui.pm->Message(&close);
        gui.queue->Push(close);
    }
    loop.join();
    EXPECT_EQ(result, -21);
    EXPECT_FALSE(GuiLock::Instance().HeldByMe());
}

TEST(GuiConcurrency, TheEndOfThePumpedLoopClosesTheGui) {
    GuiToolkit gui;
    TestPump pump;
    gui.queue->SetPump(&pump);
    std::atomic<int32_t> result{0};
    std::thread loop([&] { result = gui.pm->Execute(); });
    pump.End();  // the shell's loop ends: the pump queues message 21
    loop.join();
    EXPECT_EQ(result, -21);
    EXPECT_GE(pump.served, 1);
}
