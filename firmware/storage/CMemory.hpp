#pragma once
// The measured-data memory: the active object "thrMemory" that owns six write
// rings in one persistent block (data, events, signal analyses 1 to 4), the
// configuration snapshot they number their blocks with, the read blocks of
// read-back and search, the flash driver and the file systems of the three
// media. Its thread turns the storage events into records and hands complete
// blocks to the internal medium's families.
//
// Threads: the memory's thread runs the chart and the recording handlers;
// the storage manager, the service interface, the menus and the graphic
// manager call operations directly. The memory's lock is its thread's
// recursive guard: the recording and search handlers, the hand-over, the
// flushes, SetConfiguration, ResumePendingBlocks and the deletions hold it, and under
// it a ring's or a family's mutex is taken, never both at once.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "firmware/core/EventRecords.hpp"
#include "firmware/core/IMemory.hpp"
#include "firmware/core/TAnalysisResult.hpp"
#include "firmware/core/TValueResult.hpp"
#include "firmware/hal-pc/CFlash.hpp"
#include "firmware/storage/CConfigBlock.hpp"
#include "firmware/storage/CDataBlock.hpp"
#include "firmware/storage/CRecentSnapshots.hpp"
#include "firmware/storage/TGroupSamples.hpp"
#include "firmware/storage/TStorageSettings.hpp"
#include "framework/rtthread.hpp"

class CMediaBaseFkts;

namespace vt::params {
struct ModuleFormat;
}

namespace vt::storage {

class CFileSystem;
class CFileType;
class CStorageCalculator;
class UserManagementSource;

class CMemory : public RtThread, public IMemory {
public:
    static constexpr std::uint32_t kFamilies = 6;
    static constexpr std::uint32_t kDataRing = 0, kEventRing = 1, kFirstAnalysisRing = 2;
    static constexpr std::uint32_t kAnalysisResultSize = 4344;
    static constexpr std::uint32_t kVarKey = 0x30000;
    static constexpr std::uint32_t kVarSize = 0x30000;  // six rings of 32 KiB
    static constexpr std::uint32_t kMedia = 3, kReaders = 6;
    static constexpr std::int32_t kThreadPriority = 3;
    static constexpr std::uint32_t kThreadStack = 14336;
    // Root states of the chart; the recording region has the one state
    // kAccepting, the media-job region starts in kJobIdle.
    enum RootState : std::uint32_t { kNoState = 0, kStopped, kRunning };
    static constexpr std::uint32_t kAccepting = 1, kJobIdle = 1;
    // States of the media-job region: a copy runs on the medium's file
    // system; the medium was prepared for removal and the answer is awaited.
    static constexpr std::uint32_t kCopyRunning = 2, kAwaitRemoval = 3;
    static constexpr std::uint16_t kRemovalTimeout = 1;
    static constexpr std::uint32_t kRemovalWaitMs = 360000;

    // Options of the device's memory; tests inject media and run the file
    // systems event by event on their own thread.
    struct TMediaOptions {
        std::array<CMediaBaseFkts*, kMedia> media{};  // owned by the file systems; null: the PC's
        bool startFileSystemThreads = true;
    };

    // The device's memory: the persistent block of key kVarKey from the
    // store (a heap block only when the store has no room), the three file
    // systems entered in the parameter model's media table, and the memory as
    // the receiver of event-log entries.
    CMemory(const vt::params::ModuleFormat* format, std::uint8_t ownerFlag, const TMediaOptions& options);
    CMemory(const vt::params::ModuleFormat* format, std::uint8_t ownerFlag)
        : CMemory(format, ownerFlag, TMediaOptions{}) {}
    // The recording part alone, without file systems or registrations: `var`
    // is the persistent block of kVarSize bytes; null runs on a cleared heap
    // block that does not survive a restart.
    explicit CMemory(std::uint8_t* var);
    // Runs after the thread has ended (operator delete of an active object):
    // the registrations are cleared, then the file systems are deleted.
    ~CMemory() override;
    CMemory(const CMemory&) = delete;
    CMemory& operator=(const CMemory&) = delete;

    // Reactive part.
    void EnterDefaultState() override;
    int DispatchEvent(std::int16_t eventId) override;
    bool StartBehaviour() override;
    std::uint32_t GetRootState() const { return rootState; }
    std::uint32_t GetJobState() const { return jobState.load(); }
    // The external medium (1 SD card, 2 USB stick) of the running or last job.
    std::uint32_t GetCurrentExtMedium() const { return currentExtMedium.load(); }

