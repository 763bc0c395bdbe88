#pragma once
// The Ethernet link settings that the communication manager builds from the
// setup and the options' identity record.

#include <cstdint>

struct TEthernetSettings {
    std::uint32_t reserved = 0;
    char address[2] = {'0', '0'};  // the device address as two digits, no terminator
    std::uint8_t dhcp = 0;         // 1: the address comes from a DHCP server
    std::uint8_t ip[4] = {};       // in the setup's byte order
    std::uint8_t subnet[4] = {};
    std::uint8_t gateway[4] = {};
    std::uint8_t mac[6] = {};  // from the identity record, never from the setup
    std::uint16_t port = 0;
};
