#pragma once
// The device's clock chip as the simulator has it: nothing to check.

#include "firmware/core/I_HAL_Clock.hpp"

class C_HAL_Clock final : public I_HAL_Clock {
public:
    bool CheckClock() override { return true; }
    std::uint32_t Op2() override { return 0; }
};
