#pragma once
// A recording file family: the recorded files of one kind on one medium. It
// names them, keeps their list as a ring ordered from the oldest to the
// newest, appends blocks to the newest file, starts a new file when the
// configuration, the daylight-saving flag or the size calls for it, deletes
// the oldest file to make room, and keeps its readout slots, copy positions
// and (internal families) a mirror of the current file in a persistent block.
//
// Threads: the memory thread writes and reads, the file system threads scan,
// delete and copy. Each family has its own recursive mutex over its list,
// persistent block and writers; a family never takes another ordinary
// family's lock while it holds its own, and the logging family's lock is
// always taken last (families trace while they hold their own).

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "firmware/storage/IConfigFamily.hpp"
#include "firmware/storage/TFamilyVar.hpp"
#include "firmware/storage/detail/BlockWalk.hpp"

namespace vt::storage {

class CFileSystem;

// One file of the list.
struct TFileEntry {
    char name[260];
    std::uint32_t size;          // bytes of the file as the family knows them
    std::uint64_t firstTime;     // seconds of the first record, 0 not yet known
    std::uint64_t lastTime;      // seconds of the newest data, 0 not yet known
    std::uint16_t configNumber;  // number of the snapshot at the file's start
    std::uint32_t configLength;  // bytes of that snapshot, 0 not yet known
    std::uint8_t statusFlag;     // 1: the file holds daylight-saving-time blocks
    std::int32_t handle;         // the writer's open file, -1 closed
    // What the start-up scan found of an internal block file's snapshot:
    // kSnapshotIntact; kSnapshotHeadDamaged, its marker or length field
    // damaged and the rest checks out (readers of the snapshot get its head
    // as it was written); kSnapshotDamaged (its blocks are read, the
    // snapshot is handed to nobody).
    std::uint8_t snapshotState;
    // Set by the start-up scan when the file's last block is whole, with a
    // damaged trailer: the file's whole length, that block's last time, its
    // number and start time (taken unless the file is the newest or the ring
    // filed the block again); 0 otherwise.
    std::uint32_t wholeSize;
    std::uint64_t wholeLastTime;
    std::uint16_t wholeNumber;
    std::uint64_t wholeStartTime;
    // The number and start time of the first complete block that the
    // start-up scan found in an internal block file (0 and 0: none).
    std::uint16_t firstBlockNumber;
    std::uint64_t firstBlockStartTime;
};
inline constexpr std::uint8_t kSnapshotIntact = 0, kSnapshotHeadDamaged = 1, kSnapshotDamaged = 2;

// What became of a block handed to AddDataToFile.
enum class AddResult {
    kWritten,     // the whole block is in the file
    kDropped,     // rotation off and the list or medium full: not stored by rule
    kNotWritten,  // not enabled, no folder, no file, a short write: hand it over again
};

class CFileType : public IConfigFamily {
public:
    static constexpr std::uint32_t kDataFamily = 0, kEventFamily = 1, kFirstAnalysisFamily = 2, kFirstCsvFamily = 6,
                                   kLastCsvFamily = 20, kLogFamily = 21;
    static constexpr std::uint32_t kMaxConfigLength = 13584;
    static constexpr std::uint32_t kMinSnapshotLength = 6;
    static constexpr std::uint32_t kCsvCacheSize = 100000;
    static constexpr std::uint32_t kPersistentKeyBase = 0x10060000;
    static constexpr std::uint32_t kNamedSlot = 5;  // the named readout uses reader 5's slot

    // cacheMode 1 keeps a persistent cache of cacheSize bytes.
    CFileType(std::uint32_t medium, std::int32_t family, std::uint8_t tag, std::uint32_t cacheSize,
              std::uint32_t cacheMode);
    ~CFileType() override;
    CFileType(const CFileType&) = delete;
    CFileType& operator=(const CFileType&) = delete;

    // Construction and settings (file system thread).
    std::uint8_t CreateFileList(std::uint32_t files, std::uint32_t fileSize, std::uint16_t share);
    void CalcFamilySizes(std::uint32_t capacity);
    void SetRotation(std::uint32_t value);
    std::uint8_t SetDirectory(const char* folder, std::uint8_t check);
    void SetDeviceId(const char* text);
    void LinkFileSystem(CFileSystem* fileSystem);
    void UnlinkFileSystem();
    bool IsCSVFamily() const { return csvFamily; }
    void SetEnabled(bool on);
    bool IsEnabled() const;

