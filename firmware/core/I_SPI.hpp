#pragma once
// Interface implemented by C_SPI.

#include <cstdint>

#include "firmware/core/InterfaceLinks.hpp"

class I_SPI {
public:
    virtual ~I_SPI() { CleanUpRelations(); }

    // The SPI device manager in front of the real-time clock; each operation
    // answers the clock's result.
    virtual std::uint16_t GetDateTime(std::uint16_t date[3], std::uint16_t time[3]) = 0;
    virtual bool StartClock() = 0;
    virtual std::uint16_t SetDateTime(const std::uint16_t date[3], const std::uint16_t time[3]) = 0;

    VT_LINKS_I_SPI
};
