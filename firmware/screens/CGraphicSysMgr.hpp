#pragma once
// The graphic subsystem manager: the active object that owns the device GUI.
// It waits for the toolkit to run, creates the screens, follows the main
// control manager's start steps, stop and restart, and watches the SD card
// and the USB stick.
//
// Its chart runs on its own thread "thrCGraphicSysMgr", one event at a time,
// under the GUI lock. The main control manager and service threads call the
// interface operations on their own threads: the simple ones read or write
// single atomic values and take no lock, so they may be called while the
// caller holds the setup lock.
//
// The screens, dialogs and menus come with their own work; until a part
// exists every step that would reach it is skipped. The parts that exist are
// the measured-value screens (digital values, bar graphs, instruments, the
// three charts), the event list, the log list, the signal analysis, the
// search result screens, the progress dialog and the message list: reactive
// objects of the framework main thread whose windows the manager puts into
// the toolkit's tree; the memory view and the search engine beside them.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "firmware/core/IGraphicSysMgr.hpp"
#include "firmware/screens/IChangeGroup.hpp"
#include "firmware/screens/IChartScreenHost.hpp"
#include "firmware/screens/TVarGraphicSysMgr.hpp"
#include "firmware/screens/TWindowLayout.hpp"
#include "firmware/users/IUserDialogs.hpp"
#include "framework/rtthread.hpp"
#include "gui-toolkit/GuiBitmap.hpp"

class CBasicWindow;
class CDispAnalysisSearchResults;
class CDispBargraph;
class CDispSignalAnalysis;
class CDispBasicWindow;
class CDispCircularChart;
class CDispCurves;
class CDispDigital;
class CDispEvents;
class CDispInstrument;
class CDispLog;
class CDispMemory;
class CDispSearchResults;
class CDispSignalAnalysis;
class CDispWaterfall;
class CDispWindowHD;
class CDeleteMemory;
class CDigitalIOTest;
class CDisplayTest;
class CEditContrast;
class CExtMediumCtrl;
class CSearchEngine;
class CGraphic;
class CMessages;
class CProgressDlg;
class CUMSetup;
class ISetup;
class CSRAMMgr;
class CStartUpScreen;
class CTestMode;
class CFirmwareUpdate;
class GuiThing;
class IClock;
class IConfigData;
class IHelpMenu;
class IFormelParser;
class IMeasurement;
class IOptions;
class IStorageSysMgr;
class IUserManagement;
class SetupRecordAccess;

// Deletes a part of the manager and clears the member. A reactive part runs
// on its own thread (mostly the framework main thread), not on the thread
// that deletes it: what is still queued for it is cancelled first, so
// nothing reaches it once it is gone.
template <class Part>
void DeleteManagerPart(Part*& part) {
    if (part == nullptr) return;
    if constexpr (std::is_base_of_v<RtReactive, Part>) {
        RtReactive* reactive = part;
        if (RtThread* thread = reactive->GetThread()) thread->CancelEvents(reactive);
    }
    delete part;
    part = nullptr;
}

class CGraphicSysMgr : public RtThread, public IGraphicSysMgr, public IChangeGroup, public IChartScreenHost {
public:
    static constexpr std::uint32_t kBlockKey = TVarGraphicSysMgr::kKey;
    static constexpr std::uint32_t kBlockSize = sizeof(TVarGraphicSysMgr);
    static constexpr std::uint32_t kPollMs = 4;  // fires at the next framework tick
    static constexpr std::uint16_t kPollTimeoutId = 1;
    static constexpr std::uint16_t kStartUpTimeoutId = 2;
    static constexpr std::uint16_t kSecondTimeoutId = 3;
    static constexpr std::uint32_t kMediumCount = 3;  // index 1 SD card, 2 USB stick
    // Screen numbers that ShowScreen stores and StopUpdates reads.
    static constexpr std::uint32_t kScreenNone = 0, kScreenCurves = 1, kScreenCurvesZones = 2, kScreenDigital = 3,
                                   kScreenBargraph = 4, kScreenEvents = 5, kScreenSignalAnalysis = 7,
                                   kScreenBrightness = 11, kScreenDisplayTest = 13, kScreenLog = 16,
                                   kScreenSearchResults = 17, kScreenWaterfall = 18, kScreenWaterfallZones = 19,
                                   kScreenInstrument = 20, kScreenCircularChart = 21, kScreenLogin = 23,
                                   kScreenChangePassword = 24, kScreenAnalysisSearchResults = 25;
    // Display modes of the per-group memory (a numbering of their own).
    enum DisplayMode : std::uint32_t {
        kModeNone = 0,
        kModeCurves = 1,
        kModeCurvesZones = 2,
        kModeDigital = 3,
        kModeBargraph = 4,
        kModeEvents = 5,
        kModeWaterfall = 6,
        kModeWaterfallZones = 7,
        kModeInstrument = 8,
        kModeCircularChart = 9,
    };
    static constexpr std::uint16_t kMainMenus = 3;  // 0 main menu, 1 operating menu, 2 context menu
    static constexpr std::uint16_t kUserIdUnits = 8;
    // Where the message list and the progress dialog are placed.
    static constexpr std::int16_t kMessagesX = 10, kMessagesY = 30, kMessagesWidth = 672, kMessagesHeight = 360;
    static constexpr std::uint16_t kMessagesStyle = 16;
    static constexpr std::uint16_t kProgressWidth = 580, kProgressStyle = 2;
    static constexpr std::uint16_t kScreenStyle = 1;

