// The file system's jobs on a medium: the copy job of an external medium
// (handling state Copying), the command file, the write test and the named
// readout of a PC's download.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "firmware/core/Events.hpp"
#include "firmware/core/IExtMediumCtrl.hpp"
#include "firmware/core/IMemory.hpp"
#include "firmware/core/NeighbourServices.hpp"
#include "firmware/core/Notification.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/core/ServiceCodes.hpp"
#include "firmware/core/Utility.hpp"
#include "firmware/core/WorkingFolder.hpp"
#include "firmware/storage/CCSV.hpp"
#include "firmware/storage/CFileSystem.hpp"
#include "firmware/storage/StorageFormat.hpp"
#include "firmware/storage/detail/BigEndian.hpp"

namespace vt::storage {

namespace {

constexpr std::uint32_t kTestLength = 10;
const char kTestPattern[kTestLength + 1] = "1234567890";

// One flag serves the file systems of all media, so it holds the result of whichever called
// HasMoreToCopy last.
std::atomic<bool> copyActive{false};

// Where a copy of a file starts: behind its configuration block, at the
// remembered offset, never beyond its end (the CSV export follows the same
// rule, so a file is never exported twice nor from inside its snapshot).
std::uint32_t StartOfCopy(std::uint32_t offset, std::uint32_t configLength, std::uint32_t size) {
    // With a configuration block of 200 bytes and a size of 1000, offset 0 gives 200, offset 500
    // stays 500 and offset 1500 gives 1000.
    return offset <= configLength ? configLength : offset > size ? size : offset;
}

}  // namespace

bool CFileSystem::CopyToExtMediumActive() { return copyActive.load(std::memory_order_acquire); }

// The drive "A:" is the internal medium, reached through file system 0 from
// the other media. The password line carries the second service code of the
// working folder's settings, read at each use.
bool CFileSystem::WriteCommandFile() {
    IFileSystem* internal = mediumIndex == 0 ? this : GetFileSystem(0);
    if (internal == nullptr) return false;
    const std::string code = vt::core::LoadServiceCodes(GetWorkingDirectory()).service2;
    char text[32];
    // At most four characters of the code are taken. With four of them the text has 9 + 4 + 2 + 7
    // + 2 = 24 bytes, which fits the buffer with its terminator.
    std::snprintf(text, sizeof text, "PASSWORD %.4s\r\nDEFAULT\r\n", code.c_str());
    const char* name = "commands.cfg";
    const char* folder = "A:/";
    if (internal->FileExists(name, folder)) internal->DeleteFile(name, folder);
    const Handle handle = internal->OpenFile(name, "w", folder);
    if (handle == IFileFunctions::kInvalidHandle) return false;
    const std::uint32_t length = static_cast<std::uint32_t>(std::strlen(text));
    const std::uint32_t written = internal->WriteFile(handle, text, length);
    internal->CloseFile(handle);
    return written == length;
}

// Each medium's drive letter names its own root folder here.
std::uint32_t CFileSystem::TestWrite() {
    // 0 and 1 are status values here, and a passed test returns the usable capacity instead. A
    // medium that is not ready gives 1 only if its recognition failed.
    if (!ready) return handling.load() == kRecognitionFailed ? 1 : 0;
    if (mediumIndex > 2) return 1;
    const char* name = "Testdatei.txt";
    std::uint32_t result = 1;
    if (FileExists(name, mediumPath)) DeleteFile(name, mediumPath);
    Handle handle = OpenFile(name, "w+", mediumPath);
    if (handle == IFileFunctions::kInvalidHandle) return 1;
    const std::uint32_t written = WriteFile(handle, kTestPattern, kTestLength);
    // The file is closed and opened again for reading, so the check does not depend on the state
    // or position of the handle that wrote it.
    CloseFile(handle);
    if (written == kTestLength) {
        handle = OpenFile(name, "r", mediumPath);
        if (handle != IFileFunctions::kInvalidHandle) {
            char back[kTestLength] = {};
            if (ReadFile(handle, back, kTestLength) == static_cast<std::int32_t>(kTestLength) &&
                std::memcmp(back, kTestPattern, kTestLength) == 0)
                result = GetUsableCapacity();
            CloseFile(handle);
        }
    }
    // The test file is removed whether the comparison passed or not; result is still 1 unless both
    // the length and the content matched.
    DeleteFile(name, mediumPath);
    return result;
}

// Named readout.
bool CFileSystem::IsReadoutActive() { return dataFile != nullptr && dataFile->IsNamedReadoutOpen(); }

// Also called by the chart when the lock times out, so it has to work with no readout open and
// without a data family.
void CFileSystem::CancelReadout() {
    if (dataFile != nullptr) dataFile->CloseNamedReadout();
    readoutHandle = -1;
}

std::int32_t CFileSystem::StartReadout(const char* name) {
    readoutHandle = dataFile != nullptr ? dataFile->OpenNamedReadout(name) : -1;
    return readoutHandle;
}

std::int32_t CFileSystem::ReadoutNext(void* buffer, std::uint32_t count, bool* more) {
    // Without a data family the caller gets 0 bytes and no further data, which ends its reading
    // loop. The more pointer may be null.
    bool next = false;
    std::int32_t got = 0;
    if (dataFile != nullptr) got = dataFile->ReadNamedReadout(static_cast<std::uint8_t*>(buffer), count, next);
    if (more != nullptr) *more = next;
    return got;
}

bool CFileSystem::SeekReadout(std::uint32_t position) {
    return dataFile != nullptr && dataFile->SeekNamedReadout(position);
}

// The copy job.
CFileSystem* CFileSystem::InternalFileSystem() { return dynamic_cast<CFileSystem*>(GetFileSystem(0)); }

// Adds up what lies between this medium's copy position and the newest file. With offset 400 in a
// file of 1000 bytes, then one of 2000 and a newest one of 500, the sum is 600 + 2000, and 3100
// when the newest is included.
std::uint32_t CFileSystem::CountBytesToCopy(bool includeNewest) {
    CFileSystem* internal = InternalFileSystem();
    CFileType* source = internal != nullptr ? internal->GetDataFile() : nullptr;
    if (source == nullptr || source->GetFileCount() == 0) return 0;
    std::uint32_t index = 0, offset = 0;
    source->GetCopyPosition(mediumIndex, index, offset);
    const std::uint32_t newest = source->GetCurrentIndex();
    // The sum is kept in 64 bits and limited to UINT32_MAX at the end, so many large files cannot
    // wrap it to a small total.
    std::uint64_t sum = 0;
    TFileEntry entry{};
    // The count of steps is limited to GetMaxFiles, so the walk ends even if the index never meets
    // the newest file.
    for (std::uint32_t k = 0; k < source->GetMaxFiles() && index != newest; ++k) {
        if (source->GetEntry(index, entry) && entry.size > offset) sum += entry.size - offset;
        // The offset belongs to the file the copy stopped in; the files after it count from their
        // beginning.
        offset = 0;
        index = source->NextIndex(index);
    }
    if (includeNewest && source->GetEntry(newest, entry)) sum += entry.size;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, UINT32_MAX));
}

