// The user-selection list over a real user management: which accounts it
// lists and how, the back entry, the answers it sends to the login dialog
// (by value) and how its size follows the entries.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "firmware/screens/CButton.hpp"
#include "firmware/screens/CChoiceItem.hpp"
#include "firmware/screens/CVertList.hpp"
#include "firmware/screens/ScreenTestSupport.hpp"
#include "firmware/users/CSelectUser.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"
#include "support/RecordingReceiver.hpp"
#include "tests/firmware/users/UsersFixture.hpp"

namespace {

using usertest::Account;

// Each test fills the user table through Accounts, opens the list with FillAndShow, presses keys
// through the presentation manager and reads what the dialog sent from the login receiver. A bare
// window stands in for the login dialog, so that focus has somewhere to return to.
class SelectUserTest : public usertest::UsersFixtureOn<ScreenTest> {
public:
    RecordingReceiver login;
    std::unique_ptr<CStdDialog> loginWindow;
    std::unique_ptr<CSelectUser> dialog;

    // The login window is added to the presentation manager before the dialog is linked to it.
    // Both LinkLogin arguments are raw pointers to members of this fixture, which keeps ownership.
    SelectUserTest() {
        loginWindow = std::make_unique<CStdDialog>(100, 100, 300, 200, &(ScreenTest::format), nullptr, "cLogin", 0,
                                                   std::uint16_t{0x10}, std::uint8_t{1});
        tk.pm->Add(loginWindow.get(), false);
        dialog = std::make_unique<CSelectUser>(&(ScreenTest::format), nullptr, 0);
        dialog->SetUserManagement(users.get());
        dialog->LinkLogin(&login, loginWindow.get());
    }
    // Pending messages are drained while both windows still exist. The dialog goes first because
    // it was given the login window's address, and that window leaves the presentation manager
    // before its unique_ptr deletes it.
    ~SelectUserTest() override {
        tk.Drain();
        dialog.reset();
        tk.pm->Remove(loginWindow.get(), false);
        loginWindow.reset();
    }
    // Accounts of levels 0..2; level 1 may confirm messages, level 2 not.
    void Accounts(int count) {
        TUserTable t{};
        for (int i = 0; i < count; ++i) {
            const std::string n = std::to_string(i);
            // The digits are plain ASCII, so copying them char by char into UTF-16 is enough.
            // Account 4 becomes "id4", "Name id4", level 1; account 3 gets an empty name.
            const std::u16string id = u"id" + std::u16string(n.begin(), n.end());
            Account(t, static_cast<std::uint16_t>(i), id, i % 4 == 3 ? u"" : u"Name " + id,
                    static_cast<std::uint16_t>(i % 3), u"Secret" + std::u16string(n.begin(), n.end()));
        }
        // The second index is the level minus one, so slot 0 is level 1. Level 0 has no slot and
        // is listed whatever the rights say.
        t.rights[CSelectUser::kConfirmRight][0] = 1;
        users->ReplaceUserTable(t);
        Apply();
    }
    std::vector<std::string> Listed() {
        std::vector<std::string> out;
        for (int i = 0; i < dialog->ItemCount(); ++i) out.push_back(Narrow(dialog->Item(i)->ItemText()));
        return out;
    }
    // Makes texts comparable with plain literals. A null pointer gives an empty string, and each
    // UTF-16 unit from 128 up becomes one question mark.
    static std::string Narrow(const char16_t* text) {
        std::string t;
        for (; text && *text; ++text) t += *text < 128 ? static_cast<char>(*text) : '?';
        return t;
    }
    // Sends a full press and release. Draining after each half delivers what the press posted
    // before the release arrives, and leaves nothing pending when the caller checks the result.
    void Key(std::uint16_t key) {
        for (const std::uint16_t type : {GuiMsg::KeyDown, GuiMsg::KeyUp}) {
            GuiMessage m = KeyMessage(key, 0, type);
            tk.pm->Dispatch(tk.pm, &m);
            tk.Drain();
        }
    }
    std::vector<std::int16_t> Answers() { return login.ReceivedIds(); }
    // Walks from the input window up through its parents, so focus on a child such as the list
    // counts as focus of the dialog. With no input window the answer is false.
    bool HasFocus(GuiThing* window) {
        for (GuiThing* t = tk.pm->GetInputThing(); t; t = t->Parent())
            if (t == window) return true;
        return false;
    }
};

TEST_F(SelectUserTest, ListsTheAccountsThatMayConfirmThenTheBackEntry) {
    Accounts(6);  // levels 0,1,2,0,1,2; position 3 without a name
    dialog->FillAndShow();
    EXPECT_TRUE(dialog->IsOpen());
    // Positions 2 and 5 have level 2 and drop out. Account 3 has no name, so its line is the bare
    // ID without brackets.
    EXPECT_EQ(Listed(),
              (std::vector<std::string>{"id0 (Name id0)", "id1 (Name id1)", "id3", "id4 (Name id4)", "? Back"}));
    EXPECT_EQ(dialog->Item(4)->ItemId(), 4);  // the back entry's value: the count before it
    EXPECT_EQ(Narrow(dialog->Title()->GetText()), "Select user");
    EXPECT_TRUE(HasFocus(dialog.get()));
}

TEST_F(SelectUserTest, OnlyAdministratorsWhenNoLevelHoldsTheRight) {
    Accounts(3);
    // The rights are changed on a copy and the whole table is replaced, which leaves the accounts
    // as they were.
    TUserTable t;
    users->CopyUserTable(t);
    t.rights[CSelectUser::kConfirmRight][0] = 0;
    users->ReplaceUserTable(t);
    dialog->FillAndShow();
    EXPECT_EQ(Listed(), (std::vector<std::string>{"id0 (Name id0)", "? Back"}));
}

TEST_F(SelectUserTest, WithoutUserManagementOnlyTheBackEntry) {
    dialog->SetUserManagement(nullptr);
    dialog->FillAndShow();
    EXPECT_EQ(Listed(), (std::vector<std::string>{"? Back"}));
    Key(GuiKey::Enter);
    EXPECT_EQ(Answers(), (std::vector<std::int16_t>{evEscape::kId}));
}

TEST_F(SelectUserTest, AnswersTheLoginDialogAndHandsTheFocusBack) {
    struct Case {
        const char* name;
        std::vector<std::uint16_t> keys;
        std::int16_t answer;
        const char* id;
        const char* userName;
    };
    // The list is id0, id1, back. Each case counts on the selection starting at the first entry
    // again, wherever the previous case left it; Up from there wraps round to the back entry.
    const Case cases[] = {
        {"Enter on the first account", {GuiKey::Enter}, evUserIDSelected::kId, "id0", "Name id0"},
        {"Down to the second account", {GuiKey::Down, GuiKey::Enter}, evUserIDSelected::kId, "id1", "Name id1"},
        {"a wheel step to the right", {GuiKey::Right, GuiKey::Enter}, evUserIDSelected::kId, "id1", "Name id1"},
        {"the back entry", {GuiKey::Up, GuiKey::Enter}, evEscape::kId, "", ""},
        {"Escape", {GuiKey::Escape}, evEscape::kId, "", ""},
        {"soft key 1", {GuiKey::F1}, evEscape::kId, "", ""},
    };
    Accounts(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        login.ClearReceived();
        dialog->FillAndShow();
        for (const std::uint16_t key : c.keys) Key(key);
        // Comparing the whole list also catches a second answer. It has to be an ASSERT, because
        // the lines below dereference the received event.
        ASSERT_EQ(Answers(), (std::vector<std::int16_t>{c.answer}));
        if (c.answer == evUserIDSelected::kId) {
            const auto* chosen = login.Last<evUserIDSelected>();
            EXPECT_EQ(Narrow(chosen->userId), c.id);
            EXPECT_EQ(Narrow(chosen->userName), c.userName);
        }
        EXPECT_FALSE(dialog->IsOpen());
        EXPECT_TRUE(HasFocus(loginWindow.get()));
    }
    // The other soft keys do nothing.
    login.ClearReceived();
    dialog->FillAndShow();
    for (const int key : {GuiKey::F1 + 1, GuiKey::F1 + 2, GuiKey::F1 + 3}) Key(static_cast<std::uint16_t>(key));
    EXPECT_TRUE(Answers().empty());
    EXPECT_TRUE(dialog->IsOpen());
}

TEST_F(SelectUserTest, TheAnswerOutlivesTheTable) {
    // The event carries copies: the account may go before the login reads it.
    Accounts(1);
    dialog->FillAndShow();
    Key(GuiKey::Enter);
    // The answer has already been received here, so an event that only pointed into the table
    // would no longer read "id0".
    users->ReplaceUserTable(TUserTable{});
    ASSERT_NE(login.Last<evUserIDSelected>(), nullptr);
    EXPECT_EQ(Narrow(login.Last<evUserIDSelected>()->userId), "id0");
}

TEST_F(SelectUserTest, SizeFollowsTheEntries) {
    // Taken before the first FillAndShow, which may shrink the dialog.
    const int full = dialog->Full.Height();
    const int row = dialog->Item(0)->Full.Height();
    // The case with three entries must fit without scrolling, so at least three rows have to be
    // visible.
    ASSERT_GT(dialog->VisibleRows(), 2);
    struct Case {
        int accounts;
        int items;
        bool scrolls;
        int shownRows;  // rows the list shows when it does not scroll
    };
    // Fifty accounts give 17 of level 0 and 17 of level 1; with the back entry that makes 35
    // items.
    const Case cases[] = {
        {0, 1, false, 2},  // at least two rows
        {1, 2, false, 2},
        {3, 3, false, 3},   // id0, id1 and back
        {50, 35, true, 0},  // levels 0 and 1 of fifty accounts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.accounts);
        Accounts(c.accounts);
        dialog->FillAndShow();
        EXPECT_EQ(dialog->ItemCount(), c.items);
        if (c.scrolls) {
            // The cases before this one shrank the dialog, so this also proves that it grows back.
            EXPECT_EQ(dialog->Full.Height(), full);
        } else {
            EXPECT_EQ(dialog->List()->Full.Height(), c.shownRows * row + 2);
            EXPECT_LT(dialog->Full.Height(), full);
            EXPECT_LT(dialog->OkButton()->Full.Top, dialog->Full.Bottom);
            EXPECT_GT(dialog->OkButton()->Full.Top, dialog->List()->Full.Bottom);
        }
        dialog->Hide();
    }
}

TEST_F(SelectUserTest, FiftyAccountsWithTheRightFillTheListAndScroll) {
    Accounts(50);
    TUserTable t;
    users->CopyUserTable(t);
    for (auto& level : t.rights[CSelectUser::kConfirmRight]) level = 1;
    t.rights[CSelectUser::kConfirmRight][2] = 0;  // level 3
    users->ReplaceUserTable(t);
    dialog->FillAndShow();
    ASSERT_EQ(dialog->ItemCount(), 51);
    // In table order (the table is kept sorted by ID).
    const std::u16string last = users->GetUserIdAt(49);
    // Sorting decides which account comes last, so its ID is read from the table instead of
    // assuming id49.
    EXPECT_EQ(Narrow(dialog->Item(49)->ItemText()), Narrow(last.c_str()) + " (Name " + Narrow(last.c_str()) + ")");
    EXPECT_EQ(dialog->Item(50)->ItemId(), 50);
    // The last step reaches the back entry, which answers evEscape although
    // its value equals the table's size.
    Key(GuiKey::Up);
    Key(GuiKey::Enter);
    EXPECT_EQ(Answers(), (std::vector<std::int16_t>{evEscape::kId}));
    // One level-3 account without the right: 49 listed, and the back entry's
    // value 49 is also a real table position; it still names nobody.
    t.level[10] = 3;
    // Level 3 reads slot 2, which was cleared above, so this account leaves the list while the
    // table still holds fifty.
    users->ReplaceUserTable(t);
    login.ClearReceived();
    dialog->FillAndShow();
    ASSERT_EQ(dialog->ItemCount(), 50);
    EXPECT_EQ(dialog->Item(49)->ItemId(), 49);
    Key(GuiKey::Up);
    Key(GuiKey::Enter);
    EXPECT_EQ(Answers(), (std::vector<std::int16_t>{evEscape::kId}));
}

}  // namespace
