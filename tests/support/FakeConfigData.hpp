#pragma once
// The configuration data for tests: records the saves the runtime asks for.

#include <cstring>
#include <vector>

#include "firmware/core/IConfigData.hpp"
#include "support/CallRecorder.hpp"

class FakeConfigData : public IConfigData {
public:
    CallRecorder calls;
    std::vector<std::uint8_t> savedCounters;  // the last 120 bytes given to SaveCounters

    void SaveCounters(const std::uint8_t* counters) {
        calls.Record(counters != nullptr ? "SaveCounters" : "SaveCounters(null)");
        if (counters != nullptr) savedCounters.assign(counters, counters + 120);
    }
    void SaveSetup(const void*, std::uint8_t showProgress) {
        calls.Record("SaveSetup(" + std::to_string(showProgress) + ")");
    }
};
