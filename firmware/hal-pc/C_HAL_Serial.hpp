#pragma once
// The simulated serial port: nothing to drive.

#include "firmware/core/I_HAL_Serial.hpp"

class C_HAL_Serial final : public I_HAL_Serial {
public:
    std::uint32_t Op1() override { return 0; }
    bool Op2() override { return true; }
    void Op3() override {}
};
