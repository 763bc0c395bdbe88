// Recording file family: the readout slots and copy positions that writing,
// deleting and the scan move, the copy job's positions and range, and the
// named readout.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "firmware/core/SRAMField.hpp"
#include "firmware/storage/CFileSystem.hpp"
#include "firmware/storage/CFileType.hpp"

namespace vt::storage {

namespace {

// A copy position lives in the battery-backed block and is changed by single
// stores that a kill can part anywhere; the next start (CheckCopyPosition)
// reads every state between as the old position, the new one, or the end of
// the old file (the same as the start of the next). A commit point parts
// each phase.

// The name byte behind the longest name and its terminator: set while a move
// to the next file rewrites the name, so the start reads the name as the
// move's (see RewriteName).
constexpr std::size_t kMovingMark = 70;
constexpr char kMoving = 1;
constexpr std::size_t kNameRoom = 69;

// The name field's first 70 bytes as `name` leaves them (its text, then
// zeros), written byte by byte without an empty pass between.
void WriteName(TCopyPosition& position, const char* name, std::size_t from = 0) {
    const std::size_t length = strnlen(name, kNameRoom);
    for (std::size_t i = from; i < kMovingMark; ++i) position.name[i] = i < length ? name[i] : 0;
}

bool SameName(const TCopyPosition& position, const char* name) {
    return position.name[kMovingMark] == 0 && std::strncmp(position.name, name, kNameRoom) == 0 &&
           position.name[strnlen(name, kNameRoom)] == 0;
}

// The name field's byte i as `name` leaves it.
char NameByte(const char* name, std::size_t i) { return i < strnlen(name, kNameRoom) ? name[i] : 0; }

// The first name byte where a move's two names differ (kMovingMark: none).
std::size_t FirstDifference(const char* left, const char* entered) {
    for (std::size_t i = 0; i < kMovingMark; ++i)
        if (NameByte(left, i) != NameByte(entered, i)) return i;
    return kMovingMark;
}

// The byte that stands at the first differing place while a move rewrites
// the name: below any byte a name holds, so no state of the move is a whole
// name, and taken from the left file's byte there, so that it tells the
// move's pair from the next pair where a list one file shorter (the left file
// removed outside) puts that pair at the stored index. 1 and 2 are the marks
// of images saved before the mark told the left byte.
char Mark(char left) { return static_cast<char>(3 + (static_cast<unsigned char>(left) & 15)); }

// Rewrites the name from the left file's to the entered file's under the
// moving mark: the first differing byte becomes the mark, the offset 0, the
// bytes behind the entered file's, and the first differing byte the entered
// file's last. Every state between is no whole name, so the start reads a
// whole name only as the left file's with its offset (copied in full) or as
// the entered file's with offset 0, and a name between two by the file index.
void RewriteName(TCopyPosition& position, const char* left, const char* entered) {
    const std::size_t first = FirstDifference(left, entered);
    if (first == kMovingMark) {
        position.offset = 0;
        return;
    }
    position.name[first] = Mark(NameByte(left, first));
    SRAMField::CommitPoint();
    position.offset = 0;
    SRAMField::CommitPoint();
    for (std::size_t i = 0; i < kMovingMark; ++i)
        if (i != first && position.name[i] != NameByte(entered, i)) position.name[i] = NameByte(entered, i);
    SRAMField::CommitPoint();
    position.name[first] = NameByte(entered, first);
}

// The name field holds no whole name but lies between a move's names: the
// names' common head, then at their first difference the mark and behind it
// each byte either name's; or, as a move of images saved before the mark
// stood there while the name changed, the entered file's head and the left
// file's rest.
bool Between(const TCopyPosition& position, const char* left, const char* entered) {
    const std::size_t first = FirstDifference(left, entered);
    if (first == kMovingMark) return false;
    for (std::size_t i = 0; i < first; ++i)
        if (position.name[i] != NameByte(entered, i)) return false;
    const char at = position.name[first];
    std::size_t i = first + 1;
    if (at == Mark(NameByte(left, first)) || at == 1 || at == 2) {
        while (i < kMovingMark && (position.name[i] == NameByte(entered, i) || position.name[i] == NameByte(left, i)))
            ++i;
        return i == kMovingMark;
    }
    if (at != NameByte(entered, first)) return false;
    while (i < kMovingMark && position.name[i] == NameByte(entered, i)) ++i;
    while (i < kMovingMark && position.name[i] == NameByte(left, i)) ++i;
    return i == kMovingMark;
}

}  // namespace

void CFileType::CloseReadoutsOnFile(std::uint32_t index) {
    std::lock_guard guard(mutex);
    for (TReadoutSlot& slot : var->slots) {
        if (slot.blockIndex != index || slot.handle < 0) continue;
        if (fileSystem != nullptr) fileSystem->CloseFile(slot.handle);
        slot.handle = -1;
    }
}

void CFileType::AdvanceReadoutsFromFile(std::uint32_t index) {
    std::lock_guard guard(mutex);
    if (index == current) return;
    const std::uint32_t next = NextIndex(index);
    for (TReadoutSlot& slot : var->slots) {
        if (slot.blockIndex != index) continue;
        StoreSlotPosition(slot, next, 0);
        slot.size = next < list.size() ? list[next].size : 0;
        slot.inCache = next == current ? 1 : 0;
        slot.cachePosition = 0;
    }
}

void CFileType::ResetCopyPosition(std::uint32_t mediumIndex) {
    std::lock_guard guard(mutex);
    if (mediumIndex >= TFamilyVar::kCopyPositions) return;
    StoreCopyPosition(var->copyPositions[mediumIndex], GetOldestReadable(), 0);
}

// A position on the same file moves by its offset alone. Any other goes by
// an empty name first, which the start reads as a position reset to the
// oldest file: the new position of a reset, and the safe side (copied again,
// never passed over) of any other jump.
void CFileType::StoreCopyPosition(TCopyPosition& position, std::uint32_t index, std::uint32_t offset) {
    const char* name = count != 0 && index < list.size() ? list[index].name : "";
    if (SameName(position, name) && name[0] != 0) {
        position.offset = offset;
        SRAMField::CommitPoint();
        position.fileIndex = index;
        return;
    }
    position.name[0] = 0;
    SRAMField::CommitPoint();
    position.name[kMovingMark] = 0;
    position.offset = offset;
    position.fileIndex = index;
    WriteName(position, name, 1);
    SRAMField::CommitPoint();
    position.name[0] = name[0];
}

// From the file at `index` (whose copy is complete) to the start of the next:
// the offset goes to the file's end first, the name is rewritten under the
// moving mark, and the file index is the last field that changes.
void CFileType::StepCopyPosition(TCopyPosition& position, std::uint32_t index) {
    const std::uint32_t next = NextIndex(index);
    if (position.fileIndex != index || position.name[kMovingMark] != 0 || index >= list.size() ||
        !SameName(position, list[index].name)) {
        StoreCopyPosition(position, next, 0);
        return;
    }
    position.offset = list[index].size;
    SRAMField::CommitPoint();
    position.name[kMovingMark] = kMoving;
    SRAMField::CommitPoint();
    RewriteName(position, list[index].name, next < list.size() ? list[next].name : "");
    SRAMField::CommitPoint();
    position.fileIndex = next;
    SRAMField::CommitPoint();
    position.name[kMovingMark] = 0;
}

void CFileType::AdvanceCopyPositions(std::uint32_t index) {
    std::lock_guard guard(mutex);
    if (index == current) return;
    for (std::uint32_t k = 1; k < TFamilyVar::kCopyPositions; ++k) {
        TCopyPosition& position = var->copyPositions[k];
        if (position.fileIndex != index) continue;
        StepCopyPosition(position, index);
    }
}

// A remembered file found at another index of the rebuilt list: the position
// continues in that file, at its offset limited to the file's size. An index
// outside the list (a damaged block) never matches; the name decides.
void CFileType::CheckCopyPosition(std::uint32_t mediumIndex) {
    std::lock_guard guard(mutex);
    if (mediumIndex >= TFamilyVar::kCopyPositions) return;
    TCopyPosition& position = var->copyPositions[mediumIndex];
    position.name[sizeof position.name - 1] = 0;
    if (position.name[kMovingMark] != 0) {
        // Stopped in a move to the next file. The rebuilt list may hold
        // another file at the stored index (files changed outside, a clock set
        // back): a whole name decides by itself, the file left with an offset
        // (copied in full), the file entered with offset 0.
        const std::int32_t found = position.name[0] != 0 ? FindFileByName(position.name) : -1;
        if (found >= 0) {
            const std::uint32_t size = list[static_cast<std::uint32_t>(found)].size;
            position.fileIndex = static_cast<std::uint32_t>(found);
            SRAMField::CommitPoint();
            position.offset = std::min(position.offset, size);
            SRAMField::CommitPoint();
            position.name[kMovingMark] = 0;
            return;
        }
        // A name between two: the move is finished when the stored index and
        // the file after it hold the names it lies between, else the copy
        // starts again at the oldest file.
        const std::uint32_t at = position.fileIndex, next = NextIndex(at);
        const auto listed = [&](std::uint32_t i) {
            return i < files && count != 0 && (i + files - oldest) % files < count;
        };
        if (!listed(at) || !listed(next) || next == oldest || !Between(position, list[at].name, list[next].name)) {
            ResetCopyPosition(mediumIndex);
            return;
        }
        RewriteName(position, list[at].name, list[next].name);
        SRAMField::CommitPoint();
        position.fileIndex = next;
        SRAMField::CommitPoint();
        position.name[kMovingMark] = 0;
        return;
    }
    position.name[kMovingMark] = 0;
    if (position.name[0] == 0) {
        ResetCopyPosition(mediumIndex);
        return;
    }
    const bool listed =
        position.fileIndex < files && count != 0 && (position.fileIndex + files - oldest) % files < count;
    std::int32_t found = -1;
    if (listed && std::strcmp(list[position.fileIndex].name, position.name) == 0)
        found = static_cast<std::int32_t>(position.fileIndex);
    else
        found = FindFileByName(position.name);
    if (found < 0) {
        ResetCopyPosition(mediumIndex);
        return;
    }
    position.fileIndex = static_cast<std::uint32_t>(found);
    if (position.offset > list[found].size) position.offset = list[found].size;
}

void CFileType::GetCopyPosition(std::uint32_t mediumIndex, std::uint32_t& index, std::uint32_t& offset) {
    std::lock_guard guard(mutex);
    index = offset = 0;
    if (rangeActive && rangeMedium == mediumIndex) {
        index = rangeCurrent;
        offset = rangeOffset;
        return;
    }
    if (mediumIndex >= TFamilyVar::kCopyPositions) return;
    index = var->copyPositions[mediumIndex].fileIndex;
    offset = var->copyPositions[mediumIndex].offset;
}

bool CFileType::SetCopyPosition(std::uint32_t mediumIndex, std::uint32_t index, std::uint32_t offset) {
    std::lock_guard guard(mutex);
    // Decided under the lock: the writer cannot close the file between the
    // look at its size and the move.
    const bool rest = index != current && index < list.size() && offset < list[index].size;
    if (rest) {
        KeepCopyPosition(mediumIndex, index, offset);
        return false;
    }
    MoveCopyPosition(mediumIndex, index, offset);
    return true;
}

void CFileType::SkipCopyFile(std::uint32_t mediumIndex, std::uint32_t index) {
    std::lock_guard guard(mutex);
    MoveCopyPosition(mediumIndex, index, index < list.size() ? list[index].size : 0);
}

void CFileType::MoveCopyPosition(std::uint32_t mediumIndex, std::uint32_t index, std::uint32_t offset) {
    if (rangeActive && rangeMedium == mediumIndex) {
        rangeCurrent = NextIndex(index);
        rangeOffset = 0;
        return;
    }
    if (mediumIndex >= TFamilyVar::kCopyPositions) return;
    TCopyPosition& position = var->copyPositions[mediumIndex];
    if (index == current)
        StoreCopyPosition(position, index, offset);
    else
        StepCopyPosition(position, index);
}

void CFileType::KeepCopyPosition(std::uint32_t mediumIndex, std::uint32_t index, std::uint32_t offset) {
    std::lock_guard guard(mutex);
    if (rangeActive && rangeMedium == mediumIndex) {
        rangeCurrent = index;
        rangeOffset = offset;
        return;
    }
    if (mediumIndex >= TFamilyVar::kCopyPositions || index >= list.size()) return;
    StoreCopyPosition(var->copyPositions[mediumIndex], index, offset);
}

// From the newest file back: the range's last file is the first that started
// at or before `to`; every file from there that ended at or after `from`
// belongs to it.
bool CFileType::SetCopyRange(std::uint32_t mediumIndex, std::uint64_t from, std::uint64_t to) {
    std::lock_guard guard(mutex);
    rangeActive = false;
    rangeMedium = mediumIndex;
    rangeOffset = 0;
    bool lastFound = false, stopped = false;
    std::uint32_t index = current;
    for (std::uint32_t k = 0; k < count; ++k, index = PrevIndex(index)) {
        TFileEntry& entry = list[index];
        if (entry.lastTime == 0) ReadFileInfo(entry);
        if (!lastFound) {
            if (entry.firstTime > to) continue;
            rangeLast = index;
            lastFound = true;
        }
        if (entry.lastTime < from) {
            stopped = true;
            break;
        }
        rangeFirst = rangeCurrent = index;
        rangeActive = true;
    }
    if (lastFound && !stopped && count != 0) {
        rangeFirst = rangeCurrent = GetOldestReadable();
        rangeActive = true;
    }
    return rangeActive;
}

void CFileType::ClearCopyRange(std::uint32_t mediumIndex) {
    std::lock_guard guard(mutex);
    if (rangeMedium == mediumIndex) rangeActive = false;
}

std::uint32_t CFileType::GetRangeSize() {
    std::lock_guard guard(mutex);
    if (!rangeActive) return 0;
    std::uint64_t sum = 0;
    std::uint32_t index = rangeFirst;
    for (std::uint32_t k = 0; k < count; ++k, index = NextIndex(index)) {
        sum += list[index].size;
        if (index == rangeLast) break;
    }
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, UINT32_MAX));
}

