// The device keys as the screens and dialogs turn them into hooks: the
// arrows act on key down, and the navigator wheel's payload becomes a step
// count. Shared by every handler of the device screens that reads them.
#pragma once

#include <algorithm>
#include <cstdint>

#include "gui-toolkit/GuiTypes.hpp"

// The wheel's payload as a step count: a payload far outside what a wheel
// gives is cut to a hundred steps before it is negated or counted, so no
// value is ever negated past its range.
inline int32_t WheelSteps(int32_t payload) { return std::clamp<int32_t>(payload, -100, 100); }

// Up, Down, Left and Right at key down: OnUp, OnDown, OnLeft (1), OnRight (1).
// False for any other key.
template <class Window>
bool ArrowKeyToHook(Window& window, uint16_t key) {
    switch (key) {
        case GuiKey::Up:
            window.OnUp();
            return true;
        case GuiKey::Down:
            window.OnDown();
            return true;
        case GuiKey::Left:
            window.OnLeft(1);
            return true;
        case GuiKey::Right:
            window.OnRight(1);
            return true;
        default:
            return false;
    }
}

// A wheel step s > 0 gives OnRight (s), s < 0 OnLeft (-s), 0 nothing.
template <class Window>
void WheelToHook(Window& window, int32_t payload) {
    const int32_t steps = WheelSteps(payload);
    if (steps > 0) window.OnRight(static_cast<uint32_t>(steps));
    if (steps < 0) window.OnLeft(static_cast<uint32_t>(-steps));
}
