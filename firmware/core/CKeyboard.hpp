#pragma once
// The firmware's keypad object in front of the keypad hardware.

#include "firmware/core/IKeyboard.hpp"

class I_HAL_Keyboard;

class CKeyboard : public IKeyboard {
public:
    CKeyboard();
    ~CKeyboard() override;

    CKeyboard(const CKeyboard&) = delete;
    CKeyboard& operator=(const CKeyboard&) = delete;

    void GetKeyStates(char* buffer) override;
    std::uint32_t Start() override;
    std::uint32_t Op3() override { return 0; }
    // The display saver switches the keypad's lamp.
    std::uint32_t SetLed(std::uint8_t on);

private:
    I_HAL_Keyboard* itsI_HAL_Keyboard = nullptr;
};
