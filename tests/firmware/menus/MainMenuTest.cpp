// The pop-up main menus over the real MM, AM and CM modules and their
// handlers: opened shrunk and centred with the screen under them slowed,
// closed by Escape at the top with the screen's period back and the pop-up
// off the screen, the "Setup" line's request sent as the menu leaves, a start
// node's page, and the service code before "Calibration".
#include <gtest/gtest.h>

#include <string>

#include "firmware/menus/CMainMenu.hpp"
#include "firmware/menus/MenuNodeLookup.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/ServiceLinks.hpp"
#include "firmware/screens/CVertList.hpp"
#include "support/FakeGraphicSysMgr.hpp"
#include "tests/firmware/menus/MenuTestSupport.hpp"

namespace {

using namespace vt::params;
using State = CMenu::State;

class MainMenuTest : public MenuTest {
public:
    FakeGraphicSysMgr graphic;

    MainMenuTest() { SetGraphicSysMgrObject(&graphic); }
    ~MainMenuTest() override { SetGraphicSysMgrObject(nullptr); }

    CMainMenu& Open(int index, const Record* startNode = nullptr) {
        CMainMenu::GetLayout(index, desc, nullptr);
        desc.editors = &factory;
        desc.pause = &NoPause;
        CMainMenu& made = Make<CMainMenu>();
        made.SetHost(&graphic);
        Start(startNode);
        return made;
    }
    // Selects the line of a record on the page; false when it has none.
    bool SelectRecord(const char* name) {
        for (int i = 0; i < menu->LinesOnPage(); ++i)
            if (const Record* r = menu->Item(i)->GetRecord(); r != nullptr && std::string(r->name) == name) {
                menu->GetList()->SetSelected(menu->Item(i));
                return true;
            }
        return false;
    }
};

TEST_F(MainMenuTest, OpensCentredSlowsTheScreenAndEscapeAtTheTopTakesItOff) {
    for (int index = 0; index < CMainMenu::kCount; ++index) {
        SCOPED_TRACE(index);
        graphic.calls.Clear();
        Open(index);
        ASSERT_EQ(menu->GetState(), State::Idle);
        EXPECT_GT(menu->LinesOnPage(), 0);
        EXPECT_EQ(menu->Full.Left, (800 - CMainMenu::kWidth) / 2);
        EXPECT_EQ(menu->Full.Width(), CMainMenu::kWidth);
        EXPECT_EQ(graphic.calls.Count("SetScreenUpdateInterval(3000)"), 1u);
        ASSERT_NE(menu->Parent(), nullptr);
        Send(menu.get(), new evEscape);
        EXPECT_EQ(menu->GetState(), State::Closed) << "no leave question";
        EXPECT_EQ(menu->Parent(), nullptr) << "the pop-up left the screen";
        EXPECT_EQ(graphic.calls.Count("SetScreenUpdateInterval(1000)"), 1u);
        EXPECT_EQ(graphic.calls.Count("SetMainMenuOpen(0)"), 1u);
        EXPECT_EQ(graphic.calls.Count("SnapshotIfEnabled"), 1u);
    }
}

TEST_F(MainMenuTest, TheSetupLineAsksForTheSetupAndLeaves) {
    Open(0);
    ASSERT_TRUE(SelectRecord("MM_SETUP"));
    Key(GuiKey::Enter);
    EXPECT_EQ(menu->GetState(), State::Closed);
    EXPECT_EQ(menu->Parent(), nullptr);
    EXPECT_NE(graphic.Last<evStartSetup>(), nullptr);
    EXPECT_EQ(graphic.calls.Count("SetScreenUpdateInterval(1000)"), 1u);
}

TEST_F(MainMenuTest, AStartNodeOpensItsPage) {
    const Record* card = vt::menus::FindMenuNode(OperatingMenuModule(), "AM_CF");
    ASSERT_NE(card, nullptr);
    graphic.mediumPresent[1] = true;  // the SD card's page shows with a card only
    Open(1, card);
    EXPECT_EQ(menu->GetState(), State::Idle);
    EXPECT_EQ(menu->CurrentNode(), card);
}

TEST_F(MainMenuTest, CalibrationAsksForTheServiceCodeAndEscapeKeepsThePage) {
    Open(0);
    ASSERT_TRUE(SelectRecord("MM_SERVICE"));
    Key(GuiKey::Enter);
    const Record* page = menu->CurrentNode();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(SelectRecord("MM_CALIB"));
    Key(GuiKey::Enter);
    EXPECT_EQ(menu->GetState(), State::EditCode);
    EXPECT_EQ(factory.log.back(), "code 4");
    factory.Of(MenuEditorKind::CodeEntry)->Report(new evEscape);
    Pump(menu.get());
    EXPECT_EQ(menu->GetState(), State::Idle);
    EXPECT_EQ(menu->CurrentNode(), page);
    EXPECT_EQ(graphic.Last<evShowCalibration>(), nullptr);
}

}  // namespace