    // Leaf states of region A and the one state of region B.
    enum State : std::uint32_t {
        kNoState = 0,
        kStopping = 3,
        kWaitingForStart = 4,
        kWaitingForToolkit = 5,
        kStartingUp = 6,
        kRestarting = 7,
        kRunning = 8,
        kNormal = 10,  // Running's sub-states
        kTestMode = 11,
        kProgress = 13,
        kMessage = 15,
        kFirmwareUpdate = 16,
        kMediumWatch = 19,
    };

    // startUpKind: the main control manager passes 3; it goes to the start-up
    // screen. store: the persistent store of the blocks (null: the
    // process's). startGuiTaskThread false starts only the GUI task's state
    // machine, whose queue the owner then dispatches (tests).
    CGraphicSysMgr(std::uint32_t startUpKind, std::uint8_t ownerFlag, CSRAMMgr* store = nullptr,
                   bool startGuiTaskThread = true);
    ~CGraphicSysMgr() override;
    CGraphicSysMgr(const CGraphicSysMgr&) = delete;
    CGraphicSysMgr& operator=(const CGraphicSysMgr&) = delete;

    // ISysMgr slots, each taken by the operation of this manager.
    bool CheckRestartResult() override { return ConfirmRestart(); }
    void Init(std::uint8_t restart) override { ApplySetup(restart != 0); }
    void OnRestartCount(std::uint16_t) override {}
    void InitRelations() override;
    void SystemStarted() override {}
    void StartWaiting() override { EnterOperation(); }
    void ClearWaiting() override { StopOperation(); }

    // Clears the restart-check word; any thread, no lock.
    bool ConfirmRestart();
    // The setup hand-over to the screens, on the manager's thread: the
    // display base's data from the applied setup record, the channels for
    // the signal analysis, the user state, the message list, the refresh of
    // every screen. A restart (true) also applies the user settings, waits
    // 100 ms with no lock held, returns to the last display, reports a
    // changed setup and takes refillCurves from the storage manager.
    void ApplySetup(bool restart);
    // The firmware has started: the message list starts with its settings,
    // the start-up screen goes and Running begins with its one-second tick.
    void EnterOperation();
    // Before a restart: the shown display stops its updates; the manager then
    // sends itself evGraphicStopped, which Stopping answers.
    void StopOperation();

    // The message list's four settings as the setup and the user management
    // give them now.
    struct MessageSettings {
        bool loginRequired = false;     // SC_GUARD 2 and an administrator exists
        std::uint32_t loginOption = 0;  // UM_MSG_LGIN
        bool mergeDuplicates = false;   // MSG_OPT 0
        bool logConfirmations = false;  // MSG_CFRM 1
    };
    MessageSettings ReadMessageSettings();

    // IChangeGroup: another signal group (the keys call it on the framework
    // main thread with skipEventList true; takes the GUI lock). A group of 10
    // or more asks for the next active group after the current one. An
    // inactive group, or no other active one, changes and shows nothing;
    // otherwise the group's remembered display comes to the front.
    void ChangeGroup(std::uint16_t group, bool skipEventList) override;
    // "Change group" of the main menus (the framework main thread, under the
    // menu's setup lock): the change runs on the manager's own thread as
    // evChangeGroup does, so the group's display (the event list included,
    // as the menus pass flag 0) comes once the menu has let its locks go.
    void SelectGroup(std::uint16_t group, std::uint8_t flag) override;

    // ---- Setup hand-over -------------------------------------------------------
    enum class ChannelKind : std::uint8_t { Analog, Digital, Math };
    static constexpr std::size_t kTextUnits = 32;
    // What a channel shows and with which units, as the setup says.
    struct ChannelTextValues {
        bool showsValue = false;
        bool showsCounters = false;
        char16_t unit[kTextUnits] = {};
        char16_t counterUnit[kTextUnits] = {};
    };
    static ChannelTextValues ChannelTexts(ChannelKind kind, const SetupRecordAccess& setup, std::uint16_t channel);
    // A channel offered to the signal analysis.
    struct AnalysisChannel {
        std::uint8_t channel = 0;  // within its kind
        std::uint32_t kind = 0;    // 0 analog, 1 digital, 2 numeric maths, 3 other maths
        char16_t name[kTextUnits] = {};
        char16_t unit[kTextUnits] = {};
        std::uint8_t decimals = 0;
        bool duration = false;
        bool showsCounters = false;
        char16_t counterUnit[kTextUnits] = {};
        bool showsValue = false;
    };
    // The channels the last hand-over offers; as many as it counted.
    const std::vector<AnalysisChannel>& GetAnalysisChannels() const { return analysisChannels; }
    // Sizes the signal-analysis screen's list and offers it every channel.
    void OfferAnalysisChannels(CDispSignalAnalysis& screen) const;
    // The message list's options and the automatic-logout limit.
    void ApplyUserSettings();
    // The user management's state in the window base and the headers: whether
    // it is active, the automatic-logout limit and the logged-in user.
    void HandUserStateOver();
    // The waits of a restart (DelayMs by default; tests count them).
    using DelayFunction = std::uint32_t (*)(std::uint32_t ms);
    void SetDelayFunction(DelayFunction function);
    static constexpr std::uint32_t kRestartWaitMs = 100;
    // The curves reload their histories from the memory when set.
    std::uint8_t GetRefillCurves() const { return refillCurves.load(std::memory_order_acquire); }
    void SetRefillCurves(std::uint8_t value) { refillCurves.store(value, std::memory_order_release); }

