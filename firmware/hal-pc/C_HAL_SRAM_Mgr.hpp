#pragma once
// The battery-backed memory of the PC simulation: the 2 MiB file "sram.dat"
// mapped shared into the process, so that every byte the firmware writes is
// in the file at once and survives a crash or a kill of the program.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "firmware/core/I_HAL_SRAM_Mgr.hpp"

class C_HAL_SRAM_Mgr : public I_HAL_SRAM_Mgr {
public:
    static constexpr std::uint32_t kSize = 0x200000;  // 2,097,152 bytes
    static constexpr const char* kFileName = "sram.dat";
    static constexpr std::chrono::milliseconds kLockWait{1000};

    // Opens a file the way open(2) does; tests inject failures through it.
    using OpenFunction = int (*)(const char* path, int flags, mode_t mode);

    // "sram.dat" in the working folder.
    C_HAL_SRAM_Mgr();
    // The image at `path`. Throws SRAMImageInUse when another program holds
    // the image (its exclusive lock) for longer than kLockWait, so that two
    // simulators in one folder never share a live memory. The wait lets a
    // program that was just killed go: the system releases its lock only when
    // its mapping is torn down, a little after the process has been reaped.
    explicit C_HAL_SRAM_Mgr(std::string path, OpenFunction openFile = nullptr);
    ~C_HAL_SRAM_Mgr() override;

    C_HAL_SRAM_Mgr(const C_HAL_SRAM_Mgr&) = delete;
    C_HAL_SRAM_Mgr& operator=(const C_HAL_SRAM_Mgr&) = delete;

    std::uint8_t* GetLastAddress() override { return memory + (kSize - 1); }
    std::uint8_t* GetScratchBuffer() override;
    std::uint32_t GetSize() override { return kSize; }
    std::uint8_t* GetFirstAddress() override { return memory; }

    // False when the file could not be opened read-write and the memory lives
    // in the process only (nothing is written back).
    bool IsFileBacked() const { return fileDescriptor >= 0; }
    const std::string& GetPath() const { return path; }

private:
    bool MapFile(int descriptor);
    void LoadPrivateCopy(OpenFunction openFile);

    std::unique_ptr<std::uint8_t[]> scratchBuffer;
    std::uint8_t* memory = nullptr;                 // the mapping, or privateMemory
    std::unique_ptr<std::uint8_t[]> privateMemory;  // when the file cannot be mapped
    std::string path;
    int fileDescriptor = -1;  // open and locked while mapped
};
