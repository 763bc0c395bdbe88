// The user table's layout and the parameter model's operations on it.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "firmware/core/TUserTable.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/ParamModel.hpp"
#include "firmware/parameters/UserTableOps.hpp"
#include "firmware/users/NormaliseUserTable.hpp"
#include "firmware/users/TVarUserManagement.hpp"
#include "firmware/users/UserTableBuilder.hpp"
#include "support/FakeClock.hpp"
#include "support/FakeConfigData.hpp"
#include "support/FakeUserManagement.hpp"

namespace {

using namespace vt::params;
using usertest::Account;
using usertest::Ids;

constexpr double kToday = 46000.0;  // a day number; the fake clock's date

// ---- Layout -------------------------------------------------------------------------------

TEST(UserTableLayout, ParameterModelOffsetsAreTheStructs) {
    // The width is that of one element in bytes: 18 is an ID of 9 units, 42 a name of 21 and 22 a
    // password of 11, terminators included. For columns the offset is that of position 0. The
    // access rights lie 6 bytes apart, which is three 16-bit values for each right.
    const struct {
        const char* name;
        std::size_t offset;
        std::size_t width;
    } rows[] = {
        {"UM_LST_YN", offsetof(TUserTable, listYesNo), 2},
        {"UM_ADM_PW", offsetof(TUserTable, adminMinLength), 2},
        {"UM_ADM_VALD", offsetof(TUserTable, adminValidity), 2},
        {"UM_ADM_LCK", offsetof(TUserTable, adminLockLimit), 2},
        {"UM_USR_PW", offsetof(TUserTable, userMinLength), 2},
        {"UM_USR_VALD", offsetof(TUserTable, userValidity), 2},
        {"UM_USR_LCK", offsetof(TUserTable, userLockLimit), 2},
        {"UM_LAST_PW", offsetof(TUserTable, historyDepth), 2},
        {"UM_PW_CASES", offsetof(TUserTable, needCases), 2},
        {"UM_PW_NUMB", offsetof(TUserTable, needDigit), 2},
        {"UM_PW_SPEC", offsetof(TUserTable, needSpecial), 2},
        {"UM_AR_SETUP", offsetof(TUserTable, rights) + 0, 2},
        {"UM_AR_LIMIT", offsetof(TUserTable, rights) + 6, 2},
        {"UM_AR_PROT", offsetof(TUserTable, rights) + 12, 2},
        {"UM_AR_CFRM", offsetof(TUserTable, rights) + 18, 2},
        {"UM_AR_BATCH", offsetof(TUserTable, rights) + 24, 2},
        {"UM_AR_RMTE", offsetof(TUserTable, rights) + 30, 2},
        {"UM_ID_ALOG", offsetof(TUserTable, autoLogout), 2},
        {"UM_MSG_LGIN", offsetof(TUserTable, messageLogin), 2},
        {"UM_ADD_FREE", offsetof(TUserTable, addFree), 2},
        {"UM_ADD_ID", offsetof(TUserTable, addId), 18},
        {"UM_ADD_NAME", offsetof(TUserTable, addName), 42},
        {"UM_ADD_LEV", offsetof(TUserTable, addLevel), 2},
        {"UM_ADD_PW", offsetof(TUserTable, addPassword), 22},
        {"UM_ADD_EXE", offsetof(TUserTable, addExecute), 2},
        {"UM_DEL_SLCT", offsetof(TUserTable, deleteSelect), 2},
        {"UM_DEL_EXE", offsetof(TUserTable, deleteExecute), 2},
        {"UM_EDT_ID", offsetof(TUserTable, id), 18},
        {"UM_EDT_NAME", offsetof(TUserTable, name), 42},
        {"UM_EDT_LEV", offsetof(TUserTable, level), 2},
        {"UM_EDT_PW", offsetof(TUserTable, password), 22},
        {"UM_EDT_CHGP", offsetof(TUserTable, mustChange), 2},
        {"UM_EDT_EXPR", offsetof(TUserTable, expiry), 4},
        {"UM_EDT_LOCK", offsetof(TUserTable, locked), 2},
        {"UM_EDT_PWX", offsetof(TUserTable, previous), 22},
        {"UM_PRESET", offsetof(TUserTable, preset), 2},
    };
    const ModuleDesc& module = UserManagementModule();
    // The model's record and the struct have to be the same size, because the model reaches the
    // fields by offset alone.
    EXPECT_EQ(module.recordSize, sizeof(TUserTable));
    for (const auto& row : rows) {
        const Record* r = module.FindByName(row.name);
        // Stops the test on an unknown name, as the lines below read through the pointer.
        ASSERT_NE(r, nullptr) << row.name;
        EXPECT_EQ(r->offset, row.offset) << row.name;
        EXPECT_EQ(r->width, row.width) << row.name;
    }
    // Four previous passwords for each of the 50 positions; instance position * 4 + k is the k-th
    // of a position.
    EXPECT_EQ(module.FindByName("UM_EDT_PWX")->instances, 200u);
    EXPECT_EQ(module.FindByName("UM_EDT_ID")->instances, 50u);
}

TEST(UserTableLayout, PersistentBlockOffsets) {
    EXPECT_EQ(TVarUserManagement::kSize, 1776u);
    EXPECT_EQ(TVarUserManagement::kKey, 0x260000u);
    // Written out as plain numbers below, because data already stored in this layout would be
    // misread if an offset moved.
    const std::uint32_t offsets[] = {
        TVarUserManagement::kCurrentId,      TVarUserManagement::kCurrentName,   TVarUserManagement::kExternalValid,
        TVarUserManagement::kExternalId,     TVarUserManagement::kExternalName,  TVarUserManagement::kExternalLevel,
        TVarUserManagement::FailuresAt(0),   TVarUserManagement::LockUntilAt(0), TVarUserManagement::FailuresAt(49),
        TVarUserManagement::LockUntilAt(49), TVarUserManagement::kMode,          TVarUserManagement::kRemote};
    // The entries are 32 bytes apart with the lock time 4 bytes after the count. The last time
    // starts at 176 + 32 * 49 = 1744 and takes 8 bytes, so it ends right where the mode byte at
    // 1752 begins.
    EXPECT_EQ(std::vector<std::uint32_t>(std::begin(offsets), std::end(offsets)),
              (std::vector<std::uint32_t>{0, 18, 60, 62, 80, 122, 172, 176, 172 + 32 * 49, 176 + 32 * 49, 1752, 1753}));
    // Lock times sit at 4-byte aligned places of a 4-byte aligned block: read
    // through memcpy, a time at an odd place still comes back whole.
    std::vector<std::uint8_t> bytes(TVarUserManagement::kSize + 4, 0);
    // Starting 4 bytes in puts the lock time of position 7 at 4 + 176 + 7 * 32 = 404, which is not
    // a multiple of 8.
    TVarUserManagement block(bytes.data() + 4);
    // The value is negative and needs more than 32 bits, so a lost upper half or sign would show.
    // Both fields are read back only after both are written, which also shows that neither
    // overlaps the other.
    block.SetLockUntil(7, -1234567890123LL);
    block.SetFailures(7, 65535);
    EXPECT_EQ(block.LockUntil(7), -1234567890123LL);
    EXPECT_EQ(block.Failures(7), 65535);
}

// ---- Counting and expiry ------------------------------------------------------------------

class TableOps : public ::testing::Test {
protected:
    // Noon, so that the time has a fraction which the day calculations have to drop: 46000.5 still
    // counts as day 46000.
    TableOps() { clock.now = kToday + 0.5; }
    std::uint32_t Today() const { return static_cast<std::uint32_t>(kToday); }
    // Gives the changed flag of one instance of a column, as a reference so that tests can set it
    // as well as read it. The name has to be a record of the module, and the instance is the table
    // position except for UM_EDT_PWX with its four per position.
    std::uint8_t& Changed(const char* name, std::uint32_t instance) {
        return changed[UserManagementModule().FindByName(name)->changedOffset + instance];
    }

