#pragma once
// The configuration data for tests: records the saves the runtime asks for.

#include <cstring>
#include <mutex>
#include <vector>

#include "firmware/core/IConfigData.hpp"
#include "firmware/core/TUserTable.hpp"
#include "support/CallRecorder.hpp"

class FakeConfigData : public IConfigData {
public:
    CallRecorder calls;
    std::vector<std::uint8_t> savedCounters;  // the last 120 bytes given to SaveCounters
    std::vector<TUserTable> savedUsers;       // every table given to SaveUsers, in order

    void SaveCounters(const std::uint8_t* counters) {
        calls.Record(counters != nullptr ? "SaveCounters" : "SaveCounters(null)");
        if (counters != nullptr) savedCounters.assign(counters, counters + 120);
    }
    // Like the real one, writes the file only; the staging table is not touched.
    bool SaveUsers(const TUserTable* table, std::uint8_t showMessages) override {
        calls.Record("SaveUsers(" + std::to_string(showMessages) + ")");
        if (table == nullptr) return false;
        std::lock_guard<std::mutex> hold(usersLock);
        savedUsers.push_back(*table);
        return true;
    }
    std::size_t SavedUserCount() const {
        std::lock_guard<std::mutex> hold(usersLock);
        return savedUsers.size();
    }
    void SaveSetup(const void*, std::uint8_t showProgress) {
        calls.Record("SaveSetup(" + std::to_string(showProgress) + ")");
    }

private:
    mutable std::mutex usersLock;
};
