#pragma once
// A steady time source that tests can replace, so that nothing waits for real
// time to pass in a unit test.

#include <atomic>
#include <chrono>

namespace platform {

class Clock {
public:
    using time_point = std::chrono::steady_clock::time_point;
    using duration = std::chrono::steady_clock::duration;
    virtual ~Clock() = default;
    virtual time_point Now() const = 0;
    // True when waiting for a deadline of this clock may use real time.
    virtual bool IsReal() const { return true; }
};

// The process's steady clock.
Clock& SteadyClock();

// A clock that moves only when told to (tests).
class ManualClock : public Clock {
public:
    time_point Now() const override { return time_point(duration(nowTicks.load(std::memory_order_acquire))); }
    bool IsReal() const override { return false; }
    void Advance(std::chrono::milliseconds step) {
        nowTicks.fetch_add(std::chrono::duration_cast<duration>(step).count(), std::memory_order_acq_rel);
    }

private:
    std::atomic<duration::rep> nowTicks{std::chrono::duration_cast<duration>(std::chrono::hours(1)).count()};
};

}  // namespace platform
