// The graphic manager's four menus as it makes them while it creates its
// screens: the description each is made from, where it sits, its module and
// top page, and the colours (the three main menus only); how a main menu
// closes when the user does not leave it (its idle limit, the automatic
// logout, a screen put in front of it) and what goes with it; the menus'
// windows when the toolkit ends.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "firmware/menus/CCalibration.hpp"
#include "firmware/menus/CEditChoice.hpp"
#include "firmware/menus/CEnterCode.hpp"
#include "firmware/menus/CMainMenu.hpp"
#include "firmware/menus/CMainSetup.hpp"
#include "firmware/menus/CMenuItem.hpp"
#include "firmware/menus/CMenuMsg.hpp"
#include "firmware/menus/CSetup.hpp"
#include "firmware/menus/DeviceMenus.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/ServiceLinks.hpp"
#include "firmware/parameters/SetupValues.hpp"
#include "firmware/screens/CHelp.hpp"
#include "firmware/screens/CVertList.hpp"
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
// However the open setup stops being shown (a screen put in front, the
// firmware restarted under it), its menu closes and its hold on the working
// copy ends with it: PC software's remote edit is taken again.
TEST_F(GraphicSysMgrMenusTest, TheSetupClosesWithItsHoldWhenAScreenComesInFrontOrTheFirmwareRestarts) {
    const struct {
        const char* name;
        std::function<void(CGraphicSysMgr&)> close;
    } cases[] = {
        {"a screen in front", [](CGraphicSysMgr& m) { m.ShowDispDigital(); }},
        {"a restart",
         [this](CGraphicSysMgr&) {
             SendManager(new evGraphicStop());
             SendManager(new evGraphicRestart());
         }},
    };
    MakeWithParts();
    RunFirmware();
    auto* setup = dynamic_cast<CSetup*>(manager->GetSetupController());
    ASSERT_NE(setup, nullptr);
    CMainSetup* menu = setup->GetItsCMainSetup();
    ASSERT_NE(menu, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        manager->OpenSetupSettings(0);
        Pump(menu);
        ASSERT_TRUE(manager->IsSetupOpen());
        ASSERT_TRUE(setup->IsMenuOpen());
        ASSERT_EQ(menu->Parent(), tk.pm);
        ASSERT_STREQ(setup->BeginRemoteEdit(0, false), "D");

        c.close(*manager);
        Pump(menu);
        Pump(manager.get());
        EXPECT_FALSE(manager->IsSetupOpen());
        EXPECT_EQ(menu->Parent(), nullptr) << "the setup's window left the screen";
        EXPECT_EQ(menu->GetState(), CMenu::State::Closed);
        EXPECT_FALSE(setup->IsMenuOpen());
        EXPECT_FALSE(setup->IsEditedOnDevice());
        EXPECT_STREQ(setup->BeginRemoteEdit(0, false), "0");
        // The same client's load alone ends its remote edit again.
        ASSERT_STREQ(setup->BeginRemoteEdit(0, true), "0");
        Pump(setup);
    }
}

// ---- A main menu that closes over its pages ------------------------------------------

using State = CMenu::State;

// The manager with its real menus and editors on a running firmware, keys
// as the device delivers them to the window with the focus, and the
// measurement the menu's handlers reach recording what it is asked.
class MainMenuCloseTest : public GraphicSysMgrMenusTest {
public:
    // For the tables' steps.
    using GraphicPartsTest::ActiveGroups;
    using GraphicPartsTest::measurement;
    using GraphicPartsTest::users;
    using GraphicSysMgrTest::manager;
    using GraphicSysMgrTest::SendManager;
    using ScreenTest::Tick;

    MainMenuCloseTest() { params::SetHandlerMeasurement(&measurement); }
    ~MainMenuCloseTest() override { params::SetHandlerMeasurement(nullptr); }

