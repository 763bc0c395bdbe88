// The graphic manager's four menus as it makes them while it creates its
// screens: the description each is made from, where it sits, its module and
// top page, and the colours (the three main menus only).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firmware/menus/CCalibration.hpp"
#include "firmware/menus/CMainMenu.hpp"
#include "firmware/menus/CMainSetup.hpp"
#include "firmware/menus/CMenuItem.hpp"
#include "firmware/menus/CSetup.hpp"
#include "firmware/menus/DeviceMenus.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "tests/firmware/screens/GraphicSysMgrFixture.hpp"

namespace {

namespace params = vt::params;

class GraphicSysMgrMenusTest : public GraphicPartsTest {
protected:
    GraphicSysMgrMenusTest() { CGraphicSysMgr::SetMenuFactory(&vt::menus::DeviceMenuFactory()); }
    ~GraphicSysMgrMenusTest() override {
        manager.reset();
        CGraphicSysMgr::SetMenuFactory(nullptr);
    }
    CMenu* Menu(int index) const {
        if (index == vt::menus::kCalibrationMenu) return dynamic_cast<CMenu*>(manager->GetCalibration());
        return dynamic_cast<CMenu*>(manager->GetMainMenu(static_cast<std::uint16_t>(index)));
    }
};

std::vector<std::string> RootNames(const params::ModuleDesc& module) {
    std::vector<std::string> names;
    for (std::uint16_t root : module.roots) names.emplace_back(module.At(static_cast<std::int16_t>(root)).Name());
    return names;
}

struct MenuRow {
    const char* what;
    const params::ModuleDesc& (*module)();
    std::vector<int> rectangle;  // x, y, width, height
    std::vector<int> styles;     // the two style values
    std::vector<int> counts;     // lines, the next value, title, name length
    std::vector<int> flags;      // access control, node marker, id in header, fit to content
    std::vector<int> texts;      // entry message, leave question
    int endLine;
    std::vector<int> window;  // header fields, their widths (2), status field, soft keys, right status line
    bool behindWindowsKeys;   // the soft keys are those of the manager's active window
    bool mainMenuColours;
    std::vector<std::string> roots;
};

TEST_F(GraphicSysMgrMenusTest, TheFourMenusCarryTheirDescriptionsAndOnlyTheMainMenusTheirColours) {
    const std::vector<int> mainWindow = {1, 500, 0, 0, 0, 0};
    const MenuRow rows[] = {
        {"main menu",
         &params::MainMenuModule,
         {150, 30, 500, 394},
         {0, 16},
         {30, 27, 0, 11},
         {0, 1, 0, 1},
         {-1, -1},
         1,
         mainWindow,
         true,
         true,
         {"MM_LANGUAGE", "MM_SIGNAL", "MM_SETUP", "MM_SERVICE", "MM_N17", "MM_EXPERT", "MM_USRMNGR", "MM_N13",
          "MM_EXTRAS"}},
        {"operating menu",
         &params::OperatingMenuModule,
         {150, 30, 500, 394},
         {0, 16},
         {101, 63, 1, 11},
         {0, 1, 0, 1},
         {-1, -1},
         1,
         mainWindow,
         true,
         true,
         {"AM_SIGNAL", "AM_N6", "AM_LOGIN", "AM_LOGOUT", "AM_CHANGEPW", "AM_N22", "AM_BATCH", "AM_N18", "AM_HISTORY",
          "AM_SEARCH", "AM_ANALYSIS", "AM_N5", "AM_CF", "AM_USBSTICK", "AM_N2", "AM_SAVETEXT", "AM_PRINT",
          "AM_SCREENSH", "AM_CHANGEGW"}},
        {"context menu",
         &params::ContextMenuModule,
         {150, 30, 500, 394},
         {0, 16},
         {3, 0, 2, 11},
         {0, 1, 0, 1},
         {-1, -1},
         1,
         mainWindow,
         true,
         true,
         {"CM_EXTRAS", "CM_LOCK", "CM_UNLOCK"}},
        {"calibration menu",
         &params::CalibrationModule,
         {0, 0, 800, 480},
         {2, 1},
         {3, 21, 192, 8},
         {0, 1, 1, 0},
         {218, 200},
         0,
         {2, 650, 150, 0, 4, 1},
         false,
         false,
         {"CL_CHANNEL", "CL_RANGE", "CL_START_AI"}},
    };
    MakeWithParts();
    const params::ModuleFormat* mainMenuFormat = &params::StateOf(params::MainMenuModule())->format;
    for (int index = 0; index < 4; ++index) {
        const MenuRow& row = rows[index];
        SCOPED_TRACE(row.what);
        TMenuLayout d;
        vt::menus::GetMenuLayout(index, *manager, d);
        EXPECT_EQ(std::vector<int>({d.x, d.y, d.width, d.height}), row.rectangle);
        EXPECT_EQ(std::vector<int>({d.listMargin, d.frameStyle}), row.styles);
        ASSERT_NE(d.values, nullptr);
        EXPECT_EQ(&d.values->Module(), &row.module());
        EXPECT_EQ(RootNames(d.values->Module()), row.roots);
        EXPECT_EQ(std::vector<int>({d.lineCount, d.choiceLineCount, d.titleTextId, d.compareLength}), row.counts);
        EXPECT_EQ(std::vector<int>({d.accessControl, d.nodeMarker, d.idInHeader, d.fitToContent}), row.flags);
        EXPECT_EQ(d.changedColour, 0);
        EXPECT_EQ(std::vector<int>({d.entryMessageId, d.leaveQuestionId}), row.texts);
        EXPECT_EQ(d.endLine, row.endLine);
        const TWindowLayout& w = d.windowLayout;
        const int secondWidth = w.headerCount >= 2 ? w.headerWidths[1] : 0;
        EXPECT_EQ(std::vector<int>({w.headerCount, w.headerWidths[0], secondWidth, w.statusField, w.softKeyCount,
                                    w.rightStatusLine}),
                  row.window);
        EXPECT_EQ(w.clockIndex, -1);
        EXPECT_EQ(w.userIndex, -1);
        EXPECT_EQ(w.softKeyWidth, 115);
        EXPECT_EQ(w.bottomStatusLine, 0);
        EXPECT_EQ(w.format, mainMenuFormat);
        EXPECT_EQ(d.softKeyWindow, row.behindWindowsKeys ? manager->ActiveWindowAddress() : nullptr);

        // The menu the manager made from it: placed, on its module, owned by
        // the manager, started.
        CMenu* menu = Menu(index);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(&menu->Module(), &row.module());
        EXPECT_EQ(menu->GetOwner(), manager.get());
        EXPECT_NE(menu->RtReactive::GetStatus() & RtReactive::kBehaviourStarted, 0u);
        EXPECT_EQ(menu->Full.Left, row.rectangle[0]);
        EXPECT_EQ(menu->Full.Width(), row.rectangle[2]);
        const CMenuItem* line = menu->Item(0);
        ASSERT_NE(line, nullptr);
        const std::vector<int> lineColours = {line->Colors[0],     line->Colors[1],      line->Colors[2],
                                              line->Colors[3],     line->ValueColour(0), line->ValueColour(1),
                                              line->ValueColour(2)};
        // In the colour operation's order: background, text, selected
        // background, selected text, value, selected value, changed value.
        const std::vector<int> mainMenuColours = {245, 12, 0, 15, 4, 15, 4};
        if (row.mainMenuColours) {
            EXPECT_EQ(menu->Colors[0], 245);
            EXPECT_EQ(lineColours, mainMenuColours);
        } else {
            EXPECT_NE(menu->Colors[0], 245) << "the calibration menu keeps the engine's colours";
            EXPECT_NE(lineColours, mainMenuColours);
        }
    }
}

// A screen put in front of the open setup closes it through the setup
// controller: its window leaves the screen and its menu closes without
// taking the edit, so the setup is no longer open for the service commands.
TEST_F(GraphicSysMgrMenusTest, AScreenShownOverTheSetupClosesIt) {
    MakeWithParts();
    RunFirmware();
    auto* setup = dynamic_cast<CSetup*>(manager->GetSetupController());
    ASSERT_NE(setup, nullptr);
    CMainSetup* menu = setup->GetItsCMainSetup();
    ASSERT_NE(menu, nullptr);
    manager->OpenSetupSettings(0);
    Pump(menu);
    ASSERT_TRUE(manager->IsSetupOpen());
    ASSERT_TRUE(setup->IsMenuOpen());
    ASSERT_EQ(menu->Parent(), tk.pm);

    manager->ShowDispDigital();
    Pump(menu);
    Pump(manager.get());
    EXPECT_FALSE(manager->IsSetupOpen());
    EXPECT_EQ(menu->Parent(), nullptr) << "the setup's window left the screen";
    EXPECT_EQ(menu->GetState(), CMenu::State::Closed);
    EXPECT_FALSE(setup->IsMenuOpen());
    EXPECT_EQ(tk.pm->FirstChild(), manager->GetDispDigital());
}

}  // namespace
