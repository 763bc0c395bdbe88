#pragma once
// Interface implemented by C_HAL_Keyboard.

#include <cstdint>

#include "firmware/core/InterfaceLinks.hpp"

class I_HAL_Keyboard {
public:
    virtual ~I_HAL_Keyboard() { CleanUpRelations(); }

    // The keypad: seven key states as characters and a terminator.
    virtual void GetKeyStates(char* buffer) = 0;
    virtual std::uint32_t Start() = 0;                  // 0
    virtual std::uint32_t SetLed(std::uint8_t on) = 0;  // 0

    VT_LINKS_I_HAL_Keyboard
};
