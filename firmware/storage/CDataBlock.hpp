#pragma once
// One ring writer (data, events, analyses 1 to 4) or one reader of a single
// block image: assembles records, starts and drops blocks, recovers the ring
// after a restart and walks the records of a block in both directions.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

#include "firmware/core/Notification.hpp"
#include "firmware/storage/CDataHeader.hpp"
#include "firmware/storage/CDataSet.hpp"
#include "firmware/storage/IStorageUserSource.hpp"
#include "firmware/storage/StorageFormat.hpp"
#include "firmware/storage/TGroupSamples.hpp"

namespace vt::storage {

class CConfigBlock;

// Texts of an analysis record: three texts, then user id and user name.
struct TAnalysisTexts {
    const char16_t* text[3] = {nullptr, nullptr, nullptr};
    const char16_t* userId = nullptr;
    const char16_t* userName = nullptr;
};

struct TAnalysisHead {
    uint64_t periodStart = 0;
    uint64_t periodEnd = 0;
    uint32_t periodWord = 0;
    uint8_t flags = 0;
};

struct TAnalogAnalysis {
    uint8_t channel = 0;
    float minimum = 0, maximum = 0, average = 0;
    uint64_t minimumTime = 0, maximumTime = 0;
    uint8_t status = 0;
    double quantity = 0, totalQuantity = 0;  // only with the quantity part
    uint8_t quantityStatus = 0;
};

struct TDigitalAnalysis {
    uint8_t channel = 0;
    double value1 = 0, value2 = 0;
    uint8_t status = 0;
};

// One step through a block.
struct TRecordStep {
    const uint8_t* payload = nullptr;  // behind the tag (a fast record's extra byte first)
    uint16_t payloadLength = 0;        // L - delta size - 1
    uint8_t lengthFieldSize = 0;       // 1 or 3
    uint64_t time = 0;
    uint8_t tag = 0;
};

// A decoded event record; texts are terminated, absent ones empty.
struct TStoredEvent {
    uint64_t recordTime = 0;
    uint64_t eventTime = 0;
    uint8_t flags = 0;
    uint8_t sequence = 0;
    uint8_t eventType = 0;
    char16_t textA[256] = {};
    char16_t eventText[256] = {};
    char userId[256] = {};
    char userName[256] = {};
};

class CDataBlock : public CDataHeader {
public:
    static constexpr int8_t kNotStored = -1;
    // Analysis-result layout: where ReadAnalysisTexts puts its texts (UTF-16 units).
    static constexpr size_t kResultUnitUserId = 30, kResultUnitUserName = 39;
    static constexpr size_t kResultUnitText[3] = {60, 81, 102};
    static constexpr size_t kResultTextUnits = 123;  // the target must hold at least this many units

    using ShutdownFlagsFn = uint32_t (*)();

    CDataBlock(CConfigBlock* config, bool allocationOwner, int index);
    ~CDataBlock() override;
    CDataBlock(const CDataBlock&) = delete;
    CDataBlock& operator=(const CDataBlock&) = delete;

    // Set-up by the memory part.
    void SetArea(uint8_t* start, uint8_t* end);  // a writer's ring
    void SetReadBuffer(uint8_t* dbLink);         // a reader's 4096-byte block image
    void SetUserSource(IStorageUserSource* source) { itsUserSource = source; }
    // Where the system's shutdown flag word is read; GetRegisteredFlags unless
    // a test gives another source.
    void SetShutdownFlags(ShutdownFlagsFn flags) { shutdownFlags = flags; }

    // Write side (memory thread). Group and fast group records are staged and
    // assembled without heap allocation.
    void BeginRecord() { stagingLength = 0; }
    void PutValue(uint8_t status, float value);
    void PutMinMax(uint8_t status, float minimum, float maximum);
    void PutBit(uint8_t bit);
    void PutFastValues(uint16_t slot, const TSampleBlock& samples);
    void PutFastBits(uint16_t slot, const TSampleBlock& samples);
    void PutAnalogAnalysis(uint8_t channel, float minimum, uint64_t minimumTime, float maximum, uint64_t maximumTime,
                           float average, uint8_t status, bool withQuantity, double quantity, double totalQuantity,
                           uint8_t quantityStatus);
    void PutDigitalAnalysis(uint8_t channel, double value1, double value2, uint8_t status);

    // Results: 1 a new block was started, 0 the record went into the current
    // block, -1 nothing was stored.
    int8_t AddDataRecord(uint64_t time, uint8_t status, uint8_t tag, uint8_t extra);
    int8_t AddEventRecord(uint8_t flags, uint8_t eventType, uint64_t time, const char16_t* textA,
                          const char16_t* eventText, const char* userId, const char* userName);
    int8_t AddAnalysisRecord(uint8_t tag, uint64_t time, uint8_t status, uint64_t periodStart, uint64_t periodEnd,
                             uint32_t periodWord, uint8_t flags, const TAnalysisTexts* texts);
    int8_t AddRecord(uint64_t time, uint8_t status, uint8_t tag, const uint8_t* payload, size_t length, uint8_t extra);

    // Mode 0 formats the ring, 1 starts the next block, 2 the next block at the
    // area start. Returns 1.
    uint8_t NewBlock(uint8_t mode, uint64_t time, uint8_t status);
    void DropOldest();
    // False when the area held no block and was formatted.
    bool Recover();
    void FindOldest(uint16_t stopNumber);
    // The oldest kept block := the earliest block the chain back from the
    // newest reaches.
    void KeepWholeChain();
    // The blocks the ring holds, from the newest back to the oldest that its
    // chain still reaches (blocks already given up among them), until
    // `visit` answers false.
    void VisitBlocksBack(const std::function<bool(const uint8_t* block)>& visit) const;

