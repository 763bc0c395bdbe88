// The user management's text interface as PC software reaches it: "SL"
// requests through the service command interpreter against the real user
// management.

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "firmware/comm/CCmdInterpreter.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/users/UsersFixture.hpp"
#include "support/FakeSetup.hpp"

namespace usertest {
namespace {

class RemoteInterfaceTest : public UsersFixture {
protected:
    RemoteInterfaceTest() : interpreter(nullptr) { interpreter.itsIUserManagement.Store(users.get()); }
    ~RemoteInterfaceTest() override { interpreter.itsIUserManagement.Store(nullptr); }

    std::string Ask(const std::string& request) {
        char answer[AnswerWriter::kBufferSize];
        const std::uint16_t n = interpreter.Dispatch(request.c_str(), request.size(), answer, sizeof answer);
        return std::string(answer, n);
    }

    // The default policy and rights of the parameter model.
    static TUserTable Defaults() {
        const vt::params::SetupLock setup = vt::params::LockSetup();
        vt::params::ValueRecord& record = vt::params::StateOf(vt::params::UserManagementModule())->record;
        vt::params::LoadUserManagementDefaults(record);
        TUserTable t;
        std::memcpy(&t, record.Bytes().data(), sizeof t);
        return t;
    }

    // Two administrators, a level-2 account with "Change setup" and a level-3
    // account without, on the default policy; active.
    void Accounts() {
        TUserTable t = Defaults();
        Account(t, 0, u"adm1", u"First Admin", 0, u"Admin1");
        Account(t, 1, u"adm2", u"Second Admin", 0, u"Admin2");
        Account(t, 2, u"lab", u"Lab User", 2, u"Lab1");
        Account(t, 3, u"view", u"Viewer", 3, u"View1");
        t.rights[0][1] = 1;
        users->ReplaceUserTable(t);
        Apply();
        ClearRecords();
    }

