// Random "SL" requests through the command interpreter against the real user
// management, with the accounts and logins changing underneath: every answer
// is bounded and begins with a status character of the interface, and the
// live table stays terminated and without gaps.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "UsersFixture.hpp"
#include "firmware/comm/CCmdInterpreter.hpp"

namespace usertest {
namespace {

// The interpreter holds a plain pointer to the fixture's user management, so the destructor takes
// it back before the base class destroys that object.
class RemoteInterfaceFuzz : public UsersFixture {
protected:
    RemoteInterfaceFuzz() { interpreter.itsIUserManagement.Store(users.get()); }
    ~RemoteInterfaceFuzz() override { interpreter.itsIUserManagement.Store(nullptr); }
    CCmdInterpreter interpreter{nullptr};
};

// Two of three fields are known values, so that requests often get past the first checks: real IDs
// and passwords, and numbers at the edges, such as 49 and 50 around the table's size and 65535 and
// 65536 around 16 bits. The rest are random characters, which may include ';' and so split into
// further fields.
std::string RandomField(std::mt19937& random) {
    static const char* const kKnown[] = {"adm",   "usr", "main",       "Admin1", "User1", "0",
                                         "1",     "2",   "3",          "49",     "50",    "65535",
                                         "65536", "-1",  "4294967296", "",       "x",     "toolongidentity"};
    if (random() % 3 != 0) return kKnown[random() % std::size(kKnown)];
    static const char kAlphabet[] = "0123456789;-+ abcXYZ\xFF";
    std::string field;
    // One random field in eight may have up to 899 characters, the others at most 11.
    const std::size_t length = random() % 8 == 0 ? random() % 900 : random() % 12;
    for (std::size_t i = 0; i < length; ++i) field += kAlphabet[random() % (sizeof kAlphabet - 1)];
    return field;
}

TEST_F(RemoteInterfaceFuzz, RandomRequestsKeepTheTableSound) {
    static const char* const kSubCommands[] = {"R",   "S",   "I",   "O",   "C",   "X",   "V",   "MAX", "PR0", "PR1",
                                               "PR2", "PR3", "PR4", "PW0", "PW1", "PW2", "PW3", "PW4", "Q",   ""};
    // The fixed seed gives the same requests on each run, so a failure can be repeated.
    std::mt19937 random(20261215);
    for (int round = 0; round < 3000; ++round) {
        // Round 0 meets all three conditions, so the first request already finds accounts. Later
        // the periods drift apart and mix states; the accounts are restored every 400 rounds
        // because requests may have changed them.
        if (round % 400 == 0) ThreeUsers();
        if (round % 97 == 0) Apply(random() % 3 != 0, random() % 7 == 0);
        if (round % 53 == 0) Login(u"adm", u"Admin1");
        std::string request = std::string("SL") + kSubCommands[random() % std::size(kSubCommands)];
        const int fields = static_cast<int>(random() % 18);
        for (int f = 0; f < fields; ++f) request += (f == 0 ? "" : ";") + RandomField(random);
        char answer[AnswerWriter::kBufferSize];
        const std::uint16_t n = interpreter.Dispatch(request.data(), request.size(), answer, sizeof answer);
        ASSERT_GE(n, 1u) << request;
        // Must hold before the next line uses n as an index into the buffer.
        ASSERT_LE(n, AnswerWriter::kAnswerLimit) << request;
        ASSERT_EQ(answer[n], '\0');
        ASSERT_NE(std::strchr("0123456789ABCDEFGH", answer[0]), nullptr) << request << " -> " << answer;

        const TUserTable t = Table();
        bool gap = false;
        for (std::uint16_t p = 0; p < MAX_USER; ++p) {
            ASSERT_EQ(t.id[p][kUserIdUnits - 1], 0) << request;
            ASSERT_EQ(t.name[p][kUserNameUnits - 1], 0) << request;
            ASSERT_EQ(t.password[p][kUserPasswordUnits - 1], 0) << request;
            // After the first empty ID the rest must be empty too: IDs at 0 and 1 only are fine,
            // another at 3 fails.
            if (t.id[p][0] == 0) gap = true;
            ASSERT_FALSE(gap && t.id[p][0] != 0) << request;
        }
    }
}

}  // namespace
}  // namespace usertest
