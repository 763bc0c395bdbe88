// The user-management module's handlers over staging tables: visibility,
// entry texts, input checks, creating, deleting and editing accounts, and
// random tables from uploads.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "HandlerFixture.hpp"
#include "firmware/core/PasswordPolicy.hpp"
#include "firmware/core/TUserTable.hpp"
#include "firmware/parameters/MenuLines.hpp"
#include "firmware/parameters/UserManagementSettings.hpp"
#include "firmware/parameters/UserTableOps.hpp"

namespace params_test {
namespace {

// It lives outside the fixture because the escape hook is a plain function that gets no object to
// count in. SetUp zeroes it, so each test counts from 0.
int gEscapes = 0;
void CountEscape() { ++gEscapes; }

// Expiry dates are expected as whole days counted from here: 3650 days ahead is 49650. SetUp adds
// 0.5 to the clock, so a day number rounded up instead of cut would miss these values.
constexpr double kDay = 46000.0;  // the clock's day number

// The record um and the table t reach the same staged settings, so a test can write through one
// and check through the other. Writing t directly runs no handler, while the Edit helpers add the
// OnChanged step that makes dependent values follow.
struct UserMenuFixture : HandlerFixture {
    ValueRecord& um = StateOf(UserManagementModule())->record;
    TUserTable& t = StagingUserTable();
    // Taken while the fixture is constructed, so the lock is already there when SetUp loads the
    // defaults, and it stays a member until after TearDown.
    SetupLock lock = LockSetup();

    void SetUp() override {
        HandlerFixture::SetUp();
        clock.now = kDay + 0.5;
        SetClockObject(&clock);
        LoadUserManagementDefaults(um);
        // Clears the marks after the defaults are loaded, so that a Changed() result seen later
        // comes from the test's own steps.
        um.ClearChanged();
        gEscapes = 0;
        SetUserMenuEscape(&CountEscape);
    }
    void TearDown() override {
        SetUserMenuEscape(nullptr);
        HandlerFixture::TearDown();
    }

