/*
 * Runs an edit of the setup from load to apply, for the device menu and for PC software, over one
 * shared working record. BeginEdit loads the record from the setup block and derives the format
 * from it; ApplyAccepted writes it back, saves it and announces the change. The flags menuOpen and
 * remoteEdit decide who may change the record, and are tested under the setup lock where an edit
 * depends on them. That lock is taken again by methods whose callers already hold it, so it must
 * allow nesting. A small chart counts the seconds of a remote edit and ends it at the limit.
 */
#include "firmware/menus/CSetup.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "firmware/core/Events.hpp"
#include "firmware/core/FormatFields.hpp"
#include "firmware/core/IConfigData.hpp"
#include "firmware/core/IGraphicSysMgr.hpp"
#include "firmware/core/IMainSysMgr.hpp"
#include "firmware/core/IMeasurement.hpp"
#include "firmware/core/IOptions.hpp"
#include "firmware/core/IUserManagement.hpp"
#include "firmware/core/Notification.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/menus/CMainSetup.hpp"
#include "firmware/menus/CMenuFkts.hpp"
#include "firmware/menus/ParameterTexts.hpp"
#include "firmware/parameters/CardConfiguration.hpp"
#include "firmware/parameters/ChangeScan.hpp"
#include "firmware/parameters/DeviceIdentity.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/SetupWorkingCopy.hpp"
#include "firmware/screens/GuiRoot.hpp"
#include "framework/RtTimeout.hpp"
#include "framework/rtthread.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"

namespace {

namespace params = vt::params;

constexpr std::uint32_t kAuditEventClass = 3;
constexpr std::uint32_t kAuditDetail = 5;
constexpr std::uint8_t kNoDefaultUser = 1;
constexpr std::uint8_t kShowProgress = 1;
constexpr std::size_t kSerialLength = 11;
constexpr std::size_t kUnitSerialLimit = 12;

params::ModuleState& SetupState() { return *params::StateOf(params::SetupModule()); }

// A name the record does not know reads as 0, so callers cannot tell a missing parameter from a
// stored zero.
std::uint32_t ValueOf(const params::ValueRecord& record, const char* name) {
    const params::Record* r = nullptr;
    return record.Find(name, r) == params::ParamStatus::Ok ? record.ReadUnsigned(*r, 0) : 0;
}

// The setup's format block from its language, codes and format selections.
void FillSetupFormat(params::ModuleFormat& format, const params::ValueRecord& record) {
    format.SetLanguageFromValue(static_cast<std::uint16_t>(ValueOf(record, "LANGUAGE")));
    format.releaseCode = static_cast<std::uint16_t>(ValueOf(record, "REL_CODE"));
    format.setPointCode = static_cast<std::uint16_t>(ValueOf(record, "GW_CODE"));
    format.decimalSeparator = ValueOf(record, "FMT_DEZI") == 1 ? '.' : ',';
    params::SetDatePattern(format, ValueOf(record, "F_DATE"));
    params::SetTimePatterns(format, ValueOf(record, "F_TIME"));
}

// The serial number of the unit data: its printable 8-bit text.
std::string UnitSerial(const std::uint8_t* unitData) {
    std::string serial;
    for (std::size_t i = 0; unitData != nullptr && i < kUnitSerialLimit && unitData[i] >= 0x20 && unitData[i] < 0x7F;
         ++i)
        serial += static_cast<char>(unitData[i]);
    return serial;
}

void PostAudit(std::uint16_t textId, params::Language language) {
    const std::u16string text(params::GuiText(language, textId));
    PostEvent(0.0, 0, kAuditEventClass, text.c_str(), nullptr, nullptr, kNoDefaultUser, nullptr, kAuditDetail);
}

}  // namespace

// The text operations have a value library of their own over the working
// record and the setup's format block, so they never share the menu's.
CSetup::CSetup(std::uint8_t flag, RtThread* thread) : RtReactive(thread), ownerFlag(flag) {
    params::ModuleState& setup = SetupState();
    valueLibrary = new CMenuFkts(&setup.format, &setup.record, params::SetupModule().compareLength);
}

