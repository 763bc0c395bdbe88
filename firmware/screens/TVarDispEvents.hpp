#pragma once
// The event screen's records: the detail block kept beside every event-log
// entry, and the persistent block of the last hundred entries (key
// 0x200000, 18,400 bytes). Both are stored as they are, so the layouts are
// pinned below. The screen reads and writes the block by offsets with byte
// copies.

#include <cstddef>
#include <cstdint>

#include "firmware/core/EventRecords.hpp"

// What an event can carry beyond its row (32 bytes). Entries posted by the
// firmware carry a blank one.
struct TEventAttachment {
    static constexpr std::uint16_t kStartTime = 0x10, kHighest = 0x20, kQuantity = 0x40, kDuration = 0x80;
    static constexpr std::uint16_t kDecimals = 0x0F;
    static constexpr std::uint16_t kMoreMask = 0xFFF0;  // any of these: more than the row shows

    std::uint8_t reserved0[2];
    std::uint16_t flags;  // low byte: the flags above and the decimals of both values
    std::uint8_t reserved4[4];
    std::uint64_t startTime;  // seconds since 1899-12-30
    std::uint32_t duration;   // seconds
    float highest;
    double quantity;
};

static_assert(sizeof(TEventAttachment) == 32);
static_assert(offsetof(TEventAttachment, flags) == 2);
static_assert(offsetof(TEventAttachment, startTime) == 8);
static_assert(offsetof(TEventAttachment, duration) == 16);
static_assert(offsetof(TEventAttachment, highest) == 20);
static_assert(offsetof(TEventAttachment, quantity) == 24);

struct TVarDispEventEntry {
    std::uint8_t used;  // 1: the entry holds an event; anything else is free
    std::uint8_t reserved[7];
    TEventEntry record;
    TEventAttachment attachment;
};

struct TVarDispEvents {
    static constexpr std::uint32_t kKey = 0x00200000;
    static constexpr int kEntries = 100;
    TVarDispEventEntry entry[kEntries];
};

static_assert(sizeof(TVarDispEventEntry) == 184);
static_assert(offsetof(TVarDispEventEntry, used) == 0);
static_assert(offsetof(TVarDispEventEntry, record) == 8);
static_assert(offsetof(TVarDispEventEntry, attachment) == 152);
static_assert(sizeof(TVarDispEvents) == 18400);
