#pragma once
// Interface implemented by CClock.

#include <cstdint>

#include "firmware/core/InterfaceLinks.hpp"

class IClock {
public:
    virtual ~IClock() { CleanUpRelations(); }

    // Times are day counts since 1899-12-30 (the fraction is the time of day)
    // or seconds since then. The unnamed places answer constants. The setters
    // answer false, and change nothing, for a date or time that is invalid,
    // not finite or outside the years 1900 to 9999.
    virtual void GetDate(std::uint16_t date[3]) = 0;
    virtual void GetDateDays(double& days) = 0;
    virtual void GetSeconds(std::uint64_t& seconds) = 0;
    virtual void GetDateTime(std::uint16_t date[3], std::uint16_t time[3]) = 0;
    virtual void GetNowCopy(double& now) = 0;
    virtual double GetNow() = 0;
    // The time now, or the time a write asked for that the clock takes over
    // at its next second: what a reader after an acknowledged write expects.
    virtual double GetNowAsSet() { return GetNow(); }
    virtual std::uint8_t* GetCounters() = 0;
    virtual std::uint32_t Op08() = 0;  // returns 0
    virtual std::uint8_t GetTenths() = 0;
    virtual void GetTime(std::uint16_t time[3]) = 0;
    virtual void GetTimeOfDay(double& fraction) = 0;
    virtual double Op12() = 0;         // returns 0.0
    virtual void Op13() = 0;           // does nothing
    virtual std::uint32_t Op14() = 0;  // returns 14
    virtual std::uint32_t Op15() = 0;  // returns 0
    virtual void Op16() = 0;           // does nothing
    virtual std::uint8_t IsRepeatedHour() = 0;
    virtual void PowerOn(std::uint8_t writeToEventLog) = 0;
    virtual void SetRepeatedHour(std::uint8_t flag) = 0;
    virtual bool SetDate(const std::uint16_t date[3]) = 0;
    virtual bool SetDateDays(double days) = 0;
    virtual bool SetDateTime(const std::uint16_t date[3], const std::uint16_t time[3]) = 0;
    virtual bool SetNow(double now) = 0;
    virtual bool SetDateTimeNow(const std::uint16_t date[3], const std::uint16_t time[3], std::uint8_t markPowerOn) = 0;
    virtual void SetRtcInterval(std::uint32_t seconds) = 0;
    virtual void SetCounters(const std::uint8_t counters[120]) = 0;
    virtual bool SetTime(const std::uint16_t time[3]) = 0;
    virtual bool SetTimeOfDay(double fraction) = 0;
    virtual bool SetTimeOfDay2(double fraction) = 0;  // the second place of SetTimeOfDay
    virtual void Op30() = 0;                          // does nothing
    virtual void RoundToMinute() = 0;
    virtual void Tick() = 0;
    // The clock's faults: bit 0 the real-time clock stands still, bit 1 its
    // battery is flat. A clock that cannot fail answers 0.
    virtual std::uint16_t GetFaultFlags() { return 0; }
    // A check value from service for the clock's own time keeping; a clock
    // without such a check ignores it.
    virtual void SetTimeCheck(std::uint32_t /*value*/) {}

    VT_LINKS_IClock
};
