#pragma once
// Interface implemented by C_HAL_Anybus.

#include <cstdint>

#include "firmware/core/InterfaceLinks.hpp"

class I_HAL_Anybus {
public:
    virtual ~I_HAL_Anybus() { CleanUpRelations(); }

    // The fieldbus module. Unnamed places answer constants.
    virtual bool Op1() = 0;                   // true
    virtual std::uint16_t GetModuleId() = 0;  // 5, 69, 53, 37 or 0 for none
    virtual bool Refresh() = 0;               // true
    virtual bool Op4() = 0;                   // true
    // A pointer to the module's 36-byte record, valid for the program's life; 0.
    virtual std::uint32_t GetModuleRecord(std::uint32_t unused, const std::uint8_t** record) = 0;
    virtual void Op6() = 0;

    VT_LINKS_I_HAL_Anybus
};
