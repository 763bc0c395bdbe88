// Three threads on one device screen, a fixed number of rounds each: the
// framework main thread updating the header on its timeouts (the test's
// thread makes the ticks), the toolkit loop dispatching keys and paints, and
// a third thread adding and removing another screen while it changes the
// class data that the headers show.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "firmware/core/Events.hpp"
#include "firmware/core/Notification.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/screens/CStdWindow.hpp"
#include "framework/ManualTick.hpp"
#include "framework/RtMainThread.hpp"
#include "framework/rtframework.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiTestSupport.hpp"

namespace {

fwtest::ManualTickFactory& Factory() {
    static fwtest::ManualTickFactory factory;
    return factory;
}

class CountingScreen : public CStdWindow {
public:
    using CStdWindow::CStdWindow;
    std::atomic<int> updates{0};
    void Update() override {
        updates.fetch_add(1);
        CStdWindow::Update();
    }
};

TEST(ScreenConcurrency, HeaderUpdatesKeysPaintsAndScreenChanges) {
    constexpr int kTicks = 1500, kMessages = 1500, kSwaps = 150;
    GuiToolkit tk;
    SetShutdownPending();
    CBasicWindow::ResetClassData();
    vt::params::ModuleFormat format;
    TWindowLayout layout;
    layout.format = &format;
    CountingScreen* screen = nullptr;
    {
        GuiLockGuard lock;
        screen = new CountingScreen(0, 0, 800, 480, GuiFrame::Flat, &layout, "cScreen", 0, nullptr);
        tk.pm->Add(screen, true);
    }
    screen->StartBehaviour();
    ASSERT_TRUE(screen->GenerateDefaultEvent(new evStartUpdate));

    std::thread ticker([&] {
        for (int i = 0; i < kTicks; ++i) Factory().GetTimer()->Fire();
    });
    std::thread loop([&] {
        const uint16_t keys[] = {GuiKey::Up, GuiKey::Down, GuiKey::Right, GuiKey::F1, GuiKey::Enter, 0x7777};
        for (int i = 0; i < kMessages; ++i) {
            GuiLockGuard lock;
            GuiMessage key = KeyMessage(keys[i % 6], 0, i % 2 ? GuiMsg::KeyUp : GuiMsg::KeyDown);
            tk.queue->Push(key);
            if (i % 10 == 0) tk.queue->Push(GuiMessage(tk.pm, GuiMsg::Draw));
            tk.Drain();
        }
    });
    std::thread changer([&] {
        for (int i = 0; i < kSwaps; ++i) {
            CBasicWindow* other = nullptr;
            {
                GuiLockGuard lock;
                other = new CBasicWindow(0, 0, 800, 480, GuiFrame::Flat, &layout, "cOther", 0);
                tk.pm->Add(other, true);
            }
            CBasicWindow::SetMediumFill(1, i % 120);
            CBasicWindow::SetMediumFill(2, i % 3 ? 7 : -1);
            if (i % 2)
                CBasicWindow::SetUserLine(u"op7", u"Otto");
            else
                CBasicWindow::ClearUserLine();
            CBasicWindow::SetSymbolText(i % 4 ? u"" : u"\uE009");
            {
                GuiLockGuard lock;
                tk.pm->Remove(other, true);
                delete other;
            }
            SetShutdownPending();  // the window's end cleared it
        }
    });
    ticker.join();
    loop.join();
    changer.join();
    EXPECT_GT(screen->updates.load(), 0);

    RtGetMainThread()->RunJob([&] {
        GuiLockGuard lock;
        tk.pm->Remove(screen, false);
        delete screen;
    });
    GuiLockGuard lock;
    tk.Drain();
    CBasicWindow::ResetClassData();
    SetShutdownPending();
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!RtSetOSFactoryHook(&Factory()) || !RtInit(0, 0, 0, 0, 100, 100, true)) return 2;
    RtStart(1);
    return RUN_ALL_TESTS();
}
