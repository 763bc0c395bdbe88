// The operating ("Extras") menu: what its areas share, and the text-entry
// preset that the chart windows set before they open the menu at
// AM_SAVETEXT. Callers hold the setup lock.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/parameters/UserTableOps.hpp"
#include "firmware/parameters/ValueRecord.hpp"

namespace vt::params {

// The module's value record, its display language.
ValueRecord& OperatingMenuRecord();
Language OperatingMenuLanguage();

// Dates and times of the module as their u16 fields: a read answers false
// for a name or width that does not fit; a preset touches no changed byte.
template <std::size_t N>
bool ReadMenuWords(std::string_view name, std::array<std::uint16_t, N>& words);
template <std::size_t N>
void PresetMenuWords(std::string_view name, const std::array<std::uint16_t, N>& words);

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

#include "firmware/parameters/SetupValues.hpp"

template <std::size_t N>
bool vt::params::ReadMenuWords(std::string_view name, std::array<std::uint16_t, N>& words) {
    return ReadBytes(OperatingMenuRecord(), name, 0, std::as_writable_bytes(std::span(words)));
}
template <std::size_t N>
void vt::params::PresetMenuWords(std::string_view name, const std::array<std::uint16_t, N>& words) {
    PresetBytesValue(OperatingMenuRecord(), name, 0, std::as_bytes(std::span(words)));
}
