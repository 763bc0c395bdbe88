// The console page of the test-functions window: the page's commands on the
// console model, an interpreter that answers from a table and records what
// it was sent, and the shell queue as a list of tasks the test runs itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>

#include "TestFktsPageFixture.hpp"
#include "platform/Log.hpp"
#include "platform/LogThrottle.hpp"
#include "platform/web/PanelProtocol.hpp"
#include "shell/MainForm.hpp"
#include "shell/TestFkts.hpp"

using shell::PageCommand;
using shell::Tdlg_TestFkts;

namespace {

// Compared as a whole text below, so a change of even one character here or in the window's own
// message fails the refusal checks.
constexpr const char* kRunningMessage = "Die Befehlsliste läuft noch; bitte warten, bis sie fertig ist.";

class TestFktsConsoleTest : public TestFktsPageFixture {
protected:
    TestFktsConsoleTest() {
        // The sink captures this fixture, so the destructor has to put the previous one back;
        // until then the logged lines collect in log, one per row.
        previousSink = platform::SetLogSink([this](std::string_view line) { log += std::string(line) + "\n"; });
        platform::FaultLog().Reset();
        Open(2);
        // The window reads firmware through this callback instead of taking a copy, so a test can
        // flip the flag halfway. The other two callbacks record a request and answer it from the
        // table, and park a task without running it.
        window->SetConsoleLink({[this] { return firmware; },
                                [this](const std::string& request) {
                                    sent.push_back(request);
                                    // A request that is not in the table is still recorded and
                                    // gets "9", which the list shows as ERROR_NOT_AVAILABLE.
                                    auto found = answers.find(request);
                                    return found != answers.end() ? found->second : std::string("9");
                                },
                                [this](std::function<void()> task) { tasks.push_back(std::move(task)); }});
    }
    // The window goes first because its callbacks use the fields of this fixture. The sink is
    // restored after that, so whatever the window logs while it closes still finds log alive.
    ~TestFktsConsoleTest() override {
        window.reset();
        platform::SetLogSink(previousSink);
    }

    bool Upload(const std::string& bytes) {
        return window->OnPageCommand(
            PageCommand{"upload", "btn_Load", static_cast<std::int64_t>(bytes.size()), {}, bytes});
    }
    // Setting the text only fills the edit; the click on the same control is what submits it.
    // Tests that need an unsent text call Text alone.
    void Type(const std::string& command) {
        Text("ed_Seriell", command);
        Click("ed_Seriell");
    }
    std::string Prop(const std::string& control, const std::string& prop) { return TextOf(control, prop); }
    std::int64_t Focus() { return window->Model().GetInt("lst_Seriell", "focus", -2); }
    // The list as a page puts it together: "count" lines from the parts
    // "items@FIRST" (lines joined by line feeds).
    std::vector<std::string> Items() {
        const auto count = static_cast<std::size_t>(window->Model().GetInt("lst_Seriell", "count"));
        std::vector<std::string> lines(count);
        for (const platform::Control& control : window->Controls()) {
            if (control.name != "lst_Seriell") continue;
            for (const auto& [key, value] : control.props) {
                if (key.rfind("items@", 0) != 0) continue;
                std::size_t line = std::stoul(key.substr(6));
                const std::string& items = std::get<std::string>(value);
                // The bound on line also skips parts that lie beyond a list that has become
                // shorter. With count 1, "items@9984" does not enter the loop and writes nothing
                // out of range.
                for (std::size_t at = 0; line < count; ++line) {
                    const std::size_t end = items.find('\n', at);
                    // For the last line of a part end is npos; the length is then larger than what
                    // is left, and substr takes the remainder. The test for npos has to come
                    // before at moves on.
                    lines[line] = items.substr(at, end - at);
                    if (end == std::string::npos) break;
                    at = end + 1;
                }
            }
        }
        return lines;
    }
    // An empty text stands for "no message", so a comparison fails cleanly instead of reading the
    // back of an empty list.
    std::string LastMessage() { return shown.empty() ? "" : shown.back().text; }
    // Runs until the queue is empty, including tasks that are added by the tasks themselves: a run
    // queues its next line only while the current one is worked off. Taking the task off first
    // leaves only waiting ones in the queue.
    void RunTasks() {
        while (!tasks.empty()) {
            auto task = std::move(tasks.front());
            tasks.pop_front();
            task();
        }
    }

