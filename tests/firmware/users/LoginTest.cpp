// The password dialog over a real user management: its chart over one
// opening, the answers to each login result in each mode with the texts of
// the message box and the reactions after it, the acknowledgement with the
// user selection and both hops back to the message list, the inactivity
// close, and input it must survive.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "firmware/core/Posting.hpp"
#include "firmware/menus/CEdit.hpp"
#include "firmware/menus/CEditMsgDlg.hpp"
#include "firmware/screens/CMemo.hpp"
#include "firmware/screens/CMessages.hpp"
#include "firmware/screens/ScreenTestSupport.hpp"
#include "firmware/users/CChangePassword.hpp"
#include "firmware/users/CLogin.hpp"
#include "firmware/users/CSelectUser.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"
#include "support/RecordingReceiver.hpp"
#include "support/SRAMImage.hpp"
#include "tests/firmware/users/UsersFixture.hpp"

namespace {

using usertest::Account;
using State = CLogin::State;

// The message list, recording what reaches its queue.
class RecordingMessages : public CMessages {
public:
    using CMessages::CMessages;
    // Nothing is passed on to CMessages, so the list's own reactions stay out of the tests. The
    // strings of a confirmation are copied while its event is the current one, so a test can
    // compare them after the dispatch is over.
    int DispatchEvent(std::int16_t id) override {
        ids.push_back(id);
        if (id == evMessageConfirm::kId) {
            const auto* e = static_cast<const evMessageConfirm*>(GetCurrentEvent());
            confirmed = std::u16string(e->userId) + u"|" + e->userName;
        }
        return 1;
    }
    // In order of arrival. A test that runs several cases on one list clears this between them.
    std::vector<std::int16_t> ids;
    // The last confirmation as "id|name", e.g. "adm|Admin"; empty until one arrives.
    std::u16string confirmed;
};

// Connects the dialog, the message list and the user management for real and records only the
// ends: the graphic manager, the display line and the list's queue. The helpers below act on the
// dialog and then deliver what it posted. They don't pump the message list, so a test that expects
// something there pumps it itself.
class LoginTest : public usertest::UsersFixtureOn<ScreenTest> {
public:
    RecordingReceiver graphicManager;
    RecordingReceiver display;  // the registered message line
    // Image, store, list and dialog are declared in the order in which each needs the one before:
    // the store is built from the image and the list gets a raw pointer to the store. Reordering
    // them would also reverse the destruction.
    std::vector<std::uint8_t> listImage = std::vector<std::uint8_t>(256 * 1024, 0);
    std::unique_ptr<CSRAMMgr> listStore = std::make_unique<CSRAMMgr>(std::make_unique<SRAMImage>(listImage));
    std::unique_ptr<RecordingMessages> messages;
    std::unique_ptr<CLogin> login;