    void SetForceNewBlock(bool force) { forceNewBlock = force; }
    bool GetForceNewBlock() const { return forceNewBlock; }
    void SetPendingGroup(unsigned group);  // bit g of the pending mask, 0 to 63
    uint32_t GetPendingMask(int word) const { return pendingMask[word & 1]; }
    uint16_t GetConfigNumber() const { return GetBlockConfigNumber(); }

    uint8_t* GetAreaStart() const { return areaStart; }
    uint8_t* GetAreaEnd() const { return areaEnd; }
    uint8_t* GetWritePosition() const { return writePosition; }
    uint8_t* GetNewestBlock() const { return newestBlock; }
    uint8_t* GetOldestBlock() const { return oldestBlock; }
    uint8_t* GetCurrentBlock() const { return currentBlock; }
    uint16_t GetNewestNumber() const { return blockNumber; }

    // Read side: the current block (a reader's image after LocateBlock, or a
    // writer's open block).
    bool LocateBlock();  // false when DBLink holds no valid block (it then reads as empty)
    void GoToFirstRecord();
    void GoToEnd();
    int StepRecord(int16_t direction, TRecordStep& step);  // 0, or -1 when no record is left
    int SelectRecord(int16_t direction, uint64_t& time, uint8_t& tag);

    // Readers of the selected record's payload, big-endian; each stops at the
    // window's end (0 values there).
    int ReadByte();
    bool ReadByteChecked(uint8_t& value);
    uint8_t ReadU8();
    uint16_t ReadU16();
    float ReadFloat();
    void ReadFloatPair(float& first, float& second);
    int ReadAnalysisHead(TAnalysisHead& head);
    void ReadAnalysisTexts(uint8_t flags, char16_t* resultUnits);
    bool ReadAnalogAnalysis(bool withQuantity, TAnalogAnalysis& entry);
    bool ReadDigitalAnalysis(TDigitalAnalysis& entry);
    const uint8_t* GetWindowEnd() const { return windowEnd; }
    const uint8_t* GetCursor() const { return cursor; }

    int ReadEvent(int16_t direction, TStoredEvent& event);
    // userId: 9 units, userName: 21 units.
    void ReadUserSection(char16_t* userId, char16_t* userName) const;

    // Header of the current block.
    uint16_t GetBlockMarker() const;
    uint16_t GetBlockNumber() const;
    uint16_t GetUsedLength() const;
    uint16_t GetBlockConfigNumber() const;
    uint64_t GetStartTime() const;
    uint64_t GetLastTime() const;
    uint8_t GetFlags() const;
    uint64_t GetGroupMask() const;
    // No record yet: judged by the used length, since a record may carry time 0.
    bool IsEmpty() const { return GetUsedLength() == kEmptyBlockLength; }

private:
    bool Stage(const uint8_t* bytes, size_t count);
    bool ShutdownBegun() const { return shutdownFlags != nullptr && shutdownFlags() != 0; }
    size_t AreaSize() const { return static_cast<size_t>(areaEnd - areaStart); }
    bool InArea(const uint8_t* p, size_t count) const;
    size_t BlockCapacity() const;
    uint16_t ValidBlockLength(const uint8_t* block) const;
    bool SpanReachesOldest(const uint8_t* from, const uint8_t* to) const;
    // The trailer at the write position for a block of usedLength bytes; its
    // header check covers the header as it is with that length.
    void WriteTrailer(uint16_t dataCheck, uint16_t usedLength);
    void WriteNewBlock(uint8_t* block, uint8_t st, uint16_t configNumber);
    void WriteHeaderFields(uint8_t* block, uint8_t st, uint16_t configNumber);
    uint16_t RunningConfigNumber() const;
    uint8_t* BlockBeforeFill() const;
    void SettleHeader();
    void FinishWrap();
    // The used length of the block at `block` after an interrupted record:
    // a complete trailer of this block (its header check holds), wherever it
    // lies against the header's length, finishes the record; else the
    // trailer at the header's length is written again (the record is
    // dropped). 0 when the block is beyond repair.
    uint16_t RepairTornBlock(uint8_t* block);
    void DropOverlappedOldest(const uint8_t* from, const uint8_t* to);
    const uint8_t* FirstRecordPosition() const;
    bool DecodeForward(const uint8_t* at, const uint8_t* limit, TRecordStep& step, uint32_t& delta,
                       size_t& total) const;

    std::recursive_mutex blockMutex;  // guards NewBlock and DropOldest
    uint32_t pendingMask[2] = {0, 0};
    uint64_t timeAccumulator = 0;
    bool forceNewBlock = false;
    uint64_t timeOfLastEvent = 0;
    uint8_t assemblyArea[kBlockSize];
    uint8_t stagingArea[kBlockSize];
    CDataSet DS{assemblyArea};
    const uint8_t* windowStart = nullptr;
    const uint8_t* windowEnd = nullptr;
    const uint8_t* cursor = nullptr;
    const uint8_t* iterator = nullptr;
    uint8_t eventSequence = 0;
    bool haveEvent = false;
    uint64_t timeOfLastRecord = 0;
    size_t stagingLength = 0;
    CConfigBlock* itsConfigBlock;
    IStorageUserSource* itsUserSource = nullptr;
    ShutdownFlagsFn shutdownFlags = &GetRegisteredFlags;
    bool allocationOwner;
    int ringIndex;
};

}  // namespace vt::storage
