// The memory as an active object: its construction with the file systems and
// the registrations, its chart (root Stopped/Running with the recording and
// media-job regions), the dispatch of the storage events and the operations
// of IMemory that other threads call.

#include <cstdio>
#include <cstring>
#include <new>

#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/parameters/ServiceLinks.hpp"
#include "firmware/screens/IDispMemory.hpp"
#include "firmware/storage/CFileSystem.hpp"
#include "firmware/storage/CFileType.hpp"
#include "firmware/storage/CMemory.hpp"
#include "firmware/storage/CStorageCalculator.hpp"
#include "firmware/storage/StorageFormat.hpp"
#include "firmware/storage/UserManagementSource.hpp"
#include "firmware/storage/detail/BigEndian.hpp"

namespace vt::storage {

// The fast record travels as the event's words in the sample block's own layout.
static_assert(sizeof(TSampleBlock) == sizeof(evAddDataHS::record));
// The dispatch hands this array to AddAnalysis as a bare byte pointer with no length, so its size
// has to match at compile time.
static_assert(sizeof(evAddAnalysis::analysis) == CMemory::kAnalysisResultSize);

CMemory::CMemory(const vt::params::ModuleFormat* format, std::uint8_t ownerFlag, const TMediaOptions& options)
    : RtReactive(nullptr), RtThread("thrMemory", kThreadPriority, kThreadStack, 100, true) {
    // The reactive base was built with a null thread; from here the object is wired to itself as
    // the thread that runs its chart.
    RtReactive::SetThreadWrapper(this, true);
    RegisterMemory(this);
    registered = true;
    // Found: the rings continue; new: cleared; no room: a heap block that
    // does not survive a restart.
    std::uint8_t* data = nullptr;
    CSRAMMgr* store = GetSRAMMgr();
    const std::int32_t found = store != nullptr ? store->AllocSRAMVar(kVarKey, kVarSize, &data) : -1;
    if ((found == 0 || found == 1) && data != nullptr) {
        pVar = data;
        // Only a newly allocated region is cleared. Clearing on result 0 as well would wipe the
        // rings that were kept over the restart.
        if (found == 1) std::memset(pVar, 0, kVarSize);
    } else {
        heapVar = std::make_unique<std::uint8_t[]>(kVarSize);
        // pVar is a plain alias in both cases: it points into the SRAM store or into heapVar,
        // which keeps the heap block alive. It must never be freed through pVar.
        pVar = heapVar.get();
        std::memset(pVar, 0, kVarSize);
    }
    recentSnapshots = std::make_unique<CRecentSnapshots>(true);
    CreateFileSystems(format, ownerFlag, options);
    InitCore();
}

// Builds one file system per medium, links it back to this memory, starts its chart, enters it in
// the parameter table and queues its first event. Afterwards the files of medium 0 are cached per
// ring, so that index f in internalFamily belongs to index f in writeRing.
void CMemory::CreateFileSystems(const vt::params::ModuleFormat* format, std::uint8_t ownerFlag,
                                const TMediaOptions& options) {
    ownsFileSystems = true;
    for (std::uint32_t i = 0; i < kMedia; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "thrCFileSystem%u", static_cast<unsigned>(i));
        auto* fs = new CFileSystem(format, i, ownerFlag, name, options.media[i]);
        fileSystem[i] = fs;
        fs->SetItsCMemory(this);
        if (options.startFileSystemThreads)
            fs->StartBehaviour();
        else
            fs->RtReactive::StartBehaviour();
        // The table keeps a raw pointer, which is why the destructor has to take it out again
        // before the file system is deleted.
        vt::params::ParamMediaTable(static_cast<std::uint8_t>(i), fs);
        SendTo(fs, new (std::nothrow) evStartMediaHandling());
    }
    internalFileSystem = fileSystem[0];
    internalFamily[kDataRing] = fileSystem[0]->GetDataFile();
    internalFamily[kEventRing] = fileSystem[0]->GetEventFile();
    for (std::uint32_t k = 0; k < kFamilies - kFirstAnalysisRing; ++k)
        internalFamily[kFirstAnalysisRing + k] = fileSystem[0]->GetAnalysisFile(k);
}

