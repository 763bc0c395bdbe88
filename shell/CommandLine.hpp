#pragma once
// The simulator's command line: a few options of our own plus the recorder
// shell's own argument "debug".

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace shell {

// --slider N=POS: input slider N (1 to 20) at position POS (-100 to 1100;
// 1000 is 0 % of the input's range, 0 is 100 %).
struct SliderSetting {
    unsigned input = 1;
    std::int32_t position = 1000;
    friend bool operator==(const SliderSetting&, const SliderSetting&) = default;
};

// --setup NAME[:N]=VALUE: setup parameter NAME of instance N (counting from
// 1: analog channel 1, group 1, ...; 1 when left out) set to VALUE, a number
// (for a list parameter the value its entry stores, not the entry's position)
// or a text.
struct SetupSetting {
    std::string name;
    unsigned number = 1;
    std::string value;
    friend bool operator==(const SetupSetting&, const SetupSetting&) = default;
};

struct CommandLine {
    bool showHelp = false;
    bool showVersion = false;
    bool headless = false;
    bool debug = false;         // "debug" in any case at any position, argv[0] included
    bool testScene = false;     // tests: the device screen shows the test scene
    std::string testSceneKind;  // tests: "" the input scene, "text" or "dialog"
    bool testProbe = false;     // tests: print the firmware's I/O readings, take trigger files
    std::optional<std::string> workDir;
    std::optional<unsigned> panelPort;      // 0: no front-panel server
    std::optional<unsigned> runForSeconds;  // --run-for: framework seconds until a headless run ends
    std::vector<SliderSetting> sliders;     // --slider, in the given order (a later one wins)
    bool printRecords = false;              // --print-records: headless, print the handed-over group records
    std::vector<SetupSetting> setup;        // --setup, applied in the given order
};

struct ParseResult {
    CommandLine line;
    std::string error;  // empty when the line was understood
    bool ok() const { return error.empty(); }
};

// Parses argv as given to main (argv[0] is the program path).
ParseResult ParseCommandLine(const std::vector<std::string>& args);

std::string UsageText(const std::string& programName);

}  // namespace shell
