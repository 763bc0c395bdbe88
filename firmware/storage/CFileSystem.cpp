// The file system of one medium: construction, file access, space figures,
// recognition, removal and the scan of the medium's folders.

#include "firmware/storage/CFileSystem.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "firmware/core/Events.hpp"
#include "firmware/core/IExtMediumCtrl.hpp"
#include "firmware/core/IGuiTextTable.hpp"
#include "firmware/core/IMemory.hpp"
#include "firmware/core/NeighbourServices.hpp"
#include "firmware/core/Notification.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/hal-pc/CMedia.hpp"
#include "firmware/storage/CCSV.hpp"

namespace vt::storage {

namespace {

constexpr std::int32_t kThreadPriority = 3;
constexpr std::uint32_t kThreadStack = 8192;
constexpr std::uint32_t kFileBinSize = 10;
// The extra byte holds the literal's terminator; TestMedium writes and compares just the ten
// digits.
const char kTestPattern[kFileBinSize + 1] = "1234567890";

// The system's trace target: the internal medium's log family once its
// service folder exists.
std::atomic<CFileType*> traceTarget{nullptr};

// Returns an empty string when the text table or the text is absent, so callers can post the
// result without a null check.
const char16_t* GuiText(std::uint8_t language, std::uint16_t id) {
    IGuiTextTable* texts = GetGuiTextTable();
    const char16_t* text = texts != nullptr ? texts->GetGuiText(language, id) : nullptr;
    return text != nullptr ? text : u"";
}

// A path that does not fit stays empty: a cut path would name another folder.
void CopyPath(char (&out)[512], const std::string& path) {
    if (path.size() < sizeof out)
        std::memcpy(out, path.c_str(), path.size() + 1);
    else
        out[0] = 0;
}

// Negative handles and those above the int range become the invalid handle. A plain cast could
// turn a large value into the number of another open file.
int ToMediaHandle(IFileFunctions::Handle handle) {
    return handle < 0 || handle > INT32_MAX ? kInvalidMediaHandle : static_cast<int>(handle);
}

}  // namespace

// Takes over the medium: one passed in is deleted by the destructor just like one made here. The
// paths are set before CreateFamilies runs, because every family is given its folder there. A
// medium that is not a CMedia has no root folder here, so all its paths stay empty.
CFileSystem::CFileSystem(const vt::params::ModuleFormat* formatBlock, std::uint32_t index, std::uint8_t owner,
                         const char* threadName, CMediaBaseFkts* medium)
    : RtReactive(nullptr),
      RtThread(threadName, kThreadPriority, kThreadStack, 100, true),
      ownerFlag(owner),
      mediumIndex(index),
      format(formatBlock != nullptr ? formatBlock : &defaultFormat) {
    RtReactive::SetThreadWrapper(this, true);
    cMedia = medium != nullptr ? medium : new CMedia(index);
    itsI_HAL_Media = cMedia;
    cMedia->InitMedium();
    std::string root;
    if (auto* pcMedium = dynamic_cast<CMedia*>(cMedia)) root = pcMedium->RootFolder();
    CopyPath(mediumPath, root);
    CopyPath(recDataPath, root.empty() ? root : root + "rec_data/");
    // Only the internal medium gets a service folder and a damage list. Other code must therefore
    // test namedDamage for null, as DeleteFile and ScanFolder do.
    if (mediumIndex == 0) {
        CopyPath(servicePath, root.empty() ? root : root + "service/");
        namedDamage = std::make_unique<CNamedDamage>();
    }
    CreateFamilies();
}

// Builds the families this medium needs and leaves the other pointers alone, so users of a family
// pointer have to expect null. The family numbers given here are the ones ClassifyFile returns and
// ScanFolder maps back to a family; change them in all three places together.
void CFileSystem::CreateFamilies() {
    const bool internal = mediumIndex == 0;
    const auto make = [&](std::int32_t family, std::uint32_t cache, std::uint32_t files, std::uint32_t size,
                          std::uint16_t share, std::uint32_t familyRotation) {
        auto* f = new CFileType(mediumIndex, family, ownerFlag, cache, cache != 0 ? 1 : 0);
        f->CreateFileList(files, size, share);
        f->LinkFileSystem(this);
        f->SetRotation(familyRotation);
        f->SetDirectory(family == CFileType::kLogFamily ? servicePath : recDataPath, 0);
        return f;
    };
    if (internal) {
        logFile = make(CFileType::kLogFamily, 0, 3, 100000, 0, 1);
        dataFile = make(CFileType::kDataFamily, 500000, 30, 500000, 0, 1);
        eventFile = make(CFileType::kEventFamily, 100000, 10, 100000, 0, 1);
        // Analysis i is family 2 + i, which GetFamilyBlockNumber undoes with family - 2; family 3
        // is thus analysisFile[1].
        for (std::uint32_t i = 0; i < kAnalyses; ++i)
            analysisFile[i] = make(static_cast<std::int32_t>(2 + i), 100000, 10, 100000, 0, 1);
        rotation = 1;
    } else {
        dataFile = make(CFileType::kDataFamily, 0, 200, 0, 95, 0);
        csvEventFile = make(6, 0, 1, 65000, 95, 0);
        for (std::uint32_t i = 0; i < kAnalyses; ++i)
            csvAnalysisFile[i] = make(static_cast<std::int32_t>(7 + i), 0, 1, 65000, 95, 0);
        for (std::uint32_t i = 0; i < kCsvGroups; ++i)
            csvGroupFile[i] = make(static_cast<std::int32_t>(11 + i), 0, 1, 65000, 95, 0);
        (new CCSV(format))->LinkFileSystem(this);
    }
}

// The replaced exporter loses its link only if it still points here, so one that has moved to
// another file system keeps its new link. It is not deleted here.
void CFileSystem::SetItsCCSV(CCSV* exporter) {
    if (itsCCSV != nullptr && itsCCSV != exporter && itsCCSV->GetFileSystem() == this) itsCCSV->SetFileSystem(nullptr);
    itsCCSV = exporter;
}

// The internal medium always rotates; its families never stop for a setting.
void CFileSystem::ApplyStorageSettings(const TStorageSettings& settings) {
    if (mediumIndex == 0) return;
    if (itsCCSV != nullptr) itsCCSV->SetStorageSettings(settings);
    SetRotation(settings.memoryMode);
}

CFileSystem::~CFileSystem() {
    // The thread has ended (operator delete of an active object) before this runs.
    CFileType* expected = logFile;
    // Clears the trace target only if it is this object's own log family, and does so before that
    // family is deleted, so that later LogLine calls find no target. Another file system's target
    // stays in place.
    if (logFile != nullptr) traceTarget.compare_exchange_strong(expected, nullptr);
    // The families close their files and are deleted while cMedia still exists; the medium itself
    // goes last. Each pointer is set to null through the reference that ForEachFamily hands out.
    ForEachFamily(
        [](CFileType*& family) {
            family->CloseAllFiles();
            family->UnlinkFileSystem();
            delete family;
            family = nullptr;
        },
        true);
    if (CCSV* exporter = itsCCSV) {
        exporter->UnlinkFileSystem();
        delete exporter;
    }
    itsCMemory = nullptr;
    itsI_HAL_Media = nullptr;
    delete cMedia;
    cMedia = nullptr;
}

// Calls fn with a reference to each family pointer that is not null, so fn may also reset the
// pointer, as the destructor does. The log family comes last and only on request, because several
// operations must leave it running.
template <class Fn>
void CFileSystem::ForEachFamily(Fn fn, bool withLog) const {
    auto* self = const_cast<CFileSystem*>(this);
    CFileType** single[] = {&self->dataFile, &self->eventFile, &self->csvEventFile};
    for (CFileType** f : single)
        if (*f != nullptr) fn(*f);
    for (CFileType*& f : self->analysisFile)
        if (f != nullptr) fn(f);
    for (CFileType*& f : self->csvAnalysisFile)
        if (f != nullptr) fn(f);
    for (CFileType*& f : self->csvGroupFile)
        if (f != nullptr) fn(f);
    if (withLog && self->logFile != nullptr) fn(self->logFile);
}

// File access: passed unchanged to the medium.
std::int32_t CFileSystem::CloseFile(Handle handle) {
    return static_cast<std::int32_t>(cMedia->CloseFile(ToMediaHandle(handle)));
}
// A deleted file's damage is forgotten: a later file of its name is named again.
bool CFileSystem::DeleteFile(const char* name, const char* folder) {
    // Does not touch the used-byte figure. A caller that wants the space counted as free subtracts
    // the size itself, as ScanFolder does.
    const bool deleted = cMedia->DeleteFile(name, folder);
    if (deleted && namedDamage != nullptr) namedDamage->ForgetFile(name);
    return deleted;
}
bool CFileSystem::FileExists(const char* name, const char* folder) { return cMedia->IsFile(name, folder); }
std::uint32_t CFileSystem::GetFileSize(const char* name, const char* folder) {
    return cMedia->GetFileSize(name, folder);
}
// Every negative handle from the medium is reported as the one kInvalidHandle, so callers need to
// compare with that value only.
CFileSystem::Handle CFileSystem::OpenFile(const char* name, const char* mode, const char* folder) {
    const TMediaHandle handle = cMedia->OpenFile(name, mode, folder);
    return handle < 0 ? IFileFunctions::kInvalidHandle : handle;
}
std::int32_t CFileSystem::ReadFile(Handle handle, void* buffer, std::uint32_t count) {
    return cMedia->ReadFile(ToMediaHandle(handle), buffer, count);
}
std::uint32_t CFileSystem::SeekFile(Handle handle, std::int32_t offset, std::uint32_t origin) {
    return cMedia->SeekFile(ToMediaHandle(handle), offset, origin);
}
std::int32_t CFileSystem::ReservedFileOpB(const char* name, std::uint32_t second, const char* folder) {
    return static_cast<std::int32_t>(cMedia->ReservedPathOpB(name, second, folder));
}
std::uint32_t CFileSystem::WriteFile(Handle handle, const void* buffer, std::uint32_t count) {
    return cMedia->WriteFile(ToMediaHandle(handle), buffer, count);
}
bool CFileSystem::CreateDir(const char* path) { return cMedia->CreateFolder(path); }
bool CFileSystem::DirExists(const char* path) { return cMedia->Exists(path) != 0; }
// ScanFolder shows the protocol: mode 0 starts a search with the pattern in entry->name, mode 1
// fetches the next match and mode 2 ends the search, with no entry needed.
bool CFileSystem::FindFile(TFindContext* context, TFindEntry* entry, std::uint16_t mode, const char* folder) {
    return cMedia->FindFile(context, entry, mode, folder) != 0;
}

std::uint32_t CFileSystem::GetMaxDataFiles() { return dataFile != nullptr ? dataFile->GetMaxFiles() : 0; }

// Walks the data files from the oldest on. The position lives in listIndex and listCount between
// calls, so a walk must begin with first set and two walks cannot be interleaved. With three files
// listCount goes 3, 2, 1 and the fourth call returns false at 0. The name buffer must hold a whole
// TFileEntry name, as the full array is copied.
bool CFileSystem::GetNextDataFileName(char* name, bool first, std::uint32_t* size) {
    if (dataFile == nullptr) return false;
    if (first) {
        listCount = dataFile->GetFileCount();
        listIndex = dataFile->GetOldestIndex();
    } else {
        listIndex = dataFile->NextIndex(listIndex);
        if (listCount > 0) --listCount;
    }
    if (listCount == 0) return false;
    TFileEntry entry{};
    if (!dataFile->GetEntry(listIndex, entry)) return false;
    if (name != nullptr) std::memcpy(name, entry.name, sizeof entry.name);
    if (size != nullptr) *size = entry.size;
    return true;
}

// Space figures.
bool CFileSystem::GetSpace(std::uint32_t* total, std::uint32_t* freeSpace, std::uint32_t* used,
                           std::uint32_t* reserved) {
    if (!ready) return false;
    std::lock_guard guard(spaceLock);
    return cMedia->CheckMedium(total, freeSpace, used, reserved);
}

// Reads the figures from the medium and has every family work out its sizes from the usable bytes.
// If the medium check fails, the old figures and sizes stay.
bool CFileSystem::UpdateSpace() {
    std::uint32_t total = 0, freeSpace = 0, used = 0, reserved = 0;
    std::uint32_t usable;
    {
        // Lock order is spaceLock, then figuresLock. The first keeps medium checks from
        // overlapping; the second is taken only after the check, so readers of the figures do not
        // wait for the medium.
        std::lock_guard space(spaceLock);
        if (!cMedia->CheckMedium(&total, &freeSpace, &used, &reserved)) return false;
        std::lock_guard guard(figuresLock);
        // A reserve larger than the medium gives 0 usable bytes; the unsigned subtraction would
        // otherwise wrap to a huge number.
        usableBytes = total >= reserved ? total - reserved : 0;
        freeBytes = freeSpace;
        usedBytes = used;
        reservedBytes = reserved;
        usable = usableBytes;
    }
    // Both locks are released by now and the value travels as a copy, so a family may ask for the
    // figures without a deadlock.
    ForEachFamily([usable](CFileType*& family) { family->CalcFamilySizes(usable); }, true);
    return true;
}

// Takes over fresh figures like UpdateSpace but leaves the family sizes as they are, and also
// re-evaluates the full state.
void CFileSystem::RefreshSpace() {
    std::uint32_t total = 0, freeSpace = 0, used = 0, reserved = 0;
    std::lock_guard space(spaceLock);
    if (!cMedia->CheckMedium(&total, &freeSpace, &used, &reserved)) return;
    std::lock_guard guard(figuresLock);
    usableBytes = total >= reserved ? total - reserved : 0;
    freeBytes = freeSpace;
    usedBytes = used;
    reservedBytes = reserved;
    UpdateFullLocked(false);
}

// The caller must hold figuresLock. With fromUsedBytes the free bytes are derived from the used
// ones, which needs usedBytes to be no larger than usableBytes; AddUsedBytes ensures that.
// RefreshSpace passes false to keep the free bytes the medium reported.
void CFileSystem::UpdateFullLocked(bool fromUsedBytes) {
    if (fromUsedBytes) freeBytes = usableBytes - usedBytes;
    // Small media use a tenth of their usable bytes if that is below kFullThreshold: with 5000
    // usable bytes the limit is then 500, so 499 free bytes count as full.
    full = ready && freeBytes < std::min(kFullThreshold, usableBytes / 10);
    if (!full) noRoomReported = false;
}

void CFileSystem::ReportNoRoom() {
    // The exchange lets one caller through per full period, even when several threads arrive
    // together. UpdateFullLocked arms the report again once the medium is no longer full.
    if (mediumIndex != 0 || noRoomReported.exchange(true)) return;
    ErrorLogWrite("Internal medium is full");
}

// Saturates at 0 and at the usable bytes.
void CFileSystem::AddUsedBytes(std::int64_t count) {
    std::lock_guard guard(figuresLock);
    // The sum is made in signed 64 bits so that a negative count cannot wrap. With 1000 usable and
    // 900 used bytes, adding 200 ends at 1000 used and 0 free, and taking away 2000 ends at 0
    // used.
    std::int64_t used = std::int64_t{usedBytes} + count;
    if (used < 0) used = 0;
    if (used > usableBytes) used = usableBytes;
    usedBytes = static_cast<std::uint32_t>(used);
    UpdateFullLocked(true);
}

void CFileSystem::GetFigures(std::uint32_t figures[4]) const {
    std::lock_guard guard(figuresLock);
    figures[0] = usableBytes;
    figures[1] = freeBytes;
    figures[2] = usedBytes;
    figures[3] = reservedBytes;
}

// Returns -1 while the medium is not ready, otherwise 0 to 100.
std::int32_t CFileSystem::GetUsedPercent() {
    if (!ready) return -1;
    std::lock_guard guard(figuresLock);
    // Below 100 usable bytes the divisor in the next step would be 0, so such a medium is reported
    // as completely used.
    if (usableBytes < 100) return 100;
    // Dividing by a truncated hundredth can exceed 100: 1040 of 1050 bytes gives 1040 / 10 = 104,
    // which is capped.
    const std::uint64_t percent = std::uint64_t{usedBytes} / (usableBytes / 100);
    return static_cast<std::int32_t>(percent > 100 ? 100 : percent);
}

std::uint32_t CFileSystem::GetUsableCapacity() {
    std::lock_guard guard(figuresLock);
    return usableBytes;
}

std::uint32_t CFileSystem::GetInfo(std::uint32_t kind, std::uint32_t index) {
    switch (kind) {
        case 0:
        case 1:
        case 2:
        case 3: {
            std::uint32_t figures[4];
            GetFigures(figures);
            // Kinds 0 to 3 mean usable, used, free and reserved, while GetFigures delivers free
            // before used; this table swaps the two.
            const std::uint32_t order[4] = {figures[0], figures[2], figures[1], figures[3]};
            return order[kind];
        }
        case 4:
            return dataFile != nullptr ? dataFile->GetFileCount() : 0;
        case 5:
            return eventFile != nullptr ? eventFile->GetFileCount() : 0;
        case 6:
            return index < kAnalyses && analysisFile[index] != nullptr ? analysisFile[index]->GetFileCount() : 0;
        case 7:
            return dataFile != nullptr ? dataFile->GetConfigNumber() : 0;
        case 8:
            return index < kCsvGroups && csvGroupFile[index] != nullptr ? csvGroupFile[index]->GetFileCount() : 0;
        case 9:
            return csvEventFile != nullptr ? csvEventFile->GetFileCount() : 0;
        case 10:
            return index < kAnalyses && csvAnalysisFile[index] != nullptr ? csvAnalysisFile[index]->GetFileCount() : 0;
        default:
            return 0;
    }
}

bool CFileSystem::AppendLogText(const char* text) { return ready && cMedia->WriteLogFile(text, nullptr); }

bool CFileSystem::IsReady() {
    // The internal medium is told of an access on each query, even when the answer is false.
    if (mediumIndex == 0) cMedia->NotifyAccess(true);
    return ready;
}

// With set false this only reads the flag and ignores value; IdsFilePresent works the same way.
// RecogniseContent sets both flags for external media.
bool CFileSystem::RpdFilePresent(bool set, bool value) {
    if (set) rpdPresent = value;
    return rpdPresent;
}

bool CFileSystem::IdsFilePresent(bool set, bool value) {
    if (set) idsPresent = value;
    return idsPresent;
}

// 0 asks for the first time of the oldest data file, 1 for the last time of the current one.
// Without data files, or for other values, the result is 0.
std::uint64_t CFileSystem::GetStoredTimeRange(std::uint32_t which) {
    if (dataFile == nullptr || which > 1 || dataFile->GetFileCount() == 0) return 0;
    TFileEntry entry{};
    dataFile->GetEntry(which == 0 ? dataFile->GetOldestIndex() : dataFile->GetCurrentIndex(), entry);
    return which == 0 ? entry.firstTime : entry.lastTime;
}

IFileSystem* CFileSystem::GetFileSystem(std::uint32_t i) {
    return itsCMemory != nullptr ? itsCMemory->GetCFileSystem(i) : nullptr;
}

std::uint32_t CFileSystem::GetDataConfigLength() {
    return dataFile != nullptr ? dataFile->GetConfigLengthOfFamily() : 0;
}

std::uint32_t CFileSystem::GetDataFamilySpace() { return dataFile != nullptr ? dataFile->GetBudget() : 0; }

// Family 0 is data, 1 events and 2 to 5 the analyses. The number is set to 0 first, so a caller
// that ignores a false result does not read a leftover value. A family without files also returns
// false.
bool CFileSystem::GetFamilyBlockNumber(std::uint32_t family, std::uint16_t& number) {
    number = 0;
    CFileType* f = family == 0 ? dataFile : family == 1 ? eventFile : family < 6 ? analysisFile[family - 2] : nullptr;
    if (mediumIndex != 0 || f == nullptr || f->GetFileCount() == 0) return false;
    return f->GetCachedBlockNumber(number);
}

void CFileSystem::SetBusy(bool value) { cMedia->SetBusy(value); }
void CFileSystem::SetLed(bool on) { cMedia->SetMediumLed(on ? 1 : 0); }
void CFileSystem::ResetRecognitionDelay() { cMedia->ResetRecognitionDelay(); }

void CFileSystem::SetDeviceId(const char* text) {
    ForEachFamily([text](CFileType*& family) { family->SetDeviceId(text); }, true);
}

// On the internal medium every family visited gets the value. On an external one only the data
// family does and the CSV families get 0. The log family is left out and keeps the setting it was
// created with.
void CFileSystem::SetRotation(std::uint32_t value) {
    rotation = value;
    ForEachFamily([&](CFileType*& family) { family->SetRotation(mediumIndex == 0 || family == dataFile ? value : 0); },
                  false);
}

bool CFileSystem::IsTracing() { return traceTarget.load(std::memory_order_acquire) != nullptr; }

void CFileSystem::LogLine(const char* message, std::uint32_t family, std::uint32_t medium, std::uint32_t kind,
                          std::uint32_t number, const char* text) {
    // The pointer is loaded once, so the test and the call use the same family even if the target
    // is cleared in between. The acquire pairs with the release store in ScanFolder.
    CFileType* target = traceTarget.load(std::memory_order_acquire);
    if (target != nullptr) target->WriteTraceLine(message, family, medium, kind, number, text);
}

// Recognition.
void CFileSystem::PostMediumText(std::uint16_t textId, bool display, const char16_t* code, std::uint32_t flags,
                                 std::uint32_t kind, std::uint32_t seconds) {
    // A display message uses the device language and an event the log language. The flags, kind
    // and seconds matter for the display message only.
    const char16_t* text = GuiText(display ? format->language : format->logLanguage, textId);
    if (display)
        PostDisplayMessage(0.0, kind, flags, seconds, text, -1, 0, code);
    else
        PostEvent(0.0, 0, 7, text, nullptr, nullptr, 0, code, 0);
}

// Tries to mount the medium and returns true only when Mount gives 0. Result 2 is the
// write-protect case; any other result counts as nothing usable inserted.
bool CFileSystem::CheckInserted() {
    if (!IsShutdownPending()) return false;
    if (mediumIndex != 0 && GetItsIExtMediumCtrl() == nullptr) return false;
    const std::uint32_t mounted = cMedia->Mount();
    if (mounted == 0) {
        if (mediumIndex == 1) PostMediumText(355, false, nullptr, 0);
        if (mediumIndex == 2) PostMediumText(356, false, nullptr, 0);
        writeProtectWarn = true;
        return true;
    }
    if (mounted == 2) {
        // The message for medium 1 appears once, not on each poll, because the flag is cleared
        // here and set again only when Mount returns something other than 2.
        if (mediumIndex == 1 && writeProtectWarn) {
            PostMediumText(357, true, u"M308", 1);
            writeProtectWarn = false;
        }
        return false;
    }
    writeProtectWarn = true;
    return false;
}

// Writes a small file, reads it back through a newly opened handle and compares the bytes. The
// file is removed before and after, so neither a leftover from an interrupted test nor a failed
// one stays on the medium.
bool CFileSystem::TestMedium() {
    {
        std::lock_guard guard(figuresLock);
        // With too little room the write test is skipped and counts as passed, so a nearly full
        // medium can still be recognised and read.
        if (freeBytes < 1501) return true;
    }
    const char* name = "TestFile.bin";
    if (FileExists(name, mediumPath)) DeleteFile(name, mediumPath);
    bool passed = false;
    Handle handle = OpenFile(name, "w", mediumPath);
    std::uint32_t written = 0;
    if (handle != IFileFunctions::kInvalidHandle) {
        written = WriteFile(handle, kTestPattern, kFileBinSize);
        CloseFile(handle);
    }
    if (written == kFileBinSize) {
        handle = OpenFile(name, "r", mediumPath);
        char back[kFileBinSize] = {};
        if (handle != IFileFunctions::kInvalidHandle) {
            passed = ReadFile(handle, back, kFileBinSize) == static_cast<std::int32_t>(kFileBinSize) &&
                     std::memcmp(back, kTestPattern, kFileBinSize) == 0;
            CloseFile(handle);
        }
    }
    if (FileExists(name, mediumPath)) DeleteFile(name, mediumPath);
    return passed;
}

// Runs after mounting and rebuilds the file lists from the folders. The log folder is scanned
// first, so the trace target can already be set while the data files are checked. The ready event
// is sent only after all scans; a failed write test on an external medium ends the method without
// it.
bool CFileSystem::RecogniseContent() {
    if (mediumIndex != 0 && !TestMedium()) return false;
    if (mediumIndex == 0) ScanFolder("*.txt", servicePath, 0);
    ScanFolder("*.dat", recDataPath, 1);
    if (mediumIndex == 0) {
        // The copy positions are checked against the data file list, so this has to follow the
        // scan that rebuilt it.
        dataFile->CheckCopyPosition(1);
        dataFile->CheckCopyPosition(2);
    } else {
        ScanFolder("*.csv", recDataPath, 2);
        idsPresent = FileExists("QTX00xA.ids", mediumPath);
        rpdPresent = FileExists("QTX00xA.rpd", mediumPath);
        SendToController(new evExtMediumRecognized(mediumIndex));
    }
    SendToSelf(new evMediaReady());
    return true;
}

// Asks the families in turn whether the name is theirs: 1 claims the file, 0 passes it on, and any
// other answer ends the search as unclaimed. The data family is asked first, on every medium.
std::uint32_t CFileSystem::ClassifyFile(TFileEntry& entry) {
    const std::int32_t data = dataFile->ParseFileName(entry);
    if (data == -1) return kUnclaimed;
    if (data == 1) return 0;
    const auto ask = [&](CFileType* family, std::uint32_t number, std::uint32_t& result) {
        if (family == nullptr) return false;
        const std::int32_t answer = family->ParseFileName(entry);
        if (answer == 0) return false;
        result = answer == 1 ? number : kUnclaimed;
        return true;
    };
    std::uint32_t result = kUnclaimed;
    if (mediumIndex == 0) {
        if (ask(eventFile, 1, result)) return result;
        for (std::uint32_t i = 0; i < kAnalyses; ++i)
            if (ask(analysisFile[i], 2 + i, result)) return result;
        if (ask(logFile, CFileType::kLogFamily, result)) return result;
    } else {
        if (ask(csvEventFile, 6, result)) return result;
        for (std::uint32_t i = 0; i < kAnalyses; ++i)
            if (ask(csvAnalysisFile[i], 7 + i, result)) return result;
        for (std::uint32_t i = 0; i < kCsvGroups; ++i)
            if (ask(csvGroupFile[i], 11 + i, result)) return result;
    }
    return kUnclaimed;
}

// Rebuilds the file lists of one group from the folder: 0 is the log, 1 the block files and 2 the
// CSV files of an external medium. The lists are emptied, filled file by file and closed with
// FinishScan. Other groups, or group 2 on the internal medium, return false and change nothing.
bool CFileSystem::ScanFolder(const char* pattern, const char* folder, std::uint32_t group) {
    std::vector<CFileType*> rebuilt;
    if (group == 0) {
        if (logFile == nullptr) return false;
        rebuilt.push_back(logFile);
    } else if (group == 1) {
        rebuilt.push_back(dataFile);
        if (mediumIndex == 0) {
            rebuilt.push_back(eventFile);
            for (CFileType* f : analysisFile) rebuilt.push_back(f);
        }
    } else if (group == 2 && mediumIndex != 0) {
        rebuilt.push_back(csvEventFile);
        for (CFileType* f : csvAnalysisFile) rebuilt.push_back(f);
        for (CFileType* f : csvGroupFile) rebuilt.push_back(f);
    } else {
        return false;
    }
    for (CFileType* f : rebuilt) f->InitFileList();
    // Damage named of files that have gone since is forgotten before the
    // files are looked at.
    if (group == 1 && namedDamage != nullptr)
        namedDamage->KeepFiles([&](const char* name) { return FileExists(name, folder); });
    // The release store makes the fully built log family visible to threads that load the pointer
    // in LogLine.
    if (group == 0 && DirExists(folder)) traceTarget.store(logFile, std::memory_order_release);

    struct FileWithoutBlocks {
        CFileType* owner;
        TFileEntry entry;
        std::uint32_t size;
    };
    // Files that fail the block check wait here until the search is over, because whether one is
    // the newest can be told only when the good files are listed.
    std::vector<FileWithoutBlocks> withoutBlocks;
    TFindContext context;
    TFindEntry found{};
    std::snprintf(found.name, sizeof found.name, "%s", pattern);
    for (bool more = FindFile(&context, &found, 0, folder); more; more = FindFile(&context, &found, 1, folder)) {
        // An empty file is deleted whoever it belongs to; the used bytes need no correction, as
        // its size is 0.
        if (found.size == 0) {
            DeleteFile(found.name, folder);
            continue;
        }
        TFileEntry entry{};
        std::memcpy(entry.name, found.name, sizeof entry.name);
        // The copy takes a fixed number of bytes, so a longer name would arrive without a
        // terminator.
        entry.name[sizeof entry.name - 1] = 0;
        entry.size = found.size;
        entry.handle = -1;
        const std::uint32_t family = ClassifyFile(entry);
        CFileType* owner = nullptr;
        if (family == 0)
            owner = dataFile;
        else if (family == 1)
            owner = eventFile;
        else if (family >= 2 && family <= 5)
            owner = mediumIndex == 0 ? analysisFile[family - 2] : nullptr;
        else if (family == 6)
            owner = csvEventFile;
        else if (family >= 7 && family <= 10)
            owner = csvAnalysisFile[family - 7];
        else if (family >= 11 && family <= 20)
            owner = csvGroupFile[family - 11];
        else if (family == CFileType::kLogFamily)
            owner = logFile;
        if (owner == nullptr) {
            // A file that no family claims is deleted from the internal medium, and its size is
            // given back only if the deletion worked. On an external medium it may be the user's
            // own file and is left alone.
            if (mediumIndex == 0 && DeleteFile(found.name, folder))
                AddUsedBytes(-static_cast<std::int64_t>(found.size));
            continue;
        }
        if (!owner->CheckBlockFile(entry)) {
            withoutBlocks.push_back({owner, entry, found.size});
            continue;
        }
        owner->AddToFileList(entry);
    }
    FindFile(&context, nullptr, 2, folder);
    // A newest internal block file without one complete block (a kill between
    // its snapshot and its first block) is deleted: its block is still in the
    // ring. An older one is damaged, not torn: it stays.
    for (FileWithoutBlocks& file : withoutBlocks) {
        if (file.owner->IsNewerThanListed(file.entry.firstTime)) {
            if (DeleteFile(file.entry.name, folder)) AddUsedBytes(-static_cast<std::int64_t>(file.size));
        } else {
            file.owner->AddToFileList(file.entry);
        }
    }
    for (CFileType* f : rebuilt) f->FinishScan();
    if (group == 1) {
        for (CFileType* f : rebuilt) f->SetActualConfig(0, nullptr, 0);
        // SetFamiliesReady passes over the log family, so it is enabled here, once the block files
        // have been scanned.
        if (mediumIndex == 0 && logFile != nullptr) logFile->SetEnabled(true);
    }
    return true;
}

// Handles the removal of an external medium; one without a controller returns false at once. The
// files are closed before Unmount, and the controller and itsCMemory are told only after it.
bool CFileSystem::CheckRemoved() {
    if (!IsShutdownPending() || itsI_HAL_Media == nullptr || GetItsIExtMediumCtrl() == nullptr) return false;
    if (!cMedia->CheckRemoved()) return false;
    SendToSelf(new evMediaNotReady());
    ForEachFamily([](CFileType*& family) { family->CloseAllFiles(); }, true);
    cMedia->Unmount();
    // A range chosen for this medium's job does not outlive the medium.
    ClearCopyRange();
    SendToController(new evExtMediumRemoved(mediumIndex));
    if (itsCMemory != nullptr) {
        // Each receiver gets an event object of its own, because an accepted event belongs to its
        // receiver; only a refused one is deleted here.
        auto* event = new evExtMediumRemoved(mediumIndex);
        if (!static_cast<RtReactive*>(itsCMemory)->GenerateDefaultEvent(event)) delete event;
    }
    return true;
}

void CFileSystem::CloseAllFiles() {
    // The log family is left out and keeps its files open; CheckRemoved and the destructor close
    // them as well.
    ForEachFamily([](CFileType*& family) { family->CloseAllFiles(); }, false);
}

// Switches the families, apart from the log, on or off. On the internal medium pending blocks are
// resumed before the families are enabled, and itsCMemory gets its ready event only afterwards,
// when they can take the blocks.
void CFileSystem::SetFamiliesReady(bool on) {
    if (on && mediumIndex == 0) {
        if (itsCMemory != nullptr) itsCMemory->ResumePendingBlocks();
        // Adding 0 changes no count but recomputes the free bytes and the full state from the used
        // bytes.
        AddUsedBytes(0);
    }
    ForEachFamily([on](CFileType*& family) { family->SetEnabled(on); }, false);
    // Blocks completed while the medium was not ready go to the files now,
    // not only when their family's next record comes.
    if (on && mediumIndex == 0 && itsCMemory != nullptr) {
        auto* event = new evMediaReady();
        if (!static_cast<RtReactive*>(itsCMemory)->GenerateDefaultEvent(event)) delete event;
    }
}

// Ownership passes to the event queue on success; a refused event is deleted here, so callers must
// not use the pointer afterwards.
void CFileSystem::SendToSelf(RtEvent* event) {
    if (!RtReactive::GenerateDefaultEvent(event)) delete event;
}

void CFileSystem::SendToController(RtEvent* event) {
    IExtMediumCtrl* controller = GetItsIExtMediumCtrl();
    // Without a controller the event is deleted unsent, which lets callers send without checking
    // for one first.
    if (controller == nullptr || !static_cast<RtReactive*>(controller)->GenerateDefaultEvent(event)) delete event;
}

// Turns the LED off for any medium, but a message is displayed for media 1 and 2 only.
void CFileSystem::ReportAccessError() {
    cMedia->SetMediumLed(0);
    if (mediumIndex == 1) PostMediumText(153, true, nullptr, 2);
    if (mediumIndex == 2) PostMediumText(154, true, nullptr, 2);
}

}  // namespace vt::storage
