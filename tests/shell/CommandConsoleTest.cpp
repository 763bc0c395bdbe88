// The command console's model: line rules, answers, runs, edits and list
// files, against a dispatcher that records what reaches the interpreter.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "shell/CommandConsole.hpp"

namespace {

using shell::CommandConsole;

// Gives each test a fresh console whose dispatcher logs every request in sent and looks up its
// reply in answers. A test can add replies while it runs.
class CommandConsoleTest : public ::testing::Test {
protected:
    // The lambda uses answers and sent, which are declared after the console. That works because
    // it is called only when a command is sent, when the whole fixture is built. A request without
    // an entry gets "9", which the console shows as ERROR_NOT_AVAILABLE.
    CommandConsole console{[this](const std::string& request) {
        sent.push_back(request);
        const auto known = answers.find(request);
        return known != answers.end() ? known->second : std::string("9");
    }};
    std::map<std::string, std::string> answers{{"MANZ", "02"}, {"APSIZE", "0750"}, {"X", "7"}};
    std::vector<std::string> sent;

    // Fills the list through Load, so the list file rules apply to test data too. Each line needs
    // its line end, because Load drops text after the last one.
    void Lines(std::vector<std::string> lines) {
        std::string file;
        for (const std::string& line : lines) file += line + "\r\n";
        ASSERT_TRUE(console.Load(file));
    }
    // Pads on the right and leaves longer text as it is. The comparison comes first because the
    // unsigned subtraction would wrap round for text wider than width.
    static std::string Pad(const std::string& text, std::size_t width) {
        return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
    }
};

TEST(CommandConsoleAnswers, FormatAndErrorNames) {
    struct Case {
        std::string answer, shown;
    } cases[] = {
        {"7", "7 ERROR_PARAMETER"},
        {"0", "0 OK"},
        {"9", "9 ERROR_NOT_AVAILABLE"},
        {"a", "a ERROR_ID_NOT_AVAILABLE"},
        {"F", "F ERROR_NOT_ACTIVE"},
        {"3", "3 "},
        {"x", "x "},  // no hexadecimal digit: no name
        {"0750", "0 750"},
        {"", ""},
        {"1" + std::string(300, 'y'), "1 " + std::string(200, 'y')},
    };
    // The first character is the code and is followed by a blank. A longer answer then shows its
    // remaining text, cut at 200 characters, so "0750" gives "0 750". A single character shows its
    // error name instead, and a digit without a name keeps only the blank.
    for (const Case& c : cases) EXPECT_EQ(CommandConsole::FormatAnswer(c.answer), c.shown) << c.answer;
    // "0D" is read as the hexadecimal digit D. Text beyond one digit's range, empty text and a
    // negative number get an empty name.
    EXPECT_EQ(CommandConsole::ErrorNameOfDigit("0D"), "ERROR_ACCESSDENIED");
    EXPECT_EQ(CommandConsole::ErrorNameOfDigit("10"), "");
    EXPECT_EQ(CommandConsole::ErrorNameOfDigit(""), "");
    EXPECT_EQ(CommandConsole::ErrorNameOfDigit("-1"), "");
}

TEST(CommandConsolePageText, EightBitBothWays) {
    // The page's text is UTF-8 and the interpreter's has one byte per character, so the two bytes
    // of "ä" become E4.
    EXPECT_EQ(CommandConsole::FromPage("Mä°"), std::optional<std::string>("M\xE4\xB0"));
    EXPECT_EQ(CommandConsole::ToPage("\xB0"), "°");
    EXPECT_EQ(CommandConsole::ToPage("A\xE4"), "Aä");
    // Refused are a character without a single-byte form, a lone byte that is not UTF-8, and a
    // sequence cut off after its first byte.
    for (const char* refused : {"€", "\xE4", "a\xC3"})
        EXPECT_FALSE(CommandConsole::FromPage(refused).has_value()) << refused;
    // The length 3 keeps the zero byte inside the string. Without it the string would end after
    // "a" and the zero would go untested.
    EXPECT_FALSE(CommandConsole::FromPage(std::string("a\0b", 3)).has_value());
}

TEST_F(CommandConsoleTest, ATypedCommandIsSentAsItStandsAndItsLineEndsTheList) {
    Lines({"first"});
    ASSERT_TRUE(console.RunTyped("MANZ"));
    EXPECT_EQ(sent, std::vector<std::string>{"MANZ"});
    EXPECT_EQ(console.LastAnswer(), "02");
    ASSERT_EQ(console.Lines().size(), 2u);
    // The command fills 30 columns, here 4 letters and 26 blanks, before the arrow. The answer
    // "02" appears split into its code and the rest.
    EXPECT_EQ(console.Lines()[1], "MANZ" + std::string(26, ' ') + " -> 0 2");
    // The raw answer is kept whole while the line shows 201 characters of it.
    answers["LONG"] = "1" + std::string(500, 'z');
    ASSERT_TRUE(console.RunTyped("LONG"));
    EXPECT_EQ(console.LastAnswer().size(), 501u);
    // 30 columns of command, 4 of " -> ", 2 for the code and its blank, and 200 of the 500
    // characters that follow the code.
    EXPECT_EQ(console.Lines().back().size(), 30u + 4u + 2u + 200u);
    // A command the interpreter's buffer cannot hold is not sent.
    sent.clear();
    EXPECT_FALSE(console.RunTyped(std::string(4096, 'A')));
    EXPECT_TRUE(console.RunTyped(std::string(4095, 'A')));
    EXPECT_EQ(sent.size(), 1u);
}

// The padding is worked out from the line as it was, before its comment is cut. "MANZ ;count" has
// 11 characters and lacks 19, so "MANZ" gets 19 blanks and ends at column 23. "  X  " has 5 and
// lacks 25, which puts the arrow after column 26.
TEST_F(CommandConsoleTest, ListLinesDropCommentsAndEarlierAnswers) {
    struct Case {
        std::string line, request, result;
    } cases[] = {
        {"MANZ", "MANZ", Pad("MANZ", 30) + " -> 0 2"},
        // The comment is not sent; the line was shorter than 30, so the
        // comment is gone and the padding is what the whole line lacked.
        {"MANZ ;count", "MANZ", Pad("MANZ", 30 - 7) + " -> 0 2"},
        // Only the last blank and ";" begins the comment.
        {"MANZ   ;a ;b", "MANZ   ;a", Pad("MANZ   ;a", 27) + " -> 9 ERROR_NOT_AVAILABLE"},
        // A line of 30 or more keeps its comment.
        {"APSIZE ;" + std::string(25, 'c'), "APSIZE", "APSIZE ;" + std::string(25, 'c') + " -> 0 750"},
        // An earlier answer is dropped and the same command sent again.
        {Pad("MANZ", 30) + " -> 0 5", "MANZ", Pad("MANZ", 30) + " -> 0 2"},
        {"  X  ", "X", Pad("X", 26) + " -> 7 ERROR_PARAMETER"},
        {"NOPE", "NOPE", Pad("NOPE", 30) + " -> 9 ERROR_NOT_AVAILABLE"},
        {"; only a comment", "", ""},
        {"   ", "", ""},
    };
    for (const Case& c : cases) {
        sent.clear();
        // An empty result means that the line had nothing to send. It does not mean that the line
        // becomes empty: the run tests show a comment line staying in the list.
        EXPECT_EQ(console.ExecuteCommandLine(c.line), c.result) << c.line;
        EXPECT_EQ(sent, c.request.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.request}) << c.line;
    }
}