void CFileSystem::StartCopy(bool includeNewest, bool rangeMode) {
    copyIncludeNewest = includeNewest;
    copyRangeMode = rangeMode;
    copyRefused = false;
    // UINT32_MAX stands for no stalled file, so a stall noted by an earlier job does not count
    // against this one.
    copyStallIndex = UINT32_MAX;
    CFileSystem* internal = InternalFileSystem();
    CFileType* source = internal != nullptr ? internal->GetDataFile() : nullptr;
    copyTotalBytes = rangeMode ? (source != nullptr ? source->GetRangeSize() : 0) : CountBytesToCopy(includeNewest);
    // The clock starts before the first event is queued, so the first round's elapsed time
    // includes the wait for that event.
    copyLastTick = GetTickCountMs();
    copyDoneBytes = 0;
    copyRemainingBytes = copyTotalBytes;
    copyRate = copyEtaSeconds = copyElapsedMs = 0;
    // This event starts the chain: the chart answers it with HasMoreToCopy and CopyFile, and
    // CopyFile queues the next. Without it the chart would stay in kCopying with nothing to do.
    SendToSelf(new evCTECopyFile());
}

// Not a plain query: it uses up the job's flags and may post messages, so the chart calls it once
// per round, just before CopyFile. Range mode is cleared first and put back only when there is
// more to copy.
bool CFileSystem::HasMoreToCopy() {
    const bool range = copyRangeMode;
    copyRangeMode = false;
    bool result = false;
    // A full medium without rotation ends the job, with a display message and an event-log entry.
    // With rotation on, the copy goes on and the families have to make room.
    if (rotation.load() == 0 && full.load()) {
        if (mediumIndex == 1 || mediumIndex == 2) {
            const std::uint16_t id = mediumIndex == 1 ? 155 : 156;
            const char16_t* code = mediumIndex == 1 ? u"M304" : u"M305";
            PostMediumText(id, true, code, 1, 3);
            PostMediumText(id, false, code, 0);
        }
    } else if (readyForSave.load() && !copyRefused && mediumIndex != 0) {
        CFileSystem* internal = InternalFileSystem();
        CFileType* source = internal != nullptr ? internal->GetDataFile() : nullptr;
        if (source != nullptr && source->GetFileCount() != 0) {
            std::uint32_t index = 0, offset = 0;
            source->GetCopyPosition(mediumIndex, index, offset);
            // In range mode the job ends as soon as the position has passed the range, even if
            // newer files follow.
            if (range && source->IsBeyondRange(index)) {
                result = false;
            } else if (index == source->GetCurrentIndex()) {
                result = copyIncludeNewest;
                // The position can stay on the newest file after its copy, so the flag is used up
                // here; otherwise the same file would be offered round after round.
                copyIncludeNewest = false;
            } else {
                result = true;
            }
        }
    }
    if (result) copyRangeMode = range;
    // Stored with release to pair with the acquire in CopyToExtMediumActive, which other threads
    // may call.
    copyActive.store(result, std::memory_order_release);
    return result;
}

