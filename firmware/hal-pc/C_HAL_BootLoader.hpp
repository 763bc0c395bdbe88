#pragma once
// The simulated boot-loader hardware: handing over to the boot loader does
// nothing on the PC.

#include "firmware/core/I_HAL_BootLoader.hpp"

class C_HAL_BootLoader final : public I_HAL_BootLoader {
public:
    void StartBootLoader() override {}
};
