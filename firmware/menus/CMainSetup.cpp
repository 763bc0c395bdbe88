/*
 * Decides on opening whether the setup may be edited, and passes the menu's outcome to the setup
 * controller. A start makes CMenu::ResetToRoot call GetEditMode, so EntryCheck refreshes the
 * rights flags and the entry message first; OnStart then sets the code soft key from those flags.
 * Leaving ends either in OnClose, which reverts the edit, or in OnAccept, which applies it. The
 * three rights flags are shared between threads and guarded by the setup lock.
 */
#include "firmware/menus/CMainSetup.hpp"

#include "firmware/core/Events.hpp"
#include "firmware/core/IMeasurement.hpp"
#include "firmware/menus/CMenuItem.hpp"
#include "firmware/menus/CSetup.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/SetupExitCheck.hpp"
#include "gui-toolkit/GuiLock.hpp"

namespace {

constexpr int kLevelCount = 4;
// Lies above the text range that CMenu::CheckExitMessage takes; that method admits this id by a
// test of its own.
constexpr std::int32_t kUsageText = 999;

}  // namespace

CMainSetup::CMainSetup(const TMenuLayout* layout, const char* name, std::uint8_t ownerFlag, RtThread* thread)
    : CMenu(layout, name, ownerFlag, thread) {}

CMainSetup::~CMainSetup() {
    itsCSetup = nullptr;
    itsIMeasurement = nullptr;
}

void CMainSetup::SetUserRights(bool administrator, bool hasRight0, bool hasRight1) {
    auto lock = vt::params::LockSetup();
    administratorActive = administrator ? 1 : 0;
    right0 = hasRight0 ? 1 : 0;
    right1 = hasRight1 ? 1 : 0;
}

bool CMainSetup::IsAdministratorActive() const {
    auto lock = vt::params::LockSetup();
    return administratorActive != 0;
}

std::int32_t CMainSetup::EntryCheck(bool forMenu) {
    auto lock = vt::params::LockSetup();
    bool blockedByInput = false;
    bool remoteEdit = false;
    // SetUserRights takes the setup lock again, so the lock has to nest. Without a controller the
    // flags keep their last values.
    if (itsCSetup != nullptr) {
        bool administrator = false, hasRight0 = false, hasRight1 = false;
        itsCSetup->ReadUserRights(administrator, hasRight0, hasRight1);
        SetUserRights(administrator, hasRight0, hasRight1);
        blockedByInput = itsCSetup->IsSetupBlockedByInput();
        remoteEdit = itsCSetup->IsRemoteEditOpen();
    } else {
        blockedByInput = itsIMeasurement != nullptr && itsIMeasurement->IsBlockSetupInputHigh() != 0;
    }
    std::int16_t message = -1;
    std::int32_t mode = kEditFree;
    // The order sets the priority: a blocking input hides a remote edit, and both hide the rights.
    // With neither, an active administrator with right0 clear and right1 set gets message 163 and
    // mode 3.
    if (blockedByInput) {
        message = kBlockedByInputText;
        mode = kEditBlocked;
    } else if (remoteEdit) {
        message = kBlockedByRemoteEditText;
        mode = kEditBlocked;
    } else if (administratorActive != 0) {
        // ResetToRoot has cleared the unlocks just before it asks for the edit mode, so they are
        // set again for this start.
        if (forMenu)
            for (int level = 0; level < kLevelCount; ++level) SetCodeLevelValid(level);
        if (right0 == 0) {
            message = right1 != 0 ? kLimitValuesOnlyText : kNoRightsText;
            mode = right1 != 0 ? kEditLimitValues : kEditBlocked;
        }
    }
    // Written on every call: a message left by an earlier check never shows
    // on an opening that is not blocked.
    SetPendingEntryMessage(message);
    return mode;
}

std::int32_t CMainSetup::GetEditMode() { return EntryCheck(true); }

bool CMainSetup::CanEditCurrentItem() {
    const std::int32_t mode = EditMode();
    if (mode == kEditFree) return CMenu::CanEditCurrentItem();
    // The base method refuses every mode but 0, so the limit-value mode is decided here: it takes
    // a visibility code of 1 or 3 and access mode 2.
    if (mode != kEditLimitValues) return false;
    CMenuItem* line = SelectedItem();
    if (line == nullptr || line->GetRecord() == nullptr) return false;
    const std::int16_t code = line->GetVisibilityCode();
    return (code == 1 || code == 3) && line->GetRecord()->accessMode == kLimitValueAccessMode;
}

bool CMainSetup::CodeNeeded() const {
    auto lock = vt::params::LockSetup();
    return HasAccessControl() && administratorActive == 0 && AccessLevel() == kExpertLevel;
}

bool CMainSetup::NeedsAccessCode() {
    if (!CodeNeeded()) return false;
    return OpenCodeEntry(kReleaseCodeTitle, 1);
}

void CMainSetup::UpdateCodeSoftKey() {
    GuiLockGuard lock;
    const bool code = CodeNeeded();
    ApplyKey(1, code ? kKeyCode : 0, code);
}

// The CMenu constructor cannot reach this class's UpdateCodeSoftKey, since virtual calls there
// stop at the base class.
void CMainSetup::OnStart() { UpdateCodeSoftKey(); }

void CMainSetup::OnRefreshTimeout() {
    // The engine clears the code unlocks when its idle count runs out; an
    // active administrator keeps every level open.
    CMenu::OnRefreshTimeout();
    if (!IsAdministratorActive()) return;
    for (int level = 0; level < kLevelCount; ++level) SetCodeLevelValid(level);
}

// 0 lets the accept go ahead; the usage text brings the user back to the top page.
std::int32_t CMainSetup::GetExitMessage() { return vt::params::CheckSetupOnExit() != 0 ? kUsageText : 0; }

int32_t CMainSetup::Message(GuiMessage* msg) {
    if (msg != nullptr && msg->Type == GuiMsg::KeyUp) {
        if (msg->Param == GuiKey::Left) {
            Post(new evEscape);
            return 1;
        }
        if (msg->Param == GuiKey::Right) {
            CMenuItem* line = SelectedItem();
            // Right acts as Enter on lines other than parameters; on a parameter the key goes on
            // to the base class.
            if (line != nullptr && line->GetKind() != CMenuItem::kParameter) {
                Post(new evUpdate);
                Post(new evReturn);
                return 1;
            }
        }
    }
    return CMenu::Message(msg);
}

// The notes go to the event log before the working copy is loaded again,
// which clears them; the screens the setup closes to show the setup in force.
void CMainSetup::OnClose() {
    CSetup::PostAuditNotes();
    if (itsCSetup != nullptr) {
        itsCSetup->RevertEdit();
        itsCSetup->CloseSetup();
        itsCSetup->MenuClosed();
    }
}

void CMainSetup::OnAccept() {
    if (itsCSetup == nullptr) return;
    itsCSetup->ApplyAccepted();
    itsCSetup->MenuClosed();
}
