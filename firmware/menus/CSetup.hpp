// CSetup: the setup controller. It owns the setup menu (CMainSetup) and the
// working copy of the setup record that the menu, its editors and PC
// software change; it opens the menu on the device, loads the working copy
// from the applied setup block, and applies an accepted setup: the block is
// replaced, "configdata.dat" saved and the subsystems restarted.
//
// As ISetup it serves the service commands: parameters by name, the remote
// edit with its 60-second limit, and the accept of a remote edit.
//
// Threads and locks: the chart (the remote edit's time limit) and the device
// menu run on the framework main thread; the ISetup operations on the service
// interpreter's thread. The working record, the remote-edit fields and the
// copies to and from the setup block are guarded by the setup lock; the
// device menu takes it after the GUI lock. A remote edit's load
// (BeginRemoteEdit) takes the GUI lock first as well: it rewrites the
// setup's format block, whose patterns the screens read under the GUI lock.
// The other ISetup operations never take the GUI lock (whether the menu is
// open is an atomic flag). User management and the measurement are asked
// with the setup lock held, which the lock order allows (GUI lock, setup
// lock, user management, leaves).
#pragma once

#include <atomic>
#include <cstdint>

#include "firmware/core/ISetup.hpp"
#include "firmware/menus/TMenuLayout.hpp"
#include "framework/rtreactive.hpp"

class CMainSetup;
class CMenuFkts;
class GuiThing;
class IFormelParser;
class IGraphicSysMgr;
class IMainSysMgr;
class IMeasurement;
class IOptions;
class IUserManagement;

class CSetup : public RtReactive, public ISetup {
public:
    static constexpr std::uint16_t kRemoteEditTimeoutId = 1;
    static constexpr std::uint32_t kSecondMs = 1000;
    static constexpr std::uint32_t kRemoteEditLimitSeconds = 60;
    static constexpr std::uint16_t kSetupTitle = 3, kExpertTitle = 4, kAcceptQuestion = 23;
    static constexpr std::int32_t kExpertLevel = 2;
    static constexpr std::uint16_t kRootCount = 7, kNameIndexCount = 457, kLineCount = 100;
    // States of the chart.
    static constexpr std::uint32_t kRemoteEditState = 1, kIdleState = 2;

    CSetup(std::uint8_t ownerFlag, RtThread* thread);
    ~CSetup() override;
    CSetup(const CSetup&) = delete;
    CSetup& operator=(const CSetup&) = delete;

    bool StartBehaviour() override;
    int DispatchEvent(std::int16_t eventId) override;
    void EnterDefaultState() override;

    // The setup menu's descriptor: full screen with the id beside the path,
    // release-code access control, "Accept setup?" on leaving, its own soft
    // keys, over the model's setup record and format block.
    static void GetMainSetupLayout(TMenuLayout& layout);
    // Creates the setup menu unless it exists (the caller holds no setup
    // lock; the GUI lock is taken). Null layout: GetMainSetupLayout's.
    void CreateMainSetup(const TMenuLayout* layout = nullptr);
    // Hands the menu the graphic manager as owner, the measurement and the
    // formula parser of the editors.
    void LinkMainSetup(IMeasurement* measurement, IFormelParser* formulaParser);
    void LinkItsIGraphicSysMgr(IGraphicSysMgr* graphic) { itsIGraphicSysMgr = graphic; }
    void LinkItsIMainSysMgr(IMainSysMgr* main) { itsIMainSysMgr = main; }
    void LinkItsIOptions(IOptions* options) { itsIOptions = options; }
    void LinkItsIUserManagement(IUserManagement* users);
    void LinkItsIMeasurement(IMeasurement* measurement);

