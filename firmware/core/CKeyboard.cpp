/*
 * Forwards key reading, start and lamp calls to a keypad hardware object that the constructor
 * allocates and the destructor deletes; without that object Start and SetLed return 0 and
 * GetKeyStates leaves the buffer untouched.
 */
#include "firmware/core/CKeyboard.hpp"

#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/hal-pc/C_HAL_Keyboard.hpp"

CKeyboard::CKeyboard() { itsI_HAL_Keyboard = TaggedNewObject<C_HAL_Keyboard>("CKeyboard::itsI_HAL_Keyboard", 1); }

CKeyboard::~CKeyboard() { delete itsI_HAL_Keyboard; }

void CKeyboard::GetKeyStates(char* buffer) {
    if (itsI_HAL_Keyboard != nullptr) itsI_HAL_Keyboard->GetKeyStates(buffer);
}

std::uint32_t CKeyboard::Start() { return itsI_HAL_Keyboard != nullptr ? itsI_HAL_Keyboard->Start() : 0; }

std::uint32_t CKeyboard::SetLed(std::uint8_t on) {
    return itsI_HAL_Keyboard != nullptr ? itsI_HAL_Keyboard->SetLed(on) : 0;
}
