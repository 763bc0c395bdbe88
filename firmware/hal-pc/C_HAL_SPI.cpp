/*
 * Keeps a clock value as a day count and refreshes it from the PC's time on a timeout that arms
 * itself again. StartClock sets the first value and starts the chart, whose entry arms the
 * timeout; each tick stores the new time and then calls the device clock through the owning C_SPI.
 */
#include "firmware/hal-pc/C_HAL_SPI.hpp"

#include "firmware/core/DateTime.hpp"
#include "firmware/core/IClock.hpp"
#include "firmware/hal-pc/C_SPI.hpp"
#include "framework/RtTimeout.hpp"
#include "framework/rtthread.hpp"
#include "platform/WallClock.hpp"

// Whole days plus the fraction of the day, so 18:00 adds 0.75. A date or time that cannot be
// encoded gives 0.0.
double PcNow(bool withMilliseconds) {
    const TLocalDateTime now = GetWallClock().Now();
    double days = 0.0;
    double fraction = 0.0;
    if (!TryEncodeDateDays(now.year, now.month, now.day, days) ||
        !TryEncodeTimeDays(now.hour, now.minute, now.second, withMilliseconds ? now.ms : 0, fraction)) {
        return 0.0;
    }
    return days + fraction;
}

C_HAL_SPI::C_HAL_SPI() : RtReactive(nullptr) {}

C_HAL_SPI::~C_HAL_SPI() {
    if (RtThread* thread = GetThread()) {
        thread->CancelTimeout(kTickTimeoutId, this);
    }
}

bool C_HAL_SPI::StartClock() {
    clockValue.store(PcNow(false), std::memory_order_relaxed);
    StartBehaviour();
    return true;
}

std::uint16_t C_HAL_SPI::GetDateTime(std::uint16_t date[3], std::uint16_t time[3]) {
    // Date and time are decoded from one loaded value, so a tick at midnight cannot pair the old
    // date with the new time.
    const double value = GetClockValue();
    std::uint16_t ms = 0;
    DecodeDateDays(value, date[0], date[1], date[2]);
    DecodeTimeDays(value, time[0], time[1], time[2], ms);
    return 0;
}

std::uint16_t C_HAL_SPI::SetDateTime(const std::uint16_t date[3], const std::uint16_t time[3]) {
    double days = 0.0;
    double fraction = 0.0;
    if (date == nullptr || time == nullptr || !TryEncodeDateDays(date[0], date[1], date[2], days) ||
        !TryEncodeTimeDays(time[0], time[1], time[2], 0, fraction)) {
        // Invalid or null input leaves the clock as it was.
        return 1;
    }
    clockValue.store(days + fraction, std::memory_order_relaxed);
    return 0;
}

void C_HAL_SPI::EnterDefaultState() {
    chartState.store(1, std::memory_order_relaxed);
    ArmTick();
}

void C_HAL_SPI::ArmTick() {
    if (RtThread* thread = GetThread()) {
        thread->ScheduleTimeout(kTickMs, kTickTimeoutId, this);
    }
}

int C_HAL_SPI::DispatchEvent(int16_t eventId) {
    if (chartState.load(std::memory_order_relaxed) != 1 || eventId != kRtTimeoutEventId) {
        return 0;
    }
    auto* timeout = static_cast<RtTimeout*>(GetCurrentEvent());
    if (timeout == nullptr || timeout->GetTimeoutId() != kTickTimeoutId) {
        return 0;
    }
    OnTick();
    return 1;
}

void C_HAL_SPI::OnTick() {
    if (RtThread* thread = GetThread()) {
        thread->CancelTimeout(kTickTimeoutId, this);
    }
    // Stored before Tick is called, so the device clock finds the new time if it reads it there.
    clockValue.store(PcNow(true), std::memory_order_relaxed);
    if (C_SPI* owner = GetItsC_SPI()) {
        if (IClock* clock = owner->GetItsIClock()) {
            clock->Tick();
        }
    }
    ArmTick();
}
