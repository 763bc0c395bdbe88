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
// use: a kill at any moment leaves one whole area. An area whose needed
// snapshots outgrow its pool runs on into chunks, further blocks of the
// memory's kind that the area takes from the store while it has room; only
// when the memory has none do the snapshots kept longest give way.
//
// Threads: used under the memory's lock only.

#include <array>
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
    // The size the block always had: an image of the earlier layouts (eight
    // whole snapshots in slots; two areas without chunks) is taken over, not
    // dropped.
    static constexpr std::uint32_t kVarSize = 108708;
    static constexpr std::uint32_t kPoolSize = 40756;
    // Chunk j of area k is the block kChunkKey + 2 j + k (the memory's kind
    // again); an area runs on into its chunks in that order. Few and large:
    // the store lists 90 blocks in all.
    static constexpr std::uint32_t kChunkKey = 0x30100;
    static constexpr std::uint32_t kChunkSize = 65536;
    static constexpr std::uint32_t kMaxChunks = 8;

    struct TArea {
        std::uint32_t used;        // bytes of entries in the pool and on in the area's chunks
        std::uint16_t baseLength;  // 0: the area holds nothing
        std::uint16_t chunks;      // the chunks the area's entries may run on into
        std::uint8_t base[kSnapshotCapacity];
        std::uint8_t pool[kPoolSize];  // entries: number, length, delta size (u16 each), delta
    };
    struct TVar {
        std::uint32_t magic;   // kMagic; kMagicWithoutChunks, kMagicSlotsCopied or anything else: an earlier layout
        std::uint32_t active;  // the area in use, 0 or 1
        TArea area[2];
        std::uint32_t spare;
    };
    static_assert(sizeof(TVar) == kVarSize);
    static constexpr std::uint32_t kMagic = 0x33504E53;  // "SNP3"
    // The two areas without chunks; their chunk fields were not kept then.
    static constexpr std::uint32_t kMagicWithoutChunks = 0x32504E53;  // "SNP2"
    // The eight slots being taken over: the block as they left it is copied
    // whole into area 1's first chunks, and the block is built from there.
    static constexpr std::uint32_t kMagicSlotsCopied = 0x43504E53;  // "SNPC"

    // The numbers of the snapshots that blocks still carry; asked only when
    // the store has to make room.
    using NeededNumbers = std::function<std::vector<std::uint16_t>()>;

    // persistent: from the process's store (a heap block when it has no
    // room); otherwise a cleared heap block, whose chunks are heap blocks too.
    explicit CRecentSnapshots(bool persistent);
    CRecentSnapshots(const CRecentSnapshots&) = delete;
    CRecentSnapshots& operator=(const CRecentSnapshots&) = delete;

    // Keeps the snapshot under its number (a later one of the same number
    // takes its place); a snapshot over the capacity is not kept. When the
    // area in use is full, only the snapshots of `needed` numbers move on
    // with it, into as many chunks as they take; of those, the ones kept
    // longest are given up only when the memory has no room for them.
    void Put(std::uint16_t number, const std::uint8_t* bytes, std::uint32_t length, const NeededNumbers& needed);
    // The kept snapshot of that number (valid until the next call), or null.
    // A snapshot that does not carry its own number and length or fails its
    // check (a damaged memory image) counts as not kept.
    const std::uint8_t* Find(std::uint16_t number, std::uint32_t& length);

private:
    struct TEntry {
        std::uint16_t number, length, deltaSize;
        std::uint32_t delta;  // where the delta starts in the area's pool and chunks
    };
    // The bytes the area's entries may take: its pool and its chunks.
    std::uint32_t Capacity(std::uint32_t area) const;
    // Copies between the area's entry bytes from `at` on and `bytes`.
    void ReadPool(std::uint32_t area, std::uint32_t at, std::uint8_t* bytes, std::uint32_t count) const;
    void WritePool(std::uint32_t area, std::uint32_t at, const std::uint8_t* bytes, std::uint32_t count);
    template <class Piece>
    void EachPiece(std::uint32_t area, std::uint32_t at, std::uint32_t count, Piece piece) const;
    // The area's chunk j from the store (or the heap): null when there is no
    // room; `found`: it held the area's bytes from before.
    std::uint8_t* TakeChunk(std::uint32_t area, std::uint32_t j, bool& found);
    // Finds the chunks the areas' entries run on into again.
    void AttachChunks();
    // Makes the area's capacity reach `bytes` as far as the memory has room.
    void Grow(std::uint32_t area, std::uint32_t bytes);
    // The area's entries in the order they were kept, as far as they parse.
    std::vector<TEntry> Entries(std::uint32_t area) const;
    bool Decode(std::uint32_t area, const TEntry& entry, std::uint8_t* target);
    // The entry of `bytes` against the area's base.
    static std::vector<std::uint8_t> Encode(const TArea& area, std::uint16_t number, const std::uint8_t* bytes,
                                            std::uint32_t length);
    void Rebuild(std::uint16_t number, const std::uint8_t* bytes, std::uint32_t length, const NeededNumbers& needed);
    // Writes the entries, encoded against the area's base, as the area's
    // whole contents, into as many chunks as they take.
    void WriteArea(std::uint32_t to, const std::vector<std::vector<std::uint8_t>>& entries);
    void TakeOverSlots();

    std::unique_ptr<TVar> heapVar;
    TVar* var = nullptr;
    // Chunks come from the store while the areas lie in it.
    bool inStore = false;
    // The chunks of each area found or taken so far (more than its chunk
    // field counts when it gave some back at a rebuild).
    std::array<std::vector<std::uint8_t*>, 2> chunk;
    std::vector<std::unique_ptr<std::uint8_t[]>> heapChunks;
    std::vector<std::uint8_t> decoded;
    std::vector<std::uint8_t> delta;
};

}  // namespace vt::storage
