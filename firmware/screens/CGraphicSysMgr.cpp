#include "firmware/screens/CGraphicSysMgr.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>

#include "firmware/core/COptions.hpp"
#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/IClock.hpp"
#include "firmware/core/IMainSysMgr.hpp"
#include "firmware/core/IMeasurementSysMgr.hpp"
#include "firmware/core/IStorageSysMgr.hpp"
#include "firmware/core/IUserManagement.hpp"
#include "firmware/core/Notification.hpp"
#include "firmware/core/TUserTable.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/core/Utility.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/ParamModel.hpp"
#include "firmware/parameters/ServiceLinks.hpp"
#include "firmware/parameters/SetupValues.hpp"
#include "firmware/screens/CDispBargraph.hpp"
#include "firmware/screens/CDispDigital.hpp"
#include "firmware/screens/CDispEvents.hpp"
#include "firmware/screens/CDispInstrument.hpp"
#include "firmware/screens/CDisplayDrv.hpp"
#include "firmware/screens/CFirmwareUpdate.hpp"
#include "firmware/screens/CGraphic.hpp"
#include "firmware/screens/CMessages.hpp"
#include "firmware/screens/CProgressDlg.hpp"
#include "firmware/screens/CStartUpScreen.hpp"
#include "firmware/screens/CTestMode.hpp"
#include "firmware/screens/GuiRoot.hpp"
#include "firmware/screens/StartUpLogo.hpp"
#include "firmware/users/CUMSetup.hpp"
#include "framework/RtTimeout.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"
#include "platform/LockOrder.hpp"

namespace {
constexpr const char* kThreadName = "thrCGraphicSysMgr";
constexpr std::int32_t kThreadPriority = 3;
constexpr std::uint32_t kThreadStack = 4096;
constexpr std::uint16_t kSecondSetting = 20;
constexpr std::uint32_t kGuardRegulated = 2;  // SC_GUARD: confirmations need a login
std::atomic<bool> systemStartHold{false};

}  // namespace

CGraphicSysMgr::CGraphicSysMgr(std::uint32_t startUpKindValue, std::uint8_t ownerFlag, CSRAMMgr* store,
                               bool startGuiTaskThread)
    : RtReactive(nullptr),
      RtThread(kThreadName, kThreadPriority, kThreadStack),
      startUpKind(startUpKindValue),
      allocFlag(ownerFlag),
      partStore(store),
      delayFunction(DelayMs) {
    SetThreadWrapper(this, true);
    // The display chain asks the shell for the toolkit right away, long
    // before the manager starts polling for it.
    cGraphic = TaggedNewObject<CGraphic>("cGraphic", ownerFlag, ownerFlag, store, startGuiTaskThread);
    if (cGraphic != nullptr) LinkItsIGraphic(cGraphic);
    // The setup controllers listen for the setup; the setup's own joins
    // ahead of the user management's once it exists.
    CreateSetupController();
    cUMSetup = TaggedNewObject<CUMSetup>("cUMSetup", ownerFlag);
    if (cUMSetup != nullptr) AddItsISetup(cUMSetup);
    AllocateBlock(store);
    formatBlock = &vt::params::SetupFormat();
    restartResult = 0;
    secondSetting = kSecondSetting;
    // The parameter handlers send their GUI events to this manager.
    vt::params::SetGraphicSysMgrObject(this);
    // What every screen's header shows starts empty: no medium fill, no
    // symbols, no user.
    for (std::uint8_t medium = 0; medium < kMediumCount; ++medium) CBasicWindow::SetMediumFill(medium, -1);
    CBasicWindow::SetSymbolText(u"");
    CBasicWindow::ClearUserLine();
}

CGraphicSysMgr::~CGraphicSysMgr() {
    // No handler may reach the options through this manager's registration,
    // nor send to a deleted manager.
    if (itsIOptions != nullptr && vt::params::OptionsObject() == itsIOptions) vt::params::SetOptionsObject(nullptr);
    if (vt::params::GraphicSysMgrObject() == this) vt::params::SetGraphicSysMgrObject(nullptr);
    if (GetPVar() != nullptr && vt::params::ActiveSetupRecord() == GetPVar()) vt::params::SetActiveSetupRecord(nullptr);
    RtThread::CancelTimeout(kPollTimeoutId, this);
    RtThread::CancelTimeout(kStartUpTimeoutId, this);
    RtThread::CancelTimeout(kSecondTimeoutId, this);
    if (cUMSetup != nullptr) {
        RemoveItsISetup(cUMSetup);
        DeleteManagerPart(cUMSetup);
    }
    DeleteParts();
    DeleteMenus();
    if (cGraphic != nullptr) {
        LinkItsIGraphic(nullptr);
        delete cGraphic;
        cGraphic = nullptr;
    }
}