std::uint32_t CFileSystem::CopyBinaryFromFile(std::uint32_t offset, const TFileEntry& entry, CFileSystem& source,
                                              Handle handle, bool& refused) {
    const std::uint32_t configLength = entry.configLength;
    // copyBuffer still holds the configuration block CopyFile read. It must be handed over here,
    // because the loop below fills the same buffer with data.
    dataFile->SetCopyConfig(entry.configNumber, configLength, copyBuffer.data());
    const std::uint32_t start = StartOfCopy(offset, configLength, entry.size);
    std::uint32_t position = source.SeekFile(handle, static_cast<std::int32_t>(start), 0);
    // A position at or behind the listed size gives rest 0 and the loop is skipped, instead of the
    // unsigned difference wrapping to a huge count.
    std::uint32_t rest = position < entry.size ? entry.size - position : 0;
    dataFile->CTEPrepareFile(entry.firstTime, entry.lastTime, entry.statusFlag, rest);
    while (rest > 0) {
        // The file goes over in pieces of at most kCopyChunk: 1200000 bytes are read as 500000,
        // 500000 and 200000.
        const std::int32_t got = source.ReadFile(handle, copyBuffer.data(), std::min(rest, kCopyChunk));
        // The disk gave less than the list promised. The position returned is the point reached,
        // and CopyFile uses it to tell a stalled file from one that advances.
        if (got <= 0) break;
        std::uint32_t written = 0;
        if (dataFile->CTEAddDataToFile(copyBuffer.data(), static_cast<std::uint32_t>(got), &written) !=
            AddResult::kWritten) {
            refused = true;
            // Only the bytes the target took are counted, so a later job resumes exactly behind
            // them.
            position += written;
            break;
        }
        position += static_cast<std::uint32_t>(got);
        rest -= std::min(rest, static_cast<std::uint32_t>(got));
    }
    return position;
}

std::uint32_t CFileSystem::CopyBinaryFromCache(std::uint32_t offset, const TFileEntry& entry,
                                               const std::vector<std::uint8_t>& cache, bool& refused) {
    const std::uint32_t length = static_cast<std::uint32_t>(cache.size());
    std::uint32_t configLength = entry.configLength;
    // The list entry's length is zero or longer than the cache. If the cache starts with the
    // snapshot marker, the length is taken from the block itself, from the two bytes at offset 4.
    if ((configLength == 0 || configLength > length) && length >= CFileType::kMinSnapshotLength &&
        detail::LoadU16(cache.data()) == kSnapshotMarker)
        configLength = detail::LoadU16(cache.data() + 4);
    if (configLength > length) return offset;  // no whole configuration block: nothing to copy
    dataFile->SetCopyConfig(entry.configNumber, configLength, cache.data());
    const std::uint32_t position = StartOfCopy(offset, configLength, length);
    const std::uint32_t rest = length - position;
    dataFile->CTEPrepareFile(entry.firstTime, entry.lastTime, entry.statusFlag, rest);
    std::uint32_t written = 0;
    // With no bytes left nothing is added, and the copy counts as complete rather than refused.
    if (rest != 0 && dataFile->CTEAddDataToFile(cache.data() + position, rest, &written) != AddResult::kWritten) {
        refused = true;
        return position + written;
    }
    return position + rest;
}

