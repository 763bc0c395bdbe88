// The graphic manager's navigation: which display stands in front, the
// per-group memory of what the operator looked at, the history mode, the
// main menus, the soft-key functions and the requests of the normal
// operation. Every operation holds the GUI lock: the keys change the group
// on the framework main thread beside the manager's own thread.
#include <new>
#include <string_view>

#include "firmware/core/Events.hpp"
#include "firmware/core/IExtMediumCtrl.hpp"
#include "firmware/core/IUserManagement.hpp"
#include "firmware/parameters/ParamModel.hpp"
#include "firmware/screens/CDispBasicWindow.hpp"
#include "firmware/screens/CDispWindowHD.hpp"
#include "firmware/screens/CGraphicSysMgr.hpp"
#include "firmware/screens/GuiRoot.hpp"
#include "firmware/users/IUserDialogs.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"

namespace {
// Size of the per-group tables; an index from here up is not stored under any group. Requests come
// in as events through DispatchNormal or as direct calls, and a display request ends in
// ShowDisplay or ShowChart, which note the mode for the current group and bring the screen in
// front. ReturnToLastVisualisation reads that note back, so closing a list or changing the group
// restores what was seen. The flags for open menus decide in ReturnToLastWindow whether a menu or
// a display comes back. Methods call one another with the GUI lock held, so the same thread must
// be able to take it again.
constexpr std::uint16_t kGroups = TVarGraphicSysMgr::kGroups;

// Tells which modes ShowHistory may keep. The digital, bar graph, instrument and event displays
// are missing here because showing one of them ends the history mode.
bool IsChartMode(std::uint32_t mode) {
    return mode == CGraphicSysMgr::kModeCurves || mode == CGraphicSysMgr::kModeCurvesZones ||
           mode == CGraphicSysMgr::kModeWaterfall || mode == CGraphicSysMgr::kModeWaterfallZones ||
           mode == CGraphicSysMgr::kModeCircularChart;
}

// The module whose node names a main menu's entries.
const vt::params::ModuleDesc& MainMenuModuleOf(std::uint16_t menu) {
    // Numbers from 2 up get the context menu's module; MainMenuNode turns away numbers beyond the
    // main menus before it asks.
    switch (menu) {
        case 0:
            return vt::params::MainMenuModule();
        case 1:
            return vt::params::OperatingMenuModule();
        default:
            return vt::params::ContextMenuModule();
    }
}
}  // namespace

// ---- Displays ------------------------------------------------------------------------

// A display that cannot show stored data ends the history mode.
void CGraphicSysMgr::ShowDisplay(CDispBasicWindow* display, std::uint32_t mode, std::uint32_t screenNumber) {
    if (display == nullptr) return;  // not built yet: the request is skipped
    GuiLockGuard lock;
    // Has to come before SetGroupDisplayMode: with the history mode still on, the mode would go
    // into the history table and the group's lasting choice would stay the old one.
    SetHistoryMode(false, 0, 0);
    SendTo(display, new (std::nothrow) evStartUpdate());
    SetGroupDisplayMode(mode);
    activeWindow = display;
    ShowScreen(display, screenNumber);
}

// A chart display keeps the history mode; after a group change in history
// the curves go on at the time the previous group's curves showed.
void CGraphicSysMgr::ShowChart(std::uint32_t screenNumber, std::uint32_t mode, bool zones) {
    auto* chart = dynamic_cast<CDispWindowHD*>(DisplayOfScreen(screenNumber));
    // Null if the screen's display is not built or is no chart. The request is then dropped before
    // the history, the mode or the active window changes.
    if (chart == nullptr) return;
    GuiLockGuard lock;
    chart->SetZoned(zones);
    // Reads the cursor before SetHistoryMode below gives the chart a new time. groupChanged is
    // still set at this point because ReturnToLastVisualisation clears it after showing the
    // display. The comparison relies on the curve modes being numbered below the waterfall and
    // circular chart modes. If the chart has no cursor value, the time already stored stays.
    if (mode <= kModeCurvesZones && historyMode != 0 && groupChanged != 0 && chart->IsHistoryMode()) {
        std::uint64_t time = 0;
        std::uint8_t flag = 0;
        if (chart->GetCursorValue(&time, &flag)) {
            historyTime = time;
            historyFlag = flag;
        }
    }
    // Also called outside the history mode, to switch a chart back that last showed stored data.
    chart->SetHistoryMode(historyMode != 0, historyTime, historyFlag);
    SendTo(chart, new (std::nothrow) evStartUpdate());
    activeWindow = chart;
    // With the history mode on, this goes into the history table, so the group's normal display is
    // not overwritten.
    SetGroupDisplayMode(mode);
    ShowScreen(chart, screenNumber);
}