    void Running() {
        MakeWithParts();
        RunFirmware();
        PumpAll();
    }
    // What is queued for the toolkit, the framework main thread (screens and
    // menus) and the manager, until it stops asking for more.
    void PumpAll() {
        for (int round = 0; round < 4; ++round) {
            tk.Drain();
            Pump(Menu(0));
            Pump(manager.get());
        }
    }
    void DeviceKey(std::uint16_t key) {
        for (const std::uint16_t type : {GuiMsg::KeyDown, GuiMsg::KeyUp}) {
            GuiMessage m = KeyMessage(key, 0, type);
            tk.pm->Dispatch(tk.pm, &m);
            PumpAll();
        }
    }
    void Type(std::u16string_view text) {
        for (const char16_t c : text) DeviceKey(c);
    }
    CMenu* Open(std::uint16_t index) {
        manager->ShowMainMenu(index, nullptr);
        PumpAll();
        return Menu(index);
    }
    // Enter on the line of the record (and instance) on the menu's page.
    void EnterLine(CMenu* menu, std::string_view name, int instance = -1) {
        for (int i = 0; i < menu->LinesOnPage(); ++i) {
            const params::Record* r = menu->Item(i)->GetRecord();
            if (r != nullptr && r->Name() == name && (instance < 0 || menu->Item(i)->GetInstance() == instance)) {
                menu->GetList()->SetSelected(menu->Item(i));
                DeviceKey(GuiKey::Enter);
                return;
            }
        }
        ADD_FAILURE() << "no line " << name;
    }
    // Main menu / Diagnosis / Simulation / Outputs / Relay / Relay 1 =
    // "closed" with the service code; the menu stays on relay 1's page.
    CMenu* SimulateRelay1Closed() {
        CMenu* menu = Open(0);
        for (const char* page : {"MM_SERVICE", "MM_SIMU", "MM_M_OUTPUT", "MM_M_RELAYS"}) EnterLine(menu, page);
        EnterLine(menu, "MM_M_RELAYX", 0);
        EnterLine(menu, "MM_S_RELAY");
        EXPECT_EQ(menu->GetState(), State::EditCode);
        Type(u"0739");
        EXPECT_EQ(menu->GetState(), State::Editing);
        DeviceKey(GuiKey::Down);
        DeviceKey(GuiKey::Down);
        DeviceKey(GuiKey::Enter);
        EXPECT_EQ(menu->GetState(), State::Idle);
        return menu;
    }
    static std::uint32_t MainMenuValue(std::string_view name, std::uint32_t instance) {
        auto lock = params::LockSetup();
        return params::ReadValue(params::StateOf(params::MainMenuModule())->record, name, instance);
    }
    void SetSetupFloat(std::string_view name, float value) {
        const params::Record* r = params::SetupModule().FindByName(name);
        ASSERT_NE(r, nullptr) << name;
        ASSERT_GE(r->width, sizeof value);  // the value first, then its decimals
        std::memcpy(setup.data() + r->offset, &value, sizeof value);
    }
    float SetupFloat(std::string_view name) const {
        const params::Record* r = params::SetupModule().FindByName(name);
        float value = -1;
        if (r != nullptr) std::memcpy(&value, setup.data() + r->offset, sizeof value);
        return value;
    }
    std::size_t LimitsChangedAtTheMeasurement() {
        Pump(&measurementManager);
        std::size_t n = 0;
        for (const std::int16_t id : measurementManager.ReceivedIds()) n += id == evLimitsChanged::kId ? 1 : 0;
        return n;
    }
    // The menu's windows still in the toolkit's tree: its own, its editors',
    // the help's and the message box's.
    static std::vector<std::string> OnScreen(CMenu* menu) {
        std::vector<std::string> shown;
        if (menu->Parent() != nullptr) shown.emplace_back("menu");
        for (int kind = 0; kind < static_cast<int>(MenuEditorKind::Count); ++kind)
            if (IMenuEditor* editor = menu->GetEditor(static_cast<MenuEditorKind>(kind));
                editor != nullptr && editor->WindowPart()->Parent() != nullptr)
                shown.emplace_back("editor " + std::to_string(kind));
        if (menu->GetItsCHelp()->Parent() != nullptr) shown.emplace_back("help");
        if (menu->GetItsCMenuMsg()->Parent() != nullptr) shown.emplace_back("message box");
        return shown;
    }
};