    // ---- Navigation (the manager's thread, or the keys' group change) ----------
    void ShowDispCurves(bool zones);
    void ShowDispDigital();
    void ShowDispBargraph();
    void ShowDispEvents();
    void ShowDispWaterfall(bool zones);
    void ShowDispInstrument();
    void ShowDispCircularChart();
    void ShowHistory(std::uint64_t time, std::uint8_t flag);
    void ShowNextDisplayType();
    // Menu 0..2 at a node of its module named entry (null or unknown: its root).
    void ShowMainMenu(std::uint16_t menu, const char* entry);
    // inFront false: the menu waits behind every other window, without the focus.
    void ShowMainMenuAt(std::uint16_t menu, const void* node, bool inFront = true);
    static const void* MainMenuNode(std::uint16_t menu, const char* entry);
    void OpenUserManagementSettings();
    void OpenSetupSettings(std::int32_t accessLevel);
    void StartExtMediumJob(std::uint32_t kind, std::uint32_t medium, std::uint64_t from, std::uint64_t to);
    void ReturnToLastVisualisation(bool skipEventList);
    void ReturnToLastWindow();
    void RaiseWindow(GuiThing* window);
    // A message that arrived meanwhile keeps the front and the keys over a
    // window that comes forward (raising rotates the windows behind it up too).
    void KeepMessagesInFront(GuiThing* window);
    void SetHistoryMode(bool on, std::uint64_t time, std::uint8_t flag);
    void SetGroupDisplayMode(std::uint32_t mode);
    std::uint32_t GetGroupDisplayMode(bool skipEventList) const;
    void ExecuteSoftKeyFunction(std::int32_t code);
    void SetScreenUpdateInterval(std::uint32_t milliseconds);
    bool IsHistoryMode() const { return historyMode != 0; }
    std::uint64_t GetHistoryTime() const { return historyTime; }
    std::uint8_t GetHistoryFlag() const { return historyFlag; }
    std::uint32_t GetHistoryDisplayMode(std::uint16_t group) const {
        return group < TVarGraphicSysMgr::kGroups ? historyDisplayMode[group] : 0;
    }
    bool IsMainMenuOpen() const { return mainMenuOpen != 0; }
    void SetMainMenuOpen(bool open) { mainMenuOpen = open ? 1 : 0; }
    std::uint16_t GetCurrentMainMenu() const { return currentMainMenu; }
    // The three main menus, each a reactive menu with its window; the first
    // free entry takes a menu, a forget clears every entry that holds it.
    template <class Menu>
    void RegisterMainMenu(Menu* menu) {
        RegisterMainMenu(static_cast<RtReactive*>(menu), static_cast<CBasicWindow*>(menu));
    }
    template <class Menu>
    void ForgetMainMenu(Menu* menu) {
        ForgetMainMenu(static_cast<RtReactive*>(menu));
    }
    void RegisterMainMenu(RtReactive* menu, CBasicWindow* window);
    void ForgetMainMenu(RtReactive* menu);
    RtReactive* GetMainMenu(std::uint16_t index) const { return index < kMainMenus ? mainMenus[index].menu : nullptr; }

    // ---- Services -------------------------------------------------------------
    // The texts of every screen and menu in the language of a LANGUAGE code
    // (English for a code outside the list), then the setup saved without
    // the progress dialog.
    void ApplyLanguage(std::uint16_t code);
    // The setup saved with the progress dialog, which is hidden again; the
    // measurement manager told; the group's display shown again.
    void ApplyLimitsChanged();
    // The user settings again, whether a login is possible, the soft keys.
    void RefreshUserState();
    void UpdateDisplaySoftKeys();
    // The SD card's and USB stick's fill levels in every header (-1 without
    // the memory).
    void RefreshMediumLevels();

    // The device goes down for a firmware update behind a window saying so:
    // start mode 2, then the main control manager shuts down. Every later
    // display request is ignored.
    void StartFirmwareUpdate();
    CFirmwareUpdate* GetFirmwareUpdate() const { return cFirmwareUpdate; }
    void ForgetFirmwareUpdate(CFirmwareUpdate* window) {
        if (cFirmwareUpdate == window) cFirmwareUpdate = nullptr;
    }
    static constexpr std::uint32_t kFirmwareUpdateWaitMs = 50;

