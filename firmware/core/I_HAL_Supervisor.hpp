#pragma once
// Interface implemented by C_HAL_Supervisor.

#include <cstdint>

#include "firmware/core/InterfaceLinks.hpp"

class I_HAL_Supervisor {
public:
    virtual ~I_HAL_Supervisor() { CleanUpRelations(); }

    // The supervisor hardware: its text log, a timer and the media states.
    virtual void WriteLog(const char* text, const char* value, std::uint8_t unused) = 0;
    virtual float GetTimerResolution() = 0;  // length of one timer count
    virtual std::uint16_t GetTimerCount() = 0;
    virtual void Prepare() = 0;
    virtual void SetMediumState(std::uint32_t medium, std::uint8_t state) = 0;
    virtual void Release() = 0;

    VT_LINKS_I_HAL_Supervisor
};
