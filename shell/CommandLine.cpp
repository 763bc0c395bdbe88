/*
 * Turns the program's arguments into a CommandLine record and holds the help text.
 * ParseCommandLine goes through the arguments once, from left to right; an option with a value
 * takes the next argument, and the Parse helpers return nothing when a value does not fit. The
 * first problem ends the loop with a message in result.error, so a caller has to look at error
 * before it uses line. A last check, which needs the whole line, refuses options that act on a
 * headless run when --headless was not given.
 */
#include "shell/CommandLine.hpp"

#include <cctype>
#include <charconv>

namespace shell {
namespace {

// Compares both texts to their ends: "DEBUG" matches "debug", but "debugger" does not, since the
// loop stops at 5 with characters left. The casts matter because tolower is undefined for most
// negative values.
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
    // from_chars stops at the first character that is no digit, so the end test refuses "80x"; an
    // empty text, a sign or a number too large for unsigned sets ec. 0 is accepted here.
    if (ec != std::errc() || end != text.data() + text.size() || value > 65535) return std::nullopt;
    return value;
}

std::optional<unsigned> ParseSeconds(const std::string& text) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Unlike a port, 0 is refused; 86400 is one day.
    if (ec != std::errc() || end != text.data() + text.size() || value == 0 || value > 86400) return std::nullopt;
    return value;
}

// "N=POS" with N 1 to 20 and POS -100 to 1100.
std::optional<SliderSetting> ParseSlider(const std::string& text) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) return std::nullopt;
    SliderSetting slider;
    const char* first = text.data();
    const char* middle = first + equals;
    const char* last = first + text.size();
    // For "3=-50" the first part ends at the equals sign and the second begins behind it, giving 3
    // and -50. Both must be used up completely, so "3=5=6" fails at the second "=" and "3=" for
    // its empty position.
    auto [inputEnd, inputError] = std::from_chars(first, middle, slider.input);
    if (inputError != std::errc() || inputEnd != middle || slider.input < 1 || slider.input > 20) return std::nullopt;
    auto [positionEnd, positionError] = std::from_chars(middle + 1, last, slider.position);
    if (positionError != std::errc() || positionEnd != last || slider.position < -100 || slider.position > 1100)
        return std::nullopt;
    return slider;
}

// "NAME[:N]=VALUE": NAME of capitals, digits and '_', N from 1 to 65536.
std::optional<SetupSetting> ParseSetup(const std::string& text) {
    // The first "=" divides the text, so a value may hold more of them, or ":", and may be empty.
    // "GRP_STD:1=11" gives the name GRP_STD, number 1 and value 11.
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) return std::nullopt;
    SetupSetting setting;
    std::string key = text.substr(0, equals);
    setting.value = text.substr(equals + 1);
    if (const std::size_t colon = key.find(':'); colon != std::string::npos) {
        const char* first = key.data() + colon + 1;
        const char* last = key.data() + key.size();
        auto [end, ec] = std::from_chars(first, last, setting.number);
        if (ec != std::errc() || end != last || setting.number < 1 || setting.number > 65536) return std::nullopt;
        // The suffix is cut after the number is read, since first and last point into key. Without
        // a colon, number keeps the default of SetupSetting.
        key.resize(colon);
    }
    // Catches "=5" and ":2=5", which the character loop below would let through, having nothing to
    // check.
    if (key.empty()) return std::nullopt;
    for (char c : key) {
        if (!std::isupper(static_cast<unsigned char>(c)) && !std::isdigit(static_cast<unsigned char>(c)) && c != '_')
            return std::nullopt;
    }
    setting.name = key;
    return setting;
}

}  // namespace