    // ---- User dialogs (each takes its own copy of the user ID) ------------------
    void ShowLogin(const char16_t* userId);
    void ShowLogout(const char16_t* userId);
    void ShowChangePassword(const char16_t* userId, std::uint8_t a, std::uint8_t b, std::uint8_t c);
    const char16_t* GetDialogUserId() const { return dialogUserId; }
    std::uint8_t GetLoginMode() const { return loginMode; }
    const std::uint8_t* GetChangePasswordArgs() const { return changePasswordArgs; }

    // IGraphicSysMgr
    std::uint8_t ClearDisplayedData(std::uint16_t kind) override;
    // The user line of every screen's header; showing a user also restarts
    // the count of inactivity. Drawn at once under the GUI lock, unless the
    // caller holds a lock that comes after it (the service interpreter's user
    // upload holds the setup lock): then the manager's thread draws it.
    void ShowLoggedInUser(const char16_t* id, const char16_t* name) override;
    // The same with 8-bit texts (each byte one character).
    void ShowLoggedInUser(const char* id, const char* name);
    void ClearLoggedInUser() override;
    // One soft key of the window in front gets a function code (its colours
    // stay); drawn when asked. False without a window in front.
    bool SetVisualisationSoftKey(std::uint8_t index, std::uint32_t code, bool redraw);
    // The test mode screen, created with the screens (null before).
    RtReactive* GetTestMode() override;
    CTestMode* GetTestModeScreen() const { return cTestMode; }
    // On: the message list hears of it and the test screen comes in front
    // with the focus; off: the test screen goes and the last window comes
    // back. The screen number stays.
    void SetTestMode(std::uint8_t on);
    bool IsTestModeActive() const { return testModeActive.load(std::memory_order_acquire) != 0; }
    // The message list, on the framework main thread: while held, the focus
    // is not moved back to it.
    void SetFocusHeld(bool held) override { focusHeld.store(held ? 1 : 0, std::memory_order_release); }
    bool IsFocusHeld() const { return focusHeld.load(std::memory_order_acquire) != 0; }
    bool IsProgressActive() const { return progressActive.load(std::memory_order_acquire) != 0; }

    // Once a second from the main control manager, which holds no setup or
    // subsystem lock at the call; takes the GUI lock. Without a user
    // management that reports a logged-in user nothing is counted.
    void AutoLogoutTick();
    // Links the external medium supervisor with the screens that show the
    // media; the caller holds no setup or subsystem lock. Takes the GUI lock.
    void LinkExtMediumSupervisor();

    // True from the main control manager while it wires its base objects.
    bool SetUp() { return true; }
    // Any thread, no lock: single values.
    bool IsMediumPresent(std::uint32_t medium) const;
    bool IsMessageActive() const { return messageActive.load(std::memory_order_acquire) != 0; }
    std::uint16_t GetActiveGroupCount() const { return activeGroupCount.load(std::memory_order_acquire); }
    std::uint16_t GetCurrentGroup() const { return currentGroup.load(std::memory_order_acquire); }
    bool IsGroupActive(std::uint16_t group) const override;
    // Under the GUI lock (the display base's record); callers hold no setup
    // or subsystem lock, or the GUI lock already.
    void GetGroupName(std::uint16_t group, char16_t* buffer) const override;
    std::uint16_t GetAutoLogoutTicks() const { return autoLogoutTicks.load(std::memory_order_acquire); }
    void SetCurrentGroup(std::uint16_t group);
    void MarkSetupChanged() { setupChangedPending.store(1, std::memory_order_release); }
    bool IsSetupChangePending() const { return setupChangedPending.load(std::memory_order_acquire) != 0; }

    // Reactive part: the root default entry, then the thread starts.
    bool StartBehaviour() override;
    void EnterDefaultState() override;
    int DispatchEvent(std::int16_t eventId) override;

    // Sends evGuiStarted to the manager once the toolkit runs.
    void PollGuiReady();
    // Creates every part that exists and is not created yet, links it with
    // the manager and the firmware services it needs, starts its state
    // machine, then reports ready: evGraphicReadyForStart to the main control
    // manager, or evGraphicStart to the manager itself when there is none.
    void CreateScreens();
    // The storage's copy-to-medium flag that the measured-value screens show
    // (the program passes the storage's; none: no arrow). Set before the
    // screens are created.
    void SetCopyFlagQuery(bool (*query)()) { copyFlagQuery = query; }
    // The layout of the measured-value screens: four header fields with the
    // clock and the user, four soft keys, the right status line, and the
    // main-menu module's format block.
    void GetDefaultLayout(TWindowLayout& layout) const;
    // The test mode screen's variant: one header field, no clock, no user,
    // no status field.
    void GetTestModeLayout(TWindowLayout& layout) const;
    const vt::params::ModuleFormat* GetFormatBlock() const { return formatBlock; }
    // The start-up screen with the identity's names, version and logo, put
    // in front with drawing; nothing without a toolkit or an options object.
    void CreateStartUpScreen();
    // Puts a screen's window in front (the manager's thread, under the GUI
    // lock); nothing while no toolkit runs.
    void ShowScreen(GuiThing* window, std::uint32_t screenNumber);
    // Closes whichever menu is open over the screens (a screen comes in
    // front, or the firmware restarted under it).
    void CloseOpenMenus();

