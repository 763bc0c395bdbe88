#pragma once
// The simulator's command line: a few options of our own plus the recorder
// shell's own argument "debug".

#include <optional>
#include <string>
#include <vector>

namespace shell {

struct CommandLine {
    bool showHelp = false;
    bool showVersion = false;
    bool headless = false;
    bool debug = false;            // "debug" in any case at any position, argv[0] included
    bool testScene = false;        // tests: the device screen shows the test scene
    bool testProbe = false;        // tests: print the firmware's I/O readings, take trigger files
    std::optional<std::string> workDir;
    std::optional<unsigned> panelPort;  // 0: no front-panel server
    std::optional<unsigned> runForSeconds;  // --run-for: framework seconds until a headless run ends
};

struct ParseResult {
    CommandLine line;
    std::string error;             // empty when the line was understood
    bool ok() const { return error.empty(); }
};

// Parses argv as given to main (argv[0] is the program path).
ParseResult ParseCommandLine(const std::vector<std::string>& args);

std::string UsageText(const std::string& programName);

}  // namespace shell
