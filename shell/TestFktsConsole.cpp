// Page "Communication" of the test-functions window: the command console.
// The model (lines, focus, selection, runs, list files) is CommandConsole;
// this file lays out the page's controls, turns the page's commands into
// the model's operations and publishes the model to the form.

#include <algorithm>
#include <charconv>
#include <memory>
#include <random>

#include "platform/LogThrottle.hpp"
#include "shell/MainForm.hpp"
#include "shell/TestFkts.hpp"
#include "shell/TestFktsControls.hpp"

namespace shell {
namespace {

using platform::Props;
using namespace testfkts;

struct MenuItem {
    const char* name;
    const char* caption;
    const char* shortcut;
};
// The list's context menu, in its order; the page maps the keys by these
// shortcut texts while the list has the focus.
constexpr MenuItem kMenu[] = {
    {"mi_Einzelschritt", "Einzelschritt", "F8"}, {"mi_Selektionstarten", "Selektion starten", "Ctrl+F9"},
    {"mi_Allesstarten", "Alles starten", "F9"},  {"mi_Aendern", "Ändern", "F3"},
    {"mi_Kopieren", "Kopieren", "Ctrl+C"},       {"mi_Einfuegen", "Einfügen", "Ctrl+V"},
    {"mi_Loeschen", "Löschen", "Del"},           {"mi_AntwortLoeschen", "Antwort löschen", ""},
    {"mi_Einsnachoben", "Eins nach oben", "F1"}, {"mi_Einsnachunten", "Eins nach unten", "F2"}};

constexpr const char* kRunning = "Die Befehlsliste läuft noch; bitte warten, bis sie fertig ist.";
constexpr const char* kTooLong = "Der Text ist länger als 4095 Zeichen und wird nicht übernommen.";
constexpr const char* kBadCharacter =
    "Der Text enthält ein Zeichen außerhalb von U+0001 bis U+00FF (oder einen Zeilenumbruch) und wird nicht "
    "übernommen.";
constexpr const char* kFileTooLarge = "Die Datei ist größer als 1 MiB; die Liste bleibt unverändert.";

// 128 random bits in hexadecimal: the path of an offered list cannot be
// guessed by anything that was not shown the offer.
std::string RandomToken() {
    static constexpr char kHex[] = "0123456789abcdef";
    std::random_device random;
    std::string token;
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t bits = random();
        for (int k = 0; k < 8; ++k) token += kHex[(bits >> (4 * k)) & 0x0F];
    }
    return token;
}

// "0-3,7": the selected lines as ranges, for the page.
std::string Ranges(const CommandConsole& console) {
    std::string out;
    const std::size_t count = console.Lines().size();
    for (std::size_t i = 0; i < count;) {
        if (!console.IsSelected(i)) {
            ++i;
            continue;
        }
        std::size_t last = i;
        while (last + 1 < count && console.IsSelected(last + 1)) ++last;
        if (!out.empty()) out += ',';
        out += std::to_string(i);
        if (last != i) out += '-' + std::to_string(last);
        i = last + 1;
    }
    return out;
}

std::optional<std::int64_t> Integer(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// "focus;ranges" from the page: the focused line (-1: none) and the selected
// lines; nothing when malformed or out of the list's range.
std::optional<std::pair<int, std::vector<std::size_t>>> ParseListState(std::string_view text, std::size_t count) {
    const std::size_t semicolon = text.find(';');
    if (semicolon == std::string_view::npos) return std::nullopt;
    const auto focus = Integer(text.substr(0, semicolon));
    if (!focus || *focus < -1 || *focus >= static_cast<std::int64_t>(count)) return std::nullopt;
    std::vector<std::size_t> chosen;
    std::string_view rest = text.substr(semicolon + 1);
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view range = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        const std::size_t dash = range.find('-');
        const auto first = Integer(range.substr(0, dash));
        const auto last = dash == std::string_view::npos ? first : Integer(range.substr(dash + 1));
        if (!first || !last || *first < 0 || *first > *last || *last >= static_cast<std::int64_t>(count))
            return std::nullopt;
        if (chosen.size() + static_cast<std::size_t>(*last - *first) >= count) return std::nullopt;
        for (std::int64_t i = *first; i <= *last; ++i) chosen.push_back(static_cast<std::size_t>(i));
    }
    return std::make_pair(static_cast<int>(*focus), std::move(chosen));
}

}  // namespace

