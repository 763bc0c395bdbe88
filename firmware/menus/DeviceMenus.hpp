// The functions through which the graphic manager makes, links and deletes
// the setup controller and its menu; the program installs them with
// CGraphicSysMgr::SetMenuFactory before it makes the manager.
#pragma once

#include "firmware/screens/CGraphicSysMgr.hpp"

namespace vt::menus {

const CGraphicSysMgr::MenuFactory& DeviceMenuFactory();

}  // namespace vt::menus
