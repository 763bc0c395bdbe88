#pragma once
// The simulated keypad: every key reads as released ("1"). The front panel's
// keys reach the device screen as window messages instead.

#include <cstring>

#include "firmware/core/I_HAL_Keyboard.hpp"

class C_HAL_Keyboard final : public I_HAL_Keyboard {
public:
    void GetKeyStates(char* buffer) override {
        if (buffer != nullptr) std::memcpy(buffer, "1111111", 8);
    }
    std::uint32_t Start() override { return 0; }
    std::uint32_t SetLed(std::uint8_t) override { return 0; }
};
