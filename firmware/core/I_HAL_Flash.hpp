#pragma once
// Hardware interface of the recorder's NOR flash (2 MiB, sectors of unequal
// size), implemented by CFlash. Addresses are byte offsets from the flash's
// first byte once Init has run.

#include <cstdint>

#include "firmware/core/InterfaceLinks.hpp"

// One entry of the sector table.
struct TFlashSector {
    std::uint32_t start;  // offset of the sector's first byte
    std::uint32_t size;   // bytes; 0 for the end entry
    std::uint8_t inUse;   // set by AllocateSector
};

class I_HAL_Flash {
public:
    virtual ~I_HAL_Flash() { CleanUpRelations(); }

    // Erases the sector that holds the address.
    virtual std::uint32_t EraseAt(std::uint32_t address) = 0;
    // Takes a free sector of at least length bytes from the end of the flash.
    virtual bool AllocateSector(std::uint32_t length, std::uint32_t ignored, std::uint32_t* start,
                                std::uint8_t noSearch) = 0;
    virtual std::uint32_t GetInfo(std::uint32_t* chips, std::uint32_t* size, std::uint32_t* third) = 0;
    virtual std::uint32_t GetSector(std::uint16_t index, std::uint32_t* start, std::uint32_t* size) = 0;
    // Index of the sector that holds the address, -1 when there is none.
    virtual std::int32_t FindSector(std::uint32_t address, std::uint32_t* size) = 0;
    virtual TFlashSector* GetSectorTable() = 0;
    virtual std::uint32_t Init() = 0;
    virtual void Op08() = 0;  // does nothing
    virtual std::uint32_t Read(std::uint32_t address, std::uint32_t count, std::uint8_t* buffer) = 0;
    virtual std::uint32_t Program(std::uint32_t address, std::uint32_t count, const std::uint8_t* buffer) = 0;
    virtual std::uint32_t EraseSector(std::uint16_t index) = 0;
    virtual std::uint32_t Op12() = 0;  // returns 0
    virtual std::uint32_t Op13() = 0;  // returns 0
    virtual std::uint16_t GetSectorCount() = 0;
    virtual std::uint32_t Op15() = 0;  // returns 0
    virtual std::uint32_t Op16() = 0;  // returns 0

    VT_LINKS_I_HAL_Flash
};
