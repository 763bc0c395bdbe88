/*
 * Keeps the live user table and decides over logins, locks, password changes and rights. The
 * current user, the failure counts and the lock times lie in a persistent block, so that they
 * outlast a restart; the table itself is saved through the configuration service. An operation
 * works under one mutex: it finds the account, changes table and block, writes audit events and
 * ends with SaveIfDirty, while the header is redrawn by UpdateHeader after the mutex is released.
 * The text interface answers with status characters and collects a new table in the staging
 * record, which replaces the live one at the commit.
 */
#include "firmware/users/CUserManagement.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/IClock.hpp"
#include "firmware/core/IConfigData.hpp"
#include "firmware/core/IGraphicSysMgr.hpp"
#include "firmware/core/IGuiTextTable.hpp"
#include "firmware/core/IMemory.hpp"
#include "firmware/core/NeighbourServices.hpp"
#include "firmware/core/PasswordPolicy.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/core/StrLib.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/UserTableOps.hpp"
#include "firmware/users/NormaliseUserTable.hpp"

namespace {

// Marks "no such account"; it is one past the last valid position, so it must not be used as an
// index.
constexpr std::uint16_t kNone = MAX_USER;

// Length of a terminated text, counting at most limit + 1 units (null: 0).
std::size_t BoundedLength(const char16_t* text, std::size_t limit) {
    std::size_t n = 0;
    while (text != nullptr && n <= limit && text[n] != 0) ++n;
    return n;
}

// The length of a field's text: up to its terminator or the field's end.
template <std::size_t N>
std::size_t FieldLength(const char16_t (&field)[N]) {
    // The bound of N - 1 keeps the scan inside the array even when the field has no terminator;
    // the last unit then counts as the terminator.
    return std::min(BoundedLength(field, N - 1), N - 1);
}

template <std::size_t N>
std::u16string FieldText(const char16_t (&field)[N]) {
    return std::u16string(field, FieldLength(field));
}

// A text longer than the column never matches: it is not cut to fit.
template <std::size_t N>
bool FieldEquals(const char16_t (&field)[N], const char16_t* text) {
    // The count may reach N, one more than FieldLength can give. For a field of 11 units a text of
    // 12 counts as 11 and the field as at most 10, so they differ although the first ten units may
    // agree.
    const std::size_t length = BoundedLength(text, N - 1);
    return length == FieldLength(field) && std::char_traits<char16_t>::compare(field, text, length) == 0;
}

template <std::size_t N>
void CopyField(char16_t* out, const char16_t (&field)[N]) {
    // The target must hold N units, as the whole field is copied. A null target is allowed for
    // answers the caller does not want, and the last unit is forced to zero so that the copy is
    // terminated.
    if (out == nullptr) return;
    std::memcpy(out, field, sizeof field);
    out[N - 1] = 0;
}

template <std::size_t N>
void StoreField(char16_t (&field)[N], const char16_t* text) {
    // Clearing the whole field first leaves no rest of a longer old text behind the new one. The
    // text must therefore not point into the same field. What exceeds N - 1 units is cut, so
    // callers that must not cut check the length before.
    std::fill(std::begin(field), std::end(field), char16_t{0});
    for (std::size_t i = 0; text != nullptr && i + 1 < N && text[i] != 0; ++i) field[i] = text[i];
}

// An 8-bit text widened unit by unit. Only so much is taken that a text too
// long for any field stays too long.
std::u16string Widen(const char* text) {
    std::u16string wide;
    // The cast through unsigned char keeps codes from 128 up positive; a signed char would widen
    // 0xE4 to 0xFFE4 instead of 0x00E4.
    for (std::size_t i = 0; text != nullptr && text[i] != 0 && i < 2 * kUserNameUnits; ++i)
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(text[i])));
    return wide;
}

// The mark of a table's IDs by position (never 0): equal for equal IDs in
// equal positions.
std::uint32_t TableMark(const char16_t (&ids)[MAX_USER][kUserIdUnits]) {
    // A 32-bit FNV-1a hash over the low and then the high byte of each unit. The order of the IDs
    // counts, so a re-sorted table has another mark, as the counts in the block go by position.
    std::uint32_t mark = 2166136261u;
    const auto take = [&mark](std::uint32_t unit) {
        for (int b = 0; b < 2; ++b) {
            mark ^= (unit >> (8 * b)) & 0xFF;
            mark *= 16777619u;
        }
    };
    for (const auto& id : ids) {
        for (std::size_t i = 0; i + 1 < kUserIdUnits && id[i] != 0; ++i) take(id[i]);
        // The zero after each ID keeps the borders apart: the IDs "AB" and "" would otherwise hash
        // like "A" and "B".
        take(0);
    }
    // Zero is kept free because FollowAccounts writes it for "no valid mark".
    return mark != 0 ? mark : 1;
}

}  // namespace

CUserManagement::CUserManagement(const std::uint8_t* formatBlock, std::uint8_t allocFlag, CSRAMMgr* store)
    : format(formatBlock) {
    pUM_BV = TaggedNewObject<TUserTable>("CUserManagement::pUM_BV", allocFlag);
    // The table must exist, as the other methods use it unchecked; the plain allocation is the
    // second try when the tagged one gives null.
    if (pUM_BV == nullptr) pUM_BV = new TUserTable{};
    if (store == nullptr) store = GetSRAMMgr();
    std::uint8_t* data = nullptr;
    const std::int32_t result =
        store != nullptr ? store->AllocSRAMVar(TVarUserManagement::kKey, TVarUserManagement::kSize, &data) : -1;
    if (result < 0 || data == nullptr) {
        // Without persistent memory the block lives on the heap. The logic stays the same, but
        // current user, counts and lock times are then lost at a restart.
        heapVar = AllocateHeapBlock(TVarUserManagement::kSize, "CUserManagement::pVar");
        if (!heapVar) heapVar.reset(new std::uint8_t[TVarUserManagement::kSize]);
        data = heapVar.get();
    }
    pVar = TVarUserManagement(data);
    // Result 0 with the store's own memory is the one case in which the content is kept. Anything
    // else starts from a cleared block, so that no random bytes pass for a logged-in user.
    if (result != 0 || heapVar != nullptr) {
        pVar.Clear();
        pVar.SetByte(TVarUserManagement::kExternalValid, 0);
    }
}

CUserManagement::~CUserManagement() {
    // The default user must not outlive the user management that named him;
    // the persistent block may already be gone with the store.
    SetEventUser(nullptr, nullptr);
    delete pUM_BV;
}

// ---- helpers, with `lock` held -----------------------------------------------------------

std::uint16_t CUserManagement::FindUser(const char16_t* id) const {
    // Unused entries have an empty ID, so an empty search text must not reach the comparison, and
    // unused entries are skipped as well.
    if (id == nullptr || id[0] == 0) return kNone;
    for (std::uint16_t i = 0; i < MAX_USER; ++i)
        if (pUM_BV->id[i][0] != 0 && FieldEquals(pUM_BV->id[i], id)) return i;
    return kNone;
}

bool CUserManagement::PasswordMatches(std::uint16_t position, const char16_t* password) const {
    const char16_t empty = 0;
    // A null password is compared as the empty text.
    return FieldEquals(pUM_BV->password[position], password != nullptr ? password : &empty);
}

bool CUserManagement::IsCurrentUser(std::uint16_t position) const {
    // The block names the current user by ID and not by position, so he is still found after the
    // table has been sorted or replaced.
    if (!pVar.HasCurrentUser()) return false;
    char16_t current[kUserIdUnits];
    pVar.ReadText(TVarUserManagement::kCurrentId, kUserIdUnits, current);
    return FieldEquals(pUM_BV->id[position], current);
}

// Returns true when this attempt reaches the limit and the account has to be locked. The caller
// does the locking; here just the count in the persistent block changes, which is why a restart
// gives no new attempts.
bool CUserManagement::CountFailedAttempt(std::uint16_t position, std::uint16_t& attemptsLeft) {
    const std::uint16_t count = pVar.Failures(position);
    // The count stops at 65535; wrapping to 0 would give the account a fresh set of attempts.
    const std::uint16_t next = count == 65535 ? count : static_cast<std::uint16_t>(count + 1);
    pVar.SetFailures(position, next);
    const std::uint16_t choice =
        pUM_BV->level[position] == kLevelAdministrator ? pUM_BV->adminLockLimit : pUM_BV->userLockLimit;
    // The table holds a choice, not a number: 1 allows three attempts, 2 allows five, anything
    // else has no limit. With choice 1 the first failure leaves 2, the second 1, and the third
    // makes next 3 and locks.
    const std::uint16_t limit = choice == 1 ? 3 : choice == 2 ? 5 : 0;
    if (limit == 0) {
        attemptsLeft = kNoLimit;
        return false;
    }
    if (next >= limit) {
        attemptsLeft = 0;
        return true;
    }
    attemptsLeft = static_cast<std::uint16_t>(limit - next);
    return false;
}

