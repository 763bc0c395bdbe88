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

    // The operations below answer as a memory without stored data unless the
    // implementer overrides them: nothing found, nothing read, medium not ready.

    // Event records that still fit the internal memory; -1 when none fits.
    virtual std::int32_t GetStorageTime() { return -1; }
    // Weeks, days and hours of recording that fit the internal memory and the
    // SD card with the current setup.
    virtual std::int32_t CalcStorageTime(std::int32_t& /*internalWeeks*/, std::int32_t& /*internalDays*/,
                                         std::int32_t& /*internalHours*/, std::int32_t& /*sdWeeks*/,
                                         std::int32_t& /*sdDays*/, std::int32_t& /*sdHours*/) {
        return 0;
    }
    // Ends the readouts of the slot on every internal family; the positions stay.
    virtual std::uint8_t CancelReadouts(std::uint16_t /*slot*/, std::uint8_t /*kind*/) { return 0; }
    // Clears the whole write-ring block, then deletes the data of every kind.
    virtual void DeleteMemory() {}
    // True when a new readout of the family by the slot would deliver bytes.
    virtual bool HasUnreadData(std::uint16_t /*slot*/, std::int16_t /*family*/) { return false; }
    // The slot's position moves behind what its readout has delivered.
    virtual void CommitReadout(std::uint16_t /*slot*/, std::int16_t /*family*/) {}
    virtual std::uint16_t GetConfigNumber() { return 0; }
    // False (nothing read) when the range passes the flash's end.
    virtual bool ReadFlash(std::uint8_t* /*buffer*/, std::uint32_t /*offset*/, std::uint32_t /*length*/) {
        return false;
    }
    virtual bool GetFlashArea(const std::int32_t* /*index*/, std::int32_t* /*outIndex*/, std::uint32_t* /*size*/) {
        return false;
    }
    // Usable bytes of the internal memory and the SD card.
    virtual void GetMediaSizes(std::uint64_t* internalBytes, std::uint64_t* sdBytes) {
        if (internalBytes != nullptr) *internalBytes = 0;
        if (sdBytes != nullptr) *sdBytes = 0;
    }
    // The readout of a family's block stream: 0xFFFF for a family outside 0 to
    // 5, 0xFFFE for ReadRawNext without a started readout, else bytes read.
    virtual std::uint16_t ReadRawNext(std::uint16_t /*slot*/, std::uint16_t /*family*/, std::uint16_t /*max*/,
                                      std::uint8_t* /*buffer*/) {
        return 0xFFFF;
    }
    virtual std::int32_t ReadConfigNext(std::uint16_t /*slot*/, std::uint16_t /*max*/, std::uint8_t* /*buffer*/) {
        return 0;
    }
    virtual std::uint16_t ReadRawFirst(std::uint16_t /*slot*/, std::uint16_t /*family*/, std::uint16_t /*max*/,
                                       std::uint8_t* /*buffer*/) {
        return 0xFFFF;
    }
    // 0xFFFF when no data file carries the configuration number.
    virtual std::uint16_t ReadConfigFirst(std::uint16_t /*slot*/, std::uint16_t /*number*/, std::uint16_t /*max*/,
                                          std::uint8_t* /*buffer*/) {
        return 0xFFFF;
    }
    // Used share of medium 0 to 2 in percent; -1 while it is not ready.
    virtual std::int32_t GetMediumFill(std::int32_t /*medium*/) { return -1; }
    // The slot's next readout starts at the oldest readable file.
    virtual void ResetReadout(std::uint16_t /*slot*/, std::int16_t /*family*/) {}
    // The linked user management becomes the source of the blocks' user sections.
    virtual void PassUserManagement() {}
    // Every write ring's next record starts a new block.
    virtual void ForceNewBlocks() {}

    VT_LINKS_IMemory
};