    // For readers of a listed file's snapshot bytes read from `offset`: the
    // head as it was written in place of a damaged one (kSnapshotHeadDamaged).
    static void RestoreHead(const TFileEntry& entry, std::uint32_t offset, std::uint8_t* bytes, std::uint32_t n);

    // The list (scan of the file system).
    void InitFileList();
    std::uint8_t AddToFileList(const TFileEntry& entry);
    // 1 the file belongs to the family (entry completed), 0 it does not, -1 it
    // carries another device's identifier (CSV family: no current CSV file).
    std::int32_t ParseFileName(TFileEntry& entry);
    // After the scan: an older file's whole last block with a damaged
    // trailer is taken into the file and named; the list goes back to the
    // ring positions it had (the oldest file at the remembered ring index
    // when that fits).
    void FinishScan();
    // False for an internal block file that holds no complete block (its
    // first time is then taken from its name). Otherwise the entry's size is
    // cut to its last complete block; damaged blocks before it are passed
    // over and the file is named in the error log (once while it is there).
    // A whole last block with a damaged trailer is left to FinishScan.
    bool CheckBlockFile(TFileEntry& entry);
    // No listed file started after `time`.
    bool IsNewerThanListed(std::uint64_t time) const;
    void CloseAllFiles();
    std::uint8_t DeleteOldestFile();
    // Deletes every file; the medium's figures are refreshed once at the end.
    void DeleteAllFiles();
    void ForceNewFile();

    // Writing (memory thread).
    AddResult AddDataToFile(const std::uint8_t* block, std::uint32_t length, std::uint8_t force);
    std::uint8_t SetActualConfig(std::uint16_t number, const std::uint8_t* snapshot, std::uint32_t length);
    int GetActualConfig(std::uint8_t* target, std::uint32_t& length, std::uint16_t& number) override;
    bool GetConfigByNumber(std::uint8_t* target, std::uint32_t& length, std::uint16_t number) override;
    // A copy of the persistent cache's used bytes (empty without a cache).
    std::vector<std::uint8_t> GetCache() const;
    // The cache's bytes when file `index` is the current file and the cache
    // holds all of it (one step, so a new file cannot come between).
    bool GetCacheOfFile(std::uint32_t index, std::vector<std::uint8_t>& bytes) const;
    bool GetCachedBlockNumber(std::uint16_t& number);
    std::uint8_t AddTextToLog(const char* text);

    // CSV writer (CSV families of an external medium; the CSV exporter). The
    // configuration image holds the family's header text (at most
    // kMaxConfigLength bytes); the caller holds Lock() while it writes there.
    std::uint8_t* GetConfigBuffer(std::uint32_t*& length, std::uint16_t*& number);
    // Collects the text in the CSV cache and writes the cache when it is full or
    // a new file starts. Written: the text is in the cache or the file.
    AddResult AddCSVToFile(const char* text, std::uint32_t length, std::uint64_t time, std::uint8_t statusFlag,
                           std::uint32_t lines);
    // Writes what the CSV cache holds and closes the file.
    AddResult CSVFlushCache();
    std::uint32_t GetCsvCacheUsed() const;

    // Copy writer (data family of an external medium; the copy job).
    void SetCopyConfig(std::uint16_t number, std::uint32_t length, const std::uint8_t* snapshot);
    void CTEPrepareFile(std::uint64_t firstTime, std::uint64_t lastTime, std::uint8_t statusFlag,
                        std::uint32_t bytesToCome);
    // `written` (when given) receives the bytes that reached the file, also
    // when a short write leaves the rest out.
    AddResult CTEAddDataToFile(const std::uint8_t* bytes, std::uint32_t length, std::uint32_t* written = nullptr);