TLoginResult CUserManagement::HandleFailedLogin(std::uint16_t position, std::uint16_t* attemptsLeft,
                                                std::uint8_t language) {
    std::uint16_t left = 0;
    // Below the limit the attempt is just audited. The attempts left are passed on as they are,
    // including kNoLimit when the policy sets no limit.
    if (!CountFailedAttempt(position, left)) {
        if (attemptsLeft != nullptr) *attemptsLeft = left;
        AuditAccount(kTextAccessDenied, position, language);
        return TLoginResult::WrongPassword;
    }
    if (attemptsLeft != nullptr) *attemptsLeft = 0;
    pUM_BV->locked[position] = 1;
    dirty = 1;
    // Remembered for SaveIfDirty, which clears the failure count once the lock has been handed
    // over for saving. Callers therefore have to run SaveIfDirty before they release the mutex.
    lockedNow = position;
    pVar.SetLockUntil(position, 0);
    // A wrong password can be entered for the account that is logged in at the moment; once it is
    // locked it must not stay the current user.
    if (IsCurrentUser(position)) LogoutCurrentUser(false, language);
    if (pUM_BV->level[position] != kLevelAdministrator) {
        AuditAccount(kTextBlocked, position, language);
        return TLoginResult::NowLocked;
    }
    if (IClock* clock = GetItsIClock()) {
        std::uint64_t now = 0;
        clock->GetSeconds(now);
        // Only administrators get an end time. Without a clock the time stays 0, which
        // UnlockIfLockTimeOver reads as a lock that does not end by itself.
        pVar.SetLockUntil(position, static_cast<std::int64_t>(now) + kTemporaryLockSeconds);
    }
    AuditAccount(kTextTemporarilyBlocked, position, language);
    return TLoginResult::NowLockedAdmin;
}

void CUserManagement::UnlockIfLockTimeOver(std::uint16_t position) {
    IClock* clock = GetItsIClock();
    // Other levels keep their lock until the table is changed. Called before the lock is tested in
    // the logins and logouts that take a password, so that an expired lock does not refuse a
    // correct one.
    if (clock == nullptr || pUM_BV->level[position] != kLevelAdministrator || pUM_BV->locked[position] == 0) return;
    const std::int64_t until = pVar.LockUntil(position);
    std::uint64_t now = 0;
    clock->GetSeconds(now);
    // The comparison is strict: with an end at 1000 the account is still locked at second 1000 and
    // free from 1001.
    if (until > 0 && until < static_cast<std::int64_t>(now)) {
        pUM_BV->locked[position] = 0;
        pVar.SetLockUntil(position, 0);
        dirty = 1;
    }
}

TLoginResult CUserManagement::LockedResult(std::uint16_t position) const {
    return pUM_BV->level[position] == kLevelAdministrator ? TLoginResult::LockedAdmin : TLoginResult::Locked;
}

int CUserManagement::DaysUntilExpiry(std::uint16_t position) const {
    IClock* clock = GetItsIClock();
    // Returns -2 for expired, -1 for nothing to report, else the days left.
    if (clock == nullptr) return -1;
    // Signed: an expiry day in the past must not wrap into a far future.
    const std::int64_t days =
        static_cast<std::int64_t>(pUM_BV->expiry[position]) - static_cast<std::int64_t>(vt::params::TodayOf(clock));
    // The expiry day itself already counts as expired: with expiry 500, day 500 gives -2, while
    // day 499 gives 1 and so a warning. Without a clock no password expires by date.
    if (days <= 0) return -2;
    if (days > kWarningDays) return -1;
    return static_cast<int>(days);
}

void CUserManagement::SetPasswordExpiry(std::uint16_t position) {
    vt::params::SetEntryExpiry(*pUM_BV, position, GetItsIClock());
}

void CUserManagement::CompleteExpiries() {
    // An expiry of 0 means that no day has been set yet. Accounts that must change their password
    // are left out, since they get their day when the change is done. Without a clock the gaps
    // stay for a later call.
    if (GetItsIClock() == nullptr) return;
    for (std::uint16_t i = 0; i < MAX_USER; ++i)
        if (pUM_BV->mustChange[i] == 0 && pUM_BV->expiry[i] == 0) SetPasswordExpiry(i);
}

bool CUserManagement::IsNewPassword(std::uint16_t position, const char16_t* password) const {
    // The depth counts the passwords that may not come back, the present one included. It is
    // capped at 5 to stay within the history even if the table holds more.
    const std::uint16_t depth = std::min<std::uint16_t>(pUM_BV->historyDepth, 5);
    if (depth == 0) return true;
    if (FieldEquals(pUM_BV->password[position], password)) return false;
    // With depth 5, k runs from 0 to 3, so four previous passwords and the present one are
    // compared. Depth 1 tests the present one alone, and older entries beyond the depth do not
    // block a password.
    for (std::uint16_t k = 0; k + 2 <= depth; ++k)
        if (FieldEquals(pUM_BV->previous[position][k], password)) return false;
    return true;
}

void CUserManagement::PushPasswordHistory(std::uint16_t position, const char16_t* oldPassword) {
    const std::uint16_t depth = std::min<std::uint16_t>(pUM_BV->historyDepth, 5);
    // Depth 0 keeps nothing and depth 1 needs just the present password, which the table has
    // anyway.
    if (depth < 2) return;
    auto& previous = pUM_BV->previous[position];
    // Moves from the oldest down, so that no entry is overwritten before it is copied. With depth
    // 4, previous[1] goes to [2], then [0] to [1], and the old password takes [0]; what was in [2]
    // drops out.
    for (std::uint16_t k = static_cast<std::uint16_t>(depth - 2); k >= 1; --k)
        std::memcpy(previous[k], previous[k - 1], sizeof previous[k]);
    StoreField(previous[0], oldPassword);
    dirty = 1;
}

TChangePasswordResult CUserManagement::CheckRules(std::uint16_t position, const char16_t* password) const {
    // The minimum length depends on the account's level, the other rules are the same for
    // everyone. A result of Changed means here just that the rules are met; nothing is stored.
    const std::uint16_t minimum =
        pUM_BV->level[position] == kLevelAdministrator ? pUM_BV->adminMinLength : pUM_BV->userMinLength;
    const char16_t empty = 0;
    switch (CheckPasswordPolicy(password != nullptr ? password : &empty, minimum, pUM_BV->needCases, pUM_BV->needDigit,
                                pUM_BV->needSpecial)) {
        case kPasswordOk:
            return TChangePasswordResult::Changed;
        case kPasswordTooShort:
            return TChangePasswordResult::TooShort;
        case kPasswordTooLong:
            return TChangePasswordResult::TooLong;
        case kPasswordBlankEdge:
            return TChangePasswordResult::BlankAtEdge;
        case kPasswordNeedsCase:
            return TChangePasswordResult::NoCases;
        case kPasswordNeedsDigit:
            return TChangePasswordResult::NoDigit;
        case kPasswordNeedsSpecial:
            return TChangePasswordResult::NoSpecial;
        default:
            // An unknown policy code refuses the password instead of letting it pass.
            return TChangePasswordResult::TooShort;
    }
}

void CUserManagement::NotifyMemory() {
    if (IMemory* memory = GetItsIMemory()) {
        auto* event = new evUsersChanged();
        // An event that the receiver does not take stays with the sender and has to be deleted.
        if (!memory->GenerateDefaultEvent(event)) delete event;
    }
}

void CUserManagement::MakeCurrentUser(std::uint16_t position, std::uint8_t language) {
    // The old user's log-off is written first, because AuditCurrentUser reads the name from the
    // block that is overwritten below. The same user logging in again gets no log-off entry.
    if (pVar.HasCurrentUser() && !IsCurrentUser(position)) AuditCurrentUser(kTextLoggedOff, language);
    NotifyMemory();
    pVar.WriteCurrentUser(pUM_BV->id[position], pUM_BV->name[position]);
    char16_t id[kUserIdUnits];
    char16_t name[kUserNameUnits];
    pVar.ReadText(TVarUserManagement::kCurrentId, kUserIdUnits, id);
    pVar.ReadText(TVarUserManagement::kCurrentName, kUserNameUnits, name);
    SetEventUser(id, name);
    AuditCurrentUser(kTextLoggedOn, language);
    // The header cannot be drawn here, as the mutex is held. The flag asks UpdateHeader to do it,
    // and the new generation tells a drawing already under way that its user is out of date.
    headerPending = true;
    ++headerGeneration;
}

void CUserManagement::LogoutCurrentUser(bool automatic, std::uint8_t language) {
    NotifyMemory();
    // The entry has to be written before the block is cleared, or it would carry no name. Without
    // a current user there is nothing to audit, but the rest still runs, so that event user and
    // header are cleared too.
    if (pVar.HasCurrentUser()) AuditCurrentUser(automatic ? kTextAutoLoggedOff : kTextLoggedOff, language);
    SetEventUser(nullptr, nullptr);
    pVar.WriteCurrentUser(nullptr, nullptr);
    headerPending = true;
    ++headerGeneration;
}

