#pragma once
// The command console of the test-functions window: a typed service command
// and a list of commands with comments that runs line by line, by selection
// or all at once, each line showing its answer, edited like a text list and
// saved to and loaded from a list file.
//
// Texts here are 8-bit, as the interpreter reads and writes them: one byte
// per character. The page speaks UTF-8; `FromPage` and `ToPage` convert,
// refusing characters that have no byte. The console holds no interpreter:
// it hands each request to the dispatcher it was given, which answers with
// the interpreter's NUL-terminated text.
//
// Runs of several lines go one line per call of `RunNextLine`, so that the
// caller can run each line as a task of its own and stay live between them;
// while a run is in progress every edit and every further run is refused.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

class CommandConsole {
public:
    // Answers one request (without its terminating zero) with the answer's
    // text up to its first zero byte.
    using Dispatcher = std::function<std::string(const std::string& request)>;

    // Longest request: the interpreter's buffer holds it and a zero byte.
    static constexpr std::size_t kMaxCommandBytes = 4095;
    // A command's column: shorter lines are padded to it before " -> ".
    static constexpr std::size_t kCommandColumn = 30;
    // Characters of an answer shown behind its first one.
    static constexpr std::size_t kAnswerShown = 200;
    // A list file line must be shorter than this.
    static constexpr std::size_t kMaxFileLine = 200;
    static constexpr std::size_t kMaxListFile = 1024 * 1024;

    explicit CommandConsole(Dispatcher dispatch) : dispatch(std::move(dispatch)) {}

    // "7" → "ERROR_PARAMETER": the text read as a hexadecimal number names an
    // error below 16; anything else (also no hexadecimal number) is empty.
    static std::string ErrorNameOfDigit(std::string_view text);
    // A one-character answer with its error name, else the first character,
    // a blank and at most 200 characters after it.
    static std::string FormatAnswer(std::string_view answer);
    // The page's UTF-8 text as bytes (U+0001 … U+00FF); nothing when a
    // character has no byte or the text is no valid UTF-8.
    static std::optional<std::string> FromPage(std::string_view utf8);
    // Bytes as the characters of the same value, in UTF-8.
    static std::string ToPage(std::string_view bytes);
    static void AppendToPage(std::string_view bytes, std::string& utf8);
    // A comment line: empty, or ";" first, after its leading blanks.
    static bool IsCommentLine(std::string_view line);

    // Runs the command of a list line (its earlier answer and its comment
    // dropped) and returns the line with the new answer; empty, running
    // nothing, for a comment line.
    std::string ExecuteCommandLine(std::string_view line);
    // The typed command as it stands; its line with the answer goes to the
    // end of the list. False (nothing sent) during a run or for a command
    // over 4,095 bytes.
    bool RunTyped(const std::string& command);
    // The raw answer of the last command run.
    const std::string& LastAnswer() const { return lastAnswer; }

    // --- the list ------------------------------------------------------------
    const std::vector<std::string>& Lines() const { return lines; }
    int Focus() const { return focus; }
    bool IsSelected(std::size_t line) const { return line < selected.size() && selected[line]; }
    bool Running() const { return running; }
    const std::string& CopyBuffer() const { return copyBuffer; }
    // Focus and selection as the page sets them (clicks); false while running
    // or out of range (-1 focuses nothing).
    bool SetFocus(int line);
    bool SetSelection(const std::vector<std::size_t>& lines);

    // Runs the focused line (a comment line is kept) and focuses the next,
    // wrapping, and selects it. False when nothing ran.
    bool SingleStep();
    // Starts a run of the selected lines (all lines, selected first, for
    // RunAll); needs a focused line. Then RunNextLine once per line until it
    // returns false.
    bool BeginSelectionRun();
    bool BeginRunAll();
    // Runs the next line of the run; false once the run has ended (the focus
    // then on the line after the last selected one).
    bool RunNextLine();
    // The line that RunNextLine runs next; nothing when no run is in progress
    // or its lines are done.
    std::optional<std::size_t> NextRunLine() const;

    // Edits: all false, changing nothing, during a run or without the line
    // they need.
    bool ChangeFocused(const std::string& text);  // "Ändern"; over 4,095 bytes refused
    bool CopyFocused();
    bool PasteBeforeFocused();
    bool DeleteSelected();
    bool ClearAnswers(bool selectedOnly);
    bool MoveFocusedUp();
    bool MoveFocusedDown();
    bool Clear();

    // Each line followed by CR LF.
    std::string Save() const;
    // Replaces the list by a list file's lines (see the rules in the source);
    // false, changing nothing, during a run or for a file over 1 MiB.
    bool Load(std::string_view bytes);

private:
    std::string Dispatch(const std::string& request);
    void InsertLine(std::size_t at, std::string text);
    void MoveFocusOn();

    Dispatcher dispatch;
    std::vector<std::string> lines;
    std::vector<bool> selected;
    int focus = -1;
    std::string copyBuffer;
    std::string lastAnswer;
    bool running = false;
    std::vector<std::size_t> runLines;  // the lines of the run in progress
    std::size_t runNext = 0;
};

}  // namespace shell