    // Tests of the whole program: while held, the start-up screen stays after
    // the last start step; an evSystemStarted that came meanwhile is acted on
    // at the first framework tick after the release. Process-wide, any thread.
    static void HoldSystemStart(bool hold);

    std::uint32_t GetState() const { return leafState.load(std::memory_order_acquire); }
    // Normal, Progress or Message while Running, else kNoState.
    std::uint32_t GetRunningSubState() const { return runningSubState.load(std::memory_order_acquire); }
    std::uint32_t GetRegionBState() const { return regionBState.load(std::memory_order_acquire); }
    std::uint32_t GetStartUpKind() const { return startUpKind; }
    bool IsSystemStarted() const { return systemStarted.load(std::memory_order_acquire) != 0; }
    const std::vector<bool>& AppliedSetups() const { return appliedSetups; }
    TVarGraphicSysMgr* GetVar() const { return pVar; }
    CGraphic* GetGraphic() const { return cGraphic; }
    IOptions* GetItsIOptions() const { return itsIOptions; }
    CStartUpScreen* GetStartUpScreen() const { return cStartUpScreen; }
    GuiThing* GetShownWindow() const { return shownWindow; }
    // The setup controllers: kind 0 the setup's (null without the menu
    // library's factory), 1 the user management's; null for any other kind.
    ISetup* GetSetup(std::uint16_t kind) const;
    CUMSetup* GetUMSetup() const { return cUMSetup; }
    // The parts; null until created.
    CProgressDlg* GetProgressDlg() const { return cProgressDlg; }
    CMessages* GetMessages() const { return cMessages; }
    CDispDigital* GetDispDigital() const { return cDispDigital; }
    CDispBargraph* GetDispBargraph() const { return cDispBargraph; }
    CDispInstrument* GetDispInstrument() const { return cDispInstrument; }
    // The screen in front, whose address the dialogs keep.
    CBasicWindow* GetActiveWindow() const { return activeWindow; }
    CBasicWindow* const* ActiveWindowAddress() const { return &activeWindow; }
    // The menus that ShowScreen closes; set by the menus once they exist.
    void SetSetupOpen(bool open) { setupOpen = open ? 1 : 0; }
    void SetUMSetupOpen(bool open) { umSetupOpen = open ? 1 : 0; }
    void SetCalibrationOpen(bool open) { calibrationOpen = open ? 1 : 0; }
    bool IsSetupOpen() const { return setupOpen != 0; }
    bool IsUMSetupOpen() const { return umSetupOpen != 0; }
    bool IsCalibrationOpen() const { return calibrationOpen != 0; }