// Ends the operations that may have changed an account, with the mutex still held. It may be
// called when nothing changed: then no file is written, but the login stamp is dropped all the
// same.
void CUserManagement::SaveIfDirty(std::uint8_t announce) {
    if (dirty != 0) {
        dirty = 0;
        if (IConfigData* config = GetItsIConfigData()) config->SaveUsers(pUM_BV, announce);
    }
    // Until the lock is in the user file, a start finds the count at its
    // limit, and the next wrong attempt locks again.
    if (lockedNow != kNone) {
        pVar.SetFailures(lockedNow, 0);
        lockedNow = kNone;
    }
    // A stamp is thus valid until the next login, logout or password change; RemoteOpenSession has
    // to make its new one after the login for that reason.
    loginStamp.clear();
}

void CUserManagement::Audit(std::uint16_t textId, const char16_t* id, const char16_t* name, std::uint8_t language) {
    const IGuiTextTable* texts = GetGuiTextTable();
    // Without a text table the event is still posted, with an empty text, so that the entry with
    // ID and name is not lost.
    const char16_t* text = texts != nullptr ? texts->GetGuiText(language, textId) : u"";
    PostEvent(0.0, 0, kAuditEventClass, text, id, name, 1, nullptr, kAuditDetail);
}

void CUserManagement::AuditCurrentUser(std::uint16_t textId, std::uint8_t language) {
    char16_t id[kUserIdUnits];
    char16_t name[kUserNameUnits];
    pVar.ReadText(TVarUserManagement::kCurrentId, kUserIdUnits, id);
    pVar.ReadText(TVarUserManagement::kCurrentName, kUserNameUnits, name);
    Audit(textId, id, name, language);
}

void CUserManagement::AuditAccount(std::uint16_t textId, std::uint16_t position, std::uint8_t language) {
    // For entries about an account that need not be the current user, such as a refused login.
    // Copies through CopyField make sure that both texts are terminated.
    char16_t id[kUserIdUnits];
    char16_t name[kUserNameUnits];
    CopyField(id, pUM_BV->id[position]);
    CopyField(name, pUM_BV->name[position]);
    Audit(textId, id, name, language);
}

// The user file is saved after the change. Until the moved counts carry the
// new table's mark, and after that until the file is saved, a start with the
// table from before takes the kept copy back.
void CUserManagement::FollowAccounts(const char16_t (&before)[MAX_USER][kUserIdUnits]) {
    std::uint16_t failures[MAX_USER];
    std::int64_t lockUntil[MAX_USER];
    for (std::uint16_t i = 0; i < MAX_USER; ++i) {
        // Counts and times are read out before anything is written, since the loop below writes to
        // positions it may still need as a source.
        failures[i] = pVar.Failures(i);
        lockUntil[i] = pVar.LockUntil(i);
    }
    // The order makes the move restartable: the old state is kept under the old table's mark, the
    // block is declared unmarked, the values are moved, and the new mark comes last. A stop in
    // between leaves either a valid mark or the kept copy to go back to.
    pVar.KeepAccounts(TableMark(before));
    pVar.SetMark(TVarUserManagement::kAccountsTable, 0);
    for (std::uint16_t p = 0; p < MAX_USER; ++p) {
        // If an account moves from position 4 to 1, position 1 gets the count and lock time read
        // from 4. A new ID or an unused entry has no source and starts with zeros, so it does not
        // inherit those of the account that stood there.
        std::uint16_t from = kNone;
        if (pUM_BV->id[p][0] != 0)
            for (std::uint16_t q = 0; q < MAX_USER && from == kNone; ++q)
                if (vt::params::CompareUserIds(before[q], pUM_BV->id[p]) == 0) from = q;
        pVar.SetFailures(p, from == kNone ? 0 : failures[from]);
        pVar.SetLockUntil(p, from == kNone ? 0 : lockUntil[from]);
    }
    pVar.SetMark(TVarUserManagement::kAccountsTable, TableMark(pUM_BV->id));
}

void CUserManagement::SortLiveTable() {
    char16_t before[MAX_USER][kUserIdUnits];
    std::memcpy(before, pUM_BV->id, sizeof before);
    vt::params::SortUserTable(*pUM_BV, {});
    // The counts go by position, so they have to move as soon as the order of the IDs changes; an
    // already sorted table leaves the block untouched.
    if (std::memcmp(before, pUM_BV->id, sizeof before) != 0) FollowAccounts(before);
}

// ---- outside the lock -----------------------------------------------------------------

std::uint8_t CUserManagement::LogLanguage() const {
    constexpr std::uint8_t kEnglish = 2;
    if (format == nullptr) return kEnglish;
    // The setup lock comes before this class's mutex in the lock order. Operations therefore fetch
    // the language first and take the mutex afterwards; calling this with the mutex held could
    // deadlock.
    auto hold = vt::params::LockSetup();
    return format[1];
}

void CUserManagement::UpdateHeader() {
    {
        std::lock_guard<std::mutex> hold(lock);
        // Taking the flag back under the mutex lets one thread do the drawing for a change; others
        // find nothing pending.
        if (!headerPending) return;
        headerPending = false;
    }
    // Calls go out without the lock; should the user change meanwhile, the
    // header is drawn again for whoever is logged in then.
    for (;;) {
        char16_t id[kUserIdUnits];
        char16_t name[kUserNameUnits];
        IGraphicSysMgr* graphic = nullptr;
        std::uint64_t generation = 0;
        {
            std::lock_guard<std::mutex> hold(lock);
            pVar.ReadText(TVarUserManagement::kCurrentId, kUserIdUnits, id);
            pVar.ReadText(TVarUserManagement::kCurrentName, kUserNameUnits, name);
            graphic = GetItsIGraphicSysMgr();
            // User and generation are read under the same hold, so they belong together. If 7 is
            // read and a logout makes it 8 while the name is being drawn, the check at the end
            // fails and the next round clears the header.
            generation = headerGeneration;
        }
        if (graphic != nullptr) {
            if (id[0] != 0)
                graphic->ShowLoggedInUser(id, name);
            else
                graphic->ClearLoggedInUser();
        }
        std::lock_guard<std::mutex> hold(lock);
        if (generation == headerGeneration) return;
    }
}

// ---- operations -----------------------------------------------------------------------

void CUserManagement::AutoLogout() {
    const std::uint8_t language = LogLanguage();
    {
        std::lock_guard<std::mutex> hold(lock);
        LogoutCurrentUser(true, language);
    }
    UpdateHeader();
}

TChangePasswordResult CUserManagement::ChangePassword(const char16_t* id, const char16_t* oldPassword,
                                                      const char16_t* newPassword, const char16_t* confirmation,
                                                      std::uint8_t makeCurrent, std::uint16_t* attemptsLeft) {
    const std::uint8_t language = LogLanguage();
    TChangePasswordResult result = TChangePasswordResult::UnknownUser;
    {
        std::lock_guard<std::mutex> hold(lock);
        if (attemptsLeft != nullptr) *attemptsLeft = 0;
        // In external mode the local table does not count, so the account is treated as unknown.
        const std::uint16_t p = external != 0 ? kNone : FindUser(id);
        const char16_t empty = 0;
        const char16_t* fresh = newPassword != nullptr ? newPassword : &empty;
        const char16_t* confirm = confirmation != nullptr ? confirmation : &empty;
        if (p == kNone) {
            result = TChangePasswordResult::UnknownUser;
        } else if (pUM_BV->locked[p] != 0) {
            result = pUM_BV->level[p] == kLevelAdministrator ? TChangePasswordResult::LockedAdmin
                                                             : TChangePasswordResult::Locked;
        } else if (!PasswordMatches(p, oldPassword)) {
            // A wrong old password counts like a failed login and may lock the account, so this
            // way offers no additional attempts.
            switch (HandleFailedLogin(p, attemptsLeft, language)) {
                case TLoginResult::NowLocked:
                    result = TChangePasswordResult::WrongOldNowLocked;
                    break;
                case TLoginResult::NowLockedAdmin:
                    result = TChangePasswordResult::WrongOldNowLockedAdmin;
                    break;
                default:
                    result = TChangePasswordResult::WrongOldPassword;
                    break;
            }
        } else if (BoundedLength(fresh, 64) != BoundedLength(confirm, 64) ||
                   std::char_traits<char16_t>::compare(fresh, confirm, BoundedLength(fresh, 64)) != 0) {
            // The comparison of the two entries comes before the password rules, so a typing error
            // is reported as such and not as a broken rule.
            result = TChangePasswordResult::ConfirmationDiffers;
        } else if ((result = CheckRules(p, fresh)) != TChangePasswordResult::Changed) {
        } else if (!IsNewPassword(p, fresh)) {
            result = TChangePasswordResult::UsedBefore;
        } else {
            // The old password is copied before the field is overwritten, as the history needs it
            // afterwards.
            char16_t old[kUserPasswordUnits];
            CopyField(old, pUM_BV->password[p]);
            pUM_BV->mustChange[p] = 0;
            StoreField(pUM_BV->password[p], fresh);
            PushPasswordHistory(p, old);
            SetPasswordExpiry(p);
            dirty = 1;
            AuditAccount(kTextPasswordChanged, p, language);
            // Lets a user whose password had expired get in with the change itself;
            // LoginWithPassword had refused to make him current.
            if (makeCurrent != 0) MakeCurrentUser(p, language);
            result = TChangePasswordResult::Changed;
        }
        SaveIfDirty(0);
    }
    UpdateHeader();
    return result;
}