void CGraphicSysMgr::ShowDispCurves(bool zones) {
    ShowChart(zones ? kScreenCurvesZones : kScreenCurves, zones ? kModeCurvesZones : kModeCurves, zones);
}
void CGraphicSysMgr::ShowDispWaterfall(bool zones) {
    ShowChart(zones ? kScreenWaterfallZones : kScreenWaterfall, zones ? kModeWaterfallZones : kModeWaterfall, zones);
}
void CGraphicSysMgr::ShowDispCircularChart() { ShowChart(kScreenCircularChart, kModeCircularChart, false); }
void CGraphicSysMgr::ShowDispDigital() { ShowDisplay(DisplayOfScreen(kScreenDigital), kModeDigital, kScreenDigital); }
void CGraphicSysMgr::ShowDispBargraph() {
    ShowDisplay(DisplayOfScreen(kScreenBargraph), kModeBargraph, kScreenBargraph);
}
void CGraphicSysMgr::ShowDispEvents() { ShowDisplay(DisplayOfScreen(kScreenEvents), kModeEvents, kScreenEvents); }
void CGraphicSysMgr::ShowDispInstrument() {
    ShowDisplay(DisplayOfScreen(kScreenInstrument), kModeInstrument, kScreenInstrument);
}

// ---- Per-group memory and history ----------------------------------------------------------

void CGraphicSysMgr::SetHistoryMode(bool on, std::uint64_t time, std::uint8_t flag) {
    // Time and flag are replaced on every call, also when the mode goes off; ShowDisplay passes
    // zeros for them.
    GuiLockGuard lock;
    historyMode = on ? 1 : 0;
    historyTime = time;
    historyFlag = flag;
}

void CGraphicSysMgr::SetGroupDisplayMode(std::uint32_t mode) {
    GuiLockGuard lock;
    const std::uint16_t group = pVar->currentGroup;
    if (group >= kGroups) return;
    // A choice made in the history is kept apart: once the history ends, the group has the display
    // it had before.
    if (historyMode != 0) {
        historyDisplayMode[group] = mode;
        return;
    }
    // The event list is noted in one flag for all groups and does not touch the group's last other
    // mode. Example: digital, then events, leaves groupLastNonEventMode at digital and
    // groupDisplayMode at events. GetGroupDisplayMode then gives events, or digital if the list is
    // to be skipped.
    if (mode == kModeEvents) {
        pVar->eventListShown = 1;
    } else {
        pVar->groupLastNonEventMode[group] = mode;
        pVar->eventListShown = 0;
    }
    pVar->groupDisplayMode[group] = mode;
}

std::uint32_t CGraphicSysMgr::GetGroupDisplayMode(bool skipEventList) const {
    GuiLockGuard lock;
    const std::uint16_t group = pVar->currentGroup;
    // skipEventList has no effect here, since ShowHistory fills this table with chart modes. A
    // group beyond the table gets the curves.
    if (historyMode != 0) return group < kGroups ? historyDisplayMode[group] : kModeCurves;
    if (group >= kGroups) return kModeNone;
    // Used when the event list closes: it must yield something other than the list, or the list
    // would come straight back. If no other mode is known, kModeNone results, which ShowMode shows
    // as curves.
    if (skipEventList) {
        if (pVar->groupDisplayMode[group] != kModeEvents) return pVar->groupDisplayMode[group];
        const std::uint32_t other = pVar->groupLastNonEventMode[group];
        return other == kModeEvents ? kModeNone : other;
    }
    // The flag goes before the group's own mode, so an open event list stays up when the group
    // changes.
    return pVar->eventListShown != 0 ? kModeEvents : pVar->groupDisplayMode[group];
}

