// The user management: its persistent block, logins, locks, expiry, password
// rules, audit entries and its answers to the menus and the main control.

#include <gtest/gtest.h>

#include <cstring>

#include "firmware/core/Posting.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/UserTableOps.hpp"
#include "firmware/parameters/ValueRecord.hpp"
#include "firmware/parts/DeviceParts.hpp"
#include "firmware/users/UsersFixture.hpp"
#include "support/StoreTrace.hpp"

namespace {

using usertest::Account;
using usertest::Ids;
using usertest::kToday;
using usertest::Put;
using R = TLoginResult;
using C = TChangePasswordResult;
using Lines = std::vector<std::string>;

class UsersTest : public usertest::UsersFixture {
protected:
    // The persistent block of this test's memory.
    TVarUserManagement Block() {
        std::uint8_t* data = nullptr;
        EXPECT_EQ(store->AllocSRAMVar(TVarUserManagement::kKey, TVarUserManagement::kSize, &data), 0);
        return TVarUserManagement(data);
    }
    std::uint32_t Today() const { return static_cast<std::uint32_t>(kToday); }
    // The program starts again on the same memory as the device's parts make
    // user management (the table of defaults handed in first), then the
    // storage manager hands in the user file, and the setup is applied.
    void StartWith(const TUserTable& file) {
        users.reset();
        store.reset();
        store = std::make_unique<CSRAMMgr>(ImageOf(bytes));
        SetSRAMMgr(store.get());
        {
            DeviceParts parts;
            users.reset(dynamic_cast<CUserManagement*>(parts.NewUserManagement(format, 0)));
        }
        SetSRAMMgr(nullptr);
        ASSERT_NE(users, nullptr);
        users->StoreItsIClock(&clock);
        users->StoreItsIConfigData(&config);
        users->LinkItsIMemory(&memory);
        users->LinkItsIGraphicSysMgr(&graphic);
        users->ReplaceUserTable(file);
        Apply();
    }
    void Replace(const std::function<void(TUserTable&)>& edit) {
        TUserTable t = Table();
        edit(t);
        users->ReplaceUserTable(t);
    }
    // What every account of the live table meets, in table order: a wrong
    // password, and once more after a temporary lock is over. The attempts
    // count as any wrong login does.
    std::string Probe() {
        const TUserTable t = Table();
        std::string seen;
        for (int round = 0; round < 2; ++round) {
            if (round > 0) {
                Advance(601);
                seen += " |";
            }
            for (std::uint16_t p = 0; p < MAX_USER && t.id[p][0] != 0; ++p) {
                std::uint16_t left = 0;
                const int result = static_cast<int>(Login(t.id[p], u"bad", &left));
                seen += " " + usertest::Id(t, p) + " " + std::to_string(result) + "/" + std::to_string(left);
            }
        }
        return seen;
    }
    // The start with `file`, killed between any two of its stores into the
    // block: `then(k, n)` runs on the state that the first k of its n stores
    // leave, started from the memory and the clock as they are now.
    void ForEveryStateOfTheStartWith(const TUserTable& file,
                                     const std::function<void(std::size_t, std::size_t)>& then) {
        std::uint8_t* block = Block().Data();
        const std::size_t at = static_cast<std::size_t>(block - bytes.data());
        const std::vector<std::uint8_t> image = bytes;
        const double now = clock.now;
        const vt::test::StoreTrace start =
            vt::test::StoreTrace::Capture(block, TVarUserManagement::kSize, [&] { StartWith(file); });
        ASSERT_TRUE(start.Complete());
        ASSERT_GT(start.Count(), 1u);
        for (std::size_t k = 0; k <= start.Count(); ++k) {
            users.reset();
            store.reset();
            std::copy(image.begin(), image.end(), bytes.begin());
            start.Apply(bytes.data() + at, 0, k);
            clock.now = now;
            then(k, start.Count());
        }
    }
    // The program starts with `file` and goes on (the probe's wrong logins,
    // which save the file when they lock), then starts again: the second
    // start meets what the running program meets. Gives what the first start
    // met.
    std::string StartTwice(const TUserTable& file) {
        const std::size_t savedBefore = config.savedUsers.size();
        const double now = clock.now;
        StartWith(file);
        const std::string first = Probe();
        const TUserTable latest = config.savedUsers.size() > savedBefore ? config.savedUsers.back() : file;
        const std::vector<std::uint8_t> image = bytes;
        const double then = clock.now;
        const std::string running = Probe();
        users.reset();
        store.reset();
        std::copy(image.begin(), image.end(), bytes.begin());
        clock.now = then;
        StartWith(latest);
        EXPECT_EQ(Probe(), running) << "the start again, after the first start met" << first;
        clock.now = now;
        return first;
    }
    std::string LastEventUser() {
        const auto* e = events.Last<evAddEvent>();
        return e != nullptr ? std::string(e->entry.userId) : "(none)";
    }
};

// ---- Persistent block ---------------------------------------------------------------------

TEST_F(UsersTest, FirstStartWritesTheBlockIntoTheMemory) {
    EXPECT_FALSE(users->UsesHeapBlock());
    Restart();  // the store lists the blocks it finds when it starts
    bool found = false;
    for (std::uint32_t i = 0; i < store->GetBlockCount(); ++i) {
        std::uint32_t key = 0, size = 0;
        std::uint8_t* header = nullptr;
        ASSERT_TRUE(store->GetBlockInfo(i, &key, &size, &header));
        if (key == 0x260000) {
            found = true;
            EXPECT_EQ(size, 1776u);
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(UsersTest, LoginCountsAndLockTimesSurviveARestart) {
    ThreeUsers(1, 1);
    ASSERT_EQ(Login(u"main", u"Main1"), R::Accepted);
    std::uint16_t left = 0;
    EXPECT_EQ(Login(u"usr", u"bad", &left), R::WrongPassword);
    EXPECT_EQ(left, 2);
    for (int i = 0; i < 3; ++i) Login(u"adm", u"bad");
    const TUserTable saved = config.savedUsers.back();  // the user file as last saved

    Restart();
    users->ReplaceUserTable(saved);  // the storage manager's load of the user file
    Apply();
    EXPECT_TRUE(users->IsUserLoggedIn());
    EXPECT_EQ(users->GetCurrentUserId(), u"main");
    EXPECT_EQ(Login(u"usr", u"bad", &left), R::WrongPassword);
    EXPECT_EQ(left, 1);  // the count before the restart is kept
    Advance(599);
    EXPECT_EQ(Login(u"adm", u"Admin1"), R::LockedAdmin);
    Advance(2);
    EXPECT_EQ(Login(u"adm", u"Admin1"), R::Accepted);
}

TEST_F(UsersTest, CountsAndLockTimesSurviveTheDevicesStart) {
    ThreeUsers(1, 1);
    std::uint16_t left = 0;
    EXPECT_EQ(Login(u"usr", u"bad", &left), R::WrongPassword);
    for (int i = 0; i < 3; ++i) Login(u"adm", u"bad");

    StartWith(config.savedUsers.back());
    EXPECT_EQ(Login(u"usr", u"bad", &left), R::WrongPassword);
    EXPECT_EQ(left, 1);  // the count before the restart is kept
    Advance(599);
    EXPECT_EQ(Login(u"adm", u"Admin1"), R::LockedAdmin);
    Advance(2);
    EXPECT_EQ(Login(u"adm", u"Admin1"), R::Accepted);  // the lock ends when it was to end
}

// A kill between any two stores of a login or logout: the next start finds
// the user logged in before, the one logged in after, or no one, never a part
// of an id or one user's id under another's name (which the audit trail
// would carry).
TEST_F(UsersTest, AKilledLoginOrLogoutStartsWithAWholeUserOrNoOne) {
    ThreeUsers();
    const TUserTable saved = Table();  // the user file as the storage manager loads it
    const struct {
        const char* what;
        std::function<void()> change;
    } rows[] = {
        {"another user logs on", [&] { ASSERT_EQ(Login(u"usr", u"User1"), R::Accepted); }},
        {"the user logs off",
         [&] {
             std::uint16_t left = 0;
             ASSERT_EQ(users->LogoutWithPassword(u"main", u"Main1", &left), R::Accepted);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_EQ(Login(u"main", u"Main1"), R::Accepted);
        std::uint8_t* block = Block().Data();
        const std::size_t at = static_cast<std::size_t>(block - bytes.data());
        const vt::test::StoreTrace trace = vt::test::StoreTrace::Capture(block, TVarUserManagement::kSize, row.change);
        ASSERT_TRUE(trace.Complete());
        ASSERT_GT(trace.Count(), 1u);
        for (std::size_t k = 0; k <= trace.Count(); ++k) {
            std::copy(trace.Before().begin(), trace.Before().end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
            trace.Apply(bytes.data() + at, 0, k);
            Restart();
            users->ReplaceUserTable(saved);
            Apply();
            char16_t id[kUserIdUnits] = {}, name[kUserNameUnits] = {};
            std::uint16_t level = 0;
            const bool in = users->GetCurrentUser(id, name, &level);
            const std::u16string user = in ? std::u16string(id) + u"|" + name : u"";
            EXPECT_TRUE(user == u"" || user == u"main|Main User" || user == u"usr|Plain User")
                << "after " << k << " of " << trace.Count() << " stores: " << Narrow(user.c_str());
        }
    }
}

// A kill between any two stores of a committed table change (a new account
// sorted in front moves every account one position on), or after it while the
// user file still holds the table from before: the next start gives every
// account its own failure count and lock time, with the file from before and,
// once the change is whole, with the file from after.
TEST_F(UsersTest, AKilledTableChangeStartsWithEachAccountsOwnCountsAndLockTimes) {
    ThreeUsers(1, 1);
    for (int i = 0; i < 2; ++i) Login(u"usr", u"bad");  // one attempt left
    Login(u"main", u"bad");                             // two attempts left
    for (int i = 0; i < 3; ++i) Login(u"adm", u"bad");  // locked for ten minutes
    const TUserTable before = config.savedUsers.back();
    TUserTable after = Table();
    vt::params::AddUserEntry(after, {}, u"aaa", u"", 1, u"pa", &clock);
    const double now = clock.now;
    // What each account meets at the start: a wrong password for the users,
    // the right one for the administrator before and after his lock time.
    const auto outcome = [&](bool added) {
        std::string seen;
        const auto wrong = [&](const char16_t* id, const char* name) {
            std::uint16_t left = 0;
            const int result = static_cast<int>(Login(id, u"bad", &left));
            seen += std::string(seen.empty() ? "" : ", ") + name + " " + std::to_string(result) + "/" +
                    std::to_string(left);
        };
        wrong(u"usr", "usr");
        wrong(u"main", "main");
        if (added) wrong(u"aaa", "aaa");
        seen += ", adm " + std::to_string(static_cast<int>(Login(u"adm", u"Admin1")));
        Advance(601);
        seen += " " + std::to_string(static_cast<int>(Login(u"adm", u"Admin1")));
        return seen;
    };
    const std::string kept = "usr 3/0, main 2/1, adm 6 0";
    std::uint8_t* block = Block().Data();
    const std::size_t at = static_cast<std::size_t>(block - bytes.data());
    const vt::test::StoreTrace trace =
        vt::test::StoreTrace::Capture(block, TVarUserManagement::kSize, [&] { users->ReplaceUserTable(after); });
    ASSERT_TRUE(trace.Complete());
    ASSERT_GT(trace.Count(), 1u);
    const TUserTable changed = Table();  // the user file as the change saves it
    for (std::size_t k = 0; k <= trace.Count(); ++k) {
        for (const bool saved : {false, true}) {
            if (saved && k < trace.Count()) continue;  // the file is saved after the change
            std::copy(trace.Before().begin(), trace.Before().end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
            trace.Apply(bytes.data() + at, 0, k);
            clock.now = now;
            StartWith(saved ? changed : before);
            EXPECT_EQ(outcome(saved), saved ? "usr 3/0, main 2/1, aaa 2/2, adm 6 0" : kept)
                << "after " << k << " of " << trace.Count() << " stores, the user file from "
                << (saved ? "after" : "before");
        }
    }
    // The start that takes the kept copy back, killed between any two of its
    // stores, and started again.
    std::copy(trace.Before().begin(), trace.Before().end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    trace.Apply(bytes.data() + at, 0, trace.Count());
    const std::vector<std::uint8_t> whole(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                          bytes.begin() + static_cast<std::ptrdiff_t>(at + TVarUserManagement::kSize));
    clock.now = now;
    const vt::test::StoreTrace start =
        vt::test::StoreTrace::Capture(bytes.data() + at, TVarUserManagement::kSize, [&] { StartWith(before); });
    ASSERT_TRUE(start.Complete());
    ASSERT_GT(start.Count(), 1u);
    for (std::size_t k = 0; k <= start.Count(); ++k) {
        std::copy(whole.begin(), whole.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        start.Apply(bytes.data() + at, 0, k);
        clock.now = now;
        StartWith(before);
        EXPECT_EQ(outcome(false), kept) << "after " << k << " of " << start.Count() << " stores of the start";
    }
}

// A start with a user file whose table the block does not know (the file
// replaced outside the program): no account takes another's failure count or
// lock time; they are cleared. A block from before the marks of the tables
// still gives the counts to the file's positions.
TEST_F(UsersTest, AStartWithATableTheBlockDoesNotKnowGivesNoAccountAnothersCountOrLock) {
    // Cleared: the administrator's lock flag is in the file; his lock time
    // is gone and he is locked for ten minutes from the start, so that his
    // lock ends as a failed-login lock does.
    const std::string cleared = " aaa 2/2 adm 6/0 main 2/2 usr 2/2 | aaa 2/1 adm 2/2 main 2/1 usr 2/1";
    const std::string own = " adm 6/0 main 2/1 usr 3/0 | adm 2/2 main 3/0 usr 4/0";
    const struct {
        const char* what;
        bool premarks;  // the marks' bytes as a block from before them has them
        std::function<void(TUserTable&)> file;
        std::string seen;
    } rows[] = {
        {"an account added in front", false,
         [](TUserTable& t) {
             usertest::Account(t, 3, u"aaa", u"", 1, u"pa");
             vt::params::SortUserTable(t, {});  // as a device saves it
         },
         cleared},
        {"other accounts", false,
         [](TUserTable& t) {
             t = TUserTable{};
             usertest::Account(t, 0, u"x", u"", 0, u"px");
             usertest::Account(t, 1, u"y", u"", 1, u"py");
             usertest::Account(t, 2, u"z", u"", 2, u"pz");
             t.adminLockLimit = 1;
             t.userLockLimit = 1;
         },
         " x 2/2 y 2/2 z 2/2 | x 2/1 y 2/1 z 2/1"},
        {"a block from before the marks", true, [](TUserTable&) {}, own},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        StartClearedWithThreeUsers();
        for (int i = 0; i < 2; ++i) Login(u"usr", u"bad");  // one attempt left
        Login(u"main", u"bad");                             // two attempts left
        for (int i = 0; i < 3; ++i) Login(u"adm", u"bad");  // locked for ten minutes
        TUserTable file = config.savedUsers.back();
        row.file(file);
        if (row.premarks) {
            Block().SetMark(TVarUserManagement::kAccountsTable, 0);
            Block().SetMark(TVarUserManagement::kKeptTable, 0);
        }
        // The start, killed between any two of its stores, and started again.
        ForEveryStateOfTheStartWith(file, [&](std::size_t k, std::size_t n) {
            EXPECT_EQ(StartTwice(file), row.seen) << "after " << k << " of " << n << " stores of the start";
        });
    }
}

// The only administrator locked for ten minutes and a user locked until an
// administrator unlocks him; the program starts with a user file whose table
// the block does not know, killed between any two stores of that start and
// started again. The start clears the lock times, and gives the administrator
// the table shows locked a lock of ten minutes from the start: it runs on
// through a second start and ends at a login after it, which logs him in.
// The user's lock needs an administrator as before.
TEST_F(UsersTest, AStartThatClearsTheLockTimesLocksALockedAdministratorForTenMinutes) {
    StartClearedWithThreeUsers();
    for (int i = 0; i < 3; ++i) Login(u"usr", u"bad");  // locked until unlocked
    Login(u"main", u"bad");                             // two attempts left
    for (int i = 0; i < 3; ++i) Login(u"adm", u"bad");  // locked for ten minutes
    ASSERT_TRUE(users->IsUserIdLocked(u"adm"));
    ASSERT_TRUE(users->IsUserIdLocked(u"usr"));
    Advance(300);  // half of his lock time gone
    TUserTable file = config.savedUsers.back();
    Account(file, 3, u"aaa", u"", 1, u"pa");
    vt::params::SortUserTable(file, {});  // as a device saves it: every account moved on
    const auto login = [&](const char16_t* id, const char16_t* password) {
        return std::to_string(static_cast<int>(Login(id, password)));
    };
    ForEveryStateOfTheStartWith(file, [&](std::size_t k, std::size_t n) {
        SCOPED_TRACE("after " + std::to_string(k) + " of " + std::to_string(n) + " stores of the start");
        const std::size_t saved = config.savedUsers.size();
        StartWith(file);
        std::string seen = "adm " + login(u"adm", u"Admin1");
        seen += ", usr " + login(u"usr", u"User1");
        Advance(300);
        StartWith(config.savedUsers.size() > saved ? config.savedUsers.back() : file);
        Advance(299);
        seen += " | adm " + login(u"adm", u"Admin1");
        Advance(2);
        seen += " | adm " + login(u"adm", u"Admin1");
        seen += " " + Narrow(users->GetCurrentUserId().c_str());
        seen += ", usr " + login(u"usr", u"User1");
        // The next start keeps the administrator unlocked.
        StartWith(config.savedUsers.back());
        seen += " | adm " + login(u"adm", u"Admin1");
        seen += ", usr " + login(u"usr", u"User1");
        EXPECT_EQ(seen, "adm 6, usr 4 | adm 6 | adm 0 adm, usr 4 | adm 0, usr 4");
    });
}

// A kill after the import of a user file has saved it as the device's user
// file: before user management takes the table, or between any two stores of
// its taking it. Every start with the imported file gives each account its
// own failure count and lock time (the change whole) or clears them (the
// block still under the table from before), never another account's; and
// the start after the program went on keeps what the first start showed.
TEST_F(UsersTest, AKilledImportStartsWithNoAccountTakingAnothersCountOrLock) {
    ThreeUsers(1, 1);
    for (int i = 0; i < 2; ++i) Login(u"usr", u"bad");  // one attempt left
    Login(u"main", u"bad");                             // two attempts left
    for (int i = 0; i < 3; ++i) Login(u"adm", u"bad");  // locked for ten minutes
    // The imported table as the import saves it: in the exchange file's
    // order (aaa, usr, main, adm), not yet sorted.
    TUserTable imported = config.savedUsers.back();
    usertest::Account(imported, 3, u"aaa", u"", 1, u"pa");
    const auto swap = [&imported](std::uint16_t a, std::uint16_t b) {
        std::swap(imported.id[a], imported.id[b]);
        std::swap(imported.name[a], imported.name[b]);
        std::swap(imported.level[a], imported.level[b]);
        std::swap(imported.password[a], imported.password[b]);
        std::swap(imported.mustChange[a], imported.mustChange[b]);
        std::swap(imported.expiry[a], imported.expiry[b]);
        std::swap(imported.locked[a], imported.locked[b]);
        std::swap(imported.previous[a], imported.previous[b]);
    };
    swap(0, 3);
    swap(1, 2);
    ASSERT_EQ(Ids(imported), "aaa,usr,main,adm");
    const double now = clock.now;
    std::uint8_t* block = Block().Data();
    const std::size_t at = static_cast<std::size_t>(block - bytes.data());
    const vt::test::StoreTrace trace =
        vt::test::StoreTrace::Capture(block, TVarUserManagement::kSize, [&] { users->ReplaceUserTable(imported); });
    ASSERT_TRUE(trace.Complete());
    ASSERT_GT(trace.Count(), 1u);
    // Cleared as when the block does not know the table (the administrator,
    // locked by the file's flag, for ten minutes from the start), or each
    // account's own.
    const std::string cleared = " aaa 2/2 adm 6/0 main 2/2 usr 2/2 | aaa 2/1 adm 2/2 main 2/1 usr 2/1";
    const std::string own = " aaa 2/2 adm 6/0 main 2/1 usr 3/0 | aaa 2/1 adm 2/2 main 3/0 usr 4/0";
    std::size_t owned = 0;
    for (std::size_t k = 0; k <= trace.Count(); ++k) {
        SCOPED_TRACE("after " + std::to_string(k) + " of " + std::to_string(trace.Count()) + " stores");
        users.reset();
        store.reset();
        std::copy(trace.Before().begin(), trace.Before().end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        trace.Apply(bytes.data() + at, 0, k);
        clock.now = now;
        const std::string seen = StartTwice(imported);
        EXPECT_TRUE(seen == cleared || seen == own) << seen;
        owned += seen == own;
        if (k == trace.Count()) {
            EXPECT_EQ(seen, own);  // the change whole
        }
    }
    EXPECT_GT(owned, 0u);
}

// A kill between any two stores of the wrong attempt that locks an account:
// the next start finds the lock in the user file, or (the file not saved yet)
// the count that makes the next wrong attempt lock.
TEST_F(UsersTest, AKilledLockingAttemptStartsWithTheLockOrTheAttemptThatLocks) {
    // Takes the block as it is when the user file is saved.
    struct SavingConfig : FakeConfigData {
        std::function<void()> saving;
        bool SaveUsers(const TUserTable* table, std::uint8_t showMessages) override {
            if (saving) saving();
            return FakeConfigData::SaveUsers(table, showMessages);
        }
    };
    const struct {
        const char16_t* id;
        const char16_t* password;
        R before;  // what the next attempt meets with the file from before
        const char* after;
    } rows[] = {
        {u"usr", u"User1", R::NowLocked, "4 4"},
        {u"adm", u"Admin1", R::NowLockedAdmin, "6 0"},  // locked for ten minutes
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Narrow(row.id));
        StartClearedWithThreeUsers();
        for (int i = 0; i < 2; ++i) Login(row.id, u"bad");
        const TUserTable before = Table();  // nothing unsaved
        std::uint8_t* block = Block().Data();
        const std::size_t at = static_cast<std::size_t>(block - bytes.data());
        SavingConfig saving;
        std::vector<std::uint8_t> atSave;
        saving.saving = [&] { atSave.assign(block, block + TVarUserManagement::kSize); };
        users->StoreItsIConfigData(&saving);
        const vt::test::StoreTrace trace =
            vt::test::StoreTrace::Capture(block, TVarUserManagement::kSize, [&] { Login(row.id, u"bad"); });
        ASSERT_TRUE(trace.Complete());
        ASSERT_EQ(saving.savedUsers.size(), 1u);
        const TUserTable after = saving.savedUsers.back();
        users->StoreItsIConfigData(&config);
        // The states up to the save start with the file from before, the ones
        // from the save on with the file from after.
        std::size_t saved = 0;
        std::vector<std::uint8_t> state(trace.Before());
        for (std::size_t k = 0; k <= trace.Count(); ++k) {
            state = trace.Before();
            trace.Apply(state.data(), 0, k);
            if (state == atSave) saved = k;
        }
        const double now = clock.now;
        for (std::size_t k = 0; k <= trace.Count(); ++k) {
            for (const bool fileSaved : {false, true}) {
                if (fileSaved ? k < saved : k > saved) continue;
                std::copy(trace.Before().begin(), trace.Before().end(),
                          bytes.begin() + static_cast<std::ptrdiff_t>(at));
                trace.Apply(bytes.data() + at, 0, k);
                clock.now = now;
                StartWith(fileSaved ? after : before);
                std::string seen;
                if (fileSaved) {
                    seen = std::to_string(static_cast<int>(Login(row.id, row.password)));
                    Advance(601);
                    seen += " " + std::to_string(static_cast<int>(Login(row.id, row.password)));
                    EXPECT_EQ(seen, row.after) << "after " << k << " of " << trace.Count() << " stores, file saved";
                } else {
                    EXPECT_EQ(Login(row.id, u"bad"), row.before)
                        << "after " << k << " of " << trace.Count() << " stores, file from before";
                }
            }
        }
    }
}

TEST_F(UsersTest, WithoutRoomTheBlockLivesOnTheHeapCleared) {
    // -1: no room at all; -2: a stored block of another size was dropped and
    // the new size finds no room.
    std::vector<std::uint8_t> tiny(540, 0);
    std::vector<std::uint8_t> small(1200, 0);
    for (auto* image : {&tiny, &small}) {
        users.reset();
        store.reset();
        store = std::make_unique<CSRAMMgr>(ImageOf(*image));
        std::int32_t expected = -1;
        if (image == &small) {
            std::uint8_t* old = nullptr;
            ASSERT_EQ(store->AllocSRAMVar(TVarUserManagement::kKey, 16, &old), 1);
            std::memset(old, 'x', 16);
            expected = -2;
        }
        std::uint8_t* probe = nullptr;
        if (image == &tiny) {
            EXPECT_EQ(store->AllocSRAMVar(TVarUserManagement::kKey, TVarUserManagement::kSize, &probe), expected);
        }
        Create();
        if (image == &small) {
            EXPECT_TRUE(store->WasResized());  // the old block was dropped: -2
        }
        EXPECT_TRUE(users->UsesHeapBlock());
        ThreeUsers();
        EXPECT_FALSE(users->IsUserLoggedIn());
        EXPECT_EQ(users->GetCurrentUserId(), u"");
        EXPECT_EQ(Login(u"adm", u"Admin1"), R::Accepted);
    }
    users.reset();
    store.reset();
}

TEST_F(UsersTest, SwitchingTheAdministrationModeLogsOutAndClearsCountsAndLocks) {
    ThreeUsers(1, 1);
    Login(u"usr", u"bad");
    for (int i = 0; i < 3; ++i) Login(u"adm", u"bad");
    ASSERT_EQ(Login(u"main", u"Main1"), R::Accepted);
    Apply(true, true);
    EXPECT_EQ(users->GetCurrentUserId(), u"");
    EXPECT_EQ(Block().Failures(2), 0);
    EXPECT_EQ(Block().LockUntil(0), 0);
    EXPECT_EQ(Block().Byte(TVarUserManagement::kMode), 1);
    Apply(true, false);
    EXPECT_FALSE(users->IsUserLoggedIn());
    std::uint16_t left = 0;
    EXPECT_EQ(Login(u"usr", u"bad", &left), R::WrongPassword);
    EXPECT_EQ(left, 2);
    // The table's lock flag stays; only the lock time is gone, so the lock now
    // needs an administrator.
    EXPECT_EQ(Login(u"adm", u"Admin1"), R::LockedAdmin);
}

// ---- Counts and lock times follow their account ---------------------------------------------

TEST_F(UsersTest, CountsAndLockTimesMoveWithTheirAccounts) {
    TUserTable t{};
    Account(t, 0, u"a", u"", 1, u"pa");
    Account(t, 1, u"b", u"", 1, u"pb");
    Account(t, 2, u"c", u"", 2, u"pc");
    Account(t, 3, u"d", u"", 0, u"pd");
    t.adminLockLimit = 1;
    t.userLockLimit = 1;
    users->ReplaceUserTable(t);
    Apply();
    std::uint16_t left = 0;
    Login(u"c", u"bad");
    EXPECT_EQ(Login(u"c", u"bad", &left), R::WrongPassword);
    EXPECT_EQ(left, 1);
    Login(u"d", u"bad");
    Login(u"d", u"bad");
    ASSERT_EQ(Login(u"d", u"bad"), R::NowLockedAdmin);

    // The menu deletes position 1 and creates "e"; the table is committed.
    Replace([this](TUserTable& table) {
        vt::params::DeleteUserEntry(table, {}, 1);
        vt::params::AddUserEntry(table, {}, u"e", u"", 2, u"pe", &clock);
    });
    EXPECT_EQ(Ids(Table()), "a,c,d,e");
    EXPECT_EQ(Login(u"c", u"bad"), R::NowLocked);  // its third failure
    EXPECT_EQ(Login(u"e", u"bad", &left), R::WrongPassword);
    EXPECT_EQ(left, 2);  // a new account starts at 0
    Advance(599);
    EXPECT_EQ(Login(u"d", u"pd"), R::LockedAdmin);
    Advance(2);
    EXPECT_EQ(Login(u"d", u"pd"), R::Accepted);  // the lock ended 600 s after it began
}

TEST_F(UsersTest, AMenuLockedAdministratorStaysLockedWhenHeMovesOntoATimedLock) {
    TUserTable t{};
    Account(t, 0, u"a", u"", 1, u"pa");
    Account(t, 1, u"b", u"", 1, u"pb");
    Account(t, 2, u"c", u"", 0, u"pc");
    Account(t, 3, u"d", u"", 0, u"pd");
    t.locked[3] = 1;  // locked through the menu: no lock time
    t.adminLockLimit = 1;
    users->ReplaceUserTable(t);
    Apply();
    for (int i = 0; i < 3; ++i) Login(u"c", u"bad");
    Replace([](TUserTable& table) { vt::params::DeleteUserEntry(table, {}, 1); });
    Advance(601);
    EXPECT_EQ(Login(u"d", u"pd"), R::LockedAdmin);
    EXPECT_EQ(Login(u"c", u"pc"), R::Accepted);
}

TEST_F(UsersTest, ATableWithAGapComesBackCompactAndSorted) {
    TUserTable t{};
    Account(t, 0, u"zed", u"", 1, u"p");
    Account(t, 1, u"amy", u"", 1, u"p");
    Account(t, 5, u"kim", u"", 1, u"p");
    users->ReplaceUserTable(t);
    EXPECT_EQ(Ids(Table()), "amy,kim,zed");
    const TUserTable compact = Table();
    users->ReplaceUserTable(compact);
    const TUserTable again = Table();
    EXPECT_EQ(std::memcmp(&again, &compact, sizeof again), 0);
}

// ---- Lockout ------------------------------------------------------------------------------

TEST_F(UsersTest, AnAdministratorIsLockedForTenMinutes) {
    ThreeUsers(1, 0);
    std::uint16_t left = 0;
    EXPECT_EQ(Login(u"adm", u"bad", &left), R::WrongPassword);
    EXPECT_EQ(left, 2);
    EXPECT_EQ(Login(u"adm", u"bad", &left), R::WrongPassword);
    EXPECT_EQ(left, 1);
    const std::uint64_t lockedAt = Seconds();
    EXPECT_EQ(Login(u"adm", u"bad", &left), R::NowLockedAdmin);
    EXPECT_EQ(Block().LockUntil(0), static_cast<std::int64_t>(lockedAt + 600));
    EXPECT_EQ(Audit(),
              (Lines{"Access denied|adm|Admin", "Access denied|adm|Admin", "User temporarily blocked|adm|Admin"}));
    EXPECT_TRUE(users->IsUserLocked(0));

    ClearRecords();
    Advance(599);
    EXPECT_EQ(Login(u"adm", u"Admin1"), R::LockedAdmin);
    EXPECT_EQ(Audit(), (Lines{"Access denied|adm|Admin"}));
    Advance(2);
    EXPECT_EQ(Login(u"adm", u"Admin1"), R::Accepted);
    EXPECT_FALSE(users->IsUserLocked(0));
    EXPECT_EQ(Block().LockUntil(0), 0);
    EXPECT_EQ(Block().Failures(0), 0);
}

TEST_F(UsersTest, AUserIsLockedUntilAnAdministratorUnlocks) {
    ThreeUsers(0, 2);
    std::vector<std::uint16_t> attempts;
    for (int i = 0; i < 4; ++i) {
        std::uint16_t left = 0;
        EXPECT_EQ(Login(u"usr", u"bad", &left), R::WrongPassword);
        attempts.push_back(left);
    }
    EXPECT_EQ(attempts, (std::vector<std::uint16_t>{4, 3, 2, 1}));
    EXPECT_EQ(Login(u"usr", u"bad"), R::NowLocked);
    EXPECT_EQ(Audit().back(), "User has been blocked|usr|Plain User");
    EXPECT_EQ(Block().LockUntil(2), 0);
    Advance(3600);
    EXPECT_EQ(Login(u"usr", u"User1"), R::Locked);
    EXPECT_EQ(Audit().back(), "Access denied|usr|Plain User");
}

TEST_F(UsersTest, WithoutALimitFailuresAreCountedUpToTheTop) {
    ThreeUsers(0, 0);
    for (int i = 0; i < 3; ++i) {
        std::uint16_t left = 0;
        EXPECT_EQ(Login(u"usr", u"bad", &left), R::WrongPassword);
        EXPECT_EQ(left, 65535);
    }
    Block().SetFailures(2, 65534);
    Login(u"usr", u"bad");
    Login(u"usr", u"bad");
    EXPECT_EQ(Block().Failures(2), 65535);  // saturates, never wraps to 0
}

TEST_F(UsersTest, ALockedAccountsPasswordChangeIsRefusedBeforeTheOldPasswordIsCompared) {
    ThreeUsers(1, 1);
    std::uint16_t left = 0;
    Login(u"main", u"bad");
    Replace([](TUserTable& t) {
        t.locked[0] = 1;
        t.locked[1] = 1;
    });
    EXPECT_EQ(users->ChangePassword(u"main", u"bad", u"New1", u"New1", 0, &left), C::Locked);
    EXPECT_EQ(users->ChangePassword(u"adm", u"bad", u"New1", u"New1", 0, &left), C::LockedAdmin);
    Replace([](TUserTable& t) { t.locked[1] = 0; });
    EXPECT_EQ(Login(u"main", u"bad", &left), R::WrongPassword);
    EXPECT_EQ(left, 1);  // the refused change counted nothing
}

TEST_F(UsersTest, WrongOldPasswordsInChangesLockTheAccount) {
    ThreeUsers(1, 1);
    std::uint16_t left = 0;
    EXPECT_EQ(users->ChangePassword(u"main", u"bad", u"New12", u"New12", 0, &left), C::WrongOldPassword);
    EXPECT_EQ(left, 2);
    EXPECT_EQ(users->ChangePassword(u"main", u"bad", u"New12", u"New12", 0, &left), C::WrongOldPassword);
    EXPECT_EQ(users->ChangePassword(u"main", u"bad", u"New12", u"New12", 0, &left), C::WrongOldNowLocked);
    for (int i = 0; i < 3; ++i) users->ChangePassword(u"adm", u"bad", u"New12", u"New12", 0, &left);
    EXPECT_TRUE(users->IsUserIdLocked(u"adm"));
    EXPECT_EQ(Audit().back(), "User temporarily blocked|adm|Admin");
}

// ---- Expiry -------------------------------------------------------------------------------

TEST_F(UsersTest, ExpiryAndItsWarning) {
    ThreeUsers();
    const struct {
        std::uint32_t expiry;
        std::uint16_t mustChange;
        R result;
        std::uint16_t out;
        bool loggedIn;
    } rows[] = {
        {Today(), 0, R::Expired, 0, false},
        {Today() + 5, 0, R::ExpiresSoon, 5, true},
        {Today() + 6, 0, R::Accepted, 65535, true},
        {Today() + 400, 1, R::Expired, 0, false},
        {100, 0, R::Expired, 0, false},
    };
    for (const auto& row : rows) {
        Replace([&row](TUserTable& t) {
            t.expiry[1] = row.expiry;
            t.mustChange[1] = row.mustChange;
        });
        users->AutoLogout();
        std::uint16_t out = 1234;
        EXPECT_EQ(Login(u"main", u"Main1", &out), row.result) << row.expiry;
        EXPECT_EQ(out, row.out) << row.expiry;
        EXPECT_EQ(users->IsUserLoggedIn(), row.loggedIn) << row.expiry;
        if (row.result == R::Expired) {
            EXPECT_EQ(Table().mustChange[1], 1) << row.expiry;
        }
        char16_t name[21];
        EXPECT_EQ(users->CheckUserPassword(u"main", u"Main1", name), row.result) << row.expiry;
    }
}

// ---- Password rules and history -------------------------------------------------------------

TEST_F(UsersTest, RuleResultsMapToChangeResults) {
    ThreeUsers();
    Replace([](TUserTable& t) {
        t.adminMinLength = 8;
        t.userMinLength = 6;
        t.needCases = t.needDigit = t.needSpecial = 1;
    });
    const struct {
        const char16_t* id;
        const char16_t* fresh;
        C result;
    } rows[] = {
        {u"usr", u"Ab1!", C::TooShort},    {u"usr", u"Abcdefghi1!", C::TooLong}, {u"usr", u" Abc1!x", C::BlankAtEdge},
        {u"usr", u"abcdef1!", C::NoCases}, {u"usr", u"Abcdefg!", C::NoDigit},    {u"usr", u"Abcdef12", C::NoSpecial},
        {u"adm", u"Abc1!xy", C::TooShort}, {u"usr", u"Abc1!xy", C::Changed},
    };
    // Failures name the row, never the password.
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        EXPECT_EQ(users->CheckNewPassword(row.id, row.fresh), row.result) << "row " << i;
        const char16_t* old = std::u16string(row.id) == u"adm" ? u"Admin1" : u"User1";
        std::uint16_t left = 0;
        EXPECT_EQ(users->ChangePassword(row.id, old, row.fresh, row.fresh, 0, &left), row.result) << "row " << i;
    }
    std::uint16_t left = 0;
    EXPECT_EQ(users->ChangePassword(u"main", u"Main1", u"Abc1!xy", u"Abc1!xz", 0, &left), C::ConfirmationDiffers);
    EXPECT_EQ(users->CheckNewPassword(u"nobody", u"Abc1!xy"), C::UnknownUser);
}

TEST_F(UsersTest, HistoryDepthDecidesWhichPasswordsMayNotReturn) {
    ThreeUsers();
    const struct {
        std::uint16_t depth;
        const char16_t* fresh;
        C result;
    } rows[] = {
        {0, u"cur", C::Changed},     {1, u"cur", C::UsedBefore},  {1, u"old0", C::Changed},
        {2, u"old0", C::UsedBefore}, {2, u"old1", C::Changed},    {5, u"cur", C::UsedBefore},
        {5, u"old3", C::UsedBefore}, {5, u"old2", C::UsedBefore}, {9, u"old3", C::UsedBefore},
        {5, u"other", C::Changed},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        Replace([&row](TUserTable& t) {
            t.historyDepth = row.depth;
            t.userMinLength = 0;
            Put(t.password[2], u"cur");
            for (int k = 0; k < 4; ++k) Put(t.previous[2][k], u"old" + std::u16string(1, char16_t(u'0' + k)));
        });
        std::uint16_t left = 0;
        EXPECT_EQ(users->ChangePassword(u"usr", u"cur", row.fresh, row.fresh, 0, &left), row.result) << "row " << i;
    }
    // After the last change (depth 5) the old password is the most recent.
    const TUserTable t = Table();
    // Compared without printing them.
    EXPECT_TRUE(Narrow(t.password[2]) == "other");
    EXPECT_TRUE(Narrow(t.previous[2][0]) == "cur");
    EXPECT_TRUE(Narrow(t.previous[2][1]) == "old0");
    EXPECT_TRUE(Narrow(t.previous[2][3]) == "old2");
    EXPECT_EQ(t.expiry[2], Today() + 3650);
    EXPECT_EQ(Audit().back(), "Password changed|usr|Plain User");
    EXPECT_EQ(config.savedUsers.size(), 4u);  // each successful change saved the table
}

// ---- Audit --------------------------------------------------------------------------------

TEST_F(UsersTest, LoginsInTurnWriteLoggedOffThenLoggedOn) {
    ThreeUsers();
    Login(u"adm", u"Admin1");
    Login(u"main", u"Main1");
    EXPECT_EQ(Audit(), (Lines{"Logged on|adm|Admin", "Logged off|adm|Admin", "Logged on|main|Main User"}));
    ClearRecords();
    Login(u"main", u"Main1");
    EXPECT_EQ(Audit(), (Lines{"Logged on|main|Main User"}));
    ClearRecords();
    std::uint16_t left = 0;
    users->ChangePassword(u"usr", u"User1", u"User2", u"User2", 0, &left);
    users->AutoLogout();
    EXPECT_EQ(Audit(), (Lines{"Password changed|usr|Plain User", "Automatically logged off|main|Main User"}));
}

TEST_F(UsersTest, AuditTextsFollowTheLogLanguage) {
    ThreeUsers();
    format[1] = 0;
    Login(u"adm", u"Admin1");
    format[1] = 2;
    Login(u"usr", u"bad");
    EXPECT_EQ(Audit(), (Lines{"Angemeldet|adm|Admin", "Access denied|usr|Plain User"}));
}

// ---- Login and logout with the neighbours ---------------------------------------------------

TEST_F(UsersTest, LoginAndLogoutTellMemoryEventLogAndHeader) {
    ThreeUsers();
    ASSERT_EQ(Login(u"adm", u"Admin1"), R::Accepted);
    EXPECT_EQ(UsersChangedCount(), 1u);
    EXPECT_EQ(graphic.calls.Calls(), (Lines{"ShowLoggedInUser(adm,Admin)"}));
    PostEvent(0.0, 0, 3, u"Something", nullptr, nullptr, 0, nullptr, 0);
    EXPECT_EQ(LastEventUser(), "adm");

    std::uint16_t left = 0;
    ASSERT_EQ(users->LogoutWithPassword(u"adm", u"Admin1", &left), R::Accepted);
    EXPECT_EQ(UsersChangedCount(), 2u);
    EXPECT_EQ(graphic.calls.Calls(), (Lines{"ShowLoggedInUser(adm,Admin)", "ClearLoggedInUser"}));
    PostEvent(0.0, 0, 3, u"Something", nullptr, nullptr, 0, nullptr, 0);
    EXPECT_EQ(LastEventUser(), "");
    EXPECT_EQ(Audit().back(), "Logged off|adm|Admin");
    EXPECT_EQ(users->LogoutWithPassword(u"adm", u"bad", &left), R::WrongPassword);
}

TEST_F(UsersTest, CheckingAPasswordChangesNothing) {
    ThreeUsers(0, 1);
    char16_t name[21] = {};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(users->CheckUserPassword(u"usr", u"bad", name), R::WrongPassword);
    EXPECT_EQ(Narrow(name), "Plain User");
    EXPECT_TRUE(Audit().empty());
    EXPECT_EQ(users->CheckUserPassword(u"usr", u"User1", name), R::Accepted);
    EXPECT_FALSE(users->IsUserLoggedIn());
    std::uint16_t left = 0;
    EXPECT_EQ(Login(u"usr", u"bad", &left), R::WrongPassword);
    EXPECT_EQ(left, 2);
}

// ---- Acknowledgement ----------------------------------------------------------------------

TEST_F(UsersTest, AcknowledgementLoginKeepsOrChangesTheUserByMode) {
    ThreeUsers();
    Replace([](TUserTable& t) {
        t.messageLogin = 1;
        t.expiry[1] = 100;
    });
    Login(u"adm", u"Admin1");
    std::uint16_t left = 0;
    EXPECT_EQ(users->LoginUser(u"main", u"Main1", &left), R::Accepted);  // expired, yet accepted
    EXPECT_EQ(users->GetCurrentUserId(), u"adm");
    Replace([](TUserTable& t) { t.messageLogin = 2; });
    EXPECT_EQ(users->LoginUser(u"main", u"Main1", &left), R::Accepted);
    EXPECT_EQ(users->GetCurrentUserId(), u"main");
    EXPECT_EQ(users->LoginUser(u"nobody", u"x", &left), R::UnknownUser);
}

TEST_F(UsersTest, AnAcknowledgementDoesNotEndATemporaryLock) {
    ThreeUsers(1, 0);
    for (int i = 0; i < 3; ++i) Login(u"adm", u"bad");
    Advance(601);
    std::uint16_t left = 0;
    EXPECT_EQ(users->LoginUser(u"adm", u"Admin1", &left), R::LockedAdmin);
    EXPECT_EQ(Audit().back(), "Access denied|adm|Admin");
    EXPECT_EQ(Login(u"adm", u"Admin1"), R::Accepted);
    EXPECT_EQ(users->LoginUser(u"adm", u"Admin1", &left), R::Accepted);
}

// ---- Settings, revalidation and answers ------------------------------------------------------

TEST_F(UsersTest, ApplyingSettingsSortsCompletesExpiriesAndReannounces) {
    ThreeUsers();
    TUserTable* live = users->GetUserTable();  // the storage manager's load writes here
    std::swap(live->id[0], live->id[2]);
    std::swap(live->name[0], live->name[2]);
    std::swap(live->password[0], live->password[2]);
    std::swap(live->level[0], live->level[2]);
    live->mustChange[1] = 1;
    live->expiry[1] = 0;
    live->expiry[0] = 0;
    Apply();
    const TUserTable t = Table();
    EXPECT_EQ(Ids(t), "adm,main,usr");
    EXPECT_EQ(t.expiry[1], 0u);  // must change: left unset
    EXPECT_EQ(t.expiry[49], Today() + 3650);
    EXPECT_NE(t.expiry[0], 0u);

    Login(u"adm", u"Admin1");
    SetEventUser(nullptr, nullptr);
    ClearRecords();
    Apply();
    EXPECT_TRUE(Audit().empty());
    PostEvent(0.0, 0, 3, u"x", nullptr, nullptr, 0, nullptr, 0);
    EXPECT_EQ(LastEventUser(), "adm");
    ClearRecords();
    Apply(false);
    EXPECT_EQ(Audit(), (Lines{"Logged off|adm|Admin"}));
    ClearRecords();
    Apply(false);
    EXPECT_TRUE(Audit().empty());
}

TEST_F(UsersTest, DeletingTheLoggedInUserLogsHimOutAutomatically) {
    ThreeUsers();
    Login(u"main", u"Main1");
    Replace([](TUserTable& t) { vt::params::DeleteUserEntry(t, {}, 1); });
    users->RevalidateUsers();
    EXPECT_EQ(Audit().back(), "Automatically logged off|main|Main User");
    EXPECT_FALSE(users->IsUserLoggedIn());
}

TEST_F(UsersTest, AutomaticLogoutSeconds) {
    ThreeUsers();
    const std::uint32_t expected[] = {0, 60, 120, 180, 300, 600, 0, 0};
    for (std::uint16_t choice = 0; choice < 8; ++choice) {
        Replace([choice](TUserTable& t) { t.autoLogout = choice; });
        EXPECT_EQ(users->GetAutoLogoutSeconds(), expected[choice]) << choice;
    }
    Replace([](TUserTable& t) { t.autoLogout = 1; });
    Apply(false);
    EXPECT_EQ(users->GetAutoLogoutSeconds(), 0u);
    Apply(true, true);
    EXPECT_EQ(users->GetAutoLogoutSeconds(), 0u);
}

TEST_F(UsersTest, RightsByLevelWithTheDefaultRights) {
    vt::params::ModuleStorage<sizeof(TUserTable), 1024> storage;
    const vt::params::ModuleDesc& module = vt::params::UserManagementModule();
    vt::params::ValueRecord record(module, std::span<std::byte>(storage.values),
                                   std::span<std::uint8_t>(storage.changed, module.changedSize));
    ASSERT_TRUE(vt::params::LoadUserManagementDefaults(record));
    TUserTable t;
    std::memcpy(&t, storage.values, sizeof t);
    Account(t, 0, u"adm", u"", 0, u"a");
    Account(t, 1, u"main", u"", 1, u"m");
    Account(t, 2, u"odd", u"", 4, u"o");
    Account(t, 3, u"two", u"", 2, u"t");
    users->ReplaceUserTable(t);
    Apply();
    for (std::uint16_t right = 0; right < 6; ++right) {
        EXPECT_TRUE(users->UserHasRight(0, right)) << right;
        EXPECT_EQ(users->UserHasRight(1, right), right != 0) << right;
        EXPECT_FALSE(users->UserHasRight(2, right)) << right;
        EXPECT_FALSE(users->UserHasRight(3, right)) << right;
    }
    EXPECT_FALSE(users->UserHasRight(0, 6));
    EXPECT_FALSE(users->UserHasRight(1, 6));
    EXPECT_FALSE(users->CurrentUserHasRight(1));
    Login(u"main", u"m");
    EXPECT_TRUE(users->CurrentUserHasRight(1));
    EXPECT_FALSE(users->CurrentUserHasRight(0));
    EXPECT_FALSE(users->IsAdministratorLoggedIn());
    Login(u"adm", u"a");
    EXPECT_TRUE(users->IsAdministratorLoggedIn());
    EXPECT_EQ(users->CountAdministrators(), 1);
    EXPECT_EQ(users->CountUsers(), 4);
}

TEST_F(UsersTest, AnswersCopyTextsAndKnowNoPositionBeyondTheTable) {
    ThreeUsers();
    EXPECT_EQ(users->GetUserIdAt(1), u"main");
    EXPECT_EQ(users->GetUserNameAt(1), u"Main User");
    EXPECT_EQ(users->GetUserName(u"usr"), u"Plain User");
    EXPECT_TRUE(users->GetPassword(u"usr") == u"User1");
    EXPECT_EQ(users->GetUserIdAt(50), u"");
    EXPECT_EQ(users->GetUserNameAt(3), u"");
    EXPECT_FALSE(users->IsUserLocked(50));
    EXPECT_FALSE(users->IsUserIndexUsed(60));
    EXPECT_FALSE(users->UserHasRight(50, 1));
    EXPECT_EQ(users->IsUnknownUser(u"main"), 0);
    EXPECT_EQ(users->IsUnknownUser(u"nobody"), 1);
    char16_t id[9] = {u'x'};
    char16_t name[21] = {u'x'};
    std::uint16_t level = 9;
    EXPECT_FALSE(users->GetCurrentUser(id, name, &level));
    EXPECT_EQ(id[0] + name[0] + level, 0);
    Login(u"main", u"Main1");
    EXPECT_TRUE(users->GetCurrentUser(id, name, &level));
    EXPECT_EQ(Narrow(id) + "/" + Narrow(name) + "/" + std::to_string(level), "main/Main User/1");
}

// ---- External mode and bad input ------------------------------------------------------------

TEST_F(UsersTest, ExternalModeHasNoClient) {
    ThreeUsers();
    Apply(true, true);
    std::uint16_t left = 7;
    EXPECT_EQ(Login(u"adm", u"Admin1", &left), R::ServerUnreachable);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(users->LogoutWithPassword(u"adm", u"Admin1", &left), R::ServerUnreachable);
    EXPECT_EQ(users->ChangePassword(u"adm", u"Admin1", u"x", u"x", 0, &left), C::UnknownUser);
    EXPECT_EQ(users->IsUnknownUser(u"adm"), 1);
    EXPECT_EQ(users->GetUserIdAt(0), u"");
    EXPECT_TRUE(users->GetPassword(u"adm").empty());
}

TEST_F(UsersTest, UnknownEmptyAndOverlongInputFindsNothingAndCountsNothing) {
    ThreeUsers(1, 1);
    std::uint16_t left = 9;
    for (const char16_t* id : {static_cast<const char16_t*>(nullptr), u"", u"nobody", u"Adm", u"usr "})
        EXPECT_EQ(Login(id, u"x", &left), R::UnknownUser);
    TUserTable t = Table();
    Put(t.id[3], u"eightchr");
    Put(t.password[3], u"TenLetters");
    t.level[3] = 2;
    users->ReplaceUserTable(t);
    EXPECT_EQ(Login(u"eightchrX", u"TenLetters"), R::UnknownUser);           // never cut to 8 characters
    EXPECT_EQ(Login(u"eightchr", u"TenLettersX", &left), R::WrongPassword);  // never cut to 10
    EXPECT_EQ(left, 2);
    EXPECT_EQ(Audit(), (Lines{"Access denied|eightchr|"}));
    EXPECT_EQ(Login(u"eightchr", u"TenLetters"), R::Accepted);
    // The 8-bit forms widen the whole text: nothing is cut to fit either.
    EXPECT_EQ(users->LoginWithCharStrings("eightchrX", "TenLetters", &left), R::UnknownUser);
    EXPECT_EQ(users->LoginWithCharStrings("eightchr", "TenLettersX", &left), R::WrongPassword);
    EXPECT_EQ(users->LoginWithCharStrings(nullptr, "TenLetters", &left), R::UnknownUser);
    EXPECT_EQ(users->LogoutWithCharStrings("eightchr", "TenLetters", &left), R::Accepted);
    EXPECT_EQ(users->LoginWithCharStrings("eightchr", "TenLetters", &left), R::Accepted);
}

TEST_F(UsersTest, WithoutAClockNothingCrashesAndNoExpiryIsSet) {
    users->StoreItsIClock(nullptr);
    ThreeUsers(1, 0);
    EXPECT_EQ(Table().expiry[0], 0u);
    EXPECT_EQ(Login(u"adm", u"Admin1"), R::Accepted);
    for (int i = 0; i < 2; ++i) Login(u"usr", u"bad");
    for (int i = 0; i < 2; ++i) Login(u"adm", u"bad");
    EXPECT_EQ(Login(u"adm", u"bad"), R::NowLockedAdmin);
    EXPECT_EQ(Block().LockUntil(0), 0);
    std::uint16_t left = 0;
    EXPECT_EQ(users->ChangePassword(u"usr", u"User1", u"User2", u"User2", 0, &left), C::Changed);
    EXPECT_EQ(Table().expiry[2], 0u);
    EXPECT_EQ(Login(u"usr", u"User2"), R::Accepted);
}

}  // namespace