// The timeout is cancelled first so that none fires for a destroyed object. The menu is taken off
// its parent and loses its pointer to this controller before it is deleted, all under the GUI
// lock. setupWindow and itsCMainSetup name the same object as cMainSetup, so they are only
// cleared.
CSetup::~CSetup() {
    FireNotification();
    if (RtThread* thread = GetThread()) thread->CancelTimeout(kRemoteEditTimeoutId, this);
    if (cMainSetup != nullptr) {
        GuiLockGuard lock;
        if (cMainSetup->Parent() != nullptr) cMainSetup->Parent()->Remove(cMainSetup, false);
        cMainSetup->SetItsCSetup(nullptr);
        delete cMainSetup;
    }
    cMainSetup = nullptr;
    itsCMainSetup = nullptr;
    setupWindow = nullptr;
    delete valueLibrary;
    valueLibrary = nullptr;
    itsIGraphicSysMgr = nullptr;
    itsIMainSysMgr = nullptr;
    itsIOptions = nullptr;
    itsIUserManagement = nullptr;
    itsIMeasurement = nullptr;
}

bool CSetup::StartBehaviour() { return RtReactive::StartBehaviour(); }

void CSetup::EnterDefaultState() { state.store(kIdleState, std::memory_order_release); }

// Returns 1 for an event the chart used and 0 for one it ignores. Idle accepts only evCommStart;
// the remote edit state accepts a stop, a new start and its own one-second timeout.
int CSetup::DispatchEvent(std::int16_t eventId) {
    RtThread* thread = GetThread();
    const std::uint32_t current = state.load(std::memory_order_acquire);
    if (current == kIdleState) {
        if (eventId != evCommStart::kId) return 0;
        {
            auto lock = params::LockSetup();
            remoteEditSeconds = 0;
        }
        if (thread != nullptr) thread->ScheduleTimeout(kSecondMs, kRemoteEditTimeoutId, this);
        state.store(kRemoteEditState, std::memory_order_release);
        return 1;
    }
    if (current != kRemoteEditState) return 0;
    if (eventId == evCommStop::kId) {
        // The flag was cleared where the remote edit ended.
        if (thread != nullptr) thread->CancelTimeout(kRemoteEditTimeoutId, this);
        state.store(kIdleState, std::memory_order_release);
        return 1;
    }
    if (eventId == evCommStart::kId) {
        // The holder opened it again: its time starts again.
        auto lock = params::LockSetup();
        remoteEditSeconds = 0;
        return 1;
    }
    if (eventId != kRtTimeoutEventId) return 0;
    const auto* timeout = static_cast<const RtTimeout*>(GetCurrentEvent());
    // Other timeouts of this object arrive with the same event id, so the timeout id decides.
    if (timeout == nullptr || timeout->GetTimeoutId() != kRemoteEditTimeoutId) return 0;
    bool expired = false;
    {
        auto lock = params::LockSetup();
        // One timeout is one second: the 59th leaves the count at 59 and schedules another, the
        // 60th reaches the limit and ends the edit. KeepRemoteEdit and a repeated start set the
        // count back to 0, so the limit measures time without activity.
        expired = ++remoteEditSeconds >= kRemoteEditLimitSeconds;
        // Cleared under the lock that the parameter and apply operations hold, so the edit cannot
        // expire in the middle of one of them.
        if (expired) remoteEdit.store(0, std::memory_order_release);
    }
    if (thread != nullptr) {
        thread->CancelTimeout(kRemoteEditTimeoutId, this);
        if (!expired) thread->ScheduleTimeout(kSecondMs, kRemoteEditTimeoutId, this);
    }
    if (expired) state.store(kIdleState, std::memory_order_release);
    return 1;
}

// --- the setup menu ------------------------------------------------------------------

