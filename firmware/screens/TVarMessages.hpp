#pragma once
// The message list's persistent block (key 0x110000, 14,056 bytes): a used
// flag per slot and the fifty slots, each one display message. The list
// reads and writes it by offsets with byte copies, since the block need not
// be aligned for the records' time field. Exactly the pending lines have
// their used flag set.

#include <cstddef>
#include <cstdint>

#include "firmware/core/EventRecords.hpp"

struct TVarMessages {
    static constexpr std::uint32_t kKey = 0x00110000;
    static constexpr std::uint32_t kSlots = 50;

    std::uint8_t used[kSlots];  // 1: the slot holds a pending message
    std::uint8_t reserved50[6];
    TDisplayMsg slot[kSlots];
};

static_assert(sizeof(TVarMessages) == 14056);
static_assert(offsetof(TVarMessages, used) == 0);
static_assert(offsetof(TVarMessages, reserved50) == 50);
static_assert(offsetof(TVarMessages, slot) == 56);
static_assert(sizeof(TDisplayMsg) == 280);
