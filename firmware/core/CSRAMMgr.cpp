#include "firmware/core/CSRAMMgr.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "firmware/core/SRAMField.hpp"
#include "firmware/core/TaggedAlloc.hpp"

using SRAMField::LoadU32;
using SRAMField::StoreU32;

namespace {

// The 27 kinds of block the store keeps; blocks of any other kind are freed
// by the next scan.
constexpr std::uint32_t kKnownKinds[] = {
    0x00010000, 0x00020000, 0x00030000, 0x00040000, 0x00050000, 0x00060000, 0x00070000, 0x00080000, 0x00100000,
    0x00110000, 0x00200000, 0x00210000, 0x00220000, 0x00230000, 0x00240000, 0x00250000, 0x00260000, 0x00270000,
    0x00300000, 0x00310000, 0x00320000, 0x00330000, 0x00340000, 0x08150000, 0x10030000, 0x10050000, 0x10060000,
};
static_assert(std::size(kKnownKinds) == 27);

// A compaction runs where the memory image offers a staging area: this much
// room to spare behind the chain, or the scratch buffer.
constexpr std::uint64_t kStagingReserve = 1000;

// A compaction under way is described by three words of the store header's
// data (offsets in the memory), so that a start after a kill finishes it:
//   word 0: the write front: every byte below it holds its final contents;
//   word 1: the old chain's end, xor'ed with a mark (so that the memory's
//           last offset, which a start writes there, reads as no chain end);
//   word 3: the shift of the block being moved, plus 1; 0 when no compaction
//           is under way.
// The block being moved is copied from write front + shift down to the write
// front in chunks no larger than the shift, so a chunk never overwrites its
// own source and copying it again after a kill is harmless; behind the
// source everything is still the old chain. Each step is committed by one
// aligned store of word 0 or word 3.
constexpr std::uint32_t kWriteFrontWord = CSRAMMgr::kHeaderSize;
constexpr std::uint32_t kOldEndWord = CSRAMMgr::kHeaderSize + 4;
constexpr std::uint32_t kShiftWord = CSRAMMgr::kHeaderSize + 12;
constexpr std::uint32_t kOldEndMark = 0x45564F4D;  // "MOVE"

// One aligned 4-byte store, which a kill leaves either undone or done; the
// fences keep the compiler from moving other stores across it.
void CommitU32(std::uint8_t* at, std::uint32_t value) {
    SRAMField::CommitPoint();
    __atomic_store_n(reinterpret_cast<std::uint32_t*>(at), value, __ATOMIC_RELAXED);
    SRAMField::CommitPoint();
}

std::atomic<CSRAMMgr*> registeredStore{nullptr};
std::atomic<std::uint8_t*> globalSRAMVars{nullptr};
std::mutex registrationLock;
bool storeEnded = false;  // a registered store was withdrawn; guarded by registrationLock

}  // namespace

std::unique_ptr<std::uint8_t[]> AllocateHeapBlock(std::uint32_t size, const char* /*tag*/) {
    // Counted like every firmware heap object; zero-filled.
    return std::unique_ptr<std::uint8_t[]>(CountedNew(size));
}

bool CSRAMMgr::IsKnownKey(std::uint32_t key) {
    const std::uint32_t kind = key & 0xFFFF0000;
    return std::find(std::begin(kKnownKinds), std::end(kKnownKinds), kind) != std::end(kKnownKinds);
}

CSRAMMgr::CSRAMMgr() : CSRAMMgr(CreateSRAMImage()) {}

CSRAMMgr::CSRAMMgr(std::unique_ptr<I_HAL_SRAM_Mgr> image) : cHALSRAMMgr(std::move(image)) {
    itsI_HAL_SRAM_Mgr = cHALSRAMMgr.get();
    firstAddress = itsI_HAL_SRAM_Mgr->GetFirstAddress();
    lastAddress = itsI_HAL_SRAM_Mgr->GetLastAddress();
    memorySize = itsI_HAL_SRAM_Mgr->GetSize();
    scratchBuffer = itsI_HAL_SRAM_Mgr->GetScratchBuffer();
    // The header block, the global block and the chain's end word must fit,
    // and blocks start on 4-byte boundaries.
    const std::uint64_t minimum = BlockLength(kStoreHeaderDataSize) + BlockLength(kGlobalVarsSize) + 4;
    if (firstAddress == nullptr || reinterpret_cast<std::uintptr_t>(firstAddress) % 4 != 0 || memorySize < minimum ||
        memorySize % 4 != 0 || memorySize > 0x80000000u || lastAddress != firstAddress + (memorySize - 1))
        throw std::invalid_argument("battery-backed memory image of unusable size");
    CheckHeader();
    InitGlobalVars();
}

