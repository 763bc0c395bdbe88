#pragma once
// The keyboard state that goes with the key messages of the device window:
// which modifier keys are held and which lock keys are on. The front panel
// sets it before it sends a key's messages; the window procedure reads it
// while it handles them (the way a desktop system reports the state as of
// the message being handled). One state for the process: the panel is its
// only keyboard.

#include <cstdint>

namespace platform::window {

struct KeyboardState {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool capsLock = false;
    bool numLock = false;
    bool scrollLock = false;
    bool operator==(const KeyboardState&) const = default;
};

// Any thread.
void SetKeyboardState(const KeyboardState& state);
KeyboardState GetKeyboardState();

// Virtual keys of the modifier and lock keys.
inline constexpr std::uint32_t VK_SHIFT = 0x10;
inline constexpr std::uint32_t VK_CONTROL = 0x11;
inline constexpr std::uint32_t VK_MENU = 0x12;
inline constexpr std::uint32_t VK_CAPITAL = 0x14;
inline constexpr std::uint32_t VK_NUMLOCK = 0x90;
inline constexpr std::uint32_t VK_SCROLL = 0x91;

// The state of one of those keys: bit 15 set while it is held, bit 0 set
// while its lock is on (lock keys only). 0 for every other key.
std::uint16_t GetKeyState(std::uint32_t virtualKey);

}  // namespace platform::window
