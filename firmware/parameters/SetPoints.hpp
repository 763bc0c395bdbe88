// The set point settings (handlers bound in their own area).
#pragma once

#include <cstdint>
#include <string_view>

namespace vt::params {

// A set point's title from its parts: the node title with the number, then
// " (" and the channel's name, ": " and the type text only when the text so
// far plus the type text plus 3 stays within 56 characters, and ")"; every
// piece appended within maxLength (at most 56). An empty name leaves out the
// bracket (no channel).
const char16_t* ComposeSetPointTitle(std::u16string_view nodeTitle, std::uint32_t number, std::u16string_view name,
                                     std::u16string_view typeText, std::uint16_t maxLength, char16_t* buffer);

}  // namespace vt::params
