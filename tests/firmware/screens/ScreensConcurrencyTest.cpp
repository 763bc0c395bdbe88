// Three threads on one device screen, a fixed number of rounds each: the
// framework main thread updating the header on its timeouts (the test's
// thread makes the ticks), the toolkit loop dispatching keys and paints, and
// a third thread adding and removing another screen while it changes the
// class data that the headers show.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/KeyboardBlockedFlag.hpp"
#include "firmware/core/Notification.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/screens/CDispBargraph.hpp"
#include "firmware/screens/CDispBasicWindow.hpp"
#include "firmware/screens/CDispCurves.hpp"
#include "firmware/screens/CGraphicSysMgr.hpp"
#include "firmware/screens/CMessages.hpp"
#include "firmware/screens/CProgressDlg.hpp"
#include "firmware/screens/CStdWindow.hpp"
#include "firmware/screens/GuiRoot.hpp"
#include "framework/ManualTick.hpp"
#include "framework/RtMainThread.hpp"
#include "framework/rtframework.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiPrompt.hpp"
#include "gui-toolkit/GuiTestSupport.hpp"
#include "support/FakeClock.hpp"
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
    // The running state shows the remembered display, whose start runs on
    // the framework main thread.
    const CStdWindow* curves = manager->GetCurvesScreen();
    ASSERT_NE(curves, nullptr);
    for (int i = 0; i < 200000 && curves->State() != CStdWindow::ChartState::Updating; ++i) std::this_thread::yield();
    ASSERT_EQ(curves->State(), CStdWindow::ChartState::Updating);
    // The manager's parts are objects of the framework main thread: they are
    // deleted there, between two of its events, as the program's end does.
    // Deleted from here, an update that thread had already taken from its
    // queue could reach a deleted screen.
    RtGetMainThread()->RunJob([&] { delete manager; });
    ClearGuiRoot();
    SetShutdownPending();
}

// A job on its own thread sends progress texts from one buffer that it
// scribbles over right after each send, while the dialog takes them on the
// framework main thread and the toolkit's thread reads what the dialog shows:
// every text shown is one that was sent, whole.
TEST(ScreenConcurrency, ProgressTextsSurviveTheSendersBuffer) {
    constexpr int kTexts = 2000;
    GuiToolkit tk;
    SetShutdownPending();
    CProgressDlg* dialog = nullptr;
    {
        GuiLockGuard lock;
        dialog = new CProgressDlg(580, GuiFrame::Line, nullptr, 0, nullptr);
    }
    ASSERT_TRUE(dialog->StartBehaviour());
    ASSERT_TRUE(dialog->GenerateDefaultEvent(new evProgressDlgInit(1, u"Copying", u"", 0, 100, 0, 0)));
    ASSERT_TRUE(dialog->GenerateDefaultEvent(new evProgressDlgShow));
    std::atomic<bool> done{false};
    std::thread job([&] {
        char16_t buffer[61];
        for (int i = 0; i < kTexts; ++i) {
            const std::u16string text = u"File " + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) + u" copied";
            std::fill(std::begin(buffer), std::end(buffer), u'\0');
            text.copy(buffer, text.size());
            for (;;) {
                auto* event = new evProgressDlgSetMsg2(buffer);
                if (dialog->GenerateDefaultEvent(event)) break;
                delete event;  // the queue is full: the dialog catches up
                std::this_thread::yield();
            }
            std::fill(std::begin(buffer), std::end(buffer) - 1, u'#');
        }
        done.store(true);
    });
    int bad = 0, reads = 0;
    while (!done.load() || reads < 10) {
        GuiLockGuard lock;
        const char16_t* shown = dialog->Line2()->GetText();
        const std::u16string text = shown ? shown : u"";
        if (!text.empty() && (text.size() != 13 || text.find(u'#') != std::u16string::npos)) ++bad;
        ++reads;
    }
    job.join();
    RtGetMainThread()->RunJob([&] {
        GuiLockGuard lock;
        EXPECT_EQ(std::u16string(dialog->Line2()->GetText()), u"File 9 copied");
        dialog->Hide();
    });
    EXPECT_EQ(bad, 0);
    RtGetMainThread()->RunJob([&] { delete dialog; });
    GuiLockGuard lock;
    tk.Drain();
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
    {
        GuiLockGuard lock;  // updates still queued may rebuild meanwhile
        EXPECT_LE(screen->BarsInUse(), 8);
    }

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

