// The functions through which the graphic manager makes, links and deletes
// the setup controller and its menu; the program installs them with
// CGraphicSysMgr::SetMenuFactory before it makes the manager.
#pragma once

#include "firmware/screens/CGraphicSysMgr.hpp"

struct TMenuLayout;

namespace vt::menus {

const CGraphicSysMgr::MenuFactory& DeviceMenuFactory();

// The description each of the manager's menus is made from: the main menus
// by their index, then the calibration menu.
inline constexpr int kCalibrationMenu = 3;
void GetMenuLayout(int menu, const CGraphicSysMgr& manager, TMenuLayout& layout);

}  // namespace vt::menus