namespace {

// The length of the damaged block at the front of `data` (its first bytes
// are no block ConvertBlocks takes): its used length when its trailer
// confirms it, else up to the next FE 04 that starts a block. 0: no damage
// (a block whose rest is still to come, or too few bytes to tell).
std::uint32_t DamagedBlockLength(const std::uint8_t* data, std::uint32_t length, bool last) {
    if (length < 8) return 0;
    const auto usedAt = [&](std::uint32_t at) { return std::uint32_t{detail::LoadU16(data + at + kOffUsedLength)}; };
    const auto plausible = [](std::uint32_t used) { return used >= kEmptyBlockLength && used <= kBlockSize; };
    const auto trailerFits = [&](std::uint32_t at, std::uint32_t used) {
        // A block repeats its used length in the two bytes before the trailer marker, so its last
        // four bytes confirm both the length and the end. The end is checked against the data
        // first, so nothing behind it is read.
        return at + used <= length && detail::LoadU16(data + at + used - 4) == used &&
               detail::LoadU16(data + at + used - 2) == kTrailerMarker;
    };
    const std::uint32_t used = usedAt(0);
    if (detail::LoadU16(data) == kBlockMarker && plausible(used)) return 0;  // its rest is still to come
    // The start marker is wrong but length and trailer agree, so exactly this block can be passed
    // over without a search.
    if (plausible(used) && trailerFits(0, used)) return used;
    // Starts at 1, as the front has already been judged, and stops where fewer than 8 bytes
    // remain.
    for (std::uint32_t at = 1; at + 8 <= length; ++at) {
        if (detail::LoadU16(data + at) != kBlockMarker || !plausible(usedAt(at))) continue;
        // A block that runs past the bytes at hand is checked in full once they are read.
        if (at + usedAt(at) > length ? !last : trailerFits(at, usedAt(at))) return at;
    }
    // No block start was found. If more data follows, the last 7 bytes stay because the search
    // could not test them: of 100 bytes it tried offsets up to 92, so 93 are skipped and the rest
    // is joined with the next read.
    return last ? length : length - 7;
}

}  // namespace

std::uint32_t CFileSystem::ConvertPassingDamage(const std::uint8_t* data, std::uint32_t length, bool last,
                                                std::uint32_t index, const char* name) {
    std::uint32_t at = 0;
    for (;;) {
        // Conversion and skipping alternate until only an unfinished rest is left. If of 3000
        // bytes 1000 are converted, 500 skipped as damaged and 1300 converted, the remaining 200
        // are the start of a block and 2800 is returned.
        at += itsCCSV->ConvertBlocks(data + at, length - at);
        const std::uint32_t skip = DamagedBlockLength(data + at, length - at, last);
        // The loop cannot hang: it either returns here or moves on by at least one byte.
        if (skip == 0) return at;
        ReportSkippedBlock(index, name);
        at += skip;
    }
}

std::uint32_t CFileSystem::ExportCsvFromFile(std::uint32_t offset, std::uint32_t index, const TFileEntry& entry,
                                             CFileSystem& source, Handle handle) {
    // Like the binary copy, this has to come before the loop, which overwrites the configuration
    // block in copyBuffer.
    itsCCSV->SetConfiguration(copyBuffer.data(), entry.configLength);
    const std::uint32_t start = StartOfCopy(offset, entry.configLength, entry.size);
    std::uint32_t position = source.SeekFile(handle, static_cast<std::int32_t>(start), 0);
    std::uint32_t rest = position < entry.size ? entry.size - position : 0;
    std::uint32_t kept = 0;
    // A buffer full of bytes that could not be converted leaves no room to read more, so the loop
    // ends instead of asking for zero bytes.
    while (rest > 0 && kept < kCopyChunk) {
        const std::int32_t got = source.ReadFile(handle, copyBuffer.data() + kept, std::min(rest, kCopyChunk - kept));
        if (got <= 0) break;
        rest -= std::min(rest, static_cast<std::uint32_t>(got));
        const std::uint32_t held = kept + static_cast<std::uint32_t>(got);
        const std::uint32_t used = ConvertPassingDamage(copyBuffer.data(), held, rest == 0, index, entry.name);
        // Kept bytes are not counted, so if the loop stops early the position stands at the start
        // of the unfinished block and the next round reads it whole.
        position += used;
        kept = held - used;
        // The unfinished block moves to the front and the next read appends to it: of 500000 bytes
        // held and 499000 used, 1000 stay and up to 499000 are read. The areas may overlap, hence
        // memmove.
        std::memmove(copyBuffer.data(), copyBuffer.data() + used, kept);
    }
    // Flushed before the position is returned, since CopyFile then records that position as
    // copied.
    itsCCSV->FlushAll();
    return position;
}

