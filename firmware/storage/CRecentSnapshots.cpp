#include "firmware/storage/CRecentSnapshots.hpp"

#include <cstring>

#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/storage/StorageFormat.hpp"
#include "firmware/storage/detail/BigEndian.hpp"

namespace vt::storage {

namespace {

// Marker, number, total length before the records; CRC, length and FE 09 after.
constexpr std::uint32_t kMinLength = 12;

}  // namespace

CRecentSnapshots::CRecentSnapshots(bool persistent) {
    std::uint8_t* data = nullptr;
    CSRAMMgr* store = persistent ? GetSRAMMgr() : nullptr;
    const std::int32_t found = store != nullptr ? store->AllocSRAMVar(kVarKey, sizeof(TVar), &data) : -1;
    if ((found == 0 || found == 1) && data != nullptr) {
        var = reinterpret_cast<TVar*>(data);
        if (found == 1) std::memset(data, 0, sizeof(TVar));
    } else {
        heapVar = std::make_unique<TVar>();
        std::memset(heapVar.get(), 0, sizeof(TVar));
        var = heapVar.get();
    }
    if (var->next >= kSlots) var->next = 0;
}

void CRecentSnapshots::Put(std::uint16_t number, const std::uint8_t* bytes, std::uint32_t length) {
    if (bytes == nullptr || length < kMinLength || length > kSnapshotCapacity) return;
    std::uint32_t target = var->next;
    bool replaced = false;
    for (std::uint32_t i = 0; i < kSlots; ++i) {
        if (var->slot[i].length != 0 && var->slot[i].number == number) {
            target = i;
            replaced = true;
            break;
        }
    }
    TSlot& slot = var->slot[target];
    // Emptied first: a kill in the middle leaves an empty slot, not a mixed one.
    slot.length = 0;
    slot.number = number;
    std::memcpy(slot.bytes, bytes, length);
    slot.length = static_cast<std::uint16_t>(length);
    if (!replaced) var->next = (target + 1) % kSlots;
}

const std::uint8_t* CRecentSnapshots::Find(std::uint16_t number, std::uint32_t& length) const {
    for (const TSlot& slot : var->slot) {
        if (slot.length < kMinLength || slot.length > kSnapshotCapacity || slot.number != number) continue;
        if (detail::LoadU16(slot.bytes) != kSnapshotMarker || detail::LoadU16(slot.bytes + 2) != number ||
            detail::LoadU16(slot.bytes + 4) != slot.length)
            continue;
        length = slot.length;
        return slot.bytes;
    }
    length = 0;
    return nullptr;
}

}  // namespace vt::storage
