#pragma once
// The main control manager's persistent block (key 0x00310000, 68 bytes): the
// words that must survive a restart of the firmware. Little-endian, every
// field at its natural alignment; block data in the store is 4-byte aligned.

#include <cstddef>
#include <cstdint>

struct TVarMainControlSysMgr {
    static constexpr std::uint32_t kKey = 0x00310000;
    static constexpr std::uint32_t kIdentitySize = 8;  // 7 characters and a terminator
    static constexpr std::uint32_t kVersionSize = 15;  // up to 14 characters and a terminator

    std::uint32_t flagWord;  // bit 0: ended through FireNotification; bit 31: Shutdown ran
    std::uint8_t unused4[4];
    std::uint8_t startCounter;     // constructions since the last completed start
    char identity[kIdentitySize];  // firmware identity of the last start
    char version[kVersionSize];    // firmware version of the last start
    std::uint8_t formatRequest;    // non-zero: the next construction formats the memory
    std::uint8_t unused33[3];
    std::uint32_t dayNumber;  // whole day count of the last second tick
    std::uint32_t startMode;  // why the previous run ended (0 to 4)
    std::uint16_t debugMode;  // 0 off, 1 on
    std::uint8_t unused46[22];
};

static_assert(sizeof(TVarMainControlSysMgr) == 68);
static_assert(offsetof(TVarMainControlSysMgr, flagWord) == 0);
static_assert(offsetof(TVarMainControlSysMgr, startCounter) == 8);
static_assert(offsetof(TVarMainControlSysMgr, identity) == 9);
static_assert(offsetof(TVarMainControlSysMgr, version) == 17);
static_assert(offsetof(TVarMainControlSysMgr, formatRequest) == 32);
static_assert(offsetof(TVarMainControlSysMgr, dayNumber) == 36);
static_assert(offsetof(TVarMainControlSysMgr, startMode) == 40);
static_assert(offsetof(TVarMainControlSysMgr, debugMode) == 44);