TLoginResult CUserManagement::CheckUserPassword(const char16_t* id, const char16_t* password, char16_t* name) {
    // A check without consequences: no failure is counted, no lock ended, no event written and
    // nobody logged in. The name is filled in as soon as the ID is known, even when the answer is
    // a refusal.
    std::lock_guard<std::mutex> hold(lock);
    const std::uint16_t p = external != 0 ? kNone : FindUser(id);
    if (p == kNone) return TLoginResult::UnknownUser;
    CopyField(name, pUM_BV->name[p]);
    if (pUM_BV->locked[p] != 0) return LockedResult(p);
    if (!PasswordMatches(p, password)) return TLoginResult::WrongPassword;
    // The password is tested before the expiry, so Expired is answered just to someone who knows
    // it.
    if (pUM_BV->mustChange[p] != 0) return TLoginResult::Expired;
    const int days = DaysUntilExpiry(p);
    if (days == -2) return TLoginResult::Expired;
    return days == -1 ? TLoginResult::Accepted : TLoginResult::ExpiresSoon;
}

TLoginResult CUserManagement::LoginUser(const char16_t* id, const char16_t* password, std::uint16_t* attemptsLeft) {
    const std::uint8_t language = LogLanguage();
    TLoginResult result = TLoginResult::UnknownUser;
    {
        std::lock_guard<std::mutex> hold(lock);
        if (attemptsLeft != nullptr) *attemptsLeft = 0;
        const std::uint16_t p = external != 0 ? kNone : FindUser(id);
        if (p == kNone) {
            result = TLoginResult::UnknownUser;
        } else if (pUM_BV->locked[p] != 0) {
            // No end of a temporary lock here: only a login or logout ends it.
            AuditAccount(kTextAccessDenied, p, language);
            result = LockedResult(p);
        } else if (PasswordMatches(p, password)) {
            pVar.SetFailures(p, 0);
            pVar.SetLockUntil(p, 0);
            // Only the third choice of the policy makes the confirming user the current one; with
            // 0 or 1 the login is accepted and the current user stays. The expiry of the password
            // is not tested on this way.
            if (pUM_BV->messageLogin > 1) MakeCurrentUser(p, language);
            result = TLoginResult::Accepted;
        } else {
            result = HandleFailedLogin(p, attemptsLeft, language);
        }
        // Runs for every outcome, because a failed attempt may just have locked the account.
        SaveIfDirty(0);
    }
    UpdateHeader();
    return result;
}

std::uint16_t CUserManagement::CountAdministrators() {
    std::lock_guard<std::mutex> hold(lock);
    std::uint16_t count = 0;
    for (std::uint16_t i = 0; i < MAX_USER && pUM_BV->id[i][0] != 0; ++i)
        if (pUM_BV->level[i] == kLevelAdministrator) ++count;
    return count;
}

std::uint32_t CUserManagement::GetAutoLogoutSeconds() {
    std::lock_guard<std::mutex> hold(lock);
    if (active == 0 || external != 0) return 0;
    constexpr std::uint32_t kSeconds[] = {0, 60, 120, 180, 300, 600};
    // The policy holds an index into the table: 4 stands for 300 seconds. Index 0 and values
    // beyond the table give 0.
    return pUM_BV->autoLogout <= 5 ? kSeconds[pUM_BV->autoLogout] : 0;
}

bool CUserManagement::GetCurrentUser(char16_t* id, char16_t* name, std::uint16_t* level) {
    std::lock_guard<std::mutex> hold(lock);
    // The answers are emptied first, so a false return leaves defined values in them.
    if (id != nullptr) id[0] = 0;
    if (name != nullptr) name[0] = 0;
    if (level != nullptr) *level = 0;
    if (active == 0) return false;
    if (external != 0) {
        if (pVar.Byte(TVarUserManagement::kExternalValid) != 1) return false;
        if (id != nullptr) pVar.ReadText(TVarUserManagement::kExternalId, kUserIdUnits, id);
        if (name != nullptr) pVar.ReadText(TVarUserManagement::kExternalName, kUserNameUnits, name);
        if (level != nullptr) *level = SRAMField::LoadU16(pVar.Data() + TVarUserManagement::kExternalLevel);
        return true;
    }
    if (!pVar.HasCurrentUser()) return false;
    char16_t current[kUserIdUnits];
    pVar.ReadText(TVarUserManagement::kCurrentId, kUserIdUnits, current);
    if (id != nullptr) std::memcpy(id, current, sizeof current);
    if (name != nullptr) pVar.ReadText(TVarUserManagement::kCurrentName, kUserNameUnits, name);
    // Someone logged in whose account is no longer in the table is still reported, with level 0
    // left in the answer; RevalidateUsers is what logs him out.
    const std::uint16_t p = FindUser(current);
    if (level != nullptr && p != kNone) *level = pUM_BV->level[p];
    return true;
}

std::u16string CUserManagement::GetCurrentUserId() {
    std::lock_guard<std::mutex> hold(lock);
    char16_t id[kUserIdUnits] = {};
    if (active == 0) return {};
    if (external != 0) {
        if (pVar.Byte(TVarUserManagement::kExternalValid) != 1) return {};
        pVar.ReadText(TVarUserManagement::kExternalId, kUserIdUnits, id);
    } else {
        pVar.ReadText(TVarUserManagement::kCurrentId, kUserIdUnits, id);
    }
    return std::u16string(id);
}

std::string CUserManagement::GetLoginStamp() {
    std::lock_guard<std::mutex> hold(lock);
    return loginStamp;
}

std::u16string CUserManagement::GetPassword(const char16_t* id) {
    std::lock_guard<std::mutex> hold(lock);
    const std::uint16_t p = external != 0 ? kNone : FindUser(id);
    return p == kNone ? std::u16string() : FieldText(pUM_BV->password[p]);
}

std::uint16_t CUserManagement::CountUsers() {
    std::lock_guard<std::mutex> hold(lock);
    return vt::params::CountListedUsers(*pUM_BV);
}

std::u16string CUserManagement::GetUserIdAt(std::uint16_t position) {
    std::lock_guard<std::mutex> hold(lock);
    // In external mode and beyond the table the answer is empty, which callers treat as "no
    // account here".
    if (external != 0 || position >= MAX_USER) return {};
    return FieldText(pUM_BV->id[position]);
}

std::u16string CUserManagement::GetUserNameAt(std::uint16_t position) {
    std::lock_guard<std::mutex> hold(lock);
    if (external != 0 || position >= MAX_USER || pUM_BV->id[position][0] == 0) return {};
    return FieldText(pUM_BV->name[position]);
}

std::u16string CUserManagement::GetUserName(const char16_t* id) {
    std::lock_guard<std::mutex> hold(lock);
    const std::uint16_t p = external != 0 ? kNone : FindUser(id);
    return p == kNone ? std::u16string() : FieldText(pUM_BV->name[p]);
}

bool CUserManagement::HasAdministrator() {
    std::lock_guard<std::mutex> hold(lock);
    for (std::uint16_t i = 0; i < MAX_USER; ++i)
        if (pUM_BV->id[i][0] != 0 && pUM_BV->level[i] == kLevelAdministrator) return true;
    return false;
}

bool CUserManagement::CurrentUserHasRight(std::uint16_t right) {
    std::uint16_t p = kNone;
    {
        // The block ends before UserHasRight is called, since that takes the same mutex, which
        // cannot be locked twice by one thread.
        std::lock_guard<std::mutex> hold(lock);
        if (external != 0 || !pVar.HasCurrentUser()) return false;
        char16_t current[kUserIdUnits];
        pVar.ReadText(TVarUserManagement::kCurrentId, kUserIdUnits, current);
        p = FindUser(current);
    }
    return p != kNone && UserHasRight(p, right);
}

