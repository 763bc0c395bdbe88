#pragma once
// Interface implemented by C_HAL_Serial.

#include <cstdint>

#include "firmware/core/InterfaceLinks.hpp"

class I_HAL_Serial {
public:
    virtual ~I_HAL_Serial() { CleanUpRelations(); }

    // The serial port. Unnamed places answer constants.
    virtual std::uint32_t Op1() = 0;  // 0
    virtual bool Op2() = 0;           // true
    virtual void Op3() = 0;

    VT_LINKS_I_HAL_Serial
};
