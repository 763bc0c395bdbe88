#pragma once
// The file system of one medium (0 internal memory, 1 SD card, 2 USB stick):
// an active object with its thread "thrCFileSystem%d" and a state chart of
// three regions (readiness, lock, handling). It owns its medium and the file
// families of that medium, gives them and the rest of the storage file
// access on the medium, keeps the medium's space figures and "full" state,
// recognises an inserted external medium, notices its removal and sorts the
// files of the medium's folders into the families.
//
// Threads: its own thread runs the chart and the polls; the memory thread
// writes through the internal families and calls the accessors; the storage
// manager's thread recognises the internal medium at start-up. The flags are
// atomics; the four space figures lie under a leaf mutex taken last.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "firmware/core/IFileFunctions.hpp"
#include "firmware/core/IFileSystem.hpp"
#include "firmware/core/I_HAL_Media.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/storage/CFileType.hpp"
#include "firmware/storage/CNamedDamage.hpp"
#include "firmware/storage/IDataFamilySpace.hpp"
#include "firmware/storage/TStorageSettings.hpp"
#include "framework/rtthread.hpp"

class CMediaBaseFkts;
class IMemory;

namespace vt::storage {

class CCSV;

class CFileSystem : public RtThread, public IFileSystem, public IFileFunctions, public IDataFamilySpace {
public:
    using Handle = IFileFunctions::Handle;

    // Regions of the chart.
    enum Readiness : std::uint32_t { kNotReady = 1, kReady, kReadyForSave };
    enum LockState : std::uint32_t { kUnlocked = 1, kLocked };
    enum Handling : std::uint32_t {
        kIdle = 1,
        kInternalMedium,
        kWaitRecognition,
        kRecognising,
        kRecognitionFailed,
        kMediumPresent,
        kCopying,
    };
    // Timeout ids.
    static constexpr std::uint16_t kReadyTimeout = 1, kLockTimeout = 2, kFailedPoll = 3, kPresencePoll = 4,
                                   kInsertionPoll = 5, kFinishDelay = 6;
    static constexpr std::uint32_t kReadyForSaveMs = 300000, kLockMs = 30000, kPollMs = 500;
    // The USB stick's update message comes this long after its job's end.
    static constexpr std::uint32_t kFinishDelayMs = 5000;
    // Kinds of the job the memory runs on the medium (FinishJob follows them).
    static constexpr std::uint32_t kJobUpdate = 0, kJobSave = 1, kJobRemove = 2;
    static constexpr std::uint32_t kFullThreshold = 16777216;  // at most; a tenth of a smaller medium
    static constexpr std::uint32_t kMedia = 3;
    static constexpr std::uint32_t kAnalyses = 4, kCsvGroups = 10;
    static constexpr std::uint32_t kUnclaimed = 22;  // ClassifyFile: no family
    static constexpr std::uint32_t kCopyChunk = 500000;
    // Rounds without progress on a closed file before the copy passes it over.
    static constexpr std::uint32_t kCopyRetries = 3;
    static constexpr std::size_t kProgressTextSize = 60;

    // format: the setup module's format block (the display and event-log
    // languages, the CSV's decimal sign and patterns), kept by the caller.
    // medium: the medium object to own (tests inject one); null creates the
    // PC's medium.
    CFileSystem(const vt::params::ModuleFormat* format, std::uint32_t mediumIndex, std::uint8_t ownerFlag,
                const char* threadName, CMediaBaseFkts* medium = nullptr);
    // Runs after the thread has ended (operator delete of an active object);
    // deletes the families, the exporter and the medium.
    ~CFileSystem() override;

