#pragma once
// The snapshots of the configurations whose blocks may still wait in the
// write rings, kept in the battery-backed memory: a block recorded under a
// configuration reaches a file that carries that configuration's snapshot,
// also when the internal medium was full or away over many setup changes, or
// the program ended between a change and the block's hand-over.
//
// A snapshot is kept as the bytes in which it differs from a base snapshot
// (setups of one device differ in a few fields), so the store holds hundreds.
// Entries are only ever appended to the area in use; when it is full, the
// snapshots still needed are written anew into the other area around the
// newest as its base, and one store of the area index makes that the area in
// use: a kill at any moment leaves one whole area.
//
// Threads: used under the memory's lock only.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vt::storage {

class CRecentSnapshots {
public:
    // A block of the memory's own kind, so the store keeps it; a store
    // without it gives a cleared block: nothing kept.
    static constexpr std::uint32_t kVarKey = 0x30001;
    static constexpr std::uint32_t kSnapshotCapacity = 13584;
    // The size the block always had: an image of the earlier layout (eight
    // whole snapshots in slots) is taken over, not dropped.
    static constexpr std::uint32_t kVarSize = 108708;
    static constexpr std::uint32_t kPoolSize = 40756;

    struct TArea {
        std::uint32_t used;        // bytes of entries in the pool
        std::uint16_t baseLength;  // 0: the area holds nothing
        std::uint16_t spare;
        std::uint8_t base[kSnapshotCapacity];
        std::uint8_t pool[kPoolSize];  // entries: number, length, delta size (u16 each), delta
    };
    struct TVar {
        std::uint32_t magic;   // kMagic; anything else is the earlier layout
        std::uint32_t active;  // the area in use, 0 or 1
        TArea area[2];
        std::uint32_t spare;
    };
    static_assert(sizeof(TVar) == kVarSize);
    static constexpr std::uint32_t kMagic = 0x32504E53;  // "SNP2"

    // The numbers of the snapshots that blocks still carry; asked only when
    // the store has to make room.
    using NeededNumbers = std::function<std::vector<std::uint16_t>()>;

    // persistent: from the process's store (a heap block when it has no
    // room); otherwise a cleared heap block.
    explicit CRecentSnapshots(bool persistent);
    CRecentSnapshots(const CRecentSnapshots&) = delete;
    CRecentSnapshots& operator=(const CRecentSnapshots&) = delete;

    // Keeps the snapshot under its number (a later one of the same number
    // takes its place); a snapshot over the capacity is not kept. When the
    // area in use is full, only the snapshots of `needed` numbers move on
    // with it; of those, the ones kept longest are given up when even they
    // do not fit.
    void Put(std::uint16_t number, const std::uint8_t* bytes, std::uint32_t length, const NeededNumbers& needed);
    // The kept snapshot of that number (valid until the next call), or null.
    // A snapshot that does not carry its own number and length or fails its
    // check (a damaged memory image) counts as not kept.
    const std::uint8_t* Find(std::uint16_t number, std::uint32_t& length);

private:
    struct TEntry {
        std::uint16_t number, length, deltaSize;
        const std::uint8_t* delta;
    };
    // The area's entries in the order they were kept, as far as they parse.
    static std::vector<TEntry> Entries(const TArea& area);
    static bool Decode(const TArea& area, const TEntry& entry, std::uint8_t* target);
    // The entry of `bytes` against the area's base.
    static std::vector<std::uint8_t> Encode(const TArea& area, std::uint16_t number, const std::uint8_t* bytes,
                                            std::uint32_t length);
    void Rebuild(std::uint16_t number, const std::uint8_t* bytes, std::uint32_t length, const NeededNumbers& needed);
    void TakeOverSlots();

    std::unique_ptr<TVar> heapVar;
    TVar* var = nullptr;
    std::vector<std::uint8_t> decoded;
};

}  // namespace vt::storage
