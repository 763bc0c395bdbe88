/*
 * Logs the requests made of the configuration store and keeps copies of the counters, user tables
 * and unit data handed over for saving, so a test can compare the bytes afterwards. Loads and the
 * transfers to and from a medium share one helper, Called, which logs the name and answers false.
 * SaveSetup and SaveUnitData answer what the test has set beforehand. The list of user tables has
 * its own lock, while the other two copies are plain vectors without one.
 */
#pragma once
// The configuration data for tests: records the saves the runtime asks for;
// loads answer false and leave the caller's bytes as they are.

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "firmware/core/IConfigData.hpp"
#include "firmware/core/TUserTable.hpp"
#include "support/CallRecorder.hpp"

class FakeConfigData : public IConfigData {
public:
    CallRecorder calls;
    std::vector<std::uint8_t> savedCounters;  // the last 120 bytes given to SaveCounters
    std::vector<TUserTable> savedUsers;       // every table given to SaveUsers, in order
    std::vector<std::uint8_t> savedUnitData;  // the last unit data given to SaveUnitData
    // Sets the answer of SaveUnitData only; the bytes are kept even while this is false.
    bool unitDataSaves = false;
    std::atomic<bool> setupSaves{true};  // what SaveSetup answers

    bool SaveCounters(const std::uint8_t* counters) override {
        // A null pointer gets its own text, so counting "SaveCounters" finds only the calls that
        // brought data.
        calls.Record(counters != nullptr ? "SaveCounters" : "SaveCounters(null)");
        if (counters == nullptr) return false;
        // Copies kRunTimeSize bytes, so the caller must supply at least that many; a later save
        // replaces the copy.
        savedCounters.assign(counters, counters + kRunTimeSize);
        return true;
    }
    // Like the real one, writes the file only; the staging table is not touched.
    bool SaveUsers(const TUserTable* table, std::uint8_t showMessages) override {
        calls.Record("SaveUsers(" + std::to_string(showMessages) + ")");
        if (table == nullptr) return false;
        // Taken after Record has released its own lock, so the two locks are not held together
        // here.
        std::lock_guard<std::mutex> hold(usersLock);
        // Stores a copy of the table object, so the caller may reuse its own for the next save.
        savedUsers.push_back(*table);
        return true;
    }
    std::size_t SavedUserCount() const {
        // Takes the same lock as SaveUsers, so a test can poll the count while another thread
        // saves.
        std::lock_guard<std::mutex> hold(usersLock);
        return savedUsers.size();
    }
    bool SaveSetup(const std::uint8_t*, std::uint8_t showProgress) override {
        calls.Record("SaveSetup(" + std::to_string(showProgress) + ")");
        // The setup bytes are not kept; a test sees the logged call and its showProgress value.
        return setupSaves;
    }

    std::uint8_t* GetBuffer(std::uint32_t* size) override {
        // Reports an empty buffer, size 0 with a null pointer; a caller that passes no size is
        // accepted.
        if (size != nullptr) *size = 0;
        return nullptr;
    }
    void ReserveFlashAreas() override { calls.Record("ReserveFlashAreas"); }
    bool LoadRunTimes(std::uint8_t*) override { return Called("LoadRunTimes"); }
    bool LoadSetup(std::uint8_t*) override { return Called("LoadSetup"); }
    bool ApplySetupImage(const std::uint8_t*, std::uint32_t) override { return Called("ApplySetupImage"); }
    bool LoadSetupFromMedium(std::uint16_t, std::uint8_t*) override { return Called("LoadSetupFromMedium"); }
    bool LoadSetupFromMediumToMain(std::uint16_t) override { return Called("LoadSetupFromMediumToMain"); }
    bool LoadUnitData(std::uint8_t*, std::uint8_t*) override { return Called("LoadUnitData"); }
    bool LoadUsers(TUserTable*) override { return Called("LoadUsers"); }
    bool LoadUsersFromMedium(std::uint16_t, TUserTable*) override { return Called("LoadUsersFromMedium"); }
    bool LoadUsersFromMediumToUserManagement(std::uint16_t) override {
        return Called("LoadUsersFromMediumToUserManagement");
    }
    bool BuildSetupImage(const std::uint8_t*, std::uint8_t** image, std::uint32_t* length) override {
        // Clears both outputs before answering false, so the caller finds null and 0 instead of
        // leftover values.
        if (image != nullptr) *image = nullptr;
        if (length != nullptr) *length = 0;
        return Called("BuildSetupImage");
    }
    bool SaveSetupToMedium(std::uint16_t, const std::uint8_t*) override { return Called("SaveSetupToMedium"); }
    bool SaveSetupToMediumFromMain(std::uint16_t) override { return Called("SaveSetupToMediumFromMain"); }
    // Keeps the 82 bytes of unit data; succeeds when the test says so.
    bool SaveUnitData(const std::uint8_t* unitData, const std::uint8_t*) override {
        calls.Record("SaveUnitData");
        // With null the earlier copy stays, and the answer is still unitDataSaves.
        if (unitData != nullptr) savedUnitData.assign(unitData, unitData + 82);
        return unitDataSaves;
    }
    bool SaveUsersToMedium(std::uint16_t, const TUserTable*) override { return Called("SaveUsersToMedium"); }
    bool SaveUsersToMediumFromUserManagement(std::uint16_t) override {
        return Called("SaveUsersToMediumFromUserManagement");
    }
    void SetMode(std::uint8_t mode) override { calls.Record("SetMode(" + std::to_string(mode) + ")"); }
    void ClearSetupBackup(std::uint16_t mode) override {
        calls.Record("ClearSetupBackup(" + std::to_string(mode) + ")");
    }

private:
    bool Called(const char* name) {
        calls.Record(name);
        return false;
    }

    // Mutable so that the const SavedUserCount can lock it.
    mutable std::mutex usersLock;
};