void CGraphicSysMgr::AllocateBlock(CSRAMMgr* store) {
    if (store == nullptr) store = GetSRAMMgr();
    std::uint8_t* data = nullptr;
    const std::int32_t found = store != nullptr ? store->AllocSRAMVar(kBlockKey, kBlockSize, &data) : -1;
    if (found < 0 || data == nullptr) {
        heapBlock = AllocateHeapBlock(kBlockSize, "TVarGraphicSysMgr");
        if (!heapBlock) heapBlock.reset(new std::uint8_t[kBlockSize]);
        data = heapBlock.get();
        std::memset(data, 0, kBlockSize);
    } else if (found == 1) {
        std::memset(data, 0, kBlockSize);
    }
    pVar = reinterpret_cast<TVarGraphicSysMgr*>(data);
    // A group number from a damaged image must never index the group tables.
    if (pVar->currentGroup >= TVarGraphicSysMgr::kGroups) pVar->currentGroup = 0;
    currentGroup.store(pVar->currentGroup, std::memory_order_release);
}

// ---- Operations of other threads ----------------------------------------------------

bool CGraphicSysMgr::ConfirmRestart() {
    restartResult = 0;
    return true;
}

// The setup lock is taken after the GUI lock (which the chart holds) and let go
// before the list is given the values.
CGraphicSysMgr::MessageSettings CGraphicSysMgr::ReadMessageSettings() {
    MessageSettings settings;
    IUserManagement* users = GetItsIUserManagement();
    std::uint32_t guard = 0;
    {
        auto lock = vt::params::LockSetup();
        const void* setup = GetPVar();
        guard = SetupListValue(setup, "SC_GUARD");
        settings.mergeDuplicates = SetupListValue(setup, "MSG_OPT") == 0;
        settings.logConfirmations = SetupListValue(setup, "MSG_CFRM") == 1;
        if (users == nullptr) settings.loginOption = vt::params::StagingUserTable().messageLogin;
    }
    if (users != nullptr) {
        TUserTable table{};
        users->CopyUserTable(table);
        settings.loginOption = table.messageLogin;
        settings.loginRequired = guard == kGuardRegulated && users->HasAdministrator();
    }
    return settings;
}

// Called by the main control manager while it links its parts; the manager's
// own thread does not run yet. The caller holds no setup or subsystem lock.
void CGraphicSysMgr::InitRelations() {
    GuiLockGuard lock;
    if (IMainSysMgr* main = GetItsIMainSysMgr()) {
        itsIOptions = main->GetItsIOptions();
        if (cGraphic != nullptr) cGraphic->StoreItsIOptions(itsIOptions);
        vt::params::SetOptionsObject(itsIOptions);
        if (cUMSetup != nullptr) {
            cUMSetup->SetMainSysMgr(main);
            cUMSetup->SetUserManagement(main->GetItsIUserManagement());
        }
    }
    if (IStorageSysMgr* storage = GetItsIStorageSysMgr()) {
        if (cUMSetup != nullptr) {
            cUMSetup->StoreItsIStorageSysMgr(storage);
            cUMSetup->StoreItsIConfigData(storage->GetItsIConfigData());
        }
        StoreItsIMemory(storage->GetItsIMemory());
    }
    if (IMeasurementSysMgr* measurement = GetItsIMeasurementSysMgr()) {
        StoreItsIMeasurement(measurement->GetItsIMeasurement());
        if (CDisplayDrv* driver = cGraphic != nullptr ? cGraphic->GetItsCDisplayDrv() : nullptr) {
            driver->StoreItsIIOCards(measurement->GetItsIIOCards());
            driver->SetBrightness(driver->GetBrightness());
        }
    }
}

std::uint8_t CGraphicSysMgr::ClearDisplayedData(std::uint16_t kind) {
    if (kind == 1 && cDispEvents != nullptr) cDispEvents->Clear(true, true);
    return kind == 0 || kind == 1 || kind == 10 ? 1 : 0;
}

void CGraphicSysMgr::ShowLoggedInUser(const char16_t* id, const char16_t* name) {
    autoLogoutTicks.store(0, std::memory_order_release);
    NoteUserLine(id != nullptr ? id : u"", name != nullptr ? name : u"");
}

void CGraphicSysMgr::ClearLoggedInUser() { NoteUserLine(u"", u""); }