CMemory::~CMemory() {
    // The memory's thread has ended: nothing records any more. Nobody reaches
    // the memory or its file systems through the registrations from here on.
    StopRemovalWait();
    if (registered) {
        // Both registrations are cleared only if they still point to this memory's own objects. If
        // another memory has registered itself in the meantime, its entries stay in place.
        if (GetRegisteredMemory() == static_cast<RtReactive*>(this)) RegisterMemory(nullptr);
        for (std::uint32_t i = 0; i < kMedia; ++i) {
            if (vt::params::MediaObject(static_cast<std::uint8_t>(i)) == fileSystem[i])
                vt::params::ParamMediaTable(static_cast<std::uint8_t>(i), nullptr);
        }
    }
    // The rings and read blocks hold plain pointers to the user source, and the configuration
    // block one to its file. They are detached before the objects behind them go.
    for (auto& ring : writeRing) ring->SetUserSource(nullptr);
    for (auto& block : readBlock) block->SetUserSource(nullptr);
    configBlock->SetFileType(nullptr);
    internalFamily.fill(nullptr);
    internalFileSystem = nullptr;
    if (ownsFileSystems) {
        // The loop variable is a reference, so setting it to null clears the array slot itself and
        // leaves no dangling pointer for the clean-up that follows.
        for (CFileSystem*& fs : fileSystem) {
            fs->SetItsCMemory(nullptr);
            delete fs;  // ends its thread first
            fs = nullptr;
        }
    }
    CleanUpRelations();
}

// Takes over the event in every case: a refused event or one without a receiver is deleted here.
// Null is accepted, so callers can pass the result of a nothrow new unchecked; a failed allocation
// then just means that nothing is sent.
void CMemory::SendTo(RtReactive* receiver, RtEvent* event) {
    if (event == nullptr) return;
    if (receiver == nullptr || !receiver->GenerateDefaultEvent(event)) delete event;
}

void CMemory::SendToSelf(RtEvent* event) { SendTo(static_cast<RtReactive*>(static_cast<IMemory*>(this)), event); }

// ---- Chart ------------------------------------------------------------------

bool CMemory::StartBehaviour() {
    // The chart is started first and the thread only after that succeeded, so the thread does not
    // run on a chart that failed to start.
    const bool started = RtReactive::StartBehaviour();
    if (started) RtThread::StartWithFlag(0);
    return started;
}

void CMemory::EnterDefaultState() {
    rootState = kStopped;
    recordingState = 0;
    jobState = 0;
}

// Each event is offered to the recording region, then to the media-job
// region, and only then to the root. In Stopped only evStart is taken.
int CMemory::DispatchEvent(std::int16_t id) {
    // Taken in either state: a deletion while stopped queues its stop too.
    if (id == evStop::kId) TakeStop(GetCurrentEvent());
    // While stopped, a record event returns 0 and is not stored, nor kept for later. With evStop,
    // evAddData, evStart in the queue, the record in the middle is lost.
    if (rootState == kStopped) {
        if (id != evStart::kId) return 0;
        rootState = kRunning;
        recordingState = kAccepting;
        jobState = kJobIdle;
        // The medium may have become ready while the memory was stopped.
        HandOverEveryWaitingBlock();
        return 1;
    }
    if (rootState != kRunning) return 0;
    // What a region takes ends here. The recording region takes evMediaReady and evUsersChanged,
    // so the search and the media jobs do not get them while it is accepting; evStop it passes on.
    if (DispatchRecording(id) != 0) return 1;
    if (DispatchSearch(id) != 0) return 1;
    if (DispatchMediaJobs(id) != 0) return 1;
    if (id == evStop::kId) {
        // The jobs are left while jobState still holds the active state; only then are both
        // regions reset.
        LeaveMediaJobs();
        recordingState = 0;
        jobState = 0;
        rootState = kStopped;
        return 1;
    }
    return 0;
}