bool CUserManagement::UserHasRight(std::uint16_t position, std::uint16_t right) {
    std::lock_guard<std::mutex> hold(lock);
    if (position >= MAX_USER || right >= kUserRights) return false;
    const std::uint16_t level = pUM_BV->level[position];
    // Administrators hold every right that exists, whatever the table of rights says. For the
    // others level 1 uses column 0, level 2 column 1 and so on, and a level without a column has
    // no rights.
    if (level == kLevelAdministrator) return true;
    if (level > kUserLevels) return false;
    return pUM_BV->rights[right][level - 1] != 0;
}

void CUserManagement::ApplySettings(const TUserSettings* settings) {
    if (settings == nullptr) return;
    const std::uint8_t language = LogLanguage();
    {
        std::lock_guard<std::mutex> hold(lock);
        active = settings->active != 0 ? 1 : 0;
        external = settings->externalMode != 0 ? 1 : 0;
        serverAddress = settings->address;
        serverPort = settings->port;
        loginStamp.clear();
        // The block remembers the mode it was written in. After a switch between local and
        // external its users and counts belong to the other mode, so it is cleared before the new
        // mode is noted.
        if (pVar.Byte(TVarUserManagement::kMode) != external) {
            pVar.Clear();
            pVar.SetByte(TVarUserManagement::kExternalValid, 0);
            pVar.SetByte(TVarUserManagement::kMode, external);
        }
        // Sorting may move accounts and their counts with them; it follows the mode check, so that
        // no counts of the other mode are carried along.
        SortLiveTable();
        CompleteExpiries();
        // After a restart the block may still name a user. He stays logged in, and just the event
        // user is set again from the block, without a new log-on entry.
        if (pVar.HasCurrentUser() && active != 0) {
            char16_t id[kUserIdUnits];
            char16_t name[kUserNameUnits];
            pVar.ReadText(TVarUserManagement::kCurrentId, kUserIdUnits, id);
            pVar.ReadText(TVarUserManagement::kCurrentName, kUserNameUnits, name);
            SetEventUser(id, name);
        } else {
            // Also runs when user management is switched off, so that no current user is left
            // behind in the block.
            LogoutCurrentUser(false, language);
        }
    }
    UpdateHeader();
}

bool CUserManagement::IsActive() {
    std::lock_guard<std::mutex> hold(lock);
    return active != 0;
}

bool CUserManagement::IsAdministratorLoggedIn() {
    std::lock_guard<std::mutex> hold(lock);
    return AdministratorLoggedIn();
}

bool CUserManagement::IsExternalMode() {
    std::lock_guard<std::mutex> hold(lock);
    return external != 0;
}

bool CUserManagement::IsUserLocked(std::uint16_t position) {
    std::lock_guard<std::mutex> hold(lock);
    return position < MAX_USER && pUM_BV->locked[position] != 0;
}

bool CUserManagement::IsUserIdLocked(const char16_t* id) {
    std::lock_guard<std::mutex> hold(lock);
    const std::uint16_t p = FindUser(id);
    return p != kNone && pUM_BV->locked[p] != 0;
}

TChangePasswordResult CUserManagement::CheckNewPassword(const char16_t* id, const char16_t* newPassword) {
    std::lock_guard<std::mutex> hold(lock);
    const std::uint16_t p = external != 0 ? kNone : FindUser(id);
    if (p == kNone) return TChangePasswordResult::UnknownUser;
    return CheckRules(p, newPassword);
}

bool CUserManagement::IsUserLoggedIn() {
    std::lock_guard<std::mutex> hold(lock);
    return active != 0 && pVar.HasCurrentUser();
}

TLoginResult CUserManagement::LoginWithPassword(const char16_t* id, const char16_t* password, std::uint16_t* out) {
    const std::uint8_t language = LogLanguage();
    TLoginResult result = TLoginResult::UnknownUser;
    {
        std::lock_guard<std::mutex> hold(lock);
        if (out != nullptr) *out = 0;
        // No client of an external user administration exists: it is never reached.
        if (external != 0) return TLoginResult::ServerUnreachable;
        const std::uint16_t p = FindUser(id);
        if (p == kNone) {
            result = TLoginResult::UnknownUser;
        } else {
            // Has to precede the lock test: an administrator whose time is over may log in with
            // this very attempt.
            UnlockIfLockTimeOver(p);
            if (pUM_BV->locked[p] != 0) {
                AuditAccount(kTextAccessDenied, p, language);
                result = LockedResult(p);
            } else if (!PasswordMatches(p, password)) {
                result = HandleFailedLogin(p, out, language);
            } else {
                // A correct password ends the row of failures even if it turns out to be expired
                // below.
                pVar.SetFailures(p, 0);
                pVar.SetLockUntil(p, 0);
                const int days = pUM_BV->mustChange[p] != 0 ? -2 : DaysUntilExpiry(p);
                if (pUM_BV->mustChange[p] != 0) {
                    result = TLoginResult::Expired;
                } else if (days == -2) {
                    // The expiry is written into the table, so the password stays expired even if
                    // the clock is set back later.
                    pUM_BV->mustChange[p] = 1;
                    dirty = 1;
                    result = TLoginResult::Expired;
                } else if (days == -1) {
                    // On success the output carries the days until expiry; kNoLimit says that
                    // there is nothing to warn of.
                    if (out != nullptr) *out = kNoLimit;
                    MakeCurrentUser(p, language);
                    result = TLoginResult::Accepted;
                } else {
                    // For example, with five days left the output is 5 and the result ExpiresSoon;
                    // the user is logged in all the same.
                    if (out != nullptr) *out = static_cast<std::uint16_t>(days);
                    MakeCurrentUser(p, language);
                    result = TLoginResult::ExpiresSoon;
                }
            }
        }
        SaveIfDirty(0);
    }
    UpdateHeader();
    return result;
}

TLoginResult CUserManagement::LogoutWithPassword(const char16_t* id, const char16_t* password,
                                                 std::uint16_t* attemptsLeft) {
    const std::uint8_t language = LogLanguage();
    TLoginResult result = TLoginResult::UnknownUser;
    {
        std::lock_guard<std::mutex> hold(lock);
        if (attemptsLeft != nullptr) *attemptsLeft = 0;
        if (external != 0) return TLoginResult::ServerUnreachable;
        const std::uint16_t p = FindUser(id);
        if (p == kNone) {
            result = TLoginResult::UnknownUser;
        } else {
            UnlockIfLockTimeOver(p);
            if (pUM_BV->locked[p] != 0) {
                result = LockedResult(p);
            } else if (PasswordMatches(p, password)) {
                LogoutCurrentUser(false, language);
                result = TLoginResult::Accepted;
            } else {
                result = HandleFailedLogin(p, attemptsLeft, language);
            }
        }
        SaveIfDirty(0);
    }
    UpdateHeader();
    return result;
}

TLoginResult CUserManagement::LoginWithCharStrings(const char* id, const char* password, std::uint16_t* out) {
    // The widened texts live until the end of the full expression, so the pointers are valid for
    // the whole call.
    return LoginWithPassword(Widen(id).c_str(), Widen(password).c_str(), out);
}

TLoginResult CUserManagement::LogoutWithCharStrings(const char* id, const char* password, std::uint16_t* attemptsLeft) {
    return LogoutWithPassword(Widen(id).c_str(), Widen(password).c_str(), attemptsLeft);
}

bool CUserManagement::IsUserIndexUsed(std::uint16_t position) {
    std::lock_guard<std::mutex> hold(lock);
    return external == 0 && position < MAX_USER && pUM_BV->id[position][0] != 0;
}

std::uint8_t CUserManagement::IsUnknownUser(const char16_t* id) {
    std::lock_guard<std::mutex> hold(lock);
    return (external != 0 || FindUser(id) == kNone) ? 1 : 0;
}

void CUserManagement::RevalidateUsers() {
    const std::uint8_t language = LogLanguage();
    {
        std::lock_guard<std::mutex> hold(lock);
        if (pVar.HasCurrentUser()) {
            char16_t current[kUserIdUnits];
            pVar.ReadText(TVarUserManagement::kCurrentId, kUserIdUnits, current);
            // A current user whose ID has gone from the table is logged out and recorded as an
            // automatic log-off. Needed after a table was replaced, since that alone does not
            // touch the current user.
            if (FindUser(current) == kNone) LogoutCurrentUser(true, language);
        }
        CompleteExpiries();
    }
    UpdateHeader();
}

void CUserManagement::CopyUserTable(TUserTable& out) {
    std::lock_guard<std::mutex> hold(lock);
    out = *pUM_BV;
}

void CUserManagement::ReplaceUserTable(const TUserTable& table) {
    std::lock_guard<std::mutex> hold(lock);
    // Neither marks the table as changed nor saves it; the setup that hands it in takes a copy
    // back and saves that itself.
    ReplaceLiveTable(table);
}