void Tdlg_TestFkts::BuildCommunicationPage() {
    const std::string page = "tab_Communication";
    form.Add({"ed_Seriell", "edit", page,
              At(10, 10, 257, 23, {{"text", T("")}, {"maxLength", I(4095)}, {"enterClick", B(true)}})});
    form.Add({"lbl_Seriell", "label", page,
              At(280, 10, 419, 80, {{"caption", T("")}, {"wrap", B(true)}, {"highlight", B(true)}})});
    form.Add({"btn_Save", "button", page, At(710, 10, 110, 27, {{"caption", T("Speichern")}})});
    form.Add({"btn_Load", "button", page,
              At(710, 45, 110, 27, {{"caption", T("Laden")}, {"upload", B(true)}, {"maxUpload", I(1024 * 1024)}})});
    form.Add({"btn_AntwortLoeschen", "button", page, At(830, 10, 110, 27, {{"caption", T("Antwort löschen")}})});
    form.Add({"btn_Clear", "button", page, At(830, 45, 110, 27, {{"caption", T("Alles löschen")}})});
    form.Add({"lst_Seriell", "cmdlist", page,
              At(10, 100, 930, 485,
                 {{"count", I(0)},
                  {"focus", I(-1)},
                  {"selection", T("")},
                  {"running", B(false)},
                  {"popup", T("pum_Liste")},
                  {"dblclick", T("mi_Aendern")},
                  {"anchors", T("left,top,right,bottom")}})});
    // Shown by the page where the list is right-clicked.
    form.Add({"pum_Liste", "popup", page, {}});
    for (const MenuItem& item : kMenu) {
        Props props{{"caption", T(item.caption)}, {"shortcut", T(item.shortcut)}};
        // Answered by the page's prompt, whose text comes back as a change.
        if (std::string_view(item.name) == "mi_Aendern") {
            props["promptTitle"] = T("Ändern");
            props["prompt"] = T("neuer Text eingeben");
        }
        form.Add({item.name, "popupitem", "pum_Liste", props});
    }
}

bool Tdlg_TestFkts::IsConsoleControl(const std::string& name) const {
    if (name == "ed_Seriell" || name == "lst_Seriell" || name == "btn_Save" || name == "btn_Load" ||
        name == "btn_AntwortLoeschen" || name == "btn_Clear")
        return true;
    for (const MenuItem& item : kMenu)
        if (name == item.name) return true;
    return false;
}

bool Tdlg_TestFkts::ConsoleCommand(const PageCommand& command) {
    const std::string& name = command.control;
    if (command.type == "upload") {
        if (name != "btn_Load") return Reject(command, "no upload");
        btn_LoadClick(command);
        return true;
    }
    if (command.type == "change") {
        if (!command.text) return Reject(command, "not a text");
        if (name == "ed_Seriell") {
            form.Set(name, "text", T(*command.text));
        } else if (name == "mi_Aendern") {
            mi_AendernClick(*command.text);
        } else if (name == "lst_Seriell") {
            const auto state = ParseListState(*command.text, console.Lines().size());
            if (!state) return Reject(command, "no such line");
            // Focus and selection stay as they are during a run.
            if (console.Running()) return Reject(command, "a run is in progress");
            console.SetFocus(state->first);
            console.SetSelection(state->second);
            ShowConsole();
        } else {
            return Reject(command, "not changeable");
        }
        return true;
    }
    if (command.type != "click") return Reject(command, "unknown command");
    using Handler = void (Tdlg_TestFkts::*)();
    static constexpr std::pair<const char*, Handler> kClicks[] = {
        {"ed_Seriell", &Tdlg_TestFkts::ed_SeriellKeyUp},
        {"lst_Seriell", &Tdlg_TestFkts::mi_EinzelschrittClick},
        {"btn_Save", &Tdlg_TestFkts::btn_SaveClick},
        {"btn_AntwortLoeschen", &Tdlg_TestFkts::btn_AntwortLoeschenClick},
        {"btn_Clear", &Tdlg_TestFkts::btn_ClearClick},
        {"mi_Einzelschritt", &Tdlg_TestFkts::mi_EinzelschrittClick},
        {"mi_Selektionstarten", &Tdlg_TestFkts::mi_SelektionstartenClick},
        {"mi_Allesstarten", &Tdlg_TestFkts::mi_AllesstartenClick},
        {"mi_Kopieren", &Tdlg_TestFkts::mi_KopierenClick},
        {"mi_Einfuegen", &Tdlg_TestFkts::mi_EinfuegenClick},
        {"mi_Loeschen", &Tdlg_TestFkts::mi_LoeschenClick},
        {"mi_AntwortLoeschen", &Tdlg_TestFkts::mi_AntwortLoeschenClick},
        {"mi_Einsnachoben", &Tdlg_TestFkts::mi_EinsnachobenClick},
        {"mi_Einsnachunten", &Tdlg_TestFkts::mi_EinsnachuntenClick},
    };
    for (const auto& [control, handler] : kClicks) {
        if (name == control) {
            (this->*handler)();
            return true;
        }
    }
    return Reject(command, "not clickable");
}

