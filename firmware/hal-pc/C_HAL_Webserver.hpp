#pragma once
// The web server's simulated hardware side: nothing to drive.

#include "firmware/core/I_HAL_Webserver.hpp"

class C_HAL_Webserver final : public I_HAL_Webserver {
public:
    void Configure(const TWebServerSettings&) override {}
};