    // IFileSystem (and the boot loader's file functions).
    std::int32_t CloseFile(Handle handle) override;
    bool DeleteFile(const char* name, const char* folder) override;
    bool FileExists(const char* name, const char* folder) override;
    std::uint32_t GetFileSize(const char* name, const char* folder) override;
    Handle OpenFile(const char* name, const char* mode, const char* folder) override;
    std::int32_t ReadFile(Handle handle, void* buffer, std::uint32_t count) override;
    std::int32_t ReservedFileOpA() override { return 0; }
    std::uint32_t SeekFile(Handle handle, std::int32_t offset, std::uint32_t origin) override;
    std::int32_t ReservedFileOpB(const char* name, std::uint32_t second, const char* folder) override;
    std::uint32_t WriteFile(Handle handle, const void* buffer, std::uint32_t count) override;
    // "commands.cfg" in the internal medium's root ("A:/") with the second
    // service code of "VarentideM.ini"; true when all of its 24 bytes were written.
    bool WriteCommandFile() override;
    const char* GetRecDataPath() override { return recDataPath; }
    void NoOperation() override {}
    std::uint32_t GetMaxDataFiles() override;
    bool GetNextDataFileName(char* name, bool first, std::uint32_t* size) override;
    bool UpdateSpace() override;
    bool GetSpace(std::uint32_t* total, std::uint32_t* freeBytes, std::uint32_t* used,
                  std::uint32_t* reserved) override;
    const char* GetMediumPath() override { return mediumPath; }
    std::int32_t GetUsedPercent() override;
    bool IsFull() override { return full.load(); }
    bool IsLocked() override { return locked.load(); }
    void SetLocked(bool value) override { locked.store(value); }
    bool AppendLogText(const char* text) override;
    std::uint32_t GetInfo(std::uint32_t kind, std::uint32_t index) override;
    bool IsReady() override;
    bool RpdFilePresent(bool set, bool value) override;
    bool IsReadoutActive() override;
    void CancelReadout() override;
    std::int32_t StartReadout(const char* name) override;
    std::int32_t ReadoutNext(void* buffer, std::uint32_t count, bool* more) override;
    bool SeekReadout(std::uint32_t position) override;
    std::uint64_t GetStoredTimeRange(std::uint32_t which) override;
    // Writes and reads back a test file in the medium's root: the usable bytes
    // when it passed, 1 when it failed (or recognition failed), 0 not ready.
    std::uint32_t TestWrite() override;
    bool IdsFilePresent(bool set, bool value) override;
    void AddUsedBytes(std::int64_t count) override;

    // Reactive part.
    void EnterDefaultState() override;
    int DispatchEvent(std::int16_t eventId) override;
    bool StartBehaviour() override;

    // The families.
    CFileType* GetDataFile() const { return dataFile; }
    CFileType* GetEventFile() const { return eventFile; }
    CFileType* GetAnalysisFile(std::uint32_t i) const { return i < kAnalyses ? analysisFile[i] : nullptr; }
    CFileType* GetCsvEventFile() const { return csvEventFile; }
    CFileType* GetCsvAnalysisFile(std::uint32_t i) const { return i < kAnalyses ? csvAnalysisFile[i] : nullptr; }
    CFileType* GetCsvGroupFile(std::uint32_t i) const { return i < kCsvGroups ? csvGroupFile[i] : nullptr; }
    CFileType* GetLogFile() const { return logFile; }
    // What the error log has named of the internal medium's recorded data
    // (null on the external media).
    CNamedDamage* GetNamedDamage() const { return namedDamage.get(); }
    // The memory's file system i (the families reach the SD card's through it).
    IFileSystem* GetFileSystem(std::uint32_t i);
    std::uint32_t GetUsableCapacity();
    std::uint32_t GetDataConfigLength() override;
    std::uint32_t GetDataFamilySpace() override;
    bool GetFamilyBlockNumber(std::uint32_t family, std::uint16_t& number);
    bool IsMediumReady() const { return ready.load(); }
    bool IsReadyForSave() const { return readyForSave.load(); }
    bool CreateDir(const char* path);
    bool DirExists(const char* path);
    bool FindFile(TFindContext* context, TFindEntry* entry, std::uint16_t mode, const char* folder);
    void RefreshSpace();
    // A family could not make room for a new file by deleting its own files:
    // one error-log line until the medium is no longer full.
    void ReportNoRoom();
    void SetBusy(bool value);
    void SetLed(bool on);
    void ResetRecognitionDelay();
    void SetDeviceId(const char* text);
    void SetRotation(std::uint32_t value);
    std::uint32_t GetRotation() const { return rotation.load(); }
    // External media: the settings go to the CSV exporter; MEM_MODE is the rotation.
    void ApplyStorageSettings(const TStorageSettings& settings);
    // The families trace through the system's log family (once the internal
    // memory's service folder exists at its scan); nothing otherwise.
    static void LogLine(const char* message, std::uint32_t family, std::uint32_t medium, std::uint32_t kind,
                        std::uint32_t number, const char* text);
    static bool IsTracing();

