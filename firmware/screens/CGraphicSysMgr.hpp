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
// the measured-value screens (digital values, bar graphs, instruments), the
// progress dialog and the message list: reactive objects of the framework
// main thread whose windows the manager puts into the toolkit's tree.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "firmware/core/IGraphicSysMgr.hpp"
#include "firmware/screens/IChangeGroup.hpp"
#include "firmware/screens/TVarGraphicSysMgr.hpp"
#include "firmware/screens/TWindowLayout.hpp"
#include "firmware/users/IUserDialogs.hpp"
#include "framework/rtthread.hpp"
#include "gui-toolkit/GuiBitmap.hpp"

class CBasicWindow;
class CDispBargraph;
class CDispBasicWindow;
class CDispDigital;
class CDispInstrument;
class CGraphic;
class CMessages;
class CProgressDlg;
class CUMSetup;
class ISetup;
class CSRAMMgr;
class CStartUpScreen;
class GuiThing;
class IOptions;

class CGraphicSysMgr : public RtThread, public IGraphicSysMgr, public IChangeGroup {
public:
    static constexpr std::uint32_t kBlockKey = TVarGraphicSysMgr::kKey;
    static constexpr std::uint32_t kBlockSize = sizeof(TVarGraphicSysMgr);
    static constexpr std::uint32_t kPollMs = 4;  // fires at the next framework tick
    static constexpr std::uint16_t kPollTimeoutId = 1;
    static constexpr std::uint16_t kStartUpTimeoutId = 2;
    static constexpr std::uint16_t kSecondTimeoutId = 3;
    static constexpr std::uint32_t kMediumCount = 3;  // index 1 SD card, 2 USB stick
    // Screen numbers that ShowScreen stores and StopUpdates reads.
    static constexpr std::uint32_t kScreenDigital = 3, kScreenBargraph = 4, kScreenInstrument = 20;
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
    // The setup hand-over to the screens. Until the screens take a setup it
    // records its arguments (false on the toolkit's start, true on a
    // restart), read by AppliedSetups, takes the user management's
    // automatic-logout time; the first has the message list reload its stored
    // messages, a restart gives the message list its settings again.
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

    // IChangeGroup: a measured-value screen's navigator stepped to another
    // group (the framework main thread; takes the GUI lock). An inactive or
    // unknown group changes nothing; with show the shown display rebuilds
    // for the new group.
    void ChangeGroup(std::uint16_t group, bool show) override;

    // IGraphicSysMgr
    std::uint8_t ClearDisplayedData(std::uint16_t kind) override;
    // The user line of every screen's header; showing a user also restarts
    // the count of inactivity. Takes the GUI lock: the caller holds no setup
    // or subsystem lock.
    void ShowLoggedInUser(const char16_t* id, const char16_t* name) override;
    void ClearLoggedInUser() override;
    RtReactive* GetTestMode() override { return nullptr; }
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
    // The setup controllers: kind 0 the setup's (null until it exists), 1
    // the user management's; null for any other kind.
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
    void CloseStartUpScreen();
    CStartUpScreen* LiveStartUpScreen();
    void StopUpdates();
    CDispBasicWindow* DisplayOfScreen(std::uint32_t screenNumber) const;
    void CreateDisplays();
    void WireParts();
    void StartParts();
    void DeleteParts();
    // The toolkit ends: the parts' windows leave its tree before it deletes
    // what is left in it (under the GUI lock).
    static void DetachFromEndingToolkit(void* manager);
    void DetachWindows();
    // On each entry of Running the progress dialog, else a shown message list
    // (unless the list holds the focus elsewhere), gets the input focus back
    // when something else took it.
    void FocusWindow(GuiThing* window);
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
    std::atomic<std::uint16_t> currentGroup{0};
    std::atomic<std::uint16_t> autoLogoutTicks{0};
    std::atomic<std::uint16_t> autoLogoutLimit{0};  // seconds; 0: no automatic logout
    std::atomic<std::uint32_t> leafState{kNoState};
    std::atomic<std::uint32_t> regionBState{kNoState};
    std::atomic<std::uint32_t> runningSubState{kNoState};
    std::vector<bool> appliedSetups;  // the chart's thread only
};
