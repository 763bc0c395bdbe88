// The password dialog logs users in and out on the GUI side while a service
// client logs another user in and out through the service commands' calls on
// a thread of its own, both on one user management. The header the user
// management draws takes the GUI lock, as the device's does, so a call into
// the graphic manager under the user management's own lock would deadlock.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "firmware/core/Posting.hpp"
#include "firmware/menus/CEdit.hpp"
#include "firmware/menus/CEditMsgDlg.hpp"
#include "firmware/screens/ScreenTestSupport.hpp"
#include "firmware/users/CLogin.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "support/RecordingReceiver.hpp"
#include "tests/firmware/users/UsersFixture.hpp"

namespace {

class LoginConcurrencyTest : public usertest::UsersFixtureOn<ScreenTest> {
public:
    static constexpr int kRounds = 60;
    RecordingReceiver graphicManager;
    RecordingReceiver display;
    std::unique_ptr<CLogin> login;

    LoginConcurrencyTest() {
        ThreeUsers();
        RegisterMessageList(&display);
        login = std::make_unique<CLogin>(0, 0, 600, 400, &(ScreenTest::format), nullptr, 0, nullptr, true);
        login->SetUserManagement(users.get());
        login->SetGraphicSysMgr(&graphicManager);
        login->StartBehaviour();
        Pump(login.get());
    }
    ~LoginConcurrencyTest() override {
        tk.Drain();
        Pump(login.get());
        login.reset();
        RegisterMessageList(nullptr);
    }

    // One pass of the dialog as the presentation loop runs it: under the GUI
    // lock, with what it posts dispatched. Whatever the service did in
    // between, the dialog must end closed and idle.
    void ThroughTheDialog(const char16_t* id, const char16_t* password, std::uint32_t mode) {
        GuiLockGuard gui;
        login->OpenDialog(id, mode);
        tk.Drain();
        Pump(login.get());
        ASSERT_EQ(login->GetState(), CLogin::State::Entering);
        login->Field()->SetText(password);
        login->Accept();
        tk.Drain();
        Pump(login.get());
        if (login->MessageBox()->Parent() != nullptr) {  // e.g. the user was no longer the one logged in
            login->MessageBox()->OnOk();
            tk.Drain();
            Pump(login.get());
        }
        if (login->IsOpen()) {
            login->CloseDialog();
            Pump(login.get());
        }
        EXPECT_FALSE(login->IsOpen());
        EXPECT_EQ(login->GetState(), CLogin::State::Idle);
    }
};

TEST_F(LoginConcurrencyTest, DialogLoginsBesideServiceLogins) {
    graphic.onHeader = [&] {
        GuiLockGuard gui;
        (void)users->GetCurrentUserId();
    };
    std::vector<std::string> serviceLogins;
    std::vector<std::string> serviceLogouts;
    std::atomic<bool> stop{false};
    std::thread service([&] {  // as long as the dialog runs
        std::string answer;
        while (!stop || serviceLogins.empty()) {
            users->RemoteLogin("adm", "Admin1", answer);
            serviceLogins.push_back(answer);
            users->RemoteLogout("adm", "Admin1", answer);
            serviceLogouts.push_back(answer);
        }
    });
    int dialogLogins = 0;
    for (int i = 0; i < kRounds; ++i) {
        ThroughTheDialog(u"main", u"Main1", CLogin::kLogin);
        dialogLogins += users->GetCurrentUserId() == u"main" ? 1 : 0;  // unless the service came in between
        ThroughTheDialog(u"main", u"Main1", CLogin::kLogout);
    }
    stop = true;
    service.join();

    // A right password is accepted on either side whoever else logged in.
    EXPECT_EQ(serviceLogins, std::vector<std::string>(serviceLogins.size(), "0"));
    for (const std::string& a : serviceLogouts) EXPECT_FALSE(a.empty());
    std::size_t logons = 0;
    for (std::size_t i = 0; i < display.ReceivedCount(); ++i) {
        const auto* e = static_cast<const evAddDisplayMsg*>(display.Received(i));
        logons += std::u16string(e->msg.text) == u"Logon successful." ? 1 : 0;
    }
    EXPECT_EQ(logons, static_cast<std::size_t>(kRounds));
    EXPECT_GT(dialogLogins, 0);

    // The header ends showing whoever is logged in at the end.
    char16_t id[9];
    char16_t name[21];
    std::uint16_t level = 0;
    const bool loggedIn = users->GetCurrentUser(id, name, &level);
    const auto calls = graphic.calls.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(),
              loggedIn ? "ShowLoggedInUser(" + Narrow(id) + "," + Narrow(name) + ")" : "ClearLoggedInUser");
}

}  // namespace
