// The user management called from several threads at once: logins, logouts
// and password changes beside the settings, revalidation, event posting, a
// handler under the setup lock and a header drawn under a GUI-like lock.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "firmware/core/Posting.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/UserTableOps.hpp"
#include "firmware/users/UsersFixture.hpp"

namespace {

using R = TLoginResult;

// Several threads work on one user management, and after they are joined the last recorded header
// call is compared with the user who is then logged in. Threads with a fixed number of rounds
// decide how long a test runs; those that loop on a stop flag add load beside them. The
// interleaving differs from run to run, so the checks name only results that hold in any order. A
// deadlock shows up as a test that never ends.
class UsersConcurrencyTest : public usertest::UsersFixture {
protected:
    // The number must stay even: round 0 changes the password of usr from User1 to User2 and round
    // 199 changes it back, which the final password check relies on.
    static constexpr int kRounds = 200;

    // The header must end showing whoever is logged in at the end.
    void ExpectHeaderMatchesCurrentUser() {
        const auto calls = graphic.calls.Calls();
        ASSERT_FALSE(calls.empty());
        char16_t id[9];
        char16_t name[21];
        std::uint16_t level = 0;
        const bool loggedIn = users->GetCurrentUser(id, name, &level);
        // Only the last call counts. If one thread's ClearLoggedInUser were recorded after another
        // thread's newer login, the header would be stale and this comparison would fail.
        EXPECT_EQ(calls.back(),
                  loggedIn ? "ShowLoggedInUser(" + Narrow(id) + "," + Narrow(name) + ")" : "ClearLoggedInUser");
    }
};

TEST_F(UsersConcurrencyTest, LoginsChangesSettingsAndPostingRunTogether) {
    ThreeUsers();
    std::atomic<bool> stop{false};
    std::thread admin([&] {
        std::uint16_t left = 0;
        for (int i = 0; i < kRounds; ++i) {
            Login(u"adm", u"Admin1");
            users->LogoutWithPassword(u"adm", u"Admin1", &left);
        }
    });
    std::thread mainUser([&] {
        std::uint16_t left = 0;
        for (int i = 0; i < kRounds; ++i) {
            Login(u"main", u"Main1");
            const bool even = i % 2 == 0;
            users->ChangePassword(u"usr", even ? u"User1" : u"User2", even ? u"User2" : u"User1",
                                  even ? u"User2" : u"User1", 0, &left);
        }
    });
    std::thread settings([&] {
        const TUserSettings active{1, 0, 0, 1020};
        while (!stop) {
            users->ApplySettings(&active);
            users->RevalidateUsers();
        }
    });
    std::thread poster([&] {
        while (!stop) PostEvent(0.0, 0, 3, u"Tick", nullptr, nullptr, 0, nullptr, 0);
    });
    // The threads with fixed rounds are joined before the flag is set, so the load lasts as long
    // as they do; joining settings or poster first would wait forever.
    admin.join();
    mainUser.join();
    stop = true;
    settings.join();
    poster.join();
    ExpectHeaderMatchesCurrentUser();
    EXPECT_TRUE(users->GetPassword(u"usr") == u"User1");  // compared, never printed
}

TEST_F(UsersConcurrencyTest, AHandlerUnderTheSetupLockReadsWhileAServiceLoginRuns) {
    ThreeUsers();
    std::atomic<bool> stop{false};
    std::thread handler([&] {
        while (!stop) {
            // The reads below run with the setup lock held. If a login waited for this lock while
            // holding one that the reads need, both threads would hang.
            auto lock = vt::params::LockSetup();
            const std::u16string current = users->GetCurrentUserId();
            EXPECT_TRUE(current.empty() || current == u"adm" || current == u"main");
            for (std::uint16_t i = 0; i < 3; ++i) {
                EXPECT_FALSE(users->GetUserIdAt(i).empty());
                EXPECT_FALSE(users->GetUserNameAt(i).empty());
            }
            const vt::params::UserAccessFlags flags = vt::params::RefreshUserAccessFlags(users.get());
            EXPECT_TRUE(flags.active);
        }
    });
    std::thread service([&] {
        std::uint16_t left = 0;
        const TUserSettings active{1, 0, 0, 1020};
        for (int i = 0; i < kRounds; ++i) {
            users->LoginWithPassword(i % 2 ? u"adm" : u"main", i % 2 ? u"Admin1" : u"Main1", &left);
            // Applying the same active settings again must not switch the administration off even
            // for a moment, since the handler expects the active flag in every pass.
            users->ApplySettings(&active);
        }
    });
    service.join();
    stop = true;
    handler.join();
    ExpectHeaderMatchesCurrentUser();
}

TEST_F(UsersConcurrencyTest, AHeaderDrawnUnderTheGuiLockNeverDeadlocks) {
    ThreeUsers();
    // It has to be recursive: the dialog thread already holds it when its login draws the header,
    // and the callback then locks it a second time on the same thread.
    std::recursive_mutex guiLock;
    // The header is drawn under the GUI lock and asks the user management again.
    graphic.onHeader = [&] {
        std::lock_guard<std::recursive_mutex> hold(guiLock);
        (void)users->GetCurrentUserId();
    };
    std::thread dialog([&] {
        std::uint16_t left = 0;
        for (int i = 0; i < kRounds; ++i) {
            std::lock_guard<std::recursive_mutex> hold(guiLock);
            users->LoginWithPassword(u"main", u"Main1", &left);
            users->AutoLogout();
        }
    });
    std::thread service([&] {
        std::uint16_t left = 0;
        // This thread meets the locks in the opposite order to the dialog, entering the user
        // management first and the GUI lock only in the header callback. The two would block each
        // other if the header were drawn with a user management lock still held.
        for (int i = 0; i < kRounds; ++i) {
            users->LoginWithPassword(u"adm", u"Admin1", &left);
            users->LogoutWithPassword(u"adm", u"Admin1", &left);
        }
    });
    dialog.join();
    service.join();
    ExpectHeaderMatchesCurrentUser();
}

}  // namespace