    LoginTest() {
        ThreeUsers(0, 1);  // users locked after 3 wrong entries
        messages = std::make_unique<RecordingMessages>(10, 30, 672, 360, GuiFrame::Thick, &(ScreenTest::format),
                                                       nullptr, 0, nullptr, listStore.get());
        RegisterMessageList(&display);  // the display messages, after the list registered itself
        login = std::make_unique<CLogin>(0, 0, 600, 400, &(ScreenTest::format), nullptr, 0, nullptr, true);
        login->SetUserManagement(users.get());
        login->SetGraphicSysMgr(&graphicManager);
        // Gives the list and the dialog their connection; the confirmation tests rely on it when
        // they expect the outcome in the list's queue.
        messages->LinkLogin(login.get());
        login->StartBehaviour();
        Pump(login.get());
    }
    // What is still posted is delivered while the dialog exists. The dialog then goes before the
    // list it is linked to, and the registration is cleared so that no pointer to the display
    // member outlives the fixture.
    ~LoginTest() override {
        tk.Drain();
        Pump(login.get());
        login.reset();
        messages.reset();
        RegisterMessageList(nullptr);
    }
    // Opening takes effect through posted work, so the state is only worth checking after the
    // drain and the pump.
    void Open(const char16_t* id, std::uint32_t mode) {
        login->OpenDialog(id, mode);
        tk.Drain();
        Pump(login.get());
    }
    void Type(const char16_t* password) { login->Field()->SetText(password); }
    void Accept() {
        login->Accept();
        tk.Drain();
        Pump(login.get());
    }
    // Answers the open message box with a button.
    void Answer(std::uint16_t button) {
        CEditMsgDlg* box = login->MessageBox();
        // A failed ASSERT leaves only this helper, not the test that called it; it keeps the
        // buttons below from being pressed on a closed box.
        ASSERT_TRUE(BoxOpen());
        switch (button) {
            case CMessageDlg::kYesId:
                box->OnYes();
                break;
            case CMessageDlg::kNoId:
                box->OnNo();
                break;
            case CMessageDlg::kCancelId:
                box->OnCancel();
                break;
            // kOkId comes here too, as does a button ID without a case of its own.
            default:
                box->OnOk();
                break;
        }
        tk.Drain();
        Pump(login.get());
    }
    std::string BoxText() {
        CEditMsgDlg* box = login->MessageBox();
        if (!BoxOpen()) return "<none>";
        std::string t;
        for (const char16_t* c = box->Memo()->GetText(); c && *c; ++c) t += *c < 128 ? static_cast<char>(*c) : '?';
        return t;
    }
    bool IsOpen() { return login->IsOpen(); }
    // The box object exists whether shown or not; having a parent is what marks it as open.
    bool BoxOpen() { return login->MessageBox()->Parent() != nullptr; }
    // Casts each received event without looking at its ID, so it holds only as long as nothing but
    // display messages is sent to this receiver.
    std::vector<std::string> DisplayTexts() {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < display.ReceivedCount(); ++i) {
            const auto* e = static_cast<const evAddDisplayMsg*>(display.Received(i));
            std::string t;
            for (const char16_t* c = e->msg.text; *c; ++c) t += static_cast<char>(*c);
            out.push_back(t);
        }
        return out;
    }
    // Framework time in ticks of 100 ms, each followed by what it brings.
    void Wait(int ticks) {
        for (int i = 0; i < ticks; ++i) Tick(login.get(), 1);
    }
    std::u16string CurrentUser() { return users->GetCurrentUserId(); }
    // Null as long as no change was requested, so check it before reading its fields.
    const evChangePassword* ChangeRequest() { return graphicManager.Last<evChangePassword>(); }
};

// Each step starts from the state the one before left, so their order is part of the test. The two
// wrong passwords stay below the limit of three; a third one for "main" would lock the account and
// change the states that follow.
TEST_F(LoginTest, ChartFollowsOneOpening) {
    struct Step {
        const char* what;
        // The fixture comes in as an argument, so the lambdas need no capture and the table can be
        // written as plain data.
        std::function<void(LoginTest&)> act;
        State after;
    };
    const std::vector<Step> steps = {
        {"open", [](LoginTest& t) { t.Open(u"main", CLogin::kLogin); }, State::Entering},
        {"a wrong password shows a box",
         [](LoginTest& t) {
             t.Type(u"nope");
             t.Accept();
         },
         State::Message},
        {"the box's OK", [](LoginTest& t) { t.Answer(CMessageDlg::kOkId); }, State::Entering},
        {"another wrong one",
         [](LoginTest& t) {
             t.Type(u"nope");
             t.Accept();
         },
         State::Message},
        {"a close while the box is open",
         [](LoginTest& t) {
             t.login->CloseDialog();
             t.Pump(t.login.get());
         },
         State::Idle},
        {"opened again", [](LoginTest& t) { t.Open(u"main", CLogin::kLogin); }, State::Entering},
        {"a close while entering",
         [](LoginTest& t) {
             t.login->CloseDialog();
             t.Pump(t.login.get());
         },
         State::Idle},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act(*this);
        // Not fatal: after a wrong state the remaining steps still run, though their results may
        // then be consequences of the first mismatch.
        EXPECT_EQ(login->GetState(), s.after);
    }
    EXPECT_FALSE(IsOpen());
}

