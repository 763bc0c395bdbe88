#pragma once
// The front panel, Tdlg_Main: the start of the whole simulator (settings,
// hardware options, firmware, card panels), its keys and hardware services,
// and its teardown. Its controls live in a form model (platform::Form) that
// the page draws; the controls the firmware reads and writes live in the
// thread-safe front-panel model (platform::FrontPanel). Every handler runs
// on the shell queue's thread; firmware threads only call the services
// marked "any thread".

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "firmware/hal-pc/HalPanel.hpp"
#include "platform/Form.hpp"
#include "platform/FrontPanel.hpp"
#include "platform/ModalBroker.hpp"
#include "platform/ShellQueue.hpp"
#include "platform/service/ServiceSocket.hpp"
#include "platform/window/DeviceGui.hpp"
#include "shell/OptionsDialog.hpp"
#include "shell/Settings.hpp"
#include "shell/SpinEdit.hpp"
#include "shell/TestFkts.hpp"

class CCmdInterpreter;
class IMainSysMgr;

namespace shell {

// Stands for the firmware's main control manager, which the form owns and
// deletes at teardown (deleting it shuts the firmware down).
class MainControl {
public:
    virtual ~MainControl() = default;
    // The manager's interface, through which the form finds the command
    // interpreter of the service socket; null while there is none.
    virtual IMainSysMgr* GetMainSysMgr() const { return nullptr; }
    // Sends evReset with the kind to the main control manager; false when
    // there is none to take it.
    virtual bool PostReset(std::uint32_t /*kind*/) { return false; }
    // Sends evTestData with the seconds to the measurement's I/O cards;
    // false when there are none to take it.
    virtual bool PostTestData(std::uint32_t /*seconds*/) { return false; }
};

// How the form starts the firmware: initialise the execution framework
// (100 ms tick, room for 100 timeouts), then create the main control
// manager, run its start behaviour and start the framework. A null main
// control means that it could not start; the form then closes as after a
// framework failure.
class FirmwareHost {
public:
    virtual ~FirmwareHost() = default;
    virtual bool InitFramework() = 0;
    virtual std::unique_ptr<MainControl> CreateMainControl() = 0;
    // Where the firmware's hardware layer finds the input simulation (set
    // before the firmware starts, null after it has ended).
    virtual void SetInputSimulation(IInputSimulation*) {}
};

// A command from the page, already shaped (type, control, value); the form
// checks names, indexes and ranges.
struct PageCommand {
    std::string type;  // "click", "change" or "upload" (text: the file's bytes, number: its size)
    std::string control;
    std::optional<std::int64_t> number;
    std::optional<bool> flag;
    std::optional<std::string> text = std::nullopt;  // an edit's text
};

struct ShellContext {
    platform::ShellQueue& queue;
    platform::FrontPanel& panel;
    platform::ModalBroker& modals;
    std::filesystem::path workingFolder;
    std::vector<std::string> arguments;  // argv, the program path first
    FirmwareHost* firmware = nullptr;    // null: no firmware is built; MainControl stays null
    // Number of pages connected (modal requests need one); null: none.
    std::function<std::size_t()> pageCount;
    // The teardown's wait; tests replace it.
    std::function<void(std::chrono::milliseconds)> delay;
    // Writes a snapshot file; null: the file system. Tests inject failures.
    std::function<bool(const std::filesystem::path&, const std::uint8_t*, std::size_t, std::string& error)> writeFile =
        nullptr;
    // The program file, whose folder takes the snapshots (the program reads
    // it from /proc/self/exe: argv[0] may be relative to the folder it left);
    // empty: the folder of the program path in `arguments`.
    std::filesystem::path programFile = {};
};

class Tdlg_Main final : public IInputSimulation {
public:
    static constexpr const char* kCaption = "Varentide M Simulation";

    // The start-up sequence: settings, hardware options, firmware, card panels.
    explicit Tdlg_Main(ShellContext context);
    ~Tdlg_Main() override;
    Tdlg_Main(const Tdlg_Main&) = delete;
    Tdlg_Main& operator=(const Tdlg_Main&) = delete;

    void FormCreate();
    void FormShow();
    // Closes the form (any way it is closed): the device window is asked to
    // close, then the shell loop ends. Harmless when repeated.
    void Close();
    // The teardown, once, after the shell loop has ended.
    void FormDestroy();

    // Page events (shell thread). Rejected commands are logged.
    bool OnPageCommand(const PageCommand& command);

    // Handlers.
    void btn_SK1Click(int tag);
    void SendPanelKey(int tag);
    void chk_DigitalClick(int index, bool checked);
    void chk_SocketClick();
    void act_CloseExecute() { Close(); }
    // The device screen as "SnapShot_YYYYMMDD_HHNNSS.bmp" in the program's
    // folder ("_1", "_2" … before ".bmp" when the name is taken), offered to
    // the pages for download and copying.
    void act_SnapshotExecute();
    // Test data of the seconds of sp_TestData, generated by the firmware.
    void act_TestDataExecute();
    // Shows the test-functions window (debug only).
    void act_TestExecute() { dlg_TestFkts.Show(); }
    // The hardware-options dialog: from the menu (Cancel focused) and from a
    // name bar (its Tag: the slot's list, or OK for the power supply).
    void act_OptionsExecute() { ShowOptionsDialog(-1); }
    void pnl_Slot1NameDblClick(int tag) { ShowOptionsDialog(tag); }
    // Shows the dialog in every page; a second request while it is shown is
    // ignored. The answer runs as one event of the shell queue.
    void ShowOptionsDialog(int focus);
    bool OptionsDialogShown() const { return optionsShown; }
    // The card panels and the name bars' colours from the hardware options.
    void UpdateSlotPanels() { ShowHardwareOptions(); }
    void tmr_MainTimer();
    void tmr_GUITimer();
    // The box "Simulation inputs" (its Tag 1 keeps the timer off) and the
    // 100 ms step of the input simulation.
    void chk_SimulateClick();
    void tm_SimulateTimer();

