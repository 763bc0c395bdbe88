// CStdWindow: the base of every full-screen device screen that reacts to
// firmware events. A reactive object (bound to a framework thread, the main
// thread for every screen) joined with the window part CBasicWindow, which is
// what the toolkit holds. While the screen is shown it runs a cyclic update:
// once per update period it refreshes the header's clock, user and memory
// items and gives derived screens their own cyclic work.
//
// The state chart and the toolkit's message handler run on different
// threads; both hold the GUI lock for the whole handler.
#pragma once

#include <atomic>
#include <cstdint>

#include "firmware/screens/CBasicWindow.hpp"
#include "framework/rtreactive.hpp"

class IClock;
class RtThread;

class CStdWindow : public RtReactive, public CBasicWindow {
public:
    static constexpr uint16_t kUpdateTimeoutId = 1;
    enum class ChartState { NotStarted, Idle, Updating };

    CStdWindow(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t style, const TWindowLayout* layout,
               const char* name, uint8_t ownerFlag, RtThread* thread);
    ~CStdWindow() override;

    bool StartBehaviour() override;
    int DispatchEvent(int16_t eventId) override;
    void EnterDefaultState() override;

    void StoreItsIClock(IClock* clock) { itsIClock = clock; }
    IClock* GetItsIClock() const { return itsIClock; }
    void CleanUpRelations() { itsIClock = nullptr; }

    int32_t Message(GuiMessage* msg) override;
    virtual void Refresh();
    virtual void OnStopUpdate() {}
    virtual void Update();
    // Builds the header notice (the status symbol text) before the memory
    // item shows it; the measured-value screens fill it.
    virtual void PrepareNotice() {}

    void UpdateClock();
    void UpdateUserItem();
    void UpdateMemoryItem();

    ChartState State() const;
    // The tick counters shared by all reactive windows (tests reset them).
    static void ResetTickCounters();

private:
    void EnterUpdating();
    void LeaveUpdating();

    uint8_t colonPhase = 0;
    IClock* itsIClock = nullptr;
    std::atomic<int32_t> rootSubState{0}, rootActiveState{0}, updateSubState{0};

    static std::atomic<uint16_t> memoryTicks;
    static std::atomic<uint16_t> userTicks;
};
