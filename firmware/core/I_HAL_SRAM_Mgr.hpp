#pragma once
// Hardware interface of the battery-backed memory: one block of bytes whose
// addresses stay fixed for the object's whole life, and a scratch area of the
// same size for staging a compaction.

#include <cstdint>
#include <memory>
#include <stdexcept>

#include "firmware/core/InterfaceLinks.hpp"

class I_HAL_SRAM_Mgr {
public:
    virtual ~I_HAL_SRAM_Mgr() { CleanUpRelations(); }

    // Address of the memory's last byte (first byte + size - 1).
    virtual std::uint8_t* GetLastAddress() = 0;
    // A second area of the memory's size, allocated on the first call and kept
    // until destruction; its contents are undefined. May be null.
    virtual std::uint8_t* GetScratchBuffer() = 0;
    virtual std::uint32_t GetSize() = 0;
    virtual std::uint8_t* GetFirstAddress() = 0;

    VT_LINKS_I_HAL_SRAM_Mgr
};

// The refusal of an image that another program holds (on the PC: the lock on
// "sram.dat"); what() names the image. The program ends on it as it does when
// its working folder is in use.
class SRAMImageInUse : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The hardware layer's memory image (on the PC: "sram.dat" in the working
// folder). Defined by the hardware layer; throws SRAMImageInUse.
std::unique_ptr<I_HAL_SRAM_Mgr> CreateSRAMImage();
