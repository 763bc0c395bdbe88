#pragma once
// The firmware's SPI device manager in front of the real-time clock.

#include "firmware/core/Associations.hpp"
#include "firmware/core/I_SPI.hpp"

class C_HAL_SPI;
class I_HAL_SPI;

class C_SPI : public I_SPI {
public:
    C_SPI();
    ~C_SPI() override;

    C_SPI(const C_SPI&) = delete;
    C_SPI& operator=(const C_SPI&) = delete;

    std::uint16_t GetDateTime(std::uint16_t date[3], std::uint16_t time[3]) override;
    bool StartClock() override;
    std::uint16_t SetDateTime(const std::uint16_t date[3], const std::uint16_t time[3]) override;
    // Sets the real-time clock to the PC's current time (to the second).
    std::uint16_t SetToPcTime();

    C_HAL_SPI* GetHardware() const { return c_HAL_SPI; }

    // This manager's end of its two-way link with the clock's SPI driver:
    // whichever side goes first, the other is left holding no pointer to it.
    TwoWayLink<C_SPI, I_HAL_SPI> itsI_HAL_SPI{this, &DriverEnd};

private:
    static LinkEnd<C_SPI>& DriverEnd(I_HAL_SPI& driver);

    C_HAL_SPI* c_HAL_SPI = nullptr;
};