    // IMemory.
    std::uint8_t DeleteData(std::uint16_t kind) override;
    void StartStorage() override;
    void StopStorage() override;
    IFileSystem* GetCFileSystem(std::uint32_t medium) override;
    std::int32_t GetStorageTime() override;
    std::int32_t CalcStorageTime(std::int32_t& internalWeeks, std::int32_t& internalDays, std::int32_t& internalHours,
                                 std::int32_t& sdWeeks, std::int32_t& sdDays, std::int32_t& sdHours) override;
    void DeleteMemory() override;
    bool HasUnreadData(std::uint16_t slot, std::int16_t family) override;
    std::uint16_t GetConfigNumber() override { return configBlock->GetNumber(); }
    void GetMediaSizes(std::uint64_t* internalBytes, std::uint64_t* sdBytes) override;
    std::int32_t GetMediumFill(std::int32_t medium) override;
    void PassUserManagement() override;
    void ForceNewBlocks() override;
    // The service readout of the internal families (slots 0 to 5).
    std::uint8_t CancelReadouts(std::uint16_t slot, std::uint8_t kind) override;
    void CommitReadout(std::uint16_t slot, std::int16_t family) override;
    std::uint16_t ReadRawFirst(std::uint16_t slot, std::uint16_t family, std::uint16_t max,
                               std::uint8_t* buffer) override;
    std::uint16_t ReadRawNext(std::uint16_t slot, std::uint16_t family, std::uint16_t max,
                              std::uint8_t* buffer) override;
    std::uint16_t ReadConfigFirst(std::uint16_t slot, std::uint16_t number, std::uint16_t max,
                                  std::uint8_t* buffer) override;
    std::int32_t ReadConfigNext(std::uint16_t slot, std::uint16_t max, std::uint8_t* buffer) override;
    void ResetReadout(std::uint16_t slot, std::int16_t family) override;

    // Gives the rings their areas, recovers them and continues the running
    // configuration number from the data ring's newest block. `start`: the
    // chart is started and evStart queued, as the storage manager does it.
    void Init(bool start = false);
    // The internal medium whose families take the complete blocks; null: none.
    void SetInternalFileSystem(CFileSystem* fileSystem);

    // Recording handlers (on the memory's thread).
    void AddData(std::uint64_t time, std::uint8_t status, std::uint16_t group, const TGroupRecordValues& values);
    void AddDataHS(std::uint64_t time, std::uint8_t status, std::uint16_t group, const TSampleBlock& samples);
    // `result` is the measurement's analysis result (kAnalysisResultSize
    // bytes, machine byte order); an index outside 0 to 3 is ignored, and
    // kAnalysisRestated may be set beside it.
    void AddAnalysis(std::uint64_t time, std::uint32_t analysisKind, const std::uint8_t* result);
    void AddEvent(const TEventEntry& entry);
    void WriteEvent(std::uint64_t time, std::uint8_t daylightSaving, std::uint8_t eventType, const char16_t* text,
                    const char* userId, const char* userName);

    // Closes the family's open block and hands every complete block over
    // that the family takes.
    void FlushBlock(std::int32_t family);
    void FlushDataBlock() { FlushBlock(kDataRing); }
    void FlushEventBlock() { FlushBlock(kEventRing); }
    bool IsBlockReady(std::uint32_t family) const;

    // Takes the storage manager's configuration image: 1 when it differs from
    // the stored snapshot (the open blocks are then closed and handed over and
    // the running number advances), else 0.
    std::uint8_t SetConfiguration(const TStorageConfigImage& image);
    // Called by the internal file system once its medium is recognised.
    void ResumePendingBlocks();
    // Formats the family's ring and deletes the family's internal files;
    // false for a family outside 0 to 5.
    bool DeleteRingAndFiles(std::uint16_t family);

    // Reads length bytes of the flash image from offset; false (nothing
    // read) when the range passes the flash's end.
    bool ReadFlash(std::uint8_t* buffer, std::uint32_t offset, std::uint32_t length) override;
    // False for an index outside 0 to 3; else the area's size and the index.
    bool GetFlashArea(const std::int32_t* index, std::int32_t* outIndex, std::uint32_t* size) override;

