/*
 * Keeps the flash contents in a memory image that answers the reads, and carries each change on to
 * a file. Construction fills the image from the file; Init then builds the sector table, which the
 * sector lookups, the allocation and the erases need. A change goes into the image first, and
 * WriteThrough then copies that same range to the file. EraseAt holds the lock while it calls two
 * other locking methods, so the lock has to stay recursive.
 */
#include "firmware/hal-pc/CFlash.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "firmware/hal-pc/DeviceFolder.hpp"

namespace {

// Writes all bytes at the offset; false on any failure.
bool WriteAllAt(int fd, const std::uint8_t* bytes, std::size_t count, off_t offset) {
    // pwrite may take only part of the range, so pointer, count and offset advance together: 4096
    // of 65536 bytes written leave 61440 at offset + 4096. A result of 0 counts as a failure, as
    // the loop might otherwise never end.
    while (count > 0) {
        const ssize_t done = ::pwrite(fd, bytes, count, offset);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        bytes += done;
        count -= static_cast<std::size_t>(done);
        offset += done;
    }
    return true;
}

}  // namespace

CFlash::CFlash() : CFlash(DeviceFolder() + "DataFlash.dat") {}

CFlash::CFlash(const std::string& filePath) : image(new std::uint8_t[kSize]), path(filePath) {
    // Bytes that no file supplies must read as erased, so the fill comes before Load, which
    // returns early without a usable file.
    std::memset(image.get(), 0xFF, kSize);
    Load(path);
}

CFlash::~CFlash() {
    if (fd >= 0) ::close(fd);
}