void CSetup::GetMainSetupLayout(TMenuLayout& layout) {
    params::ModuleState& setup = SetupState();
    // Starts from a default layout, so nothing the caller left in it survives in fields not set
    // below.
    layout = TMenuLayout{};
    layout.values = &setup.record;
    layout.lineCount = kLineCount;
    layout.choiceLineCount = TMenuLayout::kMaxChoiceLines;
    layout.titleTextId = kSetupTitle;
    layout.compareLength = static_cast<std::uint16_t>(params::SetupModule().compareLength);
    layout.accessControl = 1;
    layout.nodeMarker = 1;
    layout.idInHeader = 1;
    layout.changedColour = 0;
    layout.entryMessageId = -1;
    layout.leaveQuestionId = kAcceptQuestion;
    // Full screen: the path and the parameter id in the header, no clock
    // and no user (the id takes the second field).
    TWindowLayout& window = layout.windowLayout;
    window.headerCount = 2;
    window.headerWidths[0] = 650;
    window.headerWidths[1] = 150;
    window.headerWidths[2] = 0;
    window.headerWidths[3] = 0;
    window.clockIndex = -1;
    window.userIndex = -1;
    window.statusField = 0;
    window.softKeyCount = 4;
    window.softKeyWidth = 115;
    window.rightStatusLine = 1;
    window.bottomStatusLine = 0;
    window.format = &setup.format;
}

// A second call changes nothing, even with another layout. The default layout is a local that ends
// with this call, so the menu must not keep a pointer to it.
void CSetup::CreateMainSetup(const TMenuLayout* layout) {
    if (cMainSetup != nullptr) return;
    TMenuLayout own;
    if (layout == nullptr) {
        GetMainSetupLayout(own);
        layout = &own;
    }
    GuiLockGuard lock;
    cMainSetup = new CMainSetup(layout, "cMainSetup", ownerFlag, GetThread());
    // The main menus' colours.
    cMainSetup->SetColors(245, 0, 12, 15, 4, 15, 4);
    setupWindow = cMainSetup;
    itsCMainSetup = cMainSetup;
    // Linked before the chart starts, so the menu has its controller from its first state on.
    cMainSetup->LinkItsCSetup(this);
    cMainSetup->StartBehaviour();
}

// The measurement is kept even without a menu, but the owner and the formula parser are then
// dropped: CreateMainSetup has to come first, and LinkItsIGraphicSysMgr too if the menu is to get
// its owner.
void CSetup::LinkMainSetup(IMeasurement* measurement, IFormelParser* formulaParser) {
    LinkItsIMeasurement(measurement);
    if (cMainSetup == nullptr) return;
    GuiLockGuard lock;
    if (itsIGraphicSysMgr != nullptr) cMainSetup->SetOwner(itsIGraphicSysMgr);
    cMainSetup->SetItsIMeasurement(measurement);
    if (formulaParser != nullptr) cMainSetup->SetFormulaParser(formulaParser);
}

void CSetup::LinkItsIUserManagement(IUserManagement* users) { itsIUserManagement.store(users); }

void CSetup::LinkItsIMeasurement(IMeasurement* measurement) { itsIMeasurement.store(measurement); }

// Returns null when the menu was not created. Title and access level are set before evMenuStart,
// so the menu starts with them. Any level other than 2 gets the normal title.
GuiThing* CSetup::OpenSetup(std::int32_t accessLevel) {
    if (cMainSetup == nullptr) return nullptr;
    GuiLockGuard lock;
    cMainSetup->SetTitleTextId(static_cast<std::int16_t>(accessLevel == kExpertLevel ? kExpertTitle : kSetupTitle));
    cMainSetup->SetAccessLevel(accessLevel);
    {
        // Load and flag form one step under the setup lock: a remote edit cannot begin between
        // them, and a later one finds the menu open.
        auto setup = params::LockSetup();
        // PC software's working copy stays as it left it.
        if (!IsRemoteEditOpen()) BeginEdit();
        menuOpen.store(1, std::memory_order_release);
    }
    auto* start = new evMenuStart(nullptr);
    // A false result means the event was not taken and still belongs to the sender; the other
    // sends in this class follow the same rule.
    if (!cMainSetup->GenerateDefaultEvent(start)) delete start;
    ShowMainSetup();
    return setupWindow;
}

void CSetup::ShowMainSetup() {
    GuiPresentationManager* root = GetGuiRoot();
    if (root == nullptr || setupWindow == nullptr) return;
    GuiLockGuard lock;
    root->Add(setupWindow, false);
    GuiThing* input = root->GetInputThing();
    // Focus that already lies on a direct child of the setup window is left there, so showing the
    // window again does not move the user's position.
    if (input == nullptr || input->Parent() != setupWindow) root->GiveFocus(setupWindow);
}