    // Searches by name first and falls back to a scan of the nodes, where the first match wins
    // because r is then no longer null.
    const Record& R(const char* name) {
        const Record* r = UserManagementModule().FindByName(name);
        for (const Record& node : UserManagementModule().records)
            if (r == nullptr && node.kind == RecordKind::Node && node.Name() == name) r = &node;
        EXPECT_NE(r, nullptr) << name;
        return *r;
    }
    // Returns a reference, so the empty table for a record without handlers has to be static.
    // Callers can then test single handler pointers without first testing the table.
    const ParamHandlers& P(const char* name) {
        static const ParamHandlers kNone{};
        const ParamHandlers* h = ParamHandlersOf(UserManagementModule(), R(name));
        return h != nullptr ? *h : kNone;
    }
    const NodeHandlers& N(const char* name) {
        static const NodeHandlers kNone{};
        const NodeHandlers* h = NodeHandlersOf(UserManagementModule(), R(name));
        return h != nullptr ? *h : kNone;
    }
    // The grants are left at their default for each query, so a different answer for the same line
    // comes from the table or the options.
    std::uint16_t Mode(const char* name, std::uint16_t instance = 0, std::uint16_t subIndex = 0) {
        const MenuLine line{&R(name), instance, subIndex};
        return LineMode(UserManagementModule(), line, 0, AccessGrants{});
    }
    // The handler's text wins; a null or empty one falls back to the parameter's own list. That
    // list is read by position, hence the IndexOf step from entry number to position. The
    // parameter must have a getEntryText handler. The result is copied into a string because the
    // text may lie in the local buffer.
    std::u16string EntryText(const char* name, std::uint16_t entry, std::uint16_t instance = 0) {
        char16_t buffer[kEntryTextCapacity] = {};
        const char16_t* text = P(name).getEntryText(instance, entry, kEntryTextCapacity, buffer);
        if (text != nullptr && text[0] != u'\0') return text;
        const std::int16_t position = UserManagementModule().ListOf(R(name))->IndexOf(entry);
        return std::u16string(UserManagementModule().ListOf(R(name))->EntryText(kEnglish, position));
    }
    std::u16string NodeTitle(const char* name, std::uint16_t instance, std::uint16_t subIndex = 0) {
        // Room for 56 characters and the terminator, the same limit the random-table test passes
        // to getTitle.
        char16_t buffer[57] = {};
        const MenuLine line{&R(name), instance, subIndex};
        return std::u16string(LineTitle(UserManagementModule(), line, kEnglish, buffer));
    }
    // Zeroes the whole field before copying, so a short text leaves no tail of a longer one, and
    // copies at most units - 1, so a terminator remains. Putting "b" over "anna" leaves "b"
    // followed by zeros.
    static void Put(char16_t* field, std::size_t units, std::u16string_view text) {
        std::fill(field, field + units, u'\0');
        std::copy_n(text.data(), std::min(text.size(), units - 1), field);
    }
    // Fills a slot behind the handlers' backs: no input check, no OnChanged, and expiry,
    // mustChange and the previous passwords keep what they held. Tests that depend on those set
    // them separately.
    void Account(std::uint16_t p, std::u16string_view id, std::u16string_view name, std::uint16_t level,
                 std::u16string_view password = u"") {
        Put(t.id[p], kUserIdUnits, id);
        Put(t.name[p], kUserNameUnits, name);
        Put(t.password[p], kUserPasswordUnits, password);
        t.level[p] = level;
    }
    // An edit in the menu: the check, then the store and OnChanged.
    std::uint16_t EditText(const char* name, std::u16string_view text, std::uint16_t instance = 0) {
        char16_t entered[kEnteredTextUnits] = {};
        std::copy_n(text.data(), std::min<std::size_t>(text.size(), kEnteredTextUnits - 1), entered);
        const ParamHandlers& h = P(name);
        if (h.validateInput != nullptr) {
            const std::uint16_t answer = h.validateInput(instance, entered);
            // Only 1 means accepted. Other answers are message numbers, handed back before
            // anything is stored, so a refused entry changes neither the table nor its followers.
            if (answer != 1) return answer;
        }
        um.WriteText(R(name), instance, text);
        if (h.onChanged != nullptr) h.onChanged(instance);
        return 1;
    }
    // Runs no input check, so the caller must pass a value that suits the parameter. The store
    // comes first because OnChanged works from the stored value.
    void EditValue(const char* name, std::uint32_t value, std::uint16_t instance = 0) {
        um.WriteUnsigned(R(name), instance, value);
        if (P(name).onChanged != nullptr) P(name).onChanged(instance);
    }
    // The level goes in before the password because the password's minimum length depends on it:
    // "pass" is long enough for level 2 but not for an administrator, who needs 5. The execute
    // flag comes last since it creates the account from the filled form. A failed ASSERT leaves
    // only this helper, not the calling test.
    void Create(std::u16string_view id, std::u16string_view name, std::uint16_t level, std::u16string_view pw) {
        ASSERT_EQ(EditText("UM_ADD_ID", id), 1);
        ASSERT_EQ(EditText("UM_ADD_NAME", name), 1);
        EditValue("UM_ADD_LEV", level);
        ASSERT_EQ(EditText("UM_ADD_PW", pw), 1);
        EditValue("UM_ADD_EXE", 1);
    }
};

using UserMenu = UserMenuFixture;

TEST_F(UserMenu, PolicyLinesFollowTheLengthsAndTheApplicationCode) {
    EXPECT_EQ(Mode("UM_LST_YN"), kLineHidden);
    EXPECT_EQ(Mode("UM_PRESET"), kLineHidden);
    struct Case {
        std::uint16_t adm, usr, admValidity, usrValidity, rules;
    };
    // The two validity lines react differently to a minimum of 0: the administrators' line goes to
    // 0, the users' line to 2. The rules line stays at 1 while at least one minimum is above 0, so
    // only the last case turns it off.
    for (const Case c : {Case{5, 4, 1, 1, 1}, Case{0, 4, 0, 1, 1}, Case{5, 0, 1, 2, 1}, Case{0, 0, 0, 2, 0}}) {
        t.adminMinLength = c.adm;
        t.userMinLength = c.usr;
        SCOPED_TRACE(testing::Message() << c.adm << "/" << c.usr);
        EXPECT_EQ(Mode("UM_ADM_VALD"), c.admValidity);
        EXPECT_EQ(Mode("UM_USR_VALD"), c.usrValidity);
        EXPECT_EQ(Mode("UM_PW_RULES"), c.rules);
    }
    for (std::uint16_t code = 0; code <= 7; ++code) {
        options.applicationCode = code;
        EXPECT_EQ(Mode("UM_AR_BATCH", 1), (code == 3 || code == 4) ? 1 : 0) << code;
        EXPECT_EQ(Mode("UM_AR_RMTE", 1), (code == 2 || code == 4 || code == 6) ? 1 : 0) << code;
    }
    // The menu does not offer 0 as the administrators' minimum; the cases above get there by
    // writing the table directly.
    for (std::uint16_t entry = 0; entry <= 10; ++entry) {
        EXPECT_EQ(P("UM_ADM_PW").isEntryAllowed(0, entry), entry != 0 ? 1 : 0);
        EXPECT_EQ(P("UM_USR_PW").isEntryAllowed, nullptr);  // every entry 0..10
    }
}

TEST_F(UserMenu, EntryTextsAndLevelTitles) {
    // A text's place in its vector is its entry number, not the quantity it names: for UM_ID_ALOG
    // entry 3 is 3 minutes, but entry 4 is 5 minutes and entry 5 is 10.
    const std::pair<const char*, std::vector<std::u16string>> lists[] = {
        {"UM_ADM_VALD", {u"Unlimited", u"30 days", u"60 days", u"90 days", u"120 days"}},
        {"UM_USR_LCK", {u"never", u"After 3 incorrect entries", u"After 5 incorrect entries"}},
        {"UM_LAST_PW",
         {u"No check", u"The last password", u"The last 2 passwords", u"The last 3 passwords", u"The last 4 passwords",
          u"The last 5 passwords"}},
        {"UM_ID_ALOG",
         {u"No", u"After 1 minute", u"After 2 minutes", u"After 3 minutes", u"After 5 minutes", u"After 10 minutes"}},
        {"UM_ADD_LEV", {u"Administrator", u"Main user", u"User level 1", u"User level 2"}},
    };
    for (const auto& [name, texts] : lists)
        for (std::uint16_t entry = 0; entry < texts.size(); ++entry)
            EXPECT_EQ(EntryText(name, entry), texts[entry]) << name << " " << entry;
    // The rights lines start at the main user, with no instance for the administrator. Instance 0
    // here is therefore level 1 in the UM_ADD_LEV list, and instance 2 is level 3.
    EXPECT_EQ(NodeTitle("UM_AR_MUSER", 0, 0), u"Main user");
    EXPECT_EQ(NodeTitle("UM_AR_MUSER", 1, 1), u"User level 1");
    EXPECT_EQ(NodeTitle("UM_AR_MUSER", 2, 2), u"User level 2");
}

TEST_F(UserMenu, AccountTitlesAndTheDeleteList) {
    Account(0, u"anna", u"Anna", 0);
    Account(1, u"bob", u"Bob Builder the 2nd", 2);
    // The number shown is the slot plus one, in two digits when the slot is used. An empty slot
    // gets the general title instead, so slot 4 reads "User account 5".
    EXPECT_EQ(NodeTitle("UM_USER_X", 0), u"01: anna (Anna) (*)");
    EXPECT_EQ(NodeTitle("UM_USER_X", 1), u"02: bob (Bob Builder the 2nd)");
    EXPECT_EQ(NodeTitle("UM_USER_X", 4), u"User account 5");
    EXPECT_EQ(Mode("UM_USER_X", 0), 1);
    EXPECT_EQ(Mode("UM_USER_X", 4), 0);
    EXPECT_EQ(Mode("UM_EDT_ID", 1), 2);
    EXPECT_EQ(Mode("UM_EDT_LEV", 0), 2);
    EXPECT_EQ(Mode("UM_EDT_LEV", 1), 1);
    for (const char* hidden : {"UM_EDT_CHGP", "UM_EDT_EXPR"}) EXPECT_EQ(Mode(hidden, 1), 0) << hidden;
    EXPECT_EQ(Mode("UM_EDT_OLD", 0), 0);
    EXPECT_EQ(Mode("UM_EDT_PW", 1), 3);

    EXPECT_EQ(EntryText("UM_DEL_SLCT", 0), u"anna (Anna)");
    EXPECT_EQ(EntryText("UM_DEL_SLCT", 1), u"bob (Bob Builder the 2nd)");
    // The longest parts used here: 8 for the id, 2 for the blank and bracket and 20 for the name
    // already make 30.
    Account(1, u"abcdefgh", u"ABCDEFGHIJKLMNOPQRST", 2);
    EXPECT_EQ(EntryText("UM_DEL_SLCT", 1), u"abcdefgh (ABCDEFGHIJKLMNOPQRST");  // 30 characters, ")" cut
    // Slot 1 holds an account, slot 2 is empty, and 50 lies just past the last slot, 49, so it
    // must be refused without looking into the table.
    EXPECT_EQ(P("UM_DEL_SLCT").isEntryAllowed(0, 1), 1);
    EXPECT_EQ(P("UM_DEL_SLCT").isEntryAllowed(0, 2), 0);
    EXPECT_EQ(P("UM_DEL_SLCT").isEntryAllowed(0, 50), 0);
}

TEST_F(UserMenu, CreatePageShowsItsLinesAsTheFormFills) {
    EXPECT_EQ(Mode("UM_USERDEL"), 0);
    EXPECT_EQ(Mode("UM_DEL_SLCT"), 5);
    EXPECT_EQ(Mode("UM_USERADD"), 1);
    EXPECT_EQ(t.addFree, 50);
    EXPECT_EQ(Mode("UM_ADD_ID"), 1);
    EXPECT_EQ(Mode("UM_ADD_NAME"), 0);
    // EditText stores the text with its blanks, so the trimmed "abc" read back shows that they are
    // removed after the check has accepted the entry.
    ASSERT_EQ(EditText("UM_ADD_ID", u"  abc "), 1);
    EXPECT_EQ(std::u16string(um.ReadText(R("UM_ADD_ID"), 0)), u"abc");
    EXPECT_EQ(Mode("UM_ADD_NAME"), 1);
    EXPECT_EQ(Mode("UM_ADD_LEV"), 0);
    ASSERT_EQ(EditText("UM_ADD_NAME", u"Abc"), 1);
    EXPECT_EQ(Mode("UM_ADD_LEV"), 1);
    EXPECT_EQ(Mode("UM_ADD_PW"), 3);
    EXPECT_EQ(Mode("UM_ADD_EXE"), 0);  // the administrator's minimum is 5
    // The level was never entered, so the form still stands at administrator; six characters meet
    // that minimum of 5 and the execute line appears.
    ASSERT_EQ(EditText("UM_ADD_PW", u"secret"), 1);
    EXPECT_EQ(Mode("UM_ADD_EXE"), 1);
}

TEST_F(UserMenu, InputChecks) {
    Account(0, u"abc", u"A", 0);
    // Stored with a leading blank on purpose: entering "xyz" must still count as a duplicate, so
    // the comparison has to ignore blanks on the stored side as well.
    Account(1, u" xyz", u"X", 1);
    // 260 answers an empty or blank id, 261 one that is taken. Case counts, so "ABC" is free
    // beside "abc", and a longer id such as "abcd" is no duplicate of its beginning.
    const std::pair<std::u16string_view, std::uint16_t> ids[] = {
        {u"", 260}, {u"   ", 260}, {u"abc", 261}, {u" abc ", 261}, {u"xyz", 261}, {u"ABC", 1}, {u"abcd", 1},
    };
    for (auto [id, answer] : ids) {
        const std::u16string text(id);
        EXPECT_EQ(P("UM_ADD_ID").validateInput(0, text.c_str()), answer) << std::string(text.begin(), text.end());
    }
    EXPECT_EQ(P("UM_ADD_NAME").validateInput(0, u""), 262);
    EXPECT_EQ(P("UM_EDT_NAME").validateInput(0, u""), 262);
    EXPECT_EQ(P("UM_ADD_NAME").validateInput(0, u"N"), 1);

    // Every result of the password rule, with all three character rules set.
    t.needCases = t.needDigit = t.needSpecial = 1;
    t.adminMinLength = 5;
    t.userMinLength = 4;
    // Each refused password breaks one rule only: 4 characters against a minimum of 5, 11
    // characters, a leading blank, no capital, no digit, no special character. "Ab1!x" has exactly
    // 5 characters and passes. Both password handlers must agree, as account 0 and the form are
    // both at administrator level.
    const std::pair<std::u16string_view, std::uint16_t> passwords[] = {
        {u"Ab1!", 254},   {u"Abcdefg1!xy", 255}, {u" Ab1!x", 256}, {u"abc1!x", 257},
        {u"Abcde!", 258}, {u"Abcde1", 259},      {u"Ab1!x", 1},
    };
    for (auto [pw, answer] : passwords) {
        const std::u16string text(pw);
        EXPECT_EQ(P("UM_ADD_PW").validateInput(0, text.c_str()), answer) << std::string(text.begin(), text.end());
        EXPECT_EQ(P("UM_EDT_PW").validateInput(0, text.c_str()), answer) << std::string(text.begin(), text.end());
    }
    // The minimum of the account's own level.
    t.needCases = t.needDigit = t.needSpecial = 0;
    Account(2, u"lev2", u"L", 2);
    // The same four letters fail for account 0, an administrator with minimum 5, and pass for
    // account 2, whose minimum is 4. The create page has no account yet, so it goes by addLevel.
    EXPECT_EQ(P("UM_EDT_PW").validateInput(0, u"abcd"), 254);
    EXPECT_EQ(P("UM_EDT_PW").validateInput(2, u"abcd"), 1);
    t.addLevel = 0;
    EXPECT_EQ(P("UM_ADD_PW").validateInput(0, u"abcd"), 254);
    t.addLevel = 3;
    EXPECT_EQ(P("UM_ADD_PW").validateInput(0, u"abcd"), 1);
}

TEST_F(UserMenu, CreatingAccountsSortsOnLeavingAndClosesWhenFull) {
    N("UM_USERADD").onEnter(0);
    Create(u"zed", u"Zed", 2, u"pass");
    Create(u"amy", u"Amy", 0, u"admin");
    // While the page is open, accounts stay in the order of creation; sorting waits for mayLeave,
    // which then moves "amy" to slot 0 and "zed", with the name, to slot 1.
    EXPECT_EQ(std::u16string(t.id[0]), u"zed");
    EXPECT_EQ(t.mustChange[0], 1);
    EXPECT_EQ(t.mustChange[1], 0);  // an administrator
    EXPECT_EQ(t.expiry[0], static_cast<std::uint32_t>(kDay) + 3650);
    EXPECT_EQ(std::u16string(t.addId), u"");
    EXPECT_EQ(N("UM_USERADD").mayLeave(0, 0), 1);
    EXPECT_EQ(std::u16string(t.id[0]), u"amy");
    EXPECT_EQ(std::u16string(t.name[1]), u"Zed");
    // The handlers fill and sort the slots themselves, so the change mark must come from them and
    // not from a menu entry for this line.
    EXPECT_EQ(um.Changed(R("UM_EDT_ID"), 0), 1);
    EXPECT_EQ(gEscapes, 0);

    // Fills slots 2 to 48, which with the two accounts above makes 49 of 50. Letter and digit
    // together keep the ids distinct: slot 2 gives "uC0", slot 28 gives "uC1".
    for (std::uint16_t p = 2; p < 49; ++p)
        Account(p, u"u" + std::u16string(1, char16_t(u'A' + p % 26)) + char16_t(u'0' + p / 26), u"U", 1);
    EXPECT_EQ(Mode("UM_USERADD"), 1);
    // Must follow the Mode call: Account() does not touch addFree, so it is asking for the line's
    // mode that brings the count up to date.
    EXPECT_EQ(t.addFree, 1);
    Create(u"last", u"Last", 1, u"pass");
    // The 50th account leaves nothing to create, so the handler leaves the page through the hook,
    // which it did not do after the earlier ones.
    EXPECT_EQ(gEscapes, 1);
    EXPECT_EQ(Mode("UM_USERADD"), 0);
    EXPECT_EQ(Mode("UM_ADD_FREE"), 5);
}

TEST_F(UserMenu, DeletingTheLastAccountClosesThePage) {
    Account(0, u"a", u"A", 0);
    Account(1, u"b", u"B", 1);
    EXPECT_EQ(Mode("UM_USERDEL"), 1);
    um.WriteUnsigned(R("UM_DEL_SLCT"), 0, 0);
    EditValue("UM_DEL_EXE", 1);
    // The remaining account moves up, leaving no gap. The selection is not written again, so the
    // second run deletes "b" from slot 0. The execute flag has to fall back to 0 by itself, and
    // the hook fires only once the table is empty.
    EXPECT_EQ(std::u16string(t.id[0]), u"b");
    EXPECT_EQ(t.deleteExecute, 0);
    EXPECT_EQ(gEscapes, 0);
    EditValue("UM_DEL_EXE", 1);
    EXPECT_EQ(t.id[0][0], u'\0');
    EXPECT_EQ(gEscapes, 1);
    EXPECT_EQ(Mode("UM_USERDEL"), 0);
}

TEST_F(UserMenu, RightsAndLengthsChangeTheirFollowers) {
    // Granting this right to user level 1 also marks UM_AR_LIMIT as changed and moves its line to
    // mode 2 for that level alone; level 2 keeps mode 1.
    EditValue("UM_AR_SETUP", 1, 1);
    EXPECT_EQ(t.rights[1][1], 1);
    EXPECT_EQ(um.Changed(R("UM_AR_LIMIT"), 1), 1);
    EXPECT_EQ(Mode("UM_AR_LIMIT", 1), 2);
    EXPECT_EQ(Mode("UM_AR_LIMIT", 2), 1);

    Account(0, u"a", u"A", 1);
    t.userValidity = 1;
    t.expiry[0] = static_cast<std::uint32_t>(kDay) + 100;
    EditValue("UM_USR_PW", 0);
    EXPECT_EQ(t.userValidity, 0);
    EXPECT_EQ(t.expiry[0], static_cast<std::uint32_t>(kDay) + 100);  // 3650 days is later: kept
    // A changed validity may only bring an existing expiry forward: 46030 replaces 46100, whereas
    // 49650 above did not.
    EditValue("UM_USR_VALD", 1);
    EXPECT_EQ(t.expiry[0], static_cast<std::uint32_t>(kDay) + 30);
}

TEST_F(UserMenu, PasswordEditorEmptiesRestoresAndSetsItsFollowers) {
    Account(0, u"a", u"A", 2, u"old1");
    t.mustChange[0] = 0;
    Put(t.previous[0][0], kUserPasswordUnits, u"prev");
    const ParamHandlers& h = P("UM_EDT_PW");
    // beforeEdit empties the field for typing and keeps the old password aside, so that a cancel
    // can put it back.
    h.beforeEdit(0, 0);
    EXPECT_EQ(t.password[0][0], u'\0');
    h.onEditCancelled(0);
    EXPECT_EQ(std::u16string(t.password[0]), u"old1");

    h.beforeEdit(0, 0);
    ASSERT_EQ(EditText("UM_EDT_PW", u"new1", 0), 1);
    // Unlike a changed validity, a new password sets the expiry afresh. It also drops the previous
    // passwords and makes the user choose a new one.
    EXPECT_EQ(t.mustChange[0], 1);
    EXPECT_EQ(t.previous[0][0][0], u'\0');
    EXPECT_EQ(t.expiry[0], static_cast<std::uint32_t>(kDay) + 3650);

    // An empty password (level minimum 0) leaves the flag as it was.
    t.userMinLength = 0;
    t.mustChange[0] = 0;
    h.beforeEdit(0, 0);
    ASSERT_EQ(EditText("UM_EDT_PW", u"", 0), 1);
    EXPECT_EQ(t.mustChange[0], 0);
}

TEST_F(UserMenu, ResetRestoresTheDefaults) {
    Account(0, u"a", u"A", 0);
    t.adminMinLength = 9;
    t.rights[0][0] = 1;
    // The accounts, lengths and rights changed above must all go back, and rights that are granted
    // by default must come back as 1, not be zeroed.
    EditValue("UM_PRESET", 1);
    EXPECT_EQ(t.id[0][0], u'\0');
    EXPECT_EQ(t.adminMinLength, 5);
    EXPECT_EQ(t.userMinLength, 4);
    EXPECT_EQ(t.historyDepth, 5);
    EXPECT_EQ(t.messageLogin, 2);
    EXPECT_EQ(t.rights[0][0], 0);
    EXPECT_EQ(t.rights[1][0], 1);  // the main user's set-point right
}

// Uploaded tables: unterminated texts, out-of-range levels, selections and
// list values. No handler may read outside a field (ASan checks).
TEST_F(UserMenu, RandomTablesAreHandledWithinTheirFields) {
    // A fixed seed gives the same tables in each run, so a failure can be repeated.
    std::mt19937 random(46);
    auto* bytes = reinterpret_cast<std::uint8_t*>(&t);
    const ModuleDesc& m = UserManagementModule();
    for (int round = 0; round < 40; ++round) {
        // About a quarter of the bytes are forced to zero, so roughly one 16-bit unit in sixteen
        // is a terminator. Some texts then end inside their field and others fill it to the edge.
        for (std::size_t i = 0; i < sizeof t; ++i)
            bytes[i] = static_cast<std::uint8_t>(random() % 4 == 0 ? 0 : random());
        for (std::uint16_t k : m.byName) {
            const Record& r = m.records[k];
            // Nodes get 0 and are skipped by the loop; a parameter declared with 0 instances is
            // still tried once.
            const std::uint32_t count = r.IsParameter() ? std::max<std::uint32_t>(r.instances, 1) : 0;
            const ParamHandlers* h = ParamHandlersOf(m, r);
            if (h == nullptr) continue;
            for (std::uint32_t i = 0; i < std::min<std::uint32_t>(count, 60); ++i) {
                const auto inst = static_cast<std::uint16_t>(i);
                char16_t buffer[kEntryTextCapacity];
                if (h->isVisible) h->isVisible(inst);
                if (h->computeValue) h->computeValue(inst, 25, buffer);
                // Runs two entries past the last account slot, 49, so the handlers also meet
                // numbers outside the table. The title loop below does the same with its
                // instances.
                for (std::uint16_t e = 0; e < 52; ++e) {
                    if (h->isEntryAllowed) h->isEntryAllowed(inst, e);
                    if (h->getEntryText) h->getEntryText(inst, e, kEntryTextCapacity, buffer);
                }
                if (h->validateInput) h->validateInput(inst, u"Abc1!x");
            }
        }
        for (std::uint16_t p = 0; p < 52; ++p) {
            char16_t title[57];
            N("UM_USER_X").getTitle(p, 0, 56, title);
            N("UM_USER_X").isVisible(p, 0);
        }
        // The random bytes have overwritten the flags, and onChanged is called here without the
        // store that EditValue does first, so both are set to 1 by hand.
        t.addExecute = 1;
        t.deleteExecute = 1;
        P("UM_ADD_EXE").onChanged(0);
        P("UM_DEL_EXE").onChanged(0);
        P("UM_USR_PW").onChanged(0);
        // Kept below 50, since an edit always belongs to an existing slot, unlike the visibility
        // and text queries above.
        P("UM_EDT_PW").onChanged(static_cast<std::uint16_t>(random() % 50));
        N("UM_USERADD").onEnter(0);
        // Leaving the page sorts the accounts, here over ids that may lack a terminator.
        N("UM_USERADD").mayLeave(0, 0);
    }
}

}  // namespace
}  // namespace params_test
