// Recording file family: new files, deleting, the block writer with its
// persistent cache, the configuration snapshot and the logging family.

#include <cstdio>
#include <cstring>

#include "firmware/core/Events.hpp"
#include "firmware/core/IClock.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/storage/CFileSystem.hpp"
#include "firmware/storage/CFileType.hpp"
#include "firmware/storage/StorageFormat.hpp"
#include "firmware/storage/detail/BigEndian.hpp"

namespace vt::storage {

using detail::LoadU16;
using detail::LoadU64;

// Once the folder has been found, folderVerified answers without asking the medium again. A
// failure is not remembered, so the next write tries anew, and a created folder counts only after
// DirExists confirms it.
bool CFileType::CheckFolder(const char* writer) {
    if (folderVerified) return true;
    if (fileSystem == nullptr) return false;
    std::string message = writer;
    if (fileSystem->DirExists(folder)) {
        TraceText((message + ":DirExists ").c_str(), folder);
        folderVerified = 1;
    } else if (fileSystem->CreateDir(folder) && fileSystem->DirExists(folder)) {
        TraceText((message + ":CreateDirectory ").c_str(), folder);
        folderVerified = 1;
    } else {
        TraceText((message + ":CreateDirectory failed ").c_str(), folder);
    }
    return folderVerified != 0;
}

// A file of that name that no list holds (left by a kill or an older run) is
// removed, so a new file always starts empty.
void CFileType::RemoveStrayFile(const char* name) {
    if (!fileSystem->FileExists(name, folder)) return;
    // The size is asked before the deletion, as the file can no longer tell it afterwards. The
    // used bytes drop only if the deletion worked.
    const std::uint32_t size = fileSystem->GetFileSize(name, folder);
    if (fileSystem->DeleteFile(name, folder)) {
        fileSystem->AddUsedBytes(-static_cast<std::int64_t>(size));
        TraceText("CreateNewFile:FileDelete ", name);
    }
}

// Returns 1 for a new file that is now current, 2 when a listed file already has the name, kNoRoom
// when even deleting the whole history would not make enough room, and 0 when no file was made for
// another reason. The caller empties the cache and writes the snapshot only after 1. After 0 the
// old current file may have been closed; AppendBlock opens it again.
std::uint8_t CFileType::CreateNewFile(std::uint64_t time, std::uint8_t statusFlag) {
    std::lock_guard guard(mutex);
    if (fileSystem == nullptr || list.empty()) return 0;
    fileSystem->RefreshSpace();
    std::uint32_t newIndex = count == 0 ? current : NextIndex(current);
    CheckFolder("CreateNewFile");
    TFileEntry made{};
    made.handle = -1;
    if (!BuildFileName(made, time, statusFlag)) return 0;
    // A listed file of this name goes on as it is; the writer stays in the current file.
    if (FindFileByName(made.name) >= 0) {
        TraceText("CreateNewFile:FileExists ", made.name);
        newFile = 0;
        return 2;
    }
    if (csvFamily && fileSystem->FileExists(made.name, folder)) {
        // An earlier export of the same second stays on the medium untouched;
        // the text goes on in the current file.
        TraceText("CreateNewFile:FileExists ", made.name);
        return 0;
    }
    RemoveStrayFile(made.name);
    if (rotation == 1) {
        // The copy writer makes room for what it is about to write.
        const std::uint32_t needed = bytesToCome != 0 ? bytesToCome : fileSizeLimit;
        const auto mediumShort = [&] { return MediumFull() && fileSystem->GetInfo(2, 0) < needed; };
        // Space that something else fills is never freed by deleting the
        // family's history: an internal block family deletes nothing then.
        if (medium == 0 && IsBlockFamily() && mediumShort() &&
            std::uint64_t{fileSystem->GetInfo(2, 0)} + ListedBytes() < needed) {
            // With 500 needed, 100 reported by GetInfo and 300 listed, deleting everything would
            // reach just 400, so the history is kept.
            fileSystem->ReportNoRoom();
            return kNoRoom;
        }
        // Ends at the latest with an empty list, where DeleteOldest returns false. The space is
        // refreshed after each deletion because mediumShort asks for it again on the next turn.
        while ((count >= files || mediumShort()) && DeleteOldest(true)) {
        }
        // Worked out again, since deleting the last file sets current back to 0 and the earlier
        // value no longer fits.
        newIndex = count == 0 ? current : NextIndex(current);
    }
    TFileEntry& entry = list[current];
    if (count != 0 && entry.handle >= 0) {
        TraceText("CreateNewFile:FileClose ", entry.name);
        fileSystem->CloseFile(entry.handle);
        entry.handle = -1;
    }
    if (!(rotation == 1 || count < files || csvFamily)) return 0;
    // A list that could not be emptied far enough keeps its oldest file.
    if (count != 0 && newIndex == oldest && !csvFamily) return 0;
    // The entry enters the list after the open has worked, so a failed open leaves neither a
    // listed file without content nor a moved current index.
    const std::int32_t handle = static_cast<std::int32_t>(fileSystem->OpenFile(made.name, "w+", folder));
    if (handle < 0) {
        TraceText("CreateNewFile:FileOpen failed ", made.name);
        return 0;
    }
    made.handle = handle;
    made.firstTime = made.lastTime = time;
    made.size = 0;
    made.statusFlag = statusFlag;
    made.configNumber = configNumber;
    const bool wasEmpty = count == 0;
    list[newIndex] = made;
    current = newIndex;
    if (wasEmpty) SetOldest(newIndex);
    newFile = 0;
    if (count < files) count += 1;
    TraceText("CreateNewFile:FileOpen ok ", made.name);
    TraceU32("CreateNewFile:FileOpen Index ", newIndex);
    return 1;
}

std::uint64_t CFileType::ListedBytes() const {
    std::uint64_t bytes = 0;
    for (std::uint32_t k = 0, i = oldest; k < count; ++k, i = NextIndex(i)) bytes += list[i].size;
    return bytes;
}

std::uint8_t CFileType::DeleteOldestFile() {
    std::lock_guard guard(mutex);
    return DeleteOldest(true) ? 1 : 0;
}

// Readouts and the writer let go of the file before it is deleted, and name and size are used
// before ClearEntry wipes them. The size goes back to both the used bytes and the budget. With
// refresh false the medium is not asked for its space; DeleteAllFiles does that once after its
// last deletion.
bool CFileType::DeleteOldest(bool refresh) {
    if (count == 0 || fileSystem == nullptr) return false;
    const std::uint32_t index = oldest;
    TFileEntry& entry = list[index];
    CloseReadoutsOnFile(index);
    if (entry.handle >= 0) {
        TraceText("DeleteOldestFile:FileClose ", entry.name);
        fileSystem->CloseFile(entry.handle);
        entry.handle = -1;
    }
    fileSystem->DeleteFile(entry.name, folder);
    fileSystem->AddUsedBytes(-static_cast<std::int64_t>(entry.size));
    TraceText("DeleteOldestFile:FileDelete ", entry.name);
    remainingBudget += static_cast<std::int32_t>(entry.size);
    ClearEntry(index);
    AdvanceCopyPositions(index);
    AdvanceReadoutsFromFile(index);
    if (refresh) fileSystem->RefreshSpace();
    // The deleted file was the last one, so the list starts over at index 0 and the copy and
    // readout positions are advanced once more for that index.
    if (index == current) {
        current = 0;
        SetOldest(0);
        AdvanceCopyPositions(0);
        AdvanceReadoutsFromFile(0);
    } else {
        SetOldest(NextIndex(index));
    }
    count -= 1;
    return true;
}

void CFileType::DeleteAllFiles() {
    std::lock_guard guard(mutex);
    while (DeleteOldest(false)) {
    }
    if (fileSystem != nullptr) fileSystem->RefreshSpace();
}

// The cache mirrors the current file from its first byte, so it must be emptied after a new file
// is made and before the snapshot goes in. Clearing currentBeyondCache lets ReadForSlot use it
// again.
void CFileType::EmptyCache() {
    var->cacheUsed = 0;
    var->cacheWriteLocation = 0;
    currentBeyondCache = false;
}

// The cache never takes more than its size: a current file that outgrows it
// is read from the medium until the next new file.
void CFileType::AppendToCache(const std::uint8_t* bytes, std::uint32_t length) {
    if (!cacheInUse || currentBeyondCache) return;
    if (std::uint64_t{var->cacheUsed} + length > var->cacheSize) {
        // With cacheSize 1000 and 900 used, 200 more bytes set the flag and nothing is copied.
        // Without the flag a later, shorter block would still fit and land right behind the 900,
        // leaving a gap against the file.
        currentBeyondCache = true;
        return;
    }
    std::memcpy(cacheBytes + var->cacheUsed, bytes, length);
    var->cacheUsed += length;
    var->cacheWriteLocation = var->cacheUsed;
}

// Medium, budget and entry are counted together, and after a complete write only. AppendBlock
// relies on entry.size being the file's end.
void CFileType::CountWritten(TFileEntry& entry, std::uint32_t written) {
    fileSystem->AddUsedBytes(written);
    remainingBudget -= static_cast<std::int32_t>(written);
    entry.size += written;
}

// Has to come before the first block: the readouts take configLength as the offset where the
// blocks begin. After a short write the bytes count on the medium but not in the entry, and
// AddDataToFile asks for a new file.
bool CFileType::WriteSnapshot(TFileEntry& entry, const char* message) {
    TraceText(message, "");
    const std::uint32_t written = fileSystem->WriteFile(entry.handle, configImage.data(), configLength);
    if (written != configLength) {
        fileSystem->AddUsedBytes(written);
        return false;
    }
    AppendToCache(configImage.data(), configLength);
    CountWritten(entry, written);
    entry.configNumber = configNumber;
    entry.configLength = configLength;
    return true;
}

// Returns 1 for a block wholly written, 0 when the open or the write fails, and -1 when the file's
// end differs from the list; only -1 makes AddDataToFile try again in a new file. The cache takes
// the block after the file did, so a failed write does not show up there.
int CFileType::AppendBlock(const std::uint8_t* block, std::uint32_t length) {
    TFileEntry& entry = list[current];
    if (entry.handle < 0) {
        TraceText("AddDataToFile:FileOpen ", entry.name);
        entry.handle = static_cast<std::int32_t>(fileSystem->OpenFile(entry.name, "a+", folder));
        if (entry.handle < 0) {
            entry.handle = -1;
            TraceText("AddDataToFile:FileOpen failed", entry.name);
            return 0;
        }
        TraceText("AddDataToFile:FileOpened ", entry.name);
        newFile = 0;
    }
    // If the list says 4000 but torn bytes reach to 4100, an appended block would start at 4100
    // while the readouts expect it at 4000.
    const std::uint32_t end = fileSystem->SeekFile(entry.handle, 0, 2);
    if (end != entry.size) {
        TraceU32("AddDataToFile:FileLength differs ", end);
        return -1;
    }
    const std::uint32_t written = fileSystem->WriteFile(entry.handle, block, length);
    TraceU32("AddDataToFile:FileWrite Bytes ", written);
    if (written != length) {
        // The torn bytes stay on the medium (counted there) but not in the list,
        // so no later block follows them.
        fileSystem->AddUsedBytes(written);
        newFile = 1;
        return 0;
    }
    AppendToCache(block, length);
    CountWritten(entry, written);
    entry.lastTime = LoadU64(block + kOffStartTime);
    return 1;
}

// Puts one block at the end of the current file and makes a new file first where one is due.
// kDropped means that a family without rotation has used up its files or its medium; other
// failures give kNotWritten. The block must hold a whole header, since time and status are read
// from it.
AddResult CFileType::AddDataToFile(const std::uint8_t* block, std::uint32_t length, std::uint8_t force) {
    std::lock_guard guard(mutex);
    if (block == nullptr || length < kHeaderSize || fileSystem == nullptr || list.empty() || !enabled)
        return AddResult::kNotWritten;
    if (rotation == 0 && (count >= files || MediumFull())) return AddResult::kDropped;
    const std::uint64_t time = LoadU64(block + kOffStartTime);
    const std::uint8_t status = block[kOffFlags] & kFlagRecordStatus;
    // The new status is remembered at once, so it is newFile that carries the request on to the
    // next call if this one fails.
    if (status != lastStatusFlag) {
        newFile = 1;
        lastStatusFlag = status;
    }
    if (!CheckFolder("AddDataToFile")) return AddResult::kNotWritten;
    // A file whose end differs from the list starts a new file, once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The limit may be reached but not passed: with 10000, a file of 9700 still takes 300
        // bytes, one of 9800 does not. A limit of 0 means none.
        const bool start = count == 0 || newFile || force || attempt == 1 ||
                           (fileSizeLimit != 0 && fileSizeLimit < std::uint64_t{list[current].size} + length);
        if (start) {
            if (count != 0) list[current].lastTime = time;
            const std::uint8_t made = CreateNewFile(time, status);
            if (made == kNoRoom) return AddResult::kNotWritten;
            if (made == 0) {
                TraceText("CreateNewFile:FileOpen failed ", list[current].name);
                // While files are left a failed creation does not lose the block: it goes on into
                // the current file.
                if (count == 0) return AddResult::kNotWritten;
            } else if (made == 1) {
                EmptyCache();
                TFileEntry& entry = list[current];
                if (medium == 0 && count == 1 && entry.size == 0) {
                    ResetCopyPosition(1);
                    ResetCopyPosition(2);
                }
                if (configPresent) {
                    if (!WriteSnapshot(entry, "AddDataToFile FileWrite Configuration")) {
                        newFile = 1;
                        return AddResult::kNotWritten;
                    }
                    entry.firstTime = entry.lastTime = time;
                }
                // More than one file means that a finished one lies behind the new one. If
                // GenerateDefaultEvent returns false the event was not taken over and has to be
                // deleted here.
                if (familyNumber == kDataFamily && count > 1 && fileSystem->IsReadyForSave()) {
                    if (IFileSystem* sd = fileSystem->GetFileSystem(1)) {
                        auto* event = new evStartCopyToExtMedium(0, 0);
                        if (!static_cast<RtReactive*>(sd)->GenerateDefaultEvent(event)) delete event;
                    }
                }
            }
        }
        const int appended = AppendBlock(block, length);
        if (appended == 1) return AddResult::kWritten;
        if (appended == 0) return AddResult::kNotWritten;
        newFile = 1;
    }
    return AddResult::kNotWritten;
}

