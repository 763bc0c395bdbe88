#pragma once
// Fixed records that travel inside events: the display message, the event-log
// entry and the group record of one signal group. The message list keeps
// TDisplayMsg unchanged in its persistent block and the measured-data memory
// stores TEventEntry in its event log, so both layouts are pinned below.

#include <cstddef>
#include <cstdint>

// Display message as the message list keeps it (280 bytes).
struct TDisplayMsg {
    double time;                // day count since 1899-12-30; 0.0 means "stamp on arrival"
    std::uint32_t msgClass;     // as the sender gives it
    std::uint32_t secondClass;  // as the sender gives it
    std::uint32_t seconds;      // goes by itself after this time; 0 when it stays or needs confirmation
    std::uint8_t confirm;       // 1: the operator has to confirm it
    std::uint8_t padding1;
    std::int16_t limit;  // limit that raised it, -1 for none
    char16_t text[121];  // at most 120 units and a terminator
    char16_t code[5];    // diagnostic code ("F314"), at most 4 units and a terminator
    std::uint8_t padding2[4];
};

static_assert(sizeof(TDisplayMsg) == 280);
static_assert(offsetof(TDisplayMsg, time) == 0);
static_assert(offsetof(TDisplayMsg, msgClass) == 8);
static_assert(offsetof(TDisplayMsg, secondClass) == 12);
static_assert(offsetof(TDisplayMsg, seconds) == 16);
static_assert(offsetof(TDisplayMsg, confirm) == 20);
static_assert(offsetof(TDisplayMsg, limit) == 22);
static_assert(offsetof(TDisplayMsg, text) == 24);
static_assert(offsetof(TDisplayMsg, code) == 266);

// Event-log entry as the measured-data memory stores it (144 bytes).
struct TEventEntry {
    std::uint64_t time;         // seconds since 1899-12-30
    std::uint8_t repeatedHour;  // 1 while the clock runs through the repeated hour
    std::uint8_t padding1[3];
    std::uint32_t eventClass;  // 1 limits ... 8 parameter files
    char16_t text[41];         // at most 40 units and a terminator; the rest is 0
    char userId[9];            // 8-bit, at most 8 characters and a terminator
    char userName[21];         // 8-bit, at most 20 characters and a terminator
    char16_t code[5];          // diagnostic code, at most 4 units and a terminator
    std::uint8_t padding2[2];
    std::uint32_t detail;  // as the sender gives it
};

static_assert(sizeof(TEventEntry) == 144);
static_assert(offsetof(TEventEntry, time) == 0);
static_assert(offsetof(TEventEntry, repeatedHour) == 8);
static_assert(offsetof(TEventEntry, eventClass) == 12);
static_assert(offsetof(TEventEntry, text) == 16);
static_assert(offsetof(TEventEntry, userId) == 98);
static_assert(offsetof(TEventEntry, userName) == 107);
static_assert(offsetof(TEventEntry, code) == 128);
static_assert(offsetof(TEventEntry, detail) == 140);

// One channel of a signal group's storage record.
struct TGroupEntry {
    float value;
    float secondValue;
    std::uint8_t status;  // 7: no value
};

// The values of one signal group handed to the measured-data memory.
struct TGroupRecord {
    TGroupEntry entries[8];
};

static_assert(sizeof(TGroupEntry) == 12);
static_assert(sizeof(TGroupRecord) == 96);
