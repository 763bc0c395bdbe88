#pragma once
// The user management's persistent block (1,776 bytes, key 0x260000): the
// logged-in user, the externally authenticated user, each table position's
// failure count and lock-until time, and the administration mode the block
// was last cleared for. The block is only 4-byte aligned and the lock times
// are signed 64-bit, so fields are reached by offset through memcpy.
//
// A table change moves the counts and lock times to the accounts' new
// positions before the user file is saved. So that a start finds them
// whatever it stopped at, bytes the fields leave free hold the mark of the
// table whose positions the counts follow and a kept copy of the counts as
// they were before the last change, under the mark of the table they follow.

#include <cstdint>
#include <cstring>

#include "firmware/core/SRAMField.hpp"
#include "firmware/core/TUserTable.hpp"

class TVarUserManagement {
public:
    static constexpr std::uint32_t kKey = 0x260000;
    static constexpr std::uint32_t kSize = 1776;
    static constexpr std::uint32_t kCurrentId = 0;
    static constexpr std::uint32_t kCurrentName = 18;
    static constexpr std::uint32_t kExternalValid = 60;
    static constexpr std::uint32_t kExternalId = 62;
    static constexpr std::uint32_t kExternalName = 80;
    static constexpr std::uint32_t kExternalLevel = 122;
    static constexpr std::uint32_t kAccountStride = 32;
    static constexpr std::uint32_t kFailures = 172;
    static constexpr std::uint32_t kLockUntil = 176;
    static constexpr std::uint32_t kMode = 1752;
    static constexpr std::uint32_t kRemote = 1753;
    // Marks of user tables (0: none known): the counts and lock times follow
    // the positions of the table of kAccountsTable, the kept copies those of
    // the table of kKeptTable.
    static constexpr std::uint32_t kAccountsTable = 124;
    static constexpr std::uint32_t kKeptTable = 128;
    static constexpr std::uint32_t kKeptFailures = 174;
    static constexpr std::uint32_t kKeptLockUntil = 188;

    static constexpr std::uint32_t FailuresAt(std::uint32_t position) { return kFailures + kAccountStride * position; }
    static constexpr std::uint32_t LockUntilAt(std::uint32_t position) {
        return kLockUntil + kAccountStride * position;
    }

    static_assert(kCurrentName == kCurrentId + 2 * kUserIdUnits && kExternalValid == kCurrentName + 2 * kUserNameUnits);
    static_assert(kExternalName == kExternalId + 2 * kUserIdUnits &&
                  kExternalLevel == kExternalName + 2 * kUserNameUnits);
    static_assert(kLockUntil + kAccountStride * (MAX_USER - 1) + 8 <= kMode,
                  "the last lock time ends before the mode byte");
    static_assert(kExternalLevel + 2 <= kAccountsTable && kKeptTable + 4 <= kFailures);
    static_assert(kKeptFailures == kFailures + 2 && kKeptFailures + 2 <= kLockUntil);
    static_assert(kKeptLockUntil >= kLockUntil + 8 && kKeptLockUntil + 8 <= kFailures + kAccountStride &&
                      kKeptLockUntil % 4 == 0,
                  "a kept lock time lies in its account's free bytes");
    static_assert(kKeptLockUntil + kAccountStride * (MAX_USER - 1) >= kRemote + 1 &&
                      kKeptLockUntil + kAccountStride * (MAX_USER - 1) + 8 <= kSize,
                  "the last kept lock time lies behind the remote option");

    explicit TVarUserManagement(std::uint8_t* block = nullptr) : data(block) {}
    std::uint8_t* Data() const { return data; }

    void Clear() { std::memset(data, 0, kSize); }

