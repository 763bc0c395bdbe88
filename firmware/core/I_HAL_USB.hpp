#pragma once
// Interface implemented by C_HAL_USB.

#include <cstdint>

#include "firmware/core/InterfaceLinks.hpp"
#include "firmware/core/TUsbLinkSettings.hpp"

class I_HAL_USB {
public:
    virtual ~I_HAL_USB() { CleanUpRelations(); }

    // The USB device port. Unnamed places answer constants.
    // Takes the settings of a port; 0.
    virtual std::uint32_t Configure(std::uint8_t port, const TUsbLinkSettings& settings) = 0;
    virtual void Op2() = 0;
    virtual void Op3() = 0;

    VT_LINKS_I_HAL_USB
};
