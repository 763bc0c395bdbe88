#include "firmware/users/CUMSetup.hpp"

#include <cstring>

#include "firmware/core/Events.hpp"
#include "firmware/core/IConfigData.hpp"
#include "firmware/core/IGraphicSysMgr.hpp"
#include "firmware/core/IMainSysMgr.hpp"
#include "firmware/core/IUserManagement.hpp"
#include "firmware/core/TUserTable.hpp"
#include "firmware/parameters/CardConfiguration.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/UserTableOps.hpp"

namespace {

constexpr std::uint16_t kMenuOpen = 2;
constexpr std::uint8_t kAnnounce = 1;

vt::params::ValueRecord& Staging() { return vt::params::StateOf(vt::params::UserManagementModule())->record; }

template <class Event>
void Send(RtReactive* target) {
    if (target == nullptr) return;
    auto* event = new Event();
    if (!target->GenerateDefaultEvent(event)) delete event;
}

}  // namespace

CUMSetup::~CUMSetup() {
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
    if (users_ != nullptr)
        users_->CopyUserTable(vt::params::StagingUserTable());
    else
        vt::params::LoadUserManagementDefaults(staging);
    vt::params::SetDateTimeChanged(false);
    vt::params::SetAnalysisResetDone(false);
    staging.ClearChanged();
    vt::params::UpdateCardConfiguration();
}

const char* CUMSetup::BeginRemoteEdit(std::uint16_t, bool) {
    auto lock = vt::params::LockSetup();
    if (menuOpen_) return "D";
    BeginEdit();
    return "0";
}

const char* CUMSetup::ApplySetup() {
    ReturnToLastVisualisation();
    if (main_ == nullptr || users_ == nullptr) return "0";
    TUserTable committed{};
    {
        auto lock = vt::params::LockSetup();
        // The whole table goes in; user management terminates, closes gaps
        // and sorts it, so the live table stays ordered.
        users_->ReplaceUserTable(vt::params::StagingUserTable());
        users_->CopyUserTable(committed);
    }
    if (IConfigData* config = GetItsIConfigData()) config->SaveUsers(&committed, kAnnounce);
    Send<evUsersChanged>(main_);
    return "0";
}

void CUMSetup::OpenMenu() {
    auto lock = vt::params::LockSetup();
    BeginEdit();
    menuOpen_ = true;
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
