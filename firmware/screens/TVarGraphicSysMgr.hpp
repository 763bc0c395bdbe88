#pragma once
// The graphic manager's persistent block (key 0x300000, 148 bytes): the
// screen and the per-group display modes shown last, so that a restart
// returns to them. Little-endian, every field at its natural alignment.

#include <cstddef>
#include <cstdint>

struct TVarGraphicSysMgr {
    static constexpr std::uint32_t kKey = 0x00300000;
    static constexpr std::uint32_t kGroups = 10;

    std::uint32_t screenNumber;                    // 0: none shown yet
    std::uint32_t groupDisplayMode[kGroups];       // 1 curves .. 9 circular chart
    std::uint32_t groupLastNonEventMode[kGroups];  // the last mode other than 5 (event list)
    std::uint8_t eventListShown;                   // 1: the last mode set was 5
    std::uint8_t reserved85;
    std::uint16_t currentGroup;  // 0..9; a larger value read back is taken as 0
    std::uint8_t reserved88[60];
};

static_assert(sizeof(TVarGraphicSysMgr) == 148);
static_assert(offsetof(TVarGraphicSysMgr, screenNumber) == 0);
static_assert(offsetof(TVarGraphicSysMgr, groupDisplayMode) == 4);
static_assert(offsetof(TVarGraphicSysMgr, groupLastNonEventMode) == 44);
static_assert(offsetof(TVarGraphicSysMgr, eventListShown) == 84);
static_assert(offsetof(TVarGraphicSysMgr, currentGroup) == 86);
static_assert(offsetof(TVarGraphicSysMgr, reserved88) == 88);
