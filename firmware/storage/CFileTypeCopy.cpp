// Recording file family: the CSV writer of the CSV families and the copy
// writer of an external medium's data family.

#include <algorithm>
#include <cstring>

#include "firmware/storage/CFileSystem.hpp"
#include "firmware/storage/CFileType.hpp"

namespace vt::storage {

namespace {

// Multiplied by a text's average bytes per line to give the file size limit: 100 bytes per line
// allow 6,000,000 bytes, and from 167 bytes per line on kCsvSizeCap applies.
constexpr std::uint32_t kCsvSizePerLine = 60000;
constexpr std::uint32_t kCsvSizeCap = 10000000;

// Low word first, in the order LoadU64Words expects: 0x100000002 is stored as 2, 1.
void StoreU64Words(std::uint32_t (&word)[2], std::uint64_t value) {
    word[0] = static_cast<std::uint32_t>(value);
    word[1] = static_cast<std::uint32_t>(value >> 32);
}

std::uint64_t LoadU64Words(const std::uint32_t (&word)[2]) { return std::uint64_t{word[1]} << 32 | word[0]; }

}  // namespace

// Hands out the object's own fields, not copies. Asking for them already sets configPresent, so
// from then on files started here or in CTEPrepareFile begin with a snapshot.
std::uint8_t* CFileType::GetConfigBuffer(std::uint32_t*& length, std::uint16_t*& number) {
    std::lock_guard guard(mutex);
    configPresent = 1;
    length = &configLength;
    number = &configNumber;
    return configImage.data();
}

std::uint32_t CFileType::GetCsvCacheUsed() const {
    std::lock_guard guard(mutex);
    return csvFamily ? var->csvCacheUsed : 0;
}

// The callers hold the mutex and have checked fileSystem and that list is not empty. A handle that
// is already open is reused as it stands, without touching newFile.
bool CFileType::OpenCurrentForAppend(const char* openTrace, const char* failedTrace, const char* openedTrace) {
    TFileEntry& entry = list[current];
    if (entry.handle >= 0) return true;
    TraceText(openTrace, entry.name);
    entry.handle = static_cast<std::int32_t>(fileSystem->OpenFile(entry.name, "a+", folder));
    if (entry.handle < 0) {
        entry.handle = -1;
        TraceText(failedTrace, entry.name);
        return false;
    }
    TraceText(openedTrace, entry.name);
    newFile = 0;
    return true;
}

// The cache goes into the current file, or into a new one when none is listed
// or one is due; a file whose end differs from the list starts a new file, once.
bool CFileType::WriteCsvCache(const char* writer, std::uint64_t time, std::uint8_t statusFlag) {
    // The caller's name is both the trace prefix and the mode switch: the literal below must match
    // what CSVFlushCache passes, or a flush would stamp files with `time` instead of the cached
    // lines' times.
    const std::string name = writer;
    const bool flush = name == "CSVFlushCache";
    // Only a length mismatch leads to the second pass, which forces a new file; a mismatch there
    // too ends in false.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (count == 0 || newFile || attempt == 1) {
            if (count != 0) list[current].lastTime = time;
            const std::uint8_t made = CreateNewFile(time, statusFlag);
            // With files already listed a failed creation is not final: the text goes to whichever
            // file is current.
            if (made == 0) {
                TraceText("CreateNewFile:FileOpen failed ", list[current].name);
                if (count == 0) return false;
            } else if (made == 1) {
                TFileEntry& entry = list[current];
                std::memset(var->csvName, 0, sizeof var->csvName);
                std::memcpy(var->csvName, entry.name, std::min(std::strlen(entry.name), sizeof var->csvName - 1));
                if (configPresent) {
                    if (!WriteSnapshot(entry, (name + " FileWrite Configuration").c_str())) {
                        newFile = 1;
                        return false;
                    }
                    // A flush brings no new text, so the file takes the times of the lines waiting
                    // in the cache.
                    entry.firstTime = flush ? LoadU64Words(var->csvFirstTime) : time;
                    entry.lastTime = flush ? LoadU64Words(var->csvLastTime) : time;
                }
            }
        }
        const std::string opened = flush ? "CSVFlushCacheToFile:FileOpened " : "AddDCSVToFile:FileOpened ";
        if (!OpenCurrentForAppend((name + ":FileOpen ").c_str(), (name + ":FileOpen failed").c_str(), opened.c_str()))
            return false;
        TFileEntry& entry = list[current];
        const std::uint32_t end = fileSystem->SeekFile(entry.handle, 0, 2);
        if (end != entry.size) {
            TraceU32((name + ":FileLength differs ").c_str(), end);
            newFile = 1;
            continue;
        }
        const std::uint32_t used = var->csvCacheUsed;
        const std::uint32_t written = fileSystem->WriteFile(entry.handle, csvCache.data(), used);
        TraceU32((name + ":FileWrite Bytes ").c_str(), written);
        // The callers empty the cache only on success, so after a short write it is still whole:
        // if 300 of 500 bytes arrived, all 500 go to the next file.
        if (written != used) {
            // The torn text stays on the medium but not in the list; the next
            // text starts a new file.
            fileSystem->AddUsedBytes(written);
            newFile = 1;
            return false;
        }
        CountWritten(entry, written);
        entry.lastTime = flush ? LoadU64Words(var->csvLastTime) : time;
        return true;
    }
    return false;
}

