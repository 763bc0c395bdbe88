// The relay choices of the setup: one list shape ("Not used", relays 1 to
// 12) with one entry filter and entry text, and the usage check that tells
// the user where else a chosen relay is assigned. The check never refuses a
// choice; it fills the usage buffer (text id 999) for the menu to show.
#pragma once

#include <cstdint>
#include <string_view>

#include "firmware/parameters/ParamModel.hpp"

namespace vt::params {

inline constexpr std::uint16_t kRelayCount = 12;

// Entry filter of every relay list: "Not used" and relays 1 to 6 always,
// 7 to 12 with the digital card in slot 5, nothing above 12.
std::uint16_t RelayEntryAllowed(std::uint16_t instance, std::uint16_t entry);
// Entry text of relays 1 to 12 with their terminals, in the setup's
// language; null for 0 (the list's own "Not used") and for values above 12.
const char16_t* RelayEntryText(std::uint16_t instance, std::uint16_t entry, std::uint16_t capacity, char16_t* buffer);

// The usage check: 1 when the relay is 0 (buffer emptied), above 12, or used
// by no other item; 999 when other items hold it, the buffer then holding
// the header and one line per other user. The line of the edited record's
// own instance is skipped. The text stays within 350 units: lines are added
// whole, and a list that does not fit ends with "\r- ..." after the last
// line that leaves room for it.
std::uint16_t CheckRelayUsage(const Record& edited, std::uint16_t instance, std::uint16_t relay);
// The `OnChanged` of a relay choice of the live setup: the check for the
// value now stored in the named parameter's instance.
std::int16_t RelayChoiceChanged(std::string_view name, std::uint16_t instance);

}  // namespace vt::params