    CCmdInterpreter interpreter;
};

TEST_F(RemoteInterfaceTest, AnswersOfTheSimpleSubCommands) {
    Accounts();
    struct Case {
        const char* request;
        const char* answer;
    };
    const Case cases[] = {
        {"SLV", "0V1"},
        {"SLMAX", "050"},
        {"SLC", "1"},
        {"SLR", "04"},
        {"SLR1", "0adm2;Second Admin"},
        {"SLR49", "0;"},
        {"SLR50", "7"},
        {"SLRx", "7"},
        {"SLR-1", "7"},
        {"SLX1", "0"},
        {"SLX", "01"},
        {"SLX0", "0"},
        {"SLX", "00"},
        {"SL", "9"},
        {"SLZ", "9"},
        {"SLS", "7"},
        {"SLS1", "7"},
        {"SLS2;0", "7"},
        {"SLS0;50", "7"},
        {"SLS1;nobody", "7"},
        {"SLS0;2", "020000000"},
        {"SLPW1", "9"},
        {"SLPW10", "9"},
        {"SLPW1x", "9"},
        {"SLPW151", "9"},
        {"SLPW11;2", "7"},
        {"SLPW2", "7"},
        {"SLPW3", "7"},
    };
    for (const Case& c : cases) EXPECT_EQ(Ask(c.request), c.answer) << c.request;
}

TEST_F(RemoteInterfaceTest, InactiveAndExternalStates) {
    Accounts();
    Apply(false, false);
    for (const char* request : {"SLC", "SLIadm1;Admin1", "SLOadm1;Admin1", "SLR", "SLS0;0", "SLX", "SLPR0", "SLPR1",
                                "SLPR2", "SLPR3", "SLPR4"})
        EXPECT_EQ(Ask(request), "D") << request;
    EXPECT_EQ(Ask("SLMAX"), "050");
    EXPECT_EQ(Ask("SLV"), "0V1");
    EXPECT_EQ(Ask("SLPW0adm1;Admin1"), "0");
    EXPECT_EQ(users->GetLoginStamp().size(), 10u);

    Apply(true, true);
    EXPECT_EQ(Ask("SLMAX"), "G");
    EXPECT_EQ(Ask("SLPR0"), "9");
    EXPECT_EQ(Ask("SLR"), "G");

    Apply(false, true);
    EXPECT_EQ(Ask("SLPW0adm1;Admin1"), "9");
    EXPECT_EQ(Ask("SLPW11"), "9");
    EXPECT_EQ(Ask("SLPW4"), "G");
    EXPECT_TRUE(users->GetLoginStamp().empty());

    interpreter.itsIUserManagement.Store(nullptr);
    for (const char* request : {"SLV", "SLMAX", "SLC", "SLPW11"}) EXPECT_EQ(Ask(request), "9") << request;
}

TEST_F(RemoteInterfaceTest, LoginResults) {
    ThreeUsers(0, 1);
    EXPECT_EQ(Ask("SLIghost;x"), "A");
    EXPECT_EQ(Ask("SLIusr;bad"), "B2");
    EXPECT_EQ(Ask("SLIusr;bad"), "B1");
    EXPECT_EQ(Ask("SLIusr;bad"), "C");
    EXPECT_EQ(Ask("SLIusr;User1"), "F");
    EXPECT_EQ(Ask("SLIadm;wrong"), "B");  // no limit for administrators: nothing follows
    EXPECT_EQ(Ask("SLIadm;Admin1"), "0");
    EXPECT_EQ(Ask("SLC"), "0adm;Admin");
    EXPECT_EQ(Ask("SLOadm;Admin1"), "0");
    EXPECT_EQ(Ask("SLC"), "1");
}

TEST_F(RemoteInterfaceTest, ListingsPolicyAndFlags) {
    Accounts();
    EXPECT_EQ(Ask("SLPR0"), "1adm1;First Admin");
    EXPECT_EQ(Ask("SLPR1"), "0adm2;Second Admin");
    EXPECT_EQ(Ask("SLPR1"), "D");
    EXPECT_EQ(Ask("SLPR01"), "1adm1;First Admin");
    EXPECT_EQ(Ask("SLPR1"), "1adm2;Second Admin");
    EXPECT_EQ(Ask("SLPR1"), "0lab;Lab User");
    EXPECT_EQ(Ask("SLPR1"), "D");
    EXPECT_EQ(Ask("SLPR2"), "05;0;0;4;0;0;0;0;0;5;0;2;62;1;0");
    EXPECT_EQ(Ask("SLPR3"), "H");

    TUserTable t = Table();
    t.locked[2] = 1;
    t.mustChange[2] = 1;
    users->ReplaceUserTable(t);
    EXPECT_EQ(Ask("SLS1;lab"), "021100000");
}

TEST_F(RemoteInterfaceTest, DefaultPolicyAnswer) {
    TUserTable t = Defaults();
    Account(t, 0, u"adm", u"Admin", 0, u"Admin1");
    users->ReplaceUserTable(t);
    Apply();
    EXPECT_EQ(Ask("SLPR2"), "05;0;0;4;0;0;0;0;0;5;0;2;62;0;0");
}

TEST_F(RemoteInterfaceTest, LoginStamp) {
    Accounts();
    EXPECT_EQ(Ask("SLPW0view;View1"), "H");
    EXPECT_EQ(Ask("SLPW0ghost;x"), "D");
    const std::string answer = Ask("SLPW0adm1;Admin1");
    ASSERT_EQ(answer.size(), 11u);
    EXPECT_EQ(answer[0], '0');
    for (char c : answer.substr(1)) EXPECT_TRUE(std::isdigit(c) || (c >= 'A' && c <= 'F')) << answer;
    EXPECT_EQ(users->GetLoginStamp(), answer.substr(1));
    EXPECT_EQ(Audit().back(), "Logged on|adm1|First Admin");
    EXPECT_EQ(Ask("SLC"), "0adm1;First Admin");

    // A second stamp differs; a refused one clears it first.
    const std::string again = Ask("SLPW0adm1;Admin1");
    EXPECT_NE(again, answer);
    EXPECT_EQ(Ask("SLPW0adm1;bad"), "B");
    EXPECT_TRUE(users->GetLoginStamp().empty());

    Ask("SLPW0lab;Lab1");
    EXPECT_FALSE(users->GetLoginStamp().empty());
    Login(u"adm2", u"Admin2");
    EXPECT_TRUE(users->GetLoginStamp().empty());
}

// "CC" applies the remote edit of a protected setup only with the stamp of
// the PC software's login, which a device login by another user clears.
TEST_F(RemoteInterfaceTest, EditSessionIsAppliedWithTheLoginStamp) {
    FakeSetup setup;
    interpreter.AddItsISetup(&setup);
    Accounts();
    const std::string stamp = Ask("SLPW0adm1;Admin1").substr(1);
    ASSERT_EQ(stamp.size(), 10u);
    ASSERT_EQ(Ask("CO0"), "0");
    EXPECT_EQ(Ask("CC"), "9");
    EXPECT_EQ(Ask("CC0000000000"), "D");
    EXPECT_EQ(Ask("CC" + stamp), "0");
    EXPECT_EQ(setup.calls.Count("ApplySetup"), 1u);

    ASSERT_EQ(Ask("CO0"), "0");
    Login(u"adm2", u"Admin2");
    EXPECT_EQ(Ask("CC" + stamp), "D");
    EXPECT_EQ(setup.calls.Count("ApplySetup"), 1u);
    interpreter.RemoveItsISetup(&setup);
}

// One account's record and the policy as "PW2"/"PW3" take them.
struct Upload {
    std::string policy = "SLPW25;0;0;4;0;0;0;0;0;5;0;2;62;1;0";
    std::vector<std::string> users;
};

TEST_F(RemoteInterfaceTest, UploadCommitsOnlyWhenComplete) {
    Accounts();
    Login(u"adm1", u"Admin1");
    const TUserTable before = Table();
    const std::string user0 = "SLPW30;newadm;New Admin;0;Secret1;0;46100;0;;;;";
    const std::string user1 = "SLPW31;op;Operator;2;Op1;1;0;0;Old1;;;";
    struct Case {
        std::vector<std::string> steps;
        std::vector<std::string> answers;
    };
    const Case refused[] = {
        {{"SLPW11", "SLPW25;0;0;4;0;0;0;0;0;5;0;2;62;1;0", "SLPW4"}, {"0", "0", "9"}},
        {{"SLPW12", "SLPW25;0;0;4;0;0;0;0;0;5;0;2;62;1;0", user0, "SLPW4"}, {"0", "0", "0", "9"}},
        {{"SLPW11", "SLPW299;0;0;4;0;0;0;0;0;5;0;2;62;1;0", user0, "SLPW4"}, {"0", "7", "0", "9"}},
        {{"SLPW11", "SLPW25;0;0;4;0;0;0;0;0;5;0;2;62;1;0", "SLPW30;x;X;7;p;0;0;0;;;;", "SLPW4"}, {"0", "0", "7", "9"}},
        {{"SLPW11", "SLPW25;0;0;4;0;0;0;0;0;5;0;2;62;1;0", "SLPW31;x;X;0;p;0;0;0;;;;"}, {"0", "0", "9"}},
        {{"SLPW11", "SLPW30;toolongid;X;0;p;0;0;0;;;;", "SLPW30;x;X;0;elevenchars;0;0;0;;;;"}, {"0", "7", "7"}},
        {{"SLPW11", "SLPW2a;0;0;4;0;0;0;0;0;5;0;2;62;1;0", "SLPW30;x;X;-1;p;0;0;0;;;;"}, {"0", "7", "7"}},
        {{"SLPW2" + std::string("5;0;0;4;0;0;0;0;0;5;0;2;62;1;0"), "SLPW4"}, {"0", "9"}},
    };
    for (const Case& c : refused) {
        for (std::size_t i = 0; i < c.steps.size(); ++i) EXPECT_EQ(Ask(c.steps[i]), c.answers[i]) << c.steps[i];
        Ask("SLPW4");  // every upload ends here, whatever its state
        const TUserTable now = Table();
        EXPECT_EQ(std::memcmp(&before, &now, sizeof before), 0) << c.steps[0];
    }
    EXPECT_TRUE(config.savedUsers.empty());

    // Without an administrator logged in on the device nothing is committed.
    users->AutoLogout();
    for (const std::string& step : {std::string("SLPW12"), Upload{}.policy, user0, user1})
        EXPECT_EQ(Ask(step), "0") << step;
    EXPECT_EQ(Ask("SLPW4"), "H");

    Login(u"adm1", u"Admin1");
    for (const std::string& step : {std::string("SLPW12"), Upload{}.policy, user1, user0})
        EXPECT_EQ(Ask(step), "0") << step;
    ClearRecords();
    config.calls.Clear();
    EXPECT_EQ(Ask("SLPW4"), "0");
    const TUserTable after = Table();
    EXPECT_EQ(Ids(after), "newadm,op");
    EXPECT_EQ(after.expiry[0], 46100u);
    EXPECT_EQ(after.mustChange[1], 1);
    EXPECT_EQ(after.rights[0][1], 1);
    EXPECT_EQ(config.calls.Count("SaveUsers(1)"), 1u);
    // The device's user is no longer in the table.
    EXPECT_EQ(Ask("SLC"), "1");
    EXPECT_EQ(Ask("SLPW4"), "H");
}

TEST_F(RemoteInterfaceTest, RecordsAndPolicyRoundTrip) {
    Accounts();
    TUserTable t = Table();
    t.mustChange[2] = 1;
    t.expiry[1] = 70000;  // after the 16-bit day numbers end
    t.locked[3] = 1;
    Put(t.previous[0][0], u"Old0");
    Put(t.previous[0][3], u"Old3");
    t.historyDepth = 3;
    users->ReplaceUserTable(t);
    Login(u"adm1", u"Admin1");
    const TUserTable before = Table();

    std::vector<std::string> records;
    std::string answer = Ask("SLPR3");
    while (answer[0] == '1' || answer[0] == '0') {
        records.push_back(answer.substr(1));
        if (answer[0] == '0') break;
        answer = Ask("SLPR4");
    }
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(Ask("SLPR4"), "D");
    const std::string policy = Ask("SLPR2");

    EXPECT_EQ(Ask("SLPW1" + std::to_string(records.size())), "0");
    EXPECT_EQ(Ask("SLPW2" + policy.substr(1)), "0");
    for (std::size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(Ask("SLPW3" + std::to_string(i) + ";" + records[i]), "0") << records[i];
    EXPECT_EQ(Ask("SLPW4"), "0");

    TUserTable after = Table();
    TUserTable expected = before;
    // The menus' work fields and the preset are not carried.
    std::memset(reinterpret_cast<char*>(&after) + 62, 0, 92);
    std::memset(reinterpret_cast<char*>(&expected) + 62, 0, 92);
    after.preset = expected.preset = 0;
    EXPECT_EQ(std::memcmp(&after, &expected, sizeof after), 0);
    EXPECT_EQ(after.expiry[1], 70000u);
    EXPECT_EQ(Ask("SLC"), "0adm1;First Admin");
}

// The tick that the interpreter's hold limit counts: moved by the test.
std::uint32_t gTick = 0;
std::uint32_t TestTick() { return gTick; }

// Two clients of the one interpreter (two connections of the service socket)
// upload user tables at the same time: the upload is the client's whose
// "PW1" began it, so each commit is the table its client sent, never a mix.
TEST_F(RemoteInterfaceTest, AnUploadIsTheClientsWhoseBeginningStartedIt) {
    gTick = 1000;
    interpreter.SetTickSource(&TestTick);
    Accounts();
    Login(u"adm1", u"Admin1");
    constexpr CCmdInterpreter::ClientId kA = 1, kB = 2;
    const auto askAs = [&](CCmdInterpreter::ClientId client, const std::string& request) {
        char answer[AnswerWriter::kBufferSize];
        const std::uint16_t n = interpreter.Dispatch(client, request.c_str(), request.size(), answer, sizeof answer);
        return std::string(answer, n);
    };
    // Each table keeps the device's administrator, so the commit leaves
    // them logged in.
    const std::string admin = "adm1;First Admin;0;Admin1;0;0;0;;;;";
    const std::vector<std::string> tableA = {"SLPW13",
                                             "SLPW25;0;0;4;0;0;0;0;0;5;0;2;62;1;0",
                                             "SLPW30;" + admin,
                                             "SLPW31;aop;A Operator;2;Op1;0;0;0;;;;",
                                             "SLPW32;aview;A Viewer;3;View1;0;0;0;;;;",
                                             "SLPW4"};
    const std::vector<std::string> tableB = {"SLPW12", "SLPW25;0;0;4;0;0;0;0;0;3;0;2;62;1;0", "SLPW30;" + admin,
                                             "SLPW31;bop;B Operator;1;Op2;0;0;0;;;;", "SLPW4"};

    // Step by step in turn: B's steps are refused while A's upload runs.
    for (std::size_t i = 0; i < tableA.size(); ++i) {
        EXPECT_EQ(askAs(kA, tableA[i]), "0") << tableA[i];
        if (i < tableB.size()) {
            EXPECT_EQ(askAs(kB, tableB[i]), "9") << tableB[i];
        }
    }
    EXPECT_EQ(Ids(Table()), "adm1,aop,aview");
    for (const std::string& step : tableB) EXPECT_EQ(askAs(kB, step), "0") << step;
    EXPECT_EQ(Ids(Table()), "adm1,bop");
    EXPECT_EQ(Table().historyDepth, 3);

    // A "PW2" to "PW4" goes on only with its client's own upload: not with
    // another's that a closed connection left, nor with one that rested.
    for (const std::string& step : {tableA[0], tableA[1]}) EXPECT_EQ(askAs(kB, step), "0") << step;
    interpreter.ClientClosed(kB);
    for (std::size_t i = 1; i < tableA.size(); ++i) EXPECT_EQ(askAs(kA, tableA[i]), "9") << tableA[i];
    EXPECT_EQ(askAs(kA, tableA[0]), "0");
    gTick += CCmdInterpreter::kHoldLimitMs - 1;
    EXPECT_EQ(askAs(kB, tableB[0]), "9") << "A's upload rested less than the limit";
    gTick += 1;
    EXPECT_EQ(askAs(kB, tableB[1]), "9");
    for (const std::string& step : tableB) EXPECT_EQ(askAs(kB, step), "0") << step;
    EXPECT_EQ(Ids(Table()), "adm1,bop");
    for (std::size_t i = 2; i < tableA.size(); ++i)
        EXPECT_EQ(askAs(kA, tableA[i]), "9") << "no upload to go on with: " << tableA[i];

    // "PW4" ends the upload whatever it answers; until another client takes
    // it, a client goes on with an upload that rested.
    EXPECT_EQ(askAs(kA, tableA[0]), "0");
    EXPECT_EQ(askAs(kA, "SLPW4"), "9");
    EXPECT_EQ(askAs(kA, tableA[2]), "9");
    EXPECT_EQ(askAs(kB, tableB[0]), "0");
    gTick += CCmdInterpreter::kHoldLimitMs;
    for (std::size_t i = 1; i < tableB.size(); ++i) EXPECT_EQ(askAs(kB, tableB[i]), "0") << tableB[i];
    EXPECT_EQ(Ids(Table()), "adm1,bop");
    for (const std::string& step : tableA) EXPECT_EQ(askAs(kA, step), "0") << step;
    EXPECT_EQ(Ids(Table()), "adm1,aop,aview");
    EXPECT_EQ(Table().historyDepth, 5);
}

}  // namespace
}  // namespace usertest
