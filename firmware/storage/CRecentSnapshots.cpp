#include "firmware/storage/CRecentSnapshots.hpp"

#include <algorithm>
#include <cstring>
#include <map>

#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/SRAMField.hpp"
#include "firmware/storage/StorageFormat.hpp"
#include "firmware/storage/detail/BigEndian.hpp"
#include "firmware/storage/detail/SnapshotCheck.hpp"

namespace vt::storage {

namespace {

// Marker, number, total length before the records; CRC, length and FE 09 after.
constexpr std::uint32_t kMinLength = 12;
constexpr std::uint32_t kEntryHead = 6;  // number, length, delta size
constexpr std::uint32_t kRunHead = 4;    // offset, count
// Equal bytes between two differing runs that cost less than a run's head
// are taken into the run.
constexpr std::uint32_t kJoinGap = kRunHead;

std::uint16_t Load(const std::uint8_t* p) {
    std::uint16_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

void Store(std::uint8_t* p, std::uint16_t value) { std::memcpy(p, &value, sizeof value); }

bool CarriesItself(const std::uint8_t* bytes, std::uint16_t number, std::uint32_t length) {
    return detail::LoadU16(bytes) == kSnapshotMarker && detail::LoadU16(bytes + 2) == number &&
           detail::LoadU16(bytes + 4) == length;
}

// Whole as it was built: its own number and length, and its check.
bool Whole(const std::uint8_t* bytes, std::uint16_t number, std::uint32_t length) {
    return CarriesItself(bytes, number, length) && detail::ChecksOutWithHead(bytes, length);
}

}  // namespace

CRecentSnapshots::CRecentSnapshots(bool persistent) {
    std::uint8_t* data = nullptr;
    CSRAMMgr* store = persistent ? GetSRAMMgr() : nullptr;
    const std::int32_t found = store != nullptr ? store->AllocSRAMVar(kVarKey, sizeof(TVar), &data) : -1;
    if ((found == 0 || found == 1) && data != nullptr) {
        var = reinterpret_cast<TVar*>(data);
        inStore = true;
        if (found == 1) std::memset(data, 0, sizeof(TVar));
    } else {
        heapVar = std::make_unique<TVar>();
        std::memset(heapVar.get(), 0, sizeof(TVar));
        var = heapVar.get();
    }
    decoded.resize(kSnapshotCapacity);
    if (var->magic == kMagicWithoutChunks) {
        // The same two areas; only their chunk fields were never kept.
        for (TArea& area : var->area) area.chunks = 0;
        SRAMField::CommitPoint();
        var->magic = kMagic;
    } else if (var->magic != kMagic) {
        TakeOverSlots();
    }
    if (var->active > 1) var->active = 0;
    AttachChunks();
}

// The earlier layout: the index of the next slot, then eight slots of
// number, length and the whole snapshot. Each snapshot that carries its own
// number is kept again, oldest first, all of them as needed ones, in area 0
// around the newest as its base. The new layout takes the slots' place, so
// the block as the slots left it is first copied whole into area 1's chunks,
// which the build leaves alone; one store of the first word makes that copy
// the slots to take over, and the block is built from it. A kill at any
// moment leaves the slots whole, in the block or in the copy, or the new
// layout. Without room for the copy the block is built in place.
void CRecentSnapshots::TakeOverSlots() {
    constexpr std::uint32_t kSlots = 8, kSlotSize = 4 + kSnapshotCapacity;
    constexpr std::uint32_t kCopyChunks = (kVarSize + kChunkSize - 1) / kChunkSize;
    // Takes area 1's chunks of the copy; `each` gets a chunk, where its part
    // of the block begins, its length and whether the store held the chunk.
    // False when the memory has no room for all of them.
    const auto copyChunks = [this](const auto& each) {
        for (std::uint32_t j = 0; j < kCopyChunks; ++j) {
            bool found = false;
            std::uint8_t* data = TakeChunk(1, j, found);
            if (data == nullptr) return false;
            chunk[1].push_back(data);
            each(data, j * kChunkSize, std::min(kChunkSize, kVarSize - j * kChunkSize), found);
        }
        return true;
    };
    const bool copied = var->magic == kMagicSlotsCopied;
    const auto* image = reinterpret_cast<const std::uint8_t*>(var);
    std::vector<std::uint8_t> copy;
    if (copied) {
        copy.assign(kVarSize, 0);
        image = copy.data();
        // A chunk the store no longer holds gives no slots.
        copyChunks([&copy](const std::uint8_t* data, std::uint32_t at, std::uint32_t n, bool found) {
            if (found) std::memcpy(copy.data() + at, data, n);
        });
    }
    std::uint32_t next = 0;
    std::memcpy(&next, image, sizeof next);
    std::vector<std::vector<std::uint8_t>> slots;
    for (std::uint32_t k = 0; k < kSlots; ++k) {
        const std::uint8_t* slot = image + 4 + ((next + k) % kSlots) * kSlotSize;
        const std::uint16_t number = Load(slot), length = Load(slot + 2);
        if (length >= kMinLength && length <= kSnapshotCapacity && Whole(slot + 4, number, length))
            slots.emplace_back(slot + 4, slot + 4 + length);
    }
    if (!copied && !slots.empty() && copyChunks([image](std::uint8_t* data, std::uint32_t at, std::uint32_t n, bool) {
            std::memcpy(data, image + at, n);
        })) {
        SRAMField::CommitPoint();
        var->magic = kMagicSlotsCopied;
    }
    SRAMField::CommitPoint();
    for (TArea& area : var->area) {
        area.used = 0;
        area.baseLength = 0;
        area.chunks = 0;
    }
    var->active = 0;
    if (!slots.empty()) {
        TArea& target = var->area[0];
        const std::vector<std::uint8_t>& newest = slots.back();
        std::memcpy(target.base, newest.data(), newest.size());
        target.baseLength = static_cast<std::uint16_t>(newest.size());
        std::vector<std::vector<std::uint8_t>> moving;
        for (const auto& snapshot : slots)
            moving.push_back(Encode(target, detail::LoadU16(snapshot.data() + 2), snapshot.data(),
                                    static_cast<std::uint32_t>(snapshot.size())));
        WriteArea(0, moving);
    }
    SRAMField::CommitPoint();
    var->magic = kMagic;
}

std::uint8_t* CRecentSnapshots::TakeChunk(std::uint32_t area, std::uint32_t j, bool& found) {
    found = false;
    if (j >= kMaxChunks) return nullptr;
    if (!inStore) {
        heapChunks.push_back(std::make_unique<std::uint8_t[]>(kChunkSize));
        return heapChunks.back().get();
    }
    CSRAMMgr* store = GetSRAMMgr();
    std::uint8_t* data = nullptr;
    const std::int32_t result =
        store != nullptr ? store->AllocSRAMVar(kChunkKey + 2 * j + area, kChunkSize, &data) : -1;
    found = result == 0;
    return result == 0 || result == 1 ? data : nullptr;
}

// A chunk the store no longer holds (a damaged memory image) ends its area's
// entries there: what follows counts as not kept.
void CRecentSnapshots::AttachChunks() {
    for (std::uint32_t k = 0; k < 2; ++k) {
        TArea& area = var->area[k];
        if (area.chunks > kMaxChunks) area.chunks = kMaxChunks;
        // The chunks a takeover of the slots took are attached already.
        for (auto j = static_cast<std::uint32_t>(chunk[k].size()); j < area.chunks; ++j) {
            bool found = false;
            std::uint8_t* data = TakeChunk(k, j, found);
            if (data != nullptr) chunk[k].push_back(data);
            if (!found) {
                area.chunks = static_cast<std::uint16_t>(j);
                break;
            }
        }
    }
}

std::uint32_t CRecentSnapshots::Capacity(std::uint32_t area) const {
    const std::size_t chunks = std::min<std::size_t>(var->area[area].chunks, chunk[area].size());
    return kPoolSize + static_cast<std::uint32_t>(chunks) * kChunkSize;
}

void CRecentSnapshots::Grow(std::uint32_t area, std::uint32_t bytes) {
    TArea& to = var->area[area];
    // Chunks the area had taken before serve first.
    to.chunks = static_cast<std::uint16_t>(chunk[area].size());
    while (Capacity(area) < bytes) {
        bool found = false;
        std::uint8_t* data = TakeChunk(area, static_cast<std::uint32_t>(chunk[area].size()), found);
        if (data == nullptr) return;
        chunk[area].push_back(data);
        to.chunks = static_cast<std::uint16_t>(chunk[area].size());
    }
}

template <class Piece>
void CRecentSnapshots::EachPiece(std::uint32_t area, std::uint32_t at, std::uint32_t count, Piece piece) const {
    while (count > 0) {
        std::uint8_t* bytes = nullptr;
        std::uint32_t room = 0;
        if (at < kPoolSize) {
            bytes = var->area[area].pool + at;
            room = kPoolSize - at;
        } else {
            bytes = chunk[area][(at - kPoolSize) / kChunkSize] + (at - kPoolSize) % kChunkSize;
            room = kChunkSize - (at - kPoolSize) % kChunkSize;
        }
        const std::uint32_t n = std::min(room, count);
        piece(bytes, n);
        at += n;
        count -= n;
    }
}

void CRecentSnapshots::ReadPool(std::uint32_t area, std::uint32_t at, std::uint8_t* bytes, std::uint32_t count) const {
    EachPiece(area, at, count, [&](const std::uint8_t* piece, std::uint32_t n) {
        std::memcpy(bytes, piece, n);
        bytes += n;
    });
}

void CRecentSnapshots::WritePool(std::uint32_t area, std::uint32_t at, const std::uint8_t* bytes, std::uint32_t count) {
    EachPiece(area, at, count, [&](std::uint8_t* piece, std::uint32_t n) {
        std::memcpy(piece, bytes, n);
        bytes += n;
    });
}

std::vector<CRecentSnapshots::TEntry> CRecentSnapshots::Entries(std::uint32_t area) const {
    std::vector<TEntry> entries;
    const std::uint32_t used = std::min(var->area[area].used, Capacity(area));
    for (std::uint32_t at = 0; at + kEntryHead <= used;) {
        std::uint8_t head[kEntryHead];
        ReadPool(area, at, head, kEntryHead);
        const TEntry entry{Load(head), Load(head + 2), Load(head + 4), at + kEntryHead};
        if (entry.length < kMinLength || entry.length > kSnapshotCapacity || entry.deltaSize > used - at - kEntryHead)
            break;
        entries.push_back(entry);
        at += kEntryHead + entry.deltaSize;
    }
    return entries;
}

bool CRecentSnapshots::Decode(std::uint32_t area, const TEntry& entry, std::uint8_t* target) {
    const TArea& from = var->area[area];
    if (from.baseLength > kSnapshotCapacity) return false;
    delta.resize(entry.deltaSize);
    ReadPool(area, entry.delta, delta.data(), entry.deltaSize);
    std::memset(target, 0, entry.length);
    std::memcpy(target, from.base, std::min<std::uint32_t>(entry.length, from.baseLength));
    for (std::uint32_t at = 0; at < entry.deltaSize;) {
        if (entry.deltaSize - at < kRunHead) return false;
        const std::uint32_t offset = Load(delta.data() + at), count = Load(delta.data() + at + 2);
        at += kRunHead;
        if (count > entry.deltaSize - at || offset + count > entry.length) return false;
        std::memcpy(target + offset, delta.data() + at, count);
        at += count;
    }
    return true;
}

std::vector<std::uint8_t> CRecentSnapshots::Encode(const TArea& area, std::uint16_t number, const std::uint8_t* bytes,
                                                   std::uint32_t length) {
    const auto base = [&](std::uint32_t i) -> std::uint8_t { return i < area.baseLength ? area.base[i] : 0; };
    std::vector<std::uint8_t> entry(kEntryHead);
    for (std::uint32_t i = 0; i < length;) {
        if (bytes[i] == base(i)) {
            ++i;
            continue;
        }
        // A run from i to its last differing byte before kJoinGap equal ones.
        std::uint32_t end = i + 1, last = i;
        for (; end < length && end - last <= kJoinGap; ++end)
            if (bytes[end] != base(end)) last = end;
        const std::uint32_t count = last + 1 - i;
        const std::size_t at = entry.size();
        entry.resize(at + kRunHead + count);
        Store(entry.data() + at, static_cast<std::uint16_t>(i));
        Store(entry.data() + at + 2, static_cast<std::uint16_t>(count));
        std::memcpy(entry.data() + at + kRunHead, bytes + i, count);
        i = last + 1;
    }
    Store(entry.data(), number);
    Store(entry.data() + 2, static_cast<std::uint16_t>(length));
    Store(entry.data() + 4, static_cast<std::uint16_t>(entry.size() - kEntryHead));
    return entry;
}

void CRecentSnapshots::Put(std::uint16_t number, const std::uint8_t* bytes, std::uint32_t length,
                           const NeededNumbers& needed) {
    if (bytes == nullptr || length < kMinLength || length > kSnapshotCapacity) return;
    std::uint32_t keptLength = 0;
    const std::uint8_t* kept = Find(number, keptLength);
    if (kept != nullptr && keptLength == length && std::memcmp(kept, bytes, length) == 0) return;
    const std::uint32_t active = var->active;
    TArea& area = var->area[active];
    if (area.baseLength != 0 && area.baseLength <= kSnapshotCapacity) {
        const std::vector<std::uint8_t> entry = Encode(area, number, bytes, length);
        const std::uint32_t used = std::min(area.used, Capacity(active));
        if (entry.size() <= Capacity(active) - used) {
            WritePool(active, used, entry.data(), static_cast<std::uint32_t>(entry.size()));
            SRAMField::CommitPoint();
            area.used = used + static_cast<std::uint32_t>(entry.size());
            return;
        }
    }
    Rebuild(number, bytes, length, needed);
}

// Everything written into the other area (its base, entries and chunk
// field, and the chunks it takes from the store) lies outside the area in
// use, until the one store of the area index.
void CRecentSnapshots::Rebuild(std::uint16_t number, const std::uint8_t* bytes, std::uint32_t length,
                               const NeededNumbers& needed) {
    const std::uint32_t from = var->active, to = 1 - from;
    // The newest entry of each number moves on, in the order they were kept.
    std::vector<TEntry> newest;
    std::map<std::uint16_t, std::size_t> place;
    for (const TEntry& entry : Entries(from)) {
        const auto [it, added] = place.emplace(entry.number, newest.size());
        if (added)
            newest.push_back(entry);
        else
            newest[it->second] = entry;
    }
    std::sort(newest.begin(), newest.end(),
              [](const TEntry& a, const TEntry& b) { return a.delta < b.delta; });  // the order they were kept
    const std::vector<std::uint16_t> stillNeeded = needed ? needed() : std::vector<std::uint16_t>{};
    TArea& target = var->area[to];
    target.used = 0;
    target.baseLength = 0;
    std::memcpy(target.base, bytes, length);
    target.baseLength = static_cast<std::uint16_t>(length);
    std::vector<std::vector<std::uint8_t>> moving;
    std::vector<std::uint8_t> snapshot(kSnapshotCapacity);
    for (const TEntry& entry : newest) {
        if (entry.number == number ||
            std::find(stillNeeded.begin(), stillNeeded.end(), entry.number) == stillNeeded.end() ||
            !Decode(from, entry, snapshot.data()))
            continue;
        moving.push_back(Encode(target, entry.number, snapshot.data(), entry.length));
    }
    moving.push_back(Encode(target, number, bytes, length));
    WriteArea(to, moving);
    SRAMField::CommitPoint();
    var->active = to;
}

void CRecentSnapshots::WriteArea(std::uint32_t to, const std::vector<std::vector<std::uint8_t>>& entries) {
    std::size_t total = 0;
    for (const auto& entry : entries) total += entry.size();
    Grow(to, static_cast<std::uint32_t>(total));
    // Only where the memory has no room do the ones kept longest give way.
    std::size_t first = 0;
    while (total > Capacity(to) && first + 1 < entries.size()) total -= entries[first++].size();
    std::uint32_t used = 0;
    for (std::size_t k = first; k < entries.size(); ++k) {
        WritePool(to, used, entries[k].data(), static_cast<std::uint32_t>(entries[k].size()));
        used += static_cast<std::uint32_t>(entries[k].size());
    }
    var->area[to].used = used;
}

const std::uint8_t* CRecentSnapshots::Find(std::uint16_t number, std::uint32_t& length) {
    length = 0;
    const std::uint32_t area = var->active > 1 ? 0 : var->active;
    const std::vector<TEntry> entries = Entries(area);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->number != number) continue;
        if (!Decode(area, *it, decoded.data()) || !Whole(decoded.data(), number, it->length)) return nullptr;
        length = it->length;
        return decoded.data();
    }
    return nullptr;
}

}  // namespace vt::storage