    // The storage manager's settings: the external media's file systems take
    // them and start their handling again; MEM_FMT goes to the estimate.
    void SetStorageSettings(const TStorageSettings& settings);
    std::uint32_t GetStorageSettingsWord() const { return storageSettingsWord; }
    // Sends evStartMediaRecognition to each file system.
    void StartMediaRecognition();
    void SetItsCStorageCalculator(CStorageCalculator* calculator) { itsCStorageCalculator = calculator; }
    CStorageCalculator* GetItsCStorageCalculator() const { return itsCStorageCalculator; }
    // The file system of medium 0 to 2 (null for others or without file systems).
    CFileSystem* GetFileSystem(std::uint32_t medium) const { return medium < kMedia ? fileSystem[medium] : nullptr; }

    // The signal group the history view shows; its records are passed on.
    void SetHistoryGroup(std::uint16_t group) { historyGroup = group; }
    std::uint16_t GetHistoryGroup() const { return historyGroup; }
    // Read blocks: row = family, column = reader. CopyOpenBlock puts the
    // family's open block (from its start to its trailer's end) into the read
    // block of that reader; false for indexes outside 0 to 5.
    bool CopyOpenBlock(std::uint32_t reader, std::uint32_t family);
    CDataBlock* GetReadBlock(std::uint32_t family, std::uint32_t reader) const;
    bool HoldsOpenBlockCopy(std::uint32_t family, std::uint32_t reader) const;

    CConfigBlock* GetConfigBlock() const { return configBlock.get(); }
    // The lock under which the memory rewrites its snapshot (the estimate
    // reads the snapshot under it).
    RtProtected* GetSnapshotLock() const { return Lock(); }
    // The flash that also holds the configuration data's areas.
    CFlash* GetFlash() const { return cFlash.get(); }
    // The current user of the records; null until PassUserManagement.
    UserManagementSource* GetUserSource() const { return userSource.get(); }
    CDataBlock* GetWriteRing(std::uint32_t family) const {
        return family < kFamilies ? writeRing[family].get() : nullptr;
    }
    // The clock's current time and daylight-saving flag for the flushes.
    using ClockFn = std::uint64_t (*)(std::uint8_t& daylightSaving);
    void SetClock(ClockFn clock) { clockFn = clock; }

    // ---- Read-back (memory thread) -----------------------------------------
    // Every read takes a reader id (0 to 5; the searches use kSearchReader),
    // which is also the readout slot of the store's file family. `changed` is
    // set to 1 (never cleared) when a read stopped at recorded data of
    // another configuration than `cfg`.
    static constexpr std::uint16_t kSearchReader = 4;
    bool SeekRecords(std::uint16_t reader, std::uint16_t store, std::int16_t direction, std::uint64_t time,
                     std::uint8_t dstOnly, std::uint8_t wantedTag, std::uint8_t& tag, std::uint64_t& recordTime,
                     std::uint8_t& dst, std::uint16_t cfg, std::uint8_t& changed);
    // `result` is the event result record (the entry's code and detail stay 0).
    bool SeekEvents(std::uint16_t reader, std::int16_t direction, std::uint64_t from, std::uint64_t limit,
                    std::uint8_t dstOnly, std::uint16_t kind, TEventEntry& result);
    bool SeekAnalysis(std::uint16_t reader, std::int16_t direction, std::uint16_t cfg, std::uint8_t& changed,
                      std::uint64_t from, std::uint64_t limit, std::uint8_t dstOnly, std::uint16_t store,
                      std::uint64_t& foundTime, TAnalysisResult& result, TAnalysisResultTexts& texts);
    bool ReadOlderValues(std::uint16_t reader, std::uint64_t time, std::uint8_t dstOnly, std::uint8_t wantedTag,
                         std::uint8_t& tag, std::uint64_t& recordTime, std::uint8_t& dst, std::uint16_t cfg,
                         std::uint8_t& changed);
    bool ReadNewerValues(std::uint16_t reader, std::uint64_t time, std::uint8_t dstOnly, std::uint8_t wantedTag,
                         std::uint8_t& tag, std::uint64_t& recordTime, std::uint8_t& dst, std::uint16_t cfg,
                         std::uint8_t& changed);
    bool ReadNextValues(std::uint16_t reader, std::int16_t direction, std::uint8_t wantedTag, std::uint8_t& tag,
                        std::uint64_t& recordTime, std::uint8_t& dst, std::uint16_t cfg, std::uint8_t& changed);
    bool ReadOlderEvents(std::uint16_t reader, std::uint64_t from, std::uint64_t limit, std::uint8_t dstOnly,
                         std::uint16_t kind, TEventEntry& result);
    bool ReadNewerEvents(std::uint16_t reader, std::uint64_t from, std::uint64_t limit, std::uint8_t dstOnly,
                         std::uint16_t kind, TEventEntry& result);
    // Continues with the limit of the running event search.
    bool ReadNextEvents(std::uint16_t reader, std::int16_t direction, std::uint16_t kind, TEventEntry& result);
    bool ReadOlderAnalysis(std::uint16_t reader, std::uint16_t cfg, std::uint8_t& changed, std::uint64_t from,
                           std::uint64_t limit, std::uint8_t dstOnly, std::uint64_t& foundTime, std::uint16_t store,
                           TAnalysisResult& result, TAnalysisResultTexts& texts);
    bool ReadNewerAnalysis(std::uint16_t reader, std::uint16_t cfg, std::uint8_t& changed, std::uint64_t from,
                           std::uint64_t limit, std::uint8_t dstOnly, std::uint64_t& foundTime, std::uint16_t store,
                           TAnalysisResult& result, TAnalysisResultTexts& texts);
    // Continues with the limit and store of the running analysis search.
    bool ReadNextAnalysis(std::uint16_t reader, std::int16_t direction, std::uint16_t cfg, std::uint8_t& changed,
                          std::uint64_t& foundTime, TAnalysisResult& result, TAnalysisResultTexts& texts);
    // Decodes the group record the data read block stands on into value
    // result records at `target` (room for `room` records) in the order of
    // `direction`; the number written. A fast record gives one record per
    // stored sample when `step` is 1, else one.
    std::uint32_t BuildScrollRecords(std::uint16_t reader, std::uint16_t group, std::uint64_t recordTime,
                                     std::uint8_t dst, bool fast, TSampleRecord* target, std::uint32_t room,
                                     std::int16_t direction, std::uint16_t step);
    // Decodes the analysis record the store's read block stands on; nothing
    // is read past the record's end.
    void ReadAnalysisRecord(std::uint16_t reader, std::uint16_t store, TAnalysisResult& result,
                            TAnalysisResultTexts& texts);

