#pragma once
// The graphic manager for tests: ready on start, stopped after evGraphicStop,
// the data-deleted notice as the screens answer it; records every call.

#include <atomic>

#include "firmware/core/Events.hpp"
#include "firmware/core/IGraphicSysMgr.hpp"
#include "support/FakeSysMgr.hpp"

class FakeGraphicSysMgr
    : public FakeSubsystemSysMgr<IGraphicSysMgr, evGraphicReadyForStart, evGraphicStop, evGraphicStopped> {
public:
    std::atomic<std::uint8_t> activityFlag{0};

    std::uint8_t NotifyDataDeleted(std::uint16_t kind) override {
        calls.Record("NotifyDataDeleted(" + std::to_string(kind) + ")");
        return (kind == 0 || kind == 1 || kind == 10) ? 1 : 0;
    }
    int Setup() {
        calls.Record("Setup");
        return 1;
    }
    void OnSecond() { calls.Record("OnSecond"); }
    void MarkSetupChanged() { calls.Record("MarkSetupChanged"); }
    void UpdateDebugMode() { calls.Record("UpdateDebugMode"); }
    std::uint8_t GetActivityFlag() const { return activityFlag; }
};