bool CFileType::IsBeyondRange(std::uint32_t index) const {
    std::lock_guard guard(mutex);
    return rangeActive && index == NextIndex(rangeLast);
}

std::int32_t CFileType::OpenNamedReadout(const char* name) {
    std::lock_guard guard(mutex);
    CloseNamedReadout();
    TReadoutSlot& slot = var->slots[kNamedSlot];
    const std::int32_t found = FindFileByName(name);
    if (found < 0 || fileSystem == nullptr) return -1;
    const std::uint32_t index = static_cast<std::uint32_t>(found);
    TFileEntry& entry = list[index];
    slot.blockIndex = index;
    slot.inCache = index == current && cacheInUse && !currentBeyondCache ? 1 : 0;
    slot.size = entry.size;
    slot.cachePosition = 0;
    slot.blockOffset = 0;
    if (!slot.inCache) {
        const bool present = fileSystem->FileExists(entry.name, folder);
        const std::int32_t handle =
            present ? static_cast<std::int32_t>(fileSystem->OpenFile(entry.name, "r", folder)) : -1;
        if (handle < 0) {
            TraceText("Cannot open file for readout ", entry.name);
            return -1;
        }
        TraceText("Open file for readout ", entry.name);
        slot.handle = handle;
        fileSystem->SeekFile(handle, 0, 0);
    }
    namedOpen = true;
    return slot.handle;
}

