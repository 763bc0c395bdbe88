#pragma once
// The snapshots of the latest configurations, kept in the battery-backed
// memory: a block recorded under a configuration reaches a file that carries
// that configuration's snapshot, also when the program ended between the
// change and the block's hand-over.
//
// Threads: used under the memory's lock only.

#include <cstdint>
#include <memory>

namespace vt::storage {

class CRecentSnapshots {
public:
    // A block of the memory's own kind, so the store keeps it; a store
    // without it (an older memory image) gives a cleared block: nothing kept.
    static constexpr std::uint32_t kVarKey = 0x30001;
    static constexpr std::uint32_t kSlots = 8;
    static constexpr std::uint32_t kSnapshotCapacity = 13584;
    struct TSlot {
        std::uint16_t number;
        std::uint16_t length;  // 0: empty
        std::uint8_t bytes[kSnapshotCapacity];
    };
    struct TVar {
        std::uint32_t next;  // the slot that takes the next new number
        TSlot slot[kSlots];
    };
    static_assert(sizeof(TSlot) == 13588 && sizeof(TVar) == 4 + kSlots * 13588);

    // persistent: from the process's store (a heap block when it has no
    // room); otherwise a cleared heap block.
    explicit CRecentSnapshots(bool persistent);
    CRecentSnapshots(const CRecentSnapshots&) = delete;
    CRecentSnapshots& operator=(const CRecentSnapshots&) = delete;

    // Keeps the snapshot under its number (replacing one of the same number,
    // else the slot kept longest); a snapshot over the capacity is not kept.
    void Put(std::uint16_t number, const std::uint8_t* bytes, std::uint32_t length);
    // The kept snapshot of that number, or null. A slot whose bytes do not
    // carry its own number (a damaged memory image) counts as empty.
    const std::uint8_t* Find(std::uint16_t number, std::uint32_t& length) const;

private:
    std::unique_ptr<TVar> heapVar;
    TVar* var = nullptr;
};

}  // namespace vt::storage