void CGraphicSysMgr::ShowMode(std::uint32_t mode) {
    switch (mode) {
        // A group without a noted mode gets the plain curves.
        case kModeNone:
        case kModeCurves:
            ShowDispCurves(false);
            break;
        case kModeCurvesZones:
            ShowDispCurves(true);
            break;
        case kModeDigital:
            ShowDispDigital();
            break;
        case kModeBargraph:
            ShowDispBargraph();
            break;
        case kModeEvents:
            ShowDispEvents();
            break;
        case kModeWaterfall:
            ShowDispWaterfall(false);
            break;
        case kModeWaterfallZones:
            ShowDispWaterfall(true);
            break;
        case kModeInstrument:
            ShowDispInstrument();
            break;
        case kModeCircularChart:
            ShowDispCircularChart();
            break;
        default:
            // An unknown mode leaves the screen as it is, but no display counts as active any
            // more.
            activeWindow = nullptr;
            break;
    }
}

void CGraphicSysMgr::ReturnToLastVisualisation(bool skipEventList) {
    GuiLockGuard lock;
    ShowMode(GetGroupDisplayMode(skipEventList));
    // Cleared after ShowMode and not before, because ShowChart needs it to carry the cursor time
    // over to the new group.
    groupChanged = 0;
}

void CGraphicSysMgr::ReturnToLastWindow() {
    GuiLockGuard lock;
    // Nothing has been shown yet, so there is no window to return to and the curves are the start.
    if (pVar->screenNumber == kScreenNone) {
        ShowDispCurves(false);
        return;
    }
    // The setup menus show themselves again through their own windows,
    // which stay in front while they are open.
    if (setupOpen != 0 || umSetupOpen != 0) return;
    // Open menus are tested before the screen number, which still names the display or dialog from
    // before the menu.
    if (mainMenuOpen != 0) {
        RaiseWindow(mainMenus[currentMainMenu].window);
        return;
    }
    if (calibrationOpen != 0) {
        RaiseCalibration();
        return;
    }
    // Displays are shown anew through their own functions, with all that goes with it: returning
    // to the digital display, for example, also ends the history mode.
    switch (pVar->screenNumber) {
        case kScreenCurves:
            ShowDispCurves(false);
            break;
        case kScreenCurvesZones:
            ShowDispCurves(true);
            break;
        case kScreenDigital:
            ShowDispDigital();
            break;
        case kScreenBargraph:
            ShowDispBargraph();
            break;
        case kScreenEvents:
            ShowDispEvents();
            break;
        case kScreenWaterfall:
            ShowDispWaterfall(false);
            break;
        case kScreenWaterfallZones:
            ShowDispWaterfall(true);
            break;
        case kScreenInstrument:
            ShowDispInstrument();
            break;
        case kScreenCircularChart:
            ShowDispCircularChart();
            break;
        case kScreenBrightness:
        case kScreenDisplayTest:
            // The brightness screen and the display test share one window; the argument, 1 or 2,
            // picks between them.
            ShowEditContrast(pVar->screenNumber == kScreenBrightness ? 1 : 2);
            break;
        case kScreenSearchResults:
            ShowDispSearchResults();
            break;
        case kScreenAnalysisSearchResults:
            ShowDispAnalysisSearchResults();
            break;
        case kScreenLogin:
        case kScreenChangePassword:
            // The dialog is only raised, not opened again, and RaiseWindow does nothing if it is
            // no longer on the screen.
            if (cUserDialogs != nullptr)
                RaiseWindow(pVar->screenNumber == kScreenLogin ? cUserDialogs->LoginWindow()
                                                               : cUserDialogs->ChangePasswordWindow());
            break;
        default:
            // The lists (log, signal analysis) stay in front.
            break;
    }
}

