#pragma once
// Interface implemented by C_HAL_SPI.

#include <cstdint>

#include "firmware/core/InterfaceLinks.hpp"

class I_HAL_SPI {
public:
    virtual ~I_HAL_SPI() { CleanUpRelations(); }

    // The battery-buffered real-time clock on the SPI bus. Dates are {year,
    // month, day}, times {hour, minute, second}.
    virtual bool StartClock() = 0;
    virtual std::uint16_t Op2() = 0;  // returns 20
    virtual std::uint16_t GetDateTime(std::uint16_t date[3], std::uint16_t time[3]) = 0;
    virtual std::uint16_t Op4() = 0;  // returns 0
    // 0; a date or time that cannot be encoded changes nothing and answers 1.
    virtual std::uint16_t SetDateTime(const std::uint16_t date[3], const std::uint16_t time[3]) = 0;

    VT_LINKS_I_HAL_SPI
};