    std::string log;
    platform::LogSink previousSink;
    bool firmware = true;
    // The literal for TEMP is split after \xB0 because a hex escape takes in all hex digits that
    // follow, and the C would become part of it.
    std::map<std::string, std::string> answers{{"MANZ", "7"},
                                               {"OKAY", "0"},
                                               {"TEMP",
                                                "1\xB0"
                                                "C"}};
    std::vector<std::string> sent;
    std::deque<std::function<void()>> tasks;
};

// The command is padded to 30 characters before the arrow: 4 + 26 for MANZ, 3 + 27 for XYZ. The
// umlaut case has 2 + 28, so the width counts characters, not UTF-8 bytes. The list line cuts the
// text after the answer's digit to 200 characters, while the label shows the whole answer.
TEST_F(TestFktsConsoleTest, TypedCommandsAppendTheirLineAndShowTheRawAnswerInEightBitText) {
    const std::string longAnswer = "1" + std::string(300, 'x');
    answers["LONG"] = longAnswer;
    struct Case {
        std::string typed;    // as the page sends it (UTF-8)
        std::string request;  // the bytes the interpreter gets
        std::string line;     // the list line, in UTF-8
        std::string label;    // lbl_Seriell, in UTF-8
    } cases[] = {
        {"MANZ", "MANZ", "MANZ" + std::string(26, ' ') + " -> 7 ERROR_PARAMETER", "7"},
        {"XYZ", "XYZ", "XYZ" + std::string(27, ' ') + " -> 9 ERROR_NOT_AVAILABLE", "9"},
        {"TEMP", "TEMP",
         "TEMP" + std::string(26, ' ') +
             " -> 1 \xC2\xB0"
             "C",
         "1\xC2\xB0"
         "C"},
        {"M\xC3\xA4", "M\xE4", "M\xC3\xA4" + std::string(28, ' ') + " -> 9 ERROR_NOT_AVAILABLE", "9"},
        {"LONG", "LONG", "LONG" + std::string(26, ' ') + " -> 1 " + std::string(200, 'x'), longAnswer},
    };
    for (const Case& c : cases) {
        Type(c.typed);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back(), c.request) << c.typed;
        EXPECT_EQ(Items().back(), c.line) << c.typed;
        EXPECT_EQ(Prop("lbl_Seriell", "caption"), c.label) << c.typed;
        EXPECT_EQ(Prop("ed_Seriell", "text"), c.typed) << "the edit keeps its text";
    }
    EXPECT_EQ(Items().size(), std::size(cases));
    EXPECT_TRUE(shown.empty());
}