void CSetup::HideMainSetup(bool redraw) {
    GuiPresentationManager* root = GetGuiRoot();
    if (root == nullptr || setupWindow == nullptr) return;
    GuiLockGuard lock;
    // The parent test makes a repeated call harmless, which matters because both CloseMainSetup
    // and MenuClosed hide the window.
    if (setupWindow->Parent() == root) root->Remove(setupWindow, redraw);
}

// Only sends the events. menuOpen stays set until the menu calls MenuClosed, so IsMenuOpen can
// still be true after this returns.
void CSetup::CloseSetup() {
    if (itsIGraphicSysMgr != nullptr) {
        auto* back = new evReturnToLastVisualisation;
        if (!itsIGraphicSysMgr->GenerateDefaultEvent(back)) delete back;
    }
    if (cMainSetup != nullptr) {
        auto* escape = new evEscape;
        if (!cMainSetup->GenerateDefaultEvent(escape)) delete escape;
    }
}

void CSetup::RevertEdit() {
    // The lock spans the test and the load, so no remote edit can open between them and lose its
    // changes.
    auto lock = params::LockSetup();
    if (!IsRemoteEditOpen()) BeginEdit();
}

// The window goes at once, while the menu gets evResetMenu in place of the evEscape that
// CloseSetup sends. The open flag again waits for MenuClosed.
void CSetup::CloseMainSetup() {
    GuiLockGuard lock;
    HideMainSetup(false);
    if (cMainSetup != nullptr) {
        auto* reset = new evResetMenu;
        if (!cMainSetup->GenerateDefaultEvent(reset)) delete reset;
    }
}

void CSetup::MenuClosed() {
    {
        // The setup lock is released before HideMainSetup asks for the GUI lock, since the lock
        // order puts the GUI lock first.
        auto lock = params::LockSetup();
        menuOpen.store(0, std::memory_order_release);
    }
    // The screen the graphic manager returns to is drawn over it.
    HideMainSetup(false);
}

void CSetup::SendToSelf(RtEvent* event) {
    if (event == nullptr) return;
    if (!GenerateDefaultEvent(event)) delete event;
}

// --- ISetup ---------------------------------------------------------------------------

bool CSetup::IsSetupBlockedByInput() const {
    // The pointer is read once into a local, so the null test and the call use the same object
    // even if another thread relinks it. ReadUserRights does the same.
    IMeasurement* measurement = itsIMeasurement.load();
    return measurement != nullptr && measurement->IsBlockSetupInputHigh() != 0;
}

// Without user management all three results are false. An administrator counts only while user
// management is active; the two rights are asked regardless of that.
void CSetup::ReadUserRights(bool& administratorActive, bool& right0, bool& right1) const {
    IUserManagement* users = itsIUserManagement.load();
    administratorActive = users != nullptr && users->IsActive() && users->HasAdministrator();
    right0 = users != nullptr && users->CurrentUserHasRight(0);
    right1 = users != nullptr && users->CurrentUserHasRight(1);
}

std::uint16_t CSetup::GetMenuState() {
    auto lock = params::LockSetup();
    // An open menu answers 2 whatever the administrator state. Otherwise the parts add up: a
    // blocking input with an administrator gives 3, an administrator alone 1, neither 0.
    if (IsMenuOpen()) return 2;
    bool administrator = false, right0 = false, right1 = false;
    ReadUserRights(administrator, right0, right1);
    return static_cast<std::uint16_t>((IsSetupBlockedByInput() ? 2 : 0) + (administrator ? 1 : 0));
}

// Discards whatever the working record held. Callers must check first that no one else is editing,
// because this method does not.
void CSetup::BeginEdit() {
    auto lock = params::LockSetup();
    params::ModuleState& setup = SetupState();
    // The order matters: the record is loaded, then prepared, and only then read for the format.
    // Without a main system manager the load is skipped and the rest works on the record as it
    // stands.
    if (itsIMainSysMgr != nullptr) params::LoadWorkingCopy(itsIMainSysMgr->GetSetupBlock());
    params::PrepareSetupForEdit(setup.record);
    // Works on a copy, so fields that FillSetupFormat does not set keep their values and the
    // shared block changes only in UpdateFormat. The math editor's format block gets the same
    // values.
    params::ModuleFormat format = setup.format;
    FillSetupFormat(format, setup.record);
    params::UpdateFormat(setup.format, format);
    if (params::ModuleState* formula = params::StateOf(params::MathEditorModule()))
        params::UpdateFormat(formula->format, format);
    // Notes and change marks left from an earlier edit are cleared after the load, so that only
    // changes made from here on are reported.
    params::SetDateTimeChanged(false);
    params::SetAnalysisResetDone(false);
    setup.record.ClearChanged();
    params::ClearSetupScanFlags();
    params::UpdateCardConfiguration();
    if (cMainSetup != nullptr) {
        bool administrator = false, right0 = false, right1 = false;
        ReadUserRights(administrator, right0, right1);
        // The menu receives the rights as they are now; it is not told here of a later change
        // until the next BeginEdit.
        cMainSetup->SetUserRights(administrator, right0, right1);
    }
}