void CFlash::Load(const std::string& filePath) {
    fd = ::open(filePath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // readFd supplies the contents and fd takes the writes. They differ only for a read-only file,
    // where fd stays -1 and WriteThrough leaves the file alone.
    int readFd = fd;
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        // A file we may only read still holds the flash's contents: they are
        // used, and what changes lives in memory only.
        readFd = ::open(filePath.c_str(), O_RDONLY | O_CLOEXEC);
        if (readFd >= 0)
            std::fprintf(stderr, "Flash image \"%s\" is read-only: changes to the flash are not saved\n",
                         filePath.c_str());
    }
    struct stat info {};
    if (readFd >= 0 && (::fstat(readFd, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(readFd);
        fd = readFd = -1;
        // fstat may have succeeded and close may change errno, so the reason printed below is set
        // by hand.
        errno = EISDIR;
    }
    if (readFd < 0) {
        std::fprintf(stderr, "Flash image \"%s\" cannot be used (%s); the flash starts erased and is not saved\n",
                     filePath.c_str(), std::strerror(errno));
        return;
    }
    // A longer file gives its first 2 MiB; a short one is filled up with 0xFF.
    std::uint32_t loaded = 0;
    while (loaded < kSize) {
        const ssize_t done = ::pread(readFd, image.get() + loaded, kSize - loaded, loaded);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) break;
        loaded += static_cast<std::uint32_t>(done);
    }
    // The separate read-only descriptor is no longer needed. What lies past the end of a short
    // file is still 0xFF from the constructor.
    if (readFd != fd) {
        ::close(readFd);
        return;
    }
    // Brings the file to full size: a new, empty one gets all 0x200000 bytes here.
    if (loaded < kSize) {
        std::memset(image.get() + loaded, 0xFF, kSize - loaded);
        WriteThrough(loaded, kSize - loaded);
    }
}

bool CFlash::WriteThrough(std::uint32_t offset, std::uint32_t count) {
    if (fd < 0 || count == 0) return true;  // memory only: reported when the file was opened
    if (WriteAllAt(fd, image.get() + offset, count, offset)) {
        writeFailureReported = false;
        return true;
    }
    if (!writeFailureReported)
        std::fprintf(
            stderr, "Flash image \"%s\": write failed (%s); further failures are not reported until a write succeeds\n",
            path.c_str(), std::strerror(errno));
    writeFailureReported = true;
    return false;
}

bool CFlash::InFlash(std::uint32_t address, std::uint32_t count) {
    // Compares with the space left, since address + count could wrap round in 32 bits. 2 bytes at
    // 0x1FFFFF are refused (1 is left); 0 bytes at 0x200000 pass.
    return address <= kSize && count <= kSize - address;
}

std::uint32_t CFlash::Init() {
    std::lock_guard<std::recursive_mutex> hold(flashLock);
    // Built once: a further Init keeps the inUse marks, and pointers from GetSectorTable stay
    // valid.
    if (!sectors) {
        sectors = std::make_unique<std::array<TFlashSector, kSectorCount>>();
        auto& table = *sectors;
        // Each sector starts where the one before ends: 16 + 8 + 8 + 32 KiB fill the first 64 KiB,
        // then 31 sectors of 64 KiB follow, the last (34) at 0x1F0000.
        table[0] = {0x000000, 16384, 0};
        table[1] = {0x004000, 8192, 0};
        table[2] = {0x006000, 8192, 0};
        table[3] = {0x008000, 32768, 0};
        for (std::uint32_t index = 4; index < 35; ++index) table[index] = {0x010000 + (index - 4) * 0x10000, 65536, 0};
        // With size 0 the end entry matches no address in FindSector, and erasing it changes no
        // byte.
        table[35] = {kSize, 0, 0};
    }
    return 1;
}

TFlashSector* CFlash::GetSectorTable() { return sectors ? sectors->data() : nullptr; }

std::uint32_t CFlash::GetInfo(std::uint32_t* chips, std::uint32_t* size, std::uint32_t* third) {
    if (chips) *chips = 1;
    if (size) *size = kSize;
    if (third) *third = 0;
    return 0;
}

std::uint32_t CFlash::GetSector(std::uint16_t index, std::uint32_t* start, std::uint32_t* size) {
    std::lock_guard<std::recursive_mutex> hold(flashLock);
    // Cleared before the check, so a refused request leaves 0 in both results.
    if (start) *start = 0;
    if (size) *size = 0;
    if (!sectors || index >= kSectorCount) return kFlashRefused;
    if (start) *start = (*sectors)[index].start;
    if (size) *size = (*sectors)[index].size;
    return 0;
}

std::int32_t CFlash::FindSector(std::uint32_t address, std::uint32_t* size) {
    std::lock_guard<std::recursive_mutex> hold(flashLock);
    if (size) *size = 0;
    if (!sectors) return -1;
    // The sector that holds the address; the end entry holds none.
    for (std::uint16_t index = 0; index < kSectorCount; ++index) {
        const TFlashSector& sector = (*sectors)[index];
        // The first test keeps the subtraction from wrapping. Address 0x5000 lies 0x1000 into
        // sector 1, which is less than 8192, so the answer is 1.
        if (address >= sector.start && address - sector.start < sector.size) {
            if (size) *size = sector.size;
            return index;
        }
    }
    return -1;
}

bool CFlash::AllocateSector(std::uint32_t length, std::uint32_t, std::uint32_t* start, std::uint8_t noSearch) {
    std::lock_guard<std::recursive_mutex> hold(flashLock);
    if (noSearch != 0 || !sectors) return false;
    // The last sectors, from the end: the one whose size fits length most
    // closely wins (the first on a tie). The end entry is no sector to take.
    constexpr std::uint32_t kNoFit = 1000000000;
    int best = -1;
    std::uint32_t bestWaste = kNoFit;
    // Only sectors 34 and 33 are candidates. Both have 64 KiB, so the first fitting request gets
    // 34, the second 33 and a third false.
    for (int index = kSectorCount - 2; index >= kSectorCount - 3; --index) {
        const TFlashSector& sector = (*sectors)[static_cast<std::size_t>(index)];
        if (sector.inUse != 0) continue;
        // For a length above the sector's size the unsigned result wraps: 65536 - 70000 gives
        // 4294962832, which is over kNoFit, so the sector is passed over.
        const std::uint32_t waste = sector.size - length;
        if (waste < bestWaste) {
            bestWaste = waste;
            best = index;
        }
    }
    if (best < 0) return false;
    (*sectors)[static_cast<std::size_t>(best)].inUse = 1;
    if (start) *start = (*sectors)[static_cast<std::size_t>(best)].start;
    return true;
}

std::uint32_t CFlash::Read(std::uint32_t address, std::uint32_t count, std::uint8_t* buffer) {
    std::lock_guard<std::recursive_mutex> hold(flashLock);
    if (!InFlash(address, count) || (buffer == nullptr && count != 0)) return kFlashRefused;
    if (count != 0) std::memcpy(buffer, image.get() + address, count);
    return 0;
}

std::uint32_t CFlash::Program(std::uint32_t address, std::uint32_t count, const std::uint8_t* buffer) {
    std::lock_guard<std::recursive_mutex> hold(flashLock);
    if (!InFlash(address, count) || (buffer == nullptr && count != 0)) return kFlashRefused;
    if (count == 0) return 0;
    // The flash's bit rule is not imitated: the bytes replace what was there.
    std::memmove(image.get() + address, buffer, count);
    // The image already holds the new bytes and keeps them when the file write fails, so a refusal
    // from here does not mean an unchanged flash.
    return WriteThrough(address, count) ? 0 : kFlashRefused;
}

std::uint32_t CFlash::EraseSector(std::uint16_t index) {
    std::lock_guard<std::recursive_mutex> hold(flashLock);
    if (!sectors || index >= kSectorCount) return kFlashRefused;
    const TFlashSector& sector = (*sectors)[index];
    std::memset(image.get() + sector.start, 0xFF, sector.size);
    return WriteThrough(sector.start, sector.size) ? 0 : kFlashRefused;
}

std::uint32_t CFlash::EraseAt(std::uint32_t address) {
    std::lock_guard<std::recursive_mutex> hold(flashLock);
    // Clears the whole sector around the address, not just from the address on: 0x5000 erases
    // 0x4000 to 0x5FFF.
    const std::int32_t index = FindSector(address, nullptr);
    if (index < 0) return kFlashRefused;
    return EraseSector(static_cast<std::uint16_t>(index));
}