// Without a snapshot the active configuration is read back from the current file, and on medium 0
// with a cache the cache is refilled on the way. With a snapshot it is taken over as the image
// that WriteSnapshot puts into later files. A medium other than 0 answers 1 to a given snapshot
// without keeping it.
std::uint8_t CFileType::SetActualConfig(std::uint16_t number, const std::uint8_t* snapshot, std::uint32_t length) {
    std::lock_guard guard(mutex);
    if (snapshot == nullptr || length == 0) {
        if (count == 0 || fileSystem == nullptr) return 0;
        TFileEntry& entry = list[current];
        if (!fileSystem->FileExists(entry.name, folder)) return 0;
        const std::int32_t handle = static_cast<std::int32_t>(fileSystem->OpenFile(entry.name, "r", folder));
        if (handle < 0) return 0;
        std::uint8_t found = 0;
        if (medium == 0 && cacheInUse) {
            // The list's size is the file's end (a torn tail is not part of it).
            const std::uint32_t fits = entry.size < var->cacheSize ? entry.size : var->cacheSize;
            const std::int32_t got = fileSystem->ReadFile(handle, cacheBytes, fits);
            var->cacheUsed = got > 0 ? static_cast<std::uint32_t>(got) : 0;
            var->cacheWriteLocation = var->cacheUsed;
            currentBeyondCache = entry.size > var->cacheSize;
            if (var->cacheUsed >= kMinSnapshotLength && LoadU16(cacheBytes) == kSnapshotMarker) {
                const std::uint32_t snapshotLength = LoadU16(cacheBytes + 4);
                // The length comes from the file itself, so before the copy it is held against the
                // smallest snapshot, the largest one and the bytes really read.
                if (snapshotLength >= kMinSnapshotLength && snapshotLength <= kMaxConfigLength &&
                    snapshotLength <= var->cacheUsed) {
                    configNumber = LoadU16(cacheBytes + 2);
                    configLength = snapshotLength;
                    std::memcpy(configImage.data(), cacheBytes, snapshotLength);
                    configPresent = 1;
                    found = 1;
                } else {
                    TraceU32("SetActualConfig bad config length ", snapshotLength);
                }
            }
        } else {
            const std::uint32_t snapshotLength = GetConfigLength(entry);
            if (snapshotLength != 0 && snapshotLength <= kMaxConfigLength && fileSystem->SeekFile(handle, 0, 0) == 0 &&
                fileSystem->ReadFile(handle, configImage.data(), snapshotLength) ==
                    static_cast<std::int32_t>(snapshotLength) &&
                LoadU16(configImage.data()) == kSnapshotMarker) {
                configNumber = LoadU16(configImage.data() + 2);
                configLength = snapshotLength;
                configPresent = 1;
                found = 1;
            }
        }
        fileSystem->CloseFile(handle);
        return found;
    }
    if (medium != 0) return 1;
    if (length > kMaxConfigLength) return 0;
    if (!configPresent) newFile = 1;
    // Number and length alone decide whether the configuration is the same; the bytes are not
    // compared.
    if (configPresent && number == configNumber && length == configLength) return 1;
    // The event family stays in its file and carries the new image from its next file on. The same
    // number with another length also replaces the image without asking for a new file.
    if (configPresent && number != configNumber && familyNumber != kEventFamily) newFile = 1;
    configNumber = number;
    configLength = length;
    std::memcpy(configImage.data(), snapshot, length);
    configPresent = 1;
    return 1;
}