int CMemory::DispatchRecording(std::int16_t id) {
    if (recordingState != kAccepting) return 0;
    RtEvent* event = GetCurrentEvent();
    // Held from the check to the stored record: a deletion on another thread
    // comes wholly before or wholly after it.
    RtResourceGuard<> guard(Lock());
    // Returning 1 marks the dropped record as handled, so that no other region is offered it. The
    // check takes the lock a second time on the same thread, so the lock has to be recursive.
    if (event != nullptr && DropsQueuedRecord(RecordKind(*event))) return 1;
    switch (id) {
        case evAddData::kId: {
            const auto& e = *static_cast<const evAddData*>(event);
            TGroupRecordValues values;
            for (int k = 0; k < kSlotsPerGroup; ++k) {
                const TGroupEntry& entry = e.record.entries[k];
                values.slot[k] = {entry.value, entry.secondValue, entry.status};
            }
            AddData(e.time, e.recordStatus, e.group, values);
            return 1;
        }
        case evAddDataHS::kId: {
            const auto& e = *static_cast<const evAddDataHS*>(event);
            TSampleBlock samples;
            std::memcpy(&samples, e.record, sizeof samples);
            AddDataHS(e.time, e.recordStatus, e.group, samples);
            return 1;
        }
        case evAddAnalysis::kId: {
            const auto& e = *static_cast<const evAddAnalysis*>(event);
            // The kind is passed on with its kAnalysisRestated bit still set; RecordKind masks
            // that bit only for its own lookup.
            AddAnalysis(e.time, e.analysisKind, reinterpret_cast<const std::uint8_t*>(e.analysis));
            return 1;
        }
        case evAddEvent::kId:
            AddEvent(static_cast<const evAddEvent*>(event)->entry);
            return 1;
        case evUsersChanged::kId:
            ForceNewBlocks();
            return 1;
        case evMediaReady::kId:  // the internal medium became ready
            HandOverEveryWaitingBlock();
            return 1;
        default:
            return 0;
    }
}

// A record of the group that the history view shows goes on to the view
// with the values as they came.
void CMemory::SendStoredValues(std::uint64_t time, std::uint8_t status, std::uint16_t group,
                               const TGroupRecordValues* values, const TSampleBlock* samples) {
    IDispMemory* view = GetItsIDispMemory();
    if (view == nullptr || group != historyGroup) return;
    const std::uint32_t number = configBlock->GetNumber();
    RtEvent* event = nullptr;
    // Either values or samples carries the record. With values null, samples is copied unchecked
    // and must be valid.
    if (values != nullptr) {
        TGroupRecord record{};
        for (int k = 0; k < kSlotsPerGroup; ++k) {
            const TValueTriple& triple = values->slot[k];
            record.entries[k] = {triple.value, triple.secondValue, triple.status};
        }
        event = new (std::nothrow) evAddStoredValues(time, status, group, number, record);
    } else {
        std::uint32_t words[sizeof(TSampleBlock) / 4];
        std::memcpy(words, samples, sizeof words);
        event = new (std::nothrow) evAddStoredValuesHS(time, status, group, number, words);
    }
    SendTo(view, event);
}

// ---- IMemory ------------------------------------------------------------------

void CMemory::StartStorage() { SendToSelf(new (std::nothrow) evStart()); }

void CMemory::StopStorage() { SendToSelf(new (std::nothrow) evStop()); }

IFileSystem* CMemory::GetCFileSystem(std::uint32_t medium) {
    return medium < kMedia ? static_cast<IFileSystem*>(fileSystem[medium]) : nullptr;
}

// Runs on the caller's thread. It queues a stop behind the records already waiting, notes it in
// deletionStops, then deletes the ring and the files. Until the memory's thread reaches that stop,
// queued records of this kind are dropped, so old data does not reappear in the emptied ring. The
// stop also puts the chart into Stopped, and recording resumes only after an evStart.
std::uint8_t CMemory::DeleteData(std::uint16_t kind) {
    if (kind >= kFamilies) return 0;
    RtResourceGuard<> guard(Lock());
    auto* stop = new (std::nothrow) evStop();
    // Noted before it is queued: the memory's thread takes it only after
    // this lock is given back.
    if (stop != nullptr) deletionStops.push_back({stop, kind});
    if (stop != nullptr && !static_cast<RtReactive*>(static_cast<IMemory*>(this))->GenerateDefaultEvent(stop)) {
        // The lock has been held since the push, so the last entry is still the one added above.
        deletionStops.pop_back();
        delete stop;
    }
    return DeleteRingAndFiles(kind) ? 1 : 0;
}

