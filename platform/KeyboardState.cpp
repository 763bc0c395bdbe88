/*
 * Packs six modifier and lock flags into one atomic byte and unpacks them for readers, so neither
 * side takes a lock. A key query takes one snapshot of that byte and answers from it.
 */
#include "platform/KeyboardState.hpp"

#include <atomic>

namespace platform::window {
namespace {

enum : std::uint8_t { kShift = 1, kCtrl = 2, kAlt = 4, kCaps = 8, kNum = 16, kScroll = 32 };

// One word, so a reader never sees half of a state.
std::atomic<std::uint8_t> keyboard{0};

}  // namespace

void SetKeyboardState(const KeyboardState& s) {
    // Each call replaces all six flags, so callers pass the whole state, not a change. Shift held
    // with caps lock on gives 1 | 8 = 9.
    const std::uint8_t bits =
        static_cast<std::uint8_t>((s.shift ? kShift : 0) | (s.ctrl ? kCtrl : 0) | (s.alt ? kAlt : 0) |
                                  (s.capsLock ? kCaps : 0) | (s.numLock ? kNum : 0) | (s.scrollLock ? kScroll : 0));
    keyboard.store(bits, std::memory_order_release);
}

KeyboardState GetKeyboardState() {
    const std::uint8_t bits = keyboard.load(std::memory_order_acquire);
    return KeyboardState{(bits & kShift) != 0, (bits & kCtrl) != 0, (bits & kAlt) != 0,
                         (bits & kCaps) != 0,  (bits & kNum) != 0,  (bits & kScroll) != 0};
}

std::uint16_t GetKeyState(std::uint32_t virtualKey) {
    const KeyboardState s = GetKeyboardState();
    // Lock keys report only whether they are on; the state does not record whether they are held
    // down.
    constexpr std::uint16_t down = 0x8000, on = 0x0001;
    switch (virtualKey) {
        case VK_SHIFT:
            return s.shift ? down : 0;
        case VK_CONTROL:
            return s.ctrl ? down : 0;
        case VK_MENU:
            return s.alt ? down : 0;
        case VK_CAPITAL:
            return s.capsLock ? on : 0;
        case VK_NUMLOCK:
            return s.numLock ? on : 0;
        case VK_SCROLL:
            return s.scrollLock ? on : 0;
        default:
            return 0;
    }
}

}  // namespace platform::window
