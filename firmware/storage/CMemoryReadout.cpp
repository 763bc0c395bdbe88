// The memory's service readout: the raw block stream and the configuration
// snapshots of the internal families, read on the caller's thread under the
// family's own lock (the flush before a raw readout takes the memory's lock
// and lets go before the family is read).

#include <mutex>

#include "firmware/storage/CFileType.hpp"
#include "firmware/storage/CMemory.hpp"

namespace vt::storage {

namespace {

constexpr std::uint16_t kBadFamily = 0xFFFF, kNotStarted = 0xFFFE;

}  // namespace

std::uint8_t CMemory::CancelReadouts(std::uint16_t slot, std::uint8_t kind) {
    for (CFileType* family : internalFamily) {
        if (family != nullptr) family->CancelReadout(slot, kind);
    }
    return 0;
}

void CMemory::CommitReadout(std::uint16_t slot, std::int16_t family) {
    if (family < 0 || family >= static_cast<std::int16_t>(kFamilies) || slot >= kReaders) return;
    const auto f = static_cast<std::size_t>(family);
    if (CFileType* files = internalFamily[f]) {
        files->CommitRawPosition(slot);
        // The readout is over: its file is let go, so the next question for
        // unread data sees what was written since.
        files->CancelReadout(slot, 1);
    }
    rawReadoutOpen[slot][f] = 0;
}

std::uint16_t CMemory::ReadRawFirst(std::uint16_t slot, std::uint16_t family, std::uint16_t max, std::uint8_t* buffer) {
    if (family >= kFamilies || slot >= kReaders) return kBadFamily;
    FlushBlock(family);
    CFileType* files = internalFamily[family];
    if (files == nullptr || buffer == nullptr) return 0;
    std::uint32_t n = 0;
    {
        // While the start's scan builds the list nothing opens, and the
        // slot's position stays as PC software committed it.
        std::lock_guard guard(files->Lock());
        if (files->HasWholeList()) {
            if (!files->OpenRawReadout(slot)) {
                files->ResetRawReadout(slot);
                files->OpenRawReadout(slot);
            }
            n = files->ReadRawBytes(slot, buffer, max);
        }
    }
    rawReadoutOpen[slot][family] = 1;
    return static_cast<std::uint16_t>(n);
}

std::uint16_t CMemory::ReadRawNext(std::uint16_t slot, std::uint16_t family, std::uint16_t max, std::uint8_t* buffer) {
    if (family >= kFamilies || slot >= kReaders) return kBadFamily;
    if (rawReadoutOpen[slot][family] == 0) return kNotStarted;
    CFileType* files = internalFamily[family];
    if (files == nullptr || buffer == nullptr) return 0;
    return static_cast<std::uint16_t>(files->ReadRawBytes(slot, buffer, max));
}

std::uint16_t CMemory::ReadConfigFirst(std::uint16_t slot, std::uint16_t number, std::uint16_t max,
                                       std::uint8_t* buffer) {
    CFileType* data = internalFamily[kDataRing];
    if (data == nullptr || slot >= kReaders || !data->OpenConfigReadout(slot, number)) return kBadFamily;
    if (buffer == nullptr) return 0;
    return static_cast<std::uint16_t>(data->ReadConfigBytes(slot, buffer, max));
}

std::int32_t CMemory::ReadConfigNext(std::uint16_t slot, std::uint16_t max, std::uint8_t* buffer) {
    CFileType* data = internalFamily[kDataRing];
    if (data == nullptr || slot >= kReaders || buffer == nullptr) return 0;
    return static_cast<std::int32_t>(data->ReadConfigBytes(slot, buffer, max));
}

void CMemory::ResetReadout(std::uint16_t slot, std::int16_t family) {
    if (family < 0 || family >= static_cast<std::int16_t>(kFamilies)) return;
    if (CFileType* files = internalFamily[static_cast<std::size_t>(family)]) files->ResetRawReadout(slot);
}

}  // namespace vt::storage