struct ForcedClose {
    const char* name;
    bool administratorLoggedIn;  // with the automatic logout after 60 s
    std::function<void(MainMenuCloseTest&, CMenu&)> close;
};

void PrintTo(const ForcedClose& c, std::ostream* os) { *os << c.name; }

class ForcedCloseTest : public MainMenuCloseTest, public ::testing::WithParamInterface<ForcedClose> {};

// Relay 1 simulated "closed" (the measurement held) on its page, then the
// menu closes without the user leaving the page: the simulation of every
// relay ends once, relay 1 shows "Off" again, and no menu stays behind.
TEST_P(ForcedCloseTest, EndsTheRelaySimulationOnceAndLeavesNoMenuBehind) {
    if (GetParam().administratorLoggedIn) {
        users.active = true;
        users.administratorExists = true;
        users.administratorLoggedIn = true;
        users.currentUserId = u"ADMIN01";
        users.autoLogoutSeconds = 60;
    }
    Running();
    CMenu* menu = SimulateRelay1Closed();
    ASSERT_EQ(measurement.simulations, (std::vector<std::string>{"relay 0 1"}));
    ASSERT_TRUE(manager->IsMainMenuOpen());

    GetParam().close(*this, *menu);
    PumpAll();
    EXPECT_EQ(measurement.simulations, (std::vector<std::string>{"relay 0 1", "stop relay 65535"}));
    EXPECT_EQ(MainMenuValue("MM_S_RELAY", 0), 0u) << "relay 1 reads \"Off\" on the page";
    EXPECT_EQ(menu->GetState(), State::Closed);
    EXPECT_EQ(OnScreen(menu), std::vector<std::string>{});
    EXPECT_FALSE(manager->IsMainMenuOpen());
}

INSTANTIATE_TEST_SUITE_P(
    EveryWay, ForcedCloseTest,
    ::testing::Values(
        // The menu's own idle close: 600 s of refresh timeouts without a key.
        ForcedClose{"IdleLimit", false,
                    [](MainMenuCloseTest& t, CMenu& menu) {
                        for (int second = 0; second < 590; ++second) MainMenuCloseTest::Tick(&menu, 10);
                        EXPECT_EQ(menu.GetState(), State::Idle);
                        EXPECT_EQ(t.measurement.simulations.size(), 1u) << "held until the limit";
                        for (int second = 0; second < 20 && menu.GetState() != State::Closed; ++second)
                            MainMenuCloseTest::Tick(&menu, 10);
                    }},
        ForcedClose{"AutomaticLogout", true,
                    [](MainMenuCloseTest& t, CMenu&) {
                        for (int second = 0; second < 60; ++second) t.manager->AutoLogoutTick();
                        EXPECT_EQ(t.users.calls.Count("AutoLogout"), 1u);
                    }},
        ForcedClose{"ScreenInFront", false, [](MainMenuCloseTest& t, CMenu&) { t.manager->ShowDispDigital(); }},
        // A set point changed elsewhere: the display comes back.
        ForcedClose{"LimitsChanged", false, [](MainMenuCloseTest& t, CMenu&) { t.SendManager(new evLimitsChanged()); }},
        // A digital input switches to group 2: its display comes in front.
        ForcedClose{"GroupChangedByAnInput", false,
                    [](MainMenuCloseTest& t, CMenu&) {
                        MainMenuCloseTest::ActiveGroups({0, 1});
                        t.SendManager(new evChangeGroup(2));
                        EXPECT_EQ(t.manager->GetCurrentGroup(), 1u);
                    }}),
    [](const ::testing::TestParamInfo<ForcedClose>& info) { return std::string(info.param.name); });

