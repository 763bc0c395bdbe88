#pragma once
// The measured-data memory: six write rings in one persistent block (data,
// events, signal analyses 1 to 4), the configuration snapshot they number
// their blocks with, and the recording path that turns the storage events
// into records and hands complete blocks to the internal medium's families.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

#include "firmware/core/EventRecords.hpp"
#include "firmware/hal-pc/CFlash.hpp"
#include "firmware/storage/CConfigBlock.hpp"
#include "firmware/storage/CDataBlock.hpp"
#include "firmware/storage/TGroupSamples.hpp"

namespace vt::storage {

class CFileSystem;
class CFileType;

class CMemory {
public:
    static constexpr std::uint32_t kFamilies = 6;
    static constexpr std::uint32_t kDataRing = 0, kEventRing = 1, kFirstAnalysisRing = 2;
    static constexpr std::uint32_t kAnalysisResultSize = 4344;
    static constexpr std::uint32_t kVarKey = 0x30000;
    static constexpr std::uint32_t kVarSize = 0x30000;  // six rings of 32 KiB

    // `var` is the persistent block of kVarSize bytes; null runs on a cleared
    // heap block that does not survive a restart.
    explicit CMemory(std::uint8_t* var);
    ~CMemory();
    CMemory(const CMemory&) = delete;
    CMemory& operator=(const CMemory&) = delete;

    // Gives the rings their areas, recovers them and continues the running
    // configuration number from the data ring's newest block.
    void Init();
    // The internal medium whose families take the complete blocks; null: none.
    void SetInternalFileSystem(CFileSystem* fileSystem);

    // Recording handlers (on the memory's thread).
    void AddData(std::uint64_t time, std::uint8_t status, std::uint16_t group, const TGroupRecordValues& values);
    void AddDataHS(std::uint64_t time, std::uint8_t status, std::uint16_t group, const TSampleBlock& samples);
    // `result` is the measurement's analysis result (kAnalysisResultSize
    // bytes, machine byte order); an index outside 0 to 3 is ignored.
    void AddAnalysis(std::uint64_t time, std::uint32_t analysis, const std::uint8_t* result);
    void AddEvent(const TEventEntry& entry);
    void WriteEvent(std::uint64_t time, std::uint8_t daylightSaving, std::uint8_t eventType, const char16_t* text,
                    const char* userId, const char* userName);
    void ForceNewBlocks();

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
    bool ReadFlash(std::uint8_t* buffer, std::uint32_t offset, std::uint32_t length);
    // False for an index outside 0 to 3; else the area's size and the index.
    bool GetFlashArea(const std::int32_t* index, std::int32_t* outIndex, std::uint32_t* size) const;

    std::uint16_t GetConfigNumber() const { return configBlock->GetNumber(); }
    CConfigBlock* GetConfigBlock() const { return configBlock.get(); }
    CDataBlock* GetWriteRing(std::uint32_t family) const {
        return family < kFamilies ? writeRing[family].get() : nullptr;
    }
    // The clock's current time and daylight-saving flag for the flushes.
    using ClockFn = std::uint64_t (*)(std::uint8_t& daylightSaving);
    void SetClock(ClockFn clock) { clockFn = clock; }

    // A group record matches its own tag and the fast record of that group.
    static bool MatchRecordTag(std::uint8_t recordTag, std::uint8_t wantedTag);
    // Search kinds 1 to 9 select one event type; 0 and 10 and above every type.
    static bool MatchEventKind(std::uint16_t kind, std::uint8_t eventType);

private:
    void StoreGroupRecord(std::uint64_t time, std::uint8_t status, std::uint16_t group,
                          const TGroupRecordValues* values, const TSampleBlock* samples);
    void AppendGroupEntry(int16_t channel, const TValueTriple& triple);
    void AppendFastEntry(int16_t channel, std::uint16_t slot, const TSampleBlock& samples);
    void HandOverStep(std::uint32_t family);
    bool AppendAnalysisEntries(CDataBlock& data, CDataBlock& ring, const std::uint8_t* result);
    void StampOpenBlocks();
    bool HandOverBlock(std::uint32_t family);

    // Recursive: a configuration change flushes under it, and the flushes
    // hand over under it again.
    mutable std::recursive_mutex lock;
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
};

}  // namespace vt::storage
