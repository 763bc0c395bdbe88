#pragma once
// Interface implemented by C_HAL_Clock.

#include <cstdint>

#include "firmware/core/InterfaceLinks.hpp"

class I_HAL_Clock {
public:
    virtual ~I_HAL_Clock() { CleanUpRelations(); }

    // The clock chip of the device; the simulator has nothing to check.
    virtual bool CheckClock() = 0;    // true
    virtual std::uint32_t Op2() = 0;  // returns 0

    VT_LINKS_I_HAL_Clock
};
