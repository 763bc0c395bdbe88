/*
 * WriteLog appends each text and value as one pair under a mutex, and Lines returns a copy made
 * under the same mutex, so a test may read while another thread logs. The cycle-time and task-name
 * calls do nothing or answer with zero or an empty name.
 */
#pragma once
// A run-time supervisor that keeps every trace line written to it.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "firmware/core/ISupervisor.hpp"
#include "support/RecordingReceiver.hpp"

class RecordingSupervisor : public ISupervisor, public RecordingReceiver {
public:
    void WriteLog(const char* text, const char* value, std::uint8_t) override {
        std::lock_guard lock(linesMutex);
        // Both pointers must be non-null, since std::string copies their characters here.
        lines.emplace_back(text, value);
    }
    std::vector<std::pair<std::string, std::string>> Lines() const {
        std::lock_guard lock(linesMutex);
        return lines;
    }
    std::uint64_t GetCycleTime(std::uint16_t) override { return 0; }
    void GetCycleTimeRange(std::uint16_t, std::uint16_t*, std::uint16_t*) override {}
    const char* GetTaskName(std::uint16_t) override { return ""; }
    void ResetCycleTimes(std::uint16_t) override {}
    void StartCycle(std::uint16_t) override {}
    void EndCycle(std::uint16_t) override {}

private:
    mutable std::mutex linesMutex;
    std::vector<std::pair<std::string, std::string>> lines;
};
