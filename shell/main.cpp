// varentide-sim: the recorder simulator's entry.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "firmware/core/WorkingFolder.hpp"
#include "firmware/screens/GuiRoot.hpp"
#include "firmware/standins/StandInParts.hpp"
#include "gui-toolkit/win32/GuiWin32.hpp"
#include "platform/TerminationSignals.hpp"
#include "shell/CommandLine.hpp"
#include "shell/HeadlessRunner.hpp"
#include "shell/Program.hpp"
#include "shell/SetupSettings.hpp"
#include "shell/WorkingFolderLock.hpp"

int main(int argc, char** argv) {
    // Before any thread exists: SIGINT and SIGTERM reach only the shell's watcher.
    platform::BlockTerminationSignals();
    platform::IgnoreBrokenPipe();
    GuiWin32InstallShellHooks();  // the device GUI runs when the firmware asks for it

    std::vector<std::string> args(argv, argv + argc);
    const std::string program = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "varentide-sim";
    const shell::ParseResult parsed = shell::ParseCommandLine(args);
    if (!parsed.ok()) {
        std::fprintf(stderr, "%s: %s\n%s", program.c_str(), parsed.error.c_str(), shell::UsageText(program).c_str());
        return 2;
    }
    const shell::CommandLine& line = parsed.line;
    if (line.showHelp) {
        std::fputs(shell::UsageText(program).c_str(), stdout);
        return 0;
    }
    if (line.showVersion) {
        std::printf("varentide-sim %s\n", VT_VERSION);
        return 0;
    }
    std::string setupError;
    if (!shell::CheckSetupSettings(line.setup, setupError)) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), setupError.c_str());
        return 2;
    }
    if (line.workDir && chdir(line.workDir->c_str()) != 0) {
        std::fprintf(stderr, "%s: cannot use working folder \"%s\": %s\n", program.c_str(), line.workDir->c_str(),
                     std::strerror(errno));
        return 2;
    }

    // The folder is this program's until it ends, taken before any firmware
    // or framework runs: a second simulator here is refused with a clear line.
    shell::WorkingFolderLock folderLock;
    std::string lockError;
    if (!folderLock.Take(FindWorkingDirectory(), lockError)) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), lockError.c_str());
        return folderLock.InUse() ? shell::kExitFolderInUse : 2;
    }

    // The firmware's parts in this build; the front panel and the headless
    // mode run the same, except for the graphic manager: the device's own
    // needs the device GUI, which a headless run has not and which a test
    // scene takes for itself.
    standins::StandInParts parts;
    const bool deviceGui = !line.headless && !line.testScene;
    parts.SetDeviceGui(deviceGui);
    if (deviceGui) {
        // The toolkit hands the firmware its presentation manager once it runs.
        GuiWin32SetRootRegistration([](GuiPresentationManager* root) {
            if (root != nullptr)
                RegisterGuiRoot(root);
            else
                ClearGuiRoot();
        });
    }
    if (line.headless) {
        // The firmware without the front panel: the start order of the shell,
        // the logs on standard output, an orderly end on SIGINT/SIGTERM.
        std::printf("varentide-sim %s\nworking folder: %s\n", VT_VERSION, FindWorkingDirectory());
        std::fflush(stdout);
        shell::HeadlessOptions options;
        options.runForSeconds = line.runForSeconds;
        options.sliders = line.sliders;
        options.printRecords = line.printRecords;
        options.setup = line.setup;
        return shell::RunHeadless(options, parts, stdout, stderr);
    }
    const int result = shell::RunProgram(line, args, parts);
    if (deviceGui) GuiWin32SetRootRegistration({});
    return result;
}