    // Raw readout (the service interface through the memory): the blocks of
    // every file from the slot's position onward as one byte stream, without
    // the files' snapshots. A slot whose file is not listed or whose offset
    // lies beyond its file starts at the oldest readable file. While the
    // scan builds the list, no readout opens and reads, a commit keeps the
    // committed position, and a reset waits for the readout's next open.
    bool OpenRawReadout(std::uint16_t reader);
    // The scan that builds the list has ended.
    bool HasWholeList() const;
    // Fewer bytes than asked only when the newest file is exhausted.
    std::uint32_t ReadRawBytes(std::uint16_t reader, std::uint8_t* buffer, std::uint32_t wanted);
    void CommitRawPosition(std::uint16_t reader);
    void ResetRawReadout(std::uint16_t reader);
    // False while the slot has a file open; else true when a readout from
    // the slot's position would deliver bytes.
    bool HasUnreadData(std::uint16_t reader);
    // Closes the slot's file; the positions stay.
    void CancelReadout(std::uint16_t reader, std::uint8_t raw);
    // Block readout (read-back and search on the memory thread): whole blocks
    // into `buffer` (at least 4096 bytes) going back from or forward to time
    // t (0: any), only blocks holding records of a group in groupMask (0:
    // any). A block whose header, length or trailer disagree is passed over
    // as the scan passes it over. With `changed`, a file of another configuration
    // number than `number` stops the read with changed 1.
    bool SetSearchToData(std::uint16_t reader, std::uint64_t time, std::uint16_t number, std::uint8_t* changed,
                         bool newer);
    // notBefore (not 0): a block whose data ended before that time ends the
    // walk (nothing older is read).
    bool ReadOlderDB(std::uint16_t reader, std::uint8_t* buffer, std::uint32_t& length, std::uint16_t number,
                     std::uint8_t* changed, std::uint64_t time, std::uint32_t groupMask, std::uint64_t notBefore = 0);
    bool ReadNewerDB(std::uint16_t reader, std::uint8_t* buffer, std::uint32_t& length, std::uint16_t number,
                     std::uint8_t* changed, std::uint64_t time, std::uint32_t groupMask);
    // SetSearchToData in that direction first: nothing is read when it fails
    // or reports another configuration.
    bool ReadOlderDBAt(std::uint16_t reader, std::uint8_t* buffer, std::uint32_t& length, std::uint16_t number,
                       std::uint8_t* changed, std::uint64_t time, std::uint32_t groupMask) {
        return ReadDBAt(false, reader, buffer, length, number, changed, time, groupMask);
    }
    bool ReadNewerDBAt(std::uint16_t reader, std::uint8_t* buffer, std::uint32_t& length, std::uint16_t number,
                       std::uint8_t* changed, std::uint64_t time, std::uint32_t groupMask) {
        return ReadDBAt(true, reader, buffer, length, number, changed, time, groupMask);
    }

    // Configuration readout: the snapshot at the start of the oldest file of
    // that configuration number.
    bool OpenConfigReadout(std::uint16_t reader, std::uint16_t number);
    std::uint32_t ReadConfigBytes(std::uint16_t reader, std::uint8_t* buffer, std::uint32_t wanted);

    // Named readout (slot 5's storage; the file system's StartReadout): the
    // listed file of that name only. The current file of an internal family is
    // read from the cache and gets no handle (-1); IsNamedReadoutOpen tells
    // whether a readout is open either way.
    std::int32_t OpenNamedReadout(const char* name);
    // The next bytes: 0 at the file's end or without an open readout, -1 when
    // the read failed (more is then false too).
    std::int32_t ReadNamedReadout(std::uint8_t* buffer, std::uint32_t count, bool& more);
    void CloseNamedReadout();
    std::int32_t GetNamedReadoutHandle() const;
    bool IsNamedReadoutOpen() const;
    // The open readout goes on at a byte position of its file; false without
    // one or beyond the file's end.
    bool SeekNamedReadout(std::uint32_t position);
    // A trace line of a family of medium `medium` (0 "A:", 1 "B:", 2 "C:"):
    // label, message, value by kind (0 none, 1 u32, 2 text, 3 u16) and CR LF.
    void WriteTraceLine(const char* message, std::uint32_t family, std::uint32_t medium, std::uint32_t kind,
                        std::uint32_t number, const char* text);

