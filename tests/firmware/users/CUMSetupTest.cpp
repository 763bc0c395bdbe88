// The user-management setup over a real user management: loading the staging
// table, accepting it as a whole sorted table, leaving without accepting, and
// the answers to the service interface.
#include <gtest/gtest.h>

#include <string>

#include "UsersFixture.hpp"
#include "firmware/comm/CCmdInterpreter.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/UserTableOps.hpp"
#include "firmware/users/CUMSetup.hpp"
#include "support/FakeMainSysMgr.hpp"
#include "support/FakeSetup.hpp"

namespace usertest {
namespace {

// Each case drives a CUMSetup wired to the fixture's user management and compares two tables: the
// shared staging table that the menu edits, and the live one read back through Table(). OpenMenu
// and BeginEdit fill the staging table, ApplySetup carries it over to the live table, and
// ExitToParent leaves the live table as it was. The fakes record saves and events, which show
// whether a commit took place. Direct writes to the staging table hold LockSetup in an inner
// block, so the lock is free again before the setup or the user management is called.
class UMSetupTest : public UsersFixture {
protected:
    UMSetupTest() {
        setup.StoreItsIConfigData(&config);
        setup.SetGraphicSysMgr(&graphic);
        setup.SetMainSysMgr(&main);
        setup.SetUserManagement(users.get());
        ThreeUsers();
        // Whatever ThreeUsers left in the records is dropped here, because later checks compare
        // them exactly, for example one saved table or a single graphic event.
        config.savedUsers.clear();
        graphic.ClearReceived();
    }
    TUserTable& Staging() { return vt::params::StagingUserTable(); }
    std::u16string StagedId(std::uint16_t p) { return Staging().id[p]; }