AddResult CFileType::AddCSVToFile(const char* text, std::uint32_t length, std::uint64_t time, std::uint8_t statusFlag,
                                  std::uint32_t lines) {
    std::lock_guard guard(mutex);
    if (!csvFamily || text == nullptr || length == 0 || fileSystem == nullptr || list.empty() || !enabled)
        return AddResult::kNotWritten;
    // A text that the cache cannot hold at all would never fit.
    if (length > kCsvCacheSize) return AddResult::kNotWritten;
    TFileEntry& entry = list[current];
    if (entry.firstTime == 0) entry.firstTime = time;
    if (var->csvCacheUsed == 0) StoreU64Words(var->csvFirstTime, time);
    StoreU64Words(var->csvLastTime, time);
    // A text that fills the cache exactly also counts as full. The sum is 64-bit so that it cannot
    // wrap.
    const bool full = std::uint64_t{var->csvCacheUsed} + length >= kCsvCacheSize;
    if (!full) {
        std::memcpy(csvCache.data() + var->csvCacheUsed, text, length);
        var->csvCacheUsed += length;
    }
    // A line count of 0 is taken as 1. The division truncates: 250 bytes in 3 lines give 83 per
    // line and a limit of 4,980,000.
    const std::uint32_t perLine = length / (lines == 0 ? 1 : lines);
    fileSizeLimit =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{perLine} * kCsvSizePerLine, kCsvSizeCap));
    if (fileSizeLimit <= list[current].size) newFile = 1;
    // The usual way out: the text waits in the cache, and the medium is touched only when the
    // cache is full or a new file is due.
    if (!newFile && !full) return AddResult::kWritten;
    if (!CheckFolder("AddCSVToFile")) {
        // When full, the text was not cached above, so the caller must hear that it was not taken.
        if (full) return AddResult::kNotWritten;
        return AddResult::kWritten;  // in the cache; written with the next text
    }
    if (var->csvCacheUsed != 0 && !WriteCsvCache("AddCSVToFile", time, statusFlag))
        return full ? AddResult::kNotWritten : AddResult::kWritten;
    var->csvCacheUsed = 0;
    if (full) {
        // The old lines are on the medium now, so the text that did not fit opens the emptied
        // cache, and the first time restarts with it.
        std::memcpy(csvCache.data(), text, length);
        var->csvCacheUsed = length;
        StoreU64Words(var->csvFirstTime, time);
    }
    return AddResult::kWritten;
}

AddResult CFileType::CSVFlushCache() {
    std::lock_guard guard(mutex);
    if (!csvFamily || fileSystem == nullptr || list.empty() || !enabled) return AddResult::kNotWritten;
    if (var->csvCacheUsed == 0) return AddResult::kWritten;
    if (!CheckFolder("CSVFlushCache")) return AddResult::kNotWritten;
    // A new file is named after the first line it will hold.
    const std::uint64_t first = LoadU64Words(var->csvFirstTime);
    const bool written = WriteCsvCache("CSVFlushCache", first != 0 ? first : list[current].firstTime, 0);
    TFileEntry& entry = list[current];
    // Closed whether or not the write succeeded; the next append opens the file again.
    if (entry.handle >= 0) {
        fileSystem->CloseFile(entry.handle);
        entry.handle = -1;
    }
    // On failure the cache and its times stay as they are for another try.
    if (!written) return AddResult::kNotWritten;
    var->csvCacheUsed = 0;
    StoreU64Words(var->csvFirstTime, 0);
    return AddResult::kWritten;
}