    FakeClock clock;
    TUserTable t{};
    // Sized by the module, since changedOffset of its records indexes into this one array.
    std::vector<std::uint8_t> changed = std::vector<std::uint8_t>(UserManagementModule().changedSize, 0);
};

// With accounts at 0, 1 and 5, the free count is 50 - 3 = 47 and the first free position is 2. The
// listed count stops at that gap, while the administrator count goes on and finds level 0 at
// position 5 too.
TEST_F(TableOps, CountersLookAtAllPositionsOrStopAtTheFirstGap) {
    Account(t, 0, u"a", u"", 0, u"");
    Account(t, 1, u"b", u"", 1, u"");
    Account(t, 5, u"c", u"", 0, u"");
    EXPECT_EQ(CountFreeUserEntries(t), 47);
    EXPECT_EQ(FindFreeUserEntry(t), 2);
    EXPECT_EQ(CountListedUsers(t), 2);
    EXPECT_EQ(CountTableAdministrators(t), 2);  // all 50 positions are looked at

    TUserTable empty{};
    Account(empty, 3, u"late", u"", 0, u"");
    EXPECT_EQ(CountListedUsers(empty), 0);  // the first entry is empty: no users

    TUserTable full{};
    for (std::uint16_t i = 0; i < MAX_USER; ++i) Account(full, i, std::u16string(1, u'A' + i % 26) + u"x", u"", 1, u"");
    // With no free position the search answers MAX_USER, one past the last index, so a caller must
    // compare before using the result.
    EXPECT_EQ(FindFreeUserEntry(full), MAX_USER);
    EXPECT_EQ(CountFreeUserEntries(full), 0);
}

// Choices 1 to 4 mean 30 to 120 days; 0 and the out-of-range 7 both give 3650. With choice 1 the
// expiry is day 46000 + 30 = 46030.
TEST_F(TableOps, ExpiryDaysOfTheValidityChoices) {
    const struct {
        std::uint16_t choice;
        std::uint32_t days;
    } rows[] = {{0, 3650}, {1, 30}, {2, 60}, {3, 90}, {4, 120}, {7, 3650}};
    Account(t, 0, u"adm", u"", 0, u"");
    Account(t, 1, u"usr", u"", 2, u"");
    for (const auto& row : rows) {
        // Both validities get the same choice, so that one row serves the account of level 0 and
        // the one of level 2.
        t.adminValidity = row.choice;
        t.userValidity = row.choice;
        SetEntryExpiry(t, 0, &clock);
        SetEntryExpiry(t, 1, &clock);
        EXPECT_EQ(t.expiry[0], Today() + row.days) << row.choice;
        EXPECT_EQ(t.expiry[1], Today() + row.days) << row.choice;
    }
    t.expiry[0] = 5;
    SetEntryExpiry(t, 0, nullptr);  // no clock: nothing is set
    EXPECT_EQ(t.expiry[0], 5u);
}

// The current validity sets a latest day, and only expiries beyond it are brought down to it. At
// 120 days the limit is 46120, so 46030 and 46010 stay; at 30 days it is 46030, so 49650 comes
// down and 46010 stays. A day of 0 is kept both times.
TEST_F(TableOps, ShorterValidityBringsLaterDaysForwardLongerKeepsThem) {
    Account(t, 0, u"a", u"", 1, u"");
    Account(t, 1, u"b", u"", 1, u"");
    Account(t, 2, u"c", u"", 1, u"");
    t.userValidity = 1;
    t.expiry[0] = Today() + 30;
    t.expiry[1] = Today() + 10;
    t.expiry[2] = 0;
    t.userValidity = 4;  // raised from 30 to 120 days
    ShortenAllExpiries(t, &clock);
    EXPECT_EQ(t.expiry[0], Today() + 30);
    EXPECT_EQ(t.expiry[1], Today() + 10);
    EXPECT_EQ(t.expiry[2], 0u);

    t.expiry[0] = Today() + 3650;  // "Unlimited" before
    t.userValidity = 1;
    ShortenAllExpiries(t, &clock);
    EXPECT_EQ(t.expiry[0], Today() + 30);
    EXPECT_EQ(t.expiry[1], Today() + 10);
    EXPECT_EQ(t.expiry[2], 0u);
}

// ---- Adding and deleting ------------------------------------------------------------------

TEST_F(TableOps, AddingSetsMustChangeByLevelAndPasswordRule) {
    const struct {
        std::uint16_t level;
        const char16_t* password;
        std::uint16_t userMinLength;
        std::uint16_t mustChange;
    } rows[] = {
        {0, u"secret", 4, 0}, {0, u"", 4, 0}, {2, u"", 0, 0}, {2, u"", 4, 1}, {2, u"abcd", 0, 1}, {1, u"abcd", 4, 1},
    };
    for (const auto& row : rows) {
        TUserTable table{};
        // The flags belong to the fixture and not to the row, so those set by the row before have
        // to go first.
        std::fill(changed.begin(), changed.end(), 0);
        table.userMinLength = row.userMinLength;
        // The form holds other values than the call passes. The new account must therefore come
        // from the arguments, while the form fields and their changed flag must come back cleared.
        usertest::Put(table.addId, u"form");
        table.addLevel = 3;
        table.addExecute = 1;
        Changed("UM_ADD_ID", 0) = 1;
        AddUserEntry(table, changed, u"new", u"New user", row.level, row.password, &clock);
        EXPECT_EQ(table.mustChange[0], row.mustChange) << row.level << " " << row.userMinLength;
        EXPECT_EQ(Ids(table), "new");
        EXPECT_EQ(table.level[0], row.level);
        // The validity is left at choice 0, hence the 3650 days.
        EXPECT_EQ(table.expiry[0], Today() + 3650);
        EXPECT_EQ(table.addId[0], 0);
        EXPECT_EQ(table.addLevel, 0);
        EXPECT_EQ(table.addExecute, 0);
        EXPECT_EQ(Changed("UM_ADD_ID", 0), 0);
        for (const char* column : {"UM_EDT_ID", "UM_EDT_NAME", "UM_EDT_LEV", "UM_EDT_PW", "UM_EDT_CHGP", "UM_EDT_LOCK"})
            EXPECT_EQ(Changed(column, 0), 1) << column;
        // The expiry day is written without its flag being set, unlike the other columns of the
        // new account.
        EXPECT_EQ(Changed("UM_EDT_EXPR", 0), 0);
        for (std::uint32_t k = 0; k < 4; ++k) EXPECT_EQ(Changed("UM_EDT_PWX", k), 1);
    }
}

TEST_F(TableOps, AddingToAFullTableOnlyResetsTheAction) {
    for (std::uint16_t i = 0; i < MAX_USER; ++i) Account(t, i, u"u" + std::u16string(1, u'A' + i), u"", 1, u"");
    usertest::Put(t.addId, u"form");
    t.addExecute = 1;
    // Expects the full table back byte for byte, including the text still in the form; only the
    // execute field may differ.
    TUserTable before = t;
    before.addExecute = 0;
    AddUserEntry(t, changed, u"new", u"", 1, u"", &clock);
    EXPECT_EQ(std::memcmp(&t, &before, sizeof t), 0);
    EXPECT_EQ(std::count(changed.begin(), changed.end(), 1), 0);
}

// Each column has to move up with its ID: the level, lock and expiry of c go from position 2 to 1,
// and the name flag of b from 1 to 0. The position left over at the end is cleared except for its
// expiry day and that day's flag.
TEST_F(TableOps, DeletingMovesTheFollowingAccountsUp) {
    Account(t, 0, u"a", u"Anna", 0, u"pa");
    Account(t, 1, u"b", u"Bert", 1, u"pb");
    Account(t, 2, u"c", u"Cleo", 2, u"pc");
    t.expiry[2] = 777;
    t.locked[2] = 1;
    Changed("UM_EDT_NAME", 1) = 1;
    Changed("UM_EDT_EXPR", 2) = 1;
    DeleteUserEntry(t, changed, 0);
    EXPECT_EQ(Ids(t), "b,c");
    EXPECT_EQ(usertest::Id(t, 2), "");
    EXPECT_EQ(t.level[1], 2);
    EXPECT_EQ(t.locked[1], 1);
    EXPECT_EQ(t.expiry[1], 777u);
    EXPECT_EQ(t.locked[2], 0);
    EXPECT_EQ(t.expiry[2], 777u);  // the cleared position keeps its expiry day
    EXPECT_EQ(Changed("UM_EDT_NAME", 0), 1);
    EXPECT_EQ(Changed("UM_EDT_EXPR", 2), 1);

    TUserTable before = t;
    DeleteUserEntry(t, changed, 2);  // no account there
    // Position 60 lies outside the table and must be ignored just as an empty position is.
    DeleteUserEntry(t, changed, 60);
    EXPECT_EQ(std::memcmp(&t, &before, sizeof t), 0);

    TUserTable full{};
    for (std::uint16_t i = 0; i < MAX_USER; ++i) Account(full, i, u"u" + std::u16string(1, u'A' + i), u"", 1, u"");
    // The last position has no account after it to move up, and an empty flag array must be
    // accepted.
    DeleteUserEntry(full, {}, 49);
    EXPECT_EQ(CountListedUsers(full), 49);
}

// ---- Sorting ------------------------------------------------------------------------------

TEST_F(TableOps, SortingMovesEveryColumnWithItsId) {
    Account(t, 0, u"b01", u"Bee", 1, u"pw-b");
    Account(t, 1, u"A02", u"Ay", 0, u"pw-A");
    Account(t, 2, u"a01", u"ay", 2, u"pw-a");
    // Each column gets a value that tells the original position, so one left behind by the sort
    // shows up below. The flags use 10 and up for names and 20 and up for the previous passwords,
    // to keep the two apart.
    for (std::uint16_t i = 0; i < 3; ++i) {
        t.expiry[i] = 100 + i;
        t.mustChange[i] = i;
        t.locked[i] = i == 1;
        usertest::Put(t.previous[i][3], std::u16string(u"old") + char16_t(u'0' + i));
        Changed("UM_EDT_NAME", i) = static_cast<std::uint8_t>(10 + i);
        Changed("UM_EDT_PWX", i * 4 + 3) = static_cast<std::uint8_t>(20 + i);
    }
    SortUserTable(t, changed);
    EXPECT_EQ(Ids(t), "A02,a01,b01");
    // Position 0 holds what was at 1, position 1 what was at 2, and position 2 what was at 0, so
    // the first expiry expected is 101.
    const std::uint16_t from[] = {1, 2, 0};  // where each sorted position came from
    for (std::uint16_t i = 0; i < 3; ++i) {
        EXPECT_EQ(t.expiry[i], 100u + from[i]);
        EXPECT_EQ(t.mustChange[i], from[i]);
        EXPECT_EQ(t.locked[i], from[i] == 1);
        // The fourth unit is the digit after "old", which names the original position.
        EXPECT_EQ(t.previous[i][3][3], char16_t(u'0' + from[i]));
        EXPECT_EQ(Changed("UM_EDT_NAME", i), 10 + from[i]);
        EXPECT_EQ(Changed("UM_EDT_PWX", i * 4 + 3), 20 + from[i]);
    }
    EXPECT_EQ(t.level[0], 0);
    EXPECT_EQ(t.password[2][3], u'b');
}

// The ID 0 at position 3 would come first in a full sort. It stays where it is because the empty
// position 2 ends the range, and it needs its own check since Ids stops there as well.
TEST_F(TableOps, SortingStopsAtTheFirstEmptyId) {
    Account(t, 0, u"b", u"", 1, u"");
    Account(t, 1, u"a", u"", 1, u"");
    Account(t, 3, u"0", u"", 1, u"");
    SortUserTable(t, {});
    EXPECT_EQ(Ids(t), "a,b");
    EXPECT_EQ(usertest::Id(t, 3), "0");
}

// Without an account of level 0 the check answers 270, and with one it answers 0. The texts of the
// add form are cleared even when the answer is 270.
TEST_F(TableOps, LeavingTheMenuNeedsAnAdministrator) {
    Account(t, 0, u"a", u"", 1, u"");
    usertest::Put(t.addId, u"x");
    usertest::Put(t.addName, u"y");
    usertest::Put(t.addPassword, u"z");
    EXPECT_EQ(CheckUserTableOnExit(t), 270);
    // The units cannot be negative, so the sum is 0 only if all three texts are empty.
    EXPECT_EQ(t.addId[0] + t.addName[0] + t.addPassword[0], 0);
    t.level[0] = 0;
    EXPECT_EQ(CheckUserTableOnExit(t), 0);
}

// ---- User-access flags --------------------------------------------------------------------

TEST(UserAccessFlagsTest, FlagsFollowTheUserManagement) {
    struct Row {
        const char* what;
        bool registered, active, admin, adminLoggedIn, external;
        UserAccessFlags expected;
    };
    // Setup is expected to be allowed in every row; only the other six flags vary.
    auto flags = [](bool active, bool adminExists, bool adminIn, bool external, bool userIn, bool administration) {
        UserAccessFlags f;
        f.active = active;
        f.administratorExists = adminExists;
        f.administratorLoggedIn = adminIn;
        f.externalMode = external;
        f.userLoggedIn = userIn;
        f.setupAllowed = true;
        f.userAdministrationAllowed = administration;
        return f;
    };
    // User administration is allowed when the management is active and either no administrator
    // exists or one is logged in. External mode refuses it even without an administrator, as the
    // last row shows, and so does a management that is inactive or not registered.
    const Row rows[] = {
        {"none registered", false, false, false, false, false, flags(false, false, false, false, false, false)},
        {"inactive", true, false, false, false, false, flags(false, false, false, false, false, false)},
        {"no administrator", true, true, false, false, false, flags(true, false, false, false, false, true)},
        {"administrator, nobody in", true, true, true, false, false, flags(true, true, false, false, false, false)},
        {"administrator logged in", true, true, true, true, false, flags(true, true, true, false, true, true)},
        {"external", true, true, false, false, true, flags(true, false, false, true, false, false)},
    };
    for (const Row& row : rows) {
        FakeUserManagement users;
        users.active = row.active;
        users.administratorExists = row.admin;
        users.administratorLoggedIn = row.adminLoggedIn;
        users.external = row.external;
        // The fake needs a current ID as well, because the row also expects the flag for a
        // logged-in user.
        if (row.adminLoggedIn) users.currentUserId = u"boss";
        auto lock = LockSetup();
        // A null pointer stands for no registered management and must give plain flags, not a
        // crash.
        const UserAccessFlags f = RefreshUserAccessFlags(row.registered ? &users : nullptr);
        const UserAccessFlags& e = row.expected;
        EXPECT_EQ(f.active, e.active) << row.what;
        EXPECT_EQ(f.administratorExists, e.administratorExists) << row.what;
        EXPECT_EQ(f.administratorLoggedIn, e.administratorLoggedIn) << row.what;
        EXPECT_EQ(f.externalMode, e.externalMode) << row.what;
        EXPECT_EQ(f.userLoggedIn, e.userLoggedIn) << row.what;
        EXPECT_EQ(f.setupAllowed, e.setupAllowed) << row.what;
        EXPECT_EQ(f.userAdministrationAllowed, e.userAdministrationAllowed) << row.what;
        // The refresh also keeps its result for later readers, so the stored flags have to agree
        // with the returned ones.
        EXPECT_EQ(CurrentUserAccessFlags().userAdministrationAllowed, e.userAdministrationAllowed) << row.what;
    }
}

// ---- Tables handed in ---------------------------------------------------------------------

TEST(NormaliseUserTableTest, GapsCloseAndTheAccountsAreSorted) {
    TUserTable t{};
    Account(t, 0, u"zed", u"Zed", 1, u"pz");
    Account(t, 1, u"amy", u"Amy", 0, u"pa");
    Account(t, 5, u"kim", u"Kim", 2, u"pk");
    t.expiry[5] = 4242;
    usertest::Put(t.previous[5][0], u"oldk");
    NormaliseUserTable(t);
    EXPECT_EQ(Ids(t), "amy,kim,zed");
    EXPECT_EQ(t.expiry[1], 4242u);
    EXPECT_EQ(t.previous[1][0][0], u'o');
    EXPECT_EQ(t.level[1], 2);
    EXPECT_EQ(usertest::Id(t, 5), "");
    EXPECT_EQ(t.expiry[5], 0u);

    // A table already in order must come back unchanged byte for byte, so normalising it a second
    // time does no harm.
    TUserTable sorted = t;
    sorted.expiry[30] = 99;  // bytes of unused positions stay as they are
    TUserTable copy = sorted;
    NormaliseUserTable(copy);
    EXPECT_EQ(std::memcmp(&copy, &sorted, sizeof copy), 0);
}

// Every field is filled to its last unit. Only that unit may be replaced by the terminator, so an
// ID of 9 units keeps its first 8. The form's name field is covered too, although it belongs to no
// account.
TEST(NormaliseUserTableTest, TextsAreTerminatedWithinTheirFields) {
    TUserTable t{};
    std::fill(std::begin(t.id[0]), std::end(t.id[0]), u'x');
    std::fill(std::begin(t.name[0]), std::end(t.name[0]), u'n');
    std::fill(std::begin(t.password[0]), std::end(t.password[0]), u'p');
    std::fill(std::begin(t.previous[0][2]), std::end(t.previous[0][2]), u'q');
    std::fill(std::begin(t.addName), std::end(t.addName), u'a');
    NormaliseUserTable(t);
    EXPECT_EQ(t.id[0][8], 0);
    EXPECT_EQ(t.id[0][7], u'x');
    EXPECT_EQ(t.name[0][20], 0);
    EXPECT_EQ(t.password[0][10], 0);
    EXPECT_EQ(t.previous[0][2][10], 0);
    EXPECT_EQ(t.addName[20], 0);
}

// ---- The user file's save ------------------------------------------------------------------

// Saving the user file writes the given table only: an administrator's
// unsaved edits in the staging table stay.
TEST(SaveUsersContract, TheStagingTableIsNotWritten) {
    FakeConfigData config;
    auto lock = LockSetup();
    ModuleState* state = StateOf(UserManagementModule());
    ASSERT_NE(state, nullptr);
    const Record* id = UserManagementModule().FindByName("UM_EDT_ID");
    // Puts an edit into the staging table that differs from the ID saved below, so that a save
    // writing there would be noticed.
    ASSERT_EQ(state->record.WriteText(*id, 0, u"edited"), ParamStatus::Ok);
    // Copies the bytes out now, so that they cannot change along with the record.
    std::vector<std::byte> before(state->record.Read(*id, 0).begin(), state->record.Read(*id, 0).end());
    TUserTable live{};
    Account(live, 0, u"live", u"", 0, u"pw");
    IConfigData& data = config;
    EXPECT_TRUE(data.SaveUsers(&live, 0));
    const auto after = state->record.Read(*id, 0);
    // Giving both ends of both ranges makes a difference in length count as a mismatch too.
    EXPECT_TRUE(std::equal(after.begin(), after.end(), before.begin(), before.end()));
    ASSERT_EQ(config.SavedUserCount(), 1u);
    EXPECT_EQ(Ids(config.savedUsers[0]), "live");
    // The module's state outlives this test, so the edit is taken back for the tests that run
    // later.
    state->record.WriteText(*id, 0, u"");
}

}  // namespace