    // Used by the readouts and the file system. CreateNewFile: 1 a new empty
    // current file, 0 none, 2 the name is a listed file's (the writer goes on in
    // the current file; an unlisted file of the name is removed first),
    // kNoRoom the internal medium is full beyond what deleting the family's
    // files frees (nothing deleted; the writer stores nothing).
    static constexpr std::uint8_t kNoRoom = 3;
    std::uint8_t CreateNewFile(std::uint64_t time, std::uint8_t statusFlag);
    std::uint8_t BuildFileName(TFileEntry& entry, std::uint64_t time, std::uint8_t statusFlag) const;
    std::uint8_t ReadFileInfo(TFileEntry& entry);
    std::uint32_t GetConfigLength(TFileEntry& entry);
    std::uint32_t GetOldestReadable() const;
    std::uint32_t NextIndex(std::uint32_t index) const;
    std::uint32_t PrevIndex(std::uint32_t index) const;
    void ClearEntry(std::uint32_t index);
    std::int32_t FindFileByName(const char* name) const;

    // Readout slots and copy positions that writing and deleting move.
    void CloseReadoutsOnFile(std::uint32_t index);
    void AdvanceReadoutsFromFile(std::uint32_t index);
    void ResetCopyPosition(std::uint32_t medium);
    void AdvanceCopyPositions(std::uint32_t index);
    void CheckCopyPosition(std::uint32_t medium);
    // The copy job's position for medium 1 or 2: the range's while that
    // medium's range is active, else the medium's copy position.
    void GetCopyPosition(std::uint32_t medium, std::uint32_t& index, std::uint32_t& offset);
    // The copy reached offset in the file at index. The position passes the
    // file only when it is no longer current and offset reached the size the
    // list holds for it now (a file that grew and closed while it was read
    // keeps the position at what was copied): false when it stays in such a file.
    bool SetCopyPosition(std::uint32_t medium, std::uint32_t index, std::uint32_t offset);
    // The copy passes over the file at index (it cannot be read); a current
    // file is passed up to its listed end.
    void SkipCopyFile(std::uint32_t medium, std::uint32_t index);
    // The position stays in that file at that offset (a copy the target cut short).
    void KeepCopyPosition(std::uint32_t medium, std::uint32_t index, std::uint32_t offset);
    // Selects the files holding the period from..to for medium's range job.
    bool SetCopyRange(std::uint32_t medium, std::uint64_t from, std::uint64_t to);
    // Ends the range of the medium's job (its job has ended).
    void ClearCopyRange(std::uint32_t medium);
    std::uint32_t GetRangeSize();
    bool IsBeyondRange(std::uint32_t index) const;

    // Figures of the list (a consistent copy under the family's lock).
    std::uint32_t GetFileCount() const;
    std::uint32_t GetMaxFiles() const { return files; }
    std::uint32_t GetFileSizeLimit() const;
    std::uint32_t GetBudget() const;
    std::uint32_t GetShare() const;
    std::int32_t GetRemainingBudget() const;
    std::uint32_t GetOldestIndex() const;
    std::uint32_t GetCurrentIndex() const;
    bool GetEntry(std::uint32_t index, TFileEntry& entry) const;
    std::uint16_t GetConfigNumber() const;
    bool HasConfig() const;
    std::uint32_t GetConfigLengthOfFamily() const;
    std::uint32_t GetFamilyNumber() const { return familyNumber; }
    std::uint32_t GetMedium() const { return medium; }
    const char* GetDirectory() const { return folder; }
    // The persistent block (tests and the readouts).
    TFamilyVar* GetVar() { return var; }
    std::uint8_t* GetCacheBytes() { return cacheBytes; }
    bool IsPersistent() const { return persistentBlock; }
    // The current file is larger than the cache (readers read it from the medium).
    bool IsCurrentBeyondCache() const;
    std::recursive_mutex& Lock() const { return mutex; }

