#pragma once
// The USB device port's settings: only the device address.

#include <cstdint>

struct TUsbLinkSettings {
    std::uint32_t reserved = 0;
    char address[2] = {'0', '0'};  // the device address as two digits, no terminator
};
