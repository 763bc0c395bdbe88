#pragma once
// The GUI task: an active object whose only job is to ask the shell, one
// framework tick after it starts, to start the device GUI (the toolkit then
// runs on the program's main thread, where the graphic manager finds it by
// polling). It handles no event after that.

#include <atomic>
#include <cstdint>

#include "framework/rtreactive.hpp"
#include "framework/rtthread.hpp"

class CDisplayDriver;

class CGuiTask : public RtThread, public virtual RtReactive {
public:
    static constexpr std::uint16_t kStartTimeoutId = 1;
    static constexpr std::uint32_t kStartDelayMs = 10;  // fires at the next framework tick
    static constexpr std::uint32_t kStyle = 0x100A0000;
    static constexpr const char* kTitle = "Varentide M";
    enum State : std::uint32_t { kNoState = 0, kWaiting = 1, kTerminated = 2 };

    CGuiTask(std::uint32_t width, std::uint32_t height);
    ~CGuiTask() override;

    // The reactive start, then the task's thread.
    bool StartBehaviour() override;
    void EnterDefaultState() override;
    int DispatchEvent(std::int16_t eventId) override;
    // Hands the shell's front panel the device window's start values; nothing
    // without a front panel.
    void StartGui();

    std::uint32_t GetState() const { return state.load(std::memory_order_acquire); }
    CDisplayDriver* GetItsCDisplayDriver() const { return itsCDisplayDriver; }
    void SetItsCDisplayDriver(CDisplayDriver* driver) { itsCDisplayDriver = driver; }

    // The value that stands for the shell's main form in the start values:
    // this platform has no window handles, so the first StartGui registers the
    // framework main thread's id. Process-wide; 0 until registered.
    static std::uintptr_t GetMainFormHandle();
    static void ResetMainFormHandle();

private:
    bool IsOwnTimeout(std::int16_t eventId) const;

    std::uint32_t width;
    std::uint32_t height;
    CDisplayDriver* itsCDisplayDriver = nullptr;
    std::atomic<std::uint32_t> state{kNoState};
};
