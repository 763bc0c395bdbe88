/*
 * Checks how ParseCommandLine turns an argument list, program path first, into settings or an
 * error text. Each test passes a whole list and reads the result: ok() tells whether it was
 * accepted, line holds the settings and error names the problem. The first tests cover accepted
 * forms and their defaults, and the last is a table of refused ones.
 */
#include <gtest/gtest.h>

#include "shell/CommandLine.hpp"

using shell::ParseCommandLine;

// The word must be a whole argument, in any case. The single-element list shows that even the
// program path counts.
TEST(CommandLine, DebugInAnyCaseAtAnyPositionIncludingProgramPath) {
    const std::vector<std::vector<std::string>> cases = {
        {"varentide-sim", "debug"},
        {"varentide-sim", "--headless", "DeBuG"},
        {"DEBUG"},
        {"varentide-sim", "DEBUG", "--headless"},
    };
    for (const auto& args : cases) {
        auto result = ParseCommandLine(args);
        ASSERT_TRUE(result.ok()) << result.error;
        EXPECT_TRUE(result.line.debug) << args.back();
    }
    EXPECT_FALSE(ParseCommandLine({"varentide-sim", "--headless"}).line.debug);
    // A value that merely contains the word does not switch debug on.
    EXPECT_FALSE(ParseCommandLine({"varentide-sim", "--workdir", "/tmp/debugx"}).line.debug);
}

TEST(CommandLine, OptionsWithValues) {
    auto result = ParseCommandLine({"sim", "--workdir", "/tmp/x", "--panel-port", "0", "--headless", "--run-for", "5"});
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.line.runForSeconds, 5u);
    EXPECT_EQ(result.line.workDir, "/tmp/x");
    // Port 0 is a valid value and not an error, as the range in the error text also says.
    EXPECT_EQ(result.line.panelPort, 0u);
    EXPECT_TRUE(result.line.headless);
}

TEST(CommandLine, TheTestSceneComesInTwoKinds) {
    auto plain = ParseCommandLine({"sim", "--test-scene"});
    EXPECT_TRUE(plain.line.testScene);
    EXPECT_EQ(plain.line.testSceneKind, "");
    auto text = ParseCommandLine({"sim", "--test-scene=text"});
    EXPECT_TRUE(text.line.testScene);
    EXPECT_EQ(text.line.testSceneKind, "text");
    EXPECT_EQ(ParseCommandLine({"sim", "--test-scene=dialog"}).line.testSceneKind, "dialog");
    // The kind is the text after "=", and only known kinds are accepted. The bare option leaves it
    // empty.
    EXPECT_FALSE(ParseCommandLine({"sim", "--test-scene=other"}).error.empty());
}

TEST(CommandLine, HeadlessSlidersAndRecords) {
    auto result = ParseCommandLine(
        {"sim", "--headless", "--slider", "1=500", "--slider", "20=-63", "--print-records", "--slider", "1=1100"});
    ASSERT_TRUE(result.ok()) << result.error;
    // Settings keep the order of the arguments and repeats are not merged: slider 1 stands first
    // with 500 and last with 1100.
    const std::vector<shell::SliderSetting> expected = {{1, 500}, {20, -63}, {1, 1100}};
    EXPECT_EQ(result.line.sliders, expected);
    EXPECT_TRUE(result.line.printRecords);
    EXPECT_FALSE(ParseCommandLine({"sim", "--headless"}).line.printRecords);
    // Whether --headless is present can be judged only after all arguments are read, since it may
    // come last.
    EXPECT_TRUE(ParseCommandLine({"sim", "--print-records", "--run-for", "2", "--headless"}).ok()) << "in any order";
    result =
        ParseCommandLine({"sim", "--setup", "A_SIGNAL:3=1", "--setup", "M_FORMEL=AI(1;1)*2", "--setup", "U_NAME="});
    ASSERT_TRUE(result.ok()) << result.error;
    // Without ":N" the index is 1. The value may be empty, as for U_NAME, but the "=" is required.
    const std::vector<shell::SetupSetting> setup = {
        {"A_SIGNAL", 3, "1"}, {"M_FORMEL", 1, "AI(1;1)*2"}, {"U_NAME", 1, ""}};
    EXPECT_EQ(result.line.setup, setup);
}

TEST(CommandLine, BadInputGivesClearErrors) {
    struct Case {
        std::vector<std::string> args;
        // Just a part of the message is compared, enough to tell which rule refused the input.
        const char* errorPart;
    } cases[] = {
        {{"sim", "--panel-port"}, "needs a value"},
        {{"sim", "--panel-port", "abc"}, "0 to 65535"},
        {{"sim", "--panel-port", "70000"}, "0 to 65535"},
        {{"sim", "--panel-port", "-1"}, "0 to 65535"},
        {{"sim", "--workdir"}, "needs a value"},
        {{"sim", "--workdir", ""}, "needs a folder"},
        {{"sim", "--frobnicate"}, "unknown argument"},
        {{"sim", "--run-for"}, "needs a value"},
        {{"sim", "--run-for", "0"}, "1 to 86400"},
        {{"sim", "--run-for", "2.5"}, "1 to 86400"},
        {{"sim", "--run-for", "99999999999"}, "1 to 86400"},
        {{"sim", "--slider"}, "needs a value"},
        {{"sim", "--slider", "3"}, "N=POS"},
        {{"sim", "--slider", "0=500"}, "N=POS"},
        {{"sim", "--slider", "21=500"}, "N=POS"},
        {{"sim", "--slider", "3=1101"}, "N=POS"},
        {{"sim", "--slider", "3=-101"}, "N=POS"},
        {{"sim", "--slider", "3=5x"}, "N=POS"},
        {{"sim", "--slider", "=5"}, "N=POS"},
        {{"sim", "--setup"}, "needs a value"},
        {{"sim", "--setup", "A_SIGNAL"}, "NAME[:N]=VALUE"},
        {{"sim", "--setup", "=1"}, "NAME[:N]=VALUE"},
        {{"sim", "--setup", "a_signal=1"}, "NAME[:N]=VALUE"},
        {{"sim", "--setup", "A_SIGNAL:0=1"}, "NAME[:N]=VALUE"},
        {{"sim", "--setup", "A_SIGNAL:x=1"}, "NAME[:N]=VALUE"},
        {{"sim", "--setup", "A_SIGNAL:65537=1"}, "NAME[:N]=VALUE"},
        {{"sim", "--run-for", "2"}, "--run-for works only with --headless"},
        {{"sim", "--panel-port", "0", "--slider", "1=500"}, "--slider works only with --headless"},
        {{"sim", "--print-records", "debug"}, "--print-records works only with --headless"},
    };
    // Several rows sit just outside a limit: sliders 0 and 21, positions -101 and 1101, index
    // 65537. The run time of 99999999999 does not fit in 32 bits either. The last three rows have
    // valid values and fail only because --headless is absent.
    for (const auto& c : cases) {
        auto result = ParseCommandLine(c.args);
        EXPECT_FALSE(result.ok()) << c.args.back();
        // Checking the text as well keeps a row from passing because of some other error.
        EXPECT_NE(result.error.find(c.errorPart), std::string::npos) << result.error;
    }
}