TEST_F(LoginTest, TitlesLabelAndSoftKeys) {
    const struct {
        std::uint32_t mode;
        const char* title;
    } cases[] = {{CLogin::kLogin, "Login"}, {CLogin::kLogout, "Logout"}};
    for (const auto& c : cases) {
        Open(u"main", c.mode);
        // Widens the expected title character by character, which is enough because the titles are
        // plain ASCII.
        EXPECT_EQ(std::u16string(login->TitleText()), std::u16string(c.title, c.title + std::strlen(c.title)));
        EXPECT_EQ(TextOf(login->Label()), u"Password:");
        EXPECT_TRUE(IsOpen());
        // Soft key 1 cancels.
        login->OnSoftKey(0);
        Pump(login.get());
        EXPECT_FALSE(IsOpen());
        EXPECT_EQ(login->GetState(), State::Idle);
    }
    // Soft key 4 accepts.
    Open(u"main", CLogin::kLogin);
    Type(u"Main1");
    // OnSoftKey counts from 0, so soft key 4 is index 3 and soft key 1 above is index 0.
    login->OnSoftKey(3);
    Pump(login.get());
    EXPECT_EQ(CurrentUser(), u"main");
    EXPECT_FALSE(IsOpen());
    // A single message also shows that the two cancelled openings before put nothing on the
    // display line.
    EXPECT_EQ(DisplayTexts(), (std::vector<std::string>{"Logon successful."}));
}

// All three entries go into one opening of the dialog. With a limit of three, the first leaves 2
// attempts, the second leaves one, which has its own singular wording, and the third deactivates
// the account.
TEST_F(LoginTest, WrongPasswordsCountDownToTheLock) {
    Open(u"main", CLogin::kLogin);
    const char* expected[] = {
        "Incorrect password!\nYou have 2 more attempts until your user account is deactivated!",
        "Incorrect password!\nYou have one more attempt until your user account is deactivated!",
        "Incorrect password. Your user account has been deactivated!\nPlease contact your administrator to "
        "reactivate your account.",
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        Type(u"wrong");
        Accept();
        EXPECT_EQ(BoxText(), expected[i]);
        // While attempts are left, the rejected password is cleared from the field, already before
        // the box is answered.
        if (i < 2) {
            EXPECT_EQ(std::u16string(login->Field()->GetShownText()), u"");
        }
        Answer(CMessageDlg::kOkId);
        EXPECT_EQ(IsOpen(), i < 2);  // open for another try until the lock
    }
    EXPECT_EQ(CurrentUser(), u"");
    // Closing after the lock also asks the graphic manager to go back to the last visualisation.
    EXPECT_NE(graphicManager.Last<evReturnToLastVisualisation>(), nullptr);
}