// A window that is on the screen comes in front of the others, drawn. The
// raise brings the windows behind it along: a message list in front of a
// main menu would land behind the screen under it (the menu then closes).
void CGraphicSysMgr::RaiseWindow(GuiThing* window) {
    GuiPresentationManager* root = GetGuiRoot();
    // A window that is not directly under the root is left alone, so a raise cannot bring back a
    // window that was closed.
    if (root == nullptr || window == nullptr || window->Parent() != root) return;
    root->RaiseChild(window, true);
    KeepMessagesInFront(window);
}

void CGraphicSysMgr::ChangeGroup(std::uint16_t group, bool skipEventList) {
    GuiLockGuard lock;
    std::uint16_t selected = group;
    // A group inside the tables is taken as given; a larger number asks for the next one, which
    // NextGroup writes to selected. If the displays refuse the group, the method returns before
    // the manager's own group or groupChanged is touched, so the two stay in step.
    if (group < kGroups) {
        if (!CDispBasicWindow::SetCurrentGroup(group)) return;
    } else {
        if (!CDispBasicWindow::NextGroup(selected) || !CDispBasicWindow::SetCurrentGroup(selected)) return;
        // Stepping to the next group keeps an open event list, whatever the caller asked for.
        skipEventList = false;
    }
    SetCurrentGroup(selected);
    // Set before the display is shown: ShowChart takes it as the sign to go on at the previous
    // group's cursor time.
    groupChanged = 1;
    ReturnToLastVisualisation(skipEventList);
}

void CGraphicSysMgr::SelectGroup(std::uint16_t group, std::uint8_t /*flag*/) {
    // evChangeGroup counts from 1; a group of 10 or more asks for the next one.
    const auto number = static_cast<std::uint16_t>(group < kGroups ? group + 1 : 0);
    SendTo(this, new (std::nothrow) evChangeGroup(number));
}

void CGraphicSysMgr::ShowHistory(std::uint64_t time, std::uint8_t flag) {
    GuiLockGuard lock;
    // Switched on first, so that the return below reads the history table and not the normal one.
    SetHistoryMode(true, time, flag);
    // Every group is prepared, not just the current one, so a group change within the history
    // finds a chart as well. Example: a group on waterfall keeps it, while one on digital or the
    // event list starts with the curves.
    for (std::uint16_t g = 0; g < kGroups; ++g) {
        const std::uint32_t mode = pVar->groupDisplayMode[g];
        historyDisplayMode[g] = IsChartMode(mode) ? mode : kModeCurves;
    }
    ReturnToLastVisualisation(false);
}

void CGraphicSysMgr::ShowNextDisplayType() {
    GuiLockGuard lock;
    // The order is a ring of eight: curves, curves in zones, waterfall, waterfall in zones,
    // circular chart, bar graph, digital, instrument, and curves again. It goes by the screen
    // number, so from the event list, a search result or a dialog the key does nothing. In the
    // history mode the step from the circular chart to the bar graph ends the history.
    switch (pVar->screenNumber) {
        case kScreenCurves:
            ShowDispCurves(true);
            break;
        case kScreenCurvesZones:
            ShowDispWaterfall(false);
            break;
        case kScreenWaterfall:
            ShowDispWaterfall(true);
            break;
        case kScreenWaterfallZones:
            ShowDispCircularChart();
            break;
        case kScreenCircularChart:
            ShowDispBargraph();
            break;
        case kScreenBargraph:
            ShowDispDigital();
            break;
        case kScreenDigital:
            ShowDispInstrument();
            break;
        case kScreenInstrument:
            ShowDispCurves(false);
            break;
        default:
            break;
    }
}

// ---- Menus and jobs --------------------------------------------------------------------

void CGraphicSysMgr::RegisterMainMenu(RtReactive* menu, CBasicWindow* window) {
    if (menu == nullptr) return;
    GuiLockGuard lock;
    // The first free slot is taken, and its index is the number by which the menu is opened later.
    // With no slot free the menu is not entered.
    for (MainMenuEntry& entry : mainMenus)
        if (entry.menu == nullptr) {
            entry = {menu, window};
            return;
        }
}