    // The name of the label of a family's trace line ("???? " for others).
    static const char* TraceLabel(std::uint32_t family);

private:
    void Trace(const char* message) const;
    void TraceU32(const char* message, std::uint32_t value) const;
    void TraceText(const char* message, const char* text) const;
    bool IsBlockFamily() const { return !csvFamily && familyNumber != kLogFamily; }
    // The bytes of every listed file.
    std::uint64_t ListedBytes() const;
    bool IsFull() const { return count >= files; }
    bool MediumFull() const;
    bool CheckFolder(const char* writer);
    void MeasureNameLayout();
    void AppendToCache(const std::uint8_t* bytes, std::uint32_t length);
    // Moves the copy position past the file at index (to offset in a current file).
    void MoveCopyPosition(std::uint32_t medium, std::uint32_t index, std::uint32_t offset);
    void StoreCopyPosition(TCopyPosition& position, std::uint32_t index, std::uint32_t offset);
    void StepCopyPosition(TCopyPosition& position, std::uint32_t index);
    void EmptyCache();
    // Adds written bytes to the medium's and the entry's figures.
    void CountWritten(TFileEntry& entry, std::uint32_t written);
    // Writes the snapshot at the start of a new current file.
    bool WriteSnapshot(TFileEntry& entry, const char* message);
    // Opens the current file for appending when it is closed (writer: trace names).
    bool OpenCurrentForAppend(const char* openTrace, const char* failedTrace, const char* openedTrace);
    // Writes the CSV cache into the current file (a new one when needed).
    bool WriteCsvCache(const char* writer, std::uint64_t time, std::uint8_t statusFlag);
    // Appends the block to the current file: 1 written, 0 a short write or no
    // file, -1 the file's end differs from the list's size.
    int AppendBlock(const std::uint8_t* block, std::uint32_t length);
    void SetOldest(std::uint32_t index);
    // DeleteOldestFile; refresh: re-read the medium's figures afterwards.
    bool DeleteOldest(bool refresh);
    void RemoveStrayFile(const char* name);
    std::uint64_t LoadU64Field(const std::uint32_t (&word)[2]) const;
    // What a walk over the blocks of a file found.
    struct TBlocksFound {
        std::uint32_t end = 0;                      // the end of the last complete block; 0 when there is none
        std::uint64_t firstTime = 0, lastTime = 0;  // of the complete blocks
        std::uint32_t damaged = 0;                  // blocks passed over before `end`
        std::uint16_t firstNumber = 0;              // of the first complete block
        // Behind `end` (or in place of a first complete block), one block
        // whose used length reaches the file's end and whose trailer is
        // damaged: the file's end, that block's last time, number and start
        // time (0: none).
        std::uint32_t wholeEnd = 0;
        std::uint64_t wholeLastTime = 0;
        std::uint16_t wholeNumber = 0;
        std::uint64_t wholeStartTime = 0;
    };
    TBlocksFound WalkBlocks(const detail::BlockWalk& walk, std::uint32_t from, std::uint32_t fileSize);
    // Names the damage of an internal file in the error log once while the
    // file is there (the file system keeps what was named).
    void NameDamage(const char* name, std::uint32_t kinds);
    // Every file but the newest whose last block is whole with a damaged
    // trailer ends at the file's end (the newest one's is a torn write) and
    // is named, unless the next file begins with that block (the ring filed
    // it again when the file was the newest); before the list goes back to
    // its ring positions.
    void TakeWholeLastBlocks();
    // The entry keeps what a walk found of the file's whole last block.
    static void KeepWholeLastBlock(TFileEntry& entry, const TBlocksFound& blocks);
    // The snapshot at the front of an internal block file, as the scan finds it.
    struct TSnapshotPlace {
        std::uint32_t end = 0;  // where the blocks begin; 0 when no end and no block was found
        std::uint16_t number = 0;
        bool markerIntact = false;    // it begins with FE 01
        bool lengthFits = false;      // its length field gives its end
        bool headRestorable = false;  // found by its trailer, and only its head is damaged
    };
    TSnapshotPlace LocateSnapshot(const detail::BlockWalk::ReadAt& readAt, const detail::BlockWalk& walk,
                                  std::uint32_t fileSize) const;
    // The configuration number of the file's name.
    std::uint16_t NumberOfName(const TFileEntry& entry) const;

    // The last time of the block that ends the open file of `size` bytes
    // (its trailer confirms it); 0 when it does not end with one.
    std::uint64_t LastTimeOfFile(std::int32_t handle, std::uint32_t size);

