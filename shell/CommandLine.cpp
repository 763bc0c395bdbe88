#include "shell/CommandLine.hpp"

#include <cctype>
#include <charconv>

namespace shell {
namespace {

bool EqualsNoCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return i == a.size() && b[i] == '\0';
}

std::optional<unsigned> ParsePort(const std::string& text) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value > 65535) return std::nullopt;
    return value;
}

std::optional<unsigned> ParseSeconds(const std::string& text) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value == 0 || value > 86400) return std::nullopt;
    return value;
}

}  // namespace

ParseResult ParseCommandLine(const std::vector<std::string>& args) {
    ParseResult result;
    CommandLine& line = result.line;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The recorder shell looks at every argument, the program path too.
        if (EqualsNoCase(arg, "debug")) {
            line.debug = true;
            continue;
        }
        if (i == 0) continue;
        auto takeValue = [&](const char* option) -> std::optional<std::string> {
            if (i + 1 >= args.size()) {
                result.error = std::string(option) + " needs a value";
                return std::nullopt;
            }
            return args[++i];
        };
        if (arg == "--help" || arg == "-h") {
            line.showHelp = true;
        } else if (arg == "--version") {
            line.showVersion = true;
        } else if (arg == "--stand-in-io") {
            line.standInIo = true;
        } else if (arg == "--headless") {
            line.headless = true;
        } else if (arg == "--workdir") {
            auto value = takeValue("--workdir");
            if (!value) return result;
            if (value->empty()) {
                result.error = "--workdir needs a folder";
                return result;
            }
            line.workDir = *value;
        } else if (arg == "--panel-port") {
            auto value = takeValue("--panel-port");
            if (!value) return result;
            auto port = ParsePort(*value);
            if (!port) {
                result.error = "--panel-port needs a number from 0 to 65535, not \"" + *value + "\"";
                return result;
            }
            line.panelPort = *port;
        } else if (arg == "--run-for") {
            auto value = takeValue("--run-for");
            if (!value) return result;
            auto seconds = ParseSeconds(*value);
            if (!seconds) {
                result.error = "--run-for needs a number of seconds from 1 to 86400, not \"" + *value + "\"";
                return result;
            }
            line.runForSeconds = *seconds;
        } else {
            result.error = "unknown argument \"" + arg + "\"";
            return result;
        }
    }
    return result;
}

std::string UsageText(const std::string& programName) {
    return "Usage: " + programName +
           " [options] [debug]\n"
           "Simulates the Varentide M paperless recorder.\n\n"
           "  --help             show this text and exit\n"
           "  --version          show the version and exit\n"
           "  --workdir DIR      run in DIR (it must exist); the device's files live there\n"
           "  --headless         run the firmware without the front panel; its logs go to\n"
           "                     standard output\n"
           "  --panel-port N     port of the front-panel page on 127.0.0.1 (0: no page;\n"
           "                     default 18000 or \"Panel\"/\"Port\" in VarentideM.ini)\n"
           "  --stand-in-io      tests: a stand-in plays the I/O cards (no firmware yet)\n"
           "  --run-for S        with --headless: end after S seconds of firmware time; fails\n"
           "                     when the firmware has not started by then\n"
           "  (test hook)        with --headless: a file \"setup-changed\" created in the\n"
           "                     working folder sends the firmware a changed setup\n"
           "  debug              developer mode (test functions, screen-saver lamp)\n";
}

}  // namespace shell
