#pragma once
// The store of the signal analyses inside the measurement's persistent block:
// two sets (0 the live set, 1 the copy of the last finished result) of four
// analysis blocks of 6,992 bytes. Gives the measurement the address of every
// entry and hands a finished period to the measured-data memory as
// evAddAnalysis. Runs on the measurement thread.

#include <cstdint>

class RtReactive;

// Period header of an analysis block (bytes 8 to 47), as the measurement keeps it.
struct TPeriodHeader {
    std::uint64_t start;  // start of the period, seconds
    std::uint64_t end;    // end of the period, seconds
    std::uint64_t first;  // time of the first counted second
    std::uint64_t last;   // time of the last counted second
    std::uint32_t count;  // seconds counted
    std::uint8_t active;
    std::uint8_t repeatedHour;  // the clock's repeated-hour flag at the end
    std::uint8_t unused[2];
};
static_assert(sizeof(TPeriodHeader) == 40);

class CAnalysisData {
public:
    static constexpr std::uint32_t kStoreOffset = 12752;  // in the measurement's block
    static constexpr std::uint32_t kBlockSize = 6992;
    static constexpr std::uint32_t kSetSize = 4 * kBlockSize;  // 27,968
    static constexpr std::uint32_t kResultSize = 4344;
    static constexpr std::uint32_t kHeaderOffset = 8;
    static constexpr std::uint32_t kAnalogOffset = 48;
    static constexpr std::uint32_t kDigitalOffset = 3248;
    static constexpr std::uint32_t kMathOffset = 3696;
    static constexpr std::uint32_t kLimitOffset = 4344;
    static constexpr std::uint32_t kAnalogEntrySize = 80;
    static constexpr std::uint32_t kDigitalEntrySize = 32;
    static constexpr std::uint32_t kLimitEntrySize = 24;
    static constexpr std::uint16_t kCopyFree = 0xFFFF;

    // Offsets inside an analog or math entry.
    enum EntryField : std::uint32_t {
        kEntryActive = 0,
        kEntryMin = 4,
        kEntryMinTime = 8,
        kEntryMax = 16,
        kEntryMaxTime = 24,
        kEntryAvg = 32,
        kEntryStatus = 36,
        kEntrySum = 40,
        kEntryCount = 48,
        kEntryCounterA = 56,
        kEntryCounterB = 64,
        kEntryCounterStatus = 72,
    };

    explicit CAnalysisData(std::uint8_t* persistentBlock);
    ~CAnalysisData() { itsReceiver = nullptr; }

    // Age 0: the live set; age a >= 1: the copy set whose copy state for the
    // analysis is a. Null for an age without a set, an analysis outside 0 to 3
    // or an index outside its range.
    std::uint8_t* GetAnalysisBlock(std::int16_t analysis, std::uint8_t age) const;
    std::uint8_t* GetPeriodHeader(std::int16_t analysis, std::uint8_t age) const;
    std::uint8_t* GetAnalogEntry(std::uint16_t channel, std::int16_t analysis, std::uint8_t age) const;
    std::uint8_t* GetDigitalEntry(std::uint16_t index, std::int16_t analysis, std::uint8_t age) const;
    std::uint8_t* GetMathEntry(std::uint16_t index, std::int16_t analysis, std::uint8_t age) const;
    std::uint8_t* GetLimitEntry(std::uint16_t index, std::int16_t analysis, std::uint8_t age) const;
    // The copy set (1) whose copy state for the analysis equals age; -1 when none.
    std::int16_t FindSet(std::uint8_t age, std::int16_t analysis) const;

    static TPeriodHeader LoadHeader(const std::uint8_t* header);
    static void StoreHeader(std::uint8_t* header, const TPeriodHeader& value);

    // Keeps the finished result of the analysis as its copy and sends it to the
    // receiver (when linked) in an evAddAnalysis with the time.
    void SendAnalysis(std::uint16_t analysis, std::uint64_t time);

    // Once per program start, at the measurement's first cycle: sends the
    // last finished result of every analysis (its copy of age 1) again,
    // marked as restated. A kill may come after a period's end is stored and
    // before the memory stores its record; the memory records a period it
    // already holds once, and a restated one only behind an older period.
    void RestateLastResults();

    void LinkItsIMemory(RtReactive* receiver) { itsReceiver = receiver; }
    RtReactive* GetItsIMemory() const { return itsReceiver; }

private:
    std::uint8_t* BlockOf(int set, int analysis) const { return store + kSetSize * set + kBlockSize * analysis; }
    std::uint16_t CopyState(int set, int analysis) const;
    void SetCopyState(int set, int analysis, std::uint16_t state);
    void Post(std::uint32_t analysis, const std::uint8_t* result, std::uint64_t time);

    std::uint8_t* store;
    RtReactive* itsReceiver = nullptr;
    bool restated = false;
};
