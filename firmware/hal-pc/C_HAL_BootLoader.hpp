#pragma once
// The simulated boot-loader hardware: handing over to the boot loader does
// nothing on the PC.

class C_HAL_BootLoader {
public:
    virtual ~C_HAL_BootLoader() = default;
    // Operation 1: starts the boot loader; nothing to do in the simulator.
    virtual void StartBootLoader() {}
};
