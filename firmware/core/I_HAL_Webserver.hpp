#pragma once
// Interface implemented by C_HAL_Webserver.

#include <cstdint>

#include "firmware/core/InterfaceLinks.hpp"

class I_HAL_Webserver {
public:
    virtual ~I_HAL_Webserver() { CleanUpRelations(); }

    // The web server's hardware side.
    virtual void Op1() = 0;

    VT_LINKS_I_HAL_Webserver
};