TEST_F(CommandConsoleTest, SingleStepsSkipCommentsAndWrap) {
    Lines({"MANZ", "; note", "APSIZE"});
    ASSERT_TRUE(console.SetFocus(0));
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(console.SingleStep());
    EXPECT_EQ(sent, (std::vector<std::string>{"MANZ", "APSIZE", "MANZ"}));
    EXPECT_EQ(console.Lines()[1], "; note");
    EXPECT_EQ(console.Focus(), 1);
    for (int line : {0, 1, 2}) EXPECT_TRUE(console.IsSelected(line)) << line;
    EXPECT_EQ(console.Lines()[0], Pad("MANZ", 30) + " -> 0 2");

    ASSERT_TRUE(console.SetFocus(-1));
    EXPECT_FALSE(console.SingleStep()) << "no focused line";
}

TEST_F(CommandConsoleTest, RunsGoLineByLineAndRefuseEditsMeanwhile) {
    Lines({"MANZ", "  ; note", "APSIZE", "X"});
    // The focus is put outside the selection to show that a selection run follows the selected
    // lines and not the focus.
    ASSERT_TRUE(console.SetFocus(3));
    ASSERT_TRUE(console.SetSelection({0, 1, 2}));
    ASSERT_TRUE(console.BeginSelectionRun());
    EXPECT_TRUE(console.Running());
    ASSERT_TRUE(console.RunNextLine());
    EXPECT_EQ(sent, std::vector<std::string>{"MANZ"});
    // Meanwhile nothing of the list changes and no second run starts.
    EXPECT_FALSE(console.RunTyped("MANZ"));
    EXPECT_FALSE(console.BeginRunAll());
    EXPECT_FALSE(console.SingleStep());
    EXPECT_FALSE(console.ChangeFocused("x"));
    EXPECT_FALSE(console.DeleteSelected());
    EXPECT_FALSE(console.Clear());
    EXPECT_FALSE(console.Load("a\r\n"));
    EXPECT_FALSE(console.SetFocus(0));
    ASSERT_TRUE(console.RunNextLine());  // the comment line, its blanks gone
    // This call still runs the last selected line, "APSIZE", and then returns false. False
    // therefore means that the run is over, not that nothing was done.
    EXPECT_FALSE(console.RunNextLine());
    EXPECT_FALSE(console.Running());
    EXPECT_EQ(console.Lines()[1], "; note");
    EXPECT_EQ(sent, (std::vector<std::string>{"MANZ", "APSIZE"}));
    EXPECT_EQ(console.Focus(), 3) << "the line after the last selected one";

    // Everything, whichever line has the focus; after the last, the first.
    sent.clear();
    ASSERT_TRUE(console.BeginRunAll());
    // The body is empty because the condition does the work, the last line included.
    while (console.RunNextLine()) {
    }
    EXPECT_EQ(sent, (std::vector<std::string>{"MANZ", "APSIZE", "X"}));
    EXPECT_EQ(console.Focus(), 0);
}