TEST_F(TestFktsConsoleTest, BadTypedOrChangedLinesAreRefusedWithAMessageAndNothingIsSent) {
    // One focused line is needed so that mi_Aendern has something to change; the same bad texts
    // are then tried as a typed command and as a changed line.
    Upload("MANZ\r\n");
    Text("lst_Seriell", "0;0");
    // The cases sit just past the limits: 4096 is one character over the longest command, and
    // U+0100 is the first code point that does not fit into one byte. A line feed would split one
    // list line into two.
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {std::string(4096, 'A'), "länger als 4095"},
        {"M\xC4\x80", "außerhalb von U+0001"},  // U+0100
        {"A\nB", "Zeilenumbruch"},
    };
    for (const Case& c : cases) {
        shown.clear();
        Type(c.text);
        ASSERT_EQ(shown.size(), 1u) << c.text.substr(0, 10);
        EXPECT_NE(shown.back().text.find(c.message), std::string::npos) << shown.back().text;
        shown.clear();
        Text("mi_Aendern", c.text);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown.back().text.find(c.message), std::string::npos);
    }
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(Items(), std::vector<std::string>{"MANZ"});
    // The longest command goes through.
    Type(std::string(4095, 'A'));
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(TestFktsConsoleTest, WithoutTheFirmwareOrWithTheWindowHiddenNothingRuns) {
    firmware = false;
    Upload("MANZ\r\n");
    Text("lst_Seriell", "0;0");
    for (const char* button :
         {"ed_Seriell", "lst_Seriell", "mi_Einzelschritt", "mi_Selektionstarten", "mi_Allesstarten"}) {
        Type("MANZ");
        Click(button);
    }
    RunTasks();
    EXPECT_TRUE(sent.empty());
    // The typed commands left no line behind either: without the firmware the list is as it was
    // uploaded.
    EXPECT_EQ(Items(), std::vector<std::string>{"MANZ"});

    firmware = true;
    // The firmware is back, so the hidden window is now the only reason for refusing. The clicks
    // return false here, and the log names the reason.
    window->btn_CancelClick();
    EXPECT_FALSE(Click("mi_Allesstarten"));
    EXPECT_FALSE(Click("ed_Seriell"));
    RunTasks();
    EXPECT_TRUE(sent.empty());
    EXPECT_NE(log.find("the window is hidden"), std::string::npos);
}

TEST_F(TestFktsConsoleTest, RunsGoOneLinePerQueuedTaskAndRefuseEditsAndRunsMeanwhile) {
    Upload("MANZ ; count\r\n; comment\r\nOKAY\r\nMANZ\r\n");
    // The focus is put on the last line to show that mi_Allesstarten starts at the first line
    // regardless.
    Text("lst_Seriell", "3;3");
    ASSERT_TRUE(Click("mi_Allesstarten"));
    // Nothing ran yet: the lines wait on the queue, one task at a time.
    EXPECT_TRUE(sent.empty());
    // Four lines are to be run, but only one task waits. This is what lets page commands in
    // between two lines.
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_TRUE(window->Model().GetBool("lst_Seriell", "running"));

    auto runOne = [this] {
        auto task = std::move(tasks.front());
        tasks.pop_front();
        task();
    };
    runOne();
    EXPECT_EQ(sent, std::vector<std::string>{"MANZ"});
    // Between two lines the page is served; edits, runs and typed commands are refused.
    for (const char* action : {"mi_Loeschen", "mi_Einfuegen", "mi_Allesstarten", "mi_Selektionstarten",
                               "mi_Einzelschritt", "btn_Clear", "ed_Seriell"}) {
        // Cleared for each action, so that the message checked below belongs to this action and
        // not to the one before.
        shown.clear();
        Text("ed_Seriell", "OKAY");
        EXPECT_TRUE(Click(action)) << action;
        EXPECT_EQ(LastMessage(), kRunningMessage) << action;
    }
    shown.clear();
    EXPECT_TRUE(Text("mi_Aendern", "NEW"));
    EXPECT_EQ(LastMessage(), kRunningMessage);
    EXPECT_TRUE(Upload("X\r\n"));
    EXPECT_EQ(LastMessage(), kRunningMessage);
    // A new focus or selection is refused by the return value alone, while the edits above return
    // true and show the message.
    EXPECT_FALSE(Text("lst_Seriell", "0;0"));
    // Still only the run's own next line is queued; the refused starts added no task.
    EXPECT_EQ(tasks.size(), 1u);

    RunTasks();
    EXPECT_EQ(sent, (std::vector<std::string>{"MANZ", "OKAY", "MANZ"}));
    // The first line loses its comment and is padded to 22 characters instead of 30, which is 8
    // fewer, as many as " ; count" has. The pure comment line stays unchanged and was not sent.
    EXPECT_EQ(Items(), (std::vector<std::string>{"MANZ" + std::string(18, ' ') + " -> 7 ERROR_PARAMETER", "; comment",
                                                 "OKAY" + std::string(26, ' ') + " -> 0 OK",
                                                 "MANZ" + std::string(26, ' ') + " -> 7 ERROR_PARAMETER"}));
    EXPECT_FALSE(window->Model().GetBool("lst_Seriell", "running"));
    EXPECT_EQ(Focus(), 0) << "after the last line, the first";
    // The run leaves all four lines selected, which is why the mi_Loeschen below empties the list.
    EXPECT_EQ(Prop("lst_Seriell", "selection"), "0-3");
    // Idle again: edits go through.
    shown.clear();
    Click("mi_Loeschen");
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(Items().empty());
}