// A screen shown before the menu's thread has taken the menu's start (that
// thread held here, so the start is still queued): the menu stays closed,
// the window put up for it leaves the screen and the manager counts none
// open, on a first visit and after an earlier one; the menu then opens as
// usual.
struct EarlyScreen {
    const char* name;
    std::uint16_t menu;
    bool visitedBefore;  // opened and left with Escape first
};

void PrintTo(const EarlyScreen& s, std::ostream* os) { *os << s.name; }

class EarlyScreenTest : public MainMenuCloseTest, public ::testing::WithParamInterface<EarlyScreen> {};

TEST_P(EarlyScreenTest, AScreenShownBeforeTheMenuStartsLeavesNoMenu) {
    const EarlyScreen& p = GetParam();
    Running();
    CMenu* menu = Menu(p.menu);
    ASSERT_NE(menu, nullptr);
    if (p.visitedBefore) {
        Open(p.menu);
        ASSERT_EQ(menu->GetState(), State::Idle);
        DeviceKey(GuiKey::Escape);
        ASSERT_EQ(menu->GetState(), State::Closed);
    }
    manager->ShowMainMenu(p.menu, nullptr);
    ASSERT_EQ(menu->Parent(), tk.pm) << "put up with its start queued";
    manager->ShowDispDigital();
    PumpAll();
    GuiThing* display = manager->GetDispDigital();
    EXPECT_EQ(menu->GetState(), State::Closed);
    EXPECT_EQ(OnScreen(menu), std::vector<std::string>{});
    EXPECT_FALSE(manager->IsMainMenuOpen());
    EXPECT_EQ(tk.pm->FirstChild(), display);
    EXPECT_EQ(tk.pm->GetInputThing(), display);

    Open(p.menu);
    EXPECT_EQ(menu->GetState(), State::Idle);
    EXPECT_EQ(tk.pm->FirstChild(), static_cast<GuiThing*>(menu));
    EXPECT_TRUE(manager->IsMainMenuOpen());
}

INSTANTIATE_TEST_SUITE_P(Visits, EarlyScreenTest,
                         ::testing::Values(EarlyScreen{"MainMenuFirstVisit", 0, false},
                                           EarlyScreen{"MainMenuLaterVisit", 0, true},
                                           EarlyScreen{"ExtrasLaterVisit", 1, true}),
                         [](const ::testing::TestParamInfo<EarlyScreen>& info) {
                             return std::string(info.param.name);
                         });

class SetPointPageTest : public MainMenuCloseTest, public ::testing::WithParamInterface<bool> {};

// Extras / Set points / Set point 1 / Set point = 60: a close over the page
// writes nothing back; leaving the page ("Back" twice) writes it back once,
// the display comes back with the menu closed, and an SD card inserted then
// opens its page.
TEST_P(SetPointPageTest, ASetPointReachesTheSetupOnlyByLeavingItsPage) {
    const bool leave = GetParam();
    SetSetup("GW_CHANG", 1);
    SetSetup("GW_CH", 1);
    SetSetup("GW_TYPE", 2);
    SetSetupFloat("A_SCAL_H", 100.0f);
    Running();
    CMenu* extras = Open(1);
    EnterLine(extras, "AM_CHANGEGW");
    EnterLine(extras, "AM_M_GW", 0);
    EnterLine(extras, "AM_GW_ANLG");
    ASSERT_EQ(extras->GetState(), State::Editing);
    Type(u"+0000060");                                  // every place of the mask, the sign first
    DeviceKey(static_cast<std::uint16_t>(GuiKey::F4));  // OK
    ASSERT_EQ(extras->GetState(), State::Idle);
    if (leave) {
        DeviceKey(GuiKey::Escape);
        DeviceKey(GuiKey::Escape);
    } else {
        manager->ShowDispDigital();
        PumpAll();
    }
    EXPECT_EQ(SetupFloat("GW_ANLG"), leave ? 60.0f : 0.0f);
    EXPECT_EQ(LimitsChangedAtTheMeasurement(), leave ? 1u : 0u);
    EXPECT_EQ(extras->GetState(), State::Closed);
    EXPECT_EQ(OnScreen(extras), std::vector<std::string>{});
    EXPECT_FALSE(manager->IsMainMenuOpen());

    SendManager(new evExtMediumRecognized(1));
    PumpAll();
    EXPECT_EQ(extras->GetState(), State::Idle);
    ASSERT_NE(extras->CurrentNode(), nullptr);
    EXPECT_EQ(extras->CurrentNode()->Name(), "AM_CF");
    EXPECT_EQ(tk.pm->FirstChild(), static_cast<GuiThing*>(extras));
}