TEST_F(CommandConsoleTest, EditsOfTheList) {
    Lines({"A", Pad("B", 30) + " -> 0 2", "C"});
    EXPECT_FALSE(console.CopyFocused()) << "no focused line";
    ASSERT_TRUE(console.SetFocus(1));
    ASSERT_TRUE(console.CopyFocused());
    // The copy takes the whole line with its padding and answer, not just the command.
    EXPECT_EQ(console.CopyBuffer(), console.Lines()[1]);
    ASSERT_TRUE(console.SetFocus(0));
    ASSERT_TRUE(console.PasteBeforeFocused());
    EXPECT_EQ(console.Lines().size(), 4u);
    EXPECT_EQ(console.Lines()[0], console.CopyBuffer());
    EXPECT_TRUE(console.IsSelected(0));
    EXPECT_FALSE(console.IsSelected(1));

    // With false the answers go from every line, selected or not, and the padding before the arrow
    // goes too.
    ASSERT_TRUE(console.ClearAnswers(false));
    EXPECT_EQ(console.Lines(), (std::vector<std::string>{"B", "A", "B", "C"}));

    EXPECT_FALSE(console.MoveFocusedUp()) << "the first line";
    ASSERT_TRUE(console.MoveFocusedDown());
    EXPECT_EQ(console.Lines(), (std::vector<std::string>{"A", "B", "B", "C"}));
    // A move swaps two lines but leaves the focus at its index, so it does not follow the moved
    // line. The same holds for the move up below, after which ChangeFocused changes index 3.
    EXPECT_EQ(console.Focus(), 0);
    ASSERT_TRUE(console.SetFocus(3));
    EXPECT_FALSE(console.MoveFocusedDown()) << "the last line";
    ASSERT_TRUE(console.MoveFocusedUp());
    EXPECT_EQ(console.Lines(), (std::vector<std::string>{"A", "B", "C", "B"}));

    ASSERT_TRUE(console.ChangeFocused("D"));
    EXPECT_EQ(console.Lines()[3], "D");
    EXPECT_FALSE(console.ChangeFocused(std::string(4096, 'x')));
    EXPECT_EQ(console.Lines()[3], "D");

    ASSERT_TRUE(console.SetSelection({1, 3}));
    ASSERT_TRUE(console.DeleteSelected());
    EXPECT_EQ(console.Lines(), (std::vector<std::string>{"A", "C"}));
    // The focus was at 3, which no longer exists with two lines left, so it ends on the last one.
    EXPECT_EQ(console.Focus(), 1);
    EXPECT_FALSE(console.SetSelection({2})) << "no such line";

    ASSERT_TRUE(console.Clear());
    EXPECT_TRUE(console.Lines().empty());
    EXPECT_EQ(console.Focus(), -1);
}