std::int32_t CMemory::RecordKind(const RtEvent& event) {
    switch (event.GetId()) {
        case evAddData::kId:
        case evAddDataHS::kId:
            return static_cast<std::int32_t>(kDataRing);
        case evAddEvent::kId:
            return static_cast<std::int32_t>(kEventRing);
        case evAddAnalysis::kId: {
            // An index outside 0 to 3 stores nothing: it belongs to no ring.
            const std::uint32_t analysis = static_cast<const evAddAnalysis&>(event).analysisKind & ~kAnalysisRestated;
            return analysis < kFamilies - kFirstAnalysisRing ? static_cast<std::int32_t>(kFirstAnalysisRing + analysis)
                                                             : -1;
        }
        default:
            return -1;
    }
}

bool CMemory::DropsQueuedRecord(std::int32_t kind) {
    if (kind < 0) return false;
    RtResourceGuard<> guard(Lock());
    for (const TDeletionStop& pending : deletionStops)
        if (pending.kind == kind) return true;
    return false;
}

void CMemory::TakeStop(const RtEvent* stop) {
    RtResourceGuard<> guard(Lock());
    // Notes are added under the lock in the order their stops are queued, so comparing with the
    // front is enough. A stop from StopStorage has no note, matches nothing and leaves the list as
    // it is. After DeleteMemory, each family's stop removes just its own note, even when the first
    // one has already stopped the chart.
    if (!deletionStops.empty() && deletionStops.front().stop == stop) deletionStops.pop_front();
}

void CMemory::DeleteMemory() {
    {
        RtResourceGuard<> guard(Lock());
        std::memset(pVar, 0, kVarSize);
        // The lock stays held across the clearing and all deletions, so no record can be stored
        // between them. DeleteData takes it again, which needs a recursive lock.
        for (std::uint16_t f = 0; f < kFamilies; ++f) DeleteData(f);
    }
}

// The estimate takes the memory's lock after its own: it is called without
// the memory's lock held.
std::int32_t CMemory::GetStorageTime() {
    return itsCStorageCalculator != nullptr ? itsCStorageCalculator->GetStorageTime() : -1;
}

std::int32_t CMemory::CalcStorageTime(std::int32_t& internalWeeks, std::int32_t& internalDays,
                                      std::int32_t& internalHours, std::int32_t& sdWeeks, std::int32_t& sdDays,
                                      std::int32_t& sdHours) {
    if (itsCStorageCalculator == nullptr) {
        // Without a calculator all six outputs become -1, so the caller never reads unset values.
        internalWeeks = internalDays = internalHours = sdWeeks = sdDays = sdHours = -1;
        return 0;
    }
    return itsCStorageCalculator->CalcStorageTime(internalWeeks, internalDays, internalHours, sdWeeks, sdDays, sdHours,
                                                  storageSettingsWord);
}

bool CMemory::HasUnreadData(std::uint16_t slot, std::int16_t family) {
    if (family < 0 || family >= static_cast<std::int16_t>(kFamilies)) return false;
    // Unread data in the files settles the answer before the memory's lock is taken. The slot
    // matters only there: data still in the ring counts as unread for every slot.
    CFileType* files = internalFamily[static_cast<std::size_t>(family)];
    if (files != nullptr && files->HasUnreadData(slot)) return true;
    RtResourceGuard<> guard(Lock());
    const CDataBlock& ring = *writeRing[static_cast<std::size_t>(family)];
    const std::uint8_t* newest = ring.GetNewestBlock();
    // A ring whose open block holds a record, or complete blocks not yet filed.
    return ring.GetOldestBlock() != newest ||
           (newest != nullptr && detail::LoadU16(newest + kOffUsedLength) != kEmptyBlockLength);
}