void CGraphicSysMgr::ForgetMainMenu(RtReactive* menu) {
    GuiLockGuard lock;
    // The slot is emptied but the others do not move up, so the remaining menus keep their
    // numbers.
    for (MainMenuEntry& entry : mainMenus)
        if (entry.menu == menu) entry = {};
}

// The entry names a node record of the menu's own module; anything else
// opens the menu at its root.
void CGraphicSysMgr::ShowMainMenu(std::uint16_t menu, const char* entry) {
    ShowMainMenuAt(menu, MainMenuNode(menu, entry));
}

const void* CGraphicSysMgr::MainMenuNode(std::uint16_t menu, const char* entry) {
    if (menu >= kMainMenus || entry == nullptr) return nullptr;
    // The name index holds the parameters only: the nodes are searched.
    const std::string_view name(entry);
    // Must stay a reference: the address of the record in the module's table is returned and later
    // travels in evMenuStart, after this loop has ended.
    for (const vt::params::Record& r : MainMenuModuleOf(menu).records)
        if (r.kind == vt::params::RecordKind::Node && r.Name() == name) return &r;
    return nullptr;
}

void CGraphicSysMgr::ShowMainMenuAt(std::uint16_t menu, const void* node, bool inFront) {
    GuiPresentationManager* root = GetGuiRoot();
    if (root == nullptr || menu >= kMainMenus) return;
    GuiLockGuard lock;
    // A copy of the slot, with a null menu if nothing was registered under this number.
    const MainMenuEntry entry = mainMenus[menu];
    // Stored only after the range check above, since other methods index mainMenus with it
    // unchecked.
    currentMainMenu = menu;
    // Opening a main menu takes the place of the other menus. Their flags also fall if the main
    // menu is not built, and mainMenuOpen then keeps its value.
    setupOpen = 0;
    umSetupOpen = 0;
    calibrationOpen = 0;
    if (entry.menu == nullptr) return;  // the main menus are not built: nothing opens
    mainMenuOpen = 1;
    // The start event carries the node to open at; null stands for the root.
    SendTo(entry.menu, new (std::nothrow) evMenuStart(node));
    if (entry.window == nullptr) return;
    // Behind the other windows the menu gets no focus, so whatever holds the input keeps it.
    // mainMenuOpen is set all the same, and ReturnToLastWindow can raise the menu later.
    if (!inFront) {
        root->AddToEnd(entry.window, true);
        return;
    }
    root->Add(entry.window, true);
    // The focus follows the Add, once the window is in the root's tree.
    root->GiveFocus(entry.window);
}

void CGraphicSysMgr::CloseMainMenu() {
    GuiLockGuard lock;
    RtReactive* menu = GetMainMenu(currentMainMenu);
    // With no main menu open nothing is sent, so a late call does not replace the current display.
    if (mainMenuOpen == 0 || menu == nullptr) return;
    // What lies over the menu goes first, the editor and then the help; then the menu is reset,
    // and last the manager is told to bring the display back.
    SendTo(menu, new (std::nothrow) evAutoCloseEdit());
    SendTo(menu, new (std::nothrow) evAutoCloseHelp());
    SendTo(menu, new (std::nothrow) evResetMenu());
    SendTo(this, new (std::nothrow) evReturnToLastVisualisation());
}

void CGraphicSysMgr::OpenUserManagementSettings() {
    GuiPresentationManager* root = GetGuiRoot();
    if (root == nullptr) return;
    GuiLockGuard lock;
    // Ends the history mode without touching the stored time and flag.
    historyMode = 0;
    umSetupOpen = 1;
    setupOpen = 0;
    mainMenuOpen = 0;
    calibrationOpen = 0;
    // The display and the main menu are removed before the user management menu opens in their
    // place. Windows not under the root are skipped.
    if (shownWindow != nullptr && shownWindow->Parent() == root) root->Remove(shownWindow, false);
    if (CBasicWindow* menu = mainMenus[currentMainMenu].window; menu != nullptr && menu->Parent() == root)
        root->Remove(menu, false);
    OpenUserManagementMenu();
}