// The graphic manager's thread holds the GUI lock while it takes the setup
// lock, so a caller that holds the setup lock must not wait for the GUI lock:
// its change goes to the manager's thread. Every drawing takes the line noted
// last, so the headers end with the user named last in either order.
void CGraphicSysMgr::NoteUserLine(const char16_t* id, const char16_t* name) {
    {
        std::lock_guard<std::mutex> hold(userLineLock);
        userLineId = id;
        userLineName = name;
    }
    if (GuiLock::Instance().HeldByMe() || !platform::HoldsLockAfterGui())
        ApplyUserLine();
    else
        SendTo(this, new (std::nothrow) evUserLineChanged());
}

// The device's 8-bit characters are the first 256 of its 16-bit ones.
void CGraphicSysMgr::ShowLoggedInUser(const char* id, const char* name) {
    auto widen = [](const char* text) {
        std::u16string wide;
        for (const char* c = text != nullptr ? text : ""; *c != '\0'; ++c)
            wide.push_back(static_cast<unsigned char>(*c));
        return wide;
    };
    ShowLoggedInUser(widen(id).c_str(), widen(name).c_str());
}

bool CGraphicSysMgr::SetVisualisationSoftKey(std::uint8_t index, std::uint32_t code, bool redraw) {
    GuiLockGuard lock;
    if (activeWindow == nullptr) return false;
    const bool set = activeWindow->SetSoftKey(index, static_cast<std::int32_t>(code), false, CBasicWindow::kFieldText,
                                              CBasicWindow::kFieldFill, false);
    if (redraw && GetGuiRoot() != nullptr) {
        activeWindow->Invalidate(activeWindow->Full);
        activeWindow->Draw();
    }
    return set;
}

void CGraphicSysMgr::ApplyUserLine() {
    GuiLockGuard lock;
    std::u16string id;
    std::u16string name;
    {
        std::lock_guard<std::mutex> hold(userLineLock);
        id = userLineId;
        name = userLineName;
    }
    if (id.empty())
        CBasicWindow::ClearUserLine();
    else
        CBasicWindow::SetUserLine(id.c_str(), name.c_str());
    // The keys of the screen in front show what the user's rights allow now
    // ("Login", "Logout", "Text").
    RefreshFrontSoftKeys();
}

void CGraphicSysMgr::AutoLogoutTick() {
    GuiLockGuard lock;
    IUserManagement* users = GetItsIUserManagement();
    const std::uint16_t limit = autoLogoutLimit.load(std::memory_order_acquire);
    if (users == nullptr || limit == 0 || !users->IsUserLoggedIn()) return;
    // While a setup-type menu is open the count stands still.
    if (setupOpen != 0 || umSetupOpen != 0 || calibrationOpen != 0) return;
    const std::uint16_t ticks = static_cast<std::uint16_t>(autoLogoutTicks.load(std::memory_order_acquire) + 1);
    if (ticks < limit) {
        autoLogoutTicks.store(ticks, std::memory_order_release);
        return;
    }
    autoLogoutTicks.store(0, std::memory_order_release);
    users->AutoLogout();
    CloseMainMenu();
}

bool CGraphicSysMgr::IsMediumPresent(std::uint32_t medium) const {
    if (medium != 1 && medium != 2) return false;
    return mediumPresent[medium].load(std::memory_order_acquire) != 0;
}

void CGraphicSysMgr::SetCurrentGroup(std::uint16_t group) {
    if (group >= TVarGraphicSysMgr::kGroups) return;
    pVar->currentGroup = group;
    currentGroup.store(group, std::memory_order_release);
}

// ---- Start and stop ---------------------------------------------------------------

void CGraphicSysMgr::PollGuiReady() {
    if (IsGuiReady()) SendTo(this, new (std::nothrow) evGuiStarted());
}

void CGraphicSysMgr::HoldSystemStart(bool hold) { systemStartHold.store(hold, std::memory_order_release); }

void CGraphicSysMgr::GetDefaultLayout(TWindowLayout& layout) const {
    layout = TWindowLayout{};
    layout.format = formatBlock;
}

void CGraphicSysMgr::GetTestModeLayout(TWindowLayout& layout) const {
    GetDefaultLayout(layout);
    layout.headerCount = 1;
    layout.clockIndex = -1;
    layout.userIndex = -1;
    layout.statusField = 0;
}

void CGraphicSysMgr::CreateScreens() {
    if (cGraphic != nullptr) cGraphic->Prepare();
    CreateDispMemory();
    CreateMenus();
    CreateParts();
    CreateUserWindows();
    WireParts();
    // The link hooks hand each screen's measurement link to its value boxes.
    LinkPartsValueBoxes();
    StartParts();
    if (GetItsIMainSysMgr() != nullptr) {
        SendToMain(new (std::nothrow) evGraphicReadyForStart());
    } else {
        SendTo(this, new (std::nothrow) evGraphicStart());
    }
}