TEST_F(TestFktsConsoleTest, ListStateFromThePageIsCheckedAndEditsFollowTheMenu) {
    Upload("A\r\nB\r\nC\r\n");
    // The state is "FOCUS;RANGES". With three lines the valid numbers end at 2, so "3;" and
    // "0;0-3" reach too far; the others have a focus below the range or not a number, a reversed,
    // empty or three-part range, or no semicolon.
    struct Bad {
        const char* state;
    } bad[] = {{"3;"}, {"-2;"}, {"x;0"}, {"0;1-0"}, {"0;0-3"}, {"0;0,,1"}, {"0"}, {"0;0-1-2"}};
    for (const Bad& b : bad) EXPECT_FALSE(Text("lst_Seriell", b.state)) << b.state;
    ASSERT_TRUE(Text("lst_Seriell", "1;0-1,2"));
    EXPECT_EQ(Focus(), 1);
    // The ranges come back in their shortest form: 0-1 and 2 touch and become 0-2.
    EXPECT_EQ(Prop("lst_Seriell", "selection"), "0-2");

    // Copy the focused line and paste it before the focused line.
    Text("lst_Seriell", "2;2");
    Click("mi_Kopieren");
    Text("lst_Seriell", "0;0");
    Click("mi_Einfuegen");
    EXPECT_EQ(Items(), (std::vector<std::string>{"C", "A", "B", "C"}));
    // Ändern, then moves at both ends, then delete a selection.
    Text("lst_Seriell", "1;1");
    Text("mi_Aendern", "M\xC3\xA4");
    // The console keeps the line in 8-bit text, one byte for the umlaut, while Items gives the
    // UTF-8 form the page sees.
    EXPECT_EQ(window->Console().Lines()[1], "M\xE4");
    Text("lst_Seriell", "0;0");
    Click("mi_Einsnachoben");
    Text("lst_Seriell", "3;3");
    Click("mi_Einsnachunten");
    Click("mi_Einsnachoben");
    EXPECT_EQ(Items(), (std::vector<std::string>{"C", "M\xC3\xA4", "C", "B"}));
    Text("lst_Seriell", "1;1,3");
    Click("mi_Loeschen");
    EXPECT_EQ(Items(), (std::vector<std::string>{"C", "C"}));
    EXPECT_TRUE(shown.empty());
}