// "Setup" (level 0) or "Expert" (level 2) from a main menu: the setup menu in
// place of the display and the main menu.
void CGraphicSysMgr::OpenSetupSettings(std::int32_t accessLevel) {
    GuiPresentationManager* root = GetGuiRoot();
    if (root == nullptr) return;
    GuiLockGuard lock;
    historyMode = 0;
    umSetupOpen = 0;
    mainMenuOpen = 0;
    calibrationOpen = 0;
    if (shownWindow != nullptr && shownWindow->Parent() == root) root->Remove(shownWindow, false);
    if (CBasicWindow* menu = mainMenus[currentMainMenu].window; menu != nullptr && menu->Parent() == root)
        root->Remove(menu, false);
    // OpenSetupMenu raises the flag itself when a window opens; here it is taken back if none did,
    // or ReturnToLastWindow would keep waiting for a setup menu.
    if (OpenSetupMenu(accessLevel) == nullptr) setupOpen = 0;
}

void CGraphicSysMgr::StartExtMediumJob(std::uint32_t kind, std::uint32_t medium, std::uint64_t from, std::uint64_t to) {
    if (!IsMediumPresent(medium)) return;  // no medium, or not a medium at all
    GuiLockGuard lock;
    // With the flag down, a later ReturnToLastWindow does not raise the main menu from which the
    // job was started.
    mainMenuOpen = 0;
    if (IExtMediumCtrl* jobs = GetItsIExtMediumCtrl()) jobs->StartJob(kind, medium, from, to);
}

void CGraphicSysMgr::StartMediumJobFromEvent(std::uint32_t kind) {
    // The caller gives the kind of job and the current event gives the medium, so this works only
    // while such an event is being handled.
    RtEvent* event = GetCurrentEvent();
    if (event == nullptr) return;
    std::uint32_t medium = 0;
    switch (event->GetId()) {
// The medium is a member of each event type and not of RtEvent, so every id needs the cast to its
// own type. A new medium event needs a line here as well as a case in DispatchNormal; without the
// line it falls to the default and no job starts.
#define VT_MEDIUM_CASE(Event)                        \
    case Event::kId:                                 \
        medium = static_cast<Event*>(event)->medium; \
        break;
        VT_MEDIUM_CASE(evShowExtMediumRemove)
        VT_MEDIUM_CASE(evShowExtMediumLoadSetup)
        VT_MEDIUM_CASE(evShowExtMediumSaveSetup)
        VT_MEDIUM_CASE(evShowExtMediumDelete)
        VT_MEDIUM_CASE(evShowExtMediumUpdate)
        VT_MEDIUM_CASE(evShowExtMediumSaveMemory)
        VT_MEDIUM_CASE(evShowExtMediumLoadUser)
        VT_MEDIUM_CASE(evShowExtMediumSaveUser)
#undef VT_MEDIUM_CASE
        default:
            return;
    }
    StartExtMediumJob(kind, medium, 0, 0);
}

// ---- Soft keys -----------------------------------------------------------------------

void CGraphicSysMgr::ExecuteSoftKeyFunction(std::int32_t code) {
    // Codes 1 and 11 start the same job, kind 0, for medium 1 and medium 2. It is the kind
    // evShowExtMediumRemove asks for too.
    switch (code) {
        case 1:
            StartExtMediumJob(0, 1, 0, 0);
            break;
        case 3:
            ShowMainMenu(1, "AM_BATCH");
            break;
        case 4:
            ShowDispEvents();
            break;
        case 5:
            ShowHistory(0, 0);
            break;
        case 6:
            // The permission is tested when the key is pressed; if login is not allowed, the key
            // does nothing.
            if (CBasicWindow::IsLoginAllowed()) ShowMainMenu(1, "AM_LOGIN");
            break;
        case 7:
            if (IUserManagement* users = GetItsIUserManagement(); users != nullptr && CBasicWindow::IsLogoutAllowed()) {
                // The local string lives until the end of this block, which is enough because
                // ShowLogout copies the id before it opens the dialog.
                const std::u16string id = users->GetCurrentUserId();
                ShowLogout(id.c_str());
            }
            break;
        case 8:
            ShowNextDisplayType();
            break;
        case 9:
            // One present medium is enough, whichever of the two it is.
            if (CBasicWindow::IsSDPresent() || CBasicWindow::IsUSBPresent()) SaveSnapshot(1);
            break;
        case 10:
            ShowMainMenu(1, "AM_SEARCH");
            break;
        case 11:
            StartExtMediumJob(0, 2, 0, 0);
            break;
        case 12:
            ShowMainMenu(1, "AM_ANALYSIS");
            break;
        case CDispBasicWindow::kExtrasCode:
            // Without an entry name the operating menu opens at its root.
            ShowMainMenu(1, nullptr);
            break;
        default:  // 2 (printout) and unknown codes
            break;
    }
}

