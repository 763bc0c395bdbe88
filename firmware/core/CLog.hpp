#pragma once
// A ring of 100 entries of 64 bytes in a persistent block: each entry holds a
// running number, the time of writing and up to 40 characters of text.

#include <cstdint>
#include <memory>
#include <mutex>

#include "firmware/core/ILog.hpp"

class CSRAMMgr;

class CLog : public ILog {
public:
    // Persistent block layout (a format of the memory image).
    static constexpr std::uint32_t kBlockSize = 6432;
    static constexpr std::uint32_t kSlotCount = 100;
    static constexpr std::uint32_t kSlotSize = 64;
    static constexpr std::uint32_t kRunningNumberOffset = 0;
    static constexpr std::uint32_t kSlotsOffset = 8;
    static constexpr std::uint32_t kOldestOffset = 6408;
    static constexpr std::uint32_t kNewestOffset = 6412;
    static constexpr std::uint32_t kNextOffset = 6416;
    static constexpr std::uint32_t kFirstSlotOffset = 6420;
    static constexpr std::uint32_t kLastSlotOffset = 6424;
    static constexpr std::uint32_t kLastSlot = kSlotsOffset + (kSlotCount - 1) * kSlotSize;  // 6,344
    // Entry layout.
    static constexpr std::uint32_t kEntryNumber = 0;
    static constexpr std::uint32_t kEntryTime = 8;
    static constexpr std::uint32_t kEntryText = 16;
    static constexpr std::uint32_t kEntryTextField = 41;
    static constexpr std::uint32_t kEntryTail = 60;
    static constexpr std::uint32_t kMaxText = 40;
    static constexpr std::uint32_t kClearedNumber = 0xFFFFFFFF;
    static constexpr std::uint32_t kCursorCount = 2;
    static constexpr std::uint32_t kKeyBase = 0x00240000;

    // Instance 0 is the boot log, 1 the error log. Takes its block from
    // `store` (the process's store when null); without room it works in a
    // heap block that starts empty at every start.
    explicit CLog(std::uint32_t instance, CSRAMMgr* store = nullptr);
    ~CLog() override;

    CLog(const CLog&) = delete;
    CLog& operator=(const CLog&) = delete;

    void Write(const char* text) override;
    void Clear() override;
    bool ReadFirstFields(std::uint32_t cursor, std::uint32_t* number, char* dateTime, char* text,
                         std::uint8_t* more) override;
    bool ReadFirstLine(std::uint32_t cursor, char* line, std::uint8_t* more) override;
    bool ReadNextFields(std::uint32_t cursor, std::uint32_t* number, char* dateTime, char* text,
                        std::uint8_t* more) override;
    bool ReadNextLine(std::uint32_t cursor, char* line, std::uint8_t* more) override;

    // The line of one entry (kLineCapacity bytes): "%04lX;", the time stamp
    // "YYYY.MM.DD HH:NN:SS;" or "----;", the text.
    static void FormatEntry(const std::uint8_t* entry, char* line);

    // False when the block lives on the heap (no room in the memory).
    bool IsPersistent() const { return pVar != nullptr && !heapBlock; }

private:
    // Positions (oldest, newest, next, the reader cursors) are numbers in the
    // coordinates of the stored first-slot position: slot k lies at that
    // position + 64 k. Clear sets it to the slot's offset in the memory (in
    // the block itself when it lives on the heap); a block that a compaction
    // moved keeps the coordinates it was written in. 0 means none.
    std::uint32_t Load(std::uint32_t offset) const;
    void Store(std::uint32_t offset, std::uint32_t value);
    std::uint32_t FirstSlot() const { return firstSlot; }
    std::uint32_t LastSlot() const { return firstSlot + (kLastSlot - kSlotsOffset); }
    std::uint8_t* EntryAt(std::uint32_t position) const { return pVar + kSlotsOffset + (position - firstSlot); }
    bool IsSlot(std::uint32_t position, std::uint32_t last) const;

    void ClearLocked();
    void CheckRing();
    void NextNumber();
    void AdvanceCursor(std::uint32_t cursor, std::uint8_t* more);
    bool StartReading(std::uint32_t cursor, std::uint8_t* more);
    const std::uint8_t* TakeEntry(std::uint32_t cursor, std::uint8_t* more);
    bool NextLineLocked(std::uint32_t cursor, char* line, std::uint8_t* more);
    bool NextFieldsLocked(std::uint32_t cursor, std::uint32_t* number, char* dateTime, char* text, std::uint8_t* more);
    static void FormatDateTime(double time, char* out, std::uint32_t capacity);

    // Guards the block and the cursors: writers run on several firmware
    // threads, readers on the shell's and the service commands' threads.
    std::mutex lock;
    std::uint32_t readerCursor[kCursorCount] = {};
    std::uint8_t* pVar = nullptr;
    std::uint32_t blockPosition = 0;  // the block's offset in the memory (0 on the heap)
    std::uint32_t firstSlot = 0;      // the stored first-slot position
    std::unique_ptr<std::uint8_t[]> heapBlock;
};
