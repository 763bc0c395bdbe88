#pragma once
// The setup behind the user-management menus: it loads the staging table
// (the user-management module's value record) from the live table when the
// menu opens and hands it back as a whole table, saved and announced, when
// the changes are accepted.
//
// Lock order: the setup lock, then the user management's own lock; the
// saving and the events happen after both are released.

#include <cstdint>

#include "firmware/core/ISetup.hpp"
#include "firmware/users/IUserMenu.hpp"

class IGraphicSysMgr;
class IMainSysMgr;
class IUserManagement;

class CUMSetup : public ISetup {
public:
    CUMSetup() = default;
    CUMSetup(const CUMSetup&) = delete;
    CUMSetup& operator=(const CUMSetup&) = delete;
    ~CUMSetup() override;

    std::uint16_t GetMenuState() override;
    void BeginEdit() override;
    const char* BeginRemoteEdit(std::uint16_t interfaceNumber, bool flag) override;
    void ResetPendingChange() override {}
    // While the user administration is open on the device.
    bool IsEditedOnDevice() override;
    const char* ApplySetup() override;
    // Parameters by name on the staging table; a write while the menu is open
    // on the device answers 'D'.
    char GetParameterText(const char* name, const char* instance, std::string& text) override;
    char SetParameterText(const char* name, const char* instance, const char* value) override;

    // The menu window, made once while the screens are created (make is the
    // program's factory; without one there is no menu and opening only
    // loads the staging table), then attached to the graphic manager.
    void BuildMenu(UserMenuFactory make, const TWindowLayout& screen, std::uint8_t threadFlag);
    void AttachMenu(RtReactive* owner, IMeasurement* measurement);
    IUserMenu* GetMenu() const { return menu_; }
    CBasicWindow* GetMenuWindow() const { return menuWindow_; }
    void ShowMenu();
    void HideMenu(bool flag);
    // A screen put in front of the open menu closes it: the window leaves
    // the screen and the menu closes without taking the changes.
    void CloseMenu();

    // The menu's hooks: opening (the staging table is loaded, then the menu
    // starts at the access level and comes to the screen; its window is
    // answered, null without a menu), the question before leaving with "Yes"
    // (text 270 while no administrator is left, else 0), and leaving without
    // accepting (the live table stays).
    CBasicWindow* OpenMenu(std::int32_t accessLevel = 0);
    std::uint16_t ExitMessage();
    void ExitToParent();

    void SetGraphicSysMgr(IGraphicSysMgr* graphic) { graphic_ = graphic; }
    void SetMainSysMgr(IMainSysMgr* main) { main_ = main; }
    void SetUserManagement(IUserManagement* users) { users_ = users; }

private:
    void ReturnToLastVisualisation();

    bool menuOpen_ = false;
    IUserMenu* menu_ = nullptr;
    // The soft-key provider of the menu points here.
    CBasicWindow* menuWindow_ = nullptr;
    IGraphicSysMgr* graphic_ = nullptr;
    IMainSysMgr* main_ = nullptr;
    IUserManagement* users_ = nullptr;
};
