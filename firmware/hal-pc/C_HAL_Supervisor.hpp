#pragma once
// The simulated supervisor hardware: its timer never advances, it keeps the
// presence of the three external media, and it writes the text log
// "simu.log" from its construction to its destruction.

#include <cstdint>
#include <mutex>
#include <string>

#include "firmware/core/I_HAL_Supervisor.hpp"

class C_HAL_Supervisor : public I_HAL_Supervisor {
public:
    static constexpr const char* kLogName = "simu.log";
    static constexpr std::size_t kMaxPath = 512;
    static constexpr std::uint32_t kMediumCount = 3;

    // Creates "simu.log" anew in the log folder (SimuLogPath).
    C_HAL_Supervisor();
    // Creates the log at `path`; an empty path or one that cannot be created
    // leaves the log off.
    explicit C_HAL_Supervisor(const std::string& path);
    ~C_HAL_Supervisor() override;

    C_HAL_Supervisor(const C_HAL_Supervisor&) = delete;
    C_HAL_Supervisor& operator=(const C_HAL_Supervisor&) = delete;

    // 1: one line "text" or "text: value" ended by CR LF, written through at
    // once; nothing while the log is off or without a text.
    void WriteLog(const char* text, const char* value, std::uint8_t unused) override;
    // 2: the length of one timer count in milliseconds.
    float GetTimerResolution() override { return 0.05f; }
    // 3: the simulated timer never advances.
    std::uint16_t GetTimerCount() override { return 0; }
    // 4: nothing to prepare in the simulator.
    void Prepare() override {}
    // 5: medium 0 internal memory, 1 SD card, 2 USB stick; others are ignored.
    void SetMediumState(std::uint32_t medium, std::uint8_t state) override;
    // 6: nothing.
    void Release() override {}

    std::uint8_t GetMediumState(std::uint32_t medium) const;
    bool IsLogOpen() const;

private:
    void Open(const std::string& path);
    // Writes the whole line or switches the log off (a full or vanished disk).
    void WriteLine(const std::string& line);

    std::uint8_t mediumState[kMediumCount] = {0, 0, 0};
    // Guards the file: reporters write from their own threads, and a failed
    // write closes it.
    mutable std::mutex lock;
    int logFile = -1;
};

// Where "simu.log" lies: the working folder once it is chosen and not empty,
// else the system's temporary folder; empty when neither is known or the path
// would be longer than kMaxPath characters.
std::string SimuLogPath();