void CFileType::SetCopyConfig(std::uint16_t number, std::uint32_t length, const std::uint8_t* snapshot) {
    std::lock_guard guard(mutex);
    if (snapshot == nullptr || length == 0 || length > kMaxConfigLength) return;
    // Compared before the number is overwritten below. The same number with a changed image
    // replaces the snapshot without starting a new file.
    if (!configPresent || number != configNumber) newFile = 1;
    configNumber = number;
    configLength = length;
    std::memcpy(configImage.data(), snapshot, length);
    configPresent = 1;
}

// Runs ahead of CTEAddDataToFile, which refuses data while no file is listed and does not itself
// start one.
void CFileType::CTEPrepareFile(std::uint64_t firstTime, std::uint64_t lastTime, std::uint8_t statusFlag,
                               std::uint32_t coming) {
    std::lock_guard guard(mutex);
    if (fileSystem == nullptr || list.empty()) return;
    if (count == 0) newFile = 1;
    if (statusFlag != lastStatusFlag) {
        newFile = 1;
        lastStatusFlag = statusFlag;
    }
    // A limit of 0 means none. An exact fit stays in the file: with limit 1000 and size 900, 100
    // coming bytes go on and 101 start a new file.
    if ((fileSizeLimit != 0 && std::uint64_t{list[current].size} + coming > fileSizeLimit) || MediumFull()) newFile = 1;
    if (newFile) {
        // Set only for the duration of CreateNewFile.
        bytesToCome = coming;
        std::uint8_t made = CreateNewFile(firstTime, statusFlag);
        bytesToCome = 0;
        if (made == 2 && configPresent && list[current].size < configLength) {
            // The file goes on, but its snapshot never arrived whole (a short
            // write): it is written anew from its start.
            TFileEntry& entry = list[current];
            if (entry.handle >= 0) fileSystem->CloseFile(entry.handle);
            // "w+" goes on at the end of a file that exists: it goes first.
            fileSystem->DeleteFile(entry.name, folder);
            entry.handle = static_cast<std::int32_t>(fileSystem->OpenFile(entry.name, "w+", folder));
            entry.size = 0;
            // Treated as newly made, so the branch below writes the snapshot and the first time
            // again.
            made = entry.handle >= 0 ? 1 : 0;
            if (entry.handle < 0) entry.handle = -1;
        }
        if (made == 0) {
            TraceText("CreateNewFile:FileOpen failed ", list[current].name);
        } else if (made == 1) {
            TFileEntry& entry = list[current];
            if (configPresent && !WriteSnapshot(entry, "CTEAddDataToFile FileWrite Configuration")) newFile = 1;
            entry.firstTime = firstTime;
        }
    }
    if (count != 0) list[current].lastTime = lastTime;
}

AddResult CFileType::CTEAddDataToFile(const std::uint8_t* bytes, std::uint32_t length, std::uint32_t* written) {
    std::lock_guard guard(mutex);
    // Cleared first, so each early return reports 0 bytes.
    if (written != nullptr) *written = 0;
    if (bytes == nullptr || fileSystem == nullptr || list.empty() || !enabled || count == 0)
        return AddResult::kNotWritten;
    if (length == 0) return AddResult::kWritten;
    if (!CheckFolder("CTEAddDataToFile")) return AddResult::kNotWritten;
    if (!OpenCurrentForAppend("CTEAddDataToFile:FileOpen ", "CTEAddDataToFile:FileOpen failed",
                              "CTEAddDataToFile:FileOpened "))
        return AddResult::kNotWritten;
    TFileEntry& entry = list[current];
    const std::uint32_t end = fileSystem->SeekFile(entry.handle, 0, 2);
    // Unlike the CSV writer there is no second try here: the data is refused, and the next
    // CTEPrepareFile acts on newFile.
    if (end != entry.size) {
        TraceU32("CTEAddDataToFile:FileLength differs ", end);
        newFile = 1;
        return AddResult::kNotWritten;
    }
    const std::uint32_t wrote = fileSystem->WriteFile(entry.handle, bytes, length);
    TraceU32("CTEAddDataToFile:FileWrite Bytes ", wrote);
    // What arrived is counted, so the next copy continues behind it.
    CountWritten(entry, wrote);
    if (written != nullptr) *written = wrote;
    // A short write fails but still reports its bytes: with 1000 of 4096 arrived, `written` is
    // 1000 and the result kNotWritten.
    if (wrote != length) {
        newFile = 1;
        return AddResult::kNotWritten;
    }
    return AddResult::kWritten;
}

}  // namespace vt::storage