// On entry length is the room in target, on return the size of the configuration. With room for
// 100 and a configuration of 240 the call returns 0 and sets 240; a second call with 240 copies
// it. The number is set on success only.
int CFileType::GetActualConfig(std::uint8_t* target, std::uint32_t& length, std::uint16_t& number) {
    std::lock_guard guard(mutex);
    Trace("GetActualConfig");
    if (!configPresent) {
        length = 0;
        return 0;
    }
    if (target == nullptr || length < configLength) {
        length = configLength;
        return 0;
    }
    std::memcpy(target, configImage.data(), configLength);
    length = configLength;
    number = configNumber;
    return 1;
}

// The active configuration is answered from memory, others from the oldest file that carries the
// number. Unlike in GetActualConfig, length is not read as the room in target, so target must hold
// kMaxConfigLength bytes.
bool CFileType::GetConfigByNumber(std::uint8_t* target, std::uint32_t& length, std::uint16_t number) {
    std::lock_guard guard(mutex);
    if (target == nullptr) return false;
    if (configPresent && number == configNumber) {
        std::memcpy(target, configImage.data(), configLength);
        length = configLength;
        return true;
    }
    if (fileSystem == nullptr) return false;
    for (std::uint32_t k = 0, i = oldest; k < count; ++k, i = NextIndex(i)) {
        TFileEntry& entry = list[i];
        if (entry.configNumber != number || entry.snapshotState == kSnapshotDamaged || GetConfigLength(entry) == 0)
            continue;
        if (!fileSystem->FileExists(entry.name, folder)) return false;
        const std::int32_t handle = static_cast<std::int32_t>(fileSystem->OpenFile(entry.name, "r", folder));
        if (handle < 0) return false;
        const std::uint32_t wanted = entry.configLength < kMaxConfigLength ? entry.configLength : kMaxConfigLength;
        const std::int32_t got = fileSystem->ReadFile(handle, target, wanted);
        if (got > 0) RestoreHead(entry, 0, target, static_cast<std::uint32_t>(got));
        fileSystem->CloseFile(handle);
        length = entry.configLength;
        return true;
    }
    return false;
}

