/*
 * Writes each kind of damage of a file and each lost snapshot to the error log and remembers it in
 * fixed tables, so that a repeat stays silent. The tables lie in the battery-backed store, or on
 * the heap if that gives no room. Naming calls look an entry up, log, then store it; the Keep
 * calls later free entries whose cause is gone. One mutex guards both tables.
 */
#include "firmware/storage/CNamedDamage.hpp"

#include <cstdio>
#include <cstring>

#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/core/SRAMField.hpp"

namespace vt::storage {

namespace {

constexpr struct {
    std::uint32_t kind;
    const char* text;
} kKindTexts[] = {
    {CNamedDamage::kNoConfigBlock, "File has no config block"},
    {CNamedDamage::kDamagedConfigBlock, "Damaged config block in file"},
    {CNamedDamage::kDamagedBlock, "Damaged block in file"},
};

// Adding 1 to the family keeps family 0, number 0 apart from a free entry. Family 2, number 5
// gives 0x00030005.
std::uint32_t LossKey(std::uint32_t family, std::uint16_t number) { return (family + 1) << 16 | number; }

}  // namespace

CNamedDamage::CNamedDamage() {
    std::uint8_t* data = nullptr;
    CSRAMMgr* store = GetSRAMMgr();
    const std::int32_t found = store != nullptr ? store->AllocSRAMVar(kVarKey, sizeof(TVar), &data) : -1;
    if ((found == 0 || found == 1) && data != nullptr) {
        var = reinterpret_cast<TVar*>(data);
    } else {
        heapVar = std::make_unique<TVar>();
        var = heapVar.get();
    }
    if (var->magic != kMagic) {
        // The magic is written last, so a clearing cut short is started again.
        std::memset(var, 0, sizeof(TVar));
        SRAMField::CommitPoint();
        var->magic = kMagic;
    }
}

CNamedDamage::TFileNote* CNamedDamage::FindFile(const char* name) {
    for (TFileNote& note : var->files)
        if (note.kinds != 0 && std::strncmp(note.name, name, kNameSize) == 0) return &note;
    return nullptr;
}

void CNamedDamage::NameFile(const char* name, std::uint32_t kinds) {
    if (name == nullptr || kinds == 0) return;
    std::lock_guard guard(mutex);
    TFileNote* note = FindFile(name);
    const std::uint32_t named = note != nullptr ? note->kinds : 0;
    for (const auto& kind : kKindTexts) {
        // Only kinds not yet named are logged: with 1 remembered and 5 given, just 4 is written.
        if ((kinds & kind.kind) == 0 || (named & kind.kind) != 0) continue;
        ErrorLogWrite(kind.text);
        ErrorLogWrite(name);
    }
    // Named, then remembered: a kill between names it once more at most. A
    // name too long to keep, or no free entry, is named at every start.
    if (note != nullptr) {
        note->kinds = named | kinds;
        return;
    }
    if (std::strlen(name) >= kNameSize) return;
    for (TFileNote& free : var->files) {
        if (free.kinds != 0) continue;
        std::memset(free.name, 0, kNameSize);
        std::memcpy(free.name, name, std::strlen(name));
        SRAMField::CommitPoint();
        free.kinds = kinds;
        return;
    }
}

void CNamedDamage::ForgetFile(const char* name) {
    if (name == nullptr) return;
    std::lock_guard guard(mutex);
    if (TFileNote* note = FindFile(name)) note->kinds = 0;
}

void CNamedDamage::KeepFiles(const std::function<bool(const char* name)>& present) {
    // The callback runs under the lock, so it must not call back into this object.
    std::lock_guard guard(mutex);
    for (TFileNote& note : var->files) {
        if (note.kinds == 0) continue;
        // Forces an end on the stored name before it is handed out as a C string.
        note.name[kNameSize - 1] = 0;
        if (!present(note.name)) note.kinds = 0;
    }
}

void CNamedDamage::NameLoss(std::uint32_t family, std::uint16_t number) {
    const std::uint32_t key = LossKey(family, number);
    std::lock_guard guard(mutex);
    for (const std::uint32_t loss : var->losses)
        if (loss == key) return;
    char line[48];
    std::snprintf(line, sizeof line, "Snapshot %u gone: block left out", static_cast<unsigned>(number));
    ErrorLogWrite(line);
    // With no free entry the loss is not remembered and is logged again at the next call.
    for (std::uint32_t& free : var->losses) {
        if (free != 0) continue;
        free = key;
        return;
    }
}

void CNamedDamage::KeepLosses(std::uint32_t family, const std::function<bool(std::uint16_t number)>& waits) {
    std::lock_guard guard(mutex);
    for (std::uint32_t& loss : var->losses) {
        if (loss == 0 || loss >> 16 != family + 1) continue;
        if (!waits(static_cast<std::uint16_t>(loss & 0xFFFF))) loss = 0;
    }
}

}  // namespace vt::storage
