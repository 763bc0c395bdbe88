// A timer source for the framework whose ticks are made by hand: installed
// with RtSetOSFactoryHook before RtInit, it gives the timer manager a timer
// that ticks only when Fire is called (on the caller's thread). Used by the
// framework tests and benchmarks, so that no timing depends on the clock.
#pragma once

#include <cstdint>

#include "framework/osport.hpp"

namespace fwtest {

class ManualTimer final : public RtOSTimer {
public:
    ManualTimer(RtTimerCallback callback, void* parameter) : callback_(callback), parameter_(parameter) {}
    void* GetOsHandle() override { return this; }
    void Fire() { callback_(parameter_); }

private:
    RtTimerCallback callback_;
    void* parameter_;
};

class ManualTickFactory final : public OsFactory {
public:
    RtOSTimer* CreateTimer(uint32_t, RtTimerCallback callback, void* parameter) override {
        timer_ = new ManualTimer(callback, parameter);
        return timer_;
    }
    ManualTimer* GetTimer() const { return timer_; }

private:
    ManualTimer* timer_ = nullptr;
};

}  // namespace fwtest
