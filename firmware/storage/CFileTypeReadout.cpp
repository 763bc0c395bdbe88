// Recording file family: the raw and configuration readouts of the service
// interface. The positions live in the family's persistent block, so a
// readout continues after a restart; positions read back from the block are
// checked against the list before they are used.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "firmware/core/SRAMField.hpp"
#include "firmware/storage/CFileSystem.hpp"
#include "firmware/storage/CFileType.hpp"
#include "firmware/storage/StorageFormat.hpp"
#include "firmware/storage/detail/BigEndian.hpp"
#include "firmware/storage/detail/BlockWalk.hpp"

namespace vt::storage {

// Walks the list from oldest for count steps, so an index inside the list but outside that run is
// refused. With oldest 2, count 3 and a list of four that wraps, the walk visits 2, 3 and 0, and
// index 1 is not listed.
bool CFileType::IsListed(std::uint32_t index) const {
    for (std::uint32_t k = 0, i = oldest; k < count && i < list.size(); ++k, i = NextIndex(i))
        if (i == index) return true;
    return false;
}

std::uint32_t CFileType::SizeOf(std::uint32_t index) const { return index < list.size() ? list[index].size : 0; }

// The handle becomes -1 even without a file system, because ReadForSlot opens a file just when the
// handle is negative. Before the slot turns to another file it has to pass here; otherwise reads
// under the new index would still come from the old file.
void CFileType::CloseSlot(TReadoutSlot& slot) {
    if (slot.handle >= 0 && fileSystem != nullptr) fileSystem->CloseFile(slot.handle);
    slot.handle = -1;
}

// Takes the bytes from the cache when the current file still fits there, otherwise through the
// slot's handle, which stays open for the next call. The raw, configuration and block readouts of
// one reader share that handle. A failure gives -1 and ReadFile's own result is passed on, so
// callers have to check the count.
std::int32_t CFileType::ReadForSlot(TReadoutSlot& slot, std::uint32_t index, std::uint32_t offset, std::uint8_t* buffer,
                                    std::uint32_t n) {
    if (n == 0) return 0;
    if (fileSystem == nullptr || !IsListed(index)) return -1;
    // The sum is formed in 64 bits so that a large offset cannot wrap and pass the test. A range
    // reaching even one byte past cacheUsed comes from the file as a whole, not split between both
    // sources.
    if (index == current && cacheInUse && !currentBeyondCache && std::uint64_t{offset} + n <= var->cacheUsed) {
        std::memcpy(buffer, cacheBytes + offset, n);
        slot.inCache = 1;
        return static_cast<std::int32_t>(n);
    }
    slot.inCache = 0;
    if (slot.handle < 0) {
        const TFileEntry& entry = list[index];
        if (!fileSystem->FileExists(entry.name, folder)) {
            TraceText("Cannot open file ", entry.name);
            return -1;
        }
        slot.handle = static_cast<std::int32_t>(fileSystem->OpenFile(entry.name, "r", folder));
        if (slot.handle < 0) {
            TraceText("Cannot open file ", entry.name);
            return -1;
        }
        TraceText("Open file ", entry.name);
    }
    if (fileSystem->SeekFile(slot.handle, static_cast<std::int32_t>(offset), 0) != offset) return -1;
    return fileSystem->ReadFile(slot.handle, buffer, n);
}

// Closes the open file but leaves the positions alone, so a later open can go on from them; raw
// merely picks the name for the trace. OpenRawReadout calls this with the lock already held, which
// works only with a recursive mutex.
void CFileType::CancelReadout(std::uint16_t reader, std::uint8_t raw) {
    std::lock_guard guard(mutex);
    if (reader >= TFamilyVar::kSlots) return;
    TReadoutSlot& slot = var->slots[reader];
    if (slot.handle < 0) return;
    const std::uint32_t index = raw != 0 ? slot.rawIndex : slot.configIndex;
    TraceText("CancelReadout ", index < list.size() ? list[index].name : "");
    CloseSlot(slot);
}

// The committed position (file index, offset) lives in the battery-backed
// block and takes two stores: the raw position gets the new one first, the
// offset is marked as moving while the index changes, and the offset is the
// last store. A start between them takes the raw position (see the
// constructor), so it goes on from the old position or the new one.
void CFileType::StoreSlotPosition(TReadoutSlot& slot, std::uint32_t index, std::uint32_t offset) {
    slot.rawIndex = index;
    slot.rawOffset = offset;
    if (slot.blockIndex != index) {
        SRAMField::CommitPoint();
        // Going from file 3 at 9000 to file 4 at 300, a restart right after the index store would
        // without this mark find file 4 at 9000.
        slot.blockOffset = TReadoutSlot::kMoving;
        SRAMField::CommitPoint();
        slot.blockIndex = index;
    }
    SRAMField::CommitPoint();
    slot.blockOffset = offset;
}

// Before the list is complete the oldest file is not known, so the wish is noted as kResetAsked
// and OpenRawReadout carries it out later. Otherwise both the raw and the committed position go to
// the first byte behind the snapshot of the oldest readable file.
void CFileType::ResetRawReadout(std::uint16_t reader) {
    std::lock_guard guard(mutex);
    if (reader >= TFamilyVar::kSlots) return;
    if (!listed) {
        rawState[reader] = RawState::kResetAsked;
        return;
    }
    TReadoutSlot& slot = var->slots[reader];
    const std::uint32_t index = GetOldestReadable();
    const std::uint32_t start = count != 0 && index < list.size() ? GetConfigLength(list[index]) : 0;
    StoreSlotPosition(slot, index, start);
    slot.size = SizeOf(index);
    slot.cachePosition = 0;
    rawState[reader] = RawState::kPositioned;
}

bool CFileType::HasWholeList() const {
    std::lock_guard guard(mutex);
    return listed;
}

// Starts from the committed position, so bytes that were read but not committed are delivered
// again. The order matters: a noted reset comes first, then the check against the list, then the
// marker test at the position itself. ReadRawBytes gives nothing until rawState is kPositioned.
bool CFileType::OpenRawReadout(std::uint16_t reader) {
    std::lock_guard guard(mutex);
    if (reader >= TFamilyVar::kSlots || !listed || count == 0 || fileSystem == nullptr) return false;
    CancelReadout(reader, 1);
    if (rawState[reader] == RawState::kResetAsked) ResetRawReadout(reader);
    TReadoutSlot& slot = var->slots[reader];
    // A position from the persistent block that no longer fits the list.
    if (!IsListed(slot.blockIndex) || slot.blockOffset > SizeOf(slot.blockIndex)) ResetRawReadout(reader);
    const std::uint32_t start = GetConfigLength(list[slot.blockIndex]);
    if (start == 0) {
        TraceText("Cannot open file ", list[slot.blockIndex].name);
        return false;
    }
    if (slot.blockOffset < start) slot.blockOffset = start;
    slot.size = SizeOf(slot.blockIndex);
    slot.rawIndex = slot.blockIndex;
    slot.rawOffset = slot.blockOffset;
    if (slot.rawOffset < slot.size) {
        std::uint8_t marker[2] = {};
        if (ReadForSlot(slot, slot.rawIndex, slot.rawOffset, marker, 2) != 2 ||
            detail::LoadU16(marker) != kBlockMarker) {
            Trace("No 0xFE04");
            // The handle still belongs to the file just probed, so it is closed before the raw
            // index moves to the oldest file. The committed position is not touched by this
            // fallback.
            CloseSlot(slot);
            const std::uint32_t oldestIndex = GetOldestReadable();
            slot.rawIndex = oldestIndex;
            slot.rawOffset = GetConfigLength(list[oldestIndex]);
            slot.size = SizeOf(oldestIndex);
            if (slot.rawOffset == 0) return false;
        }
    }
    rawState[reader] = RawState::kPositioned;
    return true;
}

// Fills the buffer across file borders and moves the raw position alone. With 300 wanted at offset
// 900 of a 1000-byte file, 100 bytes come from there; if the next file has a 250-byte snapshot,
// the other 200 come from its offset 250. A short result means that the newest data is reached or
// a read failed.
std::uint32_t CFileType::ReadRawBytes(std::uint16_t reader, std::uint8_t* buffer, std::uint32_t wanted) {
    std::lock_guard guard(mutex);
    if (reader >= TFamilyVar::kSlots || buffer == nullptr || count == 0 || !listed ||
        rawState[reader] != RawState::kPositioned)
        return 0;
    TReadoutSlot& slot = var->slots[reader];
    std::uint32_t done = 0;
    while (done < wanted && IsListed(slot.rawIndex)) {
        const std::uint32_t size = SizeOf(slot.rawIndex);
        if (slot.rawOffset < size) {
            const std::uint32_t n = std::min(wanted - done, size - slot.rawOffset);
            const std::int32_t got = ReadForSlot(slot, slot.rawIndex, slot.rawOffset, buffer + done, n);
            if (got <= 0) break;
            done += static_cast<std::uint32_t>(got);
            slot.rawOffset += static_cast<std::uint32_t>(got);
            continue;
        }
        // The file is exhausted: the next newer file's blocks follow.
        if (slot.rawIndex == current) break;
        CloseSlot(slot);
        slot.rawIndex = NextIndex(slot.rawIndex);
        if (!IsListed(slot.rawIndex)) break;
        slot.rawOffset = GetConfigLength(list[slot.rawIndex]);
        slot.size = SizeOf(slot.rawIndex);
        slot.cachePosition = 0;
        if (slot.rawOffset == 0) break;  // no snapshot to step over: nothing read from there
    }
    return done;
}

// To be called once the bytes have been delivered: a readout that ends without it repeats them at
// the next open.
void CFileType::CommitRawPosition(std::uint16_t reader) {
    std::lock_guard guard(mutex);
    if (reader >= TFamilyVar::kSlots || !listed || rawState[reader] != RawState::kPositioned) return;
    TReadoutSlot& slot = var->slots[reader];
    StoreSlotPosition(slot, slot.rawIndex, slot.rawOffset);
}

// Judges by the committed position, so bytes read but not committed still count as unread. While
// the slot holds an open file the answer is false. In an older file the offset is not looked at,
// because newer files follow anyway; in the current one offset 0 stands for the end of the
// snapshot.
bool CFileType::HasUnreadData(std::uint16_t reader) {
    std::lock_guard guard(mutex);
    if (reader >= TFamilyVar::kSlots || count == 0 || !listed) return false;
    const TReadoutSlot& slot = var->slots[reader];
    if (slot.handle >= 0) return false;
    if (!IsListed(slot.blockIndex)) return true;  // starts again at the oldest file
    if (slot.blockIndex != current) return true;
    std::uint32_t offset = slot.blockOffset;
    if (offset == 0) offset = GetConfigLength(list[current]);
    return offset < SizeOf(current);
}

// The walk begins at the oldest file, so the oldest one with this number and a usable snapshot is
// taken. The running readout is cancelled first because it shares the slot's handle.
bool CFileType::OpenConfigReadout(std::uint16_t reader, std::uint16_t number) {
    std::lock_guard guard(mutex);
    if (reader >= TFamilyVar::kSlots || fileSystem == nullptr || !listed) return false;
    CancelReadout(reader, 0);
    TReadoutSlot& slot = var->slots[reader];
    for (std::uint32_t k = 0, i = oldest; k < count; ++k, i = NextIndex(i)) {
        TFileEntry& entry = list[i];
        if (entry.configNumber != number || entry.snapshotState == kSnapshotDamaged || GetConfigLength(entry) == 0)
            continue;
        slot.configIndex = i;
        slot.configOffset = 0;
        // The probe opens the file here, so a missing one shows now and not at the first
        // ReadConfigBytes.
        if (i != current) {
            std::uint8_t probe = 0;
            if (ReadForSlot(slot, i, 0, &probe, 1) != 1) return false;
        }
        return true;
    }
    return false;
}

// Hands out the snapshot piece by piece and returns 0 at its end or on failure. The smaller of
// snapshot length and file size is the limit, so a file cut short ends at its last byte.
std::uint32_t CFileType::ReadConfigBytes(std::uint16_t reader, std::uint8_t* buffer, std::uint32_t wanted) {
    std::lock_guard guard(mutex);
    if (reader >= TFamilyVar::kSlots || buffer == nullptr) return 0;
    TReadoutSlot& slot = var->slots[reader];
    if (!IsListed(slot.configIndex)) return 0;
    const std::uint32_t length = std::min(GetConfigLength(list[slot.configIndex]), SizeOf(slot.configIndex));
    if (slot.configOffset >= length) return 0;
    const std::uint32_t n = std::min(wanted, length - slot.configOffset);
    const std::int32_t got = ReadForSlot(slot, slot.configIndex, slot.configOffset, buffer, n);
    if (got <= 0) return 0;
    RestoreHead(list[slot.configIndex], slot.configOffset, buffer, static_cast<std::uint32_t>(got));
    slot.configOffset += static_cast<std::uint32_t>(got);
    return static_cast<std::uint32_t>(got);
}

}  // namespace vt::storage