    // The copy job (handling state Copying) of an external medium.
    void StartCopy(bool includeNewest, bool rangeMode);
    // Every family but the log family closes its open files.
    void CloseAllFiles();
    bool HasMoreToCopy();
    void CopyFile();
    // A file the copy passes over: the error log's two lines, the trace line
    // and the skip count.
    void ReportSkippedFile(const char* why, std::uint32_t index, const char* name);
    // A damaged block the CSV export passes over: reported as a skipped file
    // is, without counting a file.
    void ReportSkippedBlock(std::uint32_t index, const char* name);
    std::uint32_t CountBytesToCopy(bool includeNewest);
    // Internal files the copy jobs of this medium passed over because they
    // could not be opened or their configuration block not read.
    std::uint32_t GetSkippedFiles() const { return copySkipped.load(); }

    // The memory's jobs on an external medium (on the memory's thread).
    void SetJobKind(std::uint32_t kind) { jobKind.store(kind); }
    std::uint32_t GetJobKind() const { return jobKind.load(); }
    // Deletes the recorded and the parameter files and rescans the medium;
    // false (nothing deleted) when the medium is not ready.
    bool ClearMedium();
    // Ends the job of the current kind: the update message (the USB stick's
    // kFinishDelayMs later on this file system's thread, the memory thread
    // never waits) and evExtMediumJobDone, or for a removal
    // evExtMediumRemoveNow and the lamp off.
    void FinishJob(bool showMessage);
    // Prepares the medium for removal: not ready, files closed.
    void Eject();
    // The last result of HasMoreToCopy of any file system (the screens' symbol).
    static bool CopyToExtMediumActive();
    // The progress line after done of total bytes in elapsedMs (rate and time
    // left as the copy job shows them).
    static void FormatCopyProgress(std::uint32_t done, std::uint32_t total, std::uint32_t remaining,
                                   std::uint32_t elapsedMs, std::uint32_t& rate, std::uint32_t& etaSeconds,
                                   char16_t (&text)[kProgressTextSize]);
    const char16_t* GetProgressText() const { return progressText; }

    // Recognition and removal (the chart; the storage manager for the internal medium).
    bool CheckInserted();
    bool CheckRemoved();
    bool RecogniseContent();
    bool ScanFolder(const char* pattern, const char* folder, std::uint32_t group);
    std::uint32_t ClassifyFile(TFileEntry& entry);
    void SetFamiliesReady(bool on);

    // Associations.
    IMemory* GetItsCMemory() const { return itsCMemory; }
    void StoreItsCMemory(IMemory* memory) { itsCMemory = memory; }
    void SetItsCMemory(IMemory* memory) { itsCMemory = memory; }
    CMediaBaseFkts* GetItsI_HAL_Media() const { return itsI_HAL_Media; }
    CCSV* GetItsCCSV() const { return itsCCSV; }
    void StoreItsCCSV(CCSV* exporter) { itsCCSV = exporter; }
    // Clears the back link of the exporter held before.
    void SetItsCCSV(CCSV* exporter);

    std::uint32_t GetMediumIndex() const { return mediumIndex; }
    // The chart's state of a region (tests and the readers of the state).
    std::uint32_t GetReadiness() const { return readiness.load(); }
    std::uint32_t GetLockState() const { return lockState.load(); }
    std::uint32_t GetHandling() const { return handling.load(); }
    // The four space figures: usable, free, used, reserved.
    void GetFigures(std::uint32_t figures[4]) const;

private:
    void CreateFamilies();
    template <class Fn>
    void ForEachFamily(Fn fn, bool withLog) const;
    bool TestMedium();
    void ReportAccessError();
    // A display message (kind, flags, seconds) or an event-log entry of type 7.
    void PostMediumText(std::uint16_t textId, bool display, const char16_t* code, std::uint32_t flags,
                        std::uint32_t kind = 0, std::uint32_t seconds = 0);
    void SendToSelf(RtEvent* event);
    void SendToController(RtEvent* event);
    void StartTimeout(std::uint16_t id, std::uint32_t ms);
    void StopTimeout(std::uint16_t id);
    int DispatchHandling(std::int16_t id, std::uint16_t timeoutId);
    int DispatchLock(std::int16_t id, std::uint16_t timeoutId);
    int DispatchReadiness(std::int16_t id, std::uint16_t timeoutId);
    // Recomputes freeBytes and full under the figures' lock.
    // fromUsedBytes: the free bytes follow the counted used bytes.
    void UpdateFullLocked(bool fromUsedBytes);
    void EndCopy();
    // Drops the period the internal data family holds for this medium's job.
    void ClearCopyRange();
    // The USB stick's delayed end of an update (timeout kFinishDelay).
    void FinishDelayed();
    CFileSystem* InternalFileSystem();
    // Copy steps: the position reached in the source file; refused: the target
    // did not take all bytes.
    std::uint32_t CopyBinaryFromFile(std::uint32_t offset, const TFileEntry& entry, CFileSystem& source, Handle handle,
                                     bool& refused);
    std::uint32_t CopyBinaryFromCache(std::uint32_t offset, const TFileEntry& entry,
                                      const std::vector<std::uint8_t>& cache, bool& refused);
    std::uint32_t ExportCsvFromFile(std::uint32_t offset, std::uint32_t index, const TFileEntry& entry,
                                    CFileSystem& source, Handle handle);
    std::uint32_t ExportCsvFromCache(std::uint32_t offset, std::uint32_t index, const TFileEntry& entry,
                                     const std::vector<std::uint8_t>& cache);
    // Converts the blocks at `data` into CSV lines; a damaged block is passed
    // over and reported. The bytes taken: what stays is the start of a block
    // whose rest is still to be read (`last`: nothing more comes).
    std::uint32_t ConvertPassingDamage(const std::uint8_t* data, std::uint32_t length, bool last, std::uint32_t index,
                                       const char* name);