void CGraphicSysMgr::WireParts() {
    GuiLockGuard lock;
    // Its menu window comes with the menus.
    if (cUMSetup != nullptr) cUMSetup->SetGraphicSysMgr(this);
    WireMenus();
    if (cMessages != nullptr) LinkItsIMessages(cMessages);
    CDispBasicWindow* const displays[] = {cDispDigital, cDispBargraph, cDispInstrument};
    for (CDispBasicWindow* display : displays)
        if (display != nullptr) display->SetOwner(this);
    if (cTestMode != nullptr) cTestMode->SetOwner(this);
    if (cProgressDlg != nullptr) LinkItsIProgressDlg(cProgressDlg);
    WireMediaParts();
    // The display base's class data: who changes the group, the copy flag and
    // the format of the texts.
    partsWired = true;
    CDispBasicWindow::SetGroupChanger(this);
    CDispBasicWindow::SetCopyFlagQuery(copyFlagQuery);
    CDispBasicWindow::SetFormatBlock(formatBlock);
    if (IMainSysMgr* main = GetItsIMainSysMgr()) {
        if (IClock* clock = main->GetItsIClock()) {
            for (CDispBasicWindow* display : displays)
                if (display != nullptr) display->StoreItsIClock(clock);
            if (cMessages != nullptr) cMessages->SetClock(clock);
        }
        IUserManagement* users = main->GetItsIUserManagement();
        CBasicWindow::SetUserManagement(users);
        if (cMessages != nullptr) cMessages->SetUserManagement(users);
    }
    if (IMeasurementSysMgr* measurementManager = GetItsIMeasurementSysMgr()) {
        IMeasurement* measurement = measurementManager->GetItsIMeasurement();
        if (cMessages != nullptr) cMessages->SetMeasurement(measurement);
        for (CDispBasicWindow* display : displays)
            if (display != nullptr) display->SetMeasurement(measurement);
    }
    WireChartsAndLists();
    WireUserWindows();
    WireScreenServices();
    LinkScreensClock();
    SetGuiRootEndHook(&CGraphicSysMgr::DetachFromEndingToolkit, this);
}

// In the order the parts were made responsible for: the message list first,
// the displays, the progress dialog last. Windows still in the toolkit's tree
// leave it first (under the GUI lock: the toolkit may be drawing).
void CGraphicSysMgr::DeleteParts() {
    GuiLockGuard lock;
    SetGuiRootEndHook(nullptr, nullptr);
    DetachWindows();
    activeWindow = nullptr;
    shownWindow = nullptr;
    if (partsWired) {
        // No screen may call a deleted manager.
        CDispBasicWindow::SetGroupChanger(nullptr);
        CDispBasicWindow::SetCopyFlagQuery(nullptr);
        CBasicWindow::SetUserManagement(nullptr);
        partsWired = false;
    }
    DeleteChartsAndLists();
    DeleteUserWindows();
    DeleteScreenServices();
    DeleteManagerPart(cMessages);
    DeleteManagerPart(cDispDigital);
    DeleteManagerPart(cDispBargraph);
    DeleteManagerPart(cDispInstrument);
    DeleteManagerPart(cTestMode);
    if (cFirmwareUpdate != nullptr) cFirmwareUpdate->SetGraphicSysMgr(nullptr);
    DeleteManagerPart(cFirmwareUpdate);
    DeleteMediaParts();
    DeleteManagerPart(cProgressDlg);
}

void CGraphicSysMgr::DetachFromEndingToolkit(void* manager) { static_cast<CGraphicSysMgr*>(manager)->DetachWindows(); }

void CGraphicSysMgr::DetachWindows() {
    GuiThing* const windows[] = {cMessages, cDispDigital, cDispBargraph,  cDispInstrument,
                                 cTestMode, cProgressDlg, cFirmwareUpdate};
    for (GuiThing* window : windows)
        if (window != nullptr && window->Parent() != nullptr) window->Parent()->Remove(window, false);
    DetachMenus();
    DetachMediaParts();
    DetachChartsAndLists();
    DetachUserWindows();
    DetachScreenServices();
}

ISetup* CGraphicSysMgr::GetSetup(std::uint16_t kind) const {
    return kind == 0 ? cSetup : kind == 1 ? cUMSetup : nullptr;
}

