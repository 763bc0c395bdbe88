// CMainMenu: the pop-up menus opened over a measured-value screen: instance
// 0 "Main menu" (module MM), 1 "Extras" (AM), 2 "Context menu" (CM). The
// engine does everything; the hooks only slow the screen under the pop-up
// while it is open, refresh the user-access flags the lines' visibility
// reads, and take the pop-up off the screen when it closes (the screen under
// it never left the presentation manager), then take a requested snapshot.
#pragma once

#include <cstdint>

#include "firmware/menus/CMenu.hpp"

class IGraphicSysMgr;
class IUserManagement;

class CMainMenu : public CMenu {
public:
    static constexpr int kCount = 3;
    static constexpr std::uint32_t kOpenScreenPeriodMs = 3000, kScreenPeriodMs = 1000;
    static constexpr std::int16_t kWidth = 500;

    CMainMenu(const TMenuLayout* layout, const char* name, std::uint8_t ownerFlag, RtThread* thread);
    ~CMainMenu() override;

    // The descriptor of instance 0, 1 or 2: a 500-pixel pop-up centred on the
    // device screen, shrunk to its lines, without access control, over the
    // instance's module with the main-menu module's format block; the soft
    // keys are those of the screen in the variable `softKeyWindow` points at.
    static void GetLayout(int index, TMenuLayout& layout, CBasicWindow* const* softKeyWindow);
    static const char* WindowName(int index);

    // The manager the hooks call (also the menu's owner) and the user
    // management whose login the lines' visibility follows.
    void SetHost(IGraphicSysMgr* host);
    void SetUserManagement(IUserManagement* users) { itsIUserManagement = users; }

    void OnStart() override;
    void OnClose() override;
    void OnAccept() override;

private:
    IGraphicSysMgr* itsIGraphicSysMgr = nullptr;
    IUserManagement* itsIUserManagement = nullptr;
};
