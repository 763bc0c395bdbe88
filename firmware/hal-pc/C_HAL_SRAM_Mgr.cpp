#include "firmware/hal-pc/C_HAL_SRAM_Mgr.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "firmware/hal-pc/FileTransfer.hpp"
#include "firmware/hal-pc/SRAMImagePath.hpp"

namespace {

int OpenWithSystem(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

// The exclusive lock, tried again in short steps for up to `wait` while
// another program holds it; false when it still does. A lock that fails for
// another reason (a file system without such locks) does not keep the image
// from being used.
bool TakeLockWithin(int descriptor, std::chrono::milliseconds wait) {
    constexpr std::chrono::milliseconds kStep{10};
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kStep);
    }
    return true;
}

bool IsRegularFile(int descriptor, off_t* size) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return false;
    *size = status.st_size;
    return true;
}

}  // namespace

std::unique_ptr<I_HAL_SRAM_Mgr> CreateSRAMImage() { return std::make_unique<C_HAL_SRAM_Mgr>(); }

C_HAL_SRAM_Mgr::C_HAL_SRAM_Mgr() : C_HAL_SRAM_Mgr(DefaultSRAMImagePath()) {}

C_HAL_SRAM_Mgr::C_HAL_SRAM_Mgr(std::string imagePath, OpenFunction openFile) : path(std::move(imagePath)) {
    if (openFile == nullptr) openFile = OpenWithSystem;

    const int descriptor = openFile(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor >= 0) {
        if (!TakeLockWithin(descriptor, kLockWait)) {
            ::close(descriptor);
            throw SRAMImageInUse("the battery-backed memory \"" + path +
                                 "\" is in use by another simulator; start this one in another folder "
                                 "(--workdir DIR)");
        }
        if (MapFile(descriptor)) return;
        const int mapError = errno;
        ::close(descriptor);
        errno = mapError;
    }
    const int openError = errno;
    std::fprintf(stderr,
                 "sram.dat: cannot use \"%s\" read-write (%s); the battery-backed memory is kept "
                 "in process memory only and will not be saved\n",
                 path.c_str(), std::strerror(openError));
    LoadPrivateCopy(openFile);
}

// Maps the whole file with its blocks reserved. A missing or short file
// becomes an all-zero memory of full size (the whole mapping is cleared, not
// only the new tail); a longer file is cut to the memory's size.
bool C_HAL_SRAM_Mgr::MapFile(int descriptor) {
    off_t fileSize = 0;
    if (!IsRegularFile(descriptor, &fileSize)) {
        errno = EINVAL;
        return false;
    }
    const bool formerlyShort = fileSize < static_cast<off_t>(kSize);
    if (fileSize > static_cast<off_t>(kSize) && ::ftruncate(descriptor, kSize) != 0) return false;
    // The disk blocks are reserved before the mapping is written: on a full
    // disk a sparse file would fail only at a write into the mapping (SIGBUS);
    // this way the private copy takes over with its message.
    if (const int reserveError = ::posix_fallocate(descriptor, 0, kSize); reserveError != 0) {
        errno = reserveError;
        return false;
    }
    void* mapping = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    if (mapping == MAP_FAILED) return false;
    memory = static_cast<std::uint8_t*>(mapping);
    fileDescriptor = descriptor;
    if (formerlyShort) std::memset(memory, 0, kSize);
    return true;
}

// Fallback when the file cannot be opened read-write: the memory starts from
// the file's contents when the whole image is readable, else from zeros.
void C_HAL_SRAM_Mgr::LoadPrivateCopy(OpenFunction openFile) {
    privateMemory = std::make_unique<std::uint8_t[]>(kSize);
    memory = privateMemory.get();

    // Never waits on a pipe of that name for a writer.
    const int descriptor = openFile(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
    if (descriptor < 0) return;
    off_t fileSize = 0;
    std::size_t loaded = 0;
    if (IsRegularFile(descriptor, &fileSize) && fileSize >= static_cast<off_t>(kSize))
        loaded = ReadFully(descriptor, memory, kSize);
    ::close(descriptor);
    if (loaded < kSize) std::memset(memory, 0, kSize);
}

C_HAL_SRAM_Mgr::~C_HAL_SRAM_Mgr() {
    if (fileDescriptor >= 0) {
        // The mapping already holds every write; this makes the orderly end
        // durable on the disk as well.
        if (::msync(memory, kSize, MS_SYNC) != 0)
            std::fprintf(stderr, "sram.dat: cannot flush \"%s\" (%s)\n", path.c_str(), std::strerror(errno));
        ::munmap(memory, kSize);
        ::close(fileDescriptor);  // releases the lock
    }
}

std::uint8_t* C_HAL_SRAM_Mgr::GetScratchBuffer() {
    if (!scratchBuffer) scratchBuffer.reset(new std::uint8_t[kSize]);
    return scratchBuffer.get();
}
