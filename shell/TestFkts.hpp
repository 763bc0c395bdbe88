#pragma once
// The developer window, Tdlg_TestFkts: a modeless form with six pages that
// reaches into the running firmware from the shell thread. The page
// "Allgemein" deletes the measured data and writes, lists and clears the
// error and boot logs, and keeps the seconds of test data; "Login/Logout"
// fills or empties the user table with test users, lists it, logs users in
// and out, changes passwords and unlocks all; "Communication" is a console
// for the service commands (see CommandConsole), run on the interpreter that
// serves the service socket. The other three pages exist and stay empty.
//
// Every handler runs on the shell queue and fetches what it needs from the
// main control manager at each click; nothing is cached. Without the
// firmware or a part a handler needs, it does nothing. The texts of the
// masked fields stay in this object: the form model only says whether such
// a field is empty, so they never reach a page or a log line.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Form.hpp"
#include "platform/ModalBroker.hpp"
#include "shell/CommandConsole.hpp"
#include "shell/Settings.hpp"
#include "shell/SpinEdit.hpp"
#include "shell/TestFktsStoredData.hpp"

class IMainSysMgr;
class IMemory;
struct TSampleBuffer;

namespace shell {

class MainControl;
struct PageCommand;

class Tdlg_TestFkts {
public:
    static constexpr const char* kName = "dlg_TestFkts";
    static constexpr const char* kCaption = "Test functions";
    static constexpr const char* kDefaultTestUserPassword = "06928";
    // Shown in every list line in place of a password.
    static constexpr const char* kPasswordMask = "********";
    static constexpr int kPageCount = 6;

    Tdlg_TestFkts(std::function<MainControl*()> mainControl, Settings& settings, platform::ModalBroker& modals);

    // Placement and the test-user password from the settings, "Allgemein" active.
    void FormCreate();
    // Placement back to the settings; the test-user password only when the
    // file has none yet (it is edited there, and read again by "Add users").
    void FormDestroy();

    // act_Test: shows the window (modeless); btn_Cancel and the close box hide it.
    void Show();
    void btn_CancelClick();
    bool Shown() const { return form.GetBool(kName, "visible"); }

    // Whether the control belongs to this window.
    bool Has(const std::string& control) const { return form.Has(control); }
    // A command of the page for this window (shell thread); false, with a
    // log line, when it is refused: the window hidden, the control unknown,
    // unreachable or of the wrong kind, the value of the wrong type.
    bool OnPageCommand(const PageCommand& command);

    // How the console reaches the service interpreter and the shell queue.
    // Without a link, or while `ready` says no interpreter answers, the
    // console's buttons do nothing.
    struct ConsoleLink {
        std::function<bool()> ready;
        CommandConsole::Dispatcher dispatch;
        // Runs a task later on the shell queue, after what is queued.
        std::function<void(std::function<void()>)> post;
    };
    void SetConsoleLink(ConsoleLink link) { consoleLink = std::move(link); }
    const CommandConsole& Console() const { return console; }
    // The name offered for a saved command list.
    static constexpr const char* kListFileName = "Befehlsliste.txt";
    // "Speichern" offers the list as a file of the page's server under
    // kListPath and a token that only the pages are told (the list may be
    // tens of megabytes: too much for one page message).
    static constexpr std::string_view kListPath = "/list/";
    // The bytes of the list offered last, by its path's token; null for any
    // other (any thread: the page's server asks).
    std::shared_ptr<const std::string> SavedList(std::string_view token) const;

    // What "ReadoutData" and "FileInfo" read; null: their buttons do nothing.
    void SetStoredData(StoredData* data) { storedData = data; }

    // The seconds of test data (sp_TestData), for the front panel's action.
    std::int32_t TestDataSeconds() const { return sp_TestData.GetValue(); }
    const std::string& TestUserPassword() const { return testUserPassword; }

    // The page's view.
    std::vector<platform::Control> Controls() const { return form.Controls(); }
    std::uint64_t Version() const { return form.Version(); }
    const platform::Form& Model() const { return form; }
    const FormPlacement& Placement() const { return placement; }

    // Page "Allgemein".
    void btn_DelMemoryClick();
    void btn_AddErrorLogClick();
    void btn_AddErrorLogXClick();
    void btn_GetErrorLogClick();
    void btn_GetBootLogClick();
    void btn_ErrorLogClearClick();
    void btn_BootLogClearClick();
    void btn_ClearMemoClick();

    // Page "Login/Logout".
    void btn_GetUserClick();
    void btn_LoginClick();
    void btn_LogoutClick();
    void btn_ChangePasswordClick();
    void btn_UnlockAllClick();
    void btn_AddUsersClick();
    void btn_DelUsersClick();
    void btn_ClearMemoUMClick();

