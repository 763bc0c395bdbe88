#pragma once
// Finds a menu page (a node record) of a parameter module by its name, the
// way a menu is opened at a named entry: from the module's top-level records
// downward through the nodes' children, at most five levels deep. It needs
// nothing of the GUI, so the graphic manager and the menus share it.

#include <string_view>

#include "firmware/parameters/ParamModel.hpp"

namespace vt::menus {

inline constexpr int kMaxMenuDepth = 5;

// The node named `name` (compared in full), or null when no node within five
// levels has that name: the menu then opens at its top page.
const vt::params::Record* FindMenuNode(const vt::params::ModuleDesc& module, std::string_view name);

}  // namespace vt::menus
