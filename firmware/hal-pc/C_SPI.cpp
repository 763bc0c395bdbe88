/*
 * Creates the clock's SPI driver, links it with this manager and passes date and time requests on
 * to it. Reading and setting use the owned driver pointer, while starting the clock goes through
 * the link. Without a driver the calls give 0 or false.
 */
#include "firmware/hal-pc/C_SPI.hpp"

#include "firmware/core/DateTime.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/hal-pc/C_HAL_SPI.hpp"

VT_CONCRETE_LINK_END(I_HAL_SPI, C_SPI, itsI_HAL_SPI);

C_SPI::C_SPI() {
    // No thread of its own: the clock runs on the framework main thread.
    c_HAL_SPI = TaggedNewObject<C_HAL_SPI>("C_SPI::c_HAL_SPI", 1);
    if (c_HAL_SPI != nullptr) itsI_HAL_SPI.Link(c_HAL_SPI);
}

C_SPI::~C_SPI() {
    CleanUpRelations();
    // The link is undone while both ends still exist, so the driver is deleted only afterwards.
    itsI_HAL_SPI.CleanUp();
    delete c_HAL_SPI;
}

LinkEnd<C_SPI>& C_SPI::DriverEnd(I_HAL_SPI& driver) { return driver.itsC_SPI; }

std::uint16_t C_SPI::GetDateTime(std::uint16_t date[3], std::uint16_t time[3]) {
    return c_HAL_SPI != nullptr ? c_HAL_SPI->GetDateTime(date, time) : 0;
}

bool C_SPI::StartClock() { return itsI_HAL_SPI.Get() != nullptr && itsI_HAL_SPI.Get()->StartClock(); }

std::uint16_t C_SPI::SetDateTime(const std::uint16_t date[3], const std::uint16_t time[3]) {
    return c_HAL_SPI != nullptr ? c_HAL_SPI->SetDateTime(date, time) : 0;
}

std::uint16_t C_SPI::SetToPcTime() {
    std::uint16_t date[3] = {};
    std::uint16_t time[3] = {};
    std::uint16_t ms = 0;
    const double now = PcNow(false);
    DecodeDateDays(now, date[0], date[1], date[2]);
    DecodeTimeDays(now, time[0], time[1], time[2], ms);
    return SetDateTime(date, time);
}