// The working copy's format block is the screens' (the event list formats
// its entries' times with its patterns, under the GUI lock): a load takes the
// GUI lock before the setup lock, as the device's menu does.
const char* CSetup::BeginRemoteEdit(std::uint16_t interfaceNumber, bool loadOnly) {
    GuiLockGuard gui;
    auto lock = params::LockSetup();
    bool busy = false;
    if (IsRemoteEditOpen()) {
        if (interfaceNumber != remoteEditorId)
            busy = true;
        else
            remoteEdit.store(0, std::memory_order_release);
    }
    // A refused caller does not become the holder: it could otherwise take
    // the open remote edit over with its next call.
    if (busy) return "D";
    remoteEditorId = interfaceNumber;
    if (IsMenuOpen()) return "D";
    // A load-only call skips the menu's entry check and returns before the flag is set, so it
    // leaves no remote edit open and starts no time limit.
    if (loadOnly) {
        BeginEdit();
        return "0";
    }
    if (cMainSetup != nullptr && cMainSetup->EntryCheck(false) == CMainSetup::kEditBlocked) return "D";
    BeginEdit();
    remoteEdit.store(1, std::memory_order_release);
    remoteEditSeconds = 0;
    // Sent after the flag and the counter are set. An idle chart starts its timer on it; one still
    // in the remote edit state only restarts the count.
    SendToSelf(new evCommStart);
    return "0";
}

void CSetup::KeepRemoteEdit() {
    auto lock = params::LockSetup();
    remoteEditSeconds = 0;
}

std::uint32_t CSetup::RemoteEditSeconds() const {
    auto lock = params::LockSetup();
    return remoteEditSeconds;
}

std::uint16_t CSetup::RemoteEditorId() const {
    auto lock = params::LockSetup();
    return remoteEditorId;
}

// text is emptied before anything can fail, so the caller never sees an old value. Reading does
// not extend the remote edit's time, unlike writing.
char CSetup::GetParameterText(const char* name, const char* instance, std::string& text) {
    auto lock = params::LockSetup();
    text.clear();
    if (valueLibrary == nullptr) return '3';
    return vt::menus::ReadParameterText(*valueLibrary, name, instance, text);
}

bool CSetup::IsEditedOnDevice() {
    // Both flags are read under one lock, so the answer cannot mix the states before and after a
    // change made under it.
    auto lock = params::LockSetup();
    return IsMenuOpen() && !IsRemoteEditOpen();
}

char CSetup::SetParameterText(const char* name, const char* instance, const char* value) {
    auto lock = params::LockSetup();
    // Restarts the time limit before the checks, so even a refused write counts as activity.
    KeepRemoteEdit();
    // The device user edits the working copy: PC software waits.
    if (IsMenuOpen() && !IsRemoteEditOpen()) return 'D';
    if (valueLibrary == nullptr) return '3';
    return vt::menus::WriteParameterText(*valueLibrary, name, instance, value);
}

const char* CSetup::ApplySetup() {
    // Held over the whole apply: the device menu cannot open in between.
    auto lock = params::LockSetup();
    // A load-only "CO" opened no remote edit: the device user's half-edited
    // working copy is not PC software's to apply.
    if (IsMenuOpen() && !IsRemoteEditOpen()) return "D";
    return ApplyAccepted();
}

