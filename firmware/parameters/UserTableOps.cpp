/*
 * Carries out the account operations on a user table held as parallel arrays, where an empty ID
 * marks a free position. Listed accounts are the run before the first empty ID; deleting and
 * sorting touch only that run, while adding fills the position that ends it. Adding, deleting and
 * sorting also carry the changed bytes along through a small name-based helper, which does nothing
 * when it gets an empty span. The access flags are separate: a refresh computes them from the user
 * management and stores them in one shared object that the menus read later.
 */
#include "firmware/parameters/UserTableOps.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "firmware/core/IClock.hpp"
#include "firmware/core/IUserManagement.hpp"
#include "firmware/parameters/ParamModel.hpp"

namespace vt::params {

namespace {

// Number of the text that CheckUserTableOnExit returns when the table holds no administrator; 0
// means no objection.
constexpr std::uint16_t kTextNeedAdministrator = 270;

bool Used(const TUserTable& table, std::uint16_t position) { return table.id[position][0] != 0; }

// Cuts the text to N - 1 units and zeroes the whole field first, so the result is terminated and
// no rest of a longer old text stays behind. The text must not lie in the field itself, because
// the fill would wipe it before the copy.
template <std::size_t N>
void StoreText(char16_t (&field)[N], std::u16string_view text) {
    const std::size_t units = std::min(text.size(), N - 1);
    std::fill(std::begin(field), std::end(field), char16_t{0});
    std::copy_n(text.begin(), units, field);
}

template <std::size_t N>
void ClearText(char16_t (&field)[N]) {
    std::fill(std::begin(field), std::end(field), char16_t{0});
}

// The changed bytes of the account columns (first byte of each, one per
// instance) in the user-management module's changed-byte record.
struct ColumnChanged {
    std::span<std::uint8_t> bytes;

