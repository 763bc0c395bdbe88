/*
 * Answers queries about the recorded data straight from the memory object published in
 * GlobalMemory. Each query loads that pointer once and returns no value while it is null.
 * ReadValues and FileInfo then hold the memory's snapshot lock until they return, and FileInfo
 * takes each family's own lock inside it. StorageTime is the exception and calls in without the
 * lock.
 */
#include "shell/GlobalStoredData.hpp"

#include <mutex>

#include "firmware/storage/CFileSystem.hpp"
#include "firmware/storage/CFileType.hpp"
#include "firmware/storage/CMemory.hpp"
#include "firmware/storage/CStorageSysMgr.hpp"
#include "framework/rtcontainers.hpp"

namespace shell {
namespace {

// The memory's lock for a direct read from the shell thread: no hand-over,
// flush, configuration change or deletion runs meanwhile. The family and
// ring locks are taken inside, as for every readout from another thread.
class MemoryLock {
public:
    explicit MemoryLock(vt::storage::CMemory& memory) : lock(memory.GetSnapshotLock()) {
        // The memory may have no lock to give; the guard then does nothing at either end.
        if (lock) lock->Lock();
    }
    ~MemoryLock() {
        if (lock) lock->Unlock();
    }
    // A copy would unlock the same lock a second time.
    MemoryLock(const MemoryLock&) = delete;
    MemoryLock& operator=(const MemoryLock&) = delete;

private:
    RtProtected* lock;
};

StoredFamily FamilyOf(const vt::storage::CFileType& family) {
    // One consistent view of the list.
    std::lock_guard guard(family.Lock());
    StoredFamily out;
    out.count = family.GetFileCount();
    out.oldest = family.GetOldestIndex();
    out.current = family.GetCurrentIndex();
    out.capacity = family.GetMaxFiles();
    out.active = family.HasConfig();
    out.configNumber = family.GetConfigNumber();
    out.size = family.GetConfigLengthOfFamily();
    // An empty family still reports its configuration and capacity, but its ring is not walked, as
    // the indexes name no file then.
    if (out.count == 0) return out;
    for (const std::uint32_t index : StoredData::RingIndexes(out.oldest, out.current, out.capacity)) {
        vt::storage::TFileEntry entry{};
        StoredFile file;
        file.index = index;
        // A file whose entry can't be read stays in the list with its index alone, so the list
        // still matches the ring.
        if (family.GetEntry(index, entry)) {
            // Forces a terminator into the last byte, since a name filling the whole array would
            // make the string conversion read past it.
            entry.name[sizeof entry.name - 1] = 0;
            file.name = entry.name;
            file.firstTime = entry.firstTime;
            file.lastTime = entry.lastTime;
        }
        out.files.push_back(std::move(file));
    }
    return out;
}

}  // namespace

std::optional<bool> GlobalStoredData::ReadValues(bool newer, std::uint16_t reader, std::uint64_t time, std::uint8_t tag,
                                                 std::uint16_t config) {
    vt::storage::CMemory* memory = vt::storage::GlobalMemory.load();
    if (memory == nullptr) return std::nullopt;
    MemoryLock lock(*memory);
    // The calls need these outputs, but only their yes-or-no result is passed on.
    std::uint8_t foundTag = 0, dst = 0, changed = 0;
    std::uint64_t recordTime = 0;
    return newer ? memory->ReadNewerValues(reader, time, 0, tag, foundTag, recordTime, dst, config, changed)
                 : memory->ReadOlderValues(reader, time, 0, tag, foundTag, recordTime, dst, config, changed);
}

std::optional<StoredFileInfo> GlobalStoredData::FileInfo() {
    vt::storage::CMemory* memory = vt::storage::GlobalMemory.load();
    if (memory == nullptr) return std::nullopt;
    MemoryLock lock(*memory);
    // The cast is unchecked: it relies on file system 0 being a CFileSystem.
    auto* fileSystem = static_cast<vt::storage::CFileSystem*>(memory->GetCFileSystem(0));
    if (fileSystem == nullptr) return std::nullopt;
    StoredFileInfo info;
    info.mediumFolder = fileSystem->GetMediumPath();
    info.dataFolder = fileSystem->GetRecDataPath();
    vt::storage::CFileType* families[] = {fileSystem->GetDataFile(),      fileSystem->GetEventFile(),
                                          fileSystem->GetAnalysisFile(0), fileSystem->GetAnalysisFile(1),
                                          fileSystem->GetAnalysisFile(2), fileSystem->GetAnalysisFile(3)};
    // A missing family adds an empty entry instead of being skipped, so positions stay fixed: 0
    // data, 1 events, 2 to 5 analysis 0 to 3.
    for (vt::storage::CFileType* family : families)
        info.families.push_back(family ? FamilyOf(*family) : StoredFamily{});
    return info;
}

std::optional<std::int32_t> GlobalStoredData::StorageTime() {
    vt::storage::CMemory* memory = vt::storage::GlobalMemory.load();
    // Without the memory's lock: the estimate takes its own mutex first, then
    // the memory's lock.
    if (memory == nullptr) return std::nullopt;
    // Holding the memory's lock here would reverse that order and could deadlock with another
    // thread inside the estimate.
    return memory->GetStorageTime();
}

}  // namespace shell
