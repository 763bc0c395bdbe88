#pragma once
// The simulated USB device port: nothing to drive.

#include "firmware/core/I_HAL_USB.hpp"

class C_HAL_USB final : public I_HAL_USB {
public:
    std::uint32_t Configure(std::uint8_t, const TUsbLinkSettings&) override { return 0; }
    void Op2() override {}
    void Op3() override {}
};