INSTANTIATE_TEST_SUITE_P(ClosedOrLeft, SetPointPageTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Left" : "ClosedOverIt");
                         });

// What a menu shows over itself when a screen comes in front of it, or
// when the toolkit ends.
struct OpenPart {
    const char* name;
    std::uint16_t menu;
    std::function<void(MainMenuCloseTest&, CMenu&)> open;
    State state;
};

const OpenPart kOpenParts[] = {
    {"MainMenuChoiceEditor", 0, [](MainMenuCloseTest& t, CMenu& m) { t.EnterLine(&m, "MM_LANGUAGE"); }, State::Editing},
    {"MainMenuCodeEntry", 0,
     [](MainMenuCloseTest& t, CMenu& m) {
         t.EnterLine(&m, "MM_SERVICE");
         t.EnterLine(&m, "MM_CALIB");
     },
     State::EditCode},
    {"ExtrasHelp", 1, [](MainMenuCloseTest& t, CMenu&) { t.DeviceKey(static_cast<std::uint16_t>(GuiKey::F4)); },
     State::Help},
};

void PrintTo(const OpenPart& p, std::ostream* os) { *os << p.name; }

class OpenPartTest : public MainMenuCloseTest, public ::testing::WithParamInterface<OpenPart> {
protected:
    CMenu* OpenIt() {
        Running();
        CMenu* menu = Open(GetParam().menu);
        GetParam().open(*this, *menu);
        EXPECT_EQ(menu->GetState(), GetParam().state);
        EXPECT_GT(OnScreen(menu).size(), 1u) << "the menu and what it opened";
        return menu;
    }
};

// The screen comes in front alone: the menu and what it opened leave the
// tree, and the card's page opens in front afterwards.
TEST_P(OpenPartTest, AScreenInFrontClosesItWithTheMenu) {
    CMenu* menu = OpenIt();
    manager->ShowDispDigital();
    PumpAll();
    EXPECT_EQ(menu->GetState(), State::Closed);
    EXPECT_EQ(OnScreen(menu), std::vector<std::string>{});
    EXPECT_EQ(tk.pm->FirstChild(), static_cast<GuiThing*>(manager->GetDispDigital()));
    EXPECT_FALSE(manager->IsMainMenuOpen());
    SendManager(new evExtMediumRecognized(1));
    PumpAll();
    CMenu* extras = Menu(1);
    EXPECT_EQ(extras->GetState(), State::Idle);
    ASSERT_NE(extras->CurrentNode(), nullptr);
    EXPECT_EQ(extras->CurrentNode()->Name(), "AM_CF");
    EXPECT_EQ(tk.pm->FirstChild(), static_cast<GuiThing*>(extras));
}

// The toolkit ends first (its tree is deleted with it): the end hook takes
// the menu and whatever it opened out of the tree, which the menu deletes.
TEST_P(OpenPartTest, TheToolkitsEndTakesItOutOfTheTree) {
    CMenu* menu = OpenIt();
    ClearGuiRoot();
    EXPECT_EQ(OnScreen(menu), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Menus, OpenPartTest, ::testing::ValuesIn(kOpenParts),
                         [](const ::testing::TestParamInfo<OpenPart>& info) { return std::string(info.param.name); });

}  // namespace