    // ---- The setup controller and its menu --------------------------------------------
    // They live in the menu library, which stands above this one: the program
    // installs the functions that make, link and delete them before it makes
    // the manager (process-wide). Without them the manager runs without the
    // setup controller.
    struct MenuLinks {
        IGraphicSysMgr* graphic = nullptr;
        IMainSysMgr* main = nullptr;
        IOptions* options = nullptr;
        IUserManagement* users = nullptr;
        IMeasurement* measurement = nullptr;
        IStorageSysMgr* storage = nullptr;
        IConfigData* configData = nullptr;
        IClock* clock = nullptr;
        // The measurement manager's parser for trial compiles (the formula editor's).
        IFormelParser* formulaParser = nullptr;
    };
    struct MenuFactory {
        // The controller, started, without windows (the manager's constructor).
        ISetup* (*createSetup)(std::uint8_t ownerFlag) = nullptr;
        // Its menu window (with the screens, under the GUI lock).
        void (*createMenus)(ISetup* setup) = nullptr;
        void (*linkMenus)(ISetup* setup, const MenuLinks& links) = nullptr;
        // Its windows leave the toolkit's tree (under the GUI lock).
        void (*detachMenus)(ISetup* setup) = nullptr;
        void (*deleteSetup)(ISetup* setup) = nullptr;
        // The pop-up main menus 0-2 ("Main menu", "Extras", "Context menu"),
        // started, their soft keys those of the screen in front (with the
        // screens, under the GUI lock); linked with the manager as their
        // owner and with user management.
        IHelpMenu* (*createMainMenu)(int index, CGraphicSysMgr& manager) = nullptr;
        void (*linkMainMenu)(IHelpMenu* menu, const MenuLinks& links) = nullptr;
        void (*deleteMainMenu)(IHelpMenu* menu) = nullptr;
        // A screen came in front of a main menu: it closes at once as its own
        // close does (what it has open goes, its pages end what they started,
        // no question); a start still queued is dropped, and the window put
        // up for it leaves the screen; nothing when it is closed and has no
        // start queued (under the GUI lock).
        void (*closeMainMenu)(IHelpMenu* menu) = nullptr;
        // The toolkit ends: a main menu's or the calibration menu's window and
        // what it shows over itself (editors, help, boxes) leave the tree
        // without drawing (under the GUI lock).
        void (*detachMenu)(IHelpMenu* menu) = nullptr;
        // Opens the setup on the device at access level 0 or 2 (expert) and
        // puts it in front; its window, null without a setup menu.
        GuiThing* (*openSetup)(ISetup* setup, std::int32_t accessLevel) = nullptr;
        // A screen came in front of the open setup: it leaves the screen and
        // its menu closes without taking the edit.
        void (*closeSetup)(ISetup* setup) = nullptr;
        // The full-screen calibration menu (with the screens, under the GUI
        // lock; started, the manager its owner), its clock and measurement,
        // its opening on evShowCalibration and its leaving the screen when a
        // screen comes in front.
        IHelpMenu* (*createCalibration)(CGraphicSysMgr& manager) = nullptr;
        void (*linkCalibration)(IHelpMenu* menu, const MenuLinks& links) = nullptr;
        void (*openCalibration)(IHelpMenu* menu) = nullptr;
        void (*hideCalibration)(IHelpMenu* menu) = nullptr;
        void (*deleteCalibration)(IHelpMenu* menu) = nullptr;
    };
    static void SetMenuFactory(const MenuFactory* factory);
    ISetup* GetSetupController() const { return cSetup; }
    // The setup on the device ("Setup": level 0, "Expert": level 2), on the
    // manager's thread under the GUI lock; the setup window in front, null
    // without one. The navigation records it as the shown menu.
    GuiThing* OpenSetupMenu(std::int32_t accessLevel);
    static constexpr int kMainMenuCount = 3;
    // evShowCalibration (CGraphicSysMgrMenus.cpp): the calibration
    // menu in place of the display and the main menu.
    void OpenCalibration();
    IHelpMenu* GetCalibration() const { return cCalibration; }

private:
    void CreateSetupController();
    void CreateMenus();
    void WireMenus();
    void DetachMenus();
    void DeleteMenus();
    ISetup* cSetup = nullptr;  // from the constructor on, when a factory is installed
    IHelpMenu* cMainMenu[kMainMenuCount] = {};
    void HideCalibration();
    void CloseSetupMenu();
    void CloseMainMenusAtOnce();
    void RaiseCalibration();
    IHelpMenu* cCalibration = nullptr;
    // ---- end of the setup controller's block --------------------------------------------

public:
    // ---- User dialogs and the user-management menu (CGraphicSysMgrUsers.cpp) ----
    // The program installs the makers of the password dialogs and the menu,
    // which stand above the screens; without them those steps are skipped.
    void SetUserWindowsFactory(const UserWindowsFactory& factory) { userWindows = factory; }
    // evLogin (mode 0) and evLogout (mode 1): the login dialog for the ID.
    void ShowLoginDialog(const char16_t* userId, std::uint8_t mode = 0);
    // evChangePassword: the change dialog; the operating menu's request asks
    // for the old password and leaves the current user as he is.
    void ShowChangePasswordDialog(const char16_t* userId, std::uint8_t unused = 0, std::uint8_t askOld = 1,
                                  std::uint8_t makeCurrent = 0);
    // evShowUserManagementSettings: the user menu in front, at access level 0.
    void OpenUserManagementMenu();
    IUserDialogs* GetUserDialogs() const { return cUserDialogs; }
    // ---- end of the user dialogs' block ----

private:
    bool IsOwnTimeout(std::int16_t eventId, std::uint16_t timeoutId) const;
    int DispatchRegionA(std::int16_t eventId);
    int DispatchRegionB(std::int16_t eventId);
    int DispatchFront(std::int16_t eventId);
    void EnterStartingUp();
    void EnterRunning();
    void ReportStopped();
    void NoteUserLine(const char16_t* id, const char16_t* name);
    void ApplyUserLine();
    void CloseStartUpScreen();
    CStartUpScreen* LiveStartUpScreen();
    void StopUpdates();
    CDispBasicWindow* DisplayOfScreen(std::uint32_t screenNumber) const;
    // In the order of their table (CGraphicSysMgrParts.cpp).
    void CreateParts();
    void LinkPartsValueBoxes();
    void LinkScreensClock();
    void WireParts();
    void StartParts();
    void DeleteParts();
    // The toolkit ends: the parts' windows leave its tree before it deletes
    // what is left in it (under the GUI lock).
    static void DetachFromEndingToolkit(void* manager);
    void DetachWindows();
    // Running's Normal sub-state: the requests of the operator and the menus.
    int DispatchNormal(std::int16_t eventId);
    void ShowDisplay(CDispBasicWindow* display, std::uint32_t mode, std::uint32_t screenNumber);
    void ShowChart(std::uint32_t screenNumber, std::uint32_t mode, bool zones);
    void ShowMode(std::uint32_t mode);
    void StartMediumJobFromEvent(std::uint32_t kind);
    void CopyDialogUser(const char16_t* userId);
    // The hand-over's parts.
    void HandChannelsOver(const SetupRecordAccess& setup);
    void HandGroupsOver(const SetupRecordAccess& setup);
    void RefreshScreens();
    void WaitReleased(std::uint32_t ms);
    // On each entry of Running the progress dialog, else a shown message list
    // (unless the list holds the focus elsewhere), gets the input focus back
    // when something else took it.
    void FocusWindow(GuiThing* window);
    void OnPeriodicTick();
    void OnMediumRecognized(std::uint32_t medium);
    void OnMediumRemoved(std::uint32_t medium);
    void SendTo(RtReactive* target, RtEvent* event);
    void SendToMain(RtEvent* event);
    void AllocateBlock(CSRAMMgr* store);
    // The user windows' share of creating, wiring, detaching and deleting.
    void CreateUserWindows();
    void WireUserWindows();
    void DetachUserWindows();
    void DeleteUserWindows();

