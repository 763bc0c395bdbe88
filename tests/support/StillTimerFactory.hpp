#pragma once
// A framework timer that nobody ticks: framework time stands still unless a
// test moves it. Install it with RtSetOSFactoryHook before RtInit.

#include <cstdint>

#include "framework/osport.hpp"

class StillTimer final : public RtOSTimer {
public:
    void* GetOsHandle() override { return this; }
};

class StillTimerFactory final : public OsFactory {
public:
    RtOSTimer* CreateTimer(uint32_t, RtTimerCallback, void*) override { return new StillTimer; }
};
