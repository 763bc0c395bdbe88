// What the channel areas share: the channel node title, and copying a
// channel's settings to another channel of its kind.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "firmware/parameters/ParamModel.hpp"

namespace vt::params {

// A node of the setup by name (nodes are in no index); null when none.
const Record* SetupNode(std::string_view name);

// The channel's given name with its number ("%s (%d)") when it differs from
// the default name, else the node's title with the number; " (active)"
// appended while `active`. Within maxLength (at most 56) characters.
const char16_t* ChannelNodeTitle(std::string_view node, std::string_view nameParam, std::u16string_view defaultPattern,
                                 bool active, std::uint16_t instance, std::uint16_t maxLength, char16_t* buffer);

// Takes a copy selector's target channel: the selector goes back to 0 with
// its changed byte cleared; the answer is the zero-based target, or
// `channels` when the selector names no other channel among them.
std::uint16_t TakeCopyTarget(std::string_view selector, std::uint16_t instance, std::uint16_t channels);

// The entry filter and entry text of a copy selector over `count` targets:
// every target but the instance itself; "%d" of the list text takes the
// target's number (null past the targets).
std::uint16_t CopyTargetOffered(std::uint16_t instance, std::uint16_t entry, std::uint16_t count);
const char16_t* CopyTargetText(std::string_view selector, std::uint16_t entry, std::uint16_t count,
                               std::uint16_t capacity, char16_t* buffer);

// Copies the named values byte for byte, each with the target's changed
// byte, and the name as the source name followed by the target's zero-based
// number, cut to fit (no name for an empty `nameParam`). No handler of the
// target runs.
void CopyChannelSettings(std::initializer_list<const char*> names, std::string_view nameParam, std::uint16_t from,
                         std::uint16_t to);

}  // namespace vt::params