    std::uint32_t startUpKind;
    std::uint8_t allocFlag;
    CSRAMMgr* partStore;  // where the parts keep their persistent blocks (null: the process's)
    bool (*copyFlagQuery)() = nullptr;
    bool partsWired = false;       // the display base's class links point here
    CUMSetup* cUMSetup = nullptr;  // from the constructor on
    UserWindowsFactory userWindows{};
    IUserDialogs* cUserDialogs = nullptr;
    CProgressDlg* cProgressDlg = nullptr;
    CMessages* cMessages = nullptr;
    CDispDigital* cDispDigital = nullptr;
    CDispBargraph* cDispBargraph = nullptr;
    CDispInstrument* cDispInstrument = nullptr;
    CTestMode* cTestMode = nullptr;
    CFirmwareUpdate* cFirmwareUpdate = nullptr;  // made on the first update, kept
    // Written on the manager's thread under the GUI lock; the dialogs read it
    // through its address under the same lock.
    CBasicWindow* activeWindow = nullptr;
    CGraphic* cGraphic = nullptr;
    IOptions* itsIOptions = nullptr;
    const vt::params::ModuleFormat* formatBlock = nullptr;  // its first byte: the GUI texts' language
    // Up from evGraphicStart until its close was queued; the toolkit deletes it.
    CStartUpScreen* cStartUpScreen = nullptr;
    GuiBitmap startUpLogo;
    GuiThing* shownWindow = nullptr;
    // An evGraphicStart that came while the toolkit was not running yet; it
    // is acted on once the screens exist. The chart's thread only.
    std::uint8_t startRequested = 0;
    // An evSystemStarted that came while the start was held. The chart's thread only.
    std::uint8_t systemStartHeld = 0;
    std::uint8_t setupOpen = 0;
    std::uint8_t umSetupOpen = 0;
    std::uint8_t calibrationOpen = 0;
    TVarGraphicSysMgr* pVar = nullptr;
    std::unique_ptr<std::uint8_t[]> heapBlock;  // when the store has no room
    std::atomic<std::uint8_t> mediumPresent[kMediumCount] = {};
    std::atomic<std::uint8_t> messageActive{0};
    std::atomic<std::uint8_t> progressActive{0};
    std::atomic<std::uint8_t> focusHeld{0};
    std::atomic<std::uint8_t> setupChangedPending{0};
    std::atomic<std::uint8_t> systemStarted{0};
    std::atomic<std::uint16_t> activeGroupCount{0};
    std::atomic<std::uint16_t> activeGroupMask{0};  // bit g: group g is active
    std::atomic<std::uint16_t> currentGroup{0};
    std::atomic<std::uint16_t> autoLogoutTicks{0};
    // The user line the headers must show; under userLineLock (a leaf).
    std::mutex userLineLock;
    std::u16string userLineId;
    std::u16string userLineName;
    std::atomic<std::uint16_t> autoLogoutLimit{0};  // seconds; 0: no automatic logout
    std::atomic<std::uint32_t> leafState{kNoState};
    std::atomic<std::uint32_t> regionBState{kNoState};
    std::atomic<std::uint32_t> runningSubState{kNoState};
    std::vector<bool> appliedSetups;                // the chart's thread only
    std::vector<AnalysisChannel> analysisChannels;  // under the GUI lock
    std::atomic<std::uint8_t> refillCurves{0};
    std::atomic<std::uint8_t> testModeActive{0};
    DelayFunction delayFunction;
    // Navigation: under the GUI lock.
    std::uint8_t historyMode = 0;
    std::uint64_t historyTime = 0;
    std::uint8_t historyFlag = 0;
    std::uint32_t historyDisplayMode[TVarGraphicSysMgr::kGroups] = {};
    std::uint8_t groupChanged = 0;
    std::uint8_t mainMenuOpen = 0;
    std::uint16_t currentMainMenu = 0;
    struct MainMenuEntry {
        RtReactive* menu = nullptr;
        CBasicWindow* window = nullptr;
    };
    MainMenuEntry mainMenus[kMainMenus];
    char16_t dialogUserId[kUserIdUnits + 1] = {};
    std::uint8_t loginMode = 0;
    std::uint8_t changePasswordArgs[3] = {};
    // ==== Chart screens, memory view, lists, searches, signal analysis ====
    // (CGraphicSysMgrCharts.cpp) Created, linked, started and deleted with
    // the other parts; the running state's dispatch offers them each event
    // first.
public:
    static constexpr int kNotHandled = -1;
    // A list value of the applied setup record (null record or unknown name: 0).
    static std::uint32_t SetupListValue(const void* record, std::string_view name);

    // IChartScreenHost (the framework main thread, under the GUI lock). The
    // end of a value search: history mode off, the memory's search ended,
    // and unless the caller stays the group's remembered display comes back.
    void EndValueSearch(bool stay) override;
    // Asks the manager itself to open the main menu at the node.
    void OpenMainMenuAt(std::uint16_t menu, const char* node) override;
    bool TakeConfigurationChanged() override;

