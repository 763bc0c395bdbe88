#pragma once
// Interface implemented by CKeyboard.

#include <cstdint>

#include "firmware/core/InterfaceLinks.hpp"

class IKeyboard {
public:
    virtual ~IKeyboard() { CleanUpRelations(); }

    // The keypad object of the firmware.
    virtual void GetKeyStates(char* buffer) = 0;
    virtual std::uint32_t Start() = 0;
    virtual std::uint32_t Op3() = 0;  // 0

    VT_LINKS_IKeyboard
};
