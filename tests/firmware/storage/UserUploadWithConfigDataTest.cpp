// A user table uploaded by PC software ("SL" "PW1" to "PW4") while the
// device saves its own user table in between: the device-side save goes
// through the real configuration data, which never writes the staging
// table that holds the upload, so the commit takes the uploaded table.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ConfigDataFixture.hpp"
#include "firmware/comm/CCmdInterpreter.hpp"
#include "firmware/users/CUserManagement.hpp"
#include "support/FakeClock.hpp"
#include "tests/firmware/users/UserTableBuilder.hpp"

namespace fstest {
namespace {

constexpr double kToday = 46000.0;

class UserUploadTest : public ConfigDataTest {
protected:
    UserUploadTest() {
        clock.now = kToday + 0.5;
        users = std::make_unique<CUserManagement>(format, 0, store.get());
        users->StoreItsIClock(&clock);
        users->StoreItsIConfigData(config.get());
        interpreter.StoreItsIUserManagement(users.get());
    }
    ~UserUploadTest() override {
        interpreter.StoreItsIUserManagement(nullptr);
        users.reset();
    }
    std::string Ask(const std::string& request) {
        char answer[AnswerWriter::kBufferSize];
        const std::uint16_t n = interpreter.Dispatch(request.data(), request.size(), answer, sizeof answer);
        return std::string(answer, n);
    }

    std::uint8_t format[2] = {2, 2};
    FakeClock clock;
    std::unique_ptr<CUserManagement> users;
    CCmdInterpreter interpreter{nullptr};
};

TEST_F(UserUploadTest, DeviceSaveDuringAnUploadKeepsTheUploadedTable) {
    TUserTable t{};
    usertest::Account(t, 0, u"adm", u"Admin", 0, u"Admin1");
    usertest::Account(t, 1, u"old", u"Expired User", 2, u"Old1");
    users->ReplaceUserTable(t);
    TUserSettings settings{1, 0, 0, 1020};
    users->ApplySettings(&settings);
    users->CopyUserTable(t);
    t.expiry[1] = static_cast<std::uint32_t>(kToday);  // expires today
    users->ReplaceUserTable(t);
    std::uint16_t days = 0;
    ASSERT_EQ(users->LoginWithPassword(u"adm", u"Admin1", &days), TLoginResult::Accepted);

    for (const std::string step :
         {"SLPW12", "SLPW25;0;0;4;0;0;0;0;0;5;0;2;62;1;0", "SLPW30;adm;Admin;0;Admin1;0;46100;0;;;;",
          "SLPW31;new;New User;2;New1;0;46100;0;;;;"})
        ASSERT_EQ(Ask(step), "0") << step;

    // The expired password sets the must-change flag, which is saved.
    ASSERT_EQ(users->LoginWithPassword(u"old", u"Old1", &days), TLoginResult::Expired);
    TUserTable loaded{};
    ASSERT_TRUE(config->LoadUsers(&loaded));
    EXPECT_EQ(loaded.mustChange[1], 1);

    EXPECT_EQ(Ask("SLPW4"), "0");
    TUserTable live{};
    users->CopyUserTable(live);
    EXPECT_EQ(usertest::Ids(live), "adm,new");
    ASSERT_TRUE(config->LoadUsers(&loaded));
    EXPECT_EQ(usertest::Ids(loaded), "adm,new");
}

}  // namespace
}  // namespace fstest
