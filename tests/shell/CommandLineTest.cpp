#include "shell/CommandLine.hpp"

#include <gtest/gtest.h>

using shell::ParseCommandLine;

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
    EXPECT_FALSE(ParseCommandLine({"varentide-sim", "--workdir", "/tmp/debugx"}).line.debug);
}

TEST(CommandLine, OptionsWithValues) {
    auto result = ParseCommandLine({"sim", "--workdir", "/tmp/x", "--panel-port", "0", "--headless", "--run-for", "5"});
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.line.runForSeconds, 5u);
    EXPECT_EQ(result.line.workDir, "/tmp/x");
    EXPECT_EQ(result.line.panelPort, 0u);
    EXPECT_TRUE(result.line.headless);
}

TEST(CommandLine, BadInputGivesClearErrors) {
    struct Case {
        std::vector<std::string> args;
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
    };
    for (const auto& c : cases) {
        auto result = ParseCommandLine(c.args);
        EXPECT_FALSE(result.ok()) << c.args.back();
        EXPECT_NE(result.error.find(c.errorPart), std::string::npos) << result.error;
    }
}
