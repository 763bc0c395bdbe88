// Recording file family: the readout slots and copy positions that writing,
// deleting and the scan move, the copy job's positions and range, and the
// named readout.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "firmware/storage/CFileSystem.hpp"
#include "firmware/storage/CFileType.hpp"

namespace vt::storage {

namespace {

void CopyName(TCopyPosition& position, const char* name) {
    std::memset(position.name, 0, sizeof position.name);
    std::memcpy(position.name, name, strnlen(name, 69));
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
        slot.blockIndex = slot.rawIndex = next;
        slot.blockOffset = slot.rawOffset = 0;
        slot.size = next < list.size() ? list[next].size : 0;
        slot.inCache = next == current ? 1 : 0;
        slot.cachePosition = 0;
    }
}

void CFileType::ResetCopyPosition(std::uint32_t mediumIndex) {
    std::lock_guard guard(mutex);
    if (mediumIndex >= TFamilyVar::kCopyPositions) return;
    TCopyPosition& position = var->copyPositions[mediumIndex];
    const std::uint32_t index = GetOldestReadable();
    position.fileIndex = index;
    position.offset = 0;
    CopyName(position, count != 0 && index < list.size() ? list[index].name : "");
}

void CFileType::AdvanceCopyPositions(std::uint32_t index) {
    std::lock_guard guard(mutex);
    if (index == current) return;
    const std::uint32_t next = NextIndex(index);
    for (std::uint32_t k = 1; k < TFamilyVar::kCopyPositions; ++k) {
        TCopyPosition& position = var->copyPositions[k];
        if (position.fileIndex != index) continue;
        position.fileIndex = next;
        position.offset = 0;
        CopyName(position, next < list.size() ? list[next].name : "");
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
    if (index == current) {
        position.fileIndex = index;
        position.offset = offset;
    } else {
        position.fileIndex = NextIndex(index);
        position.offset = 0;
    }
    CopyName(position, position.fileIndex < list.size() ? list[position.fileIndex].name : "");
}

void CFileType::KeepCopyPosition(std::uint32_t mediumIndex, std::uint32_t index, std::uint32_t offset) {
    std::lock_guard guard(mutex);
    if (rangeActive && rangeMedium == mediumIndex) {
        rangeCurrent = index;
        rangeOffset = offset;
        return;
    }
    if (mediumIndex >= TFamilyVar::kCopyPositions || index >= list.size()) return;
    TCopyPosition& position = var->copyPositions[mediumIndex];
    position.fileIndex = index;
    position.offset = offset;
    CopyName(position, list[index].name);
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
