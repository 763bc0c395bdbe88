#pragma once
// The measured-data memory for tests: registers itself as the second receiver
// of event-log entries while it lives, keeps what it receives, and answers
// DeleteData as the memory does (kinds 0 to 5: 1, others 0).

#include <string>

#include "firmware/core/IMemory.hpp"
#include "firmware/core/Posting.hpp"
#include "support/CallRecorder.hpp"
#include "support/RecordingReceiver.hpp"

class FakeMemory : public IMemory, public RecordingReceiver {
public:
    CallRecorder calls;

    FakeMemory() { RegisterMemory(this); }
    ~FakeMemory() override {
        if (GetRegisteredMemory() == this) RegisterMemory(nullptr);
    }
    std::uint8_t DeleteData(std::uint16_t kind) override {
        calls.Record("DeleteData(" + std::to_string(kind) + ")");
        return kind <= 5 ? 1 : 0;
    }
    void StartStorage() override { calls.Record("StartStorage"); }
    void StopStorage() override { calls.Record("StopStorage"); }
    void DeleteMemory() override { calls.Record("DeleteMemory"); }
    void ResumePendingBlocks() override { calls.Record("ResumePendingBlocks"); }
    // The file systems a test hands over (null: none).
    IFileSystem* fileSystems[3] = {nullptr, nullptr, nullptr};
    IFileSystem* GetCFileSystem(std::uint32_t medium) override { return medium < 3 ? fileSystems[medium] : nullptr; }
    void PassUserManagement() override { calls.Record("PassUserManagement"); }
    // Medium sizes and storage times the test sets.
    std::uint64_t sizes[2] = {0, 0};
    std::int32_t storageTimes[2][3] = {};
    void GetMediaSizes(std::uint64_t* internal, std::uint64_t* sdCard) override {
        if (internal != nullptr) *internal = sizes[0];
        if (sdCard != nullptr) *sdCard = sizes[1];
    }
    std::int32_t CalcStorageTime(std::int32_t& internalWeeks, std::int32_t& internalDays, std::int32_t& internalHours,
                                 std::int32_t& sdWeeks, std::int32_t& sdDays, std::int32_t& sdHours) override {
        internalWeeks = storageTimes[0][0];
        internalDays = storageTimes[0][1];
        internalHours = storageTimes[0][2];
        sdWeeks = storageTimes[1][0];
        sdDays = storageTimes[1][1];
        sdHours = storageTimes[1][2];
        return 0;
    }
};