std::uint32_t CFileSystem::ExportCsvFromCache(std::uint32_t offset, std::uint32_t index, const TFileEntry& entry,
                                              const std::vector<std::uint8_t>& cache) {
    const std::uint32_t length = static_cast<std::uint32_t>(cache.size());
    // Without a usable configuration the blocks cannot be converted; the unchanged offset shows
    // CopyFile that nothing was exported.
    if (itsCCSV->SetConfiguration(cache.data(), length) == 0) return offset;
    const std::uint32_t configLength = detail::LoadU16(cache.data() + 4);
    const std::uint32_t position = StartOfCopy(offset, std::min(configLength, length), length);
    // The cache ends with the newest complete block: a damage before it is passed over.
    const std::uint32_t used =
        ConvertPassingDamage(cache.data() + position, length - position, true, index, entry.name);
    itsCCSV->FlushAll();
    return position + used;
}

// One internal data file per call. A file that cannot be read is reported in
// the error log and passed over, so it is never offered again and again; a
// target that refuses bytes keeps the position at what it holds and ends the job.
// A closed file is passed only once all its listed bytes were copied: one whose
// disk gives no more for a few rounds is reported and passed over.
void CFileSystem::CopyFile() {
    // Medium 0 is the source of the copy and cannot be its own target.
    if (mediumIndex == 0 || dataFile == nullptr) return;
    CFileSystem* internal = InternalFileSystem();
    CFileType* source = internal != nullptr ? internal->GetDataFile() : nullptr;
    if (source == nullptr) return;
    if (copyBuffer.empty()) copyBuffer.assign(kCopyChunk, 0);
    std::uint32_t index = 0, offset = 0;
    source->GetCopyPosition(mediumIndex, index, offset);
    TFileEntry entry{};
    if (!source->GetEntry(index, entry) || entry.name[0] == 0) {
        // A position on no listed file goes back to its file by name, or to the oldest.
        source->CheckCopyPosition(mediumIndex);
        // Even a round that copies nothing must queue the next event, or the job would never reach
        // its end.
        SendToSelf(new evCTECopyFile());
        return;
    }
    if (entry.lastTime == 0 || entry.configLength == 0) source->ReadFileInfo(entry);
    bool refused = false;
    bool copied = false;
    const bool csv = itsCCSV != nullptr && itsCCSV->GetMemoryFormat() == 1;
    std::uint32_t position = offset;
    std::vector<std::uint8_t> cache;
    // The cache is preferred; the file on the internal medium is opened only when the family holds
    // no cache for this index.
    const bool fromCache = source->GetCacheOfFile(index, cache);
    if (fromCache) {
        position =
            csv ? ExportCsvFromCache(offset, index, entry, cache) : CopyBinaryFromCache(offset, entry, cache, refused);
        copied = true;
    } else {
        const char* folder = internal->GetRecDataPath();
        const Handle handle = internal->FileExists(entry.name, folder) ? internal->OpenFile(entry.name, "r", folder)
                                                                       : IFileFunctions::kInvalidHandle;
        if (handle == IFileFunctions::kInvalidHandle) {
            ReportSkippedFile("Cannot open file", index, entry.name);
        } else {
            const std::uint32_t configLength = entry.configLength;
            // The length is checked before the read, and a short read counts as a failure, because
            // neither format can be written without a whole configuration block.
            if (configLength != 0 && configLength <= CFileType::kMaxConfigLength &&
                internal->ReadFile(handle, copyBuffer.data(), configLength) ==
                    static_cast<std::int32_t>(configLength)) {
                CFileType::RestoreHead(entry, 0, copyBuffer.data(), configLength);
                position = csv ? ExportCsvFromFile(offset, index, entry, *internal, handle)
                               : CopyBinaryFromFile(offset, entry, *internal, handle, refused);
                copied = true;
            } else {
                ReportSkippedFile("Cannot read the configuration block of file", index, entry.name);
            }
            internal->CloseFile(handle);
        }
    }
    // kept: the position stays in this file for a later round (its bytes count
    // once, when the position passes it).
    bool kept = false;
    if (refused) {
        // KeepCopyPosition records how far the target got, and copyRefused makes the next
        // HasMoreToCopy end the job, so a later job continues here.
        source->KeepCopyPosition(mediumIndex, index, position);
        copyRefused = true;
    } else if (!copied) {
        source->SkipCopyFile(mediumIndex, index);
    } else if (source->SetCopyPosition(mediumIndex, index, position)) {
        copyStallIndex = UINT32_MAX;
    } else if (index != copyStallIndex || position != copyStallOffset) {
        // The file holds more than this round got (it grew and closed while it
        // was read): its rest follows in the next round.
        copyStallIndex = index;
        copyStallOffset = position;
        // The first round at a position only notes it. For a file stuck at 4000, the second and
        // third rounds count 1 and 2 and try again, and the fourth counts 3 and passes the file
        // over.
        copyStalls = 0;
        kept = true;
    } else if (++copyStalls >= kCopyRetries) {
        ReportSkippedFile("Cannot read file", index, entry.name);
        source->SkipCopyFile(mediumIndex, index);
        copyStallIndex = UINT32_MAX;
    } else {
        kept = true;
    }
    if (!kept) {
        copyDoneBytes += entry.size;
        // Limited at 0, since the file's size can be larger than what the estimate still holds.
        copyRemainingBytes = copyRemainingBytes > entry.size ? copyRemainingBytes - entry.size : 0;
    }
    const std::uint32_t now = GetTickCountMs();
    // The unsigned difference stays right when the tick value wraps once between two rounds: from
    // 0xFFFFFFF0 to 0x10 is 32.
    copyLastDelta = now - copyLastTick;
    copyLastTick = now;
    copyElapsedMs += copyLastDelta;
    FormatCopyProgress(copyDoneBytes, copyTotalBytes, copyRemainingBytes, copyElapsedMs, copyRate, copyEtaSeconds,
                       progressText);
    SendToController(new evProgressDlgSetMsg2(progressText));
    SendToSelf(new evCTECopyFile());
}