// The cases build on each other: the logout needs "adm" to be logged in by the case before it.
TEST_F(LoginTest, AnswersByModeAndResult) {
    struct Case {
        const char* name;
        std::uint32_t mode;
        const char16_t* id;
        const char16_t* password;
        const char* box;  // "<none>": closed at once
        // The state right after Accept, before a box is answered.
        bool openAfter;
    };
    const Case cases[] = {
        {"unknown user", CLogin::kLogin, u"nobody", u"x", "Unknown user ID!\nObserve case-sensitivity.", true},
        {"login", CLogin::kLogin, u"adm", u"Admin1", "<none>", false},
        {"logout of the current user", CLogin::kLogout, u"adm", u"Admin1", "<none>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        display.ClearReceived();
        Open(c.id, c.mode);
        Type(c.password);
        Accept();
        EXPECT_EQ(BoxText(), c.box);
        EXPECT_EQ(IsOpen(), c.openAfter);
        // Unlike a wrong password, an unknown ID gives no second try: the box's OK closes the
        // dialog too.
        if (c.openAfter) {
            Answer(CMessageDlg::kOkId);
            EXPECT_FALSE(IsOpen());  // an unknown ID closes after its message
        }
    }
    // The messages: login and logout of adm, none for the empty ID.
    display.ClearReceived();
    Open(u"adm", CLogin::kLogin);
    Type(u"Admin1");
    Accept();
    Open(u"adm", CLogin::kLogout);
    Type(u"Admin1");
    Accept();
    EXPECT_EQ(DisplayTexts(), (std::vector<std::string>{"Logon successful.", "Logout successful."}));
}

TEST_F(LoginTest, ExpiredAndExpiringPasswordsLeadToTheChangeDialog) {
    // "usr" must change its password: expired.
    TUserTable t;
    // The table is replaced as a whole, so it is copied first and one flag changed; the other
    // accounts keep their values. Index 2 is "usr".
    users->CopyUserTable(t);
    t.mustChange[2] = 1;
    users->ReplaceUserTable(t);
    Apply();
    Open(u"usr", CLogin::kLogin);
    Type(u"User1");
    Accept();
    EXPECT_EQ(BoxText(), "Your password has expired. You must change your password now.");
    Answer(CMessageDlg::kOkId);
    EXPECT_FALSE(IsOpen());
    // The login dialog doesn't change the password itself. It closes and sends the graphic manager
    // a request that names the user, which is checked field by field here.
    ASSERT_NE(ChangeRequest(), nullptr);
    EXPECT_EQ(std::u16string(ChangeRequest()->userId), u"usr");
    EXPECT_EQ(ChangeRequest()->unused, 1);
    EXPECT_EQ(ChangeRequest()->skipStoredPassword, 0);
    EXPECT_EQ(ChangeRequest()->passOn, 1);
}

TEST_F(LoginTest, AcknowledgementPicksTheUserAndConfirms) {
    // Confirming starts without a user ID, so the dialog first goes to the user selection and asks
    // for the password only after a user is picked.
    Open(u"", CLogin::kConfirm);
    EXPECT_EQ(login->GetState(), State::Selecting);
    ASSERT_TRUE(login->GetSelectUser()->IsOpen());
    // "adm" is first; an expired password is fine for confirming.
    TUserTable t;
    users->CopyUserTable(t);
    // Set while the selection is already open. In login mode this flag leads to the expiry box;
    // here the password must go through without one.
    t.mustChange[0] = 1;
    users->ReplaceUserTable(t);
    GuiMessage enter = KeyMessage(GuiKey::Enter, 0, GuiMsg::KeyUp);
    login->GetSelectUser()->Message(&enter);
    Pump(login.get());
    EXPECT_EQ(login->GetState(), State::Entering);
    EXPECT_EQ(std::u16string(login->UserId()), u"adm");
    Type(u"Admin1");
    Accept();
    // The confirmation is posted to the list, so it shows up in the recorder only after the list's
    // own queue is pumped.
    Pump(messages.get());
    EXPECT_EQ(messages->ids, (std::vector<std::int16_t>{evMessageConfirm::kId}));
    EXPECT_EQ(messages->confirmed, u"adm|Admin");
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(CurrentUser(), u"");  // confirming logs nobody in
}

TEST_F(LoginTest, AcknowledgementBackEntryEscapesBothHops) {
    Open(u"", CLogin::kConfirm);
    CSelectUser* select = login->GetSelectUser();
    GuiMessage up = KeyMessage(GuiKey::Up, 0, GuiMsg::KeyDown);  // to the back entry
    select->Message(&up);
    GuiMessage enter = KeyMessage(GuiKey::Enter, 0, GuiMsg::KeyUp);
    select->Message(&enter);
    // The order of the pumps follows the way of the escape: the selection's goes to the login
    // dialog, and handling it there posts the one for the message list. Pumped the other way
    // round, the list would still be empty at the check.
    Pump(login.get());
    Pump(messages.get());
    EXPECT_EQ(login->GetState(), State::Idle);
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(messages->ids, (std::vector<std::int16_t>{evEscape::kId}));
}

TEST_F(LoginTest, InactivityClosesTheDialog) {
    struct Case {
        const char* name;
        std::uint32_t mode;
        bool withBox;
    };
    const Case cases[] = {
        {"waiting for the password", CLogin::kLogin, false},
        {"with a message box open", CLogin::kLogin, true},
        {"confirming", CLogin::kConfirm, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages->ids.clear();
        Open(u"main", c.mode);
        // Confirming opens with the selection. Enter takes the user it stands on, so that this
        // case waits for the password like the others.
        if (c.mode == CLogin::kConfirm) {
            GuiMessage enter = KeyMessage(GuiKey::Enter, 0, GuiMsg::KeyUp);
            login->GetSelectUser()->Message(&enter);
            Pump(login.get());
        }
        if (c.withBox) {
            Type(u"wrong");
            Accept();
            ASSERT_EQ(login->GetState(), State::Message);
        }
        // The count goes up once per 100 ticks of 100 ms, that is every 10 s. 5900 ticks make 59
        // and the dialog is still open; the next 100 make 60, after 600 s in all, and it closes.
        Wait(59 * 100);
        EXPECT_TRUE(IsOpen());
        EXPECT_EQ(login->InactivityCount(), 59u);
        Wait(100);
        EXPECT_FALSE(IsOpen());
        // The timeout must take an open message box down with the dialog.
        EXPECT_FALSE(BoxOpen());
        EXPECT_EQ(login->GetState(), State::Idle);
        Pump(messages.get());
        // A confirmation that times out ends for the list like one that was escaped, so exactly
        // one escape must arrive there.
        if (c.mode == CLogin::kConfirm) {
            EXPECT_EQ(messages->ids, (std::vector<std::int16_t>{evEscape::kId}));
        }
    }
    // A key release starts the count again.
    Open(u"main", CLogin::kLogin);
    // 50 counts before the key and 50 after it would make 100, well past the 60 that close the
    // dialog. It stays open only because the key release sets the count back to 0.
    Wait(50 * 100);
    GuiMessage key = KeyMessage(GuiKey::Right, 0, GuiMsg::KeyUp);
    login->Message(&key);
    EXPECT_EQ(login->InactivityCount(), 0u);
    Wait(50 * 100);
    EXPECT_TRUE(IsOpen());
    login->CloseDialog();
    Pump(login.get());
}

TEST_F(LoginTest, BadInput) {
    // Accept without user management: nothing happens.
    Open(u"main", CLogin::kLogin);
    // The password typed next is the right one, so a dialog left open shows that no login was
    // tried. The pointer is put back afterwards, and the same opening is used further.
    login->SetUserManagement(nullptr);
    Type(u"Main1");
    Accept();
    EXPECT_TRUE(IsOpen());
    EXPECT_EQ(BoxText(), "<none>");
    login->SetUserManagement(users.get());
    // A button the wrong-password box does not offer closes the dialog.
    Type(u"wrong");
    Accept();
    Answer(CMessageDlg::kYesId);
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(login->GetState(), State::Idle);
    // A flood of keys and accepts while the box waits changes nothing.
    Open(u"main", CLogin::kLogin);
    // The second wrong entry for "main" in this test, one short of the lock. With one more before
    // it, OK would close the dialog and the last check would fail.
    Type(u"wrong");
    Accept();
    for (int i = 0; i < 200; ++i) {
        // Runs through the letters again and again: i = 0 gives 'a', 25 gives 'z' and 26 'a'
        // again.
        GuiMessage key = KeyMessage(static_cast<std::uint16_t>(u'a' + i % 26), 0, GuiMsg::KeyDown);
        login->Message(&key);
        Send(login.get(), new evStartUpdate());
    }
    EXPECT_EQ(login->GetState(), State::Message);
    Answer(CMessageDlg::kOkId);
    EXPECT_TRUE(IsOpen());
    login->CloseDialog();
    Pump(login.get());
}

}  // namespace

namespace {

// Takes over the user management, the recorders and the display texts from LoginTest and adds the
// change dialog. That dialog is opened directly here, not through the request the login dialog
// sends.
class ChangePasswordTest : public LoginTest {
public:
    std::unique_ptr<CChangePassword> change;

    ChangePasswordTest() {
        change = std::make_unique<CChangePassword>(0, 0, 600, 400, &(ScreenTest::format), nullptr, 0, nullptr);
        change->SetUserManagement(users.get());
        change->SetGraphicSysMgr(&graphicManager);
        change->StartBehaviour();
        Pump(change.get());
    }
    // Runs before the base destructor, so the change dialog is gone while the user management and
    // the graphic manager it points to still exist.
    ~ChangePasswordTest() override {
        tk.Drain();
        Pump(change.get());
        change.reset();
    }
    // askOld decides the first step: 1 begins with the old password, 0 with the new one. With
    // makeCurrent 1 the user is logged in once the change succeeds.
    void OpenChange(const char16_t* id, std::uint8_t askOld, std::uint8_t makeCurrent) {
        change->OpenChange(id, 0, askOld, makeCurrent);
        tk.Drain();
        Pump(change.get());
    }
    // One step of the dialog. The same field serves the old, the new and the confirmed password in
    // turn, so the label tells which one is being asked.
    void Enter(const char16_t* text) {
        change->Field()->SetText(text);
        change->Accept();
        tk.Drain();
        Pump(change.get());
    }
    std::string Label() {
        std::string t;
        for (const char16_t* c = change->Label()->GetText(); c && *c; ++c) t += static_cast<char>(*c);
        return t;
    }
    std::string Box() {
        if (change->MessageBox()->Parent() == nullptr) return "<none>";
        std::string t;
        for (const char16_t* c = change->MessageBox()->Memo()->GetText(); c && *c; ++c)
            t += *c < 128 ? static_cast<char>(*c) : '?';
        return t;
    }
    // Callers compare Box() first, which shows whether there is a box to answer.
    void Ok() {
        change->MessageBox()->OnOk();
        tk.Drain();
        Pump(change.get());
    }
};

TEST_F(ChangePasswordTest, FromTheOperatingMenuTheOldPasswordComesFirst) {
    OpenChange(u"usr", 1, 0);
    EXPECT_EQ(std::u16string(change->TitleText()), u"Change password");
    EXPECT_EQ(Label(), "Old password:");
    // A wrong old password counts as a failed login and starts again.
    Enter(u"wrong");
    // A wrong old password is not reported at this point: the dialog goes on to the new one, and
    // the refusal comes only after the confirmation, when the change is tried.
    EXPECT_EQ(Label(), "New password:");
    Enter(u"Better22");
    EXPECT_EQ(Label(), "Confirm password:");
    Enter(u"Better22");
    // The failed change uses up one of the three attempts of the login limit, hence 2 more.
    EXPECT_EQ(Box(), "Incorrect password!\nYou have 2 more attempts until your user account is deactivated!");
    Ok();
    EXPECT_EQ(change->CurrentStep(), CChangePassword::kOldStep);
    EXPECT_EQ(Label(), "Old password:");
    // The right one; a confirmation that differs goes back to the new password.
    Enter(u"User1");
    Enter(u"Better22");
    Enter(u"Better23");
    EXPECT_EQ(Box(), "The confirmed password does not match the new password!");
    Ok();
    // Only the new password and its confirmation are asked again; the old one entered before is
    // kept, as the change that follows succeeds without it.
    EXPECT_EQ(Label(), "New password:");
    Enter(u"Better22");
    Enter(u"Better22");
    EXPECT_EQ(Box(), "<none>");
    EXPECT_FALSE(change->IsOpen());
    EXPECT_EQ(DisplayTexts().back(), "Password changed!");
    EXPECT_EQ(CurrentUser(), u"");  // not made current
    // Logging in with the new password proves that it reached the user management, not just that
    // the dialog closed.
    EXPECT_EQ(Login(u"usr", u"Better22"), TLoginResult::Accepted);
}

TEST_F(ChangePasswordTest, AfterAnExpiredLoginOnlyTheNewPasswordIsAsked) {
    OpenChange(u"usr", 0, 1);
    EXPECT_EQ(change->CurrentStep(), CChangePassword::kNewStep);
    EXPECT_EQ(Label(), "New password:");
    Enter(u"Fresh77");
    Enter(u"Fresh77");
    EXPECT_FALSE(change->IsOpen());
    // makeCurrent was 1, so the change alone logs the user in, without another password entry.
    EXPECT_EQ(CurrentUser(), u"usr");
}

TEST_F(ChangePasswordTest, RefusalsAndLocks) {
    // A password used before passes the rule checks and is refused at the change.
    TUserTable t;
    users->CopyUserTable(t);
    // With a history kept, the account's present password "User1" counts as already used.
    t.historyDepth = 2;
    users->ReplaceUserTable(t);
    Apply();
    OpenChange(u"usr", 0, 0);
    Enter(u"User1");
    EXPECT_EQ(Box(), "<none>");
    EXPECT_EQ(Label(), "Confirm password:");
    Enter(u"User1");
    EXPECT_EQ(Box(), "You have already used this password!\nPlease select a different password.");
    Ok();
    EXPECT_EQ(Label(), "New password:");
    change->CloseDialog();
    Pump(change.get());
    // A locked account is refused at the change and the dialog closes.
    for (int i = 0; i < 3; ++i) Login(u"usr", u"wrong");
    OpenChange(u"usr", 0, 0);
    Enter(u"Other55");
    Enter(u"Other55");
    EXPECT_EQ(Box(),
              "Your user account is currently deactivated!\nPlease contact your administrator to reactivate your "
              "account.");
    Ok();
    EXPECT_FALSE(change->IsOpen());
    // Without user management accept does nothing.
    OpenChange(u"main", 1, 0);
    change->SetUserManagement(nullptr);
    Enter(u"Main1");
    // Even the right old password doesn't move the dialog on: it stays open on its first step and
    // waits.
    EXPECT_EQ(change->CurrentStep(), CChangePassword::kOldStep);
    EXPECT_TRUE(change->IsOpen());
    change->CloseDialog();
    Pump(change.get());
}

}  // namespace
