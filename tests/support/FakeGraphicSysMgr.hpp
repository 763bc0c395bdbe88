#pragma once
// The graphic manager for tests: ready on start, stopped after evGraphicStop,
// the data-deleted notice as the screens answer it; records every call.

#include <atomic>
#include <functional>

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
    // A hook a test sets to act while the header is drawn (as a screen that
    // takes the GUI lock and asks the user management again).
    std::function<void()> onHeader;

    void ShowUser(const char16_t* id, const char16_t* name) override {
        calls.Record("ShowUser(" + Narrow(id) + "," + Narrow(name) + ")");
        if (onHeader) onHeader();
    }
    void ClearUser() override {
        calls.Record("ClearUser");
        if (onHeader) onHeader();
    }
    void SetFocusHeld(bool held) override { calls.Record(held ? "SetFocusHeld(1)" : "SetFocusHeld(0)"); }
    int Setup() {
        calls.Record("Setup");
        return 1;
    }
    void OnSecond() { calls.Record("OnSecond"); }
    void MarkSetupChanged() { calls.Record("MarkSetupChanged"); }
    void UpdateDebugMode() { calls.Record("UpdateDebugMode"); }
    std::uint8_t GetActivityFlag() const { return activityFlag; }
};