CDispBasicWindow* CGraphicSysMgr::DisplayOfScreen(std::uint32_t screenNumber) const {
    switch (screenNumber) {
        case kScreenDigital:
            return cDispDigital;
        case kScreenBargraph:
            return cDispBargraph;
        case kScreenInstrument:
            return cDispInstrument;
        default:
            return ChartOrEventsOfScreen(screenNumber);
    }
}

void CGraphicSysMgr::EnterOperation() {
    if (cMessages != nullptr) {
        const MessageSettings settings = ReadMessageSettings();
        cMessages->Start(settings.loginRequired, settings.loginOption, settings.mergeDuplicates,
                         settings.logConfirmations);
    }
    // The first display after the start is the one remembered for the group.
    ReturnToLastVisualisation(false);
    CloseStartUpScreen();
    systemStarted.store(1, std::memory_order_release);
    EnterRunning();
}

// A close that found no room in the toolkit's queue is tried again at each
// second of Running: the screen must not stay up for good.
void CGraphicSysMgr::CloseStartUpScreen() {
    if (CStartUpScreen* screen = LiveStartUpScreen(); screen != nullptr && screen->Close()) cStartUpScreen = nullptr;
}

// A toolkit that ended has deleted its windows, the start-up screen with them
// (it unregisters under the GUI lock, which the chart holds).
CStartUpScreen* CGraphicSysMgr::LiveStartUpScreen() {
    if (cStartUpScreen != nullptr && GetGuiRoot() == nullptr) cStartUpScreen = nullptr;
    return cStartUpScreen;
}

void CGraphicSysMgr::CreateStartUpScreen() {
    GuiPresentationManager* root = GetGuiRoot();
    auto* options = dynamic_cast<COptions*>(itsIOptions);
    if (root == nullptr || options == nullptr) return;
    std::uint8_t header[16] = {};
    std::int16_t x = 0;
    std::int16_t y = 0;
    const std::uint8_t hasLogo = options->GetLogoPlacement(800, 480, header, &x, &y) ? 1 : 0;
    startUpLogo.Flags = header[0];
    startUpLogo.BitsPerPixel = header[1];
    std::memcpy(&startUpLogo.Width, header + 2, 2);
    std::memcpy(&startUpLogo.Height, header + 4, 2);
    std::memcpy(&startUpLogo.TransparentColor, header + 8, 4);
    // The identity leaves the pixels to the screens: ours, packed to match.
    const bool logoFits = startUpLogo.Width == StartUpLogoWidth && startUpLogo.Height == StartUpLogoHeight;
    startUpLogo.Data = const_cast<std::uint8_t*>(StartUpLogoPackets);
    auto* screen = TaggedNewObject<CStartUpScreen>(
        "cStartUpScreen", 1, std::int16_t{0}, std::int16_t{0}, std::uint16_t{800}, std::uint16_t{480},
        options->GetDeviceTypeName(), options->GetProductName(), options->GetFirmwareId(),
        options->GetFirmwareVersion(), static_cast<std::uint8_t>(hasLogo && logoFits ? 1 : 0), &startUpLogo, x, y,
        static_cast<std::int32_t>(startUpKind), static_cast<RtThread*>(nullptr));
    if (screen == nullptr) return;
    cStartUpScreen = screen;
    root->Add(screen, true);
}

void CGraphicSysMgr::ShowScreen(GuiThing* window, std::uint32_t screenNumber) {
    GuiPresentationManager* root = GetGuiRoot();
    if (root == nullptr || window == nullptr) return;
    GuiLockGuard lock;
    if (shownWindow == nullptr) {
        root->Add(window, false);
        root->GiveFocus(window);
    } else if (window == shownWindow) {
        if (window->Parent() == nullptr)
            root->Add(window, false);
        else
            root->GiveFocus(window);
        window->Invalidate(window->Client);
        window->Draw();
    } else {
        root->Add(window, false);
        if (shownWindow->Parent() == root) root->Remove(shownWindow, false);
        root->GiveFocus(window);
        window->Invalidate(window->Client);
        window->Draw();
    }
    KeepMessagesInFront(window);
    CloseOpenMenus();
    pVar->screenNumber = screenNumber;
    shownWindow = window;
}

// The setup, user-management and calibration menus close through their
// controllers (which end their holds on the working copies as the menus
// close), an open main menu by its own close; the flags clear in any case.
void CGraphicSysMgr::CloseOpenMenus() {
    if (setupOpen != 0) CloseSetupMenu();
    if (umSetupOpen != 0 && cUMSetup != nullptr) cUMSetup->CloseMenu();
    if (calibrationOpen != 0) HideCalibration();
    CloseMainMenusAtOnce();
    setupOpen = 0;
    umSetupOpen = 0;
    calibrationOpen = 0;
    mainMenuOpen = 0;
}

