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
    void ResumePendingBlocks() override { calls.Record("ResumePendingBlocks"); }
    // The file systems a test hands over (null: none).
    IFileSystem* fileSystems[3] = {nullptr, nullptr, nullptr};
    IFileSystem* GetCFileSystem(std::uint32_t medium) override { return medium < 3 ? fileSystems[medium] : nullptr; }
    void PassUserManagement() override { calls.Record("PassUserManagement"); }
};