    // The list index is one of the listed files.
    bool IsListed(std::uint32_t index) const;
    // Reads n bytes of listed file `index` at `offset` for the slot: the
    // current file from the cache while it holds it, else through the
    // slot's handle (opened on the file when it has none). -1 on failure.
    std::int32_t ReadForSlot(TReadoutSlot& slot, std::uint32_t index, std::uint32_t offset, std::uint8_t* buffer,
                             std::uint32_t n);
    void CloseSlot(TReadoutSlot& slot);
    bool ReadDBAt(bool newer, std::uint16_t reader, std::uint8_t* buffer, std::uint32_t& length, std::uint16_t number,
                  std::uint8_t* changed, std::uint64_t time, std::uint32_t groupMask);
    // The reader's slot when it stands in a listed file; null otherwise
    // (traced, length 0 either way).
    TReadoutSlot* BlockSlot(const char* trace, std::uint16_t reader, const std::uint8_t* buffer, std::uint32_t& length);
    static void StoreSlotPosition(TReadoutSlot& slot, std::uint32_t index, std::uint32_t offset);
    // The blocks of the slot's block file, told apart as the scan does.
    detail::BlockWalk SlotWalk(TReadoutSlot& slot);
    // The block's bytes behind its header, read behind the header in `buffer`.
    bool ReadBlockRest(TReadoutSlot& slot, std::uint32_t blockStart, std::uint32_t used, std::uint8_t* buffer);
    // Moves the slot's block (or raw) position to the next older or newer
    // file: its last block's trailer, or its data start.
    bool CloseFileAndOpenNext(TReadoutSlot& slot, bool newer, bool raw, std::uint16_t number, std::uint8_t* changed);
    // The bytes of listed file `index`: the current file's grow while it is read.
    std::uint32_t SizeOf(std::uint32_t index) const;

    mutable std::recursive_mutex mutex;

    // The list is whole: the scan that builds it (InitFileList to
    // FinishScan) has ended. Until then the raw and configuration readouts
    // give nothing and move no slot's committed position: the list holds
    // only the files checked so far, at indices that the scan's end moves
    // to their ring positions.
    bool listed = false;
    // What a slot's raw readout goes on from: kStale, a raw position from
    // before the list was built (the persistent block's, or an older list's);
    // kResetAsked, a reset asked for while the list was being built, done
    // when the readout opens; kPositioned, a position on the whole list.
    enum class RawState : std::uint8_t { kStale, kResetAsked, kPositioned };
    std::array<RawState, TFamilyVar::kSlots> rawState{};

    std::vector<TFileEntry> list;
    std::uint32_t count = 0;
    std::uint32_t current = 0;
    std::uint32_t oldest = 0;
    std::uint32_t nameLength = 0, idPosition = 0, configPosition = 0, datePosition = 0;
    std::uint8_t newFile = 0;
    std::uint8_t lastStatusFlag = 0;
    std::uint8_t configPresent = 0;
    std::uint16_t configNumber = 0;
    std::uint32_t configLength = 0;
    std::vector<std::uint8_t> configImage;
    std::uint32_t familyNumber;
    std::uint32_t budget = 0;
    std::uint32_t share = 0;
    std::uint32_t files = 0;
    std::uint32_t fileSizeLimit = 0;
    std::int32_t remainingBudget = 0;
    std::uint32_t rotation = 0;
    std::uint32_t medium;
    bool enabled = false;
    bool hasSizeLimit = false;
    bool hasCountLimit = false;
    bool cacheInUse = false;
    bool csvFamily = false;
    char deviceId[13] = "00000000000";
    std::uint32_t deviceIdLength = 11;
    char folder[512] = {};
    std::uint8_t folderVerified = 0;
    std::uint8_t listCreated = 0;
    std::uint8_t tag;
    bool currentBeyondCache = false;
    bool persistentBlock = false;  // the block lies in the store (else on the heap)
    TFamilyVar* var = nullptr;
    std::uint8_t* cacheBytes = nullptr;
    std::vector<std::uint32_t> heapBlock;  // when the store has no room (4-byte aligned)
    CFileSystem* fileSystem = nullptr;
    std::vector<char> csvCache;     // CSV families: the lines not yet written
    std::uint32_t bytesToCome = 0;  // copy writer: the size the rotation loop makes room for
    // Copy range of a range job (internal data family).
    std::uint32_t rangeCurrent = 0, rangeFirst = 0, rangeLast = 0, rangeOffset = 0, rangeMedium = 0;
    bool rangeActive = false;
    bool namedOpen = false;  // a named readout is open (from the medium or the cache)
};

}  // namespace vt::storage