    // ---- Searches (handlers of the running state) -------------------------
    void SearchValuesInit(std::uint16_t group, std::uint64_t time, std::uint8_t dstOnly, std::uint8_t include,
                          std::uint8_t direction, std::uint32_t maximum, std::uint16_t step, void* buffer);
    void SearchValuesNext(std::uint32_t maximum, void* buffer);
    void SearchValuesEnd();
    void GetData(std::uint16_t group, std::uint16_t count, void* buffer);
    void SearchEventInit(RtReactive* requester, std::uint64_t from, std::uint64_t limit, std::uint8_t dstOnly,
                         std::uint8_t direction, std::uint32_t kind);
    void SearchEventNext(RtReactive* requester);
    void SearchEventEnd();
    // header: 1 answers the period header only (evAddAnalysisHeader).
    void SearchAnalysisInit(RtReactive* requester, std::uint64_t from, std::uint64_t limit, std::uint8_t dstOnly,
                            std::uint8_t direction, std::uint32_t number, std::uint8_t header);
    void SearchAnalysisNext(RtReactive* requester, std::uint8_t header);
    void SearchAnalysisEnd();

    // A group record matches its own tag and the fast record of that group.
    static bool MatchRecordTag(std::uint8_t recordTag, std::uint8_t wantedTag);
    // Search kinds 1 to 9 select one event type; 0 and 10 and above every type.
    static bool MatchEventKind(std::uint16_t kind, std::uint8_t eventType);