    // The input simulation for the hardware layer's test data (any thread;
    // they run on the caller's thread and only their result reaches the page).
    void StopInputSimulation() override;
    void StepInputSimulation() override;
    void StartInputSimulation() override;
    bool SimulationTimerEnabled() const { return ctx.queue.TimerEnabled(tm_Simulate); }

    // Services for the firmware's hardware layer (any thread).
    void RequestRestart();
    void StartDeviceGui(const platform::window::GuiStartArgs& args);
    void SetSdCardLed(bool on) { ctx.panel.SetMediumLamp(platform::Medium::SDCard, on); }
    void SetUsbStickLed(bool on) { ctx.panel.SetMediumLamp(platform::Medium::USBStick, on); }
    MainControl* GetMainControl() const { return mainControl.get(); }
    // Command interpreter 0 of the firmware's communication links, or null
    // (no firmware, or a link of the chain missing). Shell thread.
    CCmdInterpreter* GetCommandInterpreter() const;
    // One frame of a service-socket connection (shell thread): the reply
    // frame, or nothing while no interpreter answers. Each connection is a
    // client of the interpreter of its own.
    std::optional<std::string> ServerSocketClientRead(std::uint64_t connection, std::string_view frame, bool broken);
    // The connection ended (shell thread): what it held in the interpreter is free.
    void ServerSocketClientDisconnect(std::uint64_t connection);
    const platform::service::ServiceSocket& ServerSocket() const { return *serverSocket; }

    // The page's view: every control with its current properties.
    std::vector<platform::Control> Snapshot() const;
    std::uint64_t Version() const { return form.Version() + ctx.panel.ChangeCount() + dlg_TestFkts.Version(); }

    platform::Form& Model() { return form; }
    const Settings& GetSettings() const { return settings; }
    const Tdlg_Options& OptionsDialog() const { return dlg_Options; }
    Tdlg_TestFkts& TestFunctions() { return dlg_TestFkts; }
    const std::string& ProgramFolder() const { return programFolder; }
    // The bytes of a snapshot this form offered, by its file name; nothing
    // for any other name (any thread).
    std::optional<std::string> SnapshotFile(std::string_view name) const;
    bool Debug() const { return debug; }
    bool Closing() const { return closing; }
    int TeardownCount() const { return teardowns; }
    std::int32_t PortValue() const;

    // "%.1f%%" of (1000 - position) × 0.1.
    static std::string UpdateInputLabel(std::int32_t position);

private:
    void BuildDesignedControls();
    void BuildCardPanels();
    void LoadHardwareOptions();
    void ShowHardwareOptions();
    void InitInputTrackBar(int index);
    void ApplyPortEdit(std::int64_t value);
    bool Reject(const PageCommand& command, const std::string& why) const;
    // The socket's interpreter for the test-functions console (shell thread).
    CCmdInterpreter* ConsoleInterpreter();
    std::string ConsoleDispatch(const std::string& request);
    void OptionsAnswered(const platform::ModalAnswer& answer);
    void AnnounceSetupChange();
    void SnapshotNotice(const std::string& text);
    std::filesystem::path SnapshotFolder() const;
    int S(int value) const { return ScaleValue(value, dpiScale); }

    ShellContext ctx;
    platform::Form form;
    Settings settings;
    VirtualScreen screen;
    // Created after the front panel and before the options dialog.
    Tdlg_TestFkts dlg_TestFkts{[this] { return GetMainControl(); }, settings, ctx.modals};
    Tdlg_Options dlg_Options{settings, screen};
    mutable std::mutex snapshotMutex;
    std::vector<std::string> offeredSnapshots;  // guarded by snapshotMutex
    bool optionsShown = false;
    float dpiScale = 1.0f;
    FormPlacement placement{WindowState::Normal, 10, 10, 779, 910, false};  // as designed
    TExtSpinEdit spe_Port{1000, 9999, 8000, 4};
    // The INI file's "Port" could not be taken as it stands: the teardown
    // leaves it alone unless the port is changed in the page.
    bool keepStoredPort = false;
    std::unique_ptr<MainControl> mainControl;
    // The service socket and the interpreter it serves (found once, then kept).
    std::unique_ptr<platform::service::ServiceSocket> serverSocket;
    CCmdInterpreter* cmdInterpreter = nullptr;
    std::vector<std::uint8_t> requestBuffer;
    std::vector<char> answerBuffer;
    std::string frameAddress = "01";
    std::string programFolder;
    bool debug = false;
    platform::window::GuiStartArgs guiStartArgs;  // written by StartDeviceGui under guiArgsMutex
    std::mutex guiArgsMutex;
    platform::ShellQueue::TimerId tmr_Main = 0, tmr_GUI = 0, tm_Simulate = 0, guiPumpTimer = 0;
    bool closing = false;
    int teardowns = 0;
    bool iniPathSet = false;
};

}  // namespace shell
