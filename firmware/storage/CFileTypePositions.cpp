// Recording file family: the readout slots and copy positions that writing,
// deleting and the scan move.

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

}  // namespace vt::storage
