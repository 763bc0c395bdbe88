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
#include "firmware/core/KeyboardBlockedFlag.hpp"
#include "firmware/core/Notification.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/screens/CDispBargraph.hpp"
#include "firmware/screens/CGraphicSysMgr.hpp"
#include "firmware/screens/CStdWindow.hpp"
#include "firmware/screens/GuiRoot.hpp"
#include "framework/ManualTick.hpp"
#include "framework/RtMainThread.hpp"
#include "framework/rtframework.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiTestSupport.hpp"
#include "support/FakeMainSysMgr.hpp"
#include "support/FakeMeasurement.hpp"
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

// The graphic manager's thread applies the setup to the display tables again
// and again while the bar-graph screen refreshes its boxes and bars on the
// framework main thread, a third thread changes the values the measurement
// answers and the lock flag, and the toolkit loop steps through the groups.
TEST(ScreenConcurrency, SetupHandOverWhileTheBarGraphsRefresh) {
    constexpr int kTicks = 1500, kApplies = 150, kValues = 3000, kKeys = 600;
    GuiToolkit tk;
    SetShutdownPending();
    CBasicWindow::ResetClassData();
    CDispBasicWindow::ResetClassData();
    vt::params::ModuleFormat format;
    TWindowLayout layout;
    layout.format = &format;
    FakeMeasurement measurement;
    auto apply = [&](int round) {
        GuiLockGuard lock;  // the whole hand-over at once: no screen draws half of it
        CDispBasicWindow::ClearAll();
        CDispBasicWindow::SetFormatBlock(&format);
        CDispBasicWindow::SetSimulationMode(round % 2);
        CDispBasicWindow::SetCounterSettings(1, 0, 0x11, 0);
        for (uint16_t c = 0; c < 8; ++c)
            CDispBasicWindow::SetChannel(c, c, true, c == 5 ? 1 : 0, true, c % 3 == 0, u"Channel", u"bar", u"h", 2,
                                         u"On", u"Off", 0, 0, 0, static_cast<float>(10 + round % 7), false, false,
                                         false, 0, 0);
        CDispBasicWindow::SetLimit(0, 1, 1 + round % 2, 5, 0, 0);
        CDispBasicWindow::ClearRateCounts();
        for (uint16_t g = 0; g < 3; ++g) {
            const uint16_t channels[8] = {1, 2, 3, static_cast<uint16_t>(4 + g), 5, 6, 7, 8};
            const int32_t modes[8] = {1, 11, 9, 1, 1, 1, 1, static_cast<int32_t>(1 + round % 9)};
            CDispBasicWindow::SetGroup(g, u"Group", 1, 0, 7, 0, (round + g) % 6, 0, 0, channels, 0, 5, 1, 0, 0, modes);
        }
        CDispBasicWindow::MarkSlowHistory();
        CDispBasicWindow::SelectGroup(static_cast<uint16_t>(round % 3));
    };
    apply(0);
    CDispBargraph* screen = nullptr;
    {
        GuiLockGuard lock;
        screen = new CDispBargraph(0, 0, 800, 480, GuiFrame::Flat, &layout, "cDispBargraph", 0, nullptr);
        screen->SetMeasurement(&measurement);
        tk.pm->Add(screen, true);
    }
    screen->StartBehaviour();
    ASSERT_TRUE(screen->GenerateDefaultEvent(new evStartUpdate));

    std::thread ticker([&] {
        for (int i = 0; i < kTicks; ++i) Factory().GetTimer()->Fire();
    });
    std::thread manager([&] {
        for (int i = 1; i <= kApplies; ++i) {
            apply(i);
            if (i % 10 == 0) screen->GenerateDefaultEvent(new evStartUpdate);
        }
    });
    std::thread values([&] {
        for (int i = 0; i < kValues; ++i) {
            measurement.SetActValue(0, static_cast<uint16_t>(i % 8), 1, i % 13, static_cast<uint16_t>(i % 9));
            SetKeyboardBlockedFlag(static_cast<uint8_t>(i % 2));
        }
    });
    std::thread loop([&] {
        const uint16_t keys[] = {GuiKey::Down, GuiKey::Up, GuiKey::Right};
        for (int i = 0; i < kKeys; ++i) {
            GuiLockGuard lock;
            tk.queue->Push(KeyMessage(keys[i % 3]));
            if (i % 10 == 0) tk.queue->Push(GuiMessage(tk.pm, GuiMsg::Draw));
            tk.Drain();
        }
    });
    ticker.join();
    manager.join();
    values.join();
    loop.join();
    EXPECT_LE(screen->BarsInUse(), 8);

    RtGetMainThread()->RunJob([&] {
        GuiLockGuard lock;
        tk.pm->Remove(screen, false);
        delete screen;
    });
    GuiLockGuard lock;
    tk.Drain();
    SetKeyboardBlockedFlag(0);
    CDispBasicWindow::ResetClassData();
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