void CFileSystem::ReportSkippedFile(const char* why, std::uint32_t index, const char* name) {
    ErrorLogWrite(why);
    ErrorLogWrite(name);
    LogLine("copy skips file", 0, mediumIndex, 0, index, name);
    // StartCopy does not reset this count, so it adds up over the jobs of this medium.
    ++copySkipped;
}

void CFileSystem::ReportSkippedBlock(std::uint32_t index, const char* name) {
    ErrorLogWrite("Damaged block skipped in file");
    ErrorLogWrite(name);
    LogLine("copy skips block", 0, mediumIndex, 0, index, name);
}

void CFileSystem::FormatCopyProgress(std::uint32_t done, std::uint32_t total, std::uint32_t remaining,
                                     std::uint32_t elapsedMs, std::uint32_t& rate, std::uint32_t& etaSeconds,
                                     char16_t (&text)[kProgressTextSize]) {
    const auto truncated = [](double value) {
        // Converting a double outside the range of uint32_t is undefined, so both ends are limited
        // before the cast.
        return value >= 4294967295.0 ? UINT32_MAX : value <= 0 ? 0u : static_cast<std::uint32_t>(value);
    };
    // Bytes per millisecond times 1000 gives bytes per second. With 3000000 of 12000000 bytes
    // done, 9000000 remaining and 6000 ms elapsed, the rate is 500000, the time left 18 s, and the
    // line reads "25% (500 kBytes/s 0 min 18 s)".
    rate = elapsedMs == 0 ? 1 : truncated(static_cast<double>(done) / elapsedMs * 1000.0);
    // A rate of 0, as before the first bytes are done, would divide by zero; 1 s is shown instead.
    etaSeconds = rate == 0 ? 1 : truncated(static_cast<double>(remaining) / rate);
    // Multiplied in 64 bits, because a 32-bit product would overflow from about 43 million bytes
    // on.
    const std::int64_t percent = total == 0 ? 0 : static_cast<std::int64_t>(std::uint64_t{done} * 100 / total);
    char line[kProgressTextSize];
    std::snprintf(line, sizeof line, "%lld%% (%u kBytes/s %u min %u s)", static_cast<long long>(percent), rate / 1000,
                  etaSeconds / 60, etaSeconds % 60);
    std::size_t i = 0;
    // The line is plain ASCII, so widening each character is enough; the bound leaves room for the
    // terminator.
    for (; line[i] != 0 && i + 1 < kProgressTextSize; ++i) text[i] = static_cast<unsigned char>(line[i]);
    text[i] = 0;
}