// A message that arrived meanwhile (a medium pulled while a menu closes)
// keeps the front and the keys: the window comes behind it and takes them
// back once the message is confirmed. Not while the list has lent the focus
// to its login.
void CGraphicSysMgr::KeepMessagesInFront(GuiThing* window) {
    GuiPresentationManager* root = GetGuiRoot();
    if (root == nullptr || cMessages == nullptr || window == cMessages || cMessages->Parent() != root || IsFocusHeld())
        return;
    root->RaiseChild(cMessages, true);
    root->GiveFocus(cMessages);
}

void CGraphicSysMgr::StopOperation() {
    StopUpdates();
    SendTo(this, new (std::nothrow) evGraphicStopped());
}

void CGraphicSysMgr::StopUpdates() {
    if (CDispBasicWindow* display = DisplayOfScreen(pVar->screenNumber))
        SendTo(display, new (std::nothrow) evStopUpdate());
    else
        StopLogUpdates();
}

void CGraphicSysMgr::ReportStopped() { SendToMain(new (std::nothrow) evGraphicStopped()); }

void CGraphicSysMgr::EnterStartingUp() {
    startRequested = 0;
    CreateStartUpScreen();
    RtThread::ScheduleTimeout(kPollMs, kStartUpTimeoutId, this);
    leafState.store(kStartingUp, std::memory_order_release);
}

void CGraphicSysMgr::EnterRunning() {
    leafState.store(kRunning, std::memory_order_release);
    // Running is also entered again from itself (a user-table commit, a
    // restart): the tick is re-armed, never added to (the framework has room
    // for only 100 timeouts in all).
    RtThread::CancelTimeout(kSecondTimeoutId, this);
    RtThread::ScheduleTimeout(cyclePeriod, kSecondTimeoutId, this);
    if (testModeActive.load(std::memory_order_acquire) != 0) {
        runningSubState.store(kTestMode, std::memory_order_release);
        FocusWindow(cTestMode);
    } else if (progressActive.load(std::memory_order_acquire) != 0) {
        runningSubState.store(kProgress, std::memory_order_release);
        FocusWindow(cProgressDlg);
    } else if (messageActive.load(std::memory_order_acquire) != 0) {
        runningSubState.store(kMessage, std::memory_order_release);
        if (focusHeld.load(std::memory_order_acquire) == 0) FocusWindow(cMessages);
    } else {
        runningSubState.store(kNormal, std::memory_order_release);
    }
}

// While a message or the progress dialog is in front the manager serves no
// requests; which of them is in front follows these four events. Entering
// Message or Progress moves no focus: the list and the dialog show
// themselves.
int CGraphicSysMgr::DispatchFront(std::int16_t eventId) {
    const auto sub = static_cast<State>(GetRunningSubState());
    if (eventId == evSetTestModeOn::kId) {
        if (sub == kTestMode) return 0;
        SetTestMode(1);
        runningSubState.store(kTestMode, std::memory_order_release);
        return 1;
    }
    if (eventId == evSetTestModeOff::kId) {
        if (sub != kTestMode) return 0;
        SetTestMode(0);
        runningSubState.store(kNormal, std::memory_order_release);
        return 1;
    }
    if (eventId == evMessageShow::kId) {
        if (sub == kMessage || sub == kTestMode) return 0;
        messageActive.store(1, std::memory_order_release);
        if (sub == kNormal) runningSubState.store(kMessage, std::memory_order_release);
        return 1;
    }
    if (eventId == evMessageHide::kId) {
        messageActive.store(0, std::memory_order_release);
        if (sub == kMessage) {
            runningSubState.store(kNormal, std::memory_order_release);
            ReturnToLastWindow();
        }
        return 1;
    }
    if (eventId == evGraphicProgressDlgShow::kId) {
        if (sub != kNormal) return 0;  // also in the test mode: no flag changes
        progressActive.store(1, std::memory_order_release);
        runningSubState.store(kProgress, std::memory_order_release);
        return 1;
    }
    if (eventId == evGraphicProgressDlgHide::kId) {
        if (sub == kNormal) return 0;
        progressActive.store(0, std::memory_order_release);
        if (sub == kProgress) runningSubState.store(kNormal, std::memory_order_release);
        return 1;
    }
    return 0;
}

RtReactive* CGraphicSysMgr::GetTestMode() { return cTestMode; }