// Running, with its parts: one thread posts messages (the message list takes
// them on the framework main thread and tells the manager's thread) and
// switches the list's focus hold, a second asks the manager's single values
// and counts the automatic logout as the main control manager does, the
// toolkit loop dispatches, and the test's thread makes the ticks whose
// seconds give the focus back to the list.
TEST(ScreenConcurrency, MessagesReachTheRunningManagerWhileOthersAsk) {
    constexpr int kPosts = 300, kTicks = 600;
    GuiToolkit tk;
    SetShutdownPending();
    ClearGuiRoot();
    RegisterGuiRoot(tk.pm);
    FakeMainSysMgr main;
    FakeClock clock;  // the list stamps what it takes
    main.LinkItsIClock(&clock);
    std::vector<std::uint8_t> image(256 * 1024, 0);
    CSRAMMgr store(std::make_unique<SRAMImage>(image));
    auto* manager = new CGraphicSysMgr(3, 0, &store);
    manager->LinkItsIMainSysMgr(&main);
    ASSERT_TRUE(manager->StartBehaviour());
    const auto wait = [&](auto&& done) {
        for (int i = 0; i < 200000 && !done(); ++i) {
            Factory().GetTimer()->Fire();
            std::this_thread::yield();
        }
        return done();
    };
    ASSERT_TRUE(wait([&] { return manager->GetState() == CGraphicSysMgr::kWaitingForStart; }));
    ASSERT_TRUE(manager->GenerateDefaultEvent(new evGraphicStart()));
    ASSERT_TRUE(manager->GenerateDefaultEvent(new evSystemStarted()));
    ASSERT_TRUE(wait([&] { return manager->GetState() == CGraphicSysMgr::kRunning; }));

    std::atomic<bool> done{false};
    std::thread poster([&] {
        for (int i = 0; i < kPosts; ++i) {
            const std::u16string text = u"Message " + std::u16string(1, static_cast<char16_t>(u'0' + i % 10));
            PostDisplayMessage(0.0, 3, 1, 0, text.c_str(), -1, 0, nullptr);
            manager->SetFocusHeld(i % 7 == 0);
            std::this_thread::yield();
        }
        manager->SetFocusHeld(false);
    });
    std::thread asker([&] {
        unsigned seen = 0;
        while (!done.load()) {
            seen += manager->IsMessageActive() ? 1u : 0u;
            seen += manager->IsProgressActive() ? 1u : 0u;
            seen += manager->GetRunningSubState();
            manager->AutoLogoutTick();
            std::this_thread::yield();  // no thread may starve the GUI lock's other users
        }
        (void)seen;
    });
    std::thread loop([&] {
        while (!done.load()) {
            {
                GuiLockGuard lock;
                tk.Drain();
            }
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < kTicks; ++i) {
        Factory().GetTimer()->Fire();
        std::this_thread::yield();
    }
    poster.join();
    // No more ticks: the list's shown time would run on.
    for (int i = 0; i < 20000 && !manager->IsMessageActive(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(manager->IsMessageActive()) << "the list told the manager";
    done.store(true);
    asker.join();
    loop.join();
    EXPECT_EQ(manager->GetRunningSubState(), CGraphicSysMgr::kMessage);
    RtGetMainThread()->RunJob([&] {
        GuiLockGuard lock;
        EXPECT_EQ(manager->GetMessages()->PendingCount(), 10) << "ten texts, merged (the setup's default)";
    });
    // As the program ends: on the framework main thread, where the parts live.
    RtGetMainThread()->RunJob([&] { delete manager; });
    main.LinkItsIClock(nullptr);
    GuiLockGuard lock;
    tk.Drain();
    ClearGuiRoot();
    SetShutdownPending();
}

// The graphic manager's navigation from two threads: the keys change the
// group on one thread while the manager's own thread serves display and group
// events; and a restart's wait while another thread takes the GUI lock and
// then the setup lock.
// The manager on its own thread, run up to Running without a main control
// manager (it starts itself), the toolkit registered.
struct RunningManager {
    GuiToolkit tk;
    std::vector<std::uint8_t> image = std::vector<std::uint8_t>(64 * 1024, 0);
    CSRAMMgr store{std::make_unique<SRAMImage>(image)};
    CGraphicSysMgr* manager = nullptr;

    RunningManager() {
        SetShutdownPending();
        ClearGuiRoot();
        CDispBasicWindow::ResetClassData();
        RegisterGuiRoot(tk.pm);
        manager = new CGraphicSysMgr(3, 0, &store);
        EXPECT_TRUE(manager->StartBehaviour());
        for (int i = 0; i < 200000 && manager->GetState() != CGraphicSysMgr::kStartingUp; ++i) {
            if (auto* timer = Factory().GetTimer()) timer->Fire();
            std::this_thread::yield();
        }
        EXPECT_TRUE(manager->GenerateDefaultEvent(new evSystemStarted()));
        for (int i = 0; i < 200000 && manager->GetState() != CGraphicSysMgr::kRunning; ++i) std::this_thread::yield();
        EXPECT_EQ(manager->GetState(), CGraphicSysMgr::kRunning);
    }
    ~RunningManager() {
        // On the framework main thread, where the parts live.
        RtGetMainThread()->RunJob([this] { delete manager; });
        ClearGuiRoot();
        CDispBasicWindow::ResetClassData();
        SetShutdownPending();
    }
    // Waits until the manager has served everything sent before: the SD
    // card it is told of last is present then.
    void Settle() {
        EXPECT_TRUE(manager->GenerateDefaultEvent(new evExtMediumRecognized(1)));
        // A bound against a hang only; the queue is served long before.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!manager->IsMediumPresent(1) && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
        EXPECT_TRUE(manager->IsMediumPresent(1));
    }
};

TEST(GraphicSysMgrConcurrency, KeysChangeTheGroupWhileTheManagerServesEvents) {
    constexpr int kRounds = 100;
    RunningManager m;
    ASSERT_EQ(m.manager->GetState(), CGraphicSysMgr::kRunning);
    {
        GuiLockGuard lock;
        const std::uint16_t channels[8] = {1};
        const std::int32_t modes[8] = {1, 1, 1, 1, 1, 1, 1, 1};
        CDispBasicWindow::SetChannel(0, 0, true, 0, true, false, u"T", u"C", u"", 1, u"", u"", 0, 100, 0, 100, false,
                                     false, false, 0, 0);
        for (std::uint16_t g : {0, 2, 4, 7})
            CDispBasicWindow::SetGroup(g, u"G", 1, 0, 7, 0, 0, 0, 0, channels, 0, 0, 0, 0, 0, modes);
    }
    std::thread keys([&] {
        const std::uint16_t groups[] = {2, 4, 7, 0, 3};
        for (int i = 0; i < kRounds; ++i) m.manager->ChangeGroup(groups[i % 5], true);
    });
    for (int i = 0; i < kRounds; ++i) {
        RtEvent* events[] = {new evShowDispDigital(), new evChangeGroup(0), new evShowDispBargraph(),
                             new evShowInstrument(), new evSoftKey(8)};
        for (RtEvent* event : events) ASSERT_TRUE(m.manager->GenerateDefaultEvent(event));
    }
    keys.join();
    m.Settle();
    GuiLockGuard lock;
    EXPECT_EQ(m.manager->GetCurrentGroup(), CDispBasicWindow::CurrentGroupIndex());
    EXPECT_EQ(m.manager->GetVar()->currentGroup, m.manager->GetCurrentGroup());
    const std::uint32_t screen = m.manager->GetVar()->screenNumber;
    // A group shown for the first time brings its remembered display: the curves.
    EXPECT_TRUE(screen == CGraphicSysMgr::kScreenDigital || screen == CGraphicSysMgr::kScreenBargraph ||
                screen == CGraphicSysMgr::kScreenInstrument || screen == CGraphicSysMgr::kScreenCurves)
        << screen;
}

TEST(GraphicSysMgrConcurrency, ARestartsWaitLetsAMenuTakeBothLocks) {
    RunningManager m;
    std::atomic<bool> restarted{false};
    std::atomic<int> menuRounds{0};
    std::thread restart([&] {
        GuiLockGuard lock;  // as the manager's chart holds it
        m.manager->ApplySetup(true);
        restarted.store(true);
    });
    std::thread menu([&] {
        while (!restarted.load()) {
            GuiLockGuard gui;
            auto setup = vt::params::LockSetup();
            menuRounds.fetch_add(1);
        }
    });
    restart.join();
    menu.join();
    EXPECT_TRUE(restarted.load());
    EXPECT_GT(menuRounds.load(), 0);
}

// The main control manager's thread counts the automatic logout and asks the
// manager's values, the lock-free ones also while it holds the setup lock as
// its second tick does; meanwhile the manager's thread switches screens and
// the toolkit's loop dispatches keys to the screen in front.
TEST(GraphicSysMgrConcurrency, TheMainControlAsksWhileScreensSwitchAndKeysArrive) {
    constexpr int kRounds = 100;
    RunningManager m;
    ASSERT_EQ(m.manager->GetState(), CGraphicSysMgr::kRunning);
    std::atomic<bool> done{false};
    std::thread mainControl([&] {
        unsigned seen = 0;
        char16_t name[IGraphicSysMgr::kGroupNameCapacity];
        while (!done.load()) {
            m.manager->AutoLogoutTick();
            m.manager->GetGroupName(static_cast<std::uint16_t>(seen % 10), name);
            {
                auto setup = vt::params::LockSetup();
                seen += m.manager->IsMediumPresent(2) ? 1u : 0u;
                seen += m.manager->GetActiveGroupCount() + m.manager->GetCurrentGroup();
                seen += m.manager->IsGroupActive(2) ? 1u : 0u;
                seen += m.manager->IsMessageActive() ? 1u : 0u;
                seen += m.manager->GetTestMode() != nullptr ? 1u : 0u;
            }
            std::this_thread::yield();
        }
    });
    std::thread loop([&] {
        const std::uint16_t keys[] = {GuiKey::Up, GuiKey::Down, GuiKey::Left, GuiKey::Right};
        for (int i = 0; !done.load(); ++i) {
            m.tk.queue->Push(KeyMessage(keys[i % 4]));
            m.tk.queue->Push(KeyMessage(keys[i % 4], 0, GuiMsg::KeyUp));
            {
                GuiLockGuard lock;
                m.tk.Drain();
            }
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        RtEvent* events[] = {new evShowDispDigital(), new evShowDispBargraph(), new evShowInstrument(),
                             new evShowDispEvents(), new evShowDispCurves()};
        for (RtEvent* event : events) ASSERT_TRUE(m.manager->GenerateDefaultEvent(event));
    }
    m.Settle();
    done.store(true);
    mainControl.join();
    loop.join();
    EXPECT_EQ(m.manager->GetState(), CGraphicSysMgr::kRunning);
    GuiLockGuard lock;
    EXPECT_EQ(m.manager->GetShownWindow()->Parent(), m.tk.pm) << "the last screen shown is in front";
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!RtSetOSFactoryHook(&Factory()) || !RtInit(0, 0, 0, 0, 100, 100, true)) return 2;
    RtStart(1);
    return RUN_ALL_TESTS();
}