    // ---- Jobs on external media (handlers of the media-job region) -------
    // A job for a medium that is not an external one, or whose file system
    // is not ready, only answers evExtMediumJobDone and leaves the region idle.
    void JobUpdate(std::uint32_t medium, std::uint8_t messageFlag);
    // Save-all (range false) or the files of the period start..end (seconds).
    void JobSaveMemory(std::uint32_t medium, bool range, std::uint64_t start, std::uint64_t end);
    // Setup and user-table jobs (event id of the job) on media 0 to 2.
    void JobSetupOrUsers(std::int16_t id, std::uint32_t medium);
    void JobDelete(std::uint32_t medium);
    void JobRemove(std::uint32_t medium);

private:
    int DispatchMediaJobs(std::int16_t id);
    // The region is left (the memory stops).
    void LeaveMediaJobs();
    // The ready file system of external medium 1 or 2, else null.
    CFileSystem* ExtMedium(std::uint32_t medium) const;
    void SendJobDone();
    // Deletes the medium's families and every CSV file of its data folder.
    void DeleteMediumRecords(CFileSystem& medium);
    void StartMediumCopy(CFileSystem& medium, bool range);
    void AnswerRemoval(std::uint32_t medium, bool notRemoved);
    void StartRemovalWait();
    void StopRemovalWait();
    void StoreGroupRecord(std::uint64_t time, std::uint8_t status, std::uint16_t group,
                          const TGroupRecordValues* values, const TSampleBlock* samples);
    void AppendGroupEntry(int16_t channel, const TValueTriple& triple);
    void AppendFastEntry(int16_t channel, std::uint16_t slot, const TSampleBlock& samples);
    void HandOverStep(std::uint32_t family);
    // Every complete block of the family that waits in its ring goes to the
    // family's files while the internal medium is ready.
    void HandOverWaitingBlocks(std::uint32_t family);
    // The same for every family, once a configuration is in force.
    void HandOverEveryWaitingBlock();
    bool AppendAnalysisEntries(CDataBlock& data, CDataBlock& ring, const std::uint8_t* result);
    // True when the newest record of the ring is an analysis record of `tag`;
    // `head` then holds its period.
    bool NewestAnalysisHead(const CDataBlock& ring, std::uint8_t tag, TAnalysisHead& head) const;
    void StampOpenBlocks();
    bool HandOverBlock(std::uint32_t family);
    void GiveSnapshot(std::uint32_t family);
    // What a complete block is filed under: its own snapshot (the family
    // holds it now), none yet (it waits), or none any more (it is left out).
    enum class SnapshotOfBlock { kFile, kWait, kGone };
    SnapshotOfBlock GiveSnapshotOfBlock(std::uint32_t family, std::uint16_t number);
    // The running number and the numbers of every block the rings hold.
    std::vector<std::uint16_t> SnapshotNumbersInRings() const;
    // The numbers of the family's blocks from its oldest waiting one to its open one.
    std::vector<std::uint16_t> WaitingNumbers(std::uint32_t family) const;
    // Whether a file of the family holds a block behind its snapshot.
    static bool HoldsBlocks(const CFileType& family);

    void InitCore();
    void CreateFileSystems(const vt::params::ModuleFormat* format, std::uint8_t ownerFlag,
                           const TMediaOptions& options);
    void SendToSelf(RtEvent* event);
    static void SendTo(RtReactive* receiver, RtEvent* event);
    int DispatchRecording(std::int16_t id);
    void SendStoredValues(std::uint64_t time, std::uint8_t status, std::uint16_t group,
                          const TGroupRecordValues* values, const TSampleBlock* samples);
    int DispatchSearch(std::int16_t id);
    // The read block's next block in the direction (see SeekRecords); false
    // when there is none. mask: the group mask of the wanted records (0 any);
    // changed: null reads without configuration test.
    std::uint64_t OlderBound(std::uint16_t reader, std::uint16_t store) const;
    bool FetchBlock(std::uint16_t reader, std::uint16_t store, std::int16_t direction, std::uint64_t time,
                    std::uint16_t cfg, std::uint8_t* changed, std::uint32_t mask);
    // The first block of a newer read from `time`: the recorded files, else the open block.
    void StartNewerRead(std::uint16_t reader, std::uint16_t store, std::uint64_t time, std::uint16_t cfg,
                        std::uint8_t* changed, std::uint32_t mask);
    void StartOlderRead(std::uint16_t reader, std::uint16_t store);
    std::uint8_t* ReadBuffer(std::uint32_t family, std::uint32_t reader) const;
    // Steps through the blocks from where the store's read block stands until
    // `take` accepts a record; the DST-only filter passes over whole blocks.
    template <class Take>
    bool SeekBlocks(std::uint16_t reader, std::uint16_t store, std::int16_t direction, std::uint64_t time,
                    std::uint8_t dstOnly, std::uint16_t cfg, std::uint8_t* changed, std::uint32_t mask, Take take);
    void FillValues(std::uint32_t maximum);
    void TakeValueRecord(std::uint8_t tag);
    void AnswerValues(RtEvent* noResult);
    void AnswerAnalysis(RtReactive* requester, bool found, std::uint8_t header, std::uint32_t number,
                        std::uint64_t foundTime, const TAnalysisResult& result, const TAnalysisResultTexts& texts,
                        std::uint8_t changed);

