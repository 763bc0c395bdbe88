#pragma once
// The simulated serial port: nothing to drive.

#include "firmware/core/I_HAL_Serial.hpp"

class C_HAL_Serial final : public I_HAL_Serial {
public:
    std::uint32_t Configure(const TSerialLinkSettings&) override { return 0; }
    bool Op2() override { return true; }
    void SetMode(std::uint8_t) override {}
};
