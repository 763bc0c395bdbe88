#pragma once
// The recorder's flash on the PC: a 2 MiB image in memory, written through to
// "DataFlash.dat" in the working folder on every program and erase, so file
// and image agree after each operation. A new file is all 0xFF (erased).
//
// Requests outside the flash (a range past 2 MiB, a sector index of 36 or
// more, an address in no sector, sector operations before Init) change
// nothing and answer kFlashRefused (false / -1 where the result says so);
// Program and the erases also answer kFlashRefused when the file write
// fails. A read-only file is read and the changes live in memory only.
// Reads, programs, erases and sector requests are serialised by one lock:
// the memory's thread, the configuration data's callers and the service
// readout share the flash.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "firmware/core/I_HAL_Flash.hpp"

class CFlash : public I_HAL_Flash {
public:
    static constexpr std::uint32_t kSize = 0x200000;
    static constexpr std::uint16_t kSectorCount = 36;  // 35 sectors and the end entry
    static constexpr std::uint32_t kFlashRefused = 1;

    // The file "DataFlash.dat" of the working folder (the temporary folder
    // while none is known).
    CFlash();
    // The image file at the given path.
    explicit CFlash(const std::string& path);
    ~CFlash() override;
    CFlash(const CFlash&) = delete;
    CFlash& operator=(const CFlash&) = delete;

    std::uint32_t EraseAt(std::uint32_t address) override;
    bool AllocateSector(std::uint32_t length, std::uint32_t ignored, std::uint32_t* start,
                        std::uint8_t noSearch) override;
    std::uint32_t GetInfo(std::uint32_t* chips, std::uint32_t* size, std::uint32_t* third) override;
    std::uint32_t GetSector(std::uint16_t index, std::uint32_t* start, std::uint32_t* size) override;
    std::int32_t FindSector(std::uint32_t address, std::uint32_t* size) override;
    TFlashSector* GetSectorTable() override;
    std::uint32_t Init() override;
    void Op08() override {}
    std::uint32_t Read(std::uint32_t address, std::uint32_t count, std::uint8_t* buffer) override;
    std::uint32_t Program(std::uint32_t address, std::uint32_t count, const std::uint8_t* buffer) override;
    std::uint32_t EraseSector(std::uint16_t index) override;
    std::uint32_t Op12() override { return 0; }
    std::uint32_t Op13() override { return 0; }
    std::uint16_t GetSectorCount() override { return kSectorCount; }
    std::uint32_t Op15() override { return 0; }
    std::uint32_t Op16() override { return 0; }

    // The image (for tests and the service readout).
    const std::uint8_t* Image() const { return image.get(); }
    // False when the file could not be used and the image lives in memory only.
    bool IsFileBacked() const { return fd >= 0; }

private:
    static bool InFlash(std::uint32_t address, std::uint32_t count);
    void Load(const std::string& path);
    // Writes image bytes [offset, offset + count) to the file; false when
    // the write failed (true without a file: the image is memory only). A
    // failure is reported once, until a write succeeds again.
    bool WriteThrough(std::uint32_t offset, std::uint32_t count);

    std::recursive_mutex flashLock;  // over the image, the sector table and the file
    std::unique_ptr<std::uint8_t[]> image;
    std::unique_ptr<std::array<TFlashSector, kSectorCount>> sectors;  // built by Init
    std::string path;
    int fd = -1;
    bool writeFailureReported = false;
};
