// What the main menu's areas share with each other and with the operating,
// calibration and context menus: the module's record and format block, the
// extras flag of the global persistent block, list texts in the menu's
// language and the administrator condition of the service lines.
#pragma once

#include <cstdint>
#include <string_view>

#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/parameters/ValueRecord.hpp"

namespace vt::params {

// The byte of the global persistent block that shows "Extras"; any value but
// 0 counts as set.
inline constexpr std::uint32_t kExtrasFlagOffset = 392;
// Menu index of the operating menu in evShowMainMenu.
inline constexpr std::uint16_t kOperatingMenuIndex = 1;

// The main menu's value record and format block (callers hold the setup lock).
ValueRecord& MainMenuRecord();
ModuleFormat& MainMenuFormat();

// The extras flag; false without the global block.
bool IsExtrasFlagSet();

// The list text of a value of a module's list parameter in a language;
// empty when the value is not in the list.
std::u16string_view MenuListText(const ModuleDesc& module, std::string_view param, std::uint16_t value,
                                 Language language);

// User management is inactive or the administrator is logged in (by the
// user-access flags of the last refresh).
bool AdministrationFree();

// Opens the operating menu (evShowMainMenu with menu index 1); answers 1.
std::int32_t OpenOperatingMenu(std::uint16_t instance);

}  // namespace vt::params
