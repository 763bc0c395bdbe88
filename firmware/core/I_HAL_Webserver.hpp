#pragma once
// Interface implemented by C_HAL_Webserver.

#include <cstdint>

#include "firmware/core/InterfaceLinks.hpp"
#include "firmware/core/TWebServerSettings.hpp"

class I_HAL_Webserver {
public:
    virtual ~I_HAL_Webserver() { CleanUpRelations(); }

    // The web server's hardware side.
    // Takes the settings (a copy the caller keeps).
    virtual void Configure(const TWebServerSettings& settings) = 0;

    VT_LINKS_I_HAL_Webserver
};
