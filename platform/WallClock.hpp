#pragma once
// The PC's local date and time, the one source from which the simulated
// real-time clock reads "now". Tests replace the source so that midnights and
// summer-time switches run in milliseconds.

#include <cstdint>

struct TLocalDateTime {
    std::uint16_t year;
    std::uint16_t month;  // 1 to 12
    std::uint16_t day;    // 1 to 31
    std::uint16_t hour;   // 0 to 23
    std::uint16_t minute;
    std::uint16_t second;  // 0 to 59 (a leap second reads as 59)
    std::uint16_t ms;
};

class IWallClock {
public:
    virtual ~IWallClock() = default;
    // Called from any thread.
    virtual TLocalDateTime Now() = 0;
};

// The system's local time (localtime_r of the real-time clock).
class SystemWallClock final : public IWallClock {
public:
    TLocalDateTime Now() override;
};

// The current source: the replacement when one is set, else the system's.
IWallClock& GetWallClock();
// Replaces the source (null restores the system's). The replacement must
// outlive every reader; tests set it before the clock runs.
void SetWallClock(IWallClock* clock);