TEST_F(TestFktsConsoleTest, SaveOffersTheListsBytesAndLoadRefusesFilesOverOneMebibyte) {
    Upload("MANZ\r\n;\xE4\r\n");
    ASSERT_TRUE(Click("btn_Save"));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, "download");
    EXPECT_EQ(shown[0].text, Tdlg_TestFkts::kListFileName);
    // The page fetches the list's bytes from the path it is given, whose
    // token nothing else knows; the next save replaces them.
    ASSERT_EQ(shown[0].choices.size(), 1u);
    const std::string path = shown[0].choices[0];
    ASSERT_TRUE(path.starts_with(Tdlg_TestFkts::kListPath)) << path;
    const std::string token = path.substr(Tdlg_TestFkts::kListPath.size());
    EXPECT_EQ(token.size(), 32u);
    ASSERT_NE(window->SavedList(token), nullptr);
    EXPECT_EQ(*window->SavedList(token), "MANZ\r\n;\xE4\r\n");
    EXPECT_EQ(window->SavedList(""), nullptr);
    EXPECT_EQ(window->SavedList(token.substr(1)), nullptr);
    // The second save is made from an empty list, so its bytes differ from the first. An empty
    // saved list is still found under its token, as zero bytes and not as nullptr.
    Click("btn_Clear");
    ASSERT_TRUE(Click("btn_Save"));
    ASSERT_EQ(shown.size(), 2u);
    const std::string next = shown[1].choices.at(0).substr(Tdlg_TestFkts::kListPath.size());
    EXPECT_NE(next, token);
    EXPECT_EQ(window->SavedList(token), nullptr);
    ASSERT_NE(window->SavedList(next), nullptr);
    EXPECT_EQ(*window->SavedList(next), "");
    // The list is filled again, so that the refused load below has something it could have
    // destroyed.
    Upload("MANZ\r\n;\xE4\r\n");

    shown.clear();
    // Over the limit the page sends only the size.
    EXPECT_TRUE(window->OnPageCommand(PageCommand{"upload", "btn_Load", 1024 * 1024 + 1, {}, std::nullopt}));
    EXPECT_EQ(LastMessage(), "Die Datei ist größer als 1 MiB; die Liste bleibt unverändert.");
    EXPECT_EQ(window->Console().Lines(), (std::vector<std::string>{"MANZ", ";\xE4"}));
    // An upload is accepted for btn_Load only; the same command with another control's name is
    // turned down.
    EXPECT_FALSE(window->OnPageCommand(PageCommand{"upload", "btn_Save", 3, {}, std::string("A\r\n")}));
}

// A run of a long list sends a page, per line, the part of the list that
// holds the line and the focus, not the whole list; a page that connects
// afterwards still gets every line.
TEST_F(TestFktsConsoleTest, RunsSendThePagesOnlyThePartOfTheListThatChanged) {
    std::string file;
    for (int i = 0; i < 10000; ++i) file += "OKAY\r\n";
    Upload(file);
    Text("lst_Seriell", "0;0");
    // This local hides the fixture's sent. It holds what the page already has; the first diff
    // fills it and its result is dropped, so the later diffs contain only what changed since the
    // one before.
    platform::web::PanelState sent;
    platform::web::DiffPanelState(platform::web::BuildPanelState(window->Controls()), sent);
    ASSERT_TRUE(Click("mi_Allesstarten"));
    std::size_t largest = 0;
    std::size_t lines = 0;
    while (!tasks.empty()) {
        auto task = std::move(tasks.front());
        tasks.pop_front();
        task();
        // What a page is sent for every 500 lines (the last line also sends
        // the selection and the end of the run).
        if (++lines % 500 != 0 || tasks.empty()) continue;
        const nlohmann::json update =
            platform::web::DiffPanelState(platform::web::BuildPanelState(window->Controls()), sent);
        largest = std::max(largest, platform::web::Dump(update).size());
    }
    EXPECT_EQ(lines, 10000u);
    // A finished line is 38 characters plus an escaped line feed, about 40 bytes. 500 lines make
    // some 20,000 bytes and fit the limit; the whole list would need about 400,000.
    EXPECT_LT(largest, 32u * 1024) << "an update holds the parts of the list that changed, not the list";
    const std::vector<std::string> items = Items();
    ASSERT_EQ(items.size(), 10000u);
    for (const std::string& line : {items.front(), items[6789], items.back()})
        EXPECT_EQ(line, "OKAY" + std::string(26, ' ') + " -> 0 OK");
    // Shorter again: the parts beyond the list are emptied.
    Upload("MANZ\r\n");
    EXPECT_EQ(Items(), std::vector<std::string>{"MANZ"});
    // The part stays in the model with an empty text instead of vanishing: at() would throw if the
    // key were gone, and a page that holds the old lines is told by the changed value that they
    // are obsolete.
    for (const platform::Control& control : window->Controls()) {
        if (control.name == "lst_Seriell") {
            EXPECT_EQ(std::get<std::string>(control.props.at("items@9984")), "");
        }
    }
}

}  // namespace
