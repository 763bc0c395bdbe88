#pragma once
// What the error log has named of the recorded data, kept in the
// battery-backed memory so that damage still there at the next start is not
// named again: the internal medium's damaged files by name and kind of
// damage, and the blocks left out because their snapshot was gone by family
// and snapshot number. A file is forgotten once it is gone, so a later file
// of the same name is named again; a loss once no waiting block of its
// family carries that number.
//
// An entry is written before the word that makes it valid and forgotten by
// clearing that word: a kill at any moment leaves whole entries (at worst a
// damage is named a second time).
//
// Threads: the internal file system's thread (scan, deletions) and the
// memory's thread (hand-over, resume). A leaf lock; only the error log's
// lock is taken under it.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace vt::storage {

class CNamedDamage {
public:
    // Of the storage's own kind, so the store keeps it.
    static constexpr std::uint32_t kVarKey = 0x00320001;
    // Every internal block file (30 data, 10 event, 4 × 10 analysis) at once.
    static constexpr std::uint32_t kFiles = 80;
    static constexpr std::uint32_t kNameSize = 96;
    static constexpr std::uint32_t kLosses = 256;
    static constexpr std::uint32_t kMagic = 0x314D444E;  // "NDM1"

    // Kinds of damage of a file (bits), named in this order.
    static constexpr std::uint32_t kNoConfigBlock = 1, kDamagedConfigBlock = 2, kDamagedBlock = 4;

    struct TFileNote {
        std::uint32_t kinds;  // named kinds; 0: a free entry
        char name[kNameSize];
    };
    struct TVar {
        std::uint32_t magic;  // anything else: a block to clear
        std::uint32_t spare;
        TFileNote files[kFiles];
        std::uint32_t losses[kLosses];  // (family + 1) << 16 | number; 0: free
    };

    // From the process's store; a heap block (kept for this process only)
    // when it has no room.
    CNamedDamage();
    CNamedDamage(const CNamedDamage&) = delete;
    CNamedDamage& operator=(const CNamedDamage&) = delete;

    // Writes each kind of `kinds` not yet named for the file to the error
    // log (its text, then the file's name) and remembers it.
    void NameFile(const char* name, std::uint32_t kinds);
    void ForgetFile(const char* name);
    // Forgets every file for which `present` answers false.
    void KeepFiles(const std::function<bool(const char* name)>& present);

    // "Snapshot n gone: block left out", once for the family and number.
    void NameLoss(std::uint32_t family, std::uint16_t number);
    // Forgets the family's losses whose number `waits` answers false for.
    void KeepLosses(std::uint32_t family, const std::function<bool(std::uint16_t number)>& waits);

private:
    TFileNote* FindFile(const char* name);

    std::unique_ptr<TVar> heapVar;
    TVar* var = nullptr;
    std::mutex mutex;
};

}  // namespace vt::storage
