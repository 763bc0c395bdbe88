/*
 * Keeps a list of command lines, runs them through the dispatcher and writes the formatted answer
 * behind the command. Running a line cuts off its earlier answer and comment, sends the rest
 * through Dispatch and stores the rebuilt line in the same place. lines and selected are parallel
 * and must keep the same length; focus is an index into them, or -1. For a longer run,
 * BeginSelectionRun or BeginRunAll records line indices and RunNextLine works through them.
 * Meanwhile running makes the edits return false, which keeps those indices valid.
 */
#include "shell/CommandConsole.hpp"

#include <algorithm>
#include <array>

namespace shell {
namespace {

// Indexed by the error number itself. An empty entry is a number without a name and reads like a
// number past the end.
constexpr std::array<const char*, 16> kErrorNames = {"OK",
                                                     "",
                                                     "",
                                                     "",
                                                     "",
                                                     "",
                                                     "",
                                                     "ERROR_PARAMETER",
                                                     "",
                                                     "ERROR_NOT_AVAILABLE",
                                                     "ERROR_ID_NOT_AVAILABLE",
                                                     "ERROR_BAD_PASSWORD",
                                                     "ERROR_PW_EXPIRED",
                                                     "ERROR_ACCESSDENIED",
                                                     "ERROR_ID_REQUIRED",
                                                     "ERROR_NOT_ACTIVE"};

std::string_view TrimLeft(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

std::string_view TrimRight(std::string_view text) {
    const std::size_t last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

// A line before its answer: " ->" (or, for clearing, "->") from the third
// character on ends the command part; an earlier one does not count.
std::string_view BeforeAnswer(std::string_view line, std::string_view marker) {
    const std::size_t at = line.find(marker);
    // For "A1 -> 7" and the marker " ->" the find gives 2, which is just enough, and "A1" is left.
    return at != std::string_view::npos && at >= 2 ? line.substr(0, at) : line;
}

}  // namespace

std::string CommandConsole::ErrorNameOfDigit(std::string_view text) {
    // Eight hexadecimal digits fill 32 bits, so the limit keeps the sum below from overflowing.
    // Leading zeros are allowed: "0000000D" is 13 and gives ERROR_ACCESSDENIED.
    if (text.empty() || text.size() > 8) return {};
    unsigned value = 0;
    for (const char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return {};
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return value < kErrorNames.size() ? kErrorNames[value] : "";
}

std::string CommandConsole::FormatAnswer(std::string_view answer) {
    if (answer.empty()) return {};
    // "7" becomes "7 ERROR_PARAMETER", while "0123" becomes "0 123". A single character without a
    // name still gets its blank.
    if (answer.size() == 1) return std::string(answer) + " " + ErrorNameOfDigit(answer);
    return std::string(1, answer.front()) + " " + std::string(answer.substr(1, kAnswerShown));
}

std::optional<std::string> CommandConsole::FromPage(std::string_view utf8) {
    std::string bytes;
    bytes.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            if (lead == 0) return std::nullopt;
            bytes += static_cast<char>(lead);
            ++i;
            continue;
        }
        // Only two-byte sequences reach U+00FF: C2 or C3 and a continuation.
        if ((lead != 0xC2 && lead != 0xC3) || i + 1 >= utf8.size()) return std::nullopt;
        const auto next = static_cast<unsigned char>(utf8[i + 1]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        // The lead byte gives the upper two bits, the continuation the lower six: C3 A4 becomes C0
        // | 24, which is E4.
        bytes += static_cast<char>(((lead & 0x1F) << 6) | (next & 0x3F));
        i += 2;
    }
    return bytes;
}

std::string CommandConsole::ToPage(std::string_view bytes) {
    std::string utf8;
    utf8.reserve(bytes.size());
    AppendToPage(bytes, utf8);
    return utf8;
}

void CommandConsole::AppendToPage(std::string_view bytes, std::string& utf8) {
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            utf8 += c;
        } else {
            utf8 += static_cast<char>(0xC0 | (b >> 6));
            utf8 += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
}

bool CommandConsole::IsCommentLine(std::string_view line) {
    const std::string_view text = TrimLeft(line);
    return text.empty() || text.front() == ';';
}

std::string CommandConsole::Dispatch(const std::string& request) {
    // Without a dispatcher the answer is empty. lastAnswer keeps the raw text, before FormatAnswer
    // shortens it.
    lastAnswer = dispatch ? dispatch(request) : std::string();
    return lastAnswer;
}

std::string CommandConsole::ExecuteCommandLine(std::string_view line) {
    // The earlier answer goes first, so running a line again replaces it, and a " ;" inside that
    // answer is not taken for a comment.
    const std::string_view s = BeforeAnswer(line, " ->");
    // The comment begins at the last blank followed by ";"; the blanks before
    // it go with it.
    std::string_view command = s;
    if (const std::size_t comment = s.rfind(" ;"); comment != std::string_view::npos)
        command = TrimRight(s.substr(0, comment));
    command = TrimLeft(command);
    if (command.empty() || command.front() == ';') return {};
    command = TrimRight(command);
    const std::string answer = Dispatch(std::string(command));
    // The answer column follows the whole line's length: a line with its
    // comment dropped is padded by what the line lacked, not the command.
    std::string padded;
    // "A1 ;x" has 5 characters, so "A1" gets 25 blanks and the comment is gone; a line of 30 or
    // more keeps its comment. "A1" alone is padded to 30 and comes back from BeforeAnswer with
    // those 30 at the next run, so the answer column stays put.
    if (s.size() < kCommandColumn)
        padded = std::string(command) + std::string(kCommandColumn - s.size(), ' ');
    else
        padded = std::string(s);
    return padded + " -> " + FormatAnswer(answer);
}

bool CommandConsole::RunTyped(const std::string& command) {
    if (running || command.size() > kMaxCommandBytes) return false;
    std::string line = command;
    if (line.size() < kCommandColumn) line.append(kCommandColumn - line.size(), ' ');
    const std::string answer = Dispatch(command);
    InsertLine(lines.size(), line + " -> " + FormatAnswer(answer));
    return true;
}

bool CommandConsole::SetFocus(int line) {
    if (running || line < -1 || line >= static_cast<int>(lines.size())) return false;
    focus = line;
    return true;
}

bool CommandConsole::SetSelection(const std::vector<std::size_t>& chosen) {
    if (running) return false;
    // The indices are checked before the old selection is cleared, so a refused call changes
    // nothing. An empty list deselects everything.
    for (const std::size_t line : chosen)
        if (line >= lines.size()) return false;
    std::fill(selected.begin(), selected.end(), false);
    for (const std::size_t line : chosen) selected[line] = true;
    return true;
}

// Wraps from the last line to the first. On an empty list it would set 0, which is no line, so
// callers need a line to exist.
void CommandConsole::MoveFocusOn() { focus = focus + 1 < static_cast<int>(lines.size()) ? focus + 1 : 0; }

bool CommandConsole::SingleStep() {
    if (running || focus < 0 || lines.empty()) return false;
    std::string& line = lines[static_cast<std::size_t>(focus)];
    const std::string text(TrimLeft(line));
    if (!IsCommentLine(text)) line = ExecuteCommandLine(text);
    MoveFocusOn();
    selected[static_cast<std::size_t>(focus)] = true;
    return true;
}

bool CommandConsole::BeginSelectionRun() {
    if (running || focus < 0) return false;
    runLines.clear();
    // With nothing selected the run still starts, and the first RunNextLine call ends it.
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (selected[i]) runLines.push_back(i);
    runNext = 0;
    running = true;
    return true;
}

bool CommandConsole::BeginRunAll() {
    if (running || focus < 0) return false;
    std::fill(selected.begin(), selected.end(), true);
    return BeginSelectionRun();
}

bool CommandConsole::RunNextLine() {
    if (!running) return false;
    if (runNext < runLines.size()) {
        const std::size_t index = runLines[runNext++];
        const std::string text(TrimLeft(lines[index]));
        if (IsCommentLine(text)) {
            lines[index] = text;
        } else {
            lines[index] = ExecuteCommandLine(text);
            MoveFocusOn();
        }
        if (runNext < runLines.size()) return true;
    }
    if (!runLines.empty()) focus = runLines.back() + 1 < lines.size() ? static_cast<int>(runLines.back()) + 1 : 0;
    running = false;
    runLines.clear();
    return false;
}

std::optional<std::size_t> CommandConsole::NextRunLine() const {
    if (!running || runNext >= runLines.size()) return std::nullopt;
    return runLines[runNext];
}

bool CommandConsole::ChangeFocused(const std::string& text) {
    if (running || focus < 0 || text.size() > kMaxCommandBytes) return false;
    lines[static_cast<std::size_t>(focus)] = text;
    selected[static_cast<std::size_t>(focus)] = true;
    return true;
}

bool CommandConsole::CopyFocused() {
    if (running || focus < 0) return false;
    copyBuffer = lines[static_cast<std::size_t>(focus)];
    return true;
}

bool CommandConsole::PasteBeforeFocused() {
    if (running || focus < 0) return false;
    const auto at = static_cast<std::size_t>(focus);
    // The old line is deselected before it moves to at + 1. The pasted line takes its index, so
    // the unchanged focus now names the pasted line.
    selected[at] = false;
    InsertLine(at, copyBuffer);
    selected[at] = true;
    return true;
}

bool CommandConsole::DeleteSelected() {
    if (running) return false;
    // Backwards, so that an erase shifts just the lines already looked at.
    for (std::size_t i = lines.size(); i-- > 0;) {
        if (!selected[i]) continue;
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
        selected.erase(selected.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // The focus keeps its number unless the list became too short; an emptied list gives -1.
    focus = std::min(focus, static_cast<int>(lines.size()) - 1);
    return true;
}

bool CommandConsole::ClearAnswers(bool selectedOnly) {
    if (running) return false;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (!selectedOnly || selected[i]) lines[i] = std::string(TrimLeft(TrimRight(BeforeAnswer(lines[i], "->"))));
    return true;
}

bool CommandConsole::MoveFocusedUp() {
    if (running || focus < 1) return false;
    // The texts trade places; focus and selected marks stay at their positions.
    std::swap(lines[static_cast<std::size_t>(focus)], lines[static_cast<std::size_t>(focus) - 1]);
    return true;
}

bool CommandConsole::MoveFocusedDown() {
    if (running || focus < 0 || focus + 1 >= static_cast<int>(lines.size())) return false;
    std::swap(lines[static_cast<std::size_t>(focus)], lines[static_cast<std::size_t>(focus) + 1]);
    return true;
}

bool CommandConsole::Clear() {
    if (running) return false;
    // The copy buffer and the last answer survive, so a copied line can be pasted into another
    // list.
    lines.clear();
    selected.clear();
    focus = -1;
    return true;
}

// Lines are added here alone, which keeps lines and selected equal in length. The focus is not
// adjusted; at may equal the size to append.
void CommandConsole::InsertLine(std::size_t at, std::string text) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(text));
    selected.insert(selected.begin() + static_cast<std::ptrdiff_t>(at), false);
}

std::string CommandConsole::Save() const {
    std::string file;
    std::size_t size = 0;
    for (const std::string& line : lines) size += line.size() + 2;
    file.reserve(size);
    for (const std::string& line : lines) {
        file += line;
        file += "\r\n";
    }
    return file;
}

// A line ends at a carriage return, whose next byte is skipped unseen (the
// line feed of a CR LF), or at a line feed alone (files written on Linux).
// It must end within 200 bytes, else loading stops there; so does text after
// the last line end. Tabs become blanks.
bool CommandConsole::Load(std::string_view bytes) {
    if (running || bytes.size() > kMaxListFile) return false;
    // Comes after the checks, so a refused file leaves the list intact. It sets the focus to -1,
    // so a line must be focused before a run.
    Clear();
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::string_view window = bytes.substr(at, kMaxFileLine);
        const std::size_t end = window.find_first_of("\r\n");
        if (end == std::string_view::npos) break;
        std::string line(window.substr(0, end));
        std::replace(line.begin(), line.end(), '\t', ' ');
        InsertLine(lines.size(), std::move(line));
        // A carriage return as the last byte moves at one past the size; the loop condition stops
        // there before substr would throw.
        at += end + (window[end] == '\r' ? 2 : 1);
    }
    return true;
}

}  // namespace shell
