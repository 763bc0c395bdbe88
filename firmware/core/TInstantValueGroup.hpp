#pragma once
// One signal group of the instant values: its channels and the indexes of
// their items.

#include <cstdint>

struct TInstantValueGroup {
    static constexpr std::size_t kChannels = 8;
    static constexpr std::size_t kItems = 48;

    std::uint16_t number = 0;  // the group's index 0-9
    char name[21] = {};        // 8-bit, at most 20 characters, terminated
    std::uint16_t channelCount = 0;
    std::uint16_t channels[kChannels] = {};  // global channel numbers, in the order taken
    std::uint16_t items[kItems] = {};        // indexes of the items of those channels
    std::uint16_t itemCount = 0;
};