// The caller gets a copy, which later writes do not change. Once the current file has outgrown the
// cache this is merely its beginning, a case that GetCacheOfFile refuses.
std::vector<std::uint8_t> CFileType::GetCache() const {
    std::lock_guard guard(mutex);
    if (!cacheInUse) return {};
    return std::vector<std::uint8_t>(cacheBytes, cacheBytes + var->cacheUsed);
}

bool CFileType::GetCacheOfFile(std::uint32_t index, std::vector<std::uint8_t>& bytes) const {
    std::lock_guard guard(mutex);
    if (!cacheInUse || currentBeyondCache || count == 0 || index != current) return false;
    bytes.assign(cacheBytes, cacheBytes + var->cacheUsed);
    return true;
}

// The snapshot or block at the end of the current file's bytes: its trailer
// (length, FE 09) must repeat the length that its start carries at offset 4,
// and the start must be a block or snapshot marker.
bool CFileType::GetCachedBlockNumber(std::uint16_t& number) {
    std::lock_guard guard(mutex);
    number = 0;
    if (medium != 0 || !cacheInUse) return false;
    std::vector<std::uint8_t> tail;
    const std::uint8_t* bytes = cacheBytes;
    std::uint32_t end = var->cacheUsed;
    // The cache no longer reaches the file's end, so the last bytes are read through a handle of
    // their own and the writer's handle is left alone.
    if (currentBeyondCache) {
        if (count == 0 || fileSystem == nullptr) return false;
        TFileEntry& entry = list[current];
        const std::uint32_t want = entry.size < kMaxConfigLength ? entry.size : kMaxConfigLength;
        if (want < 4 || !fileSystem->FileExists(entry.name, folder)) return false;
        const std::int32_t handle = static_cast<std::int32_t>(fileSystem->OpenFile(entry.name, "r", folder));
        if (handle < 0) return false;
        tail.resize(want);
        const bool read =
            fileSystem->SeekFile(handle, static_cast<std::int32_t>(entry.size - want), 0) == entry.size - want &&
            fileSystem->ReadFile(handle, tail.data(), want) == static_cast<std::int32_t>(want);
        fileSystem->CloseFile(handle);
        if (!read) return false;
        bytes = tail.data();
        end = want;
    }
    // With end 1000 the marker stands at 998 and the length at 996. A length of 200 puts the start
    // at 800, and the two bytes at 804 must say 200 as well.
    if (end < kMinSnapshotLength || LoadU16(bytes + end - 2) != kTrailerMarker) return false;
    const std::uint32_t length = LoadU16(bytes + end - 4);
    // Checked before start is formed, which would otherwise point in front of the bytes.
    if (length < kMinSnapshotLength || length > end) return false;
    const std::uint8_t* start = bytes + end - length;
    const std::uint16_t marker = LoadU16(start);
    if ((marker != kBlockMarker && marker != kSnapshotMarker) || LoadU16(start + 4) != length) return false;
    if (marker == kBlockMarker && (length < kEmptyBlockLength || length > kBlockSize)) return false;
    // A snapshot's running number is no block number: a cache that ends with
    // one holds no block to resume behind.
    if (marker == kSnapshotMarker) return false;
    number = LoadU16(start + 2);
    return true;
}

