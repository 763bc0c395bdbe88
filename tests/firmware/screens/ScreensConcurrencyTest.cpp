// Three threads on one device screen, a fixed number of rounds each: the
// framework main thread updating the header on its timeouts (the test's
// thread makes the ticks), the toolkit loop dispatching keys and paints, and
// a third thread adding and removing another screen while it changes the
// class data that the headers show.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/Notification.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/screens/CGraphicSysMgr.hpp"
#include "firmware/screens/CStdWindow.hpp"
#include "firmware/screens/GuiRoot.hpp"
#include "framework/ManualTick.hpp"
#include "framework/RtMainThread.hpp"
#include "framework/rtframework.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiTestSupport.hpp"
#include "support/FakeMainSysMgr.hpp"
#include "support/SRAMImage.hpp"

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

// The graphic manager on its own thread: the test's thread makes the ticks
// the poll waits for, a second thread registers the toolkit meanwhile and a
// third reads the manager's single values while media come and go.
TEST(ScreenConcurrency, GraphicManagerStartsOnItsThreadWhileOthersAsk) {
    GuiToolkit tk;
    SetShutdownPending();
    ClearGuiRoot();
    FakeMainSysMgr main;
    std::vector<std::uint8_t> image(64 * 1024, 0);
    CSRAMMgr store(std::make_unique<SRAMImage>(image));
    auto* manager = new CGraphicSysMgr(3, 0, &store);
    manager->LinkItsIMainSysMgr(&main);
    ASSERT_TRUE(manager->StartBehaviour());
    const auto hasReady = [&] {
        for (std::int16_t id : main.ReceivedIds())
            if (id == evGraphicReadyForStart::kId) return true;
        return false;
    };
    std::atomic<bool> done{false};
    std::thread registrar([&] { RegisterGuiRoot(tk.pm); });
    std::thread reader([&] {
        unsigned seen = 0;
        while (!done.load()) {
            seen += manager->IsMediumPresent(2) ? 1u : 0u;
            seen += manager->IsMessageActive() ? 1u : 0u;
            seen += manager->GetCurrentGroup();
        }
        (void)seen;
    });
    for (int i = 0; i < 200000 && !hasReady(); ++i) {
        Factory().GetTimer()->Fire();
        std::this_thread::yield();
    }
    registrar.join();
    ASSERT_TRUE(hasReady());
    for (std::uint32_t medium = 0; medium < 50; ++medium) {
        ASSERT_TRUE(manager->GenerateDefaultEvent(new evExtMediumRecognized(medium % 3)));
        ASSERT_TRUE(manager->GenerateDefaultEvent(new evExtMediumRemoved(medium % 3)));
    }
    ASSERT_TRUE(manager->GenerateDefaultEvent(new evGraphicStart()));
    ASSERT_TRUE(manager->GenerateDefaultEvent(new evSystemStarted()));
    for (int i = 0; i < 200000 && manager->GetState() != CGraphicSysMgr::kRunning; ++i) std::this_thread::yield();
    done.store(true);
    reader.join();
    EXPECT_EQ(manager->GetState(), CGraphicSysMgr::kRunning);
    EXPECT_FALSE(manager->IsMediumPresent(2));
    delete manager;
    ClearGuiRoot();
    SetShutdownPending();
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!RtSetOSFactoryHook(&Factory()) || !RtInit(0, 0, 0, 0, 100, 100, true)) return 2;
    RtStart(1);
    return RUN_ALL_TESTS();
}