ParseResult ParseCommandLine(const std::vector<std::string>& args) {
    ParseResult result;
    CommandLine& line = result.line;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The recorder shell looks at every argument, the program path too.
        if (EqualsNoCase(arg, "debug")) {
            // A value already taken by an option is not seen here: "--workdir debug" names a
            // folder.
            line.debug = true;
            continue;
        }
        // Without this skip the program path would be reported as an unknown argument.
        if (i == 0) continue;
        // Moves i on to the value, so the loop's own step then passes it. The value is taken
        // whatever it looks like, even another option's name. On failure the error is already set
        // and the caller just returns result.
        auto takeValue = [&](const char* option) -> std::optional<std::string> {
            if (i + 1 >= args.size()) {
                result.error = std::string(option) + " needs a value";
                return std::nullopt;
            }
            return args[++i];
        };
        if (arg == "--help" || arg == "-h") {
            // Parsing goes on after --help and --version, so a later wrong argument still gives an
            // error.
            line.showHelp = true;
        } else if (arg == "--version") {
            line.showVersion = true;
        } else if (arg == "--test-scene") {
            line.testScene = true;
        } else if (arg == "--test-scene=text" || arg == "--test-scene=dialog") {
            line.testScene = true;
            // Keeps "text" or "dialog"; the plain --test-scene leaves the kind as it was.
            line.testSceneKind = arg.substr(std::string("--test-scene=").size());
        } else if (arg == "--test-probe") {
            line.testProbe = true;
        } else if (arg == "--headless") {
            line.headless = true;
        } else if (arg == "--workdir") {
            auto value = takeValue("--workdir");
            if (!value) return result;
            // An empty argument passes takeValue, so it is caught here; whether the folder exists
            // is not checked.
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
            // When the option is given twice, the last port wins; --slider and --setup collect
            // their values in order.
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
        } else if (arg == "--slider") {
            auto value = takeValue("--slider");
            if (!value) return result;
            auto slider = ParseSlider(*value);
            if (!slider) {
                result.error =
                    "--slider needs N=POS with N from 1 to 20 and POS from -100 to 1100, not \"" + *value + "\"";
                return result;
            }
            line.sliders.push_back(*slider);
        } else if (arg == "--print-records") {
            line.printRecords = true;
        } else if (arg == "--setup") {
            auto value = takeValue("--setup");
            if (!value) return result;
            auto setting = ParseSetup(*value);
            if (!setting) {
                result.error =
                    "--setup needs NAME[:N]=VALUE (a setup parameter, its instance from 1), not \"" + *value + "\"";
                return result;
            }
            line.setup.push_back(std::move(*setting));
        } else {
            result.error = "unknown argument \"" + arg + "\"";
            return result;
        }
    }
    // These act on the headless run only; silently ignoring them would leave
    // a front-panel run going where the user asked it to end.
    if (!line.headless && !line.showHelp && !line.showVersion) {
        // One option is named, the first in this order: "--run-for 5 --print-records" without
        // --headless reports --run-for. An earlier error has already returned, so none is
        // overwritten.
        const char* headlessOnly = line.runForSeconds      ? "--run-for"
                                   : !line.sliders.empty() ? "--slider"
                                   : line.printRecords     ? "--print-records"
                                                           : nullptr;
        if (headlessOnly) result.error = std::string(headlessOnly) + " works only with --headless";
    }
    return result;
}

std::string UsageText(const std::string& programName) {
    // The ranges here are plain text, separate from the checks in the Parse helpers and the error
    // messages, so a changed limit must be changed in all of them.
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
           "  --test-scene       tests: the device screen shows a test scene that prints its\n"
           "                     input (a file \"dump-screen\" writes \"screen.bmp\");\n"
           "                     --test-scene=text shows an edit field and an edit box,\n"
           "                     --test-scene=dialog a modal dialog with a list and buttons\n"
           "  --test-probe       tests: print what the firmware's I/O cards read and the\n"
           "                     relay lamps it switches; act on the files \"io-command\"\n"
           "                     and \"memory-compacted\"\n"
           "  --run-for S        with --headless: end after S seconds of firmware time; fails\n"
           "                     when the firmware has not started by then\n"
           "  (test hook)        with --headless: a file \"setup-changed\" created in the\n"
           "                     working folder sends the firmware a changed setup\n"
           "  --slider N=POS     with --headless: input slider N (1-20) at POS, from -100 to\n"
           "                     1100 (1000 is 0 % of the input's range, 0 is 100 %);\n"
           "                     may be given for several sliders\n"
           "  --print-records    with --headless: print every group record the measurement\n"
           "                     hands over for storage (\"record:\" lines)\n"
           "  --setup NAME[:N]=VALUE\n"
           "                     before the firmware's first start, setup parameter NAME of\n"
           "                     instance N (from 1: channel, group, limit ...; default 1)\n"
           "                     is VALUE: a number, a text (in UTF-8), or for a list\n"
           "                     parameter the value its entry stores (not the entry's\n"
           "                     position); e.g.\n"
           "                     --setup A_SIGNAL:1=1 --setup GRPBLUE:1=1 --setup GRP_S1MD:1=1\n"
           "                     --setup GRP_STD:1=11\n"
           "  debug              developer mode (test functions, screen-saver lamp)\n";
}

}  // namespace shell