TEST_F(CommandConsoleTest, AnswersOfSelectedLinesOnly) {
    // In the last two lines the arrow starts at the second character, so neither holds an answer.
    // " ->z" only loses its leading blank.
    Lines({Pad("A", 30) + " -> 0 1", Pad("B", 30) + " -> 0 2", "x->y", " ->z"});
    ASSERT_TRUE(console.SetSelection({1, 2, 3}));
    ASSERT_TRUE(console.ClearAnswers(true));
    // "->" counts only from the third character on.
    EXPECT_EQ(console.Lines(), (std::vector<std::string>{Pad("A", 30) + " -> 0 1", "B", "x->y", "->z"}));
}

TEST_F(CommandConsoleTest, ListFiles) {
    Lines({"MANZ ;count", "", "; comment", Pad("APSIZE", 30) + " -> 0 750"});
    // Every line is written with CR and LF, the empty one too, so loading the file again gives the
    // same list.
    const std::string saved = console.Save();
    EXPECT_EQ(saved, "MANZ ;count\r\n\r\n; comment\r\n" + Pad("APSIZE", 30) + " -> 0 750\r\n");
    const std::vector<std::string> before = console.Lines();
    ASSERT_TRUE(console.Load(saved));
    EXPECT_EQ(console.Lines(), before);

    struct Case {
        std::string file;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\tb\r\nc\r\ntail", {"a b", "c"}},                                        // tabs, text after the end
        {"a\nb\n", {"a", "b"}},                                                     // line feeds alone
        {std::string(199, 'x') + "\r\nnext\r\n", {std::string(199, 'x'), "next"}},  // the longest line
        {"ok\r\n" + std::string(200, 'x') + "\r\nnext\r\n", {"ok"}},                // too long: loading ends
        {"a\rXb\r\n", {"a", "b"}},                                                  // the byte after CR is skipped
        {"", {}},
    };
    for (const Case& c : cases) {
        // Every case has to load, even the one with a line that is too long: Load then returns
        // true and keeps the lines before it.
        ASSERT_TRUE(console.Load(c.file));
        EXPECT_EQ(console.Lines(), c.lines) << c.file;
    }
    ASSERT_TRUE(console.Load("keep\r\n"));
    // One byte above the limit refuses the whole file and leaves the old list in place.
    EXPECT_FALSE(console.Load(std::string(CommandConsole::kMaxListFile + 1, 'a')));
    EXPECT_EQ(console.Lines(), std::vector<std::string>{"keep"});
}

}  // namespace