    // Texts are read bounded by their field: the copy is always terminated.
    void ReadText(std::uint32_t offset, std::uint32_t units, char16_t* out) const {
        std::memcpy(out, data + offset, 2 * units);
        out[units - 1] = 0;
    }
    // Stores at most units - 1 units of a terminated text and zero-fills the rest.
    void WriteText(std::uint32_t offset, std::uint32_t units, const char16_t* text) {
        std::memset(data + offset, 0, 2 * units);
        for (std::uint32_t i = 0; text != nullptr && i + 1 < units && text[i] != 0; ++i)
            std::memcpy(data + offset + 2 * i, &text[i], 2);
    }
    bool HasCurrentUser() const { return SRAMField::LoadU16(data + kCurrentId) != 0; }
    // The logged-in user (none: `id` null or empty). The id's first unit
    // commits: it is cleared first (no one logged in) and written last, so a
    // start in between never finds a part of an id or one user's id with
    // another's name.
    void WriteCurrentUser(const char16_t* id, const char16_t* name) {
        SRAMField::StoreU16(data + kCurrentId, 0);
        SRAMField::CommitPoint();
        WriteText(kCurrentName, kUserNameUnits, name);
        std::uint8_t field[2 * kUserIdUnits] = {};
        for (std::uint32_t i = 0; id != nullptr && i + 1 < kUserIdUnits && id[i] != 0; ++i)
            std::memcpy(field + 2 * i, &id[i], 2);
        std::memcpy(data + kCurrentId + 2, field + 2, sizeof field - 2);
        SRAMField::CommitPoint();
        std::memcpy(data + kCurrentId, field, 2);
    }

    std::uint8_t Byte(std::uint32_t offset) const { return data[offset]; }
    void SetByte(std::uint32_t offset, std::uint8_t value) { data[offset] = value; }

    std::uint16_t Failures(std::uint32_t position) const { return SRAMField::LoadU16(data + FailuresAt(position)); }
    void SetFailures(std::uint32_t position, std::uint16_t count) {
        SRAMField::StoreU16(data + FailuresAt(position), count);
    }
    std::int64_t LockUntil(std::uint32_t position) const { return SRAMField::LoadI64(data + LockUntilAt(position)); }
    void SetLockUntil(std::uint32_t position, std::int64_t seconds) {
        SRAMField::StoreI64(data + LockUntilAt(position), seconds);
    }

    std::uint32_t Mark(std::uint32_t offset) const { return SRAMField::LoadU32(data + offset); }
    // One aligned store: a mark commits what was written before it.
    void SetMark(std::uint32_t offset, std::uint32_t mark) {
        SRAMField::CommitPoint();
        SRAMField::StoreU32(data + offset, mark);
        SRAMField::CommitPoint();
    }
    // The counts and lock times as they are, kept under `mark`; a kill on
    // the way leaves no copy.
    void KeepAccounts(std::uint32_t mark) {
        SetMark(kKeptTable, 0);
        for (std::uint32_t p = 0; p < MAX_USER; ++p) {
            std::memcpy(data + kKeptFailures + kAccountStride * p, data + FailuresAt(p), 2);
            std::memcpy(data + kKeptLockUntil + kAccountStride * p, data + LockUntilAt(p), 8);
        }
        SetMark(kKeptTable, mark);
    }
    // The kept copy back in place; a kill on the way leaves the copy to take
    // back again.
    void TakeBackAccounts() {
        const std::uint32_t mark = Mark(kKeptTable);
        SetMark(kAccountsTable, 0);
        for (std::uint32_t p = 0; p < MAX_USER; ++p) {
            std::memcpy(data + FailuresAt(p), data + kKeptFailures + kAccountStride * p, 2);
            std::memcpy(data + LockUntilAt(p), data + kKeptLockUntil + kAccountStride * p, 8);
        }
        SetMark(kAccountsTable, mark);
    }
    // The counts cleared and the lock times set to `lockUntil`, then
    // following the table of `mark`; a kill on the way leaves the marks as
    // they were, so the next start clears again.
    void ClearAccounts(std::uint32_t mark, const std::int64_t (&lockUntil)[MAX_USER]) {
        for (std::uint32_t p = 0; p < MAX_USER; ++p) {
            SetFailures(p, 0);
            SetLockUntil(p, lockUntil[p]);
        }
        SetMark(kAccountsTable, mark);
    }

private:
    std::uint8_t* data;
};
