// The graphic manager's navigation in normal operation: the per-group
// memory, the history mode, the display cycle, the group change, the main
// menus, the medium jobs, the user dialogs, the soft keys and the requests
// refused while a message or the progress dialog is in front. The chart
// screens and the lists are not built here: a request to show one is
// skipped, so the measured-value screens carry the visible part.

#include <string>
#include <vector>

#include "firmware/parameters/ParamModel.hpp"
#include "firmware/screens/CDispCurves.hpp"
#include "firmware/screens/GraphicSysMgrFixture.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"
#include "support/FakeExtMediumCtrl.hpp"
#include "support/FakeUserManagement.hpp"
#include "support/RecordingReceiver.hpp"

namespace {

using Mgr = CGraphicSysMgr;

// Finds nodes only: a record of another kind with the same name gives null. The address points
// into the menu table itself, so the tests can compare it directly with the node that a menu was
// started at.
const vt::params::Record* OperatingNode(std::string_view name) {
    for (const vt::params::Record& r : vt::params::OperatingMenuModule().records)
        if (r.kind == vt::params::RecordKind::Node && r.Name() == name) return &r;
    return nullptr;
}

// Adds the medium control to the parts and brings the manager to Running with a chosen set of
// active groups.
class NavigationTest : public GraphicPartsTest {
protected:
    FakeExtMediumCtrl jobs;