    // Null stands for "nothing to mark": no record given, an unknown column name, an instance
    // beyond the column's count, or a byte beyond the span. The callers below test for it and skip
    // silently.
    std::uint8_t* At(const char* name, std::uint32_t instance) const {
        if (bytes.empty()) return nullptr;
        const Record* r = UserManagementModule().FindByName(name);
        if (r == nullptr || instance >= r->instances || r->changedOffset + instance >= bytes.size()) return nullptr;
        return &bytes[r->changedOffset + instance];
    }
    void Set(const char* name, std::uint32_t instance, std::uint8_t value) const {
        if (std::uint8_t* at = At(name, instance)) *at = value;
    }
    // Swaps only when both bytes exist, so a column is either exchanged completely or left alone.
    void Swap(const char* name, std::uint32_t a, std::uint32_t b) const {
        std::uint8_t* x = At(name, a);
        std::uint8_t* y = At(name, b);
        if (x != nullptr && y != nullptr) std::swap(*x, *y);
    }
    void Copy(const char* name, std::uint32_t to, std::uint32_t from) const {
        std::uint8_t* x = At(name, to);
        std::uint8_t* y = At(name, from);
        if (x != nullptr && y != nullptr) *x = *y;
    }
};

// The previous passwords (UM_EDT_PWX) are not listed because that column has kPreviousPasswords
// instances per account, numbered position * kPreviousPasswords + k. Code that walks this list has
// to handle them in a loop of their own.
constexpr const char* kAccountColumns[] = {"UM_EDT_ID",   "UM_EDT_NAME", "UM_EDT_LEV", "UM_EDT_PW",
                                           "UM_EDT_CHGP", "UM_EDT_EXPR", "UM_EDT_LOCK"};

// Exchanges values only; the sort exchanges the changed bytes next to it. A column added to the
// table must be added here, in CopyAccount and in ClearAccount, or it will stay with the position
// instead of the account.
void SwapAccounts(TUserTable& t, std::uint16_t a, std::uint16_t b) {
    std::swap(t.id[a], t.id[b]);
    std::swap(t.name[a], t.name[b]);
    std::swap(t.level[a], t.level[b]);
    std::swap(t.password[a], t.password[b]);
    std::swap(t.mustChange[a], t.mustChange[b]);
    std::swap(t.expiry[a], t.expiry[b]);
    std::swap(t.locked[a], t.locked[b]);
    std::swap(t.previous[a], t.previous[b]);
}

// Reads the position's level to choose between the two validity settings, so the level must be
// stored before this is called.
std::uint32_t ExpiryFor(const TUserTable& t, std::uint16_t position, std::uint32_t today) {
    const std::uint16_t choice = t.level[position] == kLevelAdministrator ? t.adminValidity : t.userValidity;
    return today + ValidityDays(choice);
}

}  // namespace

std::uint32_t ValidityDays(std::uint16_t choice) {
    switch (choice) {
        case 1:
            return 30;
        case 2:
            return 60;
        case 3:
            return 90;
        case 4:
            return 120;
        default:
            return 3650;
    }
}

std::uint32_t TodayOf(IClock* clock) {
    if (clock == nullptr) return 0;
    double days = 0.0;
    clock->GetDateDays(days);
    // Rejects values that cannot be cast to 32 bits. The upper bound also leaves room for adding
    // the longest validity: 4,000,000,000 + 3650 still fits.
    if (!std::isfinite(days) || days < 0.0 || days > 4.0e9) return 0;
    return static_cast<std::uint32_t>(std::floor(days));
}

// Compares at most kUserIdUnits units, so an ID that fills its column needs no terminator. A
// shorter ID sorts before a longer one with the same start: "AB" comes before "ABC" because 0 is
// less than 'C'.
int CompareUserIds(const char16_t* a, const char16_t* b) {
    for (std::uint16_t i = 0; i < kUserIdUnits; ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
        if (a[i] == 0) return 0;
    }
    return 0;
}

std::uint16_t CountFreeUserEntries(const TUserTable& table) {
    std::uint16_t free = 0;
    for (std::uint16_t i = 0; i < MAX_USER; ++i)
        if (!Used(table, i)) ++free;
    return free;
}

std::uint16_t FindFreeUserEntry(const TUserTable& table) {
    for (std::uint16_t i = 0; i < MAX_USER; ++i)
        if (!Used(table, i)) return i;
    return MAX_USER;
}

// The index of the first free position equals the number of accounts before it. With positions 0,
// 1 and 3 used the result is 2, and the account at 3 is not counted.
std::uint16_t CountListedUsers(const TUserTable& table) { return FindFreeUserEntry(table); }

std::uint16_t CountTableAdministrators(const TUserTable& table) {
    std::uint16_t count = 0;
    // Looks at all positions, also those after a gap. The ID test is needed because ClearAccount
    // leaves level 0, the administrator level, in emptied positions.
    for (std::uint16_t i = 0; i < MAX_USER; ++i)
        if (Used(table, i) && table.level[i] == kLevelAdministrator) ++count;
    return count;
}

void SetEntryExpiry(TUserTable& table, std::uint16_t position, IClock* clock) {
    if (position >= MAX_USER || clock == nullptr) return;
    table.expiry[position] = ExpiryFor(table, position, TodayOf(clock));
}

// Can only bring the day forward. With today 45000 and a validity of 30 days, a stored 45090
// becomes 45030, while a stored 45010 stays.
void ShortenEntryExpiry(TUserTable& table, std::uint16_t position, IClock* clock) {
    if (position >= MAX_USER || clock == nullptr) return;
    const std::uint32_t day = ExpiryFor(table, position, TodayOf(clock));
    if (day < table.expiry[position]) table.expiry[position] = day;
}

void ShortenAllExpiries(TUserTable& table, IClock* clock) {
    for (std::uint16_t i = 0; i < MAX_USER; ++i)
        if (Used(table, i)) ShortenEntryExpiry(table, i, clock);
}

// The form is cleared only after its texts are stored, so the arguments may be views of the form's
// own fields. The level is stored before the expiry day is set, since the day depends on it.
void AddUserEntry(TUserTable& t, std::span<std::uint8_t> changed, std::u16string_view id, std::u16string_view name,
                  std::uint16_t level, std::u16string_view password, IClock* clock) {
    const std::uint16_t p = FindFreeUserEntry(t);
    if (p < MAX_USER) {
        StoreText(t.id[p], id);
        StoreText(t.name[p], name);
        StoreText(t.password[p], password);
        t.level[p] = level;
        // Administrators need not change their password, nor do users created with an empty
        // password while the minimum length is 0. A user with an empty password and a minimum
        // length of 4 gets 1, as does one created with any non-empty password.
        t.mustChange[p] = (level == kLevelAdministrator || (t.userMinLength == 0 && t.password[p][0] == 0)) ? 0 : 1;
        SetEntryExpiry(t, p, clock);
        t.locked[p] = 0;
        for (auto& previous : t.previous[p]) ClearText(previous);
        ClearText(t.addId);
        ClearText(t.addName);
        ClearText(t.addPassword);
        t.addLevel = 0;
        const ColumnChanged marks{changed};
        for (const char* column : kAccountColumns)
            if (std::strcmp(column, "UM_EDT_EXPR") != 0) marks.Set(column, p, 1);
        for (std::uint32_t k = 0; k < kPreviousPasswords; ++k) marks.Set("UM_EDT_PWX", p * kPreviousPasswords + k, 1);
        // The form's fields are blank again, so their changed bytes go back to 0 with them.
        for (const char* field : {"UM_ADD_ID", "UM_ADD_NAME", "UM_ADD_LEV", "UM_ADD_PW", "UM_ADD_EXE"})
            marks.Set(field, 0, 0);
    }
    t.addExecute = 0;
}

// Moves no changed bytes; DeleteUserEntry does that itself. The two positions must differ and lie
// within the table, because memcpy does not allow overlap and nothing is checked here.
void CopyAccount(TUserTable& t, std::uint16_t to, std::uint16_t from) {
    std::memcpy(t.id[to], t.id[from], sizeof t.id[to]);
    std::memcpy(t.name[to], t.name[from], sizeof t.name[to]);
    t.level[to] = t.level[from];
    std::memcpy(t.password[to], t.password[from], sizeof t.password[to]);
    t.mustChange[to] = t.mustChange[from];
    t.expiry[to] = t.expiry[from];
    t.locked[to] = t.locked[from];
    std::memcpy(t.previous[to], t.previous[from], sizeof t.previous[to]);
}

void ClearAccount(TUserTable& t, std::uint16_t position, bool keepExpiry) {
    ClearText(t.id[position]);
    ClearText(t.name[position]);
    ClearText(t.password[position]);
    t.level[position] = 0;
    t.mustChange[position] = 0;
    t.locked[position] = 0;
    if (!keepExpiry) t.expiry[position] = 0;
    for (auto& previous : t.previous[position]) ClearText(previous);
}

void DeleteUserEntry(TUserTable& t, std::span<std::uint8_t> changed, std::uint16_t position) {
    const std::uint16_t n = CountListedUsers(t);
    // Also covers an empty list, so n - 1 below cannot wrap around.
    if (position >= n) return;
    const ColumnChanged marks{changed};
    // Runs upwards so that each account is read before it is overwritten. With n = 4 and position
    // 1, account 2 goes to 1 and 3 goes to 2; position 3 then holds a duplicate, which is cleared
    // below.
    for (std::uint16_t k = position; k + 1 < n; ++k) {
        CopyAccount(t, k, static_cast<std::uint16_t>(k + 1));
        for (const char* column : kAccountColumns) marks.Copy(column, k, k + 1);
        for (std::uint32_t j = 0; j < kPreviousPasswords; ++j)
            marks.Copy("UM_EDT_PWX", k * kPreviousPasswords + j, (k + 1) * kPreviousPasswords + j);
    }
    // The cleared position keeps its expiry day and that day's changed byte.
    const std::uint16_t last = static_cast<std::uint16_t>(n - 1);
    ClearAccount(t, last, true);
    for (const char* column : kAccountColumns)
        if (std::strcmp(column, "UM_EDT_EXPR") != 0) marks.Set(column, last, 0);
    for (std::uint32_t j = 0; j < kPreviousPasswords; ++j) marks.Set("UM_EDT_PWX", last * kPreviousPasswords + j, 0);
}

void SortUserTable(TUserTable& t, std::span<std::uint8_t> changed) {
    const std::uint16_t n = CountListedUsers(t);
    if (n <= 1) return;
    const ColumnChanged marks{changed};
    // Values and changed bytes are exchanged together, so a mark stays with the account it belongs
    // to.
    const auto swap = [&](std::uint16_t a, std::uint16_t b) {
        SwapAccounts(t, a, b);
        for (const char* column : kAccountColumns) marks.Swap(column, a, b);
        for (std::uint32_t k = 0; k < kPreviousPasswords; ++k)
            marks.Swap("UM_EDT_PWX", a * kPreviousPasswords + k, b * kPreviousPasswords + k);
    };
    // Shell sort with halving gaps; after a swap the smaller ID walks back down
    // its gap chain.
    for (std::uint16_t gap = n / 2; gap > 0; gap /= 2) {
        for (std::uint16_t start = 0; start + gap < n; ++start) {
            // j is a signed int so that stepping below 0 ends the walk. With gap 1, the IDs C, A,
            // B become A, C, B and then A, B, C; the walk stops at the first pair already in
            // order, and equal IDs are not swapped.
            for (int j = start; j >= 0 && CompareUserIds(t.id[j], t.id[j + gap]) > 0; j -= gap)
                swap(static_cast<std::uint16_t>(j), static_cast<std::uint16_t>(j + gap));
        }
    }
}

// Wipes the typed texts, including the password, whatever the result is. The form's level and
// action value are left as they are.
std::uint16_t CheckUserTableOnExit(TUserTable& t) {
    ClearText(t.addId);
    ClearText(t.addName);
    ClearText(t.addPassword);
    return CountTableAdministrators(t) == 0 ? kTextNeedAdministrator : 0;
}

namespace {
// Created on first use with the defaults of the struct, so a read before the first refresh gives
// setupAllowed true and everything else false. It has no lock of its own.
UserAccessFlags& Flags() {
    static UserAccessFlags flags;
    return flags;
}
}  // namespace

// Starts from default flags, so a missing or inactive user management resets whatever an earlier
// refresh found. With an administrator in the table but not logged in, user administration is
// refused; external mode refuses it in every case.
UserAccessFlags RefreshUserAccessFlags(IUserManagement* users) {
    UserAccessFlags flags;
    if (users != nullptr && users->IsActive()) {
        flags.active = true;
        flags.administratorExists = users->HasAdministrator();
        flags.administratorLoggedIn = users->IsAdministratorLoggedIn();
        flags.externalMode = users->IsExternalMode();
        flags.userLoggedIn = users->IsUserLoggedIn();
        // Without an administrator anybody may create the first one.
        flags.userAdministrationAllowed =
            !flags.externalMode && !(flags.administratorExists && !flags.administratorLoggedIn);
    }
    Flags() = flags;
    return flags;
}

// Refers to the shared object, so a later refresh shows through a reference that was kept;
// RefreshUserAccessFlags returns a copy instead.
const UserAccessFlags& CurrentUserAccessFlags() { return Flags(); }

}  // namespace vt::params