    // Screen operations of the manager's thread (they take the GUI lock).
    void ShowDispSignalAnalysis(std::uint32_t analysis, std::uint16_t index);
    void ShowDispSearchResults();
    void ShowDispAnalysisSearchResults();
    void ShowBootLog();
    void ShowErrorLog();

    CDispMemory* GetDispMemory() const { return cDispMemory; }
    // IGraphicSysMgr: the curves screen as a toolkit window.
    GuiThing* GetDispCurves() override;
    CDispCurves* GetCurvesScreen() const { return cDispCurves; }
    CDispWaterfall* GetDispWaterfall() const { return cDispWaterfall; }
    CDispCircularChart* GetDispCircularChart() const { return cDispCircularChart; }
    CDispEvents* GetDispEvents() const { return cDispEvents; }
    CDispLog* GetDispLog() const { return cDispLog; }
    CDispSignalAnalysis* GetDispSignalAnalysis() const { return cDispSignalAnalysis; }
    CSearchEngine* GetSearchEngine() const { return cSearchEngine; }
    CDispSearchResults* GetDispSearchResults() const { return cDispSearchResults; }
    CDispAnalysisSearchResults* GetDispAnalysisSearchResults() const { return cDispAnalysisSearchResults; }

private:
    void CreateDispMemory();
    void WireChartsAndLists();
    void DetachChartsAndLists();
    void DeleteChartsAndLists();
    // kNotHandled when the event is none of theirs.
    int DispatchChartsAndLists(std::int16_t eventId);
    // The chart screen that a screen number names, or null.
    CDispWindowHD* ChartOfScreen(std::uint32_t screenNumber) const;
    // The chart screens and the event list for DisplayOfScreen.
    CDispBasicWindow* ChartOrEventsOfScreen(std::uint32_t screenNumber) const;
    // The log list is in front (screen 16): it stops its updates.
    void StopLogUpdates();
    // After each setup hand-over: the event list and the search results lay
    // their columns out for the date and time formats (a changed width
    // empties the result page), the event list offers its details.
    void RefreshListColumns();
    void ShowLog(bool errorLog);

    CDispMemory* cDispMemory = nullptr;
    CDispCurves* cDispCurves = nullptr;
    CDispWaterfall* cDispWaterfall = nullptr;
    CDispCircularChart* cDispCircularChart = nullptr;
    CDispEvents* cDispEvents = nullptr;
    CDispLog* cDispLog = nullptr;
    CDispSignalAnalysis* cDispSignalAnalysis = nullptr;
    CSearchEngine* cSearchEngine = nullptr;
    CDispSearchResults* cDispSearchResults = nullptr;
    CDispAnalysisSearchResults* cDispAnalysisSearchResults = nullptr;
    // ==== end of the chart screens and lists ====

public:
    // The external-medium job controller (CGraphicSysMgrMedia.cpp); null until created.
    CExtMediumCtrl* GetExtMediumCtrl() const { return cExtMediumCtrl; }

private:
    void CreateMediaParts();
    void WireMediaParts();
    void DetachMediaParts();
    void DeleteMediaParts();
    void OpenMediumPage(std::uint32_t medium);
    void LeaveMediumPage();
    // The open main menu closes its editor and help and goes back to its top
    // page; the last display comes back (automatic logout, a medium that goes).
    void CloseMainMenu();
    void RefreshFrontSoftKeys();
    CExtMediumCtrl* cExtMediumCtrl = nullptr;

    // ==== Screen snapshot, brightness window, memory deletion, service test
    // windows (CGraphicSysMgrScreenServices.cpp) ====
public:
    // The screen as a BMP file on a medium; kind 0 posts no message. Any
    // thread (the capture takes the GUI lock).
    bool SaveSnapshot(std::uint16_t kind) override;
    // The picture the operating menu asked for, once the main menu closed.
    void SnapshotIfEnabled() override;
    // Mode 1 the brightness window (screen 11), 2 the display test (13).
    void ShowEditContrast(std::uint8_t mode);
    void ShowDeleteMemory();
    // A part that goes by itself leaves the manager's links.
    void ForgetServiceWindow(const void* part);
    CEditContrast* GetEditContrast() const { return cEditContrast; }
    CDeleteMemory* GetDeleteMemory() const { return cDeleteMemory; }
    CDigitalIOTest* GetDigitalIOTest() const { return cDigitalIOTest; }
    CDisplayTest* GetDisplayTest() const { return cDisplayTest; }
    // The reactive parts in the order their state machines start, absent ones
    // as null. The setup controller and the user dialogs are started by
    // whatever makes them.
    std::vector<RtReactive*> PartsInStartOrder() const;

private:
    void WireScreenServices();
    void DetachScreenServices();
    void DeleteScreenServices();
    int DispatchScreenServices(std::int16_t eventId);

    CEditContrast* cEditContrast = nullptr;
    CDeleteMemory* cDeleteMemory = nullptr;
    CDigitalIOTest* cDigitalIOTest = nullptr;
    CDisplayTest* cDisplayTest = nullptr;
    // ==== end of the screen services ====
};