    // The memory's lock (its thread's recursive guard).
    RtProtected* Lock() const { return const_cast<CMemory*>(this)->RtThread::GetGuard(); }

    // A record queued before a deletion of its kind is dropped: the deletion
    // stops the memory by an event of its own, queued behind every record
    // sent before it; until that stop is taken, the records of the deleted
    // kind that come first are not written into the emptied ring. A record's
    // kind is the ring it belongs to: group and fast records 0, event-log
    // entries 1, analysis k 2 + k (-1: no recording event). Under the
    // memory's lock.
    static std::int32_t RecordKind(const RtEvent& event);
    bool DropsQueuedRecord(std::int32_t kind);
    void TakeStop(const RtEvent* stop);

    std::uint32_t rootState = kNoState, recordingState = 0;
    // The deletions' stops not yet taken, in queue order (under the memory's
    // lock), with the kind each deletes; each is known by its event, which
    // lives until it is taken.
    struct TDeletionStop {
        const RtEvent* stop;
        std::uint16_t kind;
    };
    std::deque<TDeletionStop> deletionStops;
    std::atomic<std::uint32_t> jobState{0};
    std::atomic<std::uint32_t> currentExtMedium{1};
    std::uint8_t jobMessageFlag = 1;
    std::unique_ptr<std::uint8_t[]> heapVar;
    std::uint8_t* pVar = nullptr;
    std::unique_ptr<CConfigBlock> configBlock;
    std::unique_ptr<CFlash> cFlash;
    struct TFlashArea {
        std::uint32_t base = 0, end = 0, size = 0;
    };
    std::array<TFlashArea, 4> flashArea{};
    std::array<std::unique_ptr<CDataBlock>, kFamilies> writeRing;
    std::array<CFileType*, kFamilies> internalFamily{};
    CFileSystem* internalFileSystem = nullptr;
    ClockFn clockFn = nullptr;
    // Set while the running number has to be taken from the stored snapshot
    // because the data ring held no block to tell it.
    bool numberFromSnapshot = false;
    // The snapshots of the configurations whose blocks the rings hold (kept
    // over a restart): a block goes to a file of the snapshot it was recorded
    // under, also when blocks of older configurations waited in its ring (the
    // medium was not ready or full) or the program ended before the block was
    // complete.
    std::unique_ptr<CRecentSnapshots> recentSnapshots;

    std::array<CFileSystem*, kMedia> fileSystem{};
    bool ownsFileSystems = false;
    bool registered = false;  // event-log receiver and media table
    std::array<std::unique_ptr<CDataBlock>, kFamilies * kReaders> readBlock;
    std::unique_ptr<std::uint8_t[]> readBuffers;  // a 4096-byte image per read block
    std::array<bool, kFamilies * kReaders> openBlockCopy{};
    std::unique_ptr<UserManagementSource> userSource;
    CStorageCalculator* itsCStorageCalculator = nullptr;
    std::atomic<std::uint32_t> storageSettingsWord{0};
    // Set while a service readout of the family has been started by the
    // reader of that slot and not committed: each reader has its own, so one
    // reader's commit never ends another's readout. Row = slot.
    std::array<std::array<std::atomic<std::uint8_t>, kFamilies>, kReaders> rawReadoutOpen{};
    std::uint16_t historyGroup = 0;

    // Search state. Each kind keeps its own direction, from and limit time,
    // so one kind's request never turns another kind's running search.
    struct TValueSearch {
        std::uint16_t group = 0;
        std::uint8_t end = 1;
        std::uint16_t step = 1, counter = 1;
        std::int16_t direction = -1;
        std::uint64_t lastTime = 0;  // record time of the last value found
        std::uint8_t lastDst = 0;
        TSampleBuffer* buffer = nullptr;  // the requester's, during one handler run
        std::uint8_t changed = 0;
        std::uint16_t cfg = 0;
        // The live chart's span (GetData only) and the time it reaches back
        // to from the group's newest record: nothing older is read.
        std::uint32_t span = 0;
        std::uint64_t notBefore = 0;
    } valueSearch;
    struct TKindSearch {
        std::uint16_t kind = 0;  // event kind, or the analysis store 2 to 5
        std::uint8_t end = 1;
        std::int16_t direction = -1;
        std::uint64_t from = 0, limit = 0;
    } eventSearch, analysisSearch;
};

}  // namespace vt::storage
