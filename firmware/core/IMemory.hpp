#pragma once
// Interface implemented by CMemory.

#include <cstdint>

#include "firmware/core/InterfaceLinks.hpp"
#include "framework/rtreactive.hpp"

class IFileSystem;

class IMemory : public virtual RtReactive {
public:
    virtual ~IMemory() { CleanUpRelations(); }

    // Kinds 0 to 5 delete the stored data of that kind and answer 1; others 0.
    virtual std::uint8_t DeleteData(std::uint16_t kind) = 0;
    virtual void StartStorage() = 0;
    virtual void StopStorage() = 0;
    // Each write ring's oldest kept block moves back to the block after the
    // newest block number that the internal family holds (the internal file
    // system calls it when its medium becomes ready).
    virtual void ResumePendingBlocks() = 0;
    // The memory's file system of medium 0 to 2; null for others.
    virtual IFileSystem* GetCFileSystem(std::uint32_t medium) = 0;

    // The capacity in bytes of the internal medium and of the SD card, 0 for
    // an absent medium.
    virtual void GetMediumSizes(std::uint64_t& internal, std::uint64_t& sdCard) { internal = sdCard = 0; }
    // The storage time left, weeks, days and hours, of the internal medium
    // and of the SD card.
    virtual void GetStorageTimeLeft(std::int32_t (&internal)[3], std::int32_t (&sdCard)[3]) {
        for (int i = 0; i < 3; ++i) internal[i] = sdCard[i] = 0;
    }
    // Further operations are declared with the implementing subsystem.

    VT_LINKS_IMemory
};
