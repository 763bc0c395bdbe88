#pragma once
// Stand-in of the storage manager: ready for init 2 when started, ready for
// start after evStorageInit2, stopped after evStorageStop; logs every event it
// receives. No storage.

#include <cstdint>

#include "firmware/core/IStorageSysMgr.hpp"
#include "firmware/standins/StandInSysMgr.hpp"

class IFileSystem;

class CStorageSysMgr : public StandInSysMgr<IStorageSysMgr> {
public:
    CStorageSysMgr(std::uint8_t memoryFormatted, std::uint8_t allocationFlag, RtThread* thread);

    bool StartBehaviour() override;
    int DispatchEvent(std::int16_t eventId) override;

    int Setup(const void* unitData, void* setup, void* userTable, void* counters, void* startScreen);
    IFileSystem* GetFileSystem(std::uint32_t medium);
};