bool Tdlg_TestFkts::ConsoleReady() const { return consoleLink.ready && consoleLink.ready(); }

bool Tdlg_TestFkts::ConsoleIdle() {
    if (!console.Running()) return true;
    Message(kRunning);
    return false;
}

void Tdlg_TestFkts::Message(const std::string& text) {
    // An information box of the page; nothing waits for its OK.
    modals.AskAsync(platform::ModalRequest{0, "message", kCaption, text, {"OK"}}, [](const platform::ModalAnswer&) {});
}

std::optional<std::string> Tdlg_TestFkts::PageLine(const std::string& text) {
    std::optional<std::string> bytes = CommandConsole::FromPage(text);
    if (!bytes || bytes->find_first_of("\r\n") != std::string::npos) {
        Message(kBadCharacter);
        return std::nullopt;
    }
    if (bytes->size() > CommandConsole::kMaxCommandBytes) {
        Message(kTooLong);
        return std::nullopt;
    }
    return bytes;
}

// The list goes to the page in parts of kListPart lines ("items@FIRST", the
// lines from FIRST on joined by line feeds) beside its line count, so that a
// run's line changes one part, and a page is sent only the parts that changed.
// Parts beyond the list are emptied, never removed.
void Tdlg_TestFkts::ShowListPart(std::size_t part) {
    const std::vector<std::string>& lines = console.Lines();
    const std::size_t first = part * kListPart;
    const std::size_t end = std::min(lines.size(), first + kListPart);
    std::size_t size = 0;
    for (std::size_t i = first; i < end; ++i) size += lines[i].size() + 1;
    std::string items;
    items.reserve(size * 2);
    for (std::size_t i = first; i < end; ++i) {
        if (i > first) items += '\n';
        CommandConsole::AppendToPage(lines[i], items);
    }
    form.Set("lst_Seriell", "items@" + std::to_string(first), T(std::move(items)));
}

// A run changes its part line after line: the form gets the part when the
// run leaves it or a moment after it last got one, so that a fast run does
// not build a part for each of its lines, and a slow one shows every line.
void Tdlg_TestFkts::ShowRunPart(std::size_t part) {
    constexpr auto kRunPartInterval = std::chrono::milliseconds(20);
    if (runPart && *runPart != part) ShowListPart(*runPart);
    runPart = part;
    const auto now = std::chrono::steady_clock::now();
    if (now - runPartShown < kRunPartInterval) return;
    ShowListPart(part);
    runPart.reset();
    runPartShown = now;
}

void Tdlg_TestFkts::ShowListState() {
    form.Set("lst_Seriell", "focus", I(console.Focus()));
    form.Set("lst_Seriell", "running", B(console.Running()));
    form.Set("lbl_Seriell", "caption", T(CommandConsole::ToPage(console.LastAnswer())));
}

void Tdlg_TestFkts::ShowConsole() {
    const std::size_t count = console.Lines().size();
    const std::size_t parts = (count + kListPart - 1) / kListPart;
    // The count first: a page that reads between the two sees the old lines
    // of a longer list as empty until the parts follow, never lines it keeps.
    form.Set("lst_Seriell", "count", I(static_cast<std::int64_t>(count)));
    for (std::size_t part = 0; part < std::max(parts, listParts); ++part) ShowListPart(part);
    listParts = parts;
    runPart.reset();
    form.Set("lst_Seriell", "selection", T(Ranges(console)));
    ShowListState();
}

void Tdlg_TestFkts::ConsoleEdited(bool changed) {
    if (changed) ShowConsole();
}

