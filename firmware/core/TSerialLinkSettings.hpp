#pragma once
// The serial link settings that the communication manager builds from the
// setup and hands to the three command interpreters and to the serial link.

#include <cstdint>

struct TSerialLinkSettings {
    std::uint32_t interfaceType = 0;  // RS_TYP (list index; 1 is RS485)
    std::uint32_t reserved = 0;
    char address[2] = {'0', '0'};  // the device address as two digits, no terminator
    std::uint32_t baudRate = 0;    // bit/s
    std::uint32_t dataBits = 0;    // list index
    std::uint32_t parity = 0;      // list index
    std::uint32_t stopBits = 0;    // list index
};