void CUserManagement::ReplaceLiveTable(const TUserTable& table) {
    // Normalising works in place and the table handed in is constant, so it is done on a copy. The
    // unchanged IDs are still needed below for a block that follows its own positions.
    TUserTable incoming = table;
    NormaliseUserTable(incoming);
    char16_t before[MAX_USER][kUserIdUnits];
    // A live table without accounts is the one of a new start, which hands in
    // the table of defaults before the saved one: a table without accounts
    // has nothing to follow and leaves the block to the next. The saved table
    // finds the counts under its mark, or kept under its mark when a kill
    // stopped a change or the save after it. Counts under another table's
    // mark, or half moved (no mark, a copy kept for another table), belong to
    // accounts it cannot tell: a user file lost, failed or replaced outside
    // the program, or saved before the change reached the block. They are
    // cleared, so that no account takes another's count or lock. An
    // administrator whom the table shows locked loses his lock time with
    // them: he is locked for the time of a failed-login lock from this start
    // on, so that his lock ends as such a lock does (with the time cleared
    // it would last until another administrator unlocks him, and the only
    // administrator could not get in at all). A user of level 1 to 3 keeps
    // the lock that an administrator ends. Only a block from before the
    // marks (neither mark set) follows its own positions.
    const bool fresh = vt::params::CountFreeUserEntries(*pUM_BV) == MAX_USER;
    std::memcpy(before, fresh ? table.id : pUM_BV->id, sizeof before);
    // The IDs are terminated by force, because they are hashed and compared below as texts and a
    // table handed in need not have terminators.
    for (auto& id : before) id[kUserIdUnits - 1] = 0;
    *pUM_BV = incoming;
    if (fresh) {
        if (vt::params::CountFreeUserEntries(incoming) == MAX_USER) return;
        const std::uint32_t mark = TableMark(pUM_BV->id);
        // The counts already belong to exactly this order of IDs, as after a normal restart, so
        // nothing is moved.
        if (pVar.Mark(TVarUserManagement::kAccountsTable) == mark) return;
        // The kept copy fits this table: the block had moved on to a change that did not reach the
        // user file, so the state from before it is restored.
        if (pVar.Mark(TVarUserManagement::kKeptTable) == mark) {
            pVar.TakeBackAccounts();
            return;
        }
        if (pVar.Mark(TVarUserManagement::kAccountsTable) != 0 || pVar.Mark(TVarUserManagement::kKeptTable) != 0) {
            std::int64_t lockUntil[MAX_USER] = {};
            if (IClock* clock = GetItsIClock()) {
                std::uint64_t now = 0;
                clock->GetSeconds(now);
                for (std::uint16_t p = 0; p < MAX_USER; ++p)
                    if (pUM_BV->id[p][0] != 0 && pUM_BV->level[p] == kLevelAdministrator && pUM_BV->locked[p] != 0)
                        lockUntil[p] = static_cast<std::int64_t>(now) + kTemporaryLockSeconds;
            }
            pVar.ClearAccounts(mark, lockUntil);
            return;
        }
    }
    FollowAccounts(before);
}

// --- the text interface of PC software --------------------------------------------

namespace {

// Lies above the limits that callers pass, so it cannot be mistaken for a number that was read.
constexpr std::uint32_t kNoNumber = 0xFFFFFFFFu;

// A strict unsigned decimal number up to `max`; kNoNumber for anything else.
std::uint32_t StrictNumber(const char* text, std::uint32_t max) {
    std::uint32_t number = kNoNumber;
    return StrToUIntStrict(text, max, number) ? number : kNoNumber;
}

bool Empty(const char* text) { return text == nullptr || *text == '\0'; }

// The low byte of each unit of a field.
template <std::size_t N>
void PutField(std::string& answer, const char16_t (&field)[N]) {
    // The answer is 8-bit text; a unit above 0xFF loses its high byte.
    const std::size_t n = FieldLength(field);
    for (std::size_t i = 0; i < n; ++i) answer.push_back(static_cast<char>(field[i] & 0xFF));
}

// A request text into a field; false, storing nothing, when it is longer
// than the field holds (a cut password would lock its user out).
template <std::size_t N>
bool FitsField(const char* text) {
    // A null text fits and is stored later as an empty field.
    return text == nullptr || std::strlen(text) <= N - 1;
}

template <std::size_t N>
void StoreNarrow(char16_t (&field)[N], const char* text) {
    StoreField(field, Widen(text).c_str());
}

// A new login stamp: 40 bits from the operating system's random source, so
// that it cannot be derived from the device clock.
std::string MakeStamp() {
    std::random_device source;
    // Eight bits from the first draw and 32 from the second. Printed with ten hexadecimal digits
    // and leading zeros, the stamp has a fixed length: the value 0x1F becomes "000000001F".
    const std::uint64_t value =
        ((static_cast<std::uint64_t>(source()) & 0xFFu) << 32) | static_cast<std::uint64_t>(source());
    char text[16];
    std::snprintf(text, sizeof text, "%010llX", static_cast<unsigned long long>(value));
    return text;
}

// The status of a login result for "I", "O" ("PW0" maps 0 and 8 itself).
void PutLoginResult(std::string& answer, TLoginResult result, std::uint16_t out) {
    switch (result) {
        case TLoginResult::Accepted:
            answer = "0";
            break;
        case TLoginResult::UnknownUser:
            answer = "A";
            break;
        case TLoginResult::WrongPassword:
            answer = "B";
            // With two attempts left the answer is "B2"; without a limit it is a plain "B", so
            // that kNoLimit does not show up as a number.
            if (out != CUserManagement::kNoLimit) answer += std::to_string(out);
            break;
        case TLoginResult::NowLocked:
        case TLoginResult::NowLockedAdmin:
            answer = "C";
            break;
        case TLoginResult::Locked:
        case TLoginResult::LockedAdmin:
            answer = "F";
            break;
        case TLoginResult::Expired:
            answer = "E";
            break;
        case TLoginResult::ExpiresSoon:
            // The number behind the status is the days left: "15" means accepted, five days to go.
            answer = "1" + std::to_string(out);
            break;
        case TLoginResult::NoAuthorization:
            answer = "H";
            break;
        case TLoginResult::ServerUnreachable:
            answer = "G";
            break;
        default:
            answer = "9";
            break;
    }
}

// "I" and "O": "D" while inactive, else the status of the call's result.
template <class Call>
void AnswerLogin(bool active, Call call, std::string& answer) {
    if (!active) {
        answer = "D";
        return;
    }
    // The same variable carries attempts left or days left, depending on the result, and
    // PutLoginResult picks the meaning.
    std::uint16_t out = 0;
    const TLoginResult result = call(&out);
    PutLoginResult(answer, result, out);
}

// The staging table: the user-management module's value record, copied in
// and out whole (the record's bytes are not aligned for the structure).
vt::params::ValueRecord* StagingRecord() {
    vt::params::ModuleState* state = vt::params::StateOf(vt::params::UserManagementModule());
    // A record shorter than the table would make the copies below run past its end, so it counts
    // as no staging table at all.
    if (state == nullptr || state->record.Bytes().size() < sizeof(TUserTable)) return nullptr;
    return &state->record;
}

void ReadStaging(vt::params::ValueRecord& record, TUserTable& table) {
    std::memcpy(&table, record.Bytes().data(), sizeof table);
}

void WriteStaging(vt::params::ValueRecord& record, const TUserTable& table) {
    std::memcpy(record.Bytes().data(), &table, sizeof table);
}

// The number of choices of the twelve policy values, in the answer's order.
constexpr std::uint16_t kPolicyChoices[12] = {11, 5, 3, 11, 5, 3, 2, 2, 2, 6, 6, 3};

std::uint16_t* PolicyValue(TUserTable& t, std::size_t i) {
    // Gives the policy fields an index, so that reading and setting the policy and checking its
    // limits use one order. It must match kPolicyChoices, and i must stay below 12.
    std::uint16_t* const values[12] = {&t.adminMinLength, &t.adminValidity, &t.adminLockLimit, &t.userMinLength,
                                       &t.userValidity,   &t.userLockLimit, &t.needCases,      &t.needDigit,
                                       &t.needSpecial,    &t.historyDepth,  &t.autoLogout,     &t.messageLogin};
    return values[i];
}

}  // namespace

bool CUserManagement::AdministratorLoggedIn() const {
    // Expects the mutex to be held. The level is looked up in the live table each time, so a user
    // who is no longer an administrator loses this at once.
    if (active == 0 || !pVar.HasCurrentUser()) return false;
    char16_t current[kUserIdUnits];
    pVar.ReadText(TVarUserManagement::kCurrentId, kUserIdUnits, current);
    const std::uint16_t p = FindUser(current);
    return p != kNone && pUM_BV->level[p] == kLevelAdministrator;
}

