#pragma once
// The value result layouts of the memory's value reads: the caller's result
// buffer (a 16-byte head, then up to 800 records of 136 bytes back to back)
// that evGetData, evSearchValuesInit and evSearchValuesNext fill and
// evAddScrollValues hands back. Machine byte order.

#include <cstddef>
#include <cstdint>

#include "firmware/core/EventRecords.hpp"

// One stored group record as read back (fast records: one per sample).
struct TSampleRecord {
    char text[24];            // "YYYY.MM.DD HH:NN:SS" and terminator, written by the memory
    std::uint64_t time;       // seconds since 1899-12-30
    std::uint8_t tenth;       // sample index of a fast record, else 0
    std::uint8_t summerTime;  // the repeated-hour flag of the record's block
    std::uint8_t zero;
    std::uint8_t reserved;
    TGroupEntry values[8];  // per channel slot; status 7: no value
};

inline constexpr std::uint32_t kSampleRecords = 800;

struct TSampleBuffer {
    std::uint32_t configNumber;
    std::uint16_t group;
    std::uint16_t reserved;
    std::uint32_t requested;
    std::uint32_t filled;
    TSampleRecord records[kSampleRecords];
};

static_assert(sizeof(TSampleRecord) == 136);
static_assert(offsetof(TSampleRecord, time) == 24);
static_assert(offsetof(TSampleRecord, tenth) == 32);
static_assert(offsetof(TSampleRecord, values) == 36);
static_assert(offsetof(TSampleBuffer, requested) == 8);
static_assert(offsetof(TSampleBuffer, records) == 16);
