#include "shell/Program.hpp"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "firmware/core/WorkingFolder.hpp"
#include "gui-toolkit/win32/GuiWin32.hpp"
#include "platform/FrontPanel.hpp"
#include "platform/Log.hpp"
#include "platform/LogThrottle.hpp"
#include "platform/ModalBroker.hpp"
#include "platform/SettingsFile.hpp"
#include "platform/ShellQueue.hpp"
#include "platform/TerminationSignals.hpp"
#include "platform/web/PanelServer.hpp"
#include "shell/DeviceScreen.hpp"
#include "shell/GlobalStoredData.hpp"
#include "shell/MainForm.hpp"
#include "shell/PageFiles.hpp"
#include "shell/PanelBridge.hpp"
#include "shell/PanelFirmware.hpp"
#include "shell/TestProbe.hpp"
#include "shell/TestSceneStarter.hpp"
#include "shell/WorkingFolderLock.hpp"

namespace shell {
namespace {

constexpr std::uint16_t kDefaultPanelPort = 18000;

// "Panel"/"Port" of the settings file: the page's port, 0 for none. A value
// that is no port is named on stderr, as the service codes are, and the
// default is used.
std::uint16_t StoredPanelPort(const Settings& settings) {
    const std::optional<std::string> text = platform::SettingsFile(settings.IniPath()).ReadText("Panel", "Port");
    if (!text) return kDefaultPanelPort;
    const std::optional<std::int32_t> value = platform::SettingsFile::ParseInteger(*text);
    if (value && *value >= 0 && *value <= 65535) return static_cast<std::uint16_t>(*value);
    std::fprintf(stderr, "%s: [Panel] Port is not a port from 0 to 65535; the default %u is used\n",
                 settings.IniPath().filename().string().c_str(), static_cast<unsigned>(kDefaultPanelPort));
    return kDefaultPanelPort;
}

std::optional<platform::web::WebFile> FindPageFile(std::string_view path) {
    for (const PageFile& file : PageFiles())
        if (file.path == path) return platform::web::WebFile{file.contentType, file.body};
    return std::nullopt;
}

// Turns SIGINT and SIGTERM (blocked in every thread) into a close of the form.
class SignalWatcher {
public:
    explicit SignalWatcher(std::function<void(int)> onSignal)
        : thread([this, onSignal = std::move(onSignal)] {
              platform::SetThreadName("signals");
              while (!stop.load()) {
                  if (const int signal = platform::PollTerminationSignal(std::chrono::milliseconds(250)))
                      onSignal(signal);
              }
          }) {}
    ~SignalWatcher() {
        stop.store(true);
        thread.join();
    }

private:
    std::atomic<bool> stop{false};
    std::thread thread;
};

}  // namespace

int RunProgram(const CommandLine& line, const std::vector<std::string>& arguments, IMainControlParts& parts) {
    // The firmware's own choice, so that the shell's settings lie beside its files.
    const std::filesystem::path folder = FindWorkingDirectory();
    std::printf("varentide-sim %s\nworking folder: %s\n", VT_VERSION, folder.string().c_str());

    platform::ShellQueue queue;
    platform::SetMainShellQueue(&queue);
    platform::FrontPanel panel;
    platform::ModalBroker modals;
    PanelBridge bridge(queue);

    // The page's server starts first: a port in use ends the program before
    // any firmware runs.
    DeviceScreenSource deviceScreen(GuiWin32DisplayImage());
    std::unique_ptr<platform::web::PanelServer> server;
    std::uint16_t port = kDefaultPanelPort;
    if (line.panelPort) {
        port = static_cast<std::uint16_t>(*line.panelPort);
    } else {
        // 0 means no page here too, as with --panel-port 0.
        port = StoredPanelPort(Settings(folder));
    }
    if (port != 0) {
        // The page's files, the snapshots the form offered and the command
        // list the test-functions window offered (the body is copied before
        // the I/O thread asks again).
        auto files = [&bridge](std::string_view path) -> std::optional<platform::web::WebFile> {
            constexpr std::string_view kSnapshots = "/snapshot/";
            if (path.starts_with(Tdlg_TestFkts::kListPath)) {
                thread_local std::shared_ptr<const std::string> list;
                list = bridge.SavedList(path.substr(Tdlg_TestFkts::kListPath.size()));
                if (!list) return std::nullopt;
                return platform::web::WebFile{"application/octet-stream", *list};
            }
            if (!path.starts_with(kSnapshots)) return FindPageFile(path);
            thread_local std::string held;
            std::optional<std::string> bytes = bridge.SnapshotFile(path.substr(kSnapshots.size()));
            if (!bytes) return std::nullopt;
            held = std::move(*bytes);
            return platform::web::WebFile{"image/bmp", held};
        };
        server = std::make_unique<platform::web::PanelServer>(bridge, modals, files);
        server->AttachScreen(deviceScreen);
        std::string error;
        platform::web::PanelServerOptions options;
        options.port = port;
        if (!server->Start(options, error)) {
            std::fprintf(stderr, "varentide-sim: %s\n(choose another port with --panel-port N)\n", error.c_str());
            return 1;
        }
    }

    // The firmware's hardware layer works on the panel from here on.
    PanelFirmware firmware(panel, parts, line.setup);

    ShellContext context{queue,
                         panel,
                         modals,
                         folder,
                         arguments,
                         &firmware,
                         [&server] { return server ? server->PageCount() : std::size_t{0}; },
                         [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); }};
    // The program file itself: argv[0] may be relative to the folder that
    // --workdir left, or name no folder at all (started through the search path).
    std::error_code noLink;
    context.programFile = std::filesystem::read_symlink("/proc/self/exe", noLink);
    GlobalStoredData storedData;  // the test-functions pages' reads of the memory
    Tdlg_Main form(context);
    bridge.Attach(&form);
    form.FormCreate();
    form.TestFunctions().SetStoredData(&storedData);
    std::unique_ptr<TestSceneStarter> testScene;
    if (line.testScene) testScene = std::make_unique<TestSceneStarter>(panel, folder, line.testSceneKind);
    std::unique_ptr<TestProbe> testProbe;
    if (line.testProbe) testProbe = std::make_unique<TestProbe>(firmware, panel, folder);

    if (server)
        std::printf("front panel: http://127.0.0.1:%u/\n", static_cast<unsigned>(server->Port()));
    else
        std::printf("front panel: off (port 0)\n");
    std::printf("press Ctrl-C to end\n");
    std::fflush(stdout);

    {
        SignalWatcher signals([&queue, &form](int signal) {
            platform::LogLine(signal == SIGINT ? "shell: SIGINT, closing" : "shell: SIGTERM, closing");
            queue.Post([&form] { form.Close(); });
        });
        form.FormShow();
        queue.Run();
    }
    testProbe.reset();  // it reads the firmware, which the teardown ends
    form.FormDestroy();
    testScene.reset();
    bridge.Attach(nullptr);
    if (server) server->Stop();
    platform::SetMainShellQueue(nullptr);
    platform::FaultLog().FlushAll();
    std::printf("ended\n");
    // The firmware never ran: its memory was held by another program.
    if (!firmware.ImageInUse().empty()) {
        std::fflush(stdout);
        std::fprintf(stderr, "varentide-sim: %s\n", firmware.ImageInUse().c_str());
        return kExitFolderInUse;
    }
    return 0;
}

}  // namespace shell