void CFileSystem::ClearCopyRange() {
    if (CFileSystem* internal = InternalFileSystem())
        if (CFileType* source = internal->GetDataFile()) source->ClearCopyRange(mediumIndex);
}

// The job has ended: files closed, the range of this medium's job dropped,
// the memory told.
void CFileSystem::EndCopy() {
    // The files are closed before the event goes out, so the memory does not hear of the end while
    // files of this job are still open.
    CloseAllFiles();
    ClearCopyRange();
    if (itsCMemory != nullptr) {
        auto* event = new evExtMediumSavedAllDone(mediumIndex);
        // An event that was not accepted still belongs to this method and is deleted here; after a
        // successful call it must not be touched.
        if (!static_cast<RtReactive*>(itsCMemory)->GenerateDefaultEvent(event)) delete event;
    }
}

// The memory's jobs.
bool CFileSystem::ClearMedium() {
    if (!ready.load()) return false;
    // Open files are closed before the folder's files are deleted under them.
    CloseAllFiles();
    if (DirExists(recDataPath)) {
        TFindContext context;
        TFindEntry found{};
        // The name field carries the search pattern into the first call and the found names out of
        // it. Mode 0 starts the search, 1 continues it and 2 ends it.
        std::snprintf(found.name, sizeof found.name, "%s", "*.*");
        for (bool more = FindFile(&context, &found, 0, recDataPath); more;
             more = FindFile(&context, &found, 1, recDataPath))
            DeleteFile(found.name, recDataPath);
        FindFile(&context, nullptr, 2, recDataPath);
    }
    for (const char* name : {"QTX00xA.ids", "QTX00xA.rpd"})
        if (FileExists(name, mediumPath)) DeleteFile(name, mediumPath);
    idsPresent = false;
    rpdPresent = false;
    // The figures are read again after the deletions and before the rescan, in the same order as
    // when the chart recognises a medium.
    UpdateSpace();
    RecogniseContent();
    if (mediumIndex == 1 || mediumIndex == 2) {
        const std::uint16_t id = mediumIndex == 1 ? 151 : 152;
        PostMediumText(id, true, nullptr, 1, 3, 10);
        PostMediumText(id, false, nullptr, 0);
    }
    return true;
}

void CFileSystem::FinishJob(bool showMessage) {
    // The kind is read once, so a change by another thread cannot mix the branches of two jobs.
    const std::uint32_t kind = jobKind.load();
    if (kind == kJobRemove) {
        SendToController(new evExtMediumRemoveNow());
        SetLed(false);
        return;
    }
    if (kind != kJobUpdate && kind != kJobSave) return;
    // On a full medium without rotation the message is left out, but evExtMediumJobDone below is
    // still sent.
    if (showMessage && (!full.load() || rotation.load() == 1)) {
        if (mediumIndex == 2) {
            // The message and the job's end follow on this file system's thread.
            StartTimeout(kFinishDelay, kFinishDelayMs);
            // Returns without evExtMediumJobDone, because FinishDelayed sends it after the 5 s;
            // going on would report the job's end twice.
            return;
        }
        if (mediumIndex == 1) PostMediumText(149, true, nullptr, 1, 3, 30);
    }
    SendToController(new evExtMediumJobDone());
}

// DispatchEvent calls this ahead of the regions, so the job's end is reported whatever state the
// chart has reached in the meantime.
void CFileSystem::FinishDelayed() {
    PostMediumText(150, true, nullptr, 1, 3, 30);
    SendToController(new evExtMediumJobDone());
}

void CFileSystem::Eject() {
    if (!IsShutdownPending() || itsI_HAL_Media == nullptr || GetItsIExtMediumCtrl() == nullptr) return;
    // The ready flags fall when this file system's chart takes the queued event, while the files
    // are closed at once on the caller's thread.
    SendToSelf(new evMediaNotReady());
    CloseAllFiles();
}

}  // namespace vt::storage
