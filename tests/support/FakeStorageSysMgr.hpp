#pragma once
// The storage manager for tests: answers the start-up and stop protocol
// (ready for init 2 on start, ready for start after evStorageInit2, stopped
// after evStorageStop), hands out the file systems the test gives it, and
// records every call.

#include <array>
#include <string>

#include "firmware/core/Events.hpp"
#include "firmware/core/IFileSystem.hpp"
#include "firmware/core/IStorageSysMgr.hpp"
#include "support/FakeSysMgr.hpp"

class FakeStorageSysMgr
    : public FakeSubsystemSysMgr<IStorageSysMgr, evStorageReadyForInit2, evStorageStop, evStorageStopped> {
public:
    std::array<IFileSystem*, 3> fileSystems{};  // media 0 internal, 1 SD card, 2 USB stick

    int Setup(const void*, void*, void*, void*, void*) {
        calls.Record("Setup");
        return 1;
    }
    IFileSystem* GetFileSystem(std::uint32_t medium) { return medium < 3 ? fileSystems[medium] : nullptr; }

protected:
    void OnReceived(const RtEvent& event) override {
        if (event.IsTypeOf(evStorageInit2::kId)) AnswerMain<evStorageReadyForStart>();
        FakeSubsystemSysMgr::OnReceived(event);
    }
};
