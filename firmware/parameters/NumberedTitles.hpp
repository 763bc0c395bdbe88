// Titles of numbered lines ("Relay %d", "Alarm %d", "Text %d"): the record's
// own title in the setup's language with the number filled in.
#pragma once

#include <cstdint>
#include <string_view>

namespace vt::params {

// A node's title with its number, followed by " (active)" when `active`;
// null when the setup has no such node.
const char16_t* NumberedNodeTitle(std::string_view node, std::uint32_t number, bool active, std::uint16_t maxLength,
                                  char16_t* buffer);
// A parameter's title with its number; null when the setup has no such
// parameter.
const char16_t* NumberedParamTitle(std::string_view param, std::uint32_t number, std::uint16_t maxLength,
                                   char16_t* buffer);

}  // namespace vt::params
