#pragma once
// The simulated real-time clock on the SPI bus: follows the PC's local time
// and gives the device clock its 100 ms heartbeat on the framework main thread.

#include <atomic>

#include "firmware/core/I_HAL_SPI.hpp"
#include "framework/rtreactive.hpp"

class C_HAL_SPI : public RtReactive, public I_HAL_SPI {
public:
    static constexpr std::uint16_t kTickTimeoutId = 1;
    static constexpr std::uint32_t kTickMs = 100;

    C_HAL_SPI();
    ~C_HAL_SPI() override;

    // Sets the clock to the PC's time in whole seconds; the first call starts the tick.
    bool StartClock() override;
    std::uint16_t Op2() override { return 20; }
    std::uint16_t GetDateTime(std::uint16_t date[3], std::uint16_t time[3]) override;
    std::uint16_t Op4() override { return 0; }
    // Lasts until the next tick reads the PC clock again.
    std::uint16_t SetDateTime(const std::uint16_t date[3], const std::uint16_t time[3]) override;

    int DispatchEvent(int16_t eventId) override;
    void EnterDefaultState() override;

    double GetClockValue() const { return clockValue.load(std::memory_order_relaxed); }

private:
    void OnTick();
    void ArmTick();

    // Written by the tick (framework main thread) and by the callers of
    // StartClock and SetDateTime; read from any thread.
    std::atomic<double> clockValue{0.0};
    std::atomic<int> chartState{0};  // 1: Running
};

// The PC's local date and time as a day count, with or without milliseconds.
double PcNow(bool withMilliseconds);
