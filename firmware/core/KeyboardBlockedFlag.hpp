#pragma once
// The process-wide keyboard-blocked indicator: written by a digital input
// whose control action blocks the keyboard (1 while the input is on), read by
// the screens' status line. Any thread.

#include <cstdint>

std::uint8_t GetKeyboardBlockedFlag();
void SetKeyboardBlockedFlag(std::uint8_t blocked);
