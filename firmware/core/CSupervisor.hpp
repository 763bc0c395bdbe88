#pragma once
// The firmware's diagnostic companion in debug mode: cycle-time statistics of
// one task, the supervisor hardware (which writes "simu.log") and the
// presence of the external media.

#include <atomic>
#include <cstdint>
#include <string>

#include "firmware/core/ISupervisor.hpp"

class IClock;
class IFileSystem;
class I_HAL_Supervisor;
class RtThread;

class CSupervisor : public ISupervisor {
public:
    static constexpr std::uint32_t kFileSystems = 3;

    // A null thread binds it to the framework main thread. `logPath` names
    // the hardware's log (empty: the default "simu.log" place).
    explicit CSupervisor(RtThread* thread = nullptr, const std::string& logPath = std::string());
    ~CSupervisor() override;

    CSupervisor(const CSupervisor&) = delete;
    CSupervisor& operator=(const CSupervisor&) = delete;

    void WriteLog(const char* text, const char* value, std::uint8_t unused) override;
    std::uint64_t GetCycleTime(std::uint16_t task) override;
    void GetCycleTimeRange(std::uint16_t task, std::uint16_t* shortest, std::uint16_t* longest) override;
    const char* GetTaskName(std::uint16_t task) override;
    void ResetCycleTimes(std::uint16_t task) override;
    void StartCycle(std::uint16_t task) override;
    void EndCycle(std::uint16_t task) override;
    void EnterDefaultState() override;
    int DispatchEvent(std::int16_t eventId) override;

    void SetItsIClock(IClock* clock) { itsIClock = clock; }
    // Fills the first empty of three places; a fourth is ignored.
    void AddFileSystem(IFileSystem* fileSystem);
    void LinkHardware();
    void LogEmpty() { WriteLog(nullptr, nullptr, 0); }

    IFileSystem* GetFileSystem(std::uint32_t i) const { return i < kFileSystems ? itsIFileSystem[i] : nullptr; }
    I_HAL_Supervisor* GetHardware() const { return itsI_HAL_Supervisor; }

private:
    // Statistics: written by the callers of StartCycle and EndCycle, read by
    // the service commands' thread.
    std::atomic<std::uint16_t> lastCycle{0};
    std::atomic<std::uint16_t> longestCycle{0};
    std::atomic<std::uint16_t> shortestCycle{65535};
    const char* taskName = "SetActValues";
    std::atomic<std::uint16_t> startCount{0};
    IClock* itsIClock = nullptr;
    IFileSystem* itsIFileSystem[kFileSystems] = {};
    I_HAL_Supervisor* itsI_HAL_Supervisor = nullptr;
    std::atomic<int> state1{0};
    std::atomic<int> state2{0};
};
