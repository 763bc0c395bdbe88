#pragma once
// The display driver's persistent block (key 0x10000, 2 bytes). There is one
// display driver in the process, so a driver built again (a restart from
// scratch, tests) finds the same block.

#include <cstddef>
#include <cstdint>

struct TVarDisplayFkts {
    static constexpr std::uint32_t kKey = 0x00010000;
    static constexpr std::uint8_t kDefaultContrast = 131;
    static constexpr std::uint8_t kDefaultBrightness = 70;

    std::uint8_t contrast;
    std::uint8_t brightness;
};

static_assert(sizeof(TVarDisplayFkts) == 2);
static_assert(offsetof(TVarDisplayFkts, contrast) == 0);
static_assert(offsetof(TVarDisplayFkts, brightness) == 1);
