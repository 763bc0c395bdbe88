#pragma once
// Interface implemented by C_HAL_Serial.

#include <cstdint>

#include "firmware/core/InterfaceLinks.hpp"
#include "firmware/core/TSerialLinkSettings.hpp"

class I_HAL_Serial {
public:
    virtual ~I_HAL_Serial() { CleanUpRelations(); }

    // The serial port. Unnamed places answer constants.
    // Takes the port settings; 0.
    virtual std::uint32_t Configure(const TSerialLinkSettings& settings) = 0;
    virtual bool Op2() = 0;  // true
    // The port's mode (below 3).
    virtual void SetMode(std::uint8_t mode) = 0;

    VT_LINKS_I_HAL_Serial
};