    // Opens the setup on the device at access level 0 (normal) or 2
    // (expert); the menu's window, to be put in front by the caller. The
    // framework main thread or the graphic manager's, under the GUI lock.
    GuiThing* OpenSetup(std::int32_t accessLevel);
    // Puts the setup window in front, or takes it off the screen.
    void ShowMainSetup();
    void HideMainSetup(bool redraw);
    // Closes the setup on the device: back to the last visualisation, the
    // menu escapes.
    void CloseSetup();
    // The setup menu closes without taking its edit over: the working copy
    // and the setup's format blocks (language, decimal sign, date and time
    // formats, which the screens show) are the setup in force again, unless
    // PC software's remote edit holds the working copy.
    void RevertEdit();
    // A screen came in front of the open setup (the graphic manager's
    // thread, GUI lock held): the setup leaves the screen and its menu closes
    // as on an automatic close, without taking the edit.
    void CloseMainSetup();
    // The menu has closed (its own thread, GUI lock held): until then it
    // counts as open, since it may still be drawing the working record and
    // the format block. Its window leaves the screen.
    void MenuClosed();

    // --- ISetup ----------------------------------------------------------------------
    // 2 while the menu is open on the device; otherwise 2 when a "Block set
    // up" input is active plus 1 when user management has an administrator.
    std::uint16_t GetMenuState() override;
    void BeginEdit() override;
    // '0' or 'D'. With load only the working copy is loaded and no remote
    // edit opens.
    const char* BeginRemoteEdit(std::uint16_t interfaceNumber, bool loadOnly) override;
    void KeepRemoteEdit();
    // Image writes replace the setup block directly: nothing is pending here.
    void ResetPendingChange() override {}
    // While the menu is open on the device and no remote edit is open.
    bool IsEditedOnDevice() override;
    // From PC software: 'D' while the menu is open on the device and no remote
    // edit is open (nothing applied); else as ApplyAccepted.
    const char* ApplySetup() override;
    char GetParameterText(const char* name, const char* instance, std::string& text) override;
    // 'D' while the menu is open on the device and no remote edit is open.
    char SetParameterText(const char* name, const char* instance, const char* value) override;

    // Applies the working copy: the audit notes are posted, the setup closes
    // on the device, a remote edit ends, the setup block takes the working
    // copy (direct access cleared), the main menus' language follows, the
    // setup is saved and the subsystems restart. '0', or '9' when the save
    // failed (applied all the same).
    const char* ApplyAccepted();
    // Posts "Reset counter values!" and "Date/time changed!" to the event log
    // when their notes are set, then clears the notes.
    static void PostAuditNotes();

    // What the setup menu asks (any thread).
    bool IsRemoteEditOpen() const { return remoteEdit.load(std::memory_order_acquire) != 0; }
    bool IsMenuOpen() const { return menuOpen.load(std::memory_order_acquire) != 0; }
    // Under the setup lock: whether a "Block set up" input is active, and the
    // user management's administrator and current rights.
    bool IsSetupBlockedByInput() const;
    void ReadUserRights(bool& administratorActive, bool& right0, bool& right1) const;

    CMainSetup* GetItsCMainSetup() const { return itsCMainSetup; }
    CMenuFkts* GetValueLibrary() const { return valueLibrary; }
    std::uint32_t GetState() const { return state.load(std::memory_order_acquire); }
    std::uint32_t RemoteEditSeconds() const;
    std::uint16_t RemoteEditorId() const;

private:
    void SendToSelf(RtEvent* event);

    std::uint8_t ownerFlag;
    std::atomic<std::uint8_t> remoteEdit{0};
    std::atomic<std::uint8_t> menuOpen{0};
    GuiThing* setupWindow = nullptr;
    CMainSetup* cMainSetup = nullptr;  // owned
    std::uint16_t remoteEditorId = 0;
    std::uint32_t remoteEditSeconds = 0;
    IGraphicSysMgr* itsIGraphicSysMgr = nullptr;
    CMainSetup* itsCMainSetup = nullptr;
    CMenuFkts* valueLibrary = nullptr;  // owned
    IMainSysMgr* itsIMainSysMgr = nullptr;
    IOptions* itsIOptions = nullptr;
    std::atomic<IUserManagement*> itsIUserManagement{nullptr};
    std::atomic<IMeasurement*> itsIMeasurement{nullptr};
    std::atomic<std::uint32_t> state{0};
};