void CMemory::GetMediaSizes(std::uint64_t* internalBytes, std::uint64_t* sdBytes) {
    // Either pointer may be null if the caller wants only one size; a medium without a file system
    // reports 0.
    if (internalBytes != nullptr) *internalBytes = fileSystem[0] != nullptr ? fileSystem[0]->GetUsableCapacity() : 0;
    if (sdBytes != nullptr) *sdBytes = fileSystem[1] != nullptr ? fileSystem[1]->GetUsableCapacity() : 0;
}

std::int32_t CMemory::GetMediumFill(std::int32_t medium) {
    if (medium < 0 || medium >= static_cast<std::int32_t>(kMedia)) return -1;
    CFileSystem* fs = fileSystem[static_cast<std::size_t>(medium)];
    return fs != nullptr ? fs->GetUsedPercent() : -1;
}

void CMemory::PassUserManagement() {
    // The source is created once and then reused, so pointers already held by the blocks stay
    // valid when the user management changes.
    if (!userSource) userSource = std::make_unique<UserManagementSource>();
    userSource->SetUserManagement(GetItsIUserManagement());
    RtResourceGuard<> guard(Lock());
    for (auto& ring : writeRing) ring->SetUserSource(userSource.get());
    for (auto& block : readBlock) block->SetUserSource(userSource.get());
}

void CMemory::SetStorageSettings(const TStorageSettings& settings) {
    // Starts at 1: the internal medium, index 0, does not get these settings.
    for (std::uint32_t i = 1; i < kMedia; ++i) {
        if (fileSystem[i] == nullptr) continue;
        fileSystem[i]->ApplyStorageSettings(settings);
        SendTo(fileSystem[i], new (std::nothrow) evStartMediaHandling());
    }
    // Kept for CalcStorageTime, which passes it to the calculator.
    storageSettingsWord = settings.memoryFormat;
}

void CMemory::StartMediaRecognition() {
    for (CFileSystem* fs : fileSystem) {
        if (fs != nullptr) SendTo(fs, new (std::nothrow) evStartMediaRecognition());
    }
}

// ---- Read blocks ----------------------------------------------------------------

CDataBlock* CMemory::GetReadBlock(std::uint32_t family, std::uint32_t reader) const {
    // Blocks lie family by family: with 3 readers, family 2 and reader 1 would give index 7.
    // readBuffers and openBlockCopy use the same index.
    return family < kFamilies && reader < kReaders ? readBlock[family * kReaders + reader].get() : nullptr;
}

bool CMemory::HoldsOpenBlockCopy(std::uint32_t family, std::uint32_t reader) const {
    return family < kFamilies && reader < kReaders && openBlockCopy[family * kReaders + reader];
}

// Gives a reader its own copy of the block still being written, so it can be read without holding
// the lock. The parameters come as reader, family, the reverse of GetReadBlock. On false, the
// buffer and its flag are unchanged.
bool CMemory::CopyOpenBlock(std::uint32_t reader, std::uint32_t family) {
    if (family >= kFamilies || reader >= kReaders) return false;
    RtResourceGuard<> guard(Lock());
    const CDataBlock& ring = *writeRing[family];
    const std::uint8_t* start = ring.GetNewestBlock();
    const std::uint8_t* end = ring.GetWritePosition();
    if (start == nullptr || end == nullptr || end < start) return false;
    // The open block runs from its start to its trailer's end.
    std::size_t length = static_cast<std::size_t>(end - start) + kTrailerSize;
    if (length > kBlockSize) length = kBlockSize;
    // The copy must not run past the ring's area. If 300 bytes remain there and the length came to
    // 310, only 300 are copied.
    if (start + length > ring.GetAreaEnd()) length = static_cast<std::size_t>(ring.GetAreaEnd() - start);
    const std::size_t index = family * kReaders + reader;
    std::uint8_t* target = readBuffers.get() + index * kBlockSize;
    std::memcpy(target, start, length);
    // The rest is zeroed so that nothing of a longer earlier copy remains behind the block.
    std::memset(target + length, 0, kBlockSize - length);
    openBlockCopy[index] = true;
    return true;
}

}  // namespace vt::storage