void CUserManagement::RemoteGetCurrentUser(std::string& answer) {
    std::lock_guard<std::mutex> hold(lock);
    if (active == 0) {
        answer = "D";
    } else if (!pVar.HasCurrentUser()) {
        answer = "1";
    } else {
        char16_t id[kUserIdUnits];
        char16_t name[kUserNameUnits];
        pVar.ReadText(TVarUserManagement::kCurrentId, kUserIdUnits, id);
        pVar.ReadText(TVarUserManagement::kCurrentName, kUserNameUnits, name);
        answer = "0";
        PutField(answer, id);
        answer += ';';
        PutField(answer, name);
    }
}

void CUserManagement::RemoteLogin(const char* id, const char* password, std::string& answer) {
    AnswerLogin(
        IsActive(), [&](std::uint16_t* out) { return LoginWithCharStrings(id, password, out); }, answer);
}

void CUserManagement::RemoteLogout(const char* id, const char* password, std::string& answer) {
    AnswerLogin(
        IsActive(), [&](std::uint16_t* out) { return LogoutWithCharStrings(id, password, out); }, answer);
}

void CUserManagement::RemoteGetMaxUsers(std::string& answer) {
    std::lock_guard<std::mutex> hold(lock);
    answer = (active != 0 && external != 0) ? "G" : "0" + std::to_string(MAX_USER);
}

void CUserManagement::ListNextUser(std::string& answer) {
    // Administrators are listed in any case; the others just when the caller asked for all and
    // their level holds right 0.
    auto listed = [this](std::uint16_t p) {
        const std::uint16_t level = pUM_BV->level[p];
        if (level == kLevelAdministrator) return true;
        return listAll && level >= 1 && level <= kUserLevels && pUM_BV->rights[0][level - 1] != 0;
    };
    std::uint16_t count = 0;
    // The count stops at the first unused entry and so relies on a table without gaps.
    for (std::uint16_t p = 0; p < MAX_USER && pUM_BV->id[p][0] != 0; ++p) count += listed(p) ? 1 : 0;
    for (std::uint16_t p = listNext; p < MAX_USER; ++p) {
        if (pUM_BV->id[p][0] == 0 || !listed(p)) continue;
        listNext = static_cast<std::uint16_t>(p + 1);
        ++listGiven;
        // The status tells whether another call is worthwhile: with three listed users the answers
        // begin with "1", "1" and "0", and a fourth call gives "D".
        answer = listGiven < count ? "1" : "0";
        PutField(answer, pUM_BV->id[p]);
        answer += ';';
        PutField(answer, pUM_BV->name[p]);
        return;
    }
    listNext = MAX_USER;
    answer = "D";
}

void CUserManagement::RemoteListUsersFirst(const char* flag, std::string& answer) {
    std::lock_guard<std::mutex> hold(lock);
    if (active == 0) {
        answer = "D";
    } else if (external != 0) {
        answer = "9";
    } else {
        listAll = flag != nullptr && flag[0] == '1';
        // The position of the listing is kept in the object, so there is one listing at a time;
        // starting again resets it for everyone.
        listNext = 0;
        listGiven = 0;
        ListNextUser(answer);
    }
}

void CUserManagement::RemoteListUsersNext(std::string& answer) {
    std::lock_guard<std::mutex> hold(lock);
    if (active == 0) {
        answer = "D";
    } else if (external != 0) {
        answer = "9";
    } else {
        ListNextUser(answer);
    }
}

void CUserManagement::RemoteGetPolicy(std::string& answer) {
    std::lock_guard<std::mutex> hold(lock);
    if (active == 0) {
        answer = "D";
        return;
    }
    answer = "0";
    for (std::size_t i = 0; i < 12; ++i) {
        if (i > 0) answer += ';';
        answer += std::to_string(*PolicyValue(*pUM_BV, i));
    }
    for (std::uint16_t level = 0; level < kUserLevels; ++level) {
        unsigned mask = 0;
        // Right r becomes bit r of the level's number: rights 0 and 2 give 1 + 4 = 5.
        // RemoteSetPolicy takes the numbers apart in the same way.
        for (std::uint16_t r = 0; r < kUserRights; ++r) mask |= pUM_BV->rights[r][level] != 0 ? 1u << r : 0u;
        answer += ';' + std::to_string(mask);
    }
}

void CUserManagement::NextUserRecord(std::string& answer) {
    if (active == 0) {
        answer = "D";
        return;
    }
    if (external != 0) {
        answer = "9";
        return;
    }
    // Tested for each record, so a listing that has begun stops when the administrator logs out.
    if (!AdministratorLoggedIn()) {
        answer = "H";
        return;
    }
    const std::uint16_t total = vt::params::CountListedUsers(*pUM_BV);
    for (std::uint16_t p = recordNext; p < MAX_USER; ++p) {
        if (pUM_BV->id[p][0] == 0) continue;
        recordNext = static_cast<std::uint16_t>(p + 1);
        ++recordGiven;
        const TUserTable& t = *pUM_BV;
        // As in the user listing, "1" announces another record and "0" marks the last one.
        answer = recordGiven < total ? "1" : "0";
        PutField(answer, t.id[p]);
        answer += ';';
        PutField(answer, t.name[p]);
        answer += ';' + std::to_string(t.level[p]) + ';';
        PutField(answer, t.password[p]);
        answer += ';' + std::to_string(t.mustChange[p]) + ';' + std::to_string(t.expiry[p]) + ';' +
                  std::to_string(t.locked[p]);
        for (const auto& previous : t.previous[p]) {
            answer += ';';
            PutField(answer, previous);
        }
        return;
    }
    recordNext = MAX_USER;
    answer = "D";
}

void CUserManagement::RemoteGetUserRecordFirst(std::string& answer) {
    std::lock_guard<std::mutex> hold(lock);
    // The listing starts anew just for a caller who is entitled to it; a refused request leaves
    // the position of a running one alone. NextUserRecord then gives the refusal.
    if (active != 0 && external == 0 && AdministratorLoggedIn()) {
        recordNext = 0;
        recordGiven = 0;
    }
    NextUserRecord(answer);
}

void CUserManagement::RemoteGetUserRecordNext(std::string& answer) {
    std::lock_guard<std::mutex> hold(lock);
    NextUserRecord(answer);
}

void CUserManagement::RemoteOpenSession(const char* id, const char* password, std::string& answer) {
    {
        std::lock_guard<std::mutex> hold(lock);
        // The old stamp goes first, so a session that cannot be opened leaves none.
        loginStamp.clear();
        if (external != 0) {
            answer = "9";
            return;
        }
        if (active == 0) {
            loginStamp = MakeStamp();
            answer = "0";
            return;
        }
        const std::u16string wide = Widen(id);
        const std::uint16_t p = FindUser(wide.c_str());
        if (p == kNone) {
            answer = "D";
            return;
        }
        const std::uint16_t level = pUM_BV->level[p];
        // Tested before the login, so a user without the right to change the setup is turned away
        // without becoming the current user and without a counted attempt.
        const bool mayChangeSetup =
            level == kLevelAdministrator || (level <= kUserLevels && pUM_BV->rights[0][level - 1] != 0);
        if (!mayChangeSetup) {
            answer = "H";
            return;
        }
    }
    std::uint16_t out = 0;
    // The mutex has been released because the login takes it itself.
    const TLoginResult result = LoginWithCharStrings(id, password, &out);
    if (result == TLoginResult::Accepted || result == TLoginResult::ExpiresSoon) {
        std::lock_guard<std::mutex> hold(lock);
        // Made after the login, as the login's SaveIfDirty clears the stamp.
        loginStamp = MakeStamp();
        answer = "0" + loginStamp;
        return;
    }
    PutLoginResult(answer, result, out);
    // Only "B" carries the attempts left for "I"; here it stands alone.
    if (result == TLoginResult::WrongPassword) answer = "B";
}

void CUserManagement::ClearUpload() {
    // With no users announced, RemoteSetUser refuses every position and a commit is incomplete, so
    // this alone ends an upload.
    uploadUsers = 0;
    uploadParts = 0;
    uploadPolicy = false;
    uploadReceived = 0;
}

void CUserManagement::RemoteBeginUpload(const char* count, std::string& answer) {
    std::lock_guard<std::mutex> hold(lock);
    // Comes before the checks: a refused start also ends an upload that was under way.
    ClearUpload();
    const std::uint32_t users = StrictNumber(count, MAX_USER);
    vt::params::ValueRecord* staging = StagingRecord();
    if (external != 0 || users == kNoNumber || users == 0 || staging == nullptr) {
        answer = "9";
        return;
    }
    uploadUsers = static_cast<std::uint16_t>(users);
    // The upload starts from the defaults, so entries that are not sent do not keep values from an
    // earlier use of the staging table.
    vt::params::LoadUserManagementDefaults(*staging);
    answer = "0";
}