    // The groups are set up only after the manager is running. The current group is kept both in
    // the window class and in the manager, so both are set to the first of the list, which
    // therefore must not be empty.
    void Running(std::initializer_list<std::uint16_t> groups = {0, 2, 4}) {
        MakeWithParts();
        manager->StoreItsIExtMediumCtrl(&jobs);
        RunFirmware();
        ActiveGroups(groups);
        CDispBasicWindow::SelectGroup(*groups.begin());
        manager->SetCurrentGroup(*groups.begin());
    }
    // Returns the live block and not a copy, so a test can plant a remembered display or a screen
    // number without going through a request.
    TVarGraphicSysMgr& Var() { return *manager->GetVar(); }
    std::uint32_t Screen() { return Var().screenNumber; }
    GuiThing* Shown() { return manager->GetShownWindow(); }
};

// Two memories work together: a mode for each group, and one event list flag for all of them. In
// the script {2,4},{1,5}, group 2 stores 4 and group 1 then raises the flag, so group 2 reads 5;
// skipping the event list it still finds its own 4.
TEST_F(NavigationTest, GroupDisplayModeRemembersPerGroupAndTheEventListForAll) {
    // Each script: modes set on groups in order; then the modes read back
    // with and without skipping the event list for the group last used.
    const struct {
        std::vector<std::pair<std::uint16_t, std::uint32_t>> set;
        bool history;
        std::uint32_t plain, skipping;
    } cases[] = {
        {{{2, 3}}, false, 3, 3},
        {{{2, 3}, {2, 5}}, false, 5, 3},   // the event list, then the last other display
        {{{2, 5}}, false, 5, 0},           // nothing else yet: none (curves)
        {{{1, 5}, {2, 4}}, false, 4, 4},   // another display clears the event list flag
        {{{2, 4}, {1, 5}}, false, 5, 4},   // the event list is one flag for every group
        {{{2, 4}}, true, 4, 4},            // in history only the history table counts
        {{{2, 4}, {10, 8}}, false, 4, 4},  // group 10 changes nothing
    };
    for (const auto& c : cases) {
        // Zeroed before the store is built again, so that no mode or event list flag from the
        // previous script is left.
        std::fill(image.begin(), image.end(), 0);  // a fresh block each time
        RestartStore();
        MakeWithParts();
        for (const auto& [group, mode] : c.set) {
            // Written directly instead of changing the group, as a real change would show a
            // display and store a mode of its own.
            Var().currentGroup = group;
            // Switched on just before the last step, so that this step alone is stored in the
            // history table.
            if (c.history && group == c.set.back().first) manager->SetHistoryMode(true, 0, 0);
            manager->SetGroupDisplayMode(mode);
        }
        // The result is read as group 2 in each case, even when the last step was made for group 1
        // or 10. This is how the shared flag and the ignored group 10 show up.
        Var().currentGroup = 2;
        if (c.history) {
            // The block was zeroed, so a mode set in history must leave the 0 there.
            EXPECT_EQ(Var().groupDisplayMode[2], 0u) << "the stored memory is not touched";
        }
        EXPECT_EQ(manager->GetGroupDisplayMode(false), c.plain) << c.set.size();
        EXPECT_EQ(manager->GetGroupDisplayMode(true), c.skipping) << c.set.size();
    }
    MakeWithParts();
    // Ten groups, 0 to 9, have a place in the table, so 10 is the first index outside it and must
    // be answered without reading the table.
    Var().currentGroup = 10;
    EXPECT_EQ(manager->GetGroupDisplayMode(false), 0u) << "group 10 outside history";
    manager->SetHistoryMode(true, 0, 0);
    EXPECT_EQ(manager->GetGroupDisplayMode(false), 1u) << "group 10 in history: curves";
}

// The mode is planted after the block exists and before the manager runs, the only time at which
// it can decide what the start shows.
TEST_F(NavigationTest, TheStartShowsTheRememberedDisplayLive) {
    MakeWithParts();
    Var().groupDisplayMode[0] = Mgr::kModeBargraph;
    RunFirmware();
    EXPECT_EQ(Shown(), manager->GetDispBargraph());
    EXPECT_EQ(Screen(), Mgr::kScreenBargraph);
    EXPECT_EQ(manager->GetActiveWindow(), manager->GetDispBargraph());
    // The manager has already put the window in front, but the window begins to update when its
    // own queue is pumped.
    Pump(manager->GetDispBargraph());
    EXPECT_EQ(manager->GetDispBargraph()->State(), CStdWindow::ChartState::Updating);
}

// A zeroed block names no display at all. The start then falls back to the curves and also stores
// them, which is why the mode reads as curves afterwards.
TEST_F(NavigationTest, AFreshBlockShowsTheCurves) {
    Running();
    EXPECT_EQ(Shown(), static_cast<GuiThing*>(manager->GetCurvesScreen()));
    EXPECT_EQ(Screen(), Mgr::kScreenCurves);
    EXPECT_EQ(manager->GetGroupDisplayMode(false), Mgr::kModeCurves);
    manager->ShowDispDigital();
    // The last window follows the latest display shown, so after the digital values it must not
    // lead back to the curves of the start.
    manager->ReturnToLastWindow();
    EXPECT_EQ(Shown(), manager->GetDispDigital());
}

// Entering history fills the history table for all ten groups at once, not just for the current
// one.
TEST_F(NavigationTest, ShowHistoryTurnsValueDisplaysIntoCurvesAndKeepsCharts) {
    Running();
    const std::uint32_t before[10] = {3, 4, 5, 8, 7, 0, 1, 2, 6, 9};
    // Expected entry by entry: group 0 goes from 3 to 1, group 3 from 8 to 1 and group 5 from 0 to
    // 1, while 7, 1, 2, 6 and 9 are taken over as they are.
    const std::uint32_t history[10] = {1, 1, 1, 1, 7, 1, 1, 2, 6, 9};
    for (int g = 0; g < 10; ++g) Var().groupDisplayMode[g] = before[g];
    // A value display is put in front first, so that the history really has to change the screen's
    // kind. Group 0 is the current group, so this also writes its stored mode.
    manager->ShowDispDigital();
    manager->ShowHistory(0, 0);
    EXPECT_TRUE(manager->IsHistoryMode());
    for (std::uint16_t g = 0; g < 10; ++g) EXPECT_EQ(manager->GetHistoryDisplayMode(g), history[g]) << g;

    manager->ShowDispDigital();
    EXPECT_FALSE(manager->IsHistoryMode()) << "digital values end the history";
    EXPECT_EQ(Var().groupDisplayMode[0], Mgr::kModeDigital);
}

// The step is taken from the bargraph over digital values and instrument to the curves, each time
// starting from the screen the previous step left.
TEST_F(NavigationTest, DisplayCycleAndScreensItLeavesAlone) {
    Running();
    manager->ShowDispBargraph();
    const std::uint32_t cycle[] = {Mgr::kScreenDigital, Mgr::kScreenInstrument, Mgr::kScreenCurves};
    for (std::uint32_t next : cycle) {
        manager->ShowNextDisplayType();
        EXPECT_EQ(Screen(), next);
    }
    for (std::uint32_t screen : {Mgr::kScreenEvents, Mgr::kScreenLog, Mgr::kScreenSignalAnalysis}) {
        // Only the number is planted and no window is shown, which is enough because the number
        // decides whether the step and the return do anything.
        Var().screenNumber = screen;
        manager->ShowNextDisplayType();
        manager->ReturnToLastWindow();
        EXPECT_EQ(Screen(), screen);
    }
}

// The display belongs to the group: changing the group brings up what that group showed last, not
// what is in front now.
TEST_F(NavigationTest, GroupChangeShowsTheGroupsOwnDisplay) {
    Running({0, 2, 4});
    // The mode is entered in both memories of the group, the current one and the last one that was
    // not the event list, as a shown instrument display would leave them.
    Var().groupDisplayMode[4] = Mgr::kModeInstrument;
    Var().groupLastNonEventMode[4] = Mgr::kModeInstrument;
    Var().groupDisplayMode[2] = Mgr::kModeBargraph;
    manager->ShowDispDigital();
    // The direct call takes the index from 0, so 4 is the group at index 4; the event below counts
    // from 1.
    manager->ChangeGroup(4, true);
    EXPECT_EQ(manager->GetCurrentGroup(), 4u);
    EXPECT_EQ(Screen(), Mgr::kScreenInstrument);

    // evChangeGroup is 1-based; 0 takes the next active group.
    const struct {
        std::uint16_t group;
        // Traced from group 4 with 0, 2 and 4 active: event 0 wraps round to 0, event 3 means
        // index 2, event 2 means the inactive index 1 and ends at 2, the next 0 moves on to 4, and
        // 11, beyond the last group, ends at 0.
        std::uint16_t expected;
    } events[] = {{0, 0}, {3, 2}, {2, 2}, {0, 4}, {11, 0}};
    for (const auto& e : events) {
        SendManager(new evChangeGroup(e.group));
        EXPECT_EQ(manager->GetCurrentGroup(), e.expected) << e.group;
        // The window class has its own current group; if it fell behind the manager, the displays
        // would show another group's channels.
        EXPECT_EQ(CDispBasicWindow::CurrentGroupIndex(), e.expected) << e.group;
    }
    EXPECT_EQ(Screen(), Mgr::kScreenDigital) << "group 0 shows its digital values again";
}

// Menus are known by the slot they registered in, and a start node is handed over as an address in
// the menu table.
TEST_F(NavigationTest, MainMenusOpenAtTheirNamedNode) {
    Running();
    RecordingReceiver operating, context;
    manager->ShowMainMenu(1, "AM_BATCH");
    EXPECT_FALSE(manager->IsMainMenuOpen()) << "no menu registered";
    // A null menu must not use up a slot: the context menu registered next still gets slot 0. The
    // cast chooses the overload for a reactive object.
    manager->RegisterMainMenu(static_cast<RtReactive*>(nullptr), nullptr);
    manager->RegisterMainMenu(&context, nullptr);  // slot 0
    manager->RegisterMainMenu(&operating, nullptr);
    EXPECT_EQ(manager->GetMainMenu(0), &context);
    // Slot 1 is still taken by the operating menu, so the context menu can only come back at 0 if
    // the freed slot is searched from the front.
    manager->ForgetMainMenu(&context);
    manager->RegisterMainMenu(&context, nullptr);
    EXPECT_EQ(manager->GetMainMenu(0), &context) << "the first free slot again";

    const vt::params::Record* batch = OperatingNode("AM_BATCH");
    ASSERT_NE(batch, nullptr);
    // A null name and names that lead to no node all give a null node. The menu opens all the
    // same, at its root, so a wrong name does not keep the user out.
    const struct {
        const char* entry;
        const void* node;
    } cases[] = {
        {"AM_BATCH", batch}, {nullptr, nullptr}, {"NO_SUCH", nullptr}, {"AM_BATCH_NM", nullptr}, {"MM_SETUP", nullptr}};
    for (const auto& c : cases) {
        operating.ClearReceived();
        // Closed before each row, so that the open flag checked below can only come from this
        // call.
        manager->SetMainMenuOpen(false);
        manager->ShowMainMenu(1, c.entry);
        ASSERT_NE(operating.Last<evMenuStart>(), nullptr) << (c.entry ? c.entry : "root");
        EXPECT_EQ(operating.Last<evMenuStart>()->menuNode, c.node) << (c.entry ? c.entry : "root");
        EXPECT_TRUE(manager->IsMainMenuOpen());
        EXPECT_EQ(manager->GetCurrentMainMenu(), 1u);
    }
    manager->SetMainMenuOpen(false);
    manager->ShowMainMenu(3, nullptr);
    EXPECT_FALSE(manager->IsMainMenuOpen()) << "menu 3 does not exist";
    // The receivers are local and end with the test, while the manager lives until the fixture is
    // destroyed, so they have to be taken out of its slots here.
    manager->ForgetMainMenu(&operating);
    manager->ForgetMainMenu(&context);
}

// Sends each job for media 0 to 3, first with none present and then with 1 and 2, and compares the
// whole record of started jobs.
TEST_F(NavigationTest, MediumJobsStartWithTheirKindOnlyOnAPresentMedium) {
    Running();
    // Kind 6 is missing from the table because its event also carries a range; it is sent on its
    // own after the others.
    const struct {
        RtEvent* (*make)(std::uint32_t medium);
        std::uint32_t kind;
    } events[] = {
        {[](std::uint32_t m) -> RtEvent* { return new evShowExtMediumRemove(m); }, 0},
        {[](std::uint32_t m) -> RtEvent* { return new evShowExtMediumLoadSetup(m); }, 1},
        {[](std::uint32_t m) -> RtEvent* { return new evShowExtMediumSaveSetup(m); }, 2},
        {[](std::uint32_t m) -> RtEvent* { return new evShowExtMediumDelete(m); }, 3},
        {[](std::uint32_t m) -> RtEvent* { return new evShowExtMediumUpdate(m); }, 4},
        {[](std::uint32_t m) -> RtEvent* { return new evShowExtMediumSaveMemory(m); }, 5},
        {[](std::uint32_t m) -> RtEvent* { return new evShowExtMediumLoadUser(m); }, 7},
        {[](std::uint32_t m) -> RtEvent* { return new evShowExtMediumSaveUser(m); }, 8},
    };
    for (std::uint32_t medium : {0u, 1u, 2u, 3u}) {
        for (const auto& e : events) SendManager(e.make(medium));
        SendManager(new evExtMediumSaveRange(medium, 100, 200));
    }
    EXPECT_TRUE(jobs.jobs.empty()) << "no medium is present";

    SendManager(new evExtMediumRecognized(1));
    SendManager(new evExtMediumRecognized(2));
    std::vector<FakeExtMediumCtrl::Job> expected;
    for (std::uint32_t medium : {0u, 1u, 2u, 3u}) {
        for (const auto& e : events) {
            // The open menu serves as a second witness: a job that starts closes it, while a
            // refused one must leave it open.
            manager->SetMainMenuOpen(true);
            SendManager(e.make(medium));
            const bool starts = medium == 1 || medium == 2;
            EXPECT_EQ(manager->IsMainMenuOpen(), !starts) << medium << " " << e.kind;
            if (starts) expected.push_back({e.kind, medium, 0, 0});
        }
        SendManager(new evExtMediumSaveRange(medium, 100, 200));
        if (medium == 1 || medium == 2) expected.push_back({6, medium, 100, 200});
    }
    // The order counts as well: nine jobs for medium 1 and then nine for medium 2, 18 in all, with
    // only kind 6 carrying the range 100 to 200.
    EXPECT_EQ(jobs.jobs, expected);
}

// An inserted medium opens the operating menu at its page unless a menu is
// open; behind a message, the progress dialog or a held focus the menu
// starts too (it waits behind them). A medium that goes closes the
// operating menu, but not the main menu.
TEST_F(NavigationTest, AnInsertedMediumOpensTheOperatingMenuAtItsPage) {
    Running();
    RecordingReceiver mainMenu, operating;
    manager->RegisterMainMenu(&mainMenu, nullptr);  // slot 0: the main menu
    manager->RegisterMainMenu(&operating, nullptr);
    // Medium 1 leads to one page and medium 2 to another. Medium 3 has no page, so nothing opens.
    const struct {
        const char* what;
        std::uint32_t medium;
        RtEvent* (*before)();  // null: nothing in front
        bool menuOpen;
        const char* node;  // null: the operating menu is not started
    } cases[] = {
        {"SD card", 1, nullptr, false, "AM_CF"},
        {"USB stick", 2, nullptr, false, "AM_USBSTICK"},
        {"a main menu open", 1, nullptr, true, nullptr},
        {"behind a message", 1, []() -> RtEvent* { return new evMessageShow(); }, false, "AM_CF"},
        {"behind the progress", 2, []() -> RtEvent* { return new evGraphicProgressDlgShow(); }, false, "AM_USBSTICK"},
        {"no medium of a job", 3, nullptr, false, nullptr},
    };
    for (const auto& c : cases) {
        manager->SetMainMenuOpen(c.menuOpen);
        // Puts the message or the progress dialog in front before the medium arrives, as it would
        // be on the device.
        if (c.before != nullptr) SendManager(c.before());
        operating.ClearReceived();
        SendManager(new evExtMediumRecognized(c.medium));
        const evMenuStart* start = operating.Last<evMenuStart>();
        if (c.node == nullptr) {
            // The open flag must equal what the row set: the medium neither opens a menu nor
            // closes the one already open.
            EXPECT_EQ(start, nullptr) << c.what;
            EXPECT_EQ(manager->IsMainMenuOpen(), c.menuOpen) << c.what;
        } else {
            ASSERT_NE(start, nullptr) << c.what;
            EXPECT_EQ(start->menuNode, OperatingNode(c.node)) << c.what;
            EXPECT_TRUE(manager->IsMainMenuOpen()) << c.what;
            EXPECT_EQ(manager->GetCurrentMainMenu(), 1u) << c.what;
        }
        // Both are hidden after each row whether or not they were shown; hiding one that is not
        // there changes nothing, so the next row starts with nothing in front.
        SendManager(new evMessageHide());
        SendManager(new evGraphicProgressDlgHide());
        manager->SetMainMenuOpen(false);
    }

    SendManager(new evExtMediumRecognized(1));
    ASSERT_TRUE(manager->IsMainMenuOpen());
    operating.ClearReceived();
    SendManager(new evExtMediumRemoved(2));
    // The order is part of the check: an open editor and the help are closed first, and the menu
    // is reset last.
    EXPECT_EQ(operating.ReceivedIds(),
              (std::vector<std::int16_t>{evAutoCloseEdit::kId, evAutoCloseHelp::kId, evResetMenu::kId}));
    // Now the menu in slot 0 is the open one. Both receivers are cleared after it has opened,
    // because its own start event would otherwise be counted.
    manager->ShowMainMenu(0, nullptr);
    operating.ClearReceived();
    mainMenu.ClearReceived();
    SendManager(new evExtMediumRemoved(1));
    EXPECT_EQ(operating.ReceivedCount(), 0u);
    EXPECT_EQ(mainMenu.ReceivedCount(), 0u) << "the main menu stays";
    manager->ForgetMainMenu(&operating);
    manager->ForgetMainMenu(&mainMenu);
}

// The automatic logout closes an open main menu; with none open it sends nothing.
TEST_F(NavigationTest, TheAutomaticLogoutClosesTheOpenMainMenu) {
    Running();
    // This local object hides the fixture's member of the same name and has to be linked to the
    // manager in its place.
    FakeUserManagement users;
    users.active = true;
    users.currentUserId = u"adm";
    users.autoLogoutSeconds = 2;
    manager->LinkItsIUserManagement(&users);
    manager->ApplySetup(false);
    RecordingReceiver mainMenu, operating;
    manager->RegisterMainMenu(&mainMenu, nullptr);
    manager->RegisterMainMenu(&operating, nullptr);

    // With a limit of 2 the second tick logs out, and it does so once.
    manager->AutoLogoutTick();
    manager->AutoLogoutTick();
    EXPECT_EQ(users.calls.Count("AutoLogout"), 1u);
    EXPECT_EQ(mainMenu.ReceivedCount() + operating.ReceivedCount(), 0u) << "no menu open";

    manager->ShowMainMenu(1, nullptr);
    operating.ClearReceived();
    // The count began again after the first logout, so this tick is the first of a new pair and
    // must do nothing; the next one logs out for the second time.
    manager->AutoLogoutTick();
    EXPECT_EQ(operating.ReceivedCount(), 0u) << "before the limit";
    manager->AutoLogoutTick();
    EXPECT_EQ(users.calls.Count("AutoLogout"), 2u);
    // Only the open menu in slot 1 is closed, with the same three events as when a medium is
    // removed.
    EXPECT_EQ(operating.ReceivedIds(),
              (std::vector<std::int16_t>{evAutoCloseEdit::kId, evAutoCloseHelp::kId, evResetMenu::kId}));
    EXPECT_EQ(mainMenu.ReceivedCount(), 0u);
    manager->ForgetMainMenu(&operating);
    manager->ForgetMainMenu(&mainMenu);
    // Unlinked because the local user management ends here, before the manager does.
    manager->LinkItsIUserManagement(nullptr);
}

TEST_F(NavigationTest, UserDialogsGetTheManagersOwnCopyOfTheId) {
    Running();
    manager->ShowDispDigital();
    char16_t sender[16] = u"operator";
    SendManager(new evLogin(sender));
    // The sender's buffer is changed after the event was handled. If the manager had kept the
    // pointer, the id would now begin with X.
    sender[0] = u'X';
    EXPECT_EQ(std::u16string(manager->GetDialogUserId()), u"operator");
    EXPECT_EQ(manager->GetLoginMode(), 0);
    // The dialog changes the screen number only; the window shown remains the digital values
    // behind it.
    EXPECT_EQ(Screen(), Mgr::kScreenLogin);
    EXPECT_EQ(Shown(), manager->GetDispDigital()) << "no ShowScreen";

    // Thirteen characters go in and eight come out. The shorter id sent next shows that nothing of
    // the longer one is left behind.
    SendManager(new evLogout(u"administrator"));  // cut to 8 units
    EXPECT_EQ(std::u16string(manager->GetDialogUserId()), u"administ");
    EXPECT_EQ(manager->GetLoginMode(), 1);

    // The three values after the id must arrive unchanged and in this order.
    SendManager(new evChangePassword(u"bert", 0, 1, 0));
    EXPECT_EQ(Screen(), Mgr::kScreenChangePassword);
    EXPECT_EQ(std::u16string(manager->GetDialogUserId()), u"bert");
    const std::uint8_t* args = manager->GetChangePasswordArgs();
    EXPECT_EQ(args[0], 0);
    EXPECT_EQ(args[1], 1);
    EXPECT_EQ(args[2], 0);
    // Returning to the last window would cover the dialog, so the call has to do nothing while its
    // number is set.
    manager->ReturnToLastWindow();
    EXPECT_EQ(Screen(), Mgr::kScreenChangePassword) << "the dialog stays in front";
}

// Goes through the function codes by what they lead to: a page of the operating menu, the next
// display, or a job on a medium.
TEST_F(NavigationTest, SoftKeyFunctions) {
    Running();
    RecordingReceiver mainMenu, operating;
    manager->RegisterMainMenu(&mainMenu, nullptr);  // slot 0: the main menu
    manager->RegisterMainMenu(&operating, nullptr);
    manager->ShowDispBargraph();
    const struct {
        std::int32_t code;
        const char* node;  // the operating menu's start node, "" for its root, null: the menu is not opened
    } menuKeys[] = {{3, "AM_BATCH"}, {10, "AM_SEARCH"}, {12, "AM_ANALYSIS"}, {1000, ""},  {0, nullptr},
                    {2, nullptr},    {13, nullptr},     {-1, nullptr},       {6, nullptr}};
    for (const auto& k : menuKeys) {
        operating.ClearReceived();
        // The code -1 becomes 4294967295 here, which must be treated like any other unknown code.
        SendManager(new evSoftKey(static_cast<std::uint32_t>(k.code)));
        const evMenuStart* start = operating.Last<evMenuStart>();
        if (k.node == nullptr) {
            EXPECT_EQ(start, nullptr) << k.code;
            continue;
        }
        ASSERT_NE(start, nullptr) << k.code;
        const vt::params::Record* node = *k.node ? OperatingNode(k.node) : nullptr;
        // An empty string stands for the root, whose node is null. For a named page null is ruled
        // out first, as a name missing from the table would otherwise pass as the root.
        if (*k.node) {
            ASSERT_NE(node, nullptr) << k.node;
        }
        EXPECT_EQ(start->menuNode, node) << k.code;
    }
    // Code 6 opened nothing in the table above and opens the menu now, so the permission alone
    // makes the difference. The flag is shared by all windows and is therefore taken back below.
    CBasicWindow::SetLoginAllowed(true);
    operating.ClearReceived();
    SendManager(new evSoftKey(6));
    ASSERT_NE(operating.Last<evMenuStart>(), nullptr);
    CBasicWindow::SetLoginAllowed(false);

    // The bargraph is put in front again, so that the step to the next display has a known result.
    manager->ShowDispBargraph();
    SendManager(new evSoftKey(8));
    EXPECT_EQ(Screen(), Mgr::kScreenDigital) << "8: the next display";
    SendManager(new evSoftKey(1));
    SendManager(new evSoftKey(11));
    EXPECT_TRUE(jobs.jobs.empty()) << "no medium";
    SendManager(new evExtMediumRecognized(2));
    // The same key did nothing without a medium. Now it starts job kind 0, the removal, on medium
    // 2, the one that is present.
    SendManager(new evSoftKey(11));
    ASSERT_EQ(jobs.jobs.size(), 1u);
    EXPECT_EQ(jobs.jobs[0], (FakeExtMediumCtrl::Job{0, 2, 0, 0}));
    SendManager(new evExtMediumRemoved(2));
    manager->ForgetMainMenu(&operating);
    manager->ForgetMainMenu(&mainMenu);
}

// An active user in the user management is not enough: the key works only once the user line shows
// that user as logged in.
TEST_F(NavigationTest, SoftKeyLogoutPassesTheCurrentUserOnlyWhenAllowed) {
    Running();
    users.active = true;
    users.currentUserId = u"carla";
    SendManager(new evSoftKey(7));
    EXPECT_NE(Screen(), Mgr::kScreenLogin) << "logout not allowed";
    manager->ShowLoggedInUser(u"carla", u"Carla");
    SendManager(new evSoftKey(7));
    EXPECT_EQ(Screen(), Mgr::kScreenLogin);
    EXPECT_EQ(manager->GetLoginMode(), 1);
    // The key event carries no id, so the manager must have fetched it from the user management.
    EXPECT_EQ(std::u16string(manager->GetDialogUserId()), u"carla");
    // The user line is class-wide text, so it is cleared to keep the name out of later tests.
    manager->ClearLoggedInUser();
}

// The two dialogs are not treated alike. Progress is refused while a message is in front, but a
// message is accepted over the progress dialog, and then both are active.
TEST_F(NavigationTest, RequestsAreRefusedWhileAMessageOrTheProgressDialogIsInFront) {
    Running();
    manager->ShowDispBargraph();
    // Each row gives one event and the full state expected after it. Hiding the progress dialog
    // leads back to Normal even with the message still active, so the sub-state alone does not
    // tell whether a message is there.
    const struct {
        RtEvent* (*make)();
        std::uint32_t subState;
        bool message, progress;
        std::uint32_t screen;
    } script[] = {
        {[]() -> RtEvent* { return new evMessageShow(); }, Mgr::kMessage, true, false, Mgr::kScreenBargraph},
        {[]() -> RtEvent* { return new evSoftKey(8); }, Mgr::kMessage, true, false, Mgr::kScreenBargraph},
        {[]() -> RtEvent* { return new evGraphicProgressDlgShow(); }, Mgr::kMessage, true, false, Mgr::kScreenBargraph},
        {[]() -> RtEvent* { return new evMessageHide(); }, Mgr::kNormal, false, false, Mgr::kScreenBargraph},
        {[]() -> RtEvent* { return new evSoftKey(8); }, Mgr::kNormal, false, false, Mgr::kScreenDigital},
        {[]() -> RtEvent* { return new evGraphicProgressDlgShow(); }, Mgr::kProgress, false, true, Mgr::kScreenDigital},
        {[]() -> RtEvent* { return new evShowDispBargraph(); }, Mgr::kProgress, false, true, Mgr::kScreenDigital},
        {[]() -> RtEvent* { return new evMessageShow(); }, Mgr::kProgress, true, true, Mgr::kScreenDigital},
        {[]() -> RtEvent* { return new evGraphicProgressDlgHide(); }, Mgr::kNormal, true, false, Mgr::kScreenDigital},
        {[]() -> RtEvent* { return new evMessageHide(); }, Mgr::kNormal, false, false, Mgr::kScreenDigital},
        {[]() -> RtEvent* { return new evGraphicProgressDlgHide(); }, Mgr::kNormal, false, false, Mgr::kScreenDigital},
        {[]() -> RtEvent* { return new evShowDispBargraph(); }, Mgr::kNormal, false, false, Mgr::kScreenBargraph},
    };
    // Only labels the failures, as the rows have no text; 0 is the first event.
    int step = 0;
    for (const auto& s : script) {
        SendManager(s.make());
        EXPECT_EQ(manager->GetRunningSubState(), s.subState) << step;
        EXPECT_EQ(manager->IsMessageActive(), s.message) << step;
        EXPECT_EQ(manager->IsProgressActive(), s.progress) << step;
        EXPECT_EQ(Screen(), s.screen) << step;
        ++step;
    }
}

TEST_F(NavigationTest, WithNothingFocusedTheTickBringsTheLastScreenBack) {
    Running();
    manager->ShowDispDigital();
    // Taken from the presentation manager behind the manager's back, so nothing has the input
    // focus although the manager still has its last screen.
    tk.pm->Remove(manager->GetDispDigital(), false);
    ASSERT_EQ(tk.pm->GetInputThing(), nullptr);
    Step(300);  // past the next one-second tick
    EXPECT_EQ(manager->GetDispDigital()->Parent(), tk.pm);
}

TEST_F(NavigationTest, ScreenUpdateIntervalGoesToTheShownScreen) {
    Running();
    manager->SetScreenUpdateInterval(3000);  // nothing shown: nothing happens
    // The interval goes to the screen in front at the time of the call, so it is set again once
    // the digital values are there.
    manager->ShowDispDigital();
    manager->SetScreenUpdateInterval(3000);
    EXPECT_GT(manager->GetDispDigital()->TicksPerInterval(), 1u);
}

// Called on the manager directly: a soft key of the window in front takes a
// function code and keeps its colours; the 8-bit user line reaches every
// screen's header and restarts the count towards the automatic logout.
TEST_F(NavigationTest, VisualisationSoftKeyAndTheEightBitUserLine) {
    Running();
    // A remembered display mode that names no display leaves none active.
    Var().groupDisplayMode[0] = 77;
    // The shared event list flag is cleared too, as it would otherwise name the event list in
    // place of the unknown mode 77.
    Var().eventListShown = 0;
    manager->ReturnToLastVisualisation(false);
    ASSERT_EQ(manager->GetActiveWindow(), nullptr);
    // Without an active window there is no key to change, and the call reports false instead of
    // reaching for one.
    EXPECT_FALSE(manager->SetVisualisationSoftKey(1, 95, true));
    manager->ShowDispDigital();
    CBasicWindow* digital = manager->GetDispDigital();
    // Gives the key a known first colour, 8, so that it can be seen to survive the change of the
    // function code.
    ASSERT_TRUE(digital->SetSoftKey(1, 0, true, 0, 8, false));
    EXPECT_TRUE(manager->SetVisualisationSoftKey(1, 95, true));
    EXPECT_EQ(digital->SoftKeyCode(1), 95);
    EXPECT_EQ(digital->SoftKey(1)->Colors[0], 8) << "the colours stay";
    // There are four keys, 0 to 3, so 4 is the first number that must be refused.
    EXPECT_FALSE(manager->SetVisualisationSoftKey(4, 95, false));

    FakeUserManagement users;
    users.active = true;
    users.currentUserId = u"adm";
    users.autoLogoutSeconds = 5;
    manager->LinkItsIUserManagement(&users);
    manager->ApplySetup(false);
    manager->AutoLogoutTick();
    ASSERT_EQ(manager->GetAutoLogoutTicks(), 1u);
    manager->ShowLoggedInUser(u"jd", u"John Doe");
    // Copied into strings, because the class-wide text is overwritten when the user line is
    // cleared and filled again.
    const std::u16string id = CBasicWindow::UserIdText(), name = CBasicWindow::UserNameText();
    EXPECT_NE(id.find(u"jd"), std::u16string::npos);
    manager->ClearLoggedInUser();
    manager->AutoLogoutTick();
    // A count of 1 again, not 2: the tick before was dropped when the user line changed, so a
    // change of user starts the time anew.
    ASSERT_EQ(manager->GetAutoLogoutTicks(), 1u);
    manager->ShowLoggedInUser("jd", "John Doe");
    EXPECT_EQ(std::u16string(CBasicWindow::UserIdText()), id) << "as the UTF-16 form shows it";
    EXPECT_EQ(std::u16string(CBasicWindow::UserNameText()), name);
    // One tick had been counted just before, so 0 shows that the 8-bit form restarts the count as
    // the UTF-16 form does.
    EXPECT_EQ(manager->GetAutoLogoutTicks(), 0u);
    manager->LinkItsIUserManagement(nullptr);
}

// The screen in front shows the keys the user line allows as soon as the
// header changes: the configured "Logout" key appears with a login and goes
// blank with the logout, in both forms of the user line.
TEST_F(NavigationTest, TheFrontScreenShowsTheKeysTheLoggedInUserAllows) {
    // Written before the manager is made, since the start already reads the setup record.
    SetSetup("APP_SK1", 7);
    Running();
    users.active = true;
    manager->ApplySetup(false);
    manager->ShowDispDigital();
    tk.Drain();
    CBasicWindow* digital = manager->GetDispDigital();
    // The window must be the foremost one, because the test is about a screen already visible when
    // the user line changes.
    ASSERT_EQ(tk.pm->FirstChild(), digital);
    int key = -1;
    // The key is looked up by its function code, so the test does not depend on where the setup
    // places it.
    for (int i = 0; i < 4; ++i)
        if (digital->SoftKeyCode(i) == 7) key = i;
    ASSERT_GE(key, 0) << "the configured logout key";
    // The key keeps code 7 and only its text is blank, so the login can bring it back without the
    // setup being read again.
    EXPECT_EQ(TextOf(digital->SoftKey(key)), u"") << "nobody logged in";
    manager->ShowLoggedInUser(u"carla", u"Carla");
    const std::u16string logout = TextOf(digital->SoftKey(key));
    EXPECT_FALSE(logout.empty());
    manager->ClearLoggedInUser();
    EXPECT_EQ(TextOf(digital->SoftKey(key)), u"");
    // The 8-bit form must give the very text that the UTF-16 form gave, which was saved before the
    // logout blanked the key.
    manager->ShowLoggedInUser("carla", "Carla");
    EXPECT_EQ(TextOf(digital->SoftKey(key)), logout);
    manager->ClearLoggedInUser();
}

}  // namespace
