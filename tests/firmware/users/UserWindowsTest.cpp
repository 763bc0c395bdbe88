// The graphic manager with the program's makers of the user windows: the
// password dialogs and the user-management menu are made with the screens,
// linked to the message list and user management, opened by the manager's
// operations and taken down with it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/menus/CMenu.hpp"
#include "firmware/screens/CDispAnalysisSearchResults.hpp"
#include "firmware/screens/CDispDigital.hpp"
#include "firmware/screens/CDispSearchResults.hpp"
#include "firmware/screens/CGraphicSysMgr.hpp"
#include "firmware/screens/CMessages.hpp"
#include "firmware/screens/GuiRoot.hpp"
#include "firmware/screens/ScreenTestSupport.hpp"
#include "firmware/users/CChangePassword.hpp"
#include "firmware/users/CLogin.hpp"
#include "firmware/users/CSelectUser.hpp"
#include "firmware/users/CUMMenu.hpp"
#include "firmware/users/CUMSetup.hpp"
#include "firmware/users/UserDialogs.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"
#include "support/FakeMainSysMgr.hpp"
#include "support/FakeUserManagement.hpp"
#include "support/SRAMImage.hpp"

namespace {

class UserWindowsTest : public ScreenTest {
protected:
    std::vector<std::uint8_t> image = std::vector<std::uint8_t>(256 * 1024, 0);
    std::unique_ptr<CSRAMMgr> store;
    std::unique_ptr<CGraphicSysMgr> manager;
    FakeMainSysMgr main;
    FakeUserManagement users;
    TUserTable table{};

    UserWindowsTest() {
        ClearGuiRoot();
        store = std::make_unique<CSRAMMgr>(std::make_unique<SRAMImage>(image));
        SetSRAMMgr(store.get());
        users.userTable = &table;
        main.StoreItsIUserManagement(&users);
        manager = std::make_unique<CGraphicSysMgr>(3, 0, store.get(), false);
        manager->SetUserWindowsFactory(UserWindowsFactory{&MakeUserMenu, &MakeUserDialogs});
        manager->LinkItsIMainSysMgr(&main);
        EXPECT_TRUE(manager->RtReactive::StartBehaviour());
        Pump(manager.get());
        RegisterGuiRoot(tk.pm);
        Tick(manager.get(), 1);  // the poll sends evGuiStarted: the screens are made
        Tick(manager.get(), 1);
    }
    ~UserWindowsTest() override {
        tk.Drain();
        manager.reset();
        ClearGuiRoot();
        SetSRAMMgr(nullptr);
    }
    bool OnScreen(GuiThing* window) { return window != nullptr && window->Parent() == tk.pm; }
    CLogin* Login() { return static_cast<UserDialogs*>(manager->GetUserDialogs())->GetLogin(); }
    CChangePassword* Change() { return static_cast<UserDialogs*>(manager->GetUserDialogs())->GetChangePassword(); }
};

TEST_F(UserWindowsTest, MadeWithTheScreensAndLinked) {
    ASSERT_NE(manager->GetUserDialogs(), nullptr);
    ASSERT_NE(Login(), nullptr);
    ASSERT_NE(Change(), nullptr);
    EXPECT_NE(Login()->GetSelectUser(), nullptr);  // "cLogin" with a selection, "cChangePassword" without
    EXPECT_EQ(Change()->GetSelectUser(), nullptr);
    ASSERT_NE(manager->GetUMSetup()->GetMenu(), nullptr);
    auto* menu = dynamic_cast<CUMMenu*>(manager->GetUMSetup()->GetMenu());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetOwner(), static_cast<RtReactive*>(manager.get()));
    EXPECT_EQ(menu->GetItsCUMSetup(), manager->GetUMSetup());
}

TEST_F(UserWindowsTest, OperationsOpenTheWindows) {
    manager->ShowLoginDialog(u"anna", 1);
    Pump(Login());
    EXPECT_TRUE(OnScreen(Login()));
    EXPECT_EQ(Login()->GetMode(), CLogin::kLogout);
    EXPECT_EQ(std::u16string(Login()->UserId()), u"anna");
    Login()->CloseDialog();
    Pump(Login());

    manager->ShowChangePasswordDialog(u"anna", 0, 1, 0);
    Pump(Change());
    EXPECT_TRUE(OnScreen(Change()));
    EXPECT_EQ(Change()->CurrentStep(), CChangePassword::kOldStep);
    Change()->CloseDialog();
    Pump(Change());

    manager->OpenUserManagementMenu();
    auto* menu = dynamic_cast<CUMMenu*>(manager->GetUMSetup()->GetMenu());
    Pump(menu);
    EXPECT_TRUE(manager->IsUMSetupOpen());
    EXPECT_TRUE(OnScreen(menu));
    EXPECT_TRUE(menu->IsStarted());
    EXPECT_EQ(menu->AccessLevel(), 0);
    EXPECT_EQ(manager->GetUMSetup()->GetMenuState(), 2);
}