void CGraphicSysMgr::SetTestMode(std::uint8_t on) {
    GuiLockGuard lock;
    testModeActive.store(on != 0 ? 1 : 0, std::memory_order_release);
    GuiPresentationManager* root = GetGuiRoot();
    if (on != 0) {
        SendTo(cMessages, new (std::nothrow) evSetTestModeOn());
        SendTo(cTestMode, new (std::nothrow) evStartUpdate());
        if (root != nullptr && cTestMode != nullptr) {
            root->Add(cTestMode, true);
            root->GiveFocus(cTestMode);
        }
        return;
    }
    SendTo(cTestMode, new (std::nothrow) evStopUpdate());
    SendTo(cMessages, new (std::nothrow) evSetTestModeOff());
    if (root != nullptr && cTestMode != nullptr && cTestMode->Parent() == root) root->Remove(cTestMode, true);
    ReturnToLastWindow();
}

// A dialog that closed without handing the focus on leaves nothing in front
// to take the keys: the last screen comes back.
void CGraphicSysMgr::OnPeriodicTick() {
    GuiPresentationManager* root = GetGuiRoot();
    if (root != nullptr && root->GetInputThing() == nullptr) ReturnToLastWindow();
    RefreshMediumLevels();
}

// Only when something holds the focus and it is not the window or inside it.
void CGraphicSysMgr::FocusWindow(GuiThing* window) {
    GuiPresentationManager* root = GetGuiRoot();
    if (root == nullptr || window == nullptr) return;
    GuiThing* thing = root->GetInputThing();
    if (thing == nullptr) return;
    while (thing != nullptr && thing != window) thing = thing->Parent();
    if (thing == nullptr) root->GiveFocus(window);
}

// ---- Media -----------------------------------------------------------------------

void CGraphicSysMgr::OnMediumRecognized(std::uint32_t medium) {
    if (medium != 1 && medium != 2) return;
    mediumPresent[medium].store(1, std::memory_order_release);
    if (medium == 1)
        CBasicWindow::SetSDPresent(true);
    else
        CBasicWindow::SetUSBPresent(true);
    OpenMediumPage(medium);
    RefreshFrontSoftKeys();
}

void CGraphicSysMgr::OnMediumRemoved(std::uint32_t medium) {
    if (medium != 1 && medium != 2) return;
    mediumPresent[medium].store(0, std::memory_order_release);
    if (medium == 1)
        CBasicWindow::SetSDPresent(false);
    else
        CBasicWindow::SetUSBPresent(false);
    LeaveMediumPage();
    RefreshFrontSoftKeys();
}

// ---- State chart ------------------------------------------------------------------

bool CGraphicSysMgr::StartBehaviour() {
    if (!RtReactive::StartBehaviour()) return false;
    Start(true);
    return true;
}

void CGraphicSysMgr::EnterDefaultState() {
    leafState.store(kRestarting, std::memory_order_release);
    regionBState.store(kMediumWatch, std::memory_order_release);
    IncrementNullTransitions();
}

int CGraphicSysMgr::DispatchEvent(std::int16_t eventId) {
    GuiLockGuard lock;
    if (eventId == evUserLineChanged::kId) {
        ApplyUserLine();
        return 1;
    }
    // Region B sees every event, also one that region A took.
    const int takenByA = DispatchRegionA(eventId);
    const int takenByB = DispatchRegionB(eventId);
    return takenByA != 0 || takenByB != 0 ? 1 : 0;
}