    FakeMainSysMgr main;
    CUMSetup setup;
};

TEST_F(UMSetupTest, OpeningLoadsTheLiveTableAndClearsTheFlags) {
    {
        // Everything that opening has to reset is made dirty first; on clear flags and a fresh
        // table the checks below would pass even if OpenMenu did nothing.
        auto lock = vt::params::LockSetup();
        vt::params::SetDateTimeChanged(true);
        vt::params::SetAnalysisResetDone(true);
        vt::params::StagingChangedBytes()[7] = 1;
        Staging().id[0][0] = u'x';
    }
    EXPECT_EQ(setup.GetMenuState(), 0);
    setup.OpenMenu();
    EXPECT_EQ(setup.GetMenuState(), 2);
    EXPECT_EQ(StagedId(0), u"adm");
    EXPECT_EQ(StagedId(2), u"usr");
    EXPECT_FALSE(vt::params::IsDateTimeChanged());
    EXPECT_FALSE(vt::params::IsAnalysisResetDone());
    for (std::uint8_t b : vt::params::StagingChangedBytes()) ASSERT_EQ(b, 0);
    // While the menu is open it owns the staging table, so a remote edit is turned away with "D"
    // and cannot reload the table under the device user.
    EXPECT_STREQ(setup.BeginRemoteEdit(0, true), "D");
}

TEST_F(UMSetupTest, ParametersByNameWorkOnTheStagingTableUnlessTheMenuIsOpen) {
    setup.BeginEdit();
    std::string text;
    const std::string live = std::to_string(Staging().adminMinLength);
    ASSERT_EQ(setup.GetParameterText("UM_ADM_PW", "0", text), '0');
    EXPECT_EQ(text, live);
    EXPECT_EQ(setup.SetParameterText("UM_ADM_PW", "0", "8"), '0');
    EXPECT_EQ(Staging().adminMinLength, 8);
    ASSERT_EQ(setup.GetParameterText("UM_ADM_PW", "0", text), '0');
    EXPECT_EQ(text, "8");
    // A refused value gives 'B', while a bad index gives '3', the same code as an unknown name.
    // None of these calls may change the table, so the 8 set before is still there at the end.
    EXPECT_EQ(setup.SetParameterText("UM_ADM_PW", "0", "99"), 'B');
    EXPECT_EQ(setup.SetParameterText("UM_ADM_PW", "1", "6"), '3');
    EXPECT_EQ(setup.GetParameterText("NO_SUCH", "0", text), '3');
    EXPECT_EQ(Staging().adminMinLength, 8);

    setup.OpenMenu();
    // With the menu open only writing is refused; reading still works and shows the freshly loaded
    // live value, not the 8 from the remote edit.
    EXPECT_EQ(setup.SetParameterText("UM_ADM_PW", "0", "6"), 'D');
    ASSERT_EQ(setup.GetParameterText("UM_ADM_PW", "0", text), '0');
    EXPECT_EQ(text, live);  // opening loaded the live table again
}

TEST_F(UMSetupTest, WithoutUserManagementTheDefaultsAreEdited) {
    setup.SetUserManagement(nullptr);
    setup.BeginEdit();
    // There is no live table to copy, so the empty first id and the minimum length of 5 come from
    // the defaults. Accepting still answers "0" but neither saves nor announces anything.
    EXPECT_EQ(Staging().id[0][0], u'\0');
    EXPECT_EQ(Staging().adminMinLength, 5);
    EXPECT_STREQ(setup.ApplySetup(), "0");
    EXPECT_TRUE(config.savedUsers.empty());
    EXPECT_EQ(main.ReceivedCount(), 0u);
}

TEST_F(UMSetupTest, AcceptingCommitsTheSortedTableSavesAndAnnounces) {
    setup.OpenMenu();
    {
        auto lock = vt::params::LockSetup();
        // An uploaded, unsorted staging table: no account was created in the menu.
        std::u16string_view id = u"aaa";
        // The copy writes no terminator, so the text ends only because the unused entry 3 holds
        // zeros. Behind adm, main and usr the new id is out of order; the commit must move aaa to
        // position 0 and adm to position 1.
        std::copy(id.begin(), id.end(), Staging().id[3]);
        std::u16string_view name = u"First";
        std::copy(name.begin(), name.end(), Staging().name[3]);
        Staging().level[3] = 2;
    }
    EXPECT_STREQ(setup.ApplySetup(), "0");
    EXPECT_EQ(setup.GetMenuState(), 0);
    const TUserTable live = Table();
    EXPECT_EQ(std::u16string(live.id[0]), u"aaa");
    EXPECT_EQ(std::u16string(live.id[1]), u"adm");
    ASSERT_EQ(config.savedUsers.size(), 1u);
    EXPECT_EQ(std::u16string(config.savedUsers[0].id[0]), u"aaa");
    EXPECT_EQ(config.calls.Count("SaveUsers(1)"), 1u);
    EXPECT_EQ(main.ReceivedIds(), std::vector<std::int16_t>{evUsersChanged::kId});
    EXPECT_EQ(graphic.ReceivedIds(), std::vector<std::int16_t>{evReturnToLastVisualisation::kId});
}

TEST_F(UMSetupTest, LeavingWithoutAcceptingKeepsTheLiveTable) {
    setup.OpenMenu();
    {
        auto lock = vt::params::LockSetup();
        vt::params::DeleteUserEntry(Staging(), vt::params::StagingChangedBytes(), 0);
    }
    EXPECT_EQ(setup.ExitMessage(), 270);  // no administrator left
    setup.ExitToParent();
    EXPECT_EQ(setup.GetMenuState(), 0);
    EXPECT_EQ(std::u16string(Table().id[0]), u"adm");
    EXPECT_TRUE(config.savedUsers.empty());
    EXPECT_EQ(graphic.ReceivedIds(), std::vector<std::int16_t>{evReturnToLastVisualisation::kId});
    // Beginning a remote edit after the menu is left loads the live table again, so the
    // administrator deleted from the staging table is back at position 0.
    EXPECT_STREQ(setup.BeginRemoteEdit(0, false), "0");
    EXPECT_EQ(StagedId(0), u"adm");
}

// A login or a password change while the menu is open never touches the
// administrator's unsaved edits.
TEST_F(UMSetupTest, DeviceSideSavesLeaveTheStagingTableAlone) {
    setup.OpenMenu();
    {
        auto lock = vt::params::LockSetup();
        // Position 1 is main, the same account that logs in and changes its password below. If
        // either step copied the live table into the staging table, this letter would be
        // overwritten.
        Staging().name[1][0] = u'Q';
    }
    Login(u"main", u"Main1");
    std::uint16_t attempts = 0;
    users->ChangePassword(u"main", u"Main1", u"Main2", u"Main2", 0, &attempts);
    auto lock = vt::params::LockSetup();
    EXPECT_EQ(Staging().name[1][0], u'Q');
}

// PC software's user-table upload stages its table where the device's user
// administration edits: while that is open, every upload step is refused, and
// opening it ends the upload begun before, whose "PW4" then commits nothing
// that the device user left in the staging table.
TEST_F(UMSetupTest, AnUploadWaitsForTheUserAdministrationAndEndsWhenItOpens) {
    FakeSetup deviceSetup;
    CCmdInterpreter interpreter(nullptr);
    interpreter.itsIUserManagement.Store(users.get());
    interpreter.AddItsISetup(&deviceSetup);
    interpreter.AddItsISetup(&setup);
    const auto ask = [&](const std::string& request) {
        char answer[AnswerWriter::kBufferSize];
        const std::uint16_t n = interpreter.Dispatch(request.c_str(), request.size(), answer, sizeof answer);
        return std::string(answer, n);
    };
    ASSERT_EQ(Login(u"adm", u"Admin1"), TLoginResult::Accepted);
    const std::vector<std::string> upload = {"SLPW12", "SLPW25;0;0;4;0;0;0;0;0;5;0;2;62;1;0",
                                             "SLPW30;adm;Admin;0;Admin1;0;0;0;;;;",
                                             "SLPW31;pc;PC User;2;Pc1;0;0;0;;;;"};
    for (const std::string& step : upload) ASSERT_EQ(ask(step), "0") << step;
    setup.OpenMenu();
    for (const std::string& step : {upload[0], upload[1], upload[3], std::string("SLPW4")})
        EXPECT_EQ(ask(step), "9") << step << " while the user administration is open";
    setup.ExitToParent();
    // Leaving the menu does not revive the upload: the commit step alone is refused, and the live
    // table keeps its three accounts. Only the full sequence from the first step on works again,
    // and it replaces the whole table, so main and usr are gone afterwards.
    EXPECT_EQ(ask("SLPW4"), "9") << "the upload ended as the user administration opened";
    EXPECT_EQ(Ids(Table()), "adm,main,usr");

    for (const std::string& step : upload) EXPECT_EQ(ask(step), "0") << step;
    EXPECT_EQ(ask("SLPW4"), "0");
    EXPECT_EQ(Ids(Table()), "adm,pc");
    interpreter.itsISetup.CleanUp();
    interpreter.itsIUserManagement.Store(nullptr);
}

}  // namespace
}  // namespace usertest
