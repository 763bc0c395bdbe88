/*
 * Builds a test window as a tree of page controls and carries out what the page sends back. A
 * command enters through OnPageCommand, which checks that the control can be used and then passes
 * it to the console, to Click's table or to Change. The handlers ask for the firmware's managers
 * at each use, as any of them may be null, and show their results by setting control properties,
 * chiefly memo texts. The user list depends on state between calls: btn_GetUserClick fills
 * listedIds, and the login and password handlers turn the selected index into an ID through it.
 */
#include "shell/TestFkts.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include "firmware/core/IConfigData.hpp"
#include "firmware/core/IGraphicSysMgr.hpp"
#include "firmware/core/ILog.hpp"
#include "firmware/core/IMainSysMgr.hpp"
#include "firmware/core/IMemory.hpp"
#include "firmware/core/IStorageSysMgr.hpp"
#include "firmware/core/IUserManagement.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/parameters/ModelState.hpp"
#include "firmware/parameters/UserTableOps.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiThing.hpp"
#include "platform/LogThrottle.hpp"
#include "platform/Utf.hpp"
#include "shell/MainForm.hpp"
#include "shell/TestFktsControls.hpp"

namespace shell {
namespace {

using platform::Control;
using platform::Props;
using platform::PropValue;
using namespace testfkts;

// Control name and caption of each tab. The position in this table is the tab index that the page
// sends and SelectPage compares, so reordering the rows reorders the tabs.
constexpr const char* kPages[Tdlg_TestFkts::kPageCount][2] = {
    {"tab_General", "Allgemein"},       {"tab_Login", "Login/Logout"}, {"tab_Communication", "Communication"},
    {"tab_ReadoutData", "ReadoutData"}, {"tab_FileInfo", "FileInfo"},  {"Tab95Sheet1", "Search"}};

using platform::Utf16;
using platform::Utf8;

// Pads to at least two digits, 3 to "03" and 12 to "12"; the buffer has room for the ten digits of
// a 32-bit number.
std::string TwoDigits(unsigned n) {
    char text[16];
    std::snprintf(text, sizeof text, "%02u", n);
    return text;
}

// The levels are the ones ReplaceUsers gives out, 0 to 3; 2 and 3 share one text.
const char* LevelText(std::uint16_t level) {
    switch (level) {
        case 0:
            return "Administrator";
        case 1:
            return "MainUser";
        case 2:
        case 3:
            return "User";
        default:
            return "Unknown";
    }
}

const char* LoginText(TLoginResult result) {
    switch (result) {
        case TLoginResult::Accepted:
            return "OK";
        case TLoginResult::UnknownUser:
            return "Unkown User";
        case TLoginResult::WrongPassword:
            return "Invalid Password";
        case TLoginResult::NowLocked:
            return "Account Locked";
        case TLoginResult::Expired:
            return "Password Expired";
        default:
            return "???";
    }
}

const char* ChangePasswordText(TChangePasswordResult result) {
    static constexpr const char* kTexts[] = {"OK",
                                             "UnknownUser",
                                             "InvalidOldPassword",
                                             "PasswordConfirmation",
                                             "PasswordToShort",
                                             "PasswordToLong",
                                             "PasswordHasSpaces",
                                             "PasswordNoSpecial",
                                             "PasswordNoNumber",
                                             "PasswordNoUpperLower",
                                             "PasswordAlreadyUsed"};
    const auto index = static_cast<std::size_t>(result);
    return index < std::size(kTexts) ? kTexts[index] : "???";
}

}  // namespace

// Takes a function and not a pointer, so the main control may appear after this window is built.
// The controls exist from here on, but the window stays hidden until Show.
Tdlg_TestFkts::Tdlg_TestFkts(std::function<MainControl*()> mainControlOf, Settings& settingsFile,
                             platform::ModalBroker& modalBroker)
    : mainControl(std::move(mainControlOf)), settings(settingsFile), modals(modalBroker), form(kName, kCaption) {
    BuildControls();
}

void Tdlg_TestFkts::BuildControls() {
    // The window is a view of the page; it appears only when shown.
    form.Set(kName, "window", B(true));
    form.Set(kName, "visible", B(false));
    form.Set(kName, "width", I(951));
    form.Set(kName, "height", I(658));
    form.Add({"pctrl_Main", "tabs", kName, At(0, 0, 951, 618, {{"active", I(0)}})});
    // The heights add up: the tab strip's 24 and a page's 594 fill the 618 of pctrl_Main, and with
    // the bottom panel's 40 they give the window's 658. Only page 0 starts visible, to match the
    // active index set above.
    for (int i = 0; i < kPageCount; ++i)
        form.Add({kPages[i][0], "tab", "pctrl_Main",
                  At(0, 24, 951, 594, {{"caption", T(kPages[i][1])}, {"visible", B(i == 0)}, {"index", I(i)}})});
    form.Add({"pnl_Bottom", "panel", kName, At(0, 618, 951, 40)});
    form.Add({"btn_OK", "button", "pnl_Bottom", At(770, 8, 75, 25, {{"caption", T("OK")}, {"visible", B(false)}})});
    form.Add({"btn_Cancel", "button", "pnl_Bottom", At(860, 8, 75, 25, {{"caption", T("Cancel")}})});
    BuildGeneralPage();
    BuildLoginPage();
    BuildCommunicationPage();
    BuildStoredDataPages();
    BuildSearchPage();
}

void Tdlg_TestFkts::BuildGeneralPage() {
    const std::string page = "tab_General";
    struct Button {
        const char* name;
        const char* caption;
        int left, top;
    } buttons[] = {{"btn_DelMemory", "Delete Memory", 10, 10},       {"btn_ClearMemo", "Clear Memo", 10, 45},
                   {"btn_AddErrorLog", "AddErrorLog", 10, 80},       {"btn_AddErrorLogX", "AddErrorLog x", 10, 115},
                   {"btn_ErrorLogClear", "ErrorLog Clear", 10, 150}, {"btn_BootLogClear", "BootLog Clear", 10, 185},
                   {"btn_GetErrorLog", "GetErrorLog", 10, 220},      {"btn_GetBootLog", "GetBootLog", 10, 255}};
    for (const Button& b : buttons)
        form.Add({b.name, "button", page, At(b.left, b.top, 110, 27, {{"caption", T(b.caption)}})});
    form.Add({"ed_AddErrorLog", "edit", page, At(130, 82, 150, 23, {{"text", T("ErrorLog 1")}})});
    // Value and limits come from the member spin edit, the same one that Change clamps with, so
    // the page and the program work with one range.
    form.Add({"sp_ErrorLog", "spin", page,
              At(130, 117, 70, 23,
                 {{"value", I(sp_ErrorLog.GetValue())},
                  {"min", I(sp_ErrorLog.MinValue())},
                  {"max", I(sp_ErrorLog.MaxValue())}})});
    form.Add({"mmo_Log", "memo", page,
              At(300, 10, 640, 575, {{"text", T("")}, {"mono", B(true)}, {"anchors", T("left,top,right,bottom")}})});
    // Read by the front panel's "Test data"; nothing on this page uses it.
    form.Add({"lbl_Testdata", "label", page, At(10, 300, 60, 16, {{"caption", T("Test data")}})});
    form.Add({"sp_TestData", "spin", page,
              At(75, 297, 80, 23,
                 {{"value", I(sp_TestData.GetValue())},
                  {"min", I(sp_TestData.MinValue())},
                  {"max", I(sp_TestData.MaxValue())},
                  {"increment", I(50)}})});
    form.Add({"lbl_s", "label", page, At(160, 300, 10, 16, {{"caption", T("s")}})});
}

void Tdlg_TestFkts::BuildLoginPage() {
    const std::string page = "tab_Login";
    form.Add({"gb_UserTest", "group", page, At(10, 10, 280, 200, {{"caption", T("UserTest")}})});
    form.Add({"btn_GetUser", "button", "gb_UserTest", At(10, 20, 100, 27, {{"caption", T("GetAllUsers")}})});
    form.Add({"lbl_UserID", "label", "gb_UserTest", At(10, 55, 60, 16, {{"caption", T("UserID:")}})});
    // The items are one text with a line per user; selected is an index into them, and -1 means
    // none.
    form.Add({"lst_IDs", "list", "gb_UserTest", At(80, 55, 190, 100, {{"items", T("")}, {"selected", I(-1)}})});
    form.Add({"lbl_PW", "label", "gb_UserTest", At(10, 165, 65, 16, {{"caption", T("Password:")}})});
    // A masked field gets no text property: the form holds only whether it is empty. The masked
    // flag is also what makes Change send the typed text to SetMasked.
    form.Add({"ed_Password", "edit", "gb_UserTest", At(80, 162, 190, 23, {{"masked", B(true)}, {"empty", B(true)}})});
    form.Add({"gb_LoginLogout", "group", page, At(10, 220, 280, 60, {{"caption", T("Login/Logout")}})});
    form.Add({"btn_Login", "button", "gb_LoginLogout", At(10, 22, 100, 27, {{"caption", T("Login")}})});
    form.Add({"btn_Logout", "button", "gb_LoginLogout", At(120, 22, 100, 27, {{"caption", T("Logout")}})});
    form.Add({"gb_ChangePW", "group", page, At(10, 290, 280, 125, {{"caption", T("Change Password")}})});
    form.Add({"lbl_NewPW", "label", "gb_ChangePW", At(10, 25, 65, 16, {{"caption", T("New Pass:")}})});
    form.Add({"ed_NewPassword", "edit", "gb_ChangePW", At(80, 22, 190, 23, {{"masked", B(true)}, {"empty", B(true)}})});
    form.Add({"lbl_ConfirmPW", "label", "gb_ChangePW", At(10, 55, 65, 16, {{"caption", T("Confirm:")}})});
    form.Add(
        {"ed_ConfirmPassword", "edit", "gb_ChangePW", At(80, 52, 190, 23, {{"masked", B(true)}, {"empty", B(true)}})});
    form.Add({"btn_ChangePassword", "button", "gb_ChangePW", At(80, 85, 100, 27, {{"caption", T("ChangePW")}})});
    form.Add({"btn_UnlockAll", "button", page, At(10, 425, 100, 27, {{"caption", T("UnlockAll")}})});
    form.Add({"btn_AddUsers", "button", page, At(10, 460, 100, 27, {{"caption", T("Add users")}})});
    form.Add({"btn_DelUsers", "button", page, At(120, 460, 100, 27, {{"caption", T("Delete users")}})});
    form.Add({"mmo_UM", "memo", page,
              At(300, 10, 640, 540, {{"text", T("")}, {"mono", B(true)}, {"anchors", T("left,top,right,bottom")}})});
    form.Add({"btn_ClearMemoUM", "button", page, At(300, 557, 100, 27, {{"caption", T("Clear Memo")}})});
}

// Placement is checked against the default virtual screen of 1920 x 1080. The password read here
// is read again by ReplaceUsers before it is used.
void Tdlg_TestFkts::FormCreate() {
    settings.LoadFormPlacement(&placement, kName, VirtualScreen{});
    testUserPassword = settings.RegReadString(kName, "TestUserPassword", kDefaultTestUserPassword);
    SelectPage(0);
}

void Tdlg_TestFkts::FormDestroy() {
    settings.SaveFormPlacement(&placement, kName);
    // The password is edited in the file, also while the program runs: the
    // end only adds the key (with its default) for the next one to edit,
    // and never writes over what is there.
    if (!settings.RegHasValue(kName, "TestUserPassword"))
        settings.RegWriteString(kName, "TestUserPassword", kDefaultTestUserPassword);
}

void Tdlg_TestFkts::Show() { form.Set(kName, "visible", B(true)); }

// Hides the window and nothing more: memos, the user list and typed passwords are still there at
// the next Show.
void Tdlg_TestFkts::btn_CancelClick() { form.Set(kName, "visible", B(false)); }

// The active index and the visible flags must change together, because OnPageCommand refuses a
// control whose parent page is hidden. The index is not checked here; one outside the table would
// hide every page, so Change tests it first.
void Tdlg_TestFkts::SelectPage(std::int64_t index) {
    form.Set("pctrl_Main", "active", I(index));
    for (int i = 0; i < kPageCount; ++i) form.Set(kPages[i][0], "visible", B(i == index));
}

// Returns false so that callers can log and leave in one statement. The control name comes from
// the page as sent and is cut to 64 bytes for the log.
bool Tdlg_TestFkts::Reject(const PageCommand& command, const std::string& why) const {
    // Never the value: a masked field's text must not reach a log.
    platform::FaultLog().Line(
        "test functions rejected: " + why,
        "panel: rejected " + command.type + " of \"" + command.control.substr(0, 64) + "\" (test functions): " + why);
    return false;
}

// The checks run from general to special: the control must be known before its kind and visibility
// are asked for. The window is itself an entry of the form, so its own name is refused separately.
bool Tdlg_TestFkts::OnPageCommand(const PageCommand& command) {
    const std::string& name = command.control;
    if (!form.Has(name) || name == kName) return Reject(command, "no such control");
    if (!Shown()) return Reject(command, "the window is hidden");
    const std::string kind = form.Kind(name).value_or("");
    // The page-control's tabs stay reachable while their page is hidden.
    if (kind != "tabs" && !form.Usable(name)) return Reject(command, "the control or a parent is hidden or disabled");
    // Console controls leave here, after the visibility checks but before the general rules, so
    // both their clicks and their changes go to ConsoleCommand.
    if (IsConsoleControl(name)) return ConsoleCommand(command);
    if (command.type == "click") {
        // The kind is tested first, so a click on something that is no button runs no handler. A
        // button without an entry in Click's table is refused with the same reason.
        if (kind != "button" || !Click(name)) return Reject(command, "not clickable");
        return true;
    }
    if (command.type != "change") return Reject(command, "unknown command");
    return Change(command, kind);
}

bool Tdlg_TestFkts::Click(const std::string& name) {
    using Handler = void (Tdlg_TestFkts::*)();
    // A new button needs a row here besides its form.Add, or its click is rejected. InertClick
    // rows make a button count as handled, so pressing it logs no rejection.
    static constexpr std::pair<const char*, Handler> kButtons[] = {
        {"btn_Cancel", &Tdlg_TestFkts::btn_CancelClick},
        {"btn_DelMemory", &Tdlg_TestFkts::btn_DelMemoryClick},
        {"btn_ClearMemo", &Tdlg_TestFkts::btn_ClearMemoClick},
        {"btn_AddErrorLog", &Tdlg_TestFkts::btn_AddErrorLogClick},
        {"btn_AddErrorLogX", &Tdlg_TestFkts::btn_AddErrorLogXClick},
        {"btn_ErrorLogClear", &Tdlg_TestFkts::btn_ErrorLogClearClick},
        {"btn_BootLogClear", &Tdlg_TestFkts::btn_BootLogClearClick},
        {"btn_GetErrorLog", &Tdlg_TestFkts::btn_GetErrorLogClick},
        {"btn_GetBootLog", &Tdlg_TestFkts::btn_GetBootLogClick},
        {"btn_GetUser", &Tdlg_TestFkts::btn_GetUserClick},
        {"btn_Login", &Tdlg_TestFkts::btn_LoginClick},
        {"btn_Logout", &Tdlg_TestFkts::btn_LogoutClick},
        {"btn_ChangePassword", &Tdlg_TestFkts::btn_ChangePasswordClick},
        {"btn_UnlockAll", &Tdlg_TestFkts::btn_UnlockAllClick},
        {"btn_AddUsers", &Tdlg_TestFkts::btn_AddUsersClick},
        {"btn_DelUsers", &Tdlg_TestFkts::btn_DelUsersClick},
        {"btn_ClearMemoUM", &Tdlg_TestFkts::btn_ClearMemoUMClick},
        {"btnReadOldestDB", &Tdlg_TestFkts::btnReadOldestDBClick},
        {"btnReadNewestDB", &Tdlg_TestFkts::btnReadNewestDBClick},
        {"btnReadNewerDB", &Tdlg_TestFkts::InertClick},
        {"btnReadOlderDB", &Tdlg_TestFkts::InertClick},
        {"btn_Clear_mmo_RD", &Tdlg_TestFkts::btn_Clear_mmo_RDClick},
        {"btn_GetInfo", &Tdlg_TestFkts::btn_GetInfoClick},
        {"bnt_GetMinEvents", &Tdlg_TestFkts::bnt_GetMinEventsClick},
        {"btnInit", &Tdlg_TestFkts::btnInitClick},
        {"btnNext", &Tdlg_TestFkts::btnNextClick},
        {"btnEnd", &Tdlg_TestFkts::btnEndClick},
    };
    for (const auto& [button, handler] : kButtons) {
        if (name == button) {
            (this->*handler)();
            return true;
        }
    }
    return false;
}

// The control's kind decides which of the command's optional values must be present: text, flag or
// number. In each branch the checks come before the first change, so a rejected command leaves the
// form and the members as they were.
bool Tdlg_TestFkts::Change(const PageCommand& command, const std::string& kind) {
    const std::string& name = command.control;
    if (kind == "edit") {
        if (!command.text) return Reject(command, "not a text");
        if (form.GetBool(name, "masked"))
            SetMasked(name, *command.text);
        else
            form.Set(name, "text", T(*command.text));
        return true;
    }
    if (kind == "check") {
        if (!command.flag) return Reject(command, "not a flag");
        form.Set(name, "checked", B(*command.flag));
        return true;
    }
    if (kind == "radio") {
        if (!command.number) return Reject(command, "not a number");
        const std::string items = form.GetText(name, "items");
        // Items are parted by newlines, so two newlines mean three items and valid indexes 0 to 2.
        // An empty text counts as one item.
        const auto count = static_cast<std::int64_t>(std::count(items.begin(), items.end(), '\n') + 1);
        if (*command.number < 0 || *command.number >= count) return Reject(command, "no such item");
        form.Set(name, "index", I(*command.number));
        // Called after the new index is stored, so the handler can read it from the form.
        if (name == "rgpData") rgpDataClick();
        return true;
    }
    if (kind == "date" || kind == "time") {
        // The picker's text is checked where it is used.
        if (!command.text || command.text->size() > 32) return Reject(command, "not a date or time");
        form.Set(name, "value", T(*command.text));
        return true;
    }
    // All kinds handled below take a number, so this one test serves them together.
    if (!command.number) return Reject(command, "not a number");
    const std::int64_t value = *command.number;
    if (kind == "spin") {
        // The spin edit's rule clamps what the page sends.
        TExtSpinEdit& spin = name == "sp_ErrorLog" ? sp_ErrorLog : sp_TestData;
        // The value is read back after clamping, and that one goes to the form: with a maximum of
        // 100 a sent 500 is stored and shown as 100.
        spin.SetValue(value);
        form.Set(name, "value", I(spin.GetValue()));
        return true;
    }
    if (kind == "tabs") {
        if (value < 0 || value >= kPageCount) return Reject(command, "no such page");
        SelectPage(value);
        return true;
    }
    if (kind == "list") {
        // The limit is the size of listedIds because SelectedId indexes that vector: with three
        // users -1 to 2 pass, and -1 clears the selection.
        if (value < -1 || value >= static_cast<std::int64_t>(listedIds.size())) return Reject(command, "no such item");
        form.Set(name, "selected", I(value));
        return true;
    }
    return Reject(command, "not changeable");
}

// Any name other than the first two ends up in confirmPassword, so a further masked edit needs a
// branch of its own. Only the empty flag goes to the form.
void Tdlg_TestFkts::SetMasked(const std::string& name, std::string text) {
    std::string& field = name == "ed_Password" ? password : name == "ed_NewPassword" ? newPassword : confirmPassword;
    field = std::move(text);
    form.Set(name, "empty", B(field.empty()));
}

// An unset function, a missing main control and a missing manager all come out as null, so callers
// need a single test. The pointer is asked for at each use and not stored.
IMainSysMgr* Tdlg_TestFkts::MainSysMgr() const {
    MainControl* control = mainControl ? mainControl() : nullptr;
    return control != nullptr ? control->GetMainSysMgr() : nullptr;
}

// The newline goes before the new line and only when there is text already, so the memo neither
// starts nor ends with a blank line. The whole text is read and set again for each call; for many
// lines, build the text first as ListLog does.
void Tdlg_TestFkts::AddLine(const std::string& memo, const std::string& line) {
    std::string text = form.GetText(memo, "text");
    if (!text.empty()) text += '\n';
    form.Set(memo, "text", T(text + line));
}

// --- page "Allgemein" ----------------------------------------------------------------

void Tdlg_TestFkts::btn_DelMemoryClick() {
    // Everything needed is looked up before the memory is touched, so a missing manager, curves
    // screen or memory leaves the stored data alone. After the delete, storage is started again
    // and the curves are redrawn.
    IMainSysMgr* main = MainSysMgr();
    if (main == nullptr) return;
    IStorageSysMgr* storage = main->GetItsIStorageSysMgr();
    IGraphicSysMgr* graphic = main->GetItsIGraphicSysMgr();
    if (storage == nullptr || graphic == nullptr) return;
    // Serves only as a test that the curves screen exists; the pointer is not used once the lock
    // is released.
    GuiThing* curves = nullptr;
    {
        GuiLockGuard gui;
        curves = graphic->GetDispCurves();
    }
    IMemory* memory = storage->GetItsIMemory();
    if (curves == nullptr || memory == nullptr) return;
    // The memory takes its own lock; no other lock is held meanwhile.
    memory->DeleteMemory();
    memory->StartStorage();
    GuiLockGuard gui;
    // Asked for again under the new lock, because the screen may have changed or gone while the
    // lock was free during the delete.
    if (GuiThing* screen = graphic->GetDispCurves()) {
        screen->InvalidateClient();
        screen->Draw();
    }
}

void Tdlg_TestFkts::btn_AddErrorLogClick() {
    // The log's text is 8-bit, as the console's: the page's characters as bytes.
    const std::optional<std::string> text = PageLine(form.GetText("ed_AddErrorLog", "text"));
    // When the text cannot be turned into bytes, nothing is logged and the memo keeps its content.
    if (!text) return;
    ErrorLogWrite(text->c_str());
    ListLog(true);
}

// With 3 in the spin edit this logs "ErrorLog 1" to "ErrorLog 3" and leaves the last one in the
// edit field. The log is listed once after the loop and not per entry; a count below 1 writes
// nothing but still lists.
void Tdlg_TestFkts::btn_AddErrorLogXClick() {
    const std::int32_t count = sp_ErrorLog.GetValue();
    for (std::int32_t i = 1; i <= count; ++i) {
        const std::string text = "ErrorLog " + std::to_string(i);
        form.Set("ed_AddErrorLog", "text", T(text));
        ErrorLogWrite(text.c_str());
    }
    ListLog(true);
}

void Tdlg_TestFkts::btn_GetErrorLogClick() { ListLog(true); }
void Tdlg_TestFkts::btn_GetBootLogClick() { ListLog(false); }
void Tdlg_TestFkts::btn_ErrorLogClearClick() { ClearLog(true); }
void Tdlg_TestFkts::btn_BootLogClearClick() { ClearLog(false); }
void Tdlg_TestFkts::btn_ClearMemoClick() { form.Set("mmo_Log", "text", T("")); }

// True lists the error log, false the boot log; both use the same memo. It is emptied first, so a
// missing log leaves it blank and does not show the previous listing.
void Tdlg_TestFkts::ListLog(bool errorLog) {
    form.Set("mmo_Log", "text", T(""));
    IMainSysMgr* main = MainSysMgr();
    ILog* log = main == nullptr ? nullptr : errorLog ? main->GetErrorLog() : main->GetBootLog();
    if (log == nullptr) return;
    // Sized for the longest line a log formats; the last byte stays the end.
    std::array<char, ILog::kLineCapacity + 1> line{};
    // Set by the log when another line follows. The loop ends when it is 0 or a read fails;
    // starting at 0 ends it at once if the first read does not set it.
    std::uint8_t more = 0;
    std::string text;
    // Shared by the first and the following reads: it ends the buffer, adds a newline between
    // entries and converts the log's 8-bit text for the page.
    auto add = [&] {
        line.back() = 0;
        if (!text.empty()) text += '\n';
        text += CommandConsole::ToPage(line.data());
    };
    if (log->ReadFirstLine(0, line.data(), &more)) add();
    while (more != 0 && log->ReadNextLine(0, line.data(), &more)) add();
    // One change of the memo: the page draws it once.
    form.Set("mmo_Log", "text", T(text));
}

// The memo is emptied even when there is no log to clear, and whichever log it was showing.
void Tdlg_TestFkts::ClearLog(bool errorLog) {
    form.Set("mmo_Log", "text", T(""));
    IMainSysMgr* main = MainSysMgr();
    ILog* log = main == nullptr ? nullptr : errorLog ? main->GetErrorLog() : main->GetBootLog();
    if (log != nullptr) log->Clear();
}

// --- page "Login/Logout" -------------------------------------------------------------

void Tdlg_TestFkts::btn_GetUserClick() {
    form.Set("mmo_UM", "text", T(""));
    IMainSysMgr* main = MainSysMgr();
    IUserManagement* users = main != nullptr ? main->GetItsIUserManagement() : nullptr;
    std::vector<std::string> lines;
    std::size_t listed = 0;
    // The table pointer is only tested; the entries are read from the copy made below. Without a
    // table the list keeps its old IDs and the memo says "No IDs".
    if (users != nullptr && users->GetUserTable() != nullptr) {
        char16_t id[kUserIdUnits] = {};
        char16_t name[kUserNameUnits] = {};
        std::uint16_t level = 0;
        if (users->GetCurrentUser(id, name, &level))
            lines.push_back("Actual User: " + Utf8(id, kUserIdUnits) + " " + Utf8(name, kUserNameUnits));
        else
            lines.push_back("Nobody logged in");
        TUserTable table;
        users->CopyUserTable(table);
        // listedIds and the list's items are rebuilt together and in the same order, so item n on
        // the page is listedIds[n].
        listedIds.clear();
        for (unsigned i = 0; i < MAX_USER; ++i) {
            // An empty ID marks a free slot. Skipping it makes list index and slot differ: with
            // slots 0 and 2 in use the memo numbers them 01 and 03, but their list indexes are 0
            // and 1.
            if (table.id[i][0] == 0) continue;
            const std::string userId = Utf8(table.id[i], kUserIdUnits);
            listedIds.push_back(userId);
            lines.push_back(TwoDigits(i + 1) + ": " + userId + " : " + Utf8(table.name[i], kUserNameUnits) + ", " +
                            LevelText(table.level[i]));
            // The mask is a fixed text, so the memo shows neither a password nor its length.
            lines.push_back(std::string("    PW: ") + kPasswordMask + " " +
                            (table.mustChange[i] != 0 ? ", Must change PW" : ", PW OK") +
                            (table.locked[i] != 0 ? ", Locked" : ", Active") +
                            ", EXPIRY: " + std::to_string(table.expiry[i]));
            // One mark per remembered password: the mask for a used place and dashes for a free
            // one.
            std::string history = "    OLD_PW: ";
            for (const auto& previous : table.previous[i])
                history += previous[0] != 0 ? std::string(kPasswordMask) + ", " : "----, ";
            lines.push_back(history);
        }
        std::string items;
        for (const std::string& listed : listedIds) items += (items.empty() ? "" : "\n") + listed;
        form.Set("lst_IDs", "items", T(items));
        // The old selection is dropped because the same index may now belong to another user.
        form.Set("lst_IDs", "selected", I(-1));
        listed = listedIds.size();
    }
    if (listed == 0) lines.push_back("No IDs");
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    form.Set("mmo_UM", "text", T(text));
}

// Turns the page's selection into a user ID, or an empty text when nothing is selected. Callers
// must stop on the empty text; the index is checked again here against the present size of
// listedIds.
std::string Tdlg_TestFkts::SelectedId() const {
    const std::int64_t selected = form.GetInt("lst_IDs", "selected", -1);
    if (selected < 0 || selected >= static_cast<std::int64_t>(listedIds.size())) return {};
    return listedIds[static_cast<std::size_t>(selected)];
}

// Needs a typed password and a selected user for the logout as well as for the login; without them
// it returns and adds no line. The result is appended to the memo, so earlier attempts stay
// readable.
void Tdlg_TestFkts::LoginOrLogout(bool login) {
    if (password.empty()) return;
    IMainSysMgr* main = MainSysMgr();
    IUserManagement* users = main != nullptr ? main->GetItsIUserManagement() : nullptr;
    const std::string id = SelectedId();
    if (users == nullptr || id.empty()) return;
    const std::u16string id16 = Utf16(id);
    const std::u16string password16 = Utf16(password);
    std::uint16_t attempts = 0;
    const TLoginResult result = login ? users->LoginWithPassword(id16.c_str(), password16.c_str(), &attempts)
                                      : users->LogoutWithPassword(id16.c_str(), password16.c_str(), &attempts);
    AddLine("mmo_UM", LoginText(result));
}

void Tdlg_TestFkts::btn_LoginClick() { LoginOrLogout(true); }
void Tdlg_TestFkts::btn_LogoutClick() { LoginOrLogout(false); }

void Tdlg_TestFkts::btn_ChangePasswordClick() {
    // Only empty fields are caught here. Whether the two new passwords agree and meet the rules is
    // left to ChangePassword, whose result is then shown.
    if (password.empty() || newPassword.empty() || confirmPassword.empty()) return;
    IMainSysMgr* main = MainSysMgr();
    IUserManagement* users = main != nullptr ? main->GetItsIUserManagement() : nullptr;
    const std::string id = SelectedId();
    if (users == nullptr || id.empty()) return;
    std::uint16_t attempts = 0;
    // The UTF-16 temporaries live until the whole call has returned, so the pointers taken from
    // them stay valid inside ChangePassword.
    const TChangePasswordResult result =
        users->ChangePassword(Utf16(id).c_str(), Utf16(password).c_str(), Utf16(newPassword).c_str(),
                              Utf16(confirmPassword).c_str(), 0, &attempts);
    AddLine("mmo_UM", ChangePasswordText(result));
}

void Tdlg_TestFkts::btn_UnlockAllClick() {
    IMainSysMgr* main = MainSysMgr();
    IUserManagement* users = main != nullptr ? main->GetItsIUserManagement() : nullptr;
    if (users == nullptr || users->GetUserTable() == nullptr) return;
    // Copied out and handed back whole; no save, no audit entry.
    TUserTable table;
    // Only the lock marks are changed in the copy; names, passwords and expiry go back as they
    // were read.
    users->CopyUserTable(table);
    for (auto& locked : table.locked) locked = 0;
    users->ReplaceUserTable(table);
}

// Replaces the whole user table: all entries are deleted, and addTestUsers then fills every slot
// with a test user, otherwise the table stays empty. The new table is built in the staging record,
// handed to the user management and saved last.
void Tdlg_TestFkts::ReplaceUsers(bool addTestUsers) {
    IMainSysMgr* main = MainSysMgr();
    if (main == nullptr) return;
    IUserManagement* users = main->GetItsIUserManagement();
    IStorageSysMgr* storage = main->GetItsIStorageSysMgr();
    IConfigData* config = storage != nullptr ? storage->GetItsIConfigData() : nullptr;
    if (users == nullptr || config == nullptr || users->GetUserTable() == nullptr) return;
    IClock* clock = main->GetItsIClock();
    // As the file holds it now: it may have been edited since the start.
    testUserPassword = settings.RegReadString(kName, "TestUserPassword", kDefaultTestUserPassword);
    // The administrators' password must fit the table's field, or they could
    // not log in with what the box below tells.
    if (addTestUsers && Utf16(testUserPassword).size() > kUserPasswordUnits - 1) {
        // Refused before the staging table is touched, so the existing users stay. The length is
        // counted in UTF-16 units, where a character above U+FFFF takes two.
        Message(
            "Das Passwort der Testbenutzer (\"TestUserPassword\" im Abschnitt \"dlg_TestFkts\" in "
            "VarentideM-registry.ini) ist länger als " +
            std::to_string(kUserPasswordUnits - 1) + " Zeichen; es wurde kein Benutzer angelegt.");
        return;
    }
    TUserTable table;
    {
        // The staging table is the user-management module's value record.
        auto setup = vt::params::LockSetup();
        // A reference to the shared record, so it may be used only inside this block while the
        // setup lock is held.
        TUserTable& staging = vt::params::StagingUserTable();
        const auto changed = vt::params::StagingChangedBytes();
        users->CopyUserTable(staging);
        // The counter is signed so that the countdown can end below 0; an unsigned one would wrap
        // round and never stop.
        for (int i = MAX_USER - 1; i >= 0; --i)
            vt::params::DeleteUserEntry(staging, changed, static_cast<std::uint16_t>(i));
        if (addTestUsers) {
            const std::u16string adminPassword = Utf16(testUserPassword);
            for (unsigned i = 0; i < MAX_USER; ++i) {
                // The number is the slot plus one and runs on across both names: slots 0 to 4
                // become ADMIN01 to ADMIN05, and slot 5 becomes USER06. Administrators get the
                // configured password, the others their own ID.
                const std::string n = TwoDigits(i + 1);
                const std::u16string id = Utf16((i < 5 ? "ADMIN" : "USER") + n);
                // Slots 0 to 4 get level 0, 5 to 9 level 1, 10 to 19 level 2 and the rest level 3,
                // so USER11 has level 2.
                const std::uint16_t level = i < 5 ? 0 : i < 10 ? 1 : i < 20 ? 2 : 3;
                vt::params::AddUserEntry(staging, changed, id, Utf16("Name " + n), level,
                                         i < 5 ? std::u16string_view(adminPassword) : std::u16string_view(id), clock);
            }
        }
        // The result leaves the block as a copy, so the setup lock is released before the user
        // management and the configuration data are called.
        table = staging;
    }
    users->ReplaceUserTable(table);
    // Read back after the replacement, so the file gets what the user management really holds.
    users->CopyUserTable(table);
    // The result is not looked at: the configuration data reports a failed write itself.
    config->SaveUsers(&table, 1);
    const std::string text =
        addTestUsers ? "Benutzer angelegt. \nHinweis: \nIDs ADMIN01..ADMIN05: Passwort = '" + testUserPassword + "'"
                     : "Alle Benutzer gelöscht!";
    // An information box of the page; nothing waits for its OK.
    modals.AskAsync(platform::ModalRequest{0, "message", kCaption, text, {"OK"}}, [](const platform::ModalAnswer&) {});
}

// Adding starts from an emptied table too: users that existed before are replaced and not kept
// beside the test users.
void Tdlg_TestFkts::btn_AddUsersClick() { ReplaceUsers(true); }
void Tdlg_TestFkts::btn_DelUsersClick() { ReplaceUsers(false); }
void Tdlg_TestFkts::btn_ClearMemoUMClick() { form.Set("mmo_UM", "text", T("")); }

}  // namespace shell
