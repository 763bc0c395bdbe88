// The operating ("Extras") menu: what its areas share, and the text-entry
// preset that the chart windows set before they open the menu at
// AM_SAVETEXT. Callers hold the setup lock.
#pragma once

#include <cstdint>

#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/parameters/UserTableOps.hpp"
#include "firmware/parameters/ValueRecord.hpp"

namespace vt::params {

// The module's value record, its display language.
ValueRecord& OperatingMenuRecord();
Language OperatingMenuLanguage();

// The user-access flags, refreshed from the registered user management (the
// menu can be opened without the main menu, by a direct function).
const UserAccessFlags& OperatingMenuUserFlags();
// User management inactive, or the current user holds the right.
bool UserMayUse(std::uint16_t right);

// The moment a text is entered for (seconds since 1899-12-30) and its
// daylight-saving flag; 0 clears it. Cleared when the "Store Text" page is
// left and after every Accept.
void SetTextEntryPreset(std::int64_t seconds, std::uint8_t repeatedHour);

// Recomputes whether the set points may be changed from this menu (the
// setup in force allows it, the user may, and a set point has a channel);
// the "Set points" line reads the result.
bool SetPointsChangeable();

}  // namespace vt::params
