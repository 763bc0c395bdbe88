// The test-functions window on its own: its pages "Allgemein" and
// "Login/Logout" against real logs and a real user management, the rest of
// the firmware as recording fakes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "firmware/core/CLog.hpp"
#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/MemoryImage.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/users/CUserManagement.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiThing.hpp"
#include "platform/Log.hpp"
#include "platform/LogThrottle.hpp"
#include "shell/MainForm.hpp"
#include "shell/TestFkts.hpp"
#include "support/FakeClock.hpp"
#include "support/FakeConfigData.hpp"
#include "support/FakeGraphicSysMgr.hpp"
#include "support/FakeMainSysMgr.hpp"
#include "support/FakeMemory.hpp"
#include "support/FakeStorageSysMgr.hpp"

namespace fs = std::filesystem;
using shell::PageCommand;
using shell::Tdlg_TestFkts;

namespace {

// The curves screen: counts its draws and whether the GUI lock was held.
class FakeCurves : public GuiThing {
public:
    FakeCurves() : GuiThing(1, 0) {}
    // `lockHeld` starts true and turns false for good at the first draw made without the lock.
    // With no draw at all it stays true, so it says something only together with `draws`.
    void Draw() override {
        ++draws;
        lockHeld = lockHeld && GuiLock::Instance().HeldByMe();
    }
    int draws = 0;
    bool lockHeld = true;
};

// Hands out the fixture's main manager. The case without firmware is not made here but in the
// function given to the window, which then returns no control at all.
struct Control : shell::MainControl {
    IMainSysMgr* main = nullptr;
    IMainSysMgr* GetMainSysMgr() const override { return main; }
};

// Splits at line feeds. An empty text gives no lines, and a line feed at the very end adds no
// empty one, so sizes can be compared directly with the number of entries.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Both logs and the user management are real and work on one store over `bytes`; clock,
// configuration, memory and managers are fakes. The window reaches them through `control` and
// `main`, so a test can act through the page and then check the object behind it.
class TestFktsTest : public ::testing::Test {
protected:
    TestFktsTest() {
        // Process number and test name keep the folders apart when several tests run at once. The
        // folder is emptied first, because a process number can come back and old settings would
        // then be read.
        dir = fs::temp_directory_path() / ("vt-testfkts-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Setting a sink returns the one before it, which the destructor puts back. The function
        // writes into `log` of this fixture, so it must not stay set longer than the fixture
        // lives.
        previousSink = platform::SetLogSink([this](std::string_view line) { log += std::string(line) + "\n"; });
        // The fault log is shared by the whole process, so it is reset to keep what earlier tests
        // did from affecting this one.
        platform::FaultLog().Reset();
        clock.now = 46000.5;
        store = std::make_unique<CSRAMMgr>(ImageOf(bytes));
        // The first argument tells the two logs apart, 0 for the boot log and 1 for the error log;
        // both lie in the same store.
        bootLog = std::make_unique<CLog>(0, store.get());
        errorLog = std::make_unique<CLog>(1, store.get());
        // The error log is also reachable through a global registration, independent of `main`.
        // That is why it can still receive entries when a test takes the firmware away.
        RegisterErrorLog(errorLog.get());
        users = std::make_unique<CUserManagement>(format, 0, store.get());
        users->StoreItsIClock(&clock);
        users->StoreItsIConfigData(&config);
        TUserSettings active{1, 0, 0, 1020};
        users->ApplySettings(&active);
        main.bootLog = bootLog.get();
        main.errorLog = errorLog.get();
        main.StoreItsIStorageSysMgr(&storage);
        main.StoreItsIGraphicSysMgr(&graphic);
        main.StoreItsIUserManagement(users.get());
        main.StoreItsIClock(&clock);
        storage.StoreItsIMemory(&memory);
        storage.StoreItsIConfigData(&config);
        graphic.dispCurves = &curves;
        control.main = &main;
        modals.SetPresenter({[this](const platform::ModalRequest& request) {
                                 shownModals.push_back(request);
                                 return true;
                             },
                             [](std::uint64_t) {}});
        settings = std::make_unique<shell::Settings>(dir);
        // `firmware` is read each time the window asks, so a test can switch the firmware off and
        // on again without building a new window.
        window = std::make_unique<Tdlg_TestFkts>([this] { return firmware ? &control : nullptr; }, *settings, modals);
        window->FormCreate();
        window->Show();
    }
    // The order matters. The window goes first because it refers to the settings, the broker and
    // this fixture. The global registration is dropped before the error log is freed, and the
    // links in `main` before the user management is. The log sink is restored while `log` still
    // exists.
    ~TestFktsTest() override {
        window.reset();
        RegisterErrorLog(nullptr);
        main.StoreItsIUserManagement(nullptr);
        main.StoreItsIStorageSysMgr(nullptr);
        main.StoreItsIGraphicSysMgr(nullptr);
        main.StoreItsIClock(nullptr);
        storage.StoreItsIMemory(nullptr);
        storage.StoreItsIConfigData(nullptr);
        users.reset();
        platform::SetLogSink(previousSink);
        fs::remove_all(dir);
    }

    // The result tells whether the window took the command, not whether the button had any effect.
    // Without firmware, for instance, clicks still return true.
    bool Click(const std::string& name) { return window->OnPageCommand(PageCommand{"click", name, {}, {}}); }
    bool Number(const std::string& name, std::int64_t value) {
        return window->OnPageCommand(PageCommand{"change", name, value, {}});
    }
    bool Text(const std::string& name, const std::string& value) {
        // The two empty braces are the number and the flag, left out here; the text comes after
        // them.
        return window->OnPageCommand(PageCommand{"change", name, {}, {}, value});
    }
    std::string Prop(const std::string& control, const std::string& prop) {
        return window->Model().GetText(control, prop);
    }
    std::vector<std::string> Memo(const std::string& name) { return Lines(Prop(name, "text")); }
    // Selects an ID of the last listing and logs in (or out) with a password.
    std::string Login(const std::string& id, const std::string& password, const char* button = "btn_Login") {
        // The ID is looked up among the rows of lst_IDs, so the list has to be filled already; the
        // tests call Listing() before they log in.
        const auto ids = Lines(Prop("lst_IDs", "items"));
        const auto it = std::find(ids.begin(), ids.end(), id);
        EXPECT_NE(it, ids.end()) << id;
        Number("lst_IDs", it - ids.begin());
        Text("ed_Password", password);
        // Cleared before the button, so the last line afterwards is the answer to this very click.
        // An empty result means that the click wrote nothing.
        Click("btn_ClearMemoUM");
        Click(button);
        const auto lines = Memo("mmo_UM");
        return lines.empty() ? "" : lines.back();
    }
    std::vector<std::string> Listing() {
        Click("btn_GetUser");
        return Memo("mmo_UM");
    }

    fs::path dir;
    std::string log;
    platform::LogSink previousSink;
    // Filled with zeros for each test, so no log entry or user carries over. It is declared before
    // the store, and the store before the logs and the user management, so each is destroyed
    // before what it is built on.
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(0x20000, 0);
    std::unique_ptr<CSRAMMgr> store;
    std::unique_ptr<CLog> bootLog, errorLog;
    std::uint8_t format[2] = {2, 2};
    FakeClock clock;
    FakeConfigData config;
    FakeMemory memory;
    FakeStorageSysMgr storage;
    FakeGraphicSysMgr graphic;
    FakeCurves curves;
    FakeMainSysMgr main;
    std::unique_ptr<CUserManagement> users;
    Control control;
    bool firmware = true;
    platform::ModalBroker modals;
    std::vector<platform::ModalRequest> shownModals;
    std::unique_ptr<shell::Settings> settings;
    std::unique_ptr<Tdlg_TestFkts> window;
};

TEST_F(TestFktsTest, TheWindowHasSixPagesWithAllgemeinActiveAndIsHiddenByCancelKeepingItsContents) {
    const char* pages[][2] = {{"tab_General", "Allgemein"},           {"tab_Login", "Login/Logout"},
                              {"tab_Communication", "Communication"}, {"tab_ReadoutData", "ReadoutData"},
                              {"tab_FileInfo", "FileInfo"},           {"Tab95Sheet1", "Search"}};
    for (const auto& page : pages) EXPECT_EQ(Prop(page[0], "caption"), page[1]);
    EXPECT_EQ(window->Model().GetText(Tdlg_TestFkts::kName, "caption"), "Test functions");
    EXPECT_EQ(window->Model().GetInt("pctrl_Main", "active", -1), 0);
    // Only the active page counts as visible, which is what later decides whether a click on one
    // of its controls is taken.
    EXPECT_TRUE(window->Model().GetBool("tab_General", "visible"));
    EXPECT_FALSE(window->Model().GetBool("tab_Login", "visible"));

    // The listing is made on the second page, so after hiding and showing again both the chosen
    // page and the memo's text can be checked.
    ASSERT_TRUE(Number("pctrl_Main", 1));
    Click("btn_GetUser");
    const std::string listing = Prop("mmo_UM", "text");
    ASSERT_TRUE(Click("btn_Cancel"));
    EXPECT_FALSE(window->Shown());
    // Hidden: the program takes no command for it.
    EXPECT_FALSE(Click("btn_GetUser"));
    // A refused command also leaves its reason in the log, so a lost click can be traced.
    EXPECT_NE(log.find("the window is hidden"), std::string::npos);
    window->Show();
    EXPECT_EQ(window->Model().GetInt("pctrl_Main", "active", -1), 1);
    EXPECT_EQ(Prop("mmo_UM", "text"), listing);
    // The six pages have the indexes 0 to 5, so 6 is the first one refused.
    EXPECT_FALSE(Number("pctrl_Main", 6));
}

TEST_F(TestFktsTest, ErrorLogButtonsWriteListAndClear) {
    // The log keeps 100 entries, so writing 200 leaves numbers 101 to 200. A count of 5000 becomes
    // 200 and gives the same lines; -4 becomes 1.
    struct Case {
        const char* what;
        std::int64_t count;
        std::size_t lines;
        const char* first;
        const char* last;
    } cases[] = {
        {"three numbered entries", 3, 3, "ErrorLog 1", "ErrorLog 3"},
        {"200 on a fresh log keep the newest 100", 200, 100, "ErrorLog 101", "ErrorLog 200"},
        {"the count is clamped to 200", 5000, 100, "ErrorLog 101", "ErrorLog 200"},
        {"and to 1", -4, 1, "ErrorLog 1", "ErrorLog 1"},
    };
    for (const Case& c : cases) {
        // Emptied before each case, otherwise entries of the last one would add to the line count.
        errorLog->Clear();
        ASSERT_TRUE(Number("sp_ErrorLog", c.count)) << c.what;
        ASSERT_TRUE(Click("btn_AddErrorLogX")) << c.what;
        const auto lines = Memo("mmo_Log");
        ASSERT_EQ(lines.size(), c.lines) << c.what;
        // Only the end of the line is compared, from the last semicolon on; what the log puts
        // before the text is left open.
        EXPECT_TRUE(lines.front().ends_with(std::string(";") + c.first)) << c.what << ": " << lines.front();
        EXPECT_TRUE(lines.back().ends_with(std::string(";") + c.last)) << c.what << ": " << lines.back();
        // The edit field is left with the last text written, which also shows that the numbering
        // starts at 1 again for each click.
        EXPECT_EQ(Prop("ed_AddErrorLog", "text"), c.last) << c.what;
    }
    // One entry from the edit, cut by the log to 40 characters, listed last.
    ASSERT_TRUE(Text("ed_AddErrorLog", std::string(45, 'x')));
    ASSERT_TRUE(Click("btn_AddErrorLog"));
    EXPECT_TRUE(Memo("mmo_Log").back().ends_with(";" + std::string(40, 'x')));
    // The page's characters go into the log as its 8-bit characters, cut
    // there at 40 characters and listed as the page's again; one above
    // U+00FF is refused with the console's message and writes nothing.
    ASSERT_TRUE(Text("ed_AddErrorLog", std::string(38, 'x') + "\xC3\xA4\xC3\xB6\xC3\xBC"));
    ASSERT_TRUE(Click("btn_AddErrorLog"));
    // The text is 38 letters and three umlauts: 41 characters, but 44 bytes in UTF-8. A cut at 40
    // characters keeps two umlauts, while one at 40 bytes would keep just the first.
    EXPECT_TRUE(Memo("mmo_Log").back().ends_with(";" + std::string(38, 'x') + "\xC3\xA4\xC3\xB6"))
        << Memo("mmo_Log").back();
    // The two bytes are U+0100, the first character that no longer fits into the log's 8 bits.
    ASSERT_TRUE(Text("ed_AddErrorLog", "x\xC4\x80"));
    shownModals.clear();
    ASSERT_TRUE(Click("btn_AddErrorLog"));
    ASSERT_EQ(shownModals.size(), 1u);
    EXPECT_NE(shownModals[0].text.find("außerhalb von U+0001 bis U+00FF"), std::string::npos) << shownModals[0].text;
    Click("btn_GetErrorLog");
    // The three are the single entry left by the last case of the table, the one with forty
    // letters and the one with umlauts.
    EXPECT_EQ(Memo("mmo_Log").size(), 3u) << "nothing written";
    // "Clear Memo" leaves the log alone; "ErrorLog Clear" empties it.
    Click("btn_ClearMemo");
    EXPECT_EQ(Prop("mmo_Log", "text"), "");
    Click("btn_GetErrorLog");
    EXPECT_EQ(Memo("mmo_Log").size(), 3u);
    Click("btn_ErrorLogClear");
    EXPECT_EQ(Prop("mmo_Log", "text"), "");
    // The memo was empty already, so the log is listed anew to show that the entries themselves
    // are gone.
    Click("btn_GetErrorLog");
    EXPECT_EQ(Prop("mmo_Log", "text"), "");
}

TEST_F(TestFktsTest, TheBootLogIsListedOldestFirstAsTheLogFormatsItsLines) {
    for (const char* text : {"Boot A", "Boot B", "Boot C"}) bootLog->Write(text);
    ASSERT_TRUE(Click("btn_GetBootLog"));
    // The same lines through the other reader cursor.
    std::vector<std::string> expected;
    char line[ILog::kLineCapacity] = {};
    std::uint8_t more = 0;
    // `more` is set by each read and asked before the next, so the loop ends after the last line
    // or at a read that fails. Cursor 1 is used here so that this walk does not depend on where
    // the button's own reading stopped.
    for (bool ok = bootLog->ReadFirstLine(1, line, &more); ok; ok = more && bootLog->ReadNextLine(1, line, &more))
        expected.push_back(line);
    EXPECT_EQ(Memo("mmo_Log"), expected);
    // Guards the comparison above, which two empty lists would pass as well, and the access to the
    // first line below.
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_TRUE(expected[0].ends_with(";Boot A"));
    Click("btn_BootLogClear");
    Click("btn_GetBootLog");
    EXPECT_EQ(Prop("mmo_Log", "text"), "");
}

TEST_F(TestFktsTest, DeleteMemoryEmptiesTheMemoryStartsItAndRedrawsTheCurvesUnderTheGuiLock) {
    ASSERT_TRUE(Click("btn_DelMemory"));
    // The order is part of the check: the memory is emptied first and storing is started after
    // that.
    EXPECT_EQ(memory.calls.Calls(), (std::vector<std::string>{"DeleteMemory", "StartStorage"}));
    // Checked along with the lock, because `lockHeld` would still be true if nothing had been
    // drawn.
    EXPECT_EQ(curves.draws, 1);
    EXPECT_TRUE(curves.lockHeld);
    // Without a curves screen nothing is deleted.
    graphic.dispCurves = nullptr;
    // The calls of the first click are dropped, so an empty list afterwards speaks for the second
    // click alone.
    memory.calls.Clear();
    Click("btn_DelMemory");
    EXPECT_EQ(memory.calls.Calls().size(), 0u);
}

TEST_F(TestFktsTest, WithoutFirmwareNoButtonChangesTheFirmwareAndListingsStayEmpty) {
    bootLog->Write("Boot A");
    errorLog->Write("Error A");
    firmware = false;
    // The window takes clicks only for the page that is showing, so the test changes pages before
    // it uses their buttons.
    Number("pctrl_Main", 1);
    Click("btn_AddUsers");
    Click("btn_GetUser");
    // With no firmware to ask, the listing still says that there are no IDs, unlike the log memo
    // below, which stays empty.
    EXPECT_EQ(Prop("mmo_UM", "text"), "No IDs");
    Number("pctrl_Main", 0);
    for (const char* button : {"btn_DelMemory", "btn_GetErrorLog", "btn_GetBootLog", "btn_ErrorLogClear",
                               "btn_BootLogClear", "btn_AddErrorLogX"}) {
        // The clicks are accepted and simply have no effect, so it is the empty memo and the
        // untouched fakes that prove the point.
        ASSERT_TRUE(Click(button)) << button;
        EXPECT_EQ(Prop("mmo_Log", "text"), "") << button;
    }
    EXPECT_EQ(memory.calls.Calls().size(), 0u);
    EXPECT_TRUE(config.savedUsers.empty());
    firmware = true;
    // The boot log kept its entry; the error log also got the written one (its global instance).
    Click("btn_GetBootLog");
    EXPECT_EQ(Memo("mmo_Log").size(), 1u);
}

TEST_F(TestFktsTest, AddUsersListsFiftyTestUsersWithTheirLevelsPasswordsAndHistory) {
    Number("pctrl_Main", 1);
    ASSERT_TRUE(Click("btn_AddUsers"));
    // All fifty users go out in a single save, not one save for each.
    ASSERT_EQ(config.savedUsers.size(), 1u);
    EXPECT_EQ(config.calls.Count("SaveUsers(1)"), 1u);
    const auto lines = Listing();
    // One line for the login state and three for each of the fifty users, 151 in all.
    ASSERT_EQ(lines.size(), 1u + 50 * 3);
    EXPECT_EQ(lines[0], "Nobody logged in");
    struct Row {
        int index;
        const char* line;
    } rows[] = {{0, "01: ADMIN01 : Name 01, Administrator"}, {4, "05: ADMIN05 : Name 05, Administrator"},
                {5, "06: USER06 : Name 06, MainUser"},       {8, "09: USER09 : Name 09, MainUser"},
                {9, "10: USER10 : Name 10, MainUser"},       {10, "11: USER11 : Name 11, User"},
                {49, "50: USER50 : Name 50, User"}};
    for (const Row& row : rows) EXPECT_EQ(lines[1 + 3 * row.index], row.line);
    TUserTable table;
    users->CopyUserTable(table);
    // The expiry is taken from the table itself, so the check is on how it is listed and not on
    // how it was worked out. The first administrator may use the password as it is; the main user
    // at index 5 must change it.
    EXPECT_EQ(lines[2], "    PW: ******** , PW OK, Active, EXPIRY: " + std::to_string(table.expiry[0]));
    EXPECT_EQ(lines[2 + 3 * 5],
              "    PW: ******** , Must change PW, Active, EXPIRY: " + std::to_string(table.expiry[5]));
    EXPECT_EQ(lines[3], "    OLD_PW: ----, ----, ----, ----, ");
    EXPECT_EQ(Lines(Prop("lst_IDs", "items")).size(), 50u);
    EXPECT_EQ(Lines(Prop("lst_IDs", "items")).front(), "ADMIN01");
    // The information box.
    const auto& shown = shownModals;
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().text, "Benutzer angelegt. \nHinweis: \nIDs ADMIN01..ADMIN05: Passwort = '06928'");
    // No password reaches the page.
    for (const auto& c : window->Controls())
        for (const auto& [key, value] : c.props)
            if (const auto* text = std::get_if<std::string>(&value)) {
                EXPECT_EQ(text->find("'06928'"), std::string::npos) << c.name;
            }
}

// The administrators' password from the registry file must fit the table's
// ten characters: a longer one adds no user, and the box names the key and
// the limit; ten characters go through.
TEST_F(TestFktsTest, AddUsersWithATestUserPasswordOverTenCharactersAddsNoUser) {
    // The long password comes first, while the table is still empty, so an empty first ID proves
    // that nothing was added. With ten characters the same click then succeeds.
    for (const char* password : {"12345678901", "1234567890"}) {
        // Written to the settings before the window is built anew, so the new window starts with
        // this password.
        settings->RegWriteString("dlg_TestFkts", "TestUserPassword", password);
        window = std::make_unique<Tdlg_TestFkts>([this] { return &control; }, *settings, modals);
        window->FormCreate();
        window->Show();
        Number("pctrl_Main", 1);
        shownModals.clear();
        ASSERT_TRUE(Click("btn_AddUsers")) << password;
        ASSERT_EQ(shownModals.size(), 1u) << password;
        TUserTable table;
        users->CopyUserTable(table);
        if (std::string(password).size() > 10) {
            EXPECT_TRUE(config.savedUsers.empty());
            EXPECT_EQ(table.id[0][0], u'\0') << "no user added";
            // The box has to give all that is needed to correct the entry: key, section, file and
            // limit. The spaces around 10 keep it from matching inside a longer number.
            for (const char* part : {"\"TestUserPassword\"", "\"dlg_TestFkts\"", "VarentideM-registry.ini", " 10 "})
                EXPECT_NE(shownModals[0].text.find(part), std::string::npos) << shownModals[0].text;
            EXPECT_EQ(shownModals[0].text.find(password), std::string::npos) << "the password is not shown";
        } else {
            EXPECT_EQ(config.savedUsers.size(), 1u);
            // Ten characters fill the field completely and come back uncut.
            EXPECT_EQ(std::u16string(table.password[0]), u"1234567890");
            EXPECT_NE(shownModals[0].text.find("'1234567890'"), std::string::npos) << shownModals[0].text;
        }
    }
}

TEST_F(TestFktsTest, LoginLogoutAndPasswordChangeGiveTheResultLines) {
    Number("pctrl_Main", 1);
    Click("btn_AddUsers");
    Listing();
    // The rows build on each other and run in this order. A wrong password leaves ADMIN01 able to
    // log in at once, and USER06, whose password must be changed first, is told that it has
    // expired even though it is right.
    struct Case {
        const char* id;
        const char* password;
        const char* button;
        const char* line;
    } cases[] = {
        {"ADMIN01", "wrong", "btn_Login", "Invalid Password"},
        {"ADMIN01", "06928", "btn_Login", "OK"},
        {"USER06", "USER06", "btn_Login", "Password Expired"},
        {"ADMIN01", "06928", "btn_Logout", "OK"},
    };
    for (const Case& c : cases) EXPECT_EQ(Login(c.id, c.password, c.button), c.line) << c.id << " " << c.button;
    Login("ADMIN01", "06928");
    // The listing's first line confirms the login just made, whose own answer was not looked at.
    EXPECT_EQ(Listing()[0], "Actual User: ADMIN01 Name 01");

    // An empty password, or an empty field of the change, adds no line.
    Listing();
    Number("lst_IDs", 0);
    Text("ed_Password", "");
    Click("btn_ClearMemoUM");
    Click("btn_Login");
    Text("ed_Password", "06928");
    Text("ed_NewPassword", "Secret99");
    // Password and new password are filled in, but the confirmation is still empty, so nothing is
    // tried and the memo stays empty.
    Click("btn_ChangePassword");
    EXPECT_EQ(Prop("mmo_UM", "text"), "");
    // Without a selected ID nothing happens either.
    Number("lst_IDs", -1);
    Click("btn_Login");
    EXPECT_EQ(Prop("mmo_UM", "text"), "");
    Number("lst_IDs", 0);
    // Now all three fields are filled but the confirmation differs, which gives its own line; once
    // it matches, the change goes through.
    Text("ed_ConfirmPassword", "Other99");
    Click("btn_ChangePassword");
    EXPECT_EQ(Prop("mmo_UM", "text"), "PasswordConfirmation");
    Text("ed_ConfirmPassword", "Secret99");
    Click("btn_ChangePassword");
    EXPECT_EQ(Memo("mmo_UM").back(), "OK");
    // The masked fields' texts reach neither the model nor the log.
    EXPECT_TRUE(window->Model().GetBool("ed_Password", "empty") == false);
    for (const auto& c : window->Controls())
        for (const auto& [key, value] : c.props)
            if (const auto* text = std::get_if<std::string>(&value)) {
                EXPECT_EQ(text->find("Secret99"), std::string::npos) << c.name;
            }
    EXPECT_EQ(log.find("Secret99"), std::string::npos);
    EXPECT_EQ(log.find("06928"), std::string::npos);
}

TEST_F(TestFktsTest, AUserLockedByFailedLoginsIsActiveAgainAfterUnlockAll) {
    // The table is replaced before the users are added, so the lock limit is in force when the
    // logins start to fail.
    TUserTable policy{};
    policy.userLockLimit = 1;  // after 3 wrong entries
    users->ReplaceUserTable(policy);
    Number("pctrl_Main", 1);
    Click("btn_AddUsers");
    Listing();
    std::string last;
    // Each round overwrites `last`, so what is checked is the answer to the third wrong password,
    // the one that locks the account.
    for (int i = 0; i < 3; ++i) last = Login("USER11", "wrong");
    EXPECT_EQ(last, "Account Locked");
    const std::string entry = "    PW: ******** , Must change PW, ";
    // USER11 has index 10, so its password line is 2 + 30 = 32.
    EXPECT_TRUE(Listing()[2 + 3 * 10].starts_with(entry + "Locked")) << Listing()[2 + 3 * 10];
    // Counted before unlocking, as adding the users has already saved once.
    const std::size_t saves = config.savedUsers.size();
    ASSERT_TRUE(Click("btn_UnlockAll"));
    EXPECT_TRUE(Listing()[2 + 3 * 10].starts_with(entry + "Active"));
    // Unlocking saves nothing.
    EXPECT_EQ(config.savedUsers.size(), saves);
}

TEST_F(TestFktsTest, DeleteUsersEmptiesTheTableAndSavesIt) {
    Number("pctrl_Main", 1);
    Click("btn_AddUsers");
    Listing();
    Login("ADMIN01", "06928");
    ASSERT_TRUE(Click("btn_DelUsers"));
    // The user management is not told: the logged-in user stays.
    EXPECT_EQ(Listing(), (std::vector<std::string>{"Actual User: ADMIN01 Name 01", "No IDs"}));
    // One save from adding the users and one from deleting them.
    ASSERT_EQ(config.savedUsers.size(), 2u);
    // The table saved last starts with an empty ID, so the deletion was saved and not just made in
    // memory.
    EXPECT_EQ(config.savedUsers.back().id[0][0], 0);
    EXPECT_EQ(shownModals.back().text, "Alle Benutzer gelöscht!");
    // The staging table holds the same empty table.
    auto setup = vt::params::LockSetup();
    // Read while `setup` holds the lock on the parameter setup.
    EXPECT_EQ(vt::params::StagingUserTable().id[0][0], 0);
}

TEST_F(TestFktsTest, BadInputIsRefusedWithALogLineAndSpinValuesAreClamped) {
    // Each command is wrong in one way: an unknown control, a control that cannot be clicked, a
    // value of the wrong type, or a button that cannot be used at the moment. The unknown control
    // has an empty reason, which is found in any text, so that case checks only the refusal.
    struct Case {
        PageCommand command;
        const char* why;
    } cases[] = {
        {{"click", "btn_Nothing", {}, {}}, ""},
        {{"click", "mmo_Log", {}, {}}, "not clickable"},
        {{"change", "ed_AddErrorLog", 5, {}}, "not a text"},
        {{"change", "sp_ErrorLog", {}, {}, "7"}, "not a number"},
        {{"click", "btn_GetUser", {}, {}}, "hidden or disabled"},  // on the hidden page
        {{"click", "btn_OK", {}, {}}, "hidden or disabled"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(window->OnPageCommand(c.command)) << c.command.control;
        EXPECT_NE(log.find(c.why), std::string::npos) << c.command.control;
    }
    Number("pctrl_Main", 1);
    // No users were added in this test, so the list has no item 3 to select.
    EXPECT_FALSE(Number("lst_IDs", 3));
    EXPECT_NE(log.find("no such item"), std::string::npos);
    Number("pctrl_Main", 0);
    // Unlike a bad list index, a spin value out of range is not refused but moved to the nearest
    // limit: 20000 becomes 10000 and 3 becomes 50.
    Number("sp_TestData", 20000);
    EXPECT_EQ(window->TestDataSeconds(), 10000);
    Number("sp_TestData", 3);
    EXPECT_EQ(window->TestDataSeconds(), 50);
    // The model is corrected as well, so the page shows the value that is in use and not the one
    // typed.
    EXPECT_EQ(window->Model().GetInt("sp_TestData", "value"), 50);
}

// The test users' password is edited in the registry file, also while the
// program runs: "Add users" takes what the file holds at its click, and the
// end keeps an edited password, adding the key (with its default) only to a
// file that has none.
TEST_F(TestFktsTest, TheTestUserPasswordIsEditedInTheRegistryFileAndKeptAtTheEnd) {
    // Opens the file anew on each call, so every check sees what is on disk at that moment.
    const auto file = [this] {
        std::ifstream in(dir / shell::kRegistryFileName);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    window->FormDestroy();
    EXPECT_NE(file().find("[dlg_TestFkts\\Form]"), std::string::npos) << file();
    // The folder was emptied for this test, so the key was not there before and is written with
    // its default. The line feed in the search text makes sure that the value ends there.
    EXPECT_NE(file().find("TestUserPassword=06928\n"), std::string::npos) << file();

    // Saved by a text editor while the window is open.
    std::ofstream(dir / shell::kRegistryFileName) << "[dlg_TestFkts]\nTestUserPassword=4711\n";
    Number("pctrl_Main", 1);
    // The registry file was just overwritten as a whole. The stream was a temporary object, so it
    // was closed at the end of that statement and the click below reads the finished file.
    shownModals.clear();
    ASSERT_TRUE(Click("btn_AddUsers"));
    ASSERT_EQ(shownModals.size(), 1u);
    EXPECT_NE(shownModals[0].text.find("'4711'"), std::string::npos) << shownModals[0].text;
    TUserTable table;
    users->CopyUserTable(table);
    EXPECT_EQ(std::u16string(table.password[0]), u"4711");
    window->FormDestroy();
    // Ending the window a second time must leave the edited value alone and not put the default
    // back.
    EXPECT_NE(file().find("TestUserPassword=4711\n"), std::string::npos) << file();
    EXPECT_EQ(file().find("06928"), std::string::npos) << file();
    // Overwriting the file had removed this section too, so finding it again proves that the
    // second end wrote the placement.
    EXPECT_NE(file().find("[dlg_TestFkts\\Form]"), std::string::npos) << "the placement is written" << file();

    // A second window on the same settings stands for the next start of the program and must come
    // up with the edited password.
    Tdlg_TestFkts again([this] { return &control; }, *settings, modals);
    again.FormCreate();
    EXPECT_EQ(again.TestUserPassword(), "4711");
}

}  // namespace