TEST_F(UserWindowsTest, TheMessageListConfirmsThroughTheLoginDialog) {
    ASSERT_NE(manager->GetMessages(), nullptr);
    IConfirmationLogin* confirmation = manager->GetUserDialogs()->ConfirmationLogin();
    ASSERT_EQ(confirmation, static_cast<IConfirmationLogin*>(Login()));
    confirmation->BuildDialog(u"", IConfirmationLogin::kConfirmMode);  // as the message list asks
    Pump(Login());
    EXPECT_EQ(Login()->GetMode(), CLogin::kConfirm);
    EXPECT_EQ(Login()->GetState(), CLogin::State::Selecting);
    // Without a user management that lists accounts only the back entry shows.
    EXPECT_EQ(Login()->GetSelectUser()->ItemCount(), 1);
}

// Back from something that stood over it (a message, a closed dialog), the
// manager returns to what the stored screen number names: the two result
// lists are shown again, the two password dialogs come in front again.
TEST_F(UserWindowsTest, ReturnToLastWindowBringsBackTheResultListsAndThePasswordDialogs) {
    manager->ShowDispDigital();
    GuiThing* digital = manager->GetDispDigital();
    ASSERT_TRUE(OnScreen(digital));
    const struct {
        const char* what;
        std::uint32_t screen;
        void (*open)(CGraphicSysMgr&);  // what put the window up (none: only the number is stored)
        GuiThing* window;
    } rows[] = {
        {"search results", CGraphicSysMgr::kScreenSearchResults, nullptr, manager->GetDispSearchResults()},
        {"analysis search results", CGraphicSysMgr::kScreenAnalysisSearchResults, nullptr,
         manager->GetDispAnalysisSearchResults()},
        {"login", CGraphicSysMgr::kScreenLogin, [](CGraphicSysMgr& m) { m.ShowLogin(u"anna"); }, Login()},
        {"change password", CGraphicSysMgr::kScreenChangePassword,
         [](CGraphicSysMgr& m) { m.ShowChangePassword(u"anna", 0, 1, 0); }, Change()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        GuiThing* expected = row.window;
        ASSERT_NE(expected, nullptr);
        if (row.open != nullptr) {
            row.open(*manager);
            Pump(static_cast<CLogin*>(expected));
            ASSERT_TRUE(OnScreen(expected));
            tk.pm->RaiseChild(digital, true);  // something stood over the dialog
        } else {
            manager->GetVar()->screenNumber = row.screen;
        }
        ASSERT_NE(tk.pm->FirstChild(), expected);
        manager->ReturnToLastWindow();
        tk.Drain();
        EXPECT_EQ(tk.pm->FirstChild(), expected);
        EXPECT_EQ(manager->GetVar()->screenNumber, row.screen);
        if (row.open != nullptr) {
            static_cast<CLogin*>(expected)->CloseDialog();
            Pump(static_cast<CLogin*>(expected));
        }
        manager->ShowDispDigital();
    }
}

// However the open user-management menu stops being shown (a screen put in
// front, the firmware restarted under it), it closes through the
// user-management setup: its window leaves the screen and the menu closes
// without taking the staging table, so its hold on that table ends and PC
// software's edit by name is taken again.
TEST_F(UserWindowsTest, TheUserManagementMenuClosesWithItsHoldWhenAScreenComesInFrontOrTheFirmwareRestarts) {
    const struct {
        const char* name;
        std::function<void(CGraphicSysMgr&)> close;
    } cases[] = {
        {"a screen in front", [](CGraphicSysMgr& m) { m.ShowDispDigital(); }},
        {"a restart",
         [](CGraphicSysMgr& m) {
             Send(&m, new evGraphicStop());
             Send(&m, new evGraphicRestart());
         }},
    };
    auto* menu = dynamic_cast<CUMMenu*>(manager->GetUMSetup()->GetMenu());
    ASSERT_NE(menu, nullptr);
    Send(manager.get(), new evGraphicStart());
    Send(manager.get(), new evSystemStarted());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        manager->OpenUserManagementMenu();
        Pump(menu);
        ASSERT_TRUE(manager->IsUMSetupOpen());
        ASSERT_TRUE(OnScreen(menu));
        ASSERT_EQ(manager->GetUMSetup()->GetMenuState(), 2);
        ASSERT_STREQ(manager->GetUMSetup()->BeginRemoteEdit(0, false), "D");

        c.close(*manager);
        Pump(menu);
        Pump(manager.get());
        tk.Drain();
        EXPECT_FALSE(manager->IsUMSetupOpen());
        EXPECT_FALSE(OnScreen(menu)) << "the menu's window left the screen";
        EXPECT_EQ(menu->GetState(), CMenu::State::Closed);
        EXPECT_EQ(manager->GetUMSetup()->GetMenuState(), 0);
        EXPECT_FALSE(manager->GetUMSetup()->IsEditedOnDevice());
        EXPECT_STREQ(manager->GetUMSetup()->BeginRemoteEdit(0, false), "0");
        EXPECT_EQ(tk.pm->FirstChild(), manager->GetDispDigital());
    }
}

}  // namespace