void Tdlg_TestFkts::ed_SeriellKeyUp() {
    if (!ConsoleReady() || !ConsoleIdle()) return;
    const std::optional<std::string> command = PageLine(form.GetText("ed_Seriell", "text"));
    if (!command) return;
    ConsoleEdited(console.RunTyped(*command));
}

void Tdlg_TestFkts::mi_EinzelschrittClick() {
    if (!ConsoleReady() || !ConsoleIdle()) return;
    ConsoleEdited(console.SingleStep());
}

void Tdlg_TestFkts::StartRun(bool all) {
    if (!ConsoleReady() || !ConsoleIdle()) return;
    if (!(all ? console.BeginRunAll() : console.BeginSelectionRun())) return;
    ShowConsole();
    RunNextConsoleLine();
}

// One line per task of the shell queue: the page, the device screen and the
// service socket are served between lines that wait.
void Tdlg_TestFkts::RunNextConsoleLine() {
    if (!consoleLink.post) {
        while (console.RunNextLine()) {
        }
        ShowConsole();
        return;
    }
    consoleLink.post([this, alive = std::weak_ptr<int>(lifetime)] {
        if (alive.expired()) return;
        // A line changes only itself and the focus: the page gets its part.
        const std::optional<std::size_t> line = console.NextRunLine();
        const bool more = console.RunNextLine();
        if (line) ShowRunPart(*line / kListPart);
        if (more) {
            ShowListState();
            RunNextConsoleLine();
        } else {
            ShowConsole();
        }
    });
}

void Tdlg_TestFkts::mi_SelektionstartenClick() { StartRun(false); }
void Tdlg_TestFkts::mi_AllesstartenClick() { StartRun(true); }

void Tdlg_TestFkts::mi_AendernClick(const std::string& text) {
    if (!ConsoleIdle() || console.Focus() < 0) return;
    const std::optional<std::string> line = PageLine(text);
    if (line) ConsoleEdited(console.ChangeFocused(*line));
}

void Tdlg_TestFkts::mi_KopierenClick() {
    if (ConsoleIdle()) console.CopyFocused();
}

void Tdlg_TestFkts::mi_EinfuegenClick() {
    if (ConsoleIdle()) ConsoleEdited(console.PasteBeforeFocused());
}

void Tdlg_TestFkts::mi_LoeschenClick() {
    if (ConsoleIdle()) ConsoleEdited(console.DeleteSelected());
}

void Tdlg_TestFkts::mi_AntwortLoeschenClick() {
    if (ConsoleIdle()) ConsoleEdited(console.ClearAnswers(true));
}

void Tdlg_TestFkts::mi_EinsnachobenClick() {
    if (ConsoleIdle()) ConsoleEdited(console.MoveFocusedUp());
}

void Tdlg_TestFkts::mi_EinsnachuntenClick() {
    if (ConsoleIdle()) ConsoleEdited(console.MoveFocusedDown());
}

void Tdlg_TestFkts::btn_AntwortLoeschenClick() {
    if (ConsoleIdle()) ConsoleEdited(console.ClearAnswers(false));
}

void Tdlg_TestFkts::btn_ClearClick() {
    if (ConsoleIdle()) ConsoleEdited(console.Clear());
}

void Tdlg_TestFkts::btn_SaveClick() {
    auto bytes = std::make_shared<const std::string>(console.Save());
    std::string token = RandomToken();
    {
        std::lock_guard lock(savedListMutex);
        savedListToken = token;
        savedListBytes = std::move(bytes);
    }
    // The page offers the file for download under the suggested name.
    modals.AskAsync(platform::ModalRequest{0, "download", "Speichern", kListFileName, {std::string(kListPath) + token}},
                    [](const platform::ModalAnswer&) {});
}

std::shared_ptr<const std::string> Tdlg_TestFkts::SavedList(std::string_view token) const {
    std::lock_guard lock(savedListMutex);
    if (savedListToken.empty() || token != savedListToken) return nullptr;
    return savedListBytes;
}

void Tdlg_TestFkts::btn_LoadClick(const PageCommand& upload) {
    if (!ConsoleIdle()) return;
    if (!upload.text || upload.text->size() > CommandConsole::kMaxListFile) {
        Message(kFileTooLarge);
        return;
    }
    ConsoleEdited(console.Load(*upload.text));
}

}  // namespace shell