CSRAMMgr::~CSRAMMgr() {
    std::uint8_t* published = globalSRAMVars.load();
    if (published != nullptr &&
        (published == heapGlobalVars.get() || (published >= firstAddress && published <= lastAddress)))
        globalSRAMVars.store(nullptr);
    CSRAMMgr* self = this;
    registeredStore.compare_exchange_strong(self, nullptr);
    itsI_HAL_SRAM_Mgr = nullptr;
    // cHALSRAMMgr's destructor flushes the image.
}

bool CSRAMMgr::HasMagicAt(std::uint64_t offset) const {
    return offset + 4 <= memorySize && LoadU32(firstAddress + offset) == kMagic;
}

void CSRAMMgr::CheckHeader() {
    headerValid.store(1, std::memory_order_relaxed);
    const bool valid = HasMagicAt(0) && LoadU32(firstAddress + 4) == kKeyStoreHeader &&
                       LoadU32(firstAddress + 8) == kStoreHeaderDataSize &&
                       LoadU32(firstAddress + kHeaderSize + 8) == 0;
    // A compaction that a kill interrupted is finished before anything else
    // writes to the chain (the scan frees blocks of unknown kinds). A mark
    // that describes no compaction of this store is dropped.
    if (valid && LoadU32(firstAddress + kShiftWord) != 0 && !ResumeCompaction())
        CommitU32(firstAddress + kShiftWord, 0);
    // Words 0 and 1 of the header data stand for the memory's first and last
    // address; offsets keep the image the same on every run.
    StoreU32(firstAddress + kWriteFrontWord, 0);
    StoreU32(firstAddress + kOldEndWord, memorySize - 1);

    if (!valid || CompactSRAM() == kInconsistent) {
        headerValid.store(0, std::memory_order_relaxed);
        Format();
    }
}

CSRAMMgr::ScanSums CSRAMMgr::Scan() {
    ScanSums sums;
    blockCount = 0;
    std::uint64_t position = 0;
    bool broken = false;
    while (position + 1 < memorySize && HasMagicAt(position)) {
        if (position + kHeaderSize > memorySize) {
            broken = true;
            break;
        }
        std::uint8_t* header = firstAddress + position;
        const std::uint32_t key = LoadU32(header + 4);
        const std::uint32_t size = LoadU32(header + 8);
        const std::uint64_t length = BlockLength(size);
        if (position + length > memorySize) {
            broken = true;  // a size from outside that runs past the end
            break;
        }
        if (key == kFreedKey) {
            sums.freedBytes += length;
        } else if (IsKnownKey(key)) {
            if (blockCount < kMaxListedBlocks) blockList[blockCount++] = BlockInfo{key, size, header};
            sums.usedBytes += length;
        } else {
            StoreU32(header + 4, kFreedKey);
            sums.freedBytes += length;
        }
        position += length;
    }
    // A broken chain leaves the sums short of the memory size, which marks it
    // inconsistent.
    sums.freeBytes = broken ? 0 : memorySize - position;
    return sums;
}

void CSRAMMgr::ScanSRAM(std::uint32_t* freeBytes, std::uint32_t* usedBytes, std::uint32_t* freedBytes) {
    std::lock_guard guard(lock);
    const ScanSums sums = Scan();
    *freeBytes = static_cast<std::uint32_t>(sums.freeBytes);
    *usedBytes = static_cast<std::uint32_t>(sums.usedBytes);
    *freedBytes = static_cast<std::uint32_t>(sums.freedBytes);
}

std::int32_t CSRAMMgr::CompactSRAM() {
    std::lock_guard guard(lock);
    const ScanSums sums = Scan();
    if (sums.freeBytes + sums.usedBytes + sums.freedBytes != memorySize) return kInconsistent;
    if (sums.freedBytes == 0) return kNothingToDo;
    // The blocks move in place; an image that offers no staging area keeps
    // its freed blocks.
    if (sums.usedBytes + kStagingReserve >= sums.freeBytes && scratchBuffer == nullptr) return kNoStagingArea;

    // The first freed block: everything in front of it stays.
    const std::uint64_t oldEnd = memorySize - sums.freeBytes;
    std::uint64_t front = 0;
    while (LoadU32(firstAddress + front + 4) != kFreedKey) front += BlockLength(LoadU32(firstAddress + front + 8));

    StoreU32(firstAddress + kWriteFrontWord, static_cast<std::uint32_t>(front));
    StoreU32(firstAddress + kOldEndWord, static_cast<std::uint32_t>(oldEnd) ^ kOldEndMark);
    CommitU32(firstAddress + kShiftWord, 1);  // shift 0
    MoveBlocks(front, 0, front);
    Scan();
    return kCompacted;
}