// Appends plain text without block framing, cache or snapshot. If the family is disabled or has no
// file system or list, the text goes to stderr instead.
std::uint8_t CFileType::AddTextToLog(const char* text) {
    std::lock_guard guard(mutex);
    if (text == nullptr) return 0;
    if (!enabled || fileSystem == nullptr || list.empty()) {
        std::fputs(text, stderr);
        return 0;
    }
    const std::uint32_t length = static_cast<std::uint32_t>(std::strlen(text));
    if (rotation == 0 && (count >= files || MediumFull())) return 0;
    if (count == 0 || newFile || (fileSizeLimit != 0 && fileSizeLimit < std::uint64_t{list[current].size} + length)) {
        std::uint64_t now = 0;
        if (IClock* clock = GetRegisteredClock()) clock->GetSeconds(now);
        // A failed creation ends the call only with an empty list; otherwise the text goes on in
        // the current file.
        if (CreateNewFile(now, 0) == 0 && count == 0) return 0;
    }
    TFileEntry& entry = list[current];
    if (entry.handle < 0) {
        entry.handle = static_cast<std::int32_t>(fileSystem->OpenFile(entry.name, "a+", folder));
        if (entry.handle < 0) {
            entry.handle = -1;
            return 0;
        }
        entry.firstTime = entry.lastTime = 0;
        newFile = 0;
    }
    const std::uint32_t end = fileSystem->SeekFile(entry.handle, 0, 2);
    const std::uint32_t written = fileSystem->WriteFile(entry.handle, text, length);
    fileSystem->AddUsedBytes(written);
    remainingBudget -= static_cast<std::int32_t>(written);
    // Taken from the real end of the file, so a size that differed from the list is put right
    // here, where AppendBlock would refuse to write.
    entry.size = end + written;
    return 0;
}

// Kind 1 appends the number, kind 3 its low 16 bits, kind 2 the text, and other kinds add nothing.
// With kind 3 the number 74565 (0x12345) is written as 9029. The index is checked first because it
// picks from the three prefixes.
void CFileType::WriteTraceLine(const char* message, std::uint32_t family, std::uint32_t mediumIndex, std::uint32_t kind,
                               std::uint32_t number, const char* text) {
    static const char* const kPrefixes[3] = {"A:", "B:", "C:"};
    if (mediumIndex > 2 || message == nullptr) return;
    std::string line = kPrefixes[mediumIndex];
    line += TraceLabel(family);
    line += message;
    if (kind == 1 || kind == 3) line += std::to_string(kind == 3 ? (number & 0xFFFF) : number);
    if (kind == 2 && text != nullptr) line += text;
    line += "\r\n";
    AddTextToLog(line.c_str());
}

}  // namespace vt::storage
