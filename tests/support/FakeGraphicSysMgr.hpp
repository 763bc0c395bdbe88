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

    std::uint8_t ClearDisplayedData(std::uint16_t kind) override {
        calls.Record("ClearDisplayedData(" + std::to_string(kind) + ")");
        return (kind == 0 || kind == 1 || kind == 10) ? 1 : 0;
    }
    // A hook a test sets to act while the header is drawn (as a screen that
    // takes the GUI lock and asks the user management again).
    std::function<void()> onHeader;

    void ShowLoggedInUser(const char16_t* id, const char16_t* name) override {
        calls.Record("ShowLoggedInUser(" + Narrow(id) + "," + Narrow(name) + ")");
        if (onHeader) onHeader();
    }
    void ClearLoggedInUser() override {
        calls.Record("ClearLoggedInUser");
        if (onHeader) onHeader();
    }
    void SetFocusHeld(bool held) override { calls.Record(held ? "SetFocusHeld(1)" : "SetFocusHeld(0)"); }
    bool SetUp() {
        calls.Record("SetUp");
        return true;
    }
    void AutoLogoutTick() { calls.Record("AutoLogoutTick"); }
    void MarkSetupChanged() { calls.Record("MarkSetupChanged"); }
    void LinkExtMediumSupervisor() { calls.Record("LinkExtMediumSupervisor"); }
    std::uint8_t IsMessageActive() const { return activityFlag; }
};
