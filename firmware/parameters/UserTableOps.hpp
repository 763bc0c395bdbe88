// The operations of the parameter model on a user table: counting and finding
// free positions, expiry days, adding, removing and sorting accounts, the
// check before the user-management menu is left, and the user-access flags
// that the main menu and the operating menu read.
//
// They work on the table they are given: the staging table (the user-
// management module's value record, under the setup lock) with its changed
// bytes, or the user management's live table (under its own lock) without.
// A span of changed bytes is the module's whole changed-byte record; an empty
// span means none. A null clock leaves every expiry day as it is.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "firmware/core/TUserTable.hpp"

class IClock;
class IUserManagement;

namespace vt::params {

// Days of a validity choice: 1..4 = 30, 60, 90, 120; anything else 3650.
std::uint32_t ValidityDays(std::uint16_t choice);
// Today's day number (days since 1899-12-30); 0 without a clock.
std::uint32_t TodayOf(IClock* clock);

// The positions 0..49 with an empty ID (all 50 are looked at).
std::uint16_t CountFreeUserEntries(const TUserTable& table);
// The first position with an empty ID; 50 when every position is used.
std::uint16_t FindFreeUserEntry(const TUserTable& table);
// The accounts before the first empty ID.
std::uint16_t CountListedUsers(const TUserTable& table);
// The used positions 0..49 of level 0.
std::uint16_t CountTableAdministrators(const TUserTable& table);

// Expiry day := today + the validity of the position's level.
void SetEntryExpiry(TUserTable& table, std::uint16_t position, IClock* clock);
// The same, stored only when earlier than the stored day (a stored 0 stays).
void ShortenEntryExpiry(TUserTable& table, std::uint16_t position, IClock* clock);
void ShortenAllExpiries(TUserTable& table, IClock* clock);

// Creates an account in the first free position from the given texts (cut to
// their columns) and clears the add form; a full table stores nothing and
// only sets the action value back to 0.
void AddUserEntry(TUserTable& table, std::span<std::uint8_t> changed, std::u16string_view id, std::u16string_view name,
                  std::uint16_t level, std::u16string_view password, IClock* clock);
// Removes the account at a position; the accounts after it move up.
void DeleteUserEntry(TUserTable& table, std::span<std::uint8_t> changed, std::uint16_t position);
// Orders the accounts before the first empty ID by ID (UTF-16 code units);
// every column moves with its ID, and the changed bytes too when given.
void SortUserTable(TUserTable& table, std::span<std::uint8_t> changed);
// Clears the add form's texts; text 270 when no administrator is left, else 0.
std::uint16_t CheckUserTableOnExit(TUserTable& table);

// Every column of one position copied to another; the columns of a
// position emptied (the expiry day kept when asked).
void CopyAccount(TUserTable& table, std::uint16_t to, std::uint16_t from);
void ClearAccount(TUserTable& table, std::uint16_t position, bool keepExpiry);

// Order of two IDs (bounded by their column): < 0, 0, > 0.
int CompareUserIds(const char16_t* a, const char16_t* b);

// The user-access flags.
struct UserAccessFlags {
    bool active = false;
    bool administratorExists = false;
    bool administratorLoggedIn = false;
    bool externalMode = false;
    bool userLoggedIn = false;
    bool setupAllowed = true;
    bool userAdministrationAllowed = false;
};

// Recomputes the flags from the registered user management (null: none) and
// keeps them for the menus; callers hold the setup lock.
UserAccessFlags RefreshUserAccessFlags(IUserManagement* users);
// The flags of the last refresh; callers hold the setup lock.
const UserAccessFlags& CurrentUserAccessFlags();

}  // namespace vt::params
