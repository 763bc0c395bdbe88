// The menu under its two threads: the toolkit's thread sends Up, Down and
// Enter while the framework's thread builds pages and runs refresh timeouts,
// and a service thread takes the setup lock in a loop; and the graphic
// manager's thread closing it at once meanwhile (a screen put in front).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "firmware/parameters/ModelState.hpp"
#include "firmware/screens/CVertList.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "tests/firmware/menus/MenuTestSupport.hpp"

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

}  // namespace