    char recDataPath[512] = {};
    char mediumPath[512] = {};
    char servicePath[512] = {};
    std::atomic<std::uint32_t> jobKind{kJobUpdate};
    std::atomic<std::uint32_t> copySkipped{0};
    std::vector<std::uint8_t> copyBuffer;  // allocated on the first copy and kept
    bool copyIncludeNewest = false, copyRangeMode = false;
    bool copyRefused = false;  // the target refused bytes: the job ends
    // A closed file the copy keeps returning to without getting further (its
    // disk holds less than the list): the position it stalls at and how often.
    std::uint32_t copyStallIndex = UINT32_MAX, copyStallOffset = 0, copyStalls = 0;
    // A start that came while a copy ran, with its flags (this thread only).
    bool copyPending = false, pendingIncludeNewest = false, pendingRangeMode = false;
    std::uint32_t copyTotalBytes = 0, copyLastTick = 0, copyLastDelta = 0, copyElapsedMs = 0, copyEtaSeconds = 0,
                  copyDoneBytes = 0, copyRemainingBytes = 0, copyRate = 0;
    char16_t progressText[kProgressTextSize] = {};
    std::int32_t readoutHandle = -1;
    std::atomic<bool> locked{false};
    // Serialises the medium's space queries (the medium rebuilds its folder
    // there); taken before figuresLock.
    std::mutex spaceLock;
    // The space figures, under figuresLock (a leaf).
    mutable std::mutex figuresLock;
    std::uint32_t reservedBytes = 0, freeBytes = 0, usableBytes = 0, usedBytes = 0;
    std::atomic<std::uint32_t> rotation{0};
    std::uint32_t listCount = 0, listIndex = 0;
    std::uint8_t ownerFlag;
    bool writeProtectWarn = true;
    std::atomic<bool> full{false};
    std::atomic<bool> noRoomReported{false};
    std::atomic<bool> ready{false};
    std::atomic<bool> rpdPresent{false};
    std::atomic<bool> readyForSave{false};
    std::atomic<bool> idsPresent{false};
    CMediaBaseFkts* cMedia = nullptr;
    std::uint32_t mediumIndex;
    const vt::params::ModuleFormat* format;
    vt::params::ModuleFormat defaultFormat;
    CCSV* itsCCSV = nullptr;
    CFileType* analysisFile[kAnalyses] = {};
    CFileType* csvAnalysisFile[kAnalyses] = {};
    CFileType* csvEventFile = nullptr;
    CFileType* csvGroupFile[kCsvGroups] = {};
    CFileType* dataFile = nullptr;
    CFileType* eventFile = nullptr;
    CFileType* logFile = nullptr;
    std::unique_ptr<CNamedDamage> namedDamage;
    IMemory* itsCMemory = nullptr;
    CMediaBaseFkts* itsI_HAL_Media = nullptr;
    std::atomic<std::uint32_t> root{0};
    std::atomic<std::uint32_t> readiness{0};
    std::atomic<std::uint32_t> lockState{0};
    std::atomic<std::uint32_t> handling{0};
};

}  // namespace vt::storage