    // Page "Communication" (Enter in ed_Seriell, Enter in the list).
    void ed_SeriellKeyUp();
    void btn_SaveClick();
    void btn_LoadClick(const PageCommand& upload);
    void btn_AntwortLoeschenClick();
    void btn_ClearClick();
    void mi_EinzelschrittClick();
    void mi_SelektionstartenClick();
    void mi_AllesstartenClick();
    void mi_AendernClick(const std::string& text);  // the prompt's answer
    void mi_KopierenClick();
    void mi_EinfuegenClick();
    void mi_LoeschenClick();
    void mi_AntwortLoeschenClick();
    void mi_EinsnachobenClick();
    void mi_EinsnachuntenClick();

    // Page "ReadoutData".
    void btnReadOldestDBClick();
    void btnReadNewestDBClick();
    void btn_Clear_mmo_RDClick();
    // Page "FileInfo".
    void btn_GetInfoClick();
    void bnt_GetMinEventsClick();

    // Page "Search".
    void btnInitClick();
    void btnNextClick();
    void btnEndClick();
    void rgpDataClick();

    // "YYYY.MM.DD HH:NN:SS" of a family's file times.
    static std::string FileTime(std::uint64_t seconds);
    // The lines of "GetFileInfo".
    static std::vector<std::string> FileInfoLines(const StoredFileInfo& info);

private:
    void BuildControls();
    void BuildStoredDataPages();
    // A number field, checked: a decimal integer within low..high; else a
    // message and nothing.
    std::optional<std::int64_t> FieldNumber(const std::string& edit, const char* what, std::int64_t low,
                                            std::int64_t high);
    // Seconds since 1899-12-30 of a date picker and a time picker.
    std::optional<std::uint64_t> PickerSeconds(const std::string& date, const std::string& time);
    void ReadValues(bool newer);
    void InertClick() {}
    void BuildSearchPage();
    struct SearchParts;
    std::optional<SearchParts> FetchSearchParts();
    static TSampleBuffer* SampleBufferOf(IMemory& memory);
    void BuildCommunicationPage();
    bool IsConsoleControl(const std::string& name) const;
    bool ConsoleCommand(const PageCommand& command);
    bool ConsoleReady() const;
    // False, with a message, while a run is in progress.
    bool ConsoleIdle();
    void Message(const std::string& text);
    std::optional<std::string> PageLine(const std::string& text);
    void ConsoleEdited(bool changed);
    void ShowConsole();
    void ShowListPart(std::size_t part);
    void ShowRunPart(std::size_t part);
    void ShowListState();
    void RunNextConsoleLine();
    void StartRun(bool all);
    void BuildGeneralPage();
    void BuildLoginPage();
    void SelectPage(std::int64_t index);
    bool Click(const std::string& name);
    bool Change(const PageCommand& command, const std::string& kind);
    bool Reject(const PageCommand& command, const std::string& why) const;
    IMainSysMgr* MainSysMgr() const;
    void ListLog(bool errorLog);
    void ClearLog(bool errorLog);
    void ReplaceUsers(bool addTestUsers);
    void LoginOrLogout(bool login);
    void AddLine(const std::string& memo, const std::string& line);
    void SetMasked(const std::string& name, std::string text);
    std::string SelectedId() const;

    std::function<MainControl*()> mainControl;
    Settings& settings;
    platform::ModalBroker& modals;
    platform::Form form;
    // On the virtual screen, as designed: 951 × 658 client area, sizeable.
    FormPlacement placement{WindowState::Normal, 100, 100, 698, 967, true};
    TExtSpinEdit sp_ErrorLog{1, 200, 1};
    TExtSpinEdit sp_TestData{50, 10000, 250, 0, 50};
    std::string testUserPassword = kDefaultTestUserPassword;
    // The masked fields' texts (never in the form model).
    std::string password, newPassword, confirmPassword;
    std::vector<std::string> listedIds;  // lst_IDs, in list order
    ConsoleLink consoleLink;
    // Lines per part of the list in the form model, and the parts it holds.
    static constexpr std::size_t kListPart = 128;
    std::size_t listParts = 0;
    // The part of a run's last line while the form waits for it, and when a
    // run last gave the form a part.
    std::optional<std::size_t> runPart;
    std::chrono::steady_clock::time_point runPartShown{};
    StoredData* storedData = nullptr;
    // The list offered last ("Speichern") and its token; kept until the
    // next one, so that every page that shows the offer can fetch it.
    mutable std::mutex savedListMutex;
    std::string savedListToken;                         // guarded by savedListMutex
    std::shared_ptr<const std::string> savedListBytes;  // guarded by savedListMutex
    // Queued console lines run only while this window exists.
    std::shared_ptr<int> lifetime = std::make_shared<int>(0);
    CommandConsole console{[this](const std::string& request) {
        return consoleLink.dispatch ? consoleLink.dispatch(request) : std::string();
    }};
};

}  // namespace shell