void CUserManagement::RemoteSetPolicy(const char* const* values, std::string& answer) {
    std::lock_guard<std::mutex> hold(lock);
    vt::params::ValueRecord* staging = StagingRecord();
    if (external != 0 || staging == nullptr || values == nullptr) {
        answer = "9";
        return;
    }
    std::uint32_t numbers[kRemotePolicyFields];
    for (std::size_t i = 0; i < kRemotePolicyFields; ++i) {
        // All numbers are read before the staging table is touched, so one unreadable value leaves
        // the table as it was and just withdraws the policy.
        numbers[i] = StrictNumber(values[i], 0xFFFF);
        if (numbers[i] == kNoNumber) {
            uploadPolicy = false;
            answer = "7";
            return;
        }
    }
    TUserTable t;
    ReadStaging(*staging, t);
    bool valid = true;
    for (std::size_t i = 0; i < 12; ++i) {
        *PolicyValue(t, i) = static_cast<std::uint16_t>(numbers[i]);
        // A value is an index into its choices: a minimum length of 10 passes against 11, while 11
        // fails.
        valid = valid && numbers[i] < kPolicyChoices[i];
    }
    for (std::uint16_t level = 0; level < kUserLevels; ++level)
        for (std::uint16_t r = 0; r < kUserRights; ++r) t.rights[r][level] = (numbers[12 + level] >> r) & 1u;
    WriteStaging(*staging, t);
    // A bad value is refused with "7" although it has been written; the commit needs this flag, so
    // such a table cannot go live until a valid policy is sent.
    uploadPolicy = valid;
    if (valid) ++uploadParts;
    answer = valid ? "0" : "7";
}

void CUserManagement::RemoteSetUser(const char* const* values, std::string& answer) {
    std::lock_guard<std::mutex> hold(lock);
    vt::params::ValueRecord* staging = StagingRecord();
    const std::uint32_t position = values != nullptr ? StrictNumber(values[0], 0xFFFF) : kNoNumber;
    if (external != 0 || staging == nullptr || position == kNoNumber || position >= MAX_USER ||
        position >= uploadUsers) {
        answer = "9";
        return;
    }
    // The values arrive as position, ID, name, level, password, change flag, expiry, lock, and
    // from index 8 on the previous passwords.
    const std::uint32_t level = StrictNumber(values[3], 0xFFFF);
    const std::uint32_t mustChange = StrictNumber(values[5], 0xFFFF);
    // The highest 32-bit number is left out because it stands for "not a number".
    const std::uint32_t expiry = StrictNumber(values[6], 0xFFFFFFFFu - 1);
    const std::uint32_t locked = StrictNumber(values[7], 0xFFFF);
    bool fits = FitsField<kUserIdUnits>(values[1]) && FitsField<kUserNameUnits>(values[2]) &&
                FitsField<kUserPasswordUnits>(values[4]);
    for (std::size_t k = 0; k < kPreviousPasswords; ++k) fits = fits && FitsField<kUserPasswordUnits>(values[8 + k]);
    const std::uint64_t bit = std::uint64_t{1} << position;
    if (!fits || level == kNoNumber || mustChange == kNoNumber || expiry == kNoNumber || locked == kNoNumber) {
        // A user sent again with bad values loses his earlier receipt, so the commit waits for a
        // correct repeat.
        uploadReceived &= ~bit;
        answer = "7";
        return;
    }
    TUserTable t;
    // Read, change and write back the whole table: the record's bytes are not used as a structure
    // directly.
    ReadStaging(*staging, t);
    StoreNarrow(t.id[position], values[1]);
    StoreNarrow(t.name[position], values[2]);
    t.level[position] = static_cast<std::uint16_t>(level);
    StoreNarrow(t.password[position], values[4]);
    t.mustChange[position] = static_cast<std::uint16_t>(mustChange);
    t.expiry[position] = expiry;
    t.locked[position] = static_cast<std::uint16_t>(locked);
    for (std::size_t k = 0; k < kPreviousPasswords; ++k) StoreNarrow(t.previous[position][k], values[8 + k]);
    WriteStaging(*staging, t);
    // Levels 0 to 3 and flags 0 and 1 are allowed. The values are already in the staging table at
    // this point, but the cleared bit keeps the commit from taking them.
    if (level >= 4 || mustChange >= 2 || locked >= 2) {
        uploadReceived &= ~bit;
        answer = "7";
        return;
    }
    uploadReceived |= bit;
    ++uploadParts;
    answer = "0";
}

void CUserManagement::RemoteCommitUpload(std::string& answer) {
    {
        std::lock_guard<std::mutex> hold(lock);
        // One bit for each announced user: three users give binary 111, so positions 0, 1 and 2
        // must have arrived, in any order.
        const std::uint64_t all = (std::uint64_t{1} << uploadUsers) - 1;
        const bool complete = uploadUsers > 0 && uploadPolicy && (uploadReceived & all) == all && uploadParts >= 2;
        vt::params::ValueRecord* staging = StagingRecord();
        if (external != 0) {
            answer = "G";
        } else if (active != 0 && !AdministratorLoggedIn()) {
            answer = "H";
        } else if (!complete || staging == nullptr) {
            answer = "9";
        } else {
            TUserTable t;
            ReadStaging(*staging, t);
            // Sorted before it is written back, so that the staging table shows the order in which
            // the accounts go live.
            vt::params::SortUserTable(t, {});
            WriteStaging(*staging, t);
            ReplaceLiveTable(t);
            // Replacing does not mark the table as changed, so without this line SaveIfDirty would
            // not write the file.
            dirty = 1;
            SaveIfDirty(1);
            answer = "0";
        }
        // A refused commit ends the upload too; the sender has to begin again.
        ClearUpload();
        if (answer != "0") return;
    }
    // Needs the mutex itself, so it follows the block. It logs out a current user whom the new
    // table no longer has and fills in the missing expiry days.
    RevalidateUsers();
    if (IGraphicSysMgr* graphic = GetItsIGraphicSysMgr()) {
        auto* event = new evUsersChanged();
        if (!graphic->GenerateDefaultEvent(event)) delete event;
    }
}

void CUserManagement::RemoteEndUpload() {
    std::lock_guard<std::mutex> hold(lock);
    ClearUpload();
}

void CUserManagement::RemoteGetUserName(const char* position, std::string& answer) {
    std::lock_guard<std::mutex> hold(lock);
    if (active == 0) {
        answer = "D";
    } else if (external != 0) {
        answer = "G";
    } else if (Empty(position)) {
        const std::uint16_t count = vt::params::CountListedUsers(*pUM_BV);
        answer = count == 0 ? "D" : "0" + std::to_string(count);
    } else {
        const std::uint32_t p = StrictNumber(position, MAX_USER - 1);
        if (p == kNoNumber) {
            answer = "7";
            return;
        }
        answer = "0";
        PutField(answer, pUM_BV->id[p]);
        answer += ';';
        PutField(answer, pUM_BV->name[p]);
    }
}

void CUserManagement::RemoteGetUserFlags(const char* mode, const char* value, std::string& answer) {
    std::lock_guard<std::mutex> hold(lock);
    if (active == 0) {
        answer = "D";
        return;
    }
    if (external != 0) {
        answer = "9";
        return;
    }
    // Mode 0 takes the value as a table position, mode 1 as an ID.
    const std::uint32_t m = StrictNumber(mode, 1);
    if (Empty(value) || m == kNoNumber) {
        answer = "7";
        return;
    }
    std::uint16_t p = kNone;
    if (m == 0) {
        const std::uint32_t n = StrictNumber(value, MAX_USER - 1);
        if (n != kNoNumber) p = static_cast<std::uint16_t>(n);
    } else {
        // An ID longer than the field cannot belong to an account and is not searched for.
        p = FitsField<kUserIdUnits>(value) ? FindUser(Widen(value).c_str()) : kNone;
    }
    if (p == kNone) {
        answer = "7";
        return;
    }
    // Three of the eight places are filled: level, lock and change flag. A locked user of level 2
    // who need not change his password gives "021000000", the first zero being the status.
    std::string flags = "00000000";
    flags[0] = std::to_string(pUM_BV->level[p])[0];
    flags[1] = pUM_BV->locked[p] != 0 ? '1' : '0';
    flags[2] = pUM_BV->mustChange[p] != 0 ? '1' : '0';
    answer = "0" + flags;
}

void CUserManagement::RemoteGetInterfaceVersion(std::string& answer) { answer = "0V1"; }

void CUserManagement::RemoteSetOption(const char* value, std::string& answer) {
    std::lock_guard<std::mutex> hold(lock);
    if (active == 0) {
        answer = "D";
    } else if (!Empty(value)) {
        // The number 1 switches the option on; other numbers and unreadable text switch it off. It
        // lies in the persistent block and so outlasts a restart.
        pVar.SetByte(TVarUserManagement::kRemote, StrictNumber(value, 0xFFFF) == 1 ? 1 : 0);
        answer = "0";
    } else {
        // An empty value asks for the setting: the status "0" is followed by 1 or 0.
        answer = pVar.Byte(TVarUserManagement::kRemote) != 0 ? "01" : "00";
    }
}
