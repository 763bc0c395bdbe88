#include "firmware/users/CUMSetup.hpp"

#include <cstring>

#include "firmware/core/Events.hpp"
#include "firmware/core/IConfigData.hpp"
#include "firmware/core/IGraphicSysMgr.hpp"
#include "firmware/core/IMainSysMgr.hpp"
#include "firmware/core/IUserManagement.hpp"
#include "firmware/core/TUserTable.hpp"
#include "firmware/menus/CMenuFkts.hpp"
#include "firmware/menus/ParameterTexts.hpp"
#include "firmware/parameters/CardConfiguration.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/UserTableOps.hpp"

namespace {

constexpr std::uint16_t kMenuOpen = 2;
constexpr std::uint8_t kAnnounce = 1;

vt::params::ValueRecord& Staging() { return vt::params::StateOf(vt::params::UserManagementModule())->record; }

// The value library over the staging table, as the user-management menu has it.
CMenuFkts StagingLibrary() {
    const vt::params::ModuleDesc& module = vt::params::UserManagementModule();
    vt::params::ModuleState* state = vt::params::StateOf(module);
    return CMenuFkts(&state->format, &state->record, module.compareLength);
}

template <class Event>
void Send(RtReactive* target) {
    if (target == nullptr) return;
    auto* event = new Event();
    if (!target->GenerateDefaultEvent(event)) delete event;
}

}  // namespace

CUMSetup::~CUMSetup() {
    if (menu_ != nullptr) {
        menu_->Hide(false);
        delete menu_;
        menu_ = nullptr;
        menuWindow_ = nullptr;
    }
    graphic_ = nullptr;
    main_ = nullptr;
    users_ = nullptr;
}

std::uint16_t CUMSetup::GetMenuState() {
    auto lock = vt::params::LockSetup();
    return menuOpen_ ? kMenuOpen : 0;
}

void CUMSetup::BeginEdit() {
    auto lock = vt::params::LockSetup();
    vt::params::ValueRecord& staging = Staging();
    // The staging table becomes the device's: an upload that PC software
    // staged in it is gone.
    if (users_ != nullptr) {
        users_->RemoteEndUpload();
        users_->CopyUserTable(vt::params::StagingUserTable());
    } else {
        vt::params::LoadUserManagementDefaults(staging);
    }
    vt::params::SetDateTimeChanged(false);
    vt::params::SetAnalysisResetDone(false);
    staging.ClearChanged();
    vt::params::UpdateCardConfiguration();
}

bool CUMSetup::IsEditedOnDevice() {
    auto lock = vt::params::LockSetup();
    return menuOpen_;
}

const char* CUMSetup::BeginRemoteEdit(std::uint16_t, bool) {
    auto lock = vt::params::LockSetup();
    if (menuOpen_) return "D";
    BeginEdit();
    return "0";
}

char CUMSetup::GetParameterText(const char* name, const char* instance, std::string& text) {
    auto lock = vt::params::LockSetup();
    CMenuFkts library = StagingLibrary();
    return vt::menus::ReadParameterText(library, name, instance, text);
}

char CUMSetup::SetParameterText(const char* name, const char* instance, const char* value) {
    auto lock = vt::params::LockSetup();
    if (menuOpen_) return 'D';
    CMenuFkts library = StagingLibrary();
    return vt::menus::WriteParameterText(library, name, instance, value);
}

// The menu holds the staging table until the accepted table is in force:
// the commit and the end of the hold go under one hold of the setup lock, so
// an upload step waits for the accept or is refused, never slips in between.
const char* CUMSetup::ApplySetup() {
    Send<evReturnToLastVisualisation>(graphic_);
    const bool commit = main_ != nullptr && users_ != nullptr;
    TUserTable committed{};
    {
        auto lock = vt::params::LockSetup();
        // The whole table goes in; user management terminates, closes gaps
        // and sorts it, so the live table stays ordered.
        if (commit) {
            users_->ReplaceUserTable(vt::params::StagingUserTable());
            users_->CopyUserTable(committed);
        }
        menuOpen_ = false;
    }
    if (!commit) return "0";
    if (IConfigData* config = GetItsIConfigData()) config->SaveUsers(&committed, kAnnounce);
    Send<evUsersChanged>(main_);
    return "0";
}

void CUMSetup::BuildMenu(UserMenuFactory make, const TWindowLayout& screen, std::uint8_t threadFlag) {
    if (menu_ != nullptr || make == nullptr) return;
    menu_ = make(*this, screen, &menuWindow_, threadFlag);
    if (menu_ != nullptr) menuWindow_ = menu_->MenuWindow();
}

void CUMSetup::AttachMenu(RtReactive* owner, IMeasurement* measurement) {
    if (menu_ != nullptr) menu_->Attach(owner, measurement);
}

void CUMSetup::ShowMenu() {
    if (menu_ != nullptr) menu_->Show();
}

void CUMSetup::HideMenu(bool flag) {
    if (menu_ != nullptr) menu_->Hide(flag);
}

void CUMSetup::CloseMenu() {
    if (menu_ != nullptr) menu_->Close();
}

CBasicWindow* CUMSetup::OpenMenu(std::int32_t accessLevel) {
    {
        auto lock = vt::params::LockSetup();
        BeginEdit();
        menuOpen_ = true;
    }
    // The menu takes the GUI lock, which comes before the setup lock.
    if (menu_ != nullptr) menu_->Open(accessLevel);
    return menuWindow_;
}

std::uint16_t CUMSetup::ExitMessage() {
    auto lock = vt::params::LockSetup();
    return vt::params::CheckUserTableOnExit(vt::params::StagingUserTable());
}

void CUMSetup::ExitToParent() { ReturnToLastVisualisation(); }

void CUMSetup::ReturnToLastVisualisation() {
    {
        auto lock = vt::params::LockSetup();
        menuOpen_ = false;
    }
    Send<evReturnToLastVisualisation>(graphic_);
}
