#pragma once
// The persistent block of a recording file family (in the battery-backed
// store, machine byte order): six readout slots, three copy positions, the
// current CSV file's name, the CSV cache's figures, the oldest file's ring
// index and the persistent cache, whose bytes follow the block's 652 fixed
// bytes. Every field is at most 4-byte aligned (a u64 is kept as two u32),
// because the store's block data is only 4-byte aligned.

#include <cstddef>
#include <cstdint>

namespace vt::storage {

// One readout slot (reader 0 to 5).
struct TReadoutSlot {
    // kMoving as the block offset: the position moves to another file, and
    // the raw position (which already holds the new one) is the position.
    static constexpr std::uint32_t kMoving = 0xFFFFFFFF;

    std::int32_t handle;        // the slot's open file, -1 none
    std::uint32_t blockIndex;   // block readout and committed raw position: file index
    std::uint32_t size;         // size of the slot's file when the slot moved to it
    std::uint32_t blockOffset;  // block readout and committed raw position: offset in that file
    std::uint32_t reserved1[2];
    std::uint32_t rawIndex;   // raw readout: file index
    std::uint32_t rawOffset;  // raw readout: offset
    std::uint8_t inCache;     // the slot reads the current file from the persistent cache
    std::uint8_t reserved2[3];
    std::uint32_t cachePosition;  // read position in the persistent cache
    std::uint32_t configIndex;    // configuration readout: file index
    std::uint32_t configOffset;   // configuration readout: offset
};

// How far a medium has received the internal data files.
struct TCopyPosition {
    std::uint32_t fileIndex;
    std::uint32_t offset;
    // At most 69 characters and the terminator; byte 70 is set while a move
    // to the next file rewrites the name (a whole name then decides by the
    // offset, a name between two by the file index).
    char name[72];
};

struct TFamilyVar {
    static constexpr std::size_t kSlots = 6;
    static constexpr std::size_t kCopyPositions = 3;
    static constexpr std::size_t kCsvNameSize = 76;

    TReadoutSlot slots[kSlots];
    TCopyPosition copyPositions[kCopyPositions];
    char csvName[kCsvNameSize];
    std::uint32_t csvCacheUsed;
    std::uint32_t csvCacheSize;
    std::uint32_t oldestRingIndex;  // where the scan puts the oldest file of the list
    std::uint32_t csvFirstTime[2];  // u64, low word first
    std::uint32_t csvLastTime[2];
    std::uint32_t csvCacheLocation;  // a byte offset; meaningful only while running
    std::uint32_t reserved;
    std::uint32_t cacheSize;
    std::uint32_t cacheUsed;
    std::uint32_t cacheWriteLocation;  // byte offset of the next cache byte from the cache's start
};

inline constexpr std::size_t kFamilyVarFixedSize = 652;
inline constexpr std::size_t kFamilyVarSize = 656;  // without the cache's bytes

static_assert(sizeof(TReadoutSlot) == 48 && alignof(TReadoutSlot) == 4);
static_assert(offsetof(TReadoutSlot, blockIndex) == 4 && offsetof(TReadoutSlot, size) == 8 &&
              offsetof(TReadoutSlot, blockOffset) == 12 && offsetof(TReadoutSlot, rawIndex) == 24 &&
              offsetof(TReadoutSlot, rawOffset) == 28 && offsetof(TReadoutSlot, inCache) == 32 &&
              offsetof(TReadoutSlot, cachePosition) == 36 && offsetof(TReadoutSlot, configIndex) == 40 &&
              offsetof(TReadoutSlot, configOffset) == 44);
static_assert(sizeof(TCopyPosition) == 80 && offsetof(TCopyPosition, offset) == 4 &&
              offsetof(TCopyPosition, name) == 8);
static_assert(offsetof(TFamilyVar, slots) == 0 && offsetof(TFamilyVar, copyPositions) == 288 &&
              offsetof(TFamilyVar, csvName) == 528 && offsetof(TFamilyVar, csvCacheUsed) == 604 &&
              offsetof(TFamilyVar, csvCacheSize) == 608 && offsetof(TFamilyVar, oldestRingIndex) == 612 &&
              offsetof(TFamilyVar, csvFirstTime) == 616 && offsetof(TFamilyVar, csvLastTime) == 624 &&
              offsetof(TFamilyVar, csvCacheLocation) == 632 && offsetof(TFamilyVar, reserved) == 636 &&
              offsetof(TFamilyVar, cacheSize) == 640 && offsetof(TFamilyVar, cacheUsed) == 644 &&
              offsetof(TFamilyVar, cacheWriteLocation) == 648);
static_assert(sizeof(TFamilyVar) == kFamilyVarFixedSize && alignof(TFamilyVar) == 4);

}  // namespace vt::storage