int CGraphicSysMgr::DispatchRegionA(std::int16_t eventId) {
    const auto state = static_cast<State>(GetState());
    if (eventId == evGraphicStart::kId && (state == kRestarting || state == kWaitingForToolkit)) {
        // A start that comes before the toolkit runs would otherwise be lost
        // and the main control manager would wait for the start-up for good.
        startRequested = 1;
        return 1;
    }
    switch (state) {
        case kRestarting:
            if (eventId != kRtNullEventId) return 0;
            DecrementNullTransitions();
            RtThread::ScheduleTimeout(kPollMs, kPollTimeoutId, this);
            leafState.store(kWaitingForToolkit, std::memory_order_release);
            return 1;
        case kWaitingForToolkit:
            if (IsOwnTimeout(eventId, kPollTimeoutId)) {
                RtThread::CancelTimeout(kPollTimeoutId, this);
                PollGuiReady();
                RtThread::ScheduleTimeout(kPollMs, kPollTimeoutId, this);
                return 1;
            }
            if (eventId != evGuiStarted::kId) return 0;
            RtThread::CancelTimeout(kPollTimeoutId, this);
            CreateScreens();
            ApplySetup(false);
            leafState.store(kWaitingForStart, std::memory_order_release);
            if (startRequested != 0) EnterStartingUp();
            return 1;
        case kWaitingForStart:
            if (eventId != evGraphicStart::kId) return 0;
            EnterStartingUp();
            return 1;
        case kStartingUp:
            if (eventId == evMessageShow::kId) {
                messageActive.store(1, std::memory_order_release);
            } else if (eventId == evSystemStarted::kId && !systemStartHold.load(std::memory_order_acquire)) {
                RtThread::CancelTimeout(kStartUpTimeoutId, this);
                EnterOperation();
                return 1;
            } else if (eventId == evSystemStarted::kId) {
                systemStartHeld = 1;
                return 1;
            } else if (systemStartHeld != 0 && IsOwnTimeout(eventId, kStartUpTimeoutId) &&
                       !systemStartHold.load(std::memory_order_acquire)) {
                systemStartHeld = 0;
                RtThread::CancelTimeout(kStartUpTimeoutId, this);
                EnterOperation();
                return 1;
            } else if (eventId != evGraphicStartUpNextStep::kId && !IsOwnTimeout(eventId, kStartUpTimeoutId)) {
                return 0;
            }
            if (eventId == evGraphicStartUpNextStep::kId)
                if (CStartUpScreen* screen = LiveStartUpScreen()) screen->NextStep();
            RtThread::CancelTimeout(kStartUpTimeoutId, this);
            RtThread::ScheduleTimeout(kPollMs, kStartUpTimeoutId, this);
            return 1;
        case kRunning:
            if (int r = DispatchChartsAndLists(eventId); r != kNotHandled) return r;
            if (int r = DispatchScreenServices(eventId); r != kNotHandled) return r;
            if (DispatchFront(eventId) != 0) return 1;
            if (GetRunningSubState() == kNormal && DispatchNormal(eventId) != 0) return 1;
            if (IsOwnTimeout(eventId, kSecondTimeoutId)) {
                CloseStartUpScreen();
                // After the orderly shutdown began the tick ends.
                if (!IsShutdownPending()) return 1;
                OnPeriodicTick();
                EnterRunning();
                return 1;
            }
            if (eventId == evGraphicRestart::kId) {
                ApplySetup(true);
                EnterRunning();
                return 1;
            }
            if (eventId == evFirmwareupdate::kId) {
                RtThread::CancelTimeout(kSecondTimeoutId, this);
                runningSubState.store(kNoState, std::memory_order_release);
                leafState.store(kFirmwareUpdate, std::memory_order_release);
                StartFirmwareUpdate();
                return 1;
            }
            if (eventId == evUsersChanged::kId) {
                RefreshUserState();
                EnterRunning();
                return 1;
            }
            if (eventId != evGraphicStop::kId) return 0;
            RtThread::CancelTimeout(kSecondTimeoutId, this);
            runningSubState.store(kNoState, std::memory_order_release);
            leafState.store(kStopping, std::memory_order_release);
            StopOperation();
            return 1;
        case kStopping:
            if (eventId == evMessageShow::kId) {
                messageActive.store(1, std::memory_order_release);
                return 1;
            }
            if (eventId != evGraphicStopped::kId) return 0;
            ReportStopped();
            EnterRunning();
            return 1;
        default:
            return 0;
    }
}

int CGraphicSysMgr::DispatchRegionB(std::int16_t eventId) {
    if (GetRegionBState() != kMediumWatch) return 0;
    RtEvent* event = GetCurrentEvent();
    if (eventId == evExtMediumRecognized::kId && event != nullptr) {
        OnMediumRecognized(static_cast<evExtMediumRecognized*>(event)->medium);
        return 1;
    }
    if (eventId == evExtMediumRemoved::kId && event != nullptr) {
        OnMediumRemoved(static_cast<evExtMediumRemoved*>(event)->medium);
        return 1;
    }
    return 0;
}

bool CGraphicSysMgr::IsOwnTimeout(std::int16_t eventId, std::uint16_t timeoutId) const {
    if (eventId != kRtTimeoutEventId) return false;
    const auto* timeout = dynamic_cast<const RtTimeout*>(GetCurrentEvent());
    return timeout != nullptr && timeout->GetTimeoutId() == timeoutId;
}

void CGraphicSysMgr::SendTo(RtReactive* target, RtEvent* event) {
    if (event == nullptr) return;
    if (target == nullptr || !target->GenerateDefaultEvent(event)) delete event;
}

void CGraphicSysMgr::SendToMain(RtEvent* event) {
    IMainSysMgr* main = GetItsIMainSysMgr();
    SendTo(main != nullptr ? static_cast<RtReactive*>(main) : nullptr, event);
}
