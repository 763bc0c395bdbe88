#pragma once
// Notification registers: process-wide slots through which the main control
// manager lends its persistent start-up words and its orderly shutdown to the
// rest of the firmware. The manager fills them in its constructor and empties
// them in its destructor; the first teardown (a destructor of the manager or
// of a window, dialog, menu or editor) calls FireNotification, which runs the
// shutdown exactly once. Every register is atomic, so any thread may read.

#include <cstdint>

// The registered shutdown: called with the registered target.
using ShutdownFunction = void (*)(void* target);

// The alive flag: 1 from process start until the first FireNotification.
void SetShutdownPending();
bool IsShutdownPending();

void RegisterShutdownTarget(ShutdownFunction shutdown, void* target);  // null for none
void RegisterFlagWord(std::uint32_t* word);                            // a word is cleared to 0
std::uint32_t GetRegisteredFlags();                                    // 0 without a word
void OrFlagWord(const std::uint32_t* mask);
void RegisterStartModeWord(std::uint32_t* word);
void SetStartMode(std::uint32_t mode);
void RegisterStartCounter(std::uint8_t* counter);
std::uint8_t GetStartCounter();  // 0 without a counter

// Bit 0 of the flag word: the process ended through FireNotification.
inline constexpr std::uint32_t kFlagNotified = 0x00000001u;
// Start mode after an orderly power-down.
inline constexpr std::uint32_t kStartModeOrderly = 1;

// Runs once while the alive flag is set: clears it, writes start mode 1
// unless another start mode is pending, sets bit 0 of the flag word and
// calls the registered shutdown.
void FireNotification();
