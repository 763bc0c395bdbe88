#pragma once
// Interface implemented by C_HAL_BootLoader.

#include <cstdint>

#include "firmware/core/InterfaceLinks.hpp"

class I_HAL_BootLoader {
public:
    virtual ~I_HAL_BootLoader() { CleanUpRelations(); }

    // Hands over to the boot loader.
    virtual void StartBootLoader() = 0;

    VT_LINKS_I_HAL_BootLoader
};
