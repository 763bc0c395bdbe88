#pragma once
// The storage-time estimate: how long the internal memory and the SD card
// last with the current setup. It simulates two hours of recording with the
// block and record rules of the write rings and scales the bytes that took to
// the room each medium gives its data family.
//
// Threads: the menus and the service interpreter ask for estimates through
// the memory; the storage manager gives the configuration and the links.
// `mutex` serialises all of them. The snapshot is read under the memory's
// lock (the memory rewrites it under that lock on its own thread), always
// after `mutex`; the memory never calls the estimate while it holds its lock.

#include <cstdint>
#include <mutex>

#include "firmware/storage/TStorageConfigImage.hpp"

class RtProtected;

namespace vt::storage {

class CConfigBlock;
class IDataFamilySpace;
class IStorageUserSource;

class CStorageCalculator {
public:
    static constexpr int32_t kBlockSize = 4096;
    static constexpr int32_t kEmptyBlock = 41;    // header 33, trailer 8
    static constexpr int32_t kUserSection = 30;   // 1 + 8 + 1 + 20, while a user is logged in
    static constexpr int32_t kEventPayload = 94;  // flags, time, sequence, type 11; text 1 + 2 x 41
    static constexpr uint32_t kSimulatedSeconds = 7200;
    static constexpr uint32_t kEventRecords = 1000;
    static constexpr uint32_t kMedia = 3;  // internal memory, SD card, USB stick
    static constexpr uint32_t kAnalysisSettings = 21;

    CStorageCalculator() = default;
    CStorageCalculator(const CStorageCalculator&) = delete;
    CStorageCalculator& operator=(const CStorageCalculator&) = delete;
    ~CStorageCalculator();

    // The storage manager at every (re)initialisation: the memory's snapshot,
    // the lock under which the memory rewrites it, and the groups' normal
    // storage-rate indexes (GRP_STD).
    void SetConfiguration(const CConfigBlock* snapshot, const uint32_t (&rateIndexes)[kSignalGroups],
                          RtProtected* snapshotLock);
    // Into the first empty of the three links (internal memory, SD card, USB
    // stick, in that order); a fourth is ignored.
    void AddFileSystem(IDataFamilySpace* fileSystem);
    void SetUserSource(IStorageUserSource* source);

    // Event records that fit the internal memory's data family; -1 when
    // nothing fits.
    int32_t GetStorageTime();
    // Weeks, days and hours of recording that fit the internal memory and the
    // SD card (each -1 when nothing fits); memoryFormat is MEM_FMT (1: CSV,
    // counted three times). Returns the simulated seconds.
    int32_t CalcStorageTime(int32_t& internalWeeks, int32_t& internalDays, int32_t& internalHours, int32_t& sdWeeks,
                            int32_t& sdDays, int32_t& sdHours, uint32_t memoryFormat);

    // The bytes the last estimate counted (completed blocks, or the open one).
    int32_t GetCountedBytes();

    // Payload of one record of group g (0 to 9; fast: the group records ten
    // samples a second) and of analysis a (0 to 3) with the given snapshot.
    static int32_t GroupPayload(const CConfigBlock& snapshot, bool fast, uint16_t group);
    static int32_t AnalysisPayload(const CConfigBlock& snapshot, uint16_t analysis);
    // Seconds between two results of an analysis setting (ANALYSE1 to
    // ANALYSE4); 0 when it is not simulated, also outside the table.
    static uint32_t AnalysisInterval(uint32_t setting);
    // The weeks, days and hours that `space` bytes last when two hours take
    // `countedBytes`; -1 each when either is below 1.
    static void SplitStorageTime(int64_t space, int32_t countedBytes, int32_t& weeks, int32_t& days, int32_t& hours);

private:
    // A group or an analysis as the simulation steps it.
    struct TSimulatedSource {
        int32_t payload = 0;
        uint32_t step = 0;     // seconds to its next record
        uint32_t records = 1;  // records each time it is due
        uint32_t nextTime = 0;
    };

    void StartSimulation();
    void AddRecordSize(uint32_t time, int32_t payload);
    void CountOpenBlock();
    // The data family's room on medium m less one snapshot per file it may
    // hold; 0 or less when nothing fits.
    int64_t SpaceOfMedium(uint32_t medium) const;

    std::mutex mutex;  // guards every member below
    int32_t blockFill = 0;
    int32_t blockStart = kEmptyBlock;  // fill of a new block in this estimate
    int32_t countedBytes = 0;
    uint32_t simulatedRecords = 0;
    // Kept from one estimate to the next, so a later estimate's first record
    // counts a long delta.
    uint32_t previousTime = 0;
    uint32_t rateIndex[kSignalGroups] = {};
    const CConfigBlock* itsCConfigBlock = nullptr;
    RtProtected* snapshotLock = nullptr;
    IDataFamilySpace* itsCFileSystem[kMedia] = {};
    IStorageUserSource* itsIUserManagement = nullptr;
};

}  // namespace vt::storage