void CGraphicSysMgr::SetScreenUpdateInterval(std::uint32_t milliseconds) {
    GuiLockGuard lock;
    // Applies to the window shown now; one that is no CBasicWindow is left as it is.
    if (auto* window = dynamic_cast<CBasicWindow*>(shownWindow)) window->SetUpdateInterval(milliseconds);
}

// ---- User dialogs --------------------------------------------------------------------

// A sender may reuse its buffer once the event is out: the dialogs get the
// manager's own copy, at most 8 units.
void CGraphicSysMgr::CopyDialogUser(const char16_t* userId) {
    // After the loop n is the copied length, at most kUserIdUnits, so the buffer needs one unit
    // more for the closing zero. Example: from an id of 10 units the first 8 are kept and the zero
    // goes to index 8. A null id gives an empty string.
    std::size_t n = 0;
    if (userId != nullptr)
        for (; n < kUserIdUnits && userId[n] != 0; ++n) dialogUserId[n] = userId[n];
    dialogUserId[n] = 0;
}

void CGraphicSysMgr::ShowLogin(const char16_t* userId) {
    if (GetGuiRoot() == nullptr) return;
    GuiLockGuard lock;
    CopyDialogUser(userId);
    // Login and logout share one screen number and one dialog; loginMode, 0 or 1, tells them
    // apart.
    loginMode = 0;
    // Noted so that ReturnToLastWindow knows which dialog to raise again.
    pVar->screenNumber = kScreenLogin;
    ShowLoginDialog(dialogUserId);
}

void CGraphicSysMgr::ShowLogout(const char16_t* userId) {
    if (GetGuiRoot() == nullptr) return;
    GuiLockGuard lock;
    CopyDialogUser(userId);
    loginMode = 1;
    pVar->screenNumber = kScreenLogin;
    ShowLoginDialog(dialogUserId, loginMode);
}

void CGraphicSysMgr::ShowChangePassword(const char16_t* userId, std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    if (GetGuiRoot() == nullptr) return;
    GuiLockGuard lock;
    CopyDialogUser(userId);
    // The three values are kept beside the copied id, in the order of the event's unused,
    // skipStoredPassword and passOn.
    changePasswordArgs[0] = a;
    changePasswordArgs[1] = b;
    changePasswordArgs[2] = c;
    pVar->screenNumber = kScreenChangePassword;
    ShowChangePasswordDialog(dialogUserId, a, b, c);
}

// ---- Normal operation ----------------------------------------------------------------