// Moves the live blocks behind the write front down to it, one after the
// other, and ends the new chain. `blockEnd` is where the block being moved
// ends in the new chain (the write front itself between two blocks).
void CSRAMMgr::MoveBlocks(std::uint64_t front, std::uint64_t shift, std::uint64_t blockEnd) {
    for (;;) {
        if (front == blockEnd) {
            // Freed blocks at the read front widen the shift.
            std::uint64_t read = front + shift;
            const std::uint64_t shiftBefore = shift;
            while (HasMagicAt(read) && LoadU32(firstAddress + read + 4) == kFreedKey) {
                const std::uint64_t length = BlockLength(LoadU32(firstAddress + read + 8));
                shift += length;
                read += length;
            }
            if (shift != shiftBefore) CommitU32(firstAddress + kShiftWord, static_cast<std::uint32_t>(shift + 1));
            if (!HasMagicAt(read)) break;  // the old chain's end
            blockEnd = front + BlockLength(LoadU32(firstAddress + read + 8));
            if (shift == 0) {
                front = blockEnd;
                CommitU32(firstAddress + kWriteFrontWord, static_cast<std::uint32_t>(front));
                continue;
            }
        }
        const std::uint64_t chunk = std::min(shift, blockEnd - front);
        std::memcpy(firstAddress + front, firstAddress + front + shift, chunk);
        front += chunk;
        CommitU32(firstAddress + kWriteFrontWord, static_cast<std::uint32_t>(front));
    }

    // Everything behind the new chain end is cleared, so that no stale block of
    // the old layout can ever rejoin the chain (words already 0 are left
    // alone), before the compaction counts as done: the header words and the
    // word at the old chain's end, all that a resumed start checks, stay.
    for (std::uint64_t position = front; position < memorySize; position += 4)
        if (LoadU32(firstAddress + position) != 0) StoreU32(firstAddress + position, 0);
    CommitU32(firstAddress + kShiftWord, 0);
    StoreU32(firstAddress + kWriteFrontWord, 0);
    StoreU32(firstAddress + kOldEndWord, memorySize - 1);
    compacted.store(1, std::memory_order_relaxed);
}

// Checks that the header words describe a compaction of this chain in every
// detail before a byte moves, then finishes it. False when they do not.
bool CSRAMMgr::ResumeCompaction() {
    std::lock_guard guard(lock);
    const std::uint32_t shiftWord = LoadU32(firstAddress + kShiftWord);
    const std::uint64_t shift = shiftWord - 1u;
    const std::uint64_t front = LoadU32(firstAddress + kWriteFrontWord);
    const std::uint64_t oldEnd = LoadU32(firstAddress + kOldEndWord) ^ kOldEndMark;
    if ((shiftWord & 3) != 1 || front % 4 != 0 || oldEnd % 4 != 0 || oldEnd > memorySize ||
        front < kHeaderSize + kStoreHeaderDataSize || front + shift > oldEnd)
        return false;
    // A known block at `position` that ends within `limit`: its length, else 0.
    auto blockAt = [&](std::uint64_t position, std::uint64_t limit, bool freedToo) -> std::uint64_t {
        if (!HasMagicAt(position) || position + kHeaderSize > limit) return 0;
        const std::uint32_t key = LoadU32(firstAddress + position + 4);
        const std::uint64_t length = BlockLength(LoadU32(firstAddress + position + 8));
        if (!(IsKnownKey(key) || (freedToo && key == kFreedKey)) || position + length > limit) return 0;
        return length;
    };

    // The new chain below the write front: whole blocks, then maybe the part
    // of the block being moved (whose first chunk held its header whole: a
    // shift is never smaller than a freed block, 12 bytes).
    std::uint64_t position = 0;
    std::uint64_t blockEnd = front;
    while (position < front) {
        const std::uint64_t length = position + kHeaderSize <= front ? blockAt(position, oldEnd, false) : 0;
        if (length == 0) return false;
        if (position + length > front) {
            if (shift == 0) return false;
            blockEnd = position + length;
            break;
        }
        position += length;
    }
    // Behind the read front the old chain, up to exactly its end.
    std::uint64_t read = blockEnd + shift;
    while (read < oldEnd) {
        const std::uint64_t length = blockAt(read, oldEnd, true);
        if (length == 0) return false;
        read += length;
    }
    if (read != oldEnd || HasMagicAt(oldEnd)) return false;

    MoveBlocks(front, shift, blockEnd);
    return true;
}

