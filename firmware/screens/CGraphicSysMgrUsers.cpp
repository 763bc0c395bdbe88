// The graphic manager's user windows: the password dialogs and the
// user-management menu. Both stand above the screens (on the text editor and
// the menu engine), so the program installs their makers; the manager makes
// them once while it creates its screens, links them, opens them on the
// events the operating menu sends and takes them down with its parts.
#include "firmware/core/IMainSysMgr.hpp"
#include "firmware/core/IMeasurementSysMgr.hpp"
#include "firmware/screens/CGraphicSysMgr.hpp"
#include "firmware/screens/CMessages.hpp"
#include "firmware/screens/GuiRoot.hpp"
#include "firmware/users/CUMSetup.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"

void CGraphicSysMgr::CreateUserWindows() {
    TWindowLayout layout;
    GetDefaultLayout(layout);
    if (cUserDialogs == nullptr && userWindows.dialogs != nullptr)
        cUserDialogs = userWindows.dialogs(layout, ActiveWindowAddress(), allocFlag);
    if (cUMSetup != nullptr && userWindows.menu != nullptr) cUMSetup->BuildMenu(userWindows.menu, layout, allocFlag);
}

void CGraphicSysMgr::WireUserWindows() {
    IUserManagement* users = nullptr;
    if (IMainSysMgr* main = GetItsIMainSysMgr()) users = main->GetItsIUserManagement();
    if (cUserDialogs != nullptr) cUserDialogs->Link(this, cMessages, users);
    IMeasurement* measurement = nullptr;
    if (IMeasurementSysMgr* manager = GetItsIMeasurementSysMgr()) measurement = manager->GetItsIMeasurement();
    if (cUMSetup != nullptr) cUMSetup->AttachMenu(this, measurement);
}

void CGraphicSysMgr::DetachUserWindows() {
    if (cUserDialogs != nullptr) cUserDialogs->Detach();
    if (cUMSetup != nullptr) cUMSetup->HideMenu(false);
}

void CGraphicSysMgr::DeleteUserWindows() {
    if (cMessages != nullptr) cMessages->LinkLogin(nullptr);
    delete cUserDialogs;
    cUserDialogs = nullptr;
}

void CGraphicSysMgr::ShowLoginDialog(const char16_t* userId, std::uint8_t mode) {
    GuiLockGuard lock;
    if (cUserDialogs != nullptr) cUserDialogs->ShowLogin(userId, mode);
}

void CGraphicSysMgr::ShowChangePasswordDialog(const char16_t* userId, std::uint8_t unused, std::uint8_t askOld,
                                              std::uint8_t makeCurrent) {
    GuiLockGuard lock;
    if (cUserDialogs != nullptr) cUserDialogs->ShowChangePassword(userId, unused, askOld, makeCurrent);
}

void CGraphicSysMgr::OpenUserManagementMenu() {
    GuiLockGuard lock;
    if (cUMSetup == nullptr || cUMSetup->GetMenu() == nullptr) return;
    umSetupOpen = 1;
    GuiPresentationManager* root = GetGuiRoot();
    if (root != nullptr && shownWindow != nullptr && shownWindow->Parent() == root) root->Remove(shownWindow, false);
    cUMSetup->OpenMenu(0);
}
