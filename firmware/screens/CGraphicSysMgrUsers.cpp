// The user dialogs and the user-management menu as the graphic manager
// reaches them. They are not built yet: each request is skipped.
#include "firmware/screens/CGraphicSysMgr.hpp"

void CGraphicSysMgr::ShowLoginDialog(const char16_t* /*userId*/) {}

void CGraphicSysMgr::ShowChangePasswordDialog(const char16_t* /*userId*/) {}

void CGraphicSysMgr::OpenUserManagementMenu() {}