std::int32_t CSRAMMgr::AllocSRAMVar(std::uint32_t key, std::uint32_t size, std::uint8_t** data) {
    std::lock_guard guard(lock);
    std::int32_t result = -1;
    bool dropped = false;
    std::uint8_t* block = nullptr;
    const std::uint64_t needed = BlockLength(size);

    for (std::uint64_t position = 0; position + 1 < memorySize;) {
        std::uint8_t* header = firstAddress + position;
        if (!HasMagicAt(position)) {
            // The chain's end: append when the block fits.
            if (position + needed <= memorySize) {
                StoreU32(header, kMagic);
                StoreU32(header + 4, key);
                StoreU32(header + 8, size);
                // An end word behind the new block keeps stale bytes out of
                // the chain.
                if (position + needed + 4 <= memorySize) StoreU32(header + needed, 0);
                block = header;
                result = 1;
            }
            break;
        }
        if (position + kHeaderSize > memorySize) break;  // broken chain: no room
        const std::uint32_t blockKey = LoadU32(header + 4);
        const std::uint32_t blockSize = LoadU32(header + 8);
        const std::uint64_t length = BlockLength(blockSize);
        if (position + length > memorySize) break;
        if (blockKey == key) {
            if (blockSize == size) {
                block = header;
                result = 0;
                break;
            }
            StoreU32(header + 4, kFreedKey);
            dropped = true;
            resized.store(1, std::memory_order_relaxed);
        }
        position += length;
    }

    if (result == -1) {
        if (dropped) {
            compactionPending.store(1, std::memory_order_relaxed);
            result = -2;
        }
        *data = nullptr;
    } else {
        *data = block + kHeaderSize;
        if (dropped) result = 1;
    }
    return result;
}

void CSRAMMgr::Format() {
    std::lock_guard guard(lock);
    headerBlock = firstAddress;
    headerData = firstAddress + kHeaderSize;
    std::memset(firstAddress, 0, memorySize);
    blockCount = 0;
    std::uint8_t* data = nullptr;
    if (AllocSRAMVar(kKeyStoreHeader, kStoreHeaderDataSize, &data) == 1) {
        StoreU32(data, 0);
        StoreU32(data + 4, memorySize - 1);
        StoreU32(data + 8, 0);
        StoreU32(data + 12, 0);
    }
    InitGlobalVars();
}

void CSRAMMgr::InitGlobalVars() {
    std::uint8_t* data = nullptr;
    const std::int32_t result = AllocSRAMVar(kKeyGlobalVars, kGlobalVarsSize, &data);
    if (result == 1) {
        std::memset(data, 0, kGlobalVarsSize);
    } else if (result < 0) {
        heapGlobalVars = AllocateHeapBlock(kGlobalVarsSize, "TGlobalSRAMVars");
        data = heapGlobalVars.get();
    }
    globalSRAMVars.store(data);
}

std::uint32_t CSRAMMgr::GetBlockCount() {
    std::lock_guard guard(lock);
    return blockCount;
}

bool CSRAMMgr::GetBlockInfo(std::uint32_t index, std::uint32_t* key, std::uint32_t* size, std::uint8_t** header) {
    std::lock_guard guard(lock);
    if (index >= blockCount) {
        *key = 0;
        *size = 0;
        *header = nullptr;
        return false;
    }
    *key = blockList[index].key;
    *size = blockList[index].size;
    *header = blockList[index].header;
    return true;
}

CSRAMMgr* GetSRAMMgr() {
    if (CSRAMMgr* store = registeredStore.load()) return store;
    std::lock_guard guard(registrationLock);
    // After the registered store has gone nobody would ever delete a new one,
    // and it would open the image a second time: the parts fall back to the heap.
    if (registeredStore.load() == nullptr && !storeEnded) registeredStore.store(new CSRAMMgr());
    return registeredStore.load();
}

void SetSRAMMgr(CSRAMMgr* store) {
    std::lock_guard guard(registrationLock);
    // Withdrawing the store ends it for good (a second withdrawal too); only
    // a store registered again takes its place.
    if (store != nullptr) {
        storeEnded = false;
    } else if (registeredStore.load() != nullptr) {
        storeEnded = true;
    }
    registeredStore.store(store);
}

std::uint8_t* GetGlobalSRAMVars() { return globalSRAMVars.load(); }