namespace vt::storage {

namespace {

constexpr std::uint32_t kHeaderBytes = kHeaderSize;

// A header read at a block's start: the marker and a used length of a whole
// block; `expected` (not 0) is the length its trailer gave.
bool HeaderFits(const std::uint8_t* header, std::uint32_t expected) {
    const std::uint16_t used = detail::LoadU16(header + kOffUsedLength);
    return detail::LoadU16(header) == kBlockMarker && used >= kEmptyBlockLength && used <= kBlockSize &&
           (expected == 0 || used == expected);
}

// A mask of 0 takes any block; otherwise one common bit is enough: 0x06 takes a block with 0x02
// but not one with 0x01.
bool MatchesGroups(const std::uint8_t* header, std::uint32_t groupMask) {
    return groupMask == 0 || (detail::LoadU32(header + kOffMaskLow) & groupMask) != 0;
}

}  // namespace

// Steps one file towards newer or older. At the end of the list it returns false with the index
// unchanged but the handle closed. The offset is set for the direction of reading: the first block
// behind the snapshot for newer, the last four bytes for older, so 4996 in a file of 5000 bytes.
bool CFileType::CloseFileAndOpenNext(TReadoutSlot& slot, bool newer, bool raw, std::uint16_t number,
                                     std::uint8_t* changed) {
    Trace("CloseFileAndOpenNext()");
    std::uint32_t& index = raw ? slot.rawIndex : slot.blockIndex;
    std::uint32_t& offset = raw ? slot.rawOffset : slot.blockOffset;
    CloseSlot(slot);
    if (newer ? index == current : index == oldest) return false;
    index = newer ? NextIndex(index) : PrevIndex(index);
    if (!IsListed(index)) return false;
    TFileEntry& entry = list[index];
    if (changed != nullptr) {
        if (entry.configLength == 0) ReadFileInfo(entry);
        *changed = entry.configNumber != number ? 1 : 0;
        if (*changed != 0) return false;
    }
    slot.size = entry.size;
    slot.cachePosition = 0;
    slot.inCache = index == current ? 1 : 0;
    const std::uint32_t start = GetConfigLength(entry);
    if (start == 0) return false;
    offset = newer ? start : (entry.size >= 4 ? entry.size - 4 : 0);
    return true;
}

// Picks the file where a block readout starts; ReadNewerDB or ReadOlderDB match the blocks later.
// With files covering 100 to 200 and 300 to 400, time 250 gives the second for newer and the first
// for older. Time 0 takes the first file looked at. The position goes into blockIndex and
// blockOffset, which also hold the committed raw position of this reader.
bool CFileType::SetSearchToData(std::uint16_t reader, std::uint64_t time, std::uint16_t number, std::uint8_t* changed,
                                bool newer) {
    std::lock_guard guard(mutex);
    TraceU32("SetSearchToData:ReadID ", reader);
    if (reader >= TFamilyVar::kSlots || count == 0) {
        Trace("Nix gefunden");
        return false;
    }
    // The oldest file of a full list is the next to be deleted: no start.
    const std::uint32_t n = IsFull() ? count - 1 : count;
    std::uint32_t index = newer ? (IsFull() ? NextIndex(oldest) : oldest) : current;
    bool found = false;
    for (std::uint32_t k = 0; k < n; ++k, index = newer ? NextIndex(index) : PrevIndex(index)) {
        TFileEntry& entry = list[index];
        if (entry.lastTime == 0 || entry.configLength == 0) ReadFileInfo(entry);
        // The current file's data runs on past its newest block's start.
        const bool inside = entry.firstTime <= time && (time <= entry.lastTime || index == current);
        if (time == 0 || inside || (newer ? time < entry.firstTime : entry.lastTime < time)) {
            found = true;
            break;
        }
    }
    if (!found) {
        Trace("Nix gefunden");
        return false;
    }
    TReadoutSlot& slot = var->slots[reader];
    CloseSlot(slot);
    const TFileEntry& entry = list[index];
    if (changed != nullptr) *changed = entry.configNumber != number ? 1 : 0;
    slot.blockIndex = index;
    slot.inCache = index == current ? 1 : 0;
    Trace(slot.inCache != 0 ? "Readout of cache" : "Readout of file ");
    slot.size = entry.size;
    slot.cachePosition = 0;
    slot.blockOffset = newer ? GetConfigLength(list[index]) : (entry.size >= 4 ? entry.size - 4 : 0);
    return true;
}

// The position stands on the last four bytes (used length, FE 09) of the
// next block to look at; each block costs at most three reads. A damaged
// block is passed over: the walk goes on at the last complete block before
// it, as the scan tells the blocks apart.
bool CFileType::ReadOlderDB(std::uint16_t reader, std::uint8_t* buffer, std::uint32_t& length, std::uint16_t number,
                            std::uint8_t* changed, std::uint64_t time, std::uint32_t groupMask,
                            std::uint64_t notBefore) {
    std::lock_guard guard(mutex);
    TReadoutSlot* positioned = BlockSlot("ReadOlderDB:ReadID ", reader, buffer, length);
    if (positioned == nullptr) return false;
    TReadoutSlot& slot = *positioned;
    for (;;) {
        const std::uint32_t start = GetConfigLength(list[slot.blockIndex]);
        if (start == 0) return false;
        // After the first block of a file the position lies before the data: with start 300 it is
        // 296. That, or a position past the file's size, sends the walk to the next older file.
        if (slot.blockOffset <= start || slot.blockOffset > SizeOf(slot.blockIndex)) {
            if (IsFull() && slot.blockIndex == oldest) return false;
            if (!CloseFileAndOpenNext(slot, false, false, number, changed)) return false;
            continue;
        }
        const std::uint32_t end = slot.blockOffset + 4;
        std::uint8_t tail[4];
        if (ReadForSlot(slot, slot.blockIndex, slot.blockOffset, tail, 4) != 4) return false;
        const std::uint32_t used = detail::LoadU16(tail);
        const bool trailerFits = detail::LoadU16(tail + 2) == kTrailerMarker && used >= kEmptyBlockLength &&
                                 used <= kBlockSize && end >= start + used;
        // The used length is not yet proven, so this may wrap; trailerFits is tested first below
        // and keeps a wrapped value from being read.
        const std::uint32_t blockStart = end - used;
        if (!trailerFits ||
            ReadForSlot(slot, slot.blockIndex, blockStart, buffer, kHeaderBytes) !=
                static_cast<std::int32_t>(kHeaderBytes) ||
            !HeaderFits(buffer, used)) {
            TraceU32("ReadOlderDB passes over a damaged block before ", end);
            const std::uint32_t before = SlotWalk(slot).LastEndBefore(start, end);
            slot.blockOffset = before != 0 ? before - 4 : start;
            continue;
        }
        // Returns with the position unmoved, so a later call with an earlier limit meets this
        // block again.
        if (notBefore != 0 && detail::LoadU64(buffer + kOffLastTime) < notBefore) return false;
        const bool match =
            (time == 0 || time >= detail::LoadU64(buffer + kOffStartTime)) && MatchesGroups(buffer, groupMask);
        // Moved before the filter and before the rest is read, so a rejected block is not met
        // twice. With end 5000 and used 500 the block starts at 4500 and the next trailer at 4496.
        slot.blockOffset = blockStart >= 4 ? blockStart - 4 : 0;
        if (!match) continue;
        if (!ReadBlockRest(slot, blockStart, used, buffer)) return false;
        length = used;
        return true;
    }
}

// Here the header gives the length and the trailer confirms it last. The buffer must hold
// kBlockSize bytes, the largest length HeaderFits lets through. Time is compared with the block's
// last time, so a block that spans it is delivered.
bool CFileType::ReadNewerDB(std::uint16_t reader, std::uint8_t* buffer, std::uint32_t& length, std::uint16_t number,
                            std::uint8_t* changed, std::uint64_t time, std::uint32_t groupMask) {
    std::lock_guard guard(mutex);
    TReadoutSlot* positioned = BlockSlot("ReadNewerDB:ReadID ", reader, buffer, length);
    if (positioned == nullptr) return false;
    TReadoutSlot& slot = *positioned;
    for (;;) {
        const std::uint32_t start = GetConfigLength(list[slot.blockIndex]);
        if (start == 0) return false;
        // A position before the data start (a slot moved to a file's start) begins there.
        if (slot.blockOffset < start) slot.blockOffset = start;
        const std::uint32_t size = SizeOf(slot.blockIndex);
        if (slot.blockOffset >= size) {
            if (!CloseFileAndOpenNext(slot, true, false, number, changed)) return false;
            continue;
        }
        const std::uint32_t blockStart = slot.blockOffset;
        if (ReadForSlot(slot, slot.blockIndex, blockStart, buffer, kHeaderBytes) ==
                static_cast<std::int32_t>(kHeaderBytes) &&
            HeaderFits(buffer, 0) && std::uint64_t{blockStart} + detail::LoadU16(buffer + kOffUsedLength) <= size) {
            const std::uint32_t used = detail::LoadU16(buffer + kOffUsedLength);
            const bool match =
                (time == 0 || time <= detail::LoadU64(buffer + kOffLastTime)) && MatchesGroups(buffer, groupMask);
            slot.blockOffset += used;
            if (!match) continue;
            if (ReadBlockRest(slot, blockStart, used, buffer) && detail::LoadU16(buffer + used - 4) == used &&
                detail::LoadU16(buffer + used - 2) == kTrailerMarker) {
                length = used;
                return true;
            }
        }
        // Passed over as the scan does; with nothing complete behind it the
        // read goes on in the next file.
        TraceU32("ReadNewerDB passes over a damaged block at ", blockStart);
        const std::uint32_t next = SlotWalk(slot).PassOver(blockStart);
        slot.blockOffset = next != 0 ? next : size;
    }
}

// The lock spans search and read, so no other locked call can move the slot between them. If the
// start file has another configuration, no block is read and changed tells the caller why.
bool CFileType::ReadDBAt(bool newer, std::uint16_t reader, std::uint8_t* buffer, std::uint32_t& length,
                         std::uint16_t number, std::uint8_t* changed, std::uint64_t time, std::uint32_t groupMask) {
    std::lock_guard guard(mutex);
    length = 0;
    std::uint8_t otherConfig = 0;
    const bool found = SetSearchToData(reader, time, number, &otherConfig, newer);
    if (changed != nullptr) *changed = otherConfig;
    if (!found || otherConfig != 0) return false;
    return newer ? ReadNewerDB(reader, buffer, length, number, changed, time, groupMask)
                 : ReadOlderDB(reader, buffer, length, number, changed, time, groupMask);
}

// Clears length before any check, so a failed block read leaves 0 there.
TReadoutSlot* CFileType::BlockSlot(const char* trace, std::uint16_t reader, const std::uint8_t* buffer,
                                   std::uint32_t& length) {
    TraceU32(trace, reader);
    length = 0;
    if (reader >= TFamilyVar::kSlots || buffer == nullptr || count == 0) return nullptr;
    TReadoutSlot& slot = var->slots[reader];
    return IsListed(slot.blockIndex) ? &slot : nullptr;
}

// The walk keeps a reference to the slot and the size taken here, so it is to be used at once,
// while blockIndex stays the same.
detail::BlockWalk CFileType::SlotWalk(TReadoutSlot& slot) {
    return detail::BlockWalk(
        [this, &slot](std::uint32_t at, std::uint8_t* bytes, std::uint32_t n) {
            return ReadForSlot(slot, slot.blockIndex, at, bytes, n) == static_cast<std::int32_t>(n);
        },
        SizeOf(slot.blockIndex));
}

// Both callers have passed HeaderFits, so used is at least kEmptyBlockLength; that bound must not
// lie below kHeaderBytes, or the subtraction would wrap.
bool CFileType::ReadBlockRest(TReadoutSlot& slot, std::uint32_t blockStart, std::uint32_t used, std::uint8_t* buffer) {
    const std::uint32_t rest = used - kHeaderBytes;
    return ReadForSlot(slot, slot.blockIndex, blockStart + kHeaderBytes, buffer + kHeaderBytes, rest) ==
           static_cast<std::int32_t>(rest);
}

}  // namespace vt::storage