int CGraphicSysMgr::DispatchNormal(std::int16_t eventId) {
    // The casts below take the current event as the type that eventId names, so the id passed in
    // must be that event's own. The result is 1 for an event handled here and 0 for one that is
    // not.
    RtEvent* event = GetCurrentEvent();
    switch (eventId) {
        case evShowDispCurves::kId:
            ShowDispCurves(false);
            return 1;
        case evShowDispCurvesZones::kId:
            ShowDispCurves(true);
            return 1;
        case evShowDispDigital::kId:
            ShowDispDigital();
            return 1;
        case evShowDispBargraph::kId:
            ShowDispBargraph();
            return 1;
        case evShowDispEvents::kId:
            ShowDispEvents();
            return 1;
        case evShowInstrument::kId:
            ShowDispInstrument();
            return 1;
        case evShowCircularChart::kId:
            ShowDispCircularChart();
            return 1;
        case evShowWaterfall::kId:
            ShowDispWaterfall(false);
            return 1;
        case evShowWaterfallZones::kId:
            ShowDispWaterfall(true);
            return 1;
        case evShowHistory::kId:
            // No time is given, so the history starts with time and flag 0, as with soft key 5.
            ShowHistory(0, 0);
            return 1;
        case evSearchTime::kId: {
            const auto* search = static_cast<evSearchTime*>(event);
            ShowHistory(search->time, search->direction);
            return 1;
        }
        case evShowMainMenu::kId: {
            const auto* show = static_cast<evShowMainMenu*>(event);
            ShowMainMenuAt(show->menu, show->menuNode);
            return 1;
        }
        case evShowUserManagementSettings::kId:
            OpenUserManagementSettings();
            return 1;
        case evStartSetup::kId:
            OpenSetupSettings(0);
            return 1;
        case evStartExpertSetup::kId:
            OpenSetupSettings(2);
            return 1;
        case evShowCalibration::kId:
            OpenCalibration();
            return 1;
        case evLogin::kId:
            ShowLogin(static_cast<evLogin*>(event)->userId);
            return 1;
        case evLogout::kId:
            ShowLogout(static_cast<evLogout*>(event)->userId);
            return 1;
        case evChangePassword::kId: {
            const auto* change = static_cast<evChangePassword*>(event);
            ShowChangePassword(change->userId, change->unused, change->skipStoredPassword, change->passOn);
            return 1;
        }
        case evSoftKey::kId:
            ExecuteSoftKeyFunction(static_cast<std::int32_t>(static_cast<evSoftKey*>(event)->function));
            return 1;
        case evChangeGroup::kId:
            // 1-based; 0 wraps to a group beyond the tables: the next active one.
            ChangeGroup(static_cast<std::uint16_t>(static_cast<evChangeGroup*>(event)->group - 1), false);
            return 1;
        case evEventListClosed::kId:
            // The event list is skipped here; with false, its flag would still be set and the list
            // would open again at once.
            ReturnToLastVisualisation(true);
            return 1;
        case evReturnToLastVisualisation::kId:
            ReturnToLastVisualisation(false);
            return 1;
        case evReturnToLastWindow::kId:
            ReturnToLastWindow();
            return 1;
        case evShowExtMediumRemove::kId:
            // The number is the kind of job handed to StartJob. The kinds 0 to 5, 7 and 8 need
            // just a medium and go this way.
            StartMediumJobFromEvent(0);
            return 1;
        case evShowExtMediumLoadSetup::kId:
            StartMediumJobFromEvent(1);
            return 1;
        case evShowExtMediumSaveSetup::kId:
            StartMediumJobFromEvent(2);
            return 1;
        case evShowExtMediumDelete::kId:
            StartMediumJobFromEvent(3);
            return 1;
        case evShowExtMediumUpdate::kId:
            StartMediumJobFromEvent(4);
            return 1;
        case evShowExtMediumSaveMemory::kId:
            StartMediumJobFromEvent(5);
            return 1;
        case evShowExtMediumLoadUser::kId:
            StartMediumJobFromEvent(7);
            return 1;
        case evShowExtMediumSaveUser::kId:
            StartMediumJobFromEvent(8);
            return 1;
        case evExtMediumSaveRange::kId: {
            const auto* range = static_cast<evExtMediumSaveRange*>(event);
            // Kind 6 is the one job with a time range, so it bypasses StartMediumJobFromEvent,
            // which passes zeros for both times.
            StartExtMediumJob(6, range->medium, range->startTime, range->endTime);
            return 1;
        }
        case evLanguageChanged::kId:
            ApplyLanguage(static_cast<evLanguageChanged*>(event)->language);
            return 1;
        case evLimitsChanged::kId:
            ApplyLimitsChanged();
            return 1;
        default:
            return 0;
    }
}
