#pragma once
// The graphic manager for tests: ready on start, stopped after evGraphicStop,
// the data-deleted notice as the screens answer it; records every call.

#include <atomic>
#include <functional>
#include <string>

#include "firmware/core/Events.hpp"
#include "firmware/core/IGraphicSysMgr.hpp"
#include "support/FakeSysMgr.hpp"

class FakeGraphicSysMgr
    : public FakeSubsystemSysMgr<IGraphicSysMgr, evGraphicReadyForStart, evGraphicStop, evGraphicStopped> {
public:
    std::atomic<std::uint8_t> activityFlag{0};
    bool snapshotWrites = true;

    bool SaveSnapshot(std::uint16_t kind) override {
        calls.Record("SaveSnapshot(" + std::to_string(kind) + ")");
        return snapshotWrites;
    }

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
    // The curves screen it hands out (null: none).
    GuiThing* dispCurves = nullptr;
    GuiThing* GetDispCurves() override { return dispCurves; }
    void SetScreenUpdateInterval(std::uint32_t milliseconds) override {
        calls.Record("SetScreenUpdateInterval(" + std::to_string(milliseconds) + ")");
    }
    void SetMainMenuOpen(bool open) override { calls.Record(open ? "SetMainMenuOpen(1)" : "SetMainMenuOpen(0)"); }
    void SnapshotIfEnabled() override { calls.Record("SnapshotIfEnabled"); }
    void SetFocusHeld(bool held) override { calls.Record(held ? "SetFocusHeld(1)" : "SetFocusHeld(0)"); }
    bool SetUp() {
        calls.Record("SetUp");
        return true;
    }
    void AutoLogoutTick() { calls.Record("AutoLogoutTick"); }
    void MarkSetupChanged() { calls.Record("MarkSetupChanged"); }
    void LinkExtMediumSupervisor() { calls.Record("LinkExtMediumSupervisor"); }
    std::uint8_t IsMessageActive() const { return activityFlag; }

    // The menus' queries answer from these; SelectGroup is recorded.
    std::uint16_t activeGroupMask = 0;  // bit n: group n active
    std::uint16_t currentGroup = 0;
    std::u16string groupNames[10];
    bool processPicture = false;
    bool keyboardLocked = false;
    bool mediumPresent[3] = {false, false, false};  // 1 SD card, 2 USB stick
    bool printer = false;

    std::uint16_t GetActiveGroupCount() const override {
        std::uint16_t n = 0;
        for (std::uint16_t g = 0; g < 10; ++g) n += IsGroupActive(g) ? 1 : 0;
        return n;
    }
    std::uint16_t GetCurrentGroup() const override { return currentGroup; }
    bool IsGroupActive(std::uint16_t group) const override { return group < 10 && (activeGroupMask >> group & 1) != 0; }
    void GetGroupName(std::uint16_t group, char16_t* buffer) const override {
        std::size_t n = 0;
        if (group < 10)
            for (; n + 1 < kGroupNameCapacity && n < groupNames[group].size(); ++n) buffer[n] = groupNames[group][n];
        buffer[n] = 0;
    }
    bool IsProcessPictureAvailable() const override { return processPicture; }
    bool IsKeyboardLocked() const override { return keyboardLocked; }
    bool IsMediumPresent(std::uint32_t medium) const override { return medium < 3 && mediumPresent[medium]; }
    bool IsPrinterAvailable() const override { return printer; }
    void SelectGroup(std::uint16_t group, std::uint8_t flag) override {
        calls.Record("SelectGroup(" + std::to_string(group) + "," + std::to_string(flag) + ")");
    }
};