// The notes are copied and cleared in one locked step, so a note is posted once. The texts use the
// main menu's log language, or English when that module has no state.
void CSetup::PostAuditNotes() {
    bool counters = false, dateTime = false;
    params::Language language = params::kEnglish;
    {
        auto lock = params::LockSetup();
        counters = params::IsAnalysisResetDone();
        dateTime = params::IsDateTimeChanged();
        params::SetAnalysisResetDone(false);
        params::SetDateTimeChanged(false);
        if (params::ModuleState* mainMenu = params::StateOf(params::MainMenuModule()))
            language = mainMenu->format.logLanguage;
    }
    if (counters) PostAudit(CMainSetup::kResetCountersText, language);
    if (dateTime) PostAudit(CMainSetup::kDateTimeChangedText, language);
}

// The caller must have decided that the edit may be applied; nothing is checked here. The setup
// lock is held to the end, so the working record cannot change between the copy to the block and
// the save.
const char* CSetup::ApplyAccepted() {
    auto lock = params::LockSetup();
    PostAuditNotes();
    CloseSetup();
    remoteEdit.store(0, std::memory_order_release);
    remoteEditSeconds = 0;
    // The flag is already down, so the chart only has to stop its timer. When no remote edit was
    // running the chart is idle and ignores the event.
    SendToSelf(new evCommStop);
    // Without a main system manager there is no block to fill: the edit ends here with "0" and
    // nothing is saved.
    if (itsIMainSysMgr == nullptr) return "0";

    params::ModuleState& setup = SetupState();
    const char* answer = "0";
    {
        const params::Record* direct = nullptr;
        if (setup.record.Find("DIRECTAC", direct) == params::ParamStatus::Ok) {
            // As many zero bytes are written as the parameter occupies. This comes before the
            // copy, so neither the block nor the saved file keeps the value.
            const std::vector<std::byte> zeros(setup.record.Read(*direct, 0).size(), std::byte{0});
            setup.record.Write(*direct, 0, zeros);
        }
    }
    std::uint8_t* block = itsIMainSysMgr->GetSetupBlock();
    if (block != nullptr) {
        const std::span<std::byte> working = setup.record.Bytes();
        // The smaller of the two sizes is copied, so neither the record is read nor the block
        // written past its end.
        std::memcpy(block, working.data(), std::min<std::size_t>(working.size(), IConfigData::kSetupSize));
    }
    // Read without the setup lock (FormatFields.hpp).
    if (params::ModuleState* mainMenu = params::StateOf(params::MainMenuModule()))
        vt::format::Store(mainMenu->format.language, setup.format.language);
    IConfigData* config = GetItsIConfigData();
    // A failed save only changes the answer to "9": the block already holds the new setup and the
    // steps below still run. Without a block or configuration data no save is tried and the answer
    // stays "0".
    if (config != nullptr && block != nullptr && !config->SaveSetup(block, kShowProgress)) answer = "9";

    if (itsIOptions != nullptr) {
        const params::Record* serialRecord = nullptr;
        if (setup.record.Find("SER_NO", serialRecord) == params::ParamStatus::Ok) {
            const std::u16string_view stored = setup.record.ReadText(*serialRecord, 0);
            std::string serial;
            // Keeps the low byte of each character, then strips spaces at both ends; a text of
            // spaces only becomes empty.
            for (const char16_t c : stored) serial += static_cast<char>(c & 0xFF);
            const std::size_t first = serial.find_first_not_of(' ');
            serial = first == std::string::npos ? std::string()
                                                : serial.substr(first, serial.find_last_not_of(' ') - first + 1);
            // The length test applies to the text before trimming: two spaces and nine digits make
            // 11 characters and pass, though the serial compared and set has nine. An equal serial
            // is skipped, so the unit data is not saved again for every apply.
            if (stored.size() == kSerialLength && serial != UnitSerial(itsIOptions->GetUnitData()) &&
                itsIOptions->SetDeviceSerial(serial.c_str()) && config != nullptr) {
                std::uint8_t* unitData = itsIOptions->GetUnitData();
                std::uint8_t* startScreen = itsIOptions->GetStartScreen();
                if (unitData != nullptr && startScreen != nullptr) config->SaveUnitData(unitData, startScreen);
            }
        }
    }
    // Sent last, so that whoever reacts to it finds the block, the language and the serial number
    // already updated.
    auto* changed = new evSetupChanged;
    if (!itsIMainSysMgr->GenerateDefaultEvent(changed)) delete changed;
    return answer;
}
