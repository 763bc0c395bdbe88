// The menu under its two threads: the toolkit's thread sends Up, Down and
// Enter while the framework's thread builds pages and runs refresh timeouts,
// and a service thread takes the setup lock in a loop; and the graphic
// manager's thread closing it at once meanwhile (a screen put in front).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "firmware/menus/DeviceMenus.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/screens/CVertList.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "tests/firmware/menus/MenuTestSupport.hpp"
#include "tests/firmware/screens/GraphicSysMgrFixture.hpp"

namespace {

class MenuConcurrencyTest : public MenuTest {
public:
    MenuModule m;
    MenuConcurrencyTest() {
        MenuModule::current = &m;
        const std::int16_t outer = m.AddNode("OUTER", 6);
        const std::int16_t inner = m.AddNode("INNER", 2, outer);
        m.AddParam("CLOCK", vt::params::kTime, 4, inner);
        m.AddParam("GREY", vt::params::kU16, 2, inner);
        m.AddParam("SEP", 0, 0, outer, "", vt::params::RecordKind::Separator);
        m.AddParam("TOP", vt::params::kU16, 2);
        desc.values = &m.Finish();
        desc.handlers = MenuModule::Source();
        // Parameters are shown but not editable: Enter walks nodes only.
        for (const auto& r : m.Module().records)
            if (r.kind == vt::params::RecordKind::Parameter)
                m.paramHandlers[&r].isVisible = [](std::uint16_t) -> std::uint16_t { return 2; };
    }
};

TEST_F(MenuConcurrencyTest, KeysPageBuildsAndTheSetupLockTogether) {
    Make();
    Start();
    std::atomic<bool> stop{false};
    std::atomic<int> offActive{0};
    std::thread toolkit([&] {
        const std::uint16_t keys[] = {GuiKey::Down,  GuiKey::Down, GuiKey::Enter, GuiKey::Up,
                                      GuiKey::Enter, GuiKey::Down, GuiKey::Escape};
        for (int i = 0; i < 3000; ++i) {
            const std::uint16_t key = keys[i % std::size(keys)];
            GuiMessage down(menu.get(), GuiMsg::KeyDown);
            down.Param = key;
            menu->Message(&down);
            GuiMessage up(menu.get(), GuiMsg::KeyUp);
            up.Param = key;
            menu->Message(&up);
            GuiLockGuard lock;
            if (menu->GetState() == CMenu::State::Idle) {
                CMenuItem* line = menu->SelectedItem();
                if (line && !line->IsActive()) ++offActive;
            }
        }
        stop = true;
    });
    std::thread service([&] {
        while (!stop) {
            auto lock = vt::params::LockSetup();
            std::this_thread::yield();
        }
    });
    int builds = 0;
    while (!stop) {
        Tick(menu.get(), 10);
        if (++builds % 5 == 0) menu->BuildPage();
        if (menu->GetState() == CMenu::State::Closed) Start();
    }
    toolkit.join();
    service.join();
    Pump(menu.get());
    EXPECT_EQ(offActive, 0) << "the selection always rests on an active line";
    EXPECT_GT(builds, 0);
}

// The manager closes the menu from its own thread whenever it puts a screen
// in front, while keys arrive and the framework's thread opens the menu
// again and runs its timeouts: the menu ends in one of its states, and a
// last close leaves it closed with no line in its list.
TEST_F(MenuConcurrencyTest, AClosingScreenFromTheManagersThreadBesideKeysAndTimeouts) {
    for (const auto& r : m.Module().records)
        if (r.kind == vt::params::RecordKind::Node)
            m.nodeHandlers[&r].onMenuClosed = [](std::uint16_t, std::uint16_t) {
                auto held = vt::params::LockSetup();  // as the pages' own work: under the setup lock
                return std::uint16_t{1};
            };
    Make();
    Start();
    std::atomic<bool> stop{false};
    std::atomic<int> closes{0};
    std::thread toolkit([&] {
        const std::uint16_t keys[] = {GuiKey::Down, GuiKey::Enter, GuiKey::Down, GuiKey::Enter, GuiKey::Escape};
        for (int i = 0; i < 2000; ++i) {
            const std::uint16_t key = keys[i % std::size(keys)];
            for (const std::uint16_t type : {GuiMsg::KeyDown, GuiMsg::KeyUp}) {
                GuiMessage message(menu.get(), type);
                message.Param = key;
                menu->Message(&message);
            }
        }
        stop = true;
    });
    std::thread manager([&] {
        while (!stop) {
            menu->CloseAtOnce();
            ++closes;
            std::this_thread::yield();
        }
    });
    while (!stop) {
        Tick(menu.get(), 10);
        bool closed = false;
        {
            GuiLockGuard lock;  // the manager's thread closes it under this lock
            closed = menu->GetState() == CMenu::State::Closed;
        }
        if (closed) Start();
    }
    toolkit.join();
    manager.join();
    Pump(menu.get());
    menu->CloseAtOnce();
    EXPECT_EQ(menu->GetState(), CMenu::State::Closed);
    EXPECT_EQ(menu->GetList()->CountSelectable(), 0);
    EXPECT_GT(closes, 0);
}

// The graphic manager with its real menus: its thread puts a menu up and a
// screen in front of it at once (in one hold of the GUI lock, so the menu's
// start is still queued, or just taken off the queue, when the screen
// comes) while the framework's thread runs the menus' queue: the menu never
// opens, none stays on the screen or counted open, and it opens as usual
// afterwards.
struct EarlyScreenRace {
    const char* name;
    void (*open)(CGraphicSysMgr& manager);
    bool (*counted)(const CGraphicSysMgr& manager);
    CMenu* (*menu)(const CGraphicSysMgr& manager);
};

void PrintTo(const EarlyScreenRace& r, std::ostream* os) { *os << r.name; }

class EarlyScreenRaceTest : public GraphicPartsTest, public ::testing::WithParamInterface<EarlyScreenRace> {
protected:
    EarlyScreenRaceTest() { CGraphicSysMgr::SetMenuFactory(&vt::menus::DeviceMenuFactory()); }
    ~EarlyScreenRaceTest() override {
        manager.reset();
        CGraphicSysMgr::SetMenuFactory(nullptr);
    }
};

TEST_P(EarlyScreenRaceTest, AScreenAtOnceAfterTheMenuLeavesItClosed) {
    constexpr int kRounds = 25;
    const EarlyScreenRace& race = GetParam();
    MakeWithParts();
    RunFirmware();
    SendManager(new evShowDispDigital());
    CMenu* menu = race.menu(*manager);
    ASSERT_NE(menu, nullptr);
    std::atomic<bool> done{false};
    std::thread graphic([&] {
        for (int i = 0; i < kRounds; ++i) {
            GuiLockGuard lock;
            race.open(*manager);
            manager->ShowDispDigital();
        }
        done.store(true);
    });
    int seenOpen = 0;
    for (bool last = false; !last;) {
        last = done.load();
        Pump(menu);
        GuiLockGuard lock;
        seenOpen += menu->IsStarted() ? 1 : 0;
    }
    graphic.join();
    EXPECT_EQ(seenOpen, 0);
    EXPECT_EQ(menu->Parent(), nullptr);
    EXPECT_FALSE(race.counted(*manager));
    EXPECT_EQ(tk.pm->FirstChild(), static_cast<GuiThing*>(manager->GetDispDigital()));

    race.open(*manager);
    Pump(menu);
    EXPECT_TRUE(menu->IsStarted());
    EXPECT_EQ(menu->Parent(), tk.pm);
    EXPECT_TRUE(race.counted(*manager));
}

INSTANTIATE_TEST_SUITE_P(
    Menus, EarlyScreenRaceTest,
    ::testing::Values(EarlyScreenRace{"MainMenu", [](CGraphicSysMgr& m) { m.ShowMainMenu(0, nullptr); },
                                      [](const CGraphicSysMgr& m) { return m.IsMainMenuOpen(); },
                                      [](const CGraphicSysMgr& m) { return dynamic_cast<CMenu*>(m.GetMainMenu(0)); }},
                      EarlyScreenRace{
                          "Calibration", [](CGraphicSysMgr& m) { m.OpenCalibration(); },
                          [](const CGraphicSysMgr& m) { return m.IsCalibrationOpen(); },
                          [](const CGraphicSysMgr& m) { return dynamic_cast<CMenu*>(m.GetCalibration()); }}),
    [](const ::testing::TestParamInfo<EarlyScreenRace>& info) { return std::string(info.param.name); });

}  // namespace
