// Recording file family: construction, settings, names, the list and the
// scan's checks of the files found.

#include "firmware/storage/CFileType.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/DateTime.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/core/SRAMField.hpp"
#include "firmware/core/StrLib.hpp"
#include "firmware/storage/CFileSystem.hpp"
#include "firmware/storage/StorageFormat.hpp"
#include "firmware/storage/detail/BigEndian.hpp"
#include "firmware/storage/detail/BlockWalk.hpp"
#include "firmware/storage/detail/SnapshotCheck.hpp"

namespace vt::storage {

namespace {

using detail::LoadU16;
using detail::LoadU64;

// The name's format text and the family's name prefix (case-insensitive check).
void FormatName(char* out, std::uint32_t family, const char* id, std::uint16_t config, const TDate& d, const TTime& t) {
    // The branches share one layout: prefix, id, four-digit number, date and time, parted by
    // single spaces and ending in a four-character extension. Log names carry only prefix, date
    // and time. MeasureNameLayout, BuildFileName and ParseFileName rely on these positions, so a
    // changed format must be changed there too.
    const int y = d.year, mo = d.month, da = d.day, h = t.hour, mi = t.minute, s = t.second;
    // The buffer passed as out must have the size of TFileEntry::name; longer text is cut to fit
    // and still terminated.
    constexpr std::size_t n = sizeof(TFileEntry::name);
    if (family == CFileType::kDataFamily)
        std::snprintf(out, n, "rec_data %s %04d %04d-%02d-%02d %02d-%02d-%02d.dat", id, config, y, mo, da, h, mi, s);
    else if (family == CFileType::kEventFamily)
        std::snprintf(out, n, "rec_events %s %04d %04d-%02d-%02d %02d-%02d-%02d.dat", id, config, y, mo, da, h, mi, s);
    else if (family >= 2 && family <= 5)
        std::snprintf(out, n, "rec_analysis%d %s %04d %04d-%02d-%02d %02d-%02d-%02d.dat", static_cast<int>(family - 1),
                      id, config, y, mo, da, h, mi, s);
    else if (family == 6)
        std::snprintf(out, n, "rec_events %s %04d %04d-%02d-%02d %02d-%02d-%02d.csv", id, config, y, mo, da, h, mi, s);
    else if (family >= 7 && family <= 10)
        std::snprintf(out, n, "rec_analysis%02d %s %04d %04d-%02d-%02d %02d-%02d-%02d.csv",
                      static_cast<int>(family - 6), id, config, y, mo, da, h, mi, s);
    else if (family >= 11 && family <= 20)
        std::snprintf(out, n, "rec_group%02d %s %04d %04d-%02d-%02d %02d-%02d-%02d.csv", static_cast<int>(family - 10),
                      id, config, y, mo, da, h, mi, s);
    else if (family == CFileType::kLogFamily)
        std::snprintf(out, n, "logging %04d-%02d-%02d %02d-%02d-%02d.txt", y, mo, da, h, mi, s);
    else
        out[0] = 0;
}

// Must give the same text that FormatName puts in front of the id, since ParseFileName compares
// the two. A number without a case here gets an empty prefix.
std::string Prefix(std::uint32_t family) {
    char text[16];
    if (family == CFileType::kDataFamily) return "rec_data";
    if (family == CFileType::kEventFamily || family == 6) return "rec_events";
    if (family >= 2 && family <= 5) {
        std::snprintf(text, sizeof text, "rec_analysis%d", static_cast<int>(family - 1));
        return text;
    }
    // Two digits here, one digit for families 2 to 5: family 7 gives "rec_analysis01", family 2
    // gives "rec_analysis1".
    if (family >= 7 && family <= 10) {
        std::snprintf(text, sizeof text, "rec_analysis%02d", static_cast<int>(family - 6));
        return text;
    }
    if (family >= 11 && family <= 20) {
        std::snprintf(text, sizeof text, "rec_group%02d", static_cast<int>(family - 10));
        return text;
    }
    return std::string();
}

// Digits only: the value, or -1.
int Digits(const char* text, int count) {
    // Stops at the first character that is no digit, the terminator included, so a short text is
    // not read past its end. A sign or a space also gives -1. The callers ask for at most four
    // digits, so the value cannot overflow.
    int value = 0;
    for (int i = 0; i < count; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// "YYYY-MM-DD" and, `gap` characters later, "HH-NN-SS" as seconds; 0 when
// they are no valid date and time.
std::uint64_t ParseDateTime(const char* text, std::size_t gap) {
    // Fields are taken at fixed offsets and the separators are not compared. With gap 11 in
    // "2024-03-05 10-20-30" the hour is at 11, the minute at 14 and the second at 17. A '_'
    // between date and time therefore parses just like a space.
    const int y = Digits(text, 4), mo = Digits(text + 5, 2), d = Digits(text + 8, 2);
    const int h = Digits(text + gap, 2), mi = Digits(text + gap + 3, 2), s = Digits(text + gap + 6, 2);
    // A field that is not numeric came back as -1 and ends the parse here. The clock's upper
    // limits are tested here, the calendar's by IsValidDate; the narrowing casts further down rely
    // on no value being negative.
    if (y < 0 || mo < 0 || d < 0 || h < 0 || mi < 0 || s < 0 || h > 23 || mi > 59 || s > 59) return 0;
    if (!IsValidDate(static_cast<std::uint16_t>(y), static_cast<std::uint16_t>(mo), static_cast<std::uint16_t>(d)))
        return 0;
    const std::int64_t seconds = EncodeDateTimeSec(
        TDate{static_cast<std::uint16_t>(y), static_cast<std::uint16_t>(mo), static_cast<std::uint16_t>(d)},
        TTime{static_cast<std::uint16_t>(h), static_cast<std::uint16_t>(mi), static_cast<std::uint16_t>(s)});
    // 0 stands for "no time" with the callers, so a time before the epoch of the encoding is
    // folded into it.
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

// An open file of the family's file system read through a window, for the
// scan's walk (it stays where it was made: the walk reads through it).
class FileWalk {
public:
    // The window fetches bytes by seeking and reading on the given handle, so the handle must stay
    // open as long as the object is read. The callers end its scope before they call CloseFile.
    FileWalk(CFileSystem& fileSystem, std::int32_t handle, std::uint32_t size)
        : window(
              [&fileSystem, handle](std::uint32_t at, std::uint8_t* bytes, std::uint32_t n) {
                  // A seek that lands anywhere else is reported as a failed read, so bytes from a
                  // wrong place never reach the walk.
                  if (fileSystem.SeekFile(handle, static_cast<std::int32_t>(at), 0) != at) return std::int32_t{-1};
                  return fileSystem.ReadFile(handle, bytes, n);
              },
              size),
          readAt([this](std::uint32_t at, std::uint8_t* bytes, std::uint32_t n) { return window.Read(at, bytes, n); }),
          walk(readAt, size) {}
    // The lambda in readAt holds this object's address; a copy would go on reading through the
    // window of the original.
    FileWalk(const FileWalk&) = delete;
    FileWalk& operator=(const FileWalk&) = delete;

    // Members are built in the order of declaration: window first, then readAt, which reads
    // through it, then walk, which is given readAt. Keep this order.
    detail::ReadWindow window;
    detail::BlockWalk::ReadAt readAt;
    detail::BlockWalk walk;
};

}  // namespace

const char* CFileType::TraceLabel(std::uint32_t family) {
    // Indexed by family number, 0 to 20. The array size and the bound in the return line belong
    // together; a larger number gets the question marks instead of a read past the table.
    static const char* const kLabels[21] = {
        "Data ",      "Events ",    "Anal1 ",     "Anal2 ",     "Anal3 ",     "Anal4 ",     "Events ",
        "CSVAnal1 ",  "CSVAnal2 ",  "CSVAnal3 ",  "CSVAnal4 ",  "CSVGroup1 ", "CSVGroup2 ", "CSVGroup3 ",
        "CSVGroup4 ", "CSVGroup5 ", "CSVGroup6 ", "CSVGroup7 ", "CSVGroup8 ", "CSVGroup9 ", "CSVGroup10 "};
    return family < 21 ? kLabels[family] : "???? ";
}

// Binds the object to its block of variables, kept in the SRAM store when that gives one and
// otherwise on the heap, where nothing outlasts the object. Counters, names and readout positions
// found in a kept block are then brought into range before other methods use them.
CFileType::CFileType(std::uint32_t mediumIndex, std::int32_t family, std::uint8_t allocationTag,
                     std::uint32_t cacheSize, std::uint32_t cacheMode)
    : configImage(kMaxConfigLength),
      familyNumber(static_cast<std::uint32_t>(family)),
      medium(mediumIndex),
      tag(allocationTag) {
    // The cache needs both mode 1 and a size. Otherwise it counts as size 0 from here on, which
    // also changes the size asked of the store.
    cacheInUse = cacheMode == 1 && cacheSize != 0;
    const std::uint32_t cache = cacheInUse ? cacheSize : 0;
    const std::uint32_t size = static_cast<std::uint32_t>(kFamilyVarSize) + cache;
    // Each medium has a range of 0x1000 keys with the family number inside it: medium 1, family 2
    // gives the base plus 0x1002. Another formula would no longer find the blocks already stored.
    const std::uint32_t key = kPersistentKeyBase + medium * 0x1000 + familyNumber;
    std::uint8_t* data = nullptr;
    CSRAMMgr* store = GetSRAMMgr();
    const std::int32_t found = store != nullptr ? store->AllocSRAMVar(key, size, &data) : -1;
    // Result 1 means the block needs clearing, 0 that its contents are kept. Any other result, or
    // no store at all, leads to the heap block, which starts out cleared.
    bool clear = found == 1;
    if (found == 0 || found == 1) {
        persistentBlock = true;
    } else {
        // Rounded up to whole four-byte units, so a size of 10 takes 3 of them.
        heapBlock.assign((size + 3) / 4, 0);
        data = reinterpret_cast<std::uint8_t*>(heapBlock.data());
        clear = true;
    }
    if (clear) std::memset(data, 0, size);
    var = reinterpret_cast<TFamilyVar*>(data);
    // The cache lies in the same block right behind the fixed variables, so both are kept or lost
    // together.
    cacheBytes = data + kFamilyVarFixedSize;
    if (clear) {
        var->cacheUsed = 0;
        var->cacheSize = cache;
    }
    // Values from the store are repaired where they would be used.
    if (var->cacheSize != cache || var->cacheUsed > cache) {
        // The stored size does not match the one now configured, or the fill count exceeds it. The
        // cached bytes cannot be placed any more, so the cache starts empty.
        var->cacheSize = cache;
        var->cacheUsed = 0;
    }
    if (var->csvCacheUsed > kCsvCacheSize) var->csvCacheUsed = 0;
    // Both kinds of names are read as C strings later, csvName for instance in ParseFileName.
    // Ending them here keeps a damaged stored name from being read beyond its field.
    var->csvName[TFamilyVar::kCsvNameSize - 1] = 0;
    for (TCopyPosition& position : var->copyPositions) position.name[sizeof position.name - 1] = 0;
    // Writing resumes behind the bytes still held in the cache; with an emptied cache that is its
    // start.
    var->cacheWriteLocation = var->cacheUsed;
    var->csvCacheLocation = 0;
    for (TReadoutSlot& slot : var->slots) {
        // A handle number kept from before a restart names no open file now. Left in place,
        // CloseAllFiles would close it as if it did.
        slot.handle = -1;
        // Stopped while the committed position moved to another file: the raw
        // position holds where it went.
        if (slot.blockOffset == TReadoutSlot::kMoving) {
            // The order matters: index first, commit point, then offset. As long as the offset
            // reads kMoving, a stop in between makes the next start repeat the same move from the
            // unchanged raw position. With the offset written first, a stop could leave a new
            // offset paired with the old index.
            slot.blockIndex = slot.rawIndex;
            SRAMField::CommitPoint();
            slot.blockOffset = slot.rawOffset;
        }
    }
    MeasureNameLayout();
}

CFileType::~CFileType() {
    // Waits for a method still running in another thread before the link is dropped. Open handles
    // are not closed here; CloseAllFiles does that while a file system is linked.
    std::lock_guard guard(mutex);
    fileSystem = nullptr;
}

std::uint8_t CFileType::CreateFileList(std::uint32_t fileCount, std::uint32_t fileSize, std::uint16_t sharePercent) {
    // InitFileList takes the same mutex again while it is held here, as other methods do when they
    // call each other, so the mutex must be a recursive one.
    std::lock_guard guard(mutex);
    // Limits and list are set up once. A further call returns 0 and leaves the first settings as
    // they are.
    if (listCreated) return 0;
    csvFamily = familyNumber >= kFirstCsvFamily && familyNumber <= kLastCsvFamily;
    // Whether a limit was given is kept apart from its value, since CalcFamilySizes writes a
    // derived value into fileSizeLimit. The flags let it choose the same case again when it is
    // called with another capacity.
    hasCountLimit = fileCount != 0;
    hasSizeLimit = fileSize != 0;
    files = fileCount;
    fileSizeLimit = fileSize;
    share = sharePercent;
    remainingBudget = 0;
    // At least one element, so index 0 exists even when no file count was given.
    list.assign(files == 0 ? 1 : files, TFileEntry{});
    InitFileList();
    if (csvFamily) {
        // The cache lies on the heap: what it held before a restart is gone.
        csvCache.assign(kCsvCacheSize, 0);
        var->csvCacheSize = kCsvCacheSize;
        var->csvCacheUsed = 0;
    }
    listCreated = 1;
    return 1;
}

// Turns the capacity into a byte budget and needs the limits set by CreateFileList. With capacity
// 1,000,000, a share of 20 and 10 files without a size limit, a hundredth is 10,000, the budget
// 200,000 and the limit of a file 20,000.
void CFileType::CalcFamilySizes(std::uint32_t capacity) {
    std::lock_guard guard(mutex);
    // Dividing first drops the part below a full hundred: a capacity of 1,050 counts as 10 per
    // percent, not 10.5.
    const std::uint64_t hundredth = capacity / 100;
    if (!hasSizeLimit || !hasCountLimit) {
        budget = static_cast<std::uint32_t>(hundredth * share);
        fileSizeLimit = files != 0 ? budget / files : 0;
    } else if (csvFamily) {
        // CSV families with both limits given still take their budget from the share; the given
        // file size stays as it is.
        budget = static_cast<std::uint32_t>(hundredth * share);
    } else {
        // With both limits given they fix the budget and the share follows from it: 4 files of
        // 500,000 bytes make 2,000,000, which is a share of 20 at capacity 10,000,000. The product
        // is formed in 64 bits and capped, so it cannot wrap to a small budget.
        budget = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{fileSizeLimit} * files, UINT32_MAX));
        share = hundredth != 0 ? static_cast<std::uint32_t>(budget / hundredth) : 0;
    }
    // Signed, because AddToFileList may take it below zero when the files found exceed the budget;
    // hence the cap at INT32_MAX. It starts again from the full budget, so calling this after
    // files were added forgets their sizes.
    remainingBudget = static_cast<std::int32_t>(std::min<std::uint32_t>(budget, INT32_MAX));
}

void CFileType::SetRotation(std::uint32_t value) {
    std::lock_guard guard(mutex);
    rotation = value;
}

std::uint8_t CFileType::SetDirectory(const char* text, std::uint8_t check) {
    std::lock_guard guard(mutex);
    // A null text becomes an empty folder, and a path longer than the field is cut.
    std::snprintf(folder, sizeof folder, "%s", text != nullptr ? text : "");
    folderVerified = 0;
    // Without the check, or with no file system linked, the folder counts as not verified and 0 is
    // returned.
    if (check == 1 && fileSystem != nullptr) folderVerified = fileSystem->DirExists(folder) ? 1 : 0;
    return folderVerified;
}

void CFileType::SetDeviceId(const char* text) {
    std::lock_guard guard(mutex);
    std::memset(deviceId, 0, sizeof deviceId);
    // strncpy adds no terminator when the id has 12 characters or more; the zero fill before it
    // supplies one. Characters past the twelfth are dropped.
    if (text != nullptr) std::strncpy(deviceId, text, 12);
    deviceIdLength = static_cast<std::uint32_t>(std::strlen(deviceId));
    // The id's length moves every field behind it in the name, so the positions are measured
    // again.
    MeasureNameLayout();
}

void CFileType::LinkFileSystem(CFileSystem* system) {
    std::lock_guard guard(mutex);
    fileSystem = system;
}

void CFileType::UnlinkFileSystem() {
    std::lock_guard guard(mutex);
    fileSystem = nullptr;
}

void CFileType::SetEnabled(bool on) {
    std::lock_guard guard(mutex);
    enabled = on;
}

bool CFileType::IsEnabled() const {
    std::lock_guard guard(mutex);
    return enabled;
}

// Finds the field positions by formatting a sample name and looking for its spaces. For the data
// family with id "AB12" the sample "rec_data AB12 0000 0000-00-00 00-00-00.dat" gives id 9, number
// 14, date 19 and length 42. The id must contain no space, as the second space is taken for its
// end. Zero padding lets the zeros stand for real values.
void CFileType::MeasureNameLayout() {
    char name[sizeof(TFileEntry::name)];
    FormatName(name, familyNumber, deviceId, 0, TDate{0, 0, 0}, TTime{0, 0, 0});
    nameLength = static_cast<std::uint32_t>(std::strlen(name));
    const char* first = std::strchr(name, ' ');
    idPosition = first != nullptr ? static_cast<std::uint32_t>(first - name + 1) : 0;
    const char* second = first != nullptr ? std::strchr(first + 1, ' ') : nullptr;
    configPosition = second != nullptr ? static_cast<std::uint32_t>(second - name + 1) : 0;
    // Four digits of the number and one space.
    datePosition = configPosition + 5;
}

std::uint8_t CFileType::BuildFileName(TFileEntry& entry, std::uint64_t time, std::uint8_t statusFlag) const {
    std::lock_guard guard(mutex);
    TDate date{};
    TTime clock{};
    // A time too large for the signed type would turn negative in the cast, so it is named as time
    // 0.
    DecodeDateTimeSec(static_cast<std::int64_t>(time > INT64_MAX ? 0 : time), date, clock);
    FormatName(entry.name, familyNumber, deviceId, configNumber, date, clock);
    // The family has no name format, so there is nothing to create a file under.
    if (entry.name[0] == 0) return 0;
    const std::size_t length = std::strlen(entry.name);
    // Counted from the end: four characters of extension, eight of time, then the separator in
    // front of the time. In a name of 42 characters that is index 29, which ParseFileName reads
    // back as datePosition + 10, here 19 + 10.
    if (statusFlag == 1 && length >= 13) entry.name[length - 13] = '_';
    return 1;
}

// Empties the list without closing anything or giving sizes back to the budget. Handles still open
// must be closed before, or their numbers are lost.
void CFileType::InitFileList() {
    std::lock_guard guard(mutex);
    Trace("InitFileList");
    for (TFileEntry& entry : list) {
        entry = TFileEntry{};
        // -1 marks an entry without an open file. Any value from 0 up is taken for a handle and
        // would be closed by ClearEntry or CloseAllFiles.
        entry.handle = -1;
    }
    count = current = oldest = 0;
    listed = false;
    // A position taken before the list was emptied no longer holds; states other than kPositioned
    // stay as they are.
    for (RawState& state : rawState)
        if (state == RawState::kPositioned) state = RawState::kStale;
    newFile = lastStatusFlag = configPresent = 0;
    currentBeyondCache = false;
    MeasureNameLayout();
    folderVerified = 0;
}

// Keeps the entries sorted by start time from index 0 while the scan runs. It must not be used
// after FinishScan has turned the list to its ring position, since it takes index 0 to count - 1
// as the filled part.
std::uint8_t CFileType::AddToFileList(const TFileEntry& added) {
    std::lock_guard guard(mutex);
    // Works on a copy: shifting the list could overwrite the argument if it referred to one of its
    // elements, and the handle is not taken over.
    TFileEntry entry = added;
    entry.handle = -1;
    if (count == 0) {
        list[0] = entry;
        TraceText("AddToFileList ", entry.name);
        TraceU32("AddToFileList Index ", 0);
        TraceU32("AddToFileList Count ", count);
        TraceU32("AddToFileList Size ", entry.size);
        count = 1;
        remainingBudget -= static_cast<std::int32_t>(entry.size);
        lastStatusFlag = entry.statusFlag;
        return 1;
    }
    if (count >= files) {
        Trace("AddToFileList FULL");
        return 0;
    }
    std::uint32_t index = count;
    // Later files move up one place until the right gap is reached: with times 10 and 30 listed,
    // 20 moves 30 to index 2 and lands at 1. Files with equal times keep the order in which they
    // were added.
    while (index > 0 && list[index - 1].firstTime > entry.firstTime) {
        list[index] = list[index - 1];
        --index;
    }
    list[index] = entry;
    TraceText("AddToFileList ", entry.name);
    TraceU32("AddToFileList Index ", index);
    TraceU32("AddToFileList Count ", count);
    TraceU32("AddToFileList Size ", entry.size);
    remainingBudget -= static_cast<std::int32_t>(entry.size);
    count += 1;
    current = count - 1;
    lastStatusFlag = entry.statusFlag;
    return 1;
}

void CFileType::FinishScan() {
    std::lock_guard guard(mutex);
    // Has to come before the rotation, because it expects the oldest file at index 0 and each next
    // one right behind it.
    TakeWholeLastBlocks();
    std::uint32_t ring = var->oldestRingIndex;
    // The stored index may lie outside the present list, for instance after the file count was
    // lowered; the ring then starts at 0.
    if (ring >= files) ring = 0;
    if (ring != 0 && count != 0) {
        std::vector<TFileEntry> rotated(list.size(), TFileEntry{});
        for (TFileEntry& entry : rotated) entry.handle = -1;
        // Puts the oldest file back at the stored ring index. With 5 places, ring 3 and 3 files,
        // entries 0, 1 and 2 go to 3, 4 and 0, and the newest index becomes (3 + 3 - 1) % 5 = 0.
        for (std::uint32_t k = 0; k < count; ++k) rotated[(ring + k) % files] = list[k];
        list.swap(rotated);
    }
    // Also writes the index back to the persistent variables, so a value corrected above is
    // stored.
    SetOldest(ring);
    current = count == 0 ? ring : (ring + count - 1) % files;
    listed = true;
}

// The scan lists the files from the oldest at 0 to the newest at count - 1.
// While a file was the newest, a start left its whole last block out and the
// ring filed its own copy of that block again at the front of a new file:
// when the next file begins with that very block (its number and start
// time), the block's records are read there alone.
void CFileType::TakeWholeLastBlocks() {
    for (std::uint32_t k = 0; k < count && k < list.size(); ++k) {
        TFileEntry& entry = list[k];
        const TFileEntry* next = k + 1 < count && k + 1 < list.size() ? &list[k + 1] : nullptr;
        // A start time of 0 means no first block is known for the next file. Without this test two
        // entries full of zeros would count as the same block.
        const bool filedAgain = next != nullptr && next->firstBlockStartTime != 0 &&
                                next->firstBlockNumber == entry.wholeNumber &&
                                next->firstBlockStartTime == entry.wholeStartTime;
        if (entry.wholeSize > entry.size && next != nullptr && !filedAgain) {
            // Only the added bytes are charged, as the scan has already charged entry.size.
            // Growing from 4,000 to 4,600 takes 600 more from the budget.
            remainingBudget -= static_cast<std::int32_t>(entry.wholeSize - entry.size);
            entry.size = entry.wholeSize;
            entry.lastTime = entry.wholeLastTime;
            NameDamage(entry.name, CNamedDamage::kDamagedBlock);
        }
        // Drops the remembered tail for every listed file, used or not, so that a second pass
        // cannot add it again.
        KeepWholeLastBlock(entry, TBlocksFound{});
    }
}

void CFileType::KeepWholeLastBlock(TFileEntry& entry, const TBlocksFound& blocks) {
    entry.wholeSize = blocks.wholeEnd;
    entry.wholeLastTime = blocks.wholeLastTime;
    entry.wholeNumber = blocks.wholeNumber;
    entry.wholeStartTime = blocks.wholeStartTime;
}

void CFileType::NameDamage(const char* name, std::uint32_t kinds) {
    // The kinds are bits joined by the caller and may be 0, as CheckBlockFile passes them on for
    // an undamaged file too. Without a file system or a place to record them, they are dropped.
    if (CNamedDamage* named = fileSystem != nullptr ? fileSystem->GetNamedDamage() : nullptr)
        named->NameFile(name, kinds);
}

bool CFileType::IsNewerThanListed(std::uint64_t time) const {
    std::lock_guard guard(mutex);
    // With nothing listed, any time counts as newer. Below, a time equal to a listed start also
    // passes, as only a later start refuses it.
    if (count == 0) return true;
    for (std::uint32_t k = 0, i = oldest; k < count; ++k, i = NextIndex(i)) {
        if (list[i].firstTime > time) return false;
    }
    return true;
}

void CFileType::SetOldest(std::uint32_t index) {
    // The member and the persistent copy must change together: FinishScan reads the stored one
    // after a restart to give the files their ring places again.
    oldest = index;
    var->oldestRingIndex = index;
}

// Returns 1 for a file of this family, 0 for one that is not or cannot be read, and -1 for a name
// with another device id or a CSV file while no CSV name is stored. Times or lengths it cannot
// find stay unset, and the result may still be 1.
std::int32_t CFileType::ParseFileName(TFileEntry& entry) {
    std::lock_guard guard(mutex);
    entry.name[sizeof entry.name - 1] = 0;
    const std::size_t length = std::strlen(entry.name);
    // The names of a family all have one length for a given id, so other lengths are refused
    // first. The fixed offsets used below depend on this test.
    if (entry.size == 0 || length != nameLength) return 0;
    if (familyNumber == kLogFamily) {
        if (StrNICmp(entry.name, "logging", 7) != 0 || StrNICmp(entry.name + length - 4, ".txt", 4) != 0) return 0;
        // Behind "logging " the date starts at 8 and the time 11 characters later. An invalid date
        // leaves the times alone, yet the file still counts as a log.
        const std::uint64_t first = ParseDateTime(entry.name + 8, 11);
        if (first != 0) {
            entry.firstTime = first;
            entry.lastTime = first + 1;
        }
        return 1;
    }
    if (csvFamily) {
        // A CSV family owns just the one file whose name the persistent variables hold; other
        // files of the same pattern are turned away.
        if (var->csvName[0] == 0) return -1;
        if (StrICmp(entry.name, var->csvName) != 0) return 0;
    } else if (StrNICmp(entry.name + length - 4, ".dat", 4) != 0) {
        return 0;
    }
    if (idPosition + deviceIdLength > length ||
        StrNICmp(entry.name + idPosition, deviceId, static_cast<int>(deviceIdLength)) != 0)
        return -1;
    const std::string prefix = Prefix(familyNumber);
    if (StrNICmp(entry.name, prefix.c_str(), static_cast<int>(prefix.size())) != 0) return 0;
    // Only data files on medium 0 are opened here. For the rest the name alone supplies number,
    // status flag and start time.
    if (familyNumber == kDataFamily && medium == 0) {
        if (fileSystem == nullptr || !fileSystem->FileExists(entry.name, folder)) return 0;
        const std::int32_t handle = static_cast<std::int32_t>(fileSystem->OpenFile(entry.name, "r", folder));
        if (handle < 0) return 0;
        std::uint8_t head[6] = {};
        // The six bytes hold the marker, the configuration number and the snapshot's length, two
        // bytes each.
        const bool snapshot = fileSystem->ReadFile(handle, head, 6) == 6 && LoadU16(head) == kSnapshotMarker;
        if (!snapshot) {
            // Its name says it is one of the family's files; it is, when a
            // snapshot's end or a block shows recorded data: it is kept, and
            // the scan's check (CheckBlockFile) reads past the damage.
            std::uint32_t found = 0;
            {
                const FileWalk file(*fileSystem, handle, entry.size);
                found = LocateSnapshot(file.readAt, file.walk, entry.size).end;
            }
            fileSystem->CloseFile(handle);
            if (found == 0) {
                NameDamage(entry.name, CNamedDamage::kNoConfigBlock);
                return 0;
            }
            entry.configNumber = NumberOfName(entry);
            // 0 marks the length as not known yet; CheckBlockFile, ReadFileInfo or GetConfigLength
            // can fill it in later.
            entry.configLength = 0;
            return 1;
        }
        entry.configNumber = LoadU16(head + 2);
        const std::uint32_t snapshotLength = LoadU16(head + 4);
        if (snapshotLength >= kMinSnapshotLength && snapshotLength <= kMaxConfigLength &&
            snapshotLength <= entry.size) {
            entry.configLength = snapshotLength;
            // The first block's header and the last block's trailer; the
            // scan's walk (CheckBlockFile) checks every block between.
            std::uint8_t header[kHeaderSize];
            // The first block follows directly behind the snapshot, so the snapshot's length is
            // also the block's offset. If the header cannot be read or lacks its marker, the start
            // time is left for CheckBlockFile to set.
            if (fileSystem->SeekFile(handle, static_cast<std::int32_t>(snapshotLength), 0) == snapshotLength &&
                fileSystem->ReadFile(handle, header, kHeaderSize) == static_cast<std::int32_t>(kHeaderSize) &&
                LoadU16(header) == kBlockMarker) {
                entry.firstTime = LoadU64(header + kOffStartTime);
                entry.statusFlag = header[kOffFlags] & kFlagRecordStatus;
            }
            entry.lastTime = LastTimeOfFile(handle, entry.size);
        } else {
            TraceU32("ParseFileName bad config length ", snapshotLength);
        }
        fileSystem->CloseFile(handle);
        return 1;
    }
    const int config = Digits(entry.name + configPosition, 4);
    entry.configNumber = static_cast<std::uint16_t>(config < 0 ? 0 : config);
    entry.configLength = 0;
    // Reads back the '_' that BuildFileName puts between date and time for a set status flag.
    entry.statusFlag = entry.name[datePosition + 10] == '_' ? 1 : 0;
    entry.firstTime = ParseDateTime(entry.name + datePosition, 11);
    // 0 means not known; ReadFileInfo looks it up in the file when it sees that.
    entry.lastTime = 0;
    return 1;
}

// The blocks are told apart by the readers' rule (detail::BlockWalk). What
// follows the last complete block is a torn tail and not part of the file,
// unless it is one block whose used length reaches the file's end: a kill's
// torn write never leaves that, but it may end the newest file, whose last
// write a kill may have cut (the scan decides).
CFileType::TBlocksFound CFileType::WalkBlocks(const detail::BlockWalk& walk, std::uint32_t from,
                                              std::uint32_t fileSize) {
    // found.end stays 0 unless a complete block is found, and the callers use that as "no data".
    // With blocks of 200 and 300 bytes from offset 100 in a file of 650, the end goes 300, 600 and
    // stops there; the last 50 bytes are the tail.
    TBlocksFound found;
    std::uint8_t header[kHeaderSize];
    // Remembers a last block that runs exactly to the file's end without adding it to found.end.
    // TakeWholeLastBlocks decides later whether it belongs to the file.
    const auto wholeTail = [&](std::uint32_t at) {
        if (walk.BlockToTheEndAt(at, header) == 0) return;
        found.wholeEnd = fileSize;
        found.wholeLastTime = LoadU64(header + kOffLastTime);
        found.wholeNumber = LoadU16(header + kOffNumber);
        found.wholeStartTime = LoadU64(header + kOffStartTime);
    };
    std::uint32_t at = from;
    std::uint32_t first = walk.CompleteBlockAt(at, header);
    if (first == 0) {
        // PassOver gives the offset of the next complete block, or 0 when none follows. A start at
        // or behind the file's end is treated as having no block.
        at = from < fileSize ? walk.PassOver(from) : 0;
        if (at == 0) {
            if (from < fileSize) wholeTail(from);
            return found;
        }
        found.damaged = 1;
        // PassOver returns only a place, so the header has to be loaded again before its times are
        // read.
        first = walk.CompleteBlockAt(at, header);
    }
    found.firstTime = LoadU64(header + kOffStartTime);
    found.firstNumber = LoadU16(header + kOffNumber);
    found.lastTime = LoadU64(header + kOffLastTime);
    std::uint32_t end = at + first;
    // At the top of each turn end lies directly behind a complete block or at the start of one
    // just found. A turn either moves it forward or leaves the loop, so the walk comes to an end.
    while (end < fileSize) {
        const std::uint32_t used = walk.CompleteBlockAt(end, header);
        if (used != 0) {
            found.lastTime = LoadU64(header + kOffLastTime);
            end += used;
            continue;
        }
        const std::uint32_t next = walk.PassOver(end);
        if (next == 0) {
            wholeTail(end);
            TraceU32("File cut after its last complete block at ", end);
            break;
        }
        TraceU32("Damaged block passed over at ", end);
        // One stretch of damage counts once, however many blocks were lost in it.
        found.damaged += 1;
        end = next;
    }
    found.end = end;
    return found;
}

// The length field is taken when the snapshot's own trailer repeats it
// there. A damaged length is read past: to the first place where such a
// trailer ends in front of a block (or the file's end), and without one to
// the first complete block. A block never starts inside the snapshot.
CFileType::TSnapshotPlace CFileType::LocateSnapshot(const detail::BlockWalk::ReadAt& readAt,
                                                    const detail::BlockWalk& walk, std::uint32_t fileSize) const {
    TSnapshotPlace place;
    // The whole of the longest snapshot and the marker behind it.
    std::vector<std::uint8_t> front(std::min<std::uint32_t>(fileSize, kMaxConfigLength + 2));
    // A file shorter than the smallest snapshot, or a failed read, leaves place.end at 0, which
    // the callers take as no snapshot found.
    if (front.size() < kMinSnapshotLength || !readAt(0, front.data(), static_cast<std::uint32_t>(front.size())))
        return place;
    place.markerIntact = LoadU16(front.data()) == kSnapshotMarker;
    place.number = LoadU16(front.data() + 2);
    const std::uint32_t reach = std::min<std::uint32_t>(fileSize, kMaxConfigLength);
    const std::uint32_t length = LoadU16(front.data() + 4);
    // The range is tested before SnapshotEndsAt looks at the trailer, since a damaged length could
    // point beyond the bytes read.
    if (length >= kMinSnapshotLength && length <= reach && detail::SnapshotEndsAt(front.data(), length)) {
        place.end = length;
        place.lengthFits = true;
        place.headRestorable = detail::ChecksOutWithHead(front.data(), length);
        return place;
    }
    // Tries the ends from the shortest up and takes the first that fits. A trailer pattern that
    // occurs inside the snapshot is refused unless a block marker or the file's end follows it.
    for (std::uint32_t end = kMinSnapshotLength; end <= reach; ++end) {
        if (!detail::SnapshotEndsAt(front.data(), end)) continue;
        if (end == fileSize || (end + 2 <= front.size() && LoadU16(front.data() + end) == kBlockMarker)) {
            place.end = end;
            place.headRestorable = detail::ChecksOutWithHead(front.data(), end);
            return place;
        }
    }
    // No trailer was found, so the block's start serves as the snapshot's end. lengthFits stays
    // unset, and CheckBlockFile reports the damage. The result is 0 if there is no complete block
    // either.
    place.end = walk.FirstCompleteBlockFrom(kMinSnapshotLength);
    return place;
}

std::uint16_t CFileType::NumberOfName(const TFileEntry& entry) const {
    // The length is tested first because a short name would otherwise be read behind its end. A
    // missing or unreadable number becomes 0.
    const int number = configPosition + 4 <= std::strlen(entry.name) ? Digits(entry.name + configPosition, 4) : -1;
    return static_cast<std::uint16_t>(number < 0 ? 0 : number);
}

// Patches marker and length, bytes 0, 1, 4 and 5, into a piece just read from the file; the number
// in bytes 2 and 3 stays as read. The piece may begin inside the head: with offset 4, bytes 4 and
// 5 go to bytes[0] and bytes[1].
void CFileType::RestoreHead(const TFileEntry& entry, std::uint32_t offset, std::uint8_t* bytes, std::uint32_t n) {
    if (entry.snapshotState != kSnapshotHeadDamaged || offset >= 6) return;
    std::uint8_t head[6] = {};
    detail::RestoreHead(head, entry.configLength);
    for (std::uint32_t at : {0u, 1u, 4u, 5u})
        if (at >= offset && at < offset + n) bytes[at - offset] = head[at];
}

// Replaces what ParseFileName took from the name and the file's ends with what a full walk shows.
// True means the file can be listed as it stands, which includes families and media not checked
// here; false means it is gone or holds no complete block.
bool CFileType::CheckBlockFile(TFileEntry& entry) {
    std::lock_guard guard(mutex);
    if (!IsBlockFamily() || medium != 0 || fileSystem == nullptr) return true;
    if (!fileSystem->FileExists(entry.name, folder)) return false;
    const std::int32_t handle = static_cast<std::int32_t>(fileSystem->OpenFile(entry.name, "r", folder));
    if (handle < 0) return true;  // kept as found; its readers fail on it
    // Every block is looked at, so a damaged one is found wherever it lies;
    // the file is read in windows, not block by block.
    TSnapshotPlace place;
    TBlocksFound blocks;
    {
        const FileWalk file(*fileSystem, handle, entry.size);
        place = LocateSnapshot(file.readAt, file.walk, entry.size);
        if (place.end != 0) blocks = WalkBlocks(file.walk, place.end, entry.size);
    }
    fileSystem->CloseFile(handle);
    const std::uint32_t end = blocks.end;
    // Each damage of a file with blocks is named once; the file stays the
    // family's. One without blocks holds no data (the newest is a file that a
    // kill cut before its first block).
    std::uint32_t kinds = 0;
    // A missing marker is reported in place of a wrong length, not along with it. Both are named
    // only if the file has blocks.
    if (end != 0 && !place.markerIntact)
        kinds |= CNamedDamage::kNoConfigBlock;
    else if (end != 0 && !place.lengthFits)
        kinds |= CNamedDamage::kDamagedConfigBlock;
    if (blocks.damaged != 0) kinds |= CNamedDamage::kDamagedBlock;
    NameDamage(entry.name, kinds);
    const bool intact = place.markerIntact && place.lengthFits;
    // Three states: intact, damaged with a head that RestoreHead can rebuild, or damaged beyond
    // that. The number stored in the file is used in the first two; in the last it comes from the
    // name.
    entry.snapshotState = intact ? kSnapshotIntact : place.headRestorable ? kSnapshotHeadDamaged : kSnapshotDamaged;
    entry.configNumber = intact || place.headRestorable ? place.number : NumberOfName(entry);
    if (end == 0) {
        // Kept only when not the newest (the scan decides): its snapshot
        // alone, placed among the family's files by its name's time. Without
        // a snapshot's end all of it counts as the snapshot: readers pass it.
        if (entry.firstTime == 0 && datePosition + 19 <= std::strlen(entry.name))
            entry.firstTime = ParseDateTime(entry.name + datePosition, 11);
        if (place.end != 0) entry.size = place.end;
        entry.configLength = entry.size;
        if (place.end == 0) entry.snapshotState = kSnapshotDamaged;
        KeepWholeLastBlock(entry, blocks);
        return false;
    }
    // Cuts the entry to the end of the last complete block, so the listed size leaves out a torn
    // tail. The file itself is not shortened.
    entry.size = end;
    KeepWholeLastBlock(entry, blocks);
    entry.firstBlockNumber = blocks.firstNumber;
    entry.firstBlockStartTime = blocks.firstTime;
    entry.configLength = place.end;
    // A start time already found by ParseFileName is kept; the end time always comes from the
    // walk.
    if (entry.firstTime == 0) entry.firstTime = blocks.firstTime;
    entry.lastTime = blocks.lastTime;
    return true;
}

// Fills in only what is still 0 in the entry and leaves known values alone. The result 1 says that
// the file could be opened, not that length and time were found.
std::uint8_t CFileType::ReadFileInfo(TFileEntry& entry) {
    std::lock_guard guard(mutex);
    if (fileSystem == nullptr || !fileSystem->FileExists(entry.name, folder)) return 0;
    const std::int32_t handle = static_cast<std::int32_t>(fileSystem->OpenFile(entry.name, "r", folder));
    if (handle < 0) return 0;
    if (entry.configLength == 0) {
        std::uint8_t head[6];
        if (fileSystem->ReadFile(handle, head, 6) == 6 && LoadU16(head) == kSnapshotMarker) {
            const std::uint32_t snapshotLength = LoadU16(head + 4);
            if (snapshotLength >= kMinSnapshotLength && snapshotLength <= kMaxConfigLength &&
                snapshotLength <= entry.size) {
                entry.configNumber = LoadU16(head + 2);
                entry.configLength = snapshotLength;
            }
        }
    }
    if (entry.lastTime == 0) entry.lastTime = LastTimeOfFile(handle, entry.size);
    fileSystem->CloseFile(handle);
    return 1;
}

// Works backwards from the file's end: the last four bytes hold the block's used length and the
// trailer marker. With size 10,000 and length 600 the block starts at 9,400, and its last time
// lies kOffLastTime bytes further on. 0 means it could not be found.
std::uint64_t CFileType::LastTimeOfFile(std::int32_t handle, std::uint32_t size) {
    std::uint8_t tail[4];
    if (size < kEmptyBlockLength || fileSystem->SeekFile(handle, static_cast<std::int32_t>(size - 4), 0) != size - 4 ||
        fileSystem->ReadFile(handle, tail, 4) != 4 || LoadU16(tail + 2) != kTrailerMarker)
        return 0;
    const std::uint32_t used = LoadU16(tail);
    std::uint8_t last[8];
    // The limits keep size - used from going below zero and refuse lengths that no block can have.
    if (used >= kEmptyBlockLength && used <= kBlockSize && used <= size &&
        fileSystem->SeekFile(handle, static_cast<std::int32_t>(size - used + kOffLastTime), 0) ==
            size - used + kOffLastTime &&
        fileSystem->ReadFile(handle, last, 8) == 8)
        return LoadU64(last);
    TraceU32("LastTimeOfFile bad block length ", used);
    return 0;
}

std::uint32_t CFileType::GetConfigLength(TFileEntry& entry) {
    std::lock_guard guard(mutex);
    if (entry.configLength != 0) return entry.configLength;
    // With a file open under the entry, the family's current length is returned and not stored in
    // the entry.
    if (entry.handle >= 0) return configLength;
    if (fileSystem == nullptr || !fileSystem->FileExists(entry.name, folder)) return 0;
    const std::int32_t handle = static_cast<std::int32_t>(fileSystem->OpenFile(entry.name, "r", folder));
    if (handle < 0) return 0;
    std::uint8_t head[6];
    // A valid length is kept in the entry, so later calls need not open the file. A failed attempt
    // returns 0 and is tried again on the next call.
    if (fileSystem->ReadFile(handle, head, 6) == 6 && LoadU16(head) == kSnapshotMarker) {
        const std::uint32_t snapshotLength = LoadU16(head + 4);
        if (snapshotLength >= kMinSnapshotLength && snapshotLength <= kMaxConfigLength && snapshotLength <= entry.size)
            entry.configLength = snapshotLength;
    }
    fileSystem->CloseFile(handle);
    return entry.configLength;
}

std::uint32_t CFileType::NextIndex(std::uint32_t index) const { return files == 0 ? 0 : (index + 1) % files; }

// The step back wraps to the last place: with 5 files, index 0 leads to 4, just as NextIndex leads
// from 4 to 0.
std::uint32_t CFileType::PrevIndex(std::uint32_t index) const {
    return index == 0 ? (files == 0 ? 0 : files - 1) : index - 1;
}

std::uint32_t CFileType::GetOldestReadable() const {
    std::lock_guard guard(mutex);
    // When the ring is full, the file behind the oldest is given instead: with 5 of 5 files and
    // the oldest at 4, the result is 0.
    return count >= files ? NextIndex(oldest) : oldest;
}

void CFileType::ClearEntry(std::uint32_t index) {
    std::lock_guard guard(mutex);
    if (index >= list.size()) return;
    TFileEntry& entry = list[index];
    // The handle has to be closed before the entry is overwritten, or nothing would know it any
    // more. Count, oldest index and budget are not touched; the caller must bring them into line.
    if (entry.handle >= 0 && fileSystem != nullptr) fileSystem->CloseFile(entry.handle);
    entry = TFileEntry{};
    entry.handle = -1;
}

// Returns the ring index, not the place counted from the oldest. Upper and lower case matter here,
// unlike in ParseFileName.
std::int32_t CFileType::FindFileByName(const char* name) const {
    std::lock_guard guard(mutex);
    if (name == nullptr) return -1;
    for (std::uint32_t k = 0, i = oldest; k < count; ++k, i = NextIndex(i))
        if (std::strcmp(list[i].name, name) == 0) return static_cast<std::int32_t>(i);
    return -1;
}

void CFileType::CloseAllFiles() {
    std::lock_guard guard(mutex);
    // Without a linked file system the handles stay as they are, so this must be called before
    // UnlinkFileSystem.
    if (fileSystem == nullptr) return;
    for (TReadoutSlot& slot : var->slots) {
        if (slot.handle >= 0) fileSystem->CloseFile(slot.handle);
        slot.handle = -1;
    }
    for (TFileEntry& entry : list) {
        if (entry.handle >= 0) fileSystem->CloseFile(entry.handle);
        entry.handle = -1;
    }
}

void CFileType::ForceNewFile() {
    std::lock_guard guard(mutex);
    // Only leaves a request; no file is closed or opened here. InitFileList clears it again.
    newFile = 1;
}

std::uint32_t CFileType::GetFileCount() const {
    std::lock_guard guard(mutex);
    return count;
}
std::uint32_t CFileType::GetFileSizeLimit() const {
    std::lock_guard guard(mutex);
    return fileSizeLimit;
}
std::uint32_t CFileType::GetBudget() const {
    std::lock_guard guard(mutex);
    return budget;
}
std::uint32_t CFileType::GetShare() const {
    std::lock_guard guard(mutex);
    return share;
}
std::int32_t CFileType::GetRemainingBudget() const {
    std::lock_guard guard(mutex);
    return remainingBudget;
}
std::uint32_t CFileType::GetOldestIndex() const {
    std::lock_guard guard(mutex);
    return oldest;
}
std::uint32_t CFileType::GetCurrentIndex() const {
    std::lock_guard guard(mutex);
    return current;
}
bool CFileType::GetEntry(std::uint32_t index, TFileEntry& entry) const {
    std::lock_guard guard(mutex);
    // Checked against the size of the list, not the number of files, so an unused place can be
    // read as well; its entry has handle -1.
    if (index >= list.size()) return false;
    entry = list[index];
    return true;
}
std::uint16_t CFileType::GetConfigNumber() const {
    std::lock_guard guard(mutex);
    return configNumber;
}
bool CFileType::HasConfig() const {
    std::lock_guard guard(mutex);
    return configPresent != 0;
}
std::uint32_t CFileType::GetConfigLengthOfFamily() const {
    std::lock_guard guard(mutex);
    // The stored length counts only while a configuration is present.
    return configPresent ? configLength : 0;
}
bool CFileType::IsCurrentBeyondCache() const {
    std::lock_guard guard(mutex);
    return currentBeyondCache;
}

bool CFileType::MediumFull() const { return fileSystem != nullptr && fileSystem->IsFull(); }

// The three trace methods differ in the fourth argument of LogLine, which tells what goes with the
// message: 0 nothing, 1 a number, 2 a text. The log family writes no trace lines.
void CFileType::Trace(const char* message) const {
    if (familyNumber == kLogFamily || !CFileSystem::IsTracing()) return;
    CFileSystem::LogLine(message, familyNumber, medium, 0, 0, nullptr);
}

void CFileType::TraceU32(const char* message, std::uint32_t value) const {
    if (familyNumber == kLogFamily || !CFileSystem::IsTracing()) return;
    CFileSystem::LogLine(message, familyNumber, medium, 1, value, nullptr);
}

void CFileType::TraceText(const char* message, const char* text) const {
    if (familyNumber == kLogFamily || !CFileSystem::IsTracing()) return;
    CFileSystem::LogLine(message, familyNumber, medium, 2, 0, text);
}

}  // namespace vt::storage