std::int32_t CFileType::ReadNamedReadout(std::uint8_t* buffer, std::uint32_t wanted, bool& more) {
    std::lock_guard guard(mutex);
    more = false;
    TReadoutSlot& slot = var->slots[kNamedSlot];
    if (!namedOpen || buffer == nullptr || fileSystem == nullptr || slot.blockOffset >= slot.size) return 0;
    const std::uint32_t n = std::min(wanted, slot.size - slot.blockOffset);
    std::int32_t got = -1;
    if (slot.inCache && slot.blockIndex == current && !currentBeyondCache) {
        const std::uint32_t inCache = slot.blockOffset < var->cacheUsed ? var->cacheUsed - slot.blockOffset : 0;
        got = static_cast<std::int32_t>(std::min(n, inCache));
        std::memcpy(buffer, cacheBytes + slot.blockOffset, static_cast<std::uint32_t>(got));
    } else {
        if (slot.inCache) {
            // The writer has started a new file meanwhile: read it from the medium.
            slot.inCache = 0;
            const char* fileName = list[slot.blockIndex].name;
            if (fileSystem->FileExists(fileName, folder))
                slot.handle = static_cast<std::int32_t>(fileSystem->OpenFile(fileName, "r", folder));
        }
        if (slot.handle < 0) return -1;
        if (fileSystem->SeekFile(slot.handle, static_cast<std::int32_t>(slot.blockOffset), 0) == slot.blockOffset)
            got = fileSystem->ReadFile(slot.handle, buffer, n);
    }
    // Bytes still due that cannot be read: the file is shorter than listed
    // or the medium failed, which the reader must not take for the file's end.
    if (got <= 0) return -1;
    slot.blockOffset += static_cast<std::uint32_t>(got);
    more = slot.blockOffset != slot.size;
    return got;
}

bool CFileType::IsNamedReadoutOpen() const {
    std::lock_guard guard(mutex);
    return namedOpen;
}

bool CFileType::SeekNamedReadout(std::uint32_t position) {
    std::lock_guard guard(mutex);
    TReadoutSlot& slot = var->slots[kNamedSlot];
    if (!namedOpen || position > slot.size) return false;
    slot.blockOffset = position;
    return true;
}

void CFileType::CloseNamedReadout() {
    std::lock_guard guard(mutex);
    namedOpen = false;
    TReadoutSlot& slot = var->slots[kNamedSlot];
    if (slot.handle < 0) return;
    if (fileSystem != nullptr) fileSystem->CloseFile(slot.handle);
    slot.handle = -1;
}

std::int32_t CFileType::GetNamedReadoutHandle() const {
    std::lock_guard guard(mutex);
    return var->slots[kNamedSlot].handle;
}

}  // namespace vt::storage
