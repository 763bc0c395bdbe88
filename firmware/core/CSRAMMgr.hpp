#pragma once
// The persistent variable store: manages the battery-backed memory as one
// chain of keyed blocks ("DILC", key, size, data padded to 4 bytes), validates
// and compacts it at start and hands owners their blocks.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "firmware/core/ISRAMMgr.hpp"
#include "firmware/core/I_HAL_SRAM_Mgr.hpp"

class CSRAMMgr : public ISRAMMgr {
public:
    static constexpr std::uint32_t kMagic = 0x434C4944;  // "DILC"
    static constexpr std::uint32_t kFreedKey = 0xFFFFFFFF;
    static constexpr std::uint32_t kHeaderSize = 12;  // TSRAMBlockHeader
    static constexpr std::uint32_t kMaxListedBlocks = 90;

    // Kinds of block (key & 0xFFFF0000) with a named owner in this layer.
    static constexpr std::uint32_t kKeyClock = 0x00050000;
    static constexpr std::uint32_t kKeyLog = 0x00240000;
    static constexpr std::uint32_t kKeyMainControlSysMgr = 0x00310000;
    static constexpr std::uint32_t kKeyStoreHeader = 0x08150000;
    static constexpr std::uint32_t kKeyGlobalVars = 0x10050000;

    static constexpr std::uint32_t kStoreHeaderDataSize = 16;
    static constexpr std::uint32_t kGlobalVarsSize = 396;  // TGlobalSRAMVars

    // Results of CompactSRAM.
    enum CompactResult : std::int32_t { kNothingToDo = 0, kCompacted = 1, kNoStagingArea = 2, kInconsistent = 3 };

    // Bytes a block of `size` data bytes occupies: header and data padded to 4.
    static constexpr std::uint64_t BlockLength(std::uint32_t size) {
        return (std::uint64_t{size} + 15) & ~std::uint64_t{3};
    }
    static bool IsKnownKey(std::uint32_t key);

    // With the hardware layer's memory image ("sram.dat").
    CSRAMMgr();
    // With the given image; loads, validates and compacts it and creates the
    // global block. Throws std::invalid_argument for an image too small to
    // hold the store's own blocks.
    explicit CSRAMMgr(std::unique_ptr<I_HAL_SRAM_Mgr> image);
    ~CSRAMMgr() override;

    CSRAMMgr(const CSRAMMgr&) = delete;
    CSRAMMgr& operator=(const CSRAMMgr&) = delete;

    bool WasCompacted() override { return compacted.load(std::memory_order_relaxed) != 0; }
    void Format() override;
    bool WasResized() override { return resized.load(std::memory_order_relaxed) != 0; }
    std::int32_t AllocSRAMVar(std::uint32_t key, std::uint32_t size, std::uint8_t** data) override;
    std::uint32_t GetBlockCount() override;
    bool GetBlockInfo(std::uint32_t index, std::uint32_t* key, std::uint32_t* size, std::uint8_t** header) override;
    bool IsHeaderValid() override { return headerValid.load(std::memory_order_relaxed) != 0; }
    void SetHeaderValid(std::uint8_t valid) override { headerValid.store(valid, std::memory_order_relaxed); }

    // Walks the chain, rebuilds the block list and frees blocks of unknown
    // kinds. free + used + freed equals the memory size unless the chain is
    // broken (a block running past the end), in which case free is 0.
    void ScanSRAM(std::uint32_t* freeBytes, std::uint32_t* usedBytes, std::uint32_t* freedBytes);
    // A block was dropped for a new size and its replacement found no room:
    // the firmware restarts so that the next start compacts the memory.
    bool IsCompactionPending() { return compactionPending.load(std::memory_order_relaxed) != 0; }

    // Validates the memory at start: finishes a compaction that a kill
    // interrupted, compacts a valid chain, formats an invalid or inconsistent
    // one.
    void CheckHeader();
    // Squeezes the freed blocks out, moving the others towards offset 0 in
    // their order; a kill at any point leaves a memory whose next start
    // finishes the compaction.
    std::int32_t CompactSRAM();

    I_HAL_SRAM_Mgr* GetItsI_HAL_SRAM_Mgr() { return itsI_HAL_SRAM_Mgr; }
    std::uint8_t* GetFirstAddress() { return firstAddress; }
    std::uint32_t GetSize() { return memorySize; }

private:
    struct BlockInfo {
        std::uint32_t key;
        std::uint32_t size;
        std::uint8_t* header;
    };
    struct ScanSums {
        std::uint64_t freeBytes = 0;
        std::uint64_t usedBytes = 0;
        std::uint64_t freedBytes = 0;
    };

    ScanSums Scan();
    void MoveBlocks(std::uint64_t front, std::uint64_t shift, std::uint64_t blockEnd);
    bool ResumeCompaction();
    void InitGlobalVars();
    bool HasMagicAt(std::uint64_t offset) const;

    // Guards AllocSRAMVar, the scans and the block list; re-entrant because
    // Format allocates the header block.
    std::recursive_mutex lock;
    std::uint8_t* lastAddress = nullptr;
    std::array<BlockInfo, kMaxListedBlocks> blockList{};
    std::uint32_t blockCount = 0;
    std::uint8_t* scratchBuffer = nullptr;
    std::uint32_t memorySize = 0;
    std::uint8_t* firstAddress = nullptr;
    std::atomic<std::uint8_t> headerValid{0};
    std::uint8_t* headerBlock = nullptr;
    std::uint8_t* headerData = nullptr;
    std::atomic<std::uint8_t> compactionPending{0};
    std::unique_ptr<I_HAL_SRAM_Mgr> cHALSRAMMgr;
    std::atomic<std::uint8_t> compacted{0};
    std::atomic<std::uint8_t> resized{0};
    I_HAL_SRAM_Mgr* itsI_HAL_SRAM_Mgr = nullptr;

    std::unique_ptr<std::uint8_t[]> heapGlobalVars;  // when the memory has no room for them
};

// The process's store. GetSRAMMgr creates one with the hardware layer's image
// when none was ever registered; the main control manager registers its own.
// Once a registered store is withdrawn (SetSRAMMgr(nullptr), the manager's
// end) GetSRAMMgr gives null until another store is registered.
CSRAMMgr* GetSRAMMgr();
void SetSRAMMgr(CSRAMMgr* store);

// TGlobalSRAMVars, published by the store (null while no store exists).
std::uint8_t* GetGlobalSRAMVars();

// The fallback of an owner whose block finds no room in the memory (result -1
// or -2): a zero-filled heap block of the same size, allocated under a tag
// that names the owner ("CLog::pVar"). Its contents do not survive a restart.
// Null when the heap is exhausted.
std::unique_ptr<std::uint8_t[]> AllocateHeapBlock(std::uint32_t size, const char* tag);
