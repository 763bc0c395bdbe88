#include "shell/MainForm.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "firmware/comm/CCmdInterpreter.hpp"
#include "firmware/core/FormatFields.hpp"
#include "firmware/core/ICommSysMgr.hpp"
#include "firmware/core/ICommunication.hpp"
#include "firmware/core/IGraphic.hpp"
#include "firmware/core/IGraphicSysMgr.hpp"
#include "firmware/core/IGuiTextTable.hpp"
#include "firmware/core/IMainSysMgr.hpp"
#include "firmware/core/NeighbourServices.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/core/detail/MainControlSetup.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "platform/KeyboardState.hpp"
#include "platform/Log.hpp"
#include "platform/LogThrottle.hpp"
#include "platform/WallClock.hpp"
#include "platform/service/ServiceFrame.hpp"
#include "platform/window/Window.hpp"
#include "shell/Led.hpp"

namespace shell {
namespace {

using platform::Control;
using platform::Props;
using platform::PropValue;
namespace win = platform::window;

constexpr int kToolbarHeight = 30;
constexpr const char* kSocketHint = "Enable/Disable TCP/IP communication (127.0.0.1)";
constexpr int kIdleSeconds = 60;
constexpr int kDefaultPort = 8000;
constexpr int kClientHeight = 779;
constexpr int kRightWidth = 660;
constexpr int kSlotWidth = 110;
constexpr int kNameBarHeight = 29;
constexpr int kLedSize = 17;

// Name-bar colours by card type.
const char* SlotColour(std::int32_t cardType) {
    switch (cardType) {
        case 1:
            return "#6FB7FF";  // analog card: light blue
        case 2:
            return "#FFFF80";  // digital card: light yellow
        default:
            return "#C0C0C0";  // empty: silver
    }
}

PropValue I(std::int64_t v) { return PropValue(v); }
PropValue B(bool v) { return PropValue(v); }
PropValue T(std::string v) { return PropValue(std::move(v)); }

// A lamp control's properties as the lamp (absent ones as a new lamp has them).
TLed LedOf(const Props& props) {
    auto flag = [&props](const char* key, bool fallback) {
        auto it = props.find(key);
        return it != props.end() && std::holds_alternative<bool>(it->second) ? std::get<bool>(it->second) : fallback;
    };
    TLed led;
    if (auto it = props.find("colour"); it != props.end() && std::holds_alternative<std::int64_t>(it->second))
        led.LedFarbe = static_cast<TLedFarbeTyp>(std::get<std::int64_t>(it->second) & 7);
    led.LedEinAus = flag("on", false) ? TLedEinAusTyp::Ein : TLedEinAusTyp::Aus;
    led.Enabled = flag("enabled", true);
    led.Visible = flag("visible", true);
    return led;
}

Props Geometry(int left, int top, int width, int height) {
    return Props{{"left", I(left)},     {"top", I(top)},      {"width", I(width)},
                 {"height", I(height)}, {"visible", B(true)}, {"enabled", B(true)}};
}

Props With(Props props, std::initializer_list<std::pair<const std::string, PropValue>> more) {
    for (auto& [key, value] : more) props[key] = value;
    return props;
}

// "tb_Analog12" → 12 when the name is prefix + a number below count.
std::optional<int> IndexAfter(const std::string& name, const std::string& prefix, int count) {
    if (name.size() <= prefix.size() || name.size() > prefix.size() + 2 || name.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    int value = 0;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return std::nullopt;
        value = value * 10 + (name[i] - '0');
    }
    if (name.size() - prefix.size() == 2 && name[prefix.size()] == '0') return std::nullopt;  // "07"
    if (value >= count) return std::nullopt;
    return value;
}

// "SnapShot_" + "YYYYMMDD_HHNNSS" of the local time.
std::string SnapshotBaseName(const TLocalDateTime& now) {
    char text[64];
    std::snprintf(text, sizeof text, "SnapShot_%04u%02u%02u_%02u%02u%02u", unsigned{now.year}, unsigned{now.month},
                  unsigned{now.day}, unsigned{now.hour}, unsigned{now.minute}, unsigned{now.second});
    return text;
}

bool WriteWholeFile(const std::filesystem::path& path, const std::uint8_t* bytes, std::size_t size,
                    std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    if (out) out.close();
    if (!out) error = std::strerror(errno != 0 ? errno : EIO);
    return static_cast<bool>(out);
}

// Whether a name is one that act_Snapshot gives ("SnapShot_" + 8 digits + "_"
// + 6 digits, maybe "_" + digits, ".bmp"): nothing else is served.
bool IsSnapshotName(std::string_view name) {
    constexpr std::string_view prefix = "SnapShot_";
    if (!name.starts_with(prefix) || !name.ends_with(".bmp")) return false;
    const std::string_view stamp = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    if (stamp.size() < 15 || stamp[8] != '_') return false;
    for (std::size_t i = 0; i < stamp.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(stamp[i])) != 0;
        if (i == 8 || i == 15 ? stamp[i] != '_' : !digit) return false;
    }
    return stamp.size() != 16;  // "_" needs a number after it
}

bool EqualsDebug(const std::string& argument) {
    std::string lower = argument;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower == "debug";
}

}  // namespace

Tdlg_Main::Tdlg_Main(ShellContext context)
    : ctx(std::move(context)), form("dlg_Main", kCaption), settings(ctx.workingFolder) {
    auto& gui = win::DeviceGui();
    // 1. The virtual screen has 120 pixels per inch.
    dpiScale = DpiScaleFor(screen.pixelsPerInch);
    // 2.-3. Working folder and IniPath; no command interpreter yet.
    iniPathSet = true;
    BuildDesignedControls();
    // 4. Registry: device-window position and media.
    std::int32_t x = settings.RegReadInteger("gui", "WindowPosX", 10);
    std::int32_t y = settings.RegReadInteger("gui", "WindowPosY", 10);
    ctx.panel.SetMediumInserted(platform::Medium::SDCard, settings.RegReadBool("Media", "SDCard", false));
    ctx.panel.SetMediumInserted(platform::Medium::USBStick, settings.RegReadBool("Media", "USBStick", false));
    serverSocket = std::make_unique<platform::service::ServiceSocket>(
        ctx.queue, [this](std::uint64_t connection, std::string_view frame, bool broken) {
            return ServerSocketClientRead(connection, frame, broken);
        });
    serverSocket->SetClosedHandler([this](std::uint64_t connection) { ServerSocketClientDisconnect(connection); });
    // 5. INI: the service socket's port and state. A stored port that the
    // socket cannot take is named on stderr, so that nobody wonders where the
    // socket listens: no number gives the default, one outside the range the
    // spin edit's nearest port. The file keeps it until the port is changed
    // in the page, as it keeps the other settings that are named.
    std::int32_t storedPort = kDefaultPort;
    if (const auto text = platform::SettingsFile(settings.IniPath()).ReadText("Socket", "Port")) {
        const std::optional<std::int32_t> value = platform::SettingsFile::ParseInteger(*text);
        if (value)
            storedPort = *value;
        else
            std::fprintf(stderr, "VarentideM.ini: [Socket] Port is not a number; port %d is used\n", kDefaultPort);
        keepStoredPort = !value;
    }
    spe_Port.SetValue(storedPort);
    if (spe_Port.GetValue() != storedPort) {
        std::fprintf(stderr, "VarentideM.ini: [Socket] Port %ld is outside 1000 to 9999; port %ld is used\n",
                     static_cast<long>(storedPort), static_cast<long>(spe_Port.GetValue()));
        keepStoredPort = true;
    }
    form.Set("spe_Port", "value", I(spe_Port.GetValue()));
    form.Set("chk_Socket", "checked", B(settings.IniReadBool("Socket", "Enabled", false)));
    chk_SocketClick();
    // 6. A position off the screen becomes 10.
    if (x >= screen.totalMonitorWidth) x = 10;
    if (y >= screen.height) y = 10;
    gui.x.store(x);
    gui.y.store(y);
    // 7. The device GUI may run.
    gui.running.store(1);
    frameAddress = "01";
    // 8. The program's folder, ending in a separator.
    if (!ctx.programFile.empty() || !ctx.arguments.empty()) {
        programFolder = (ctx.programFile.empty() ? std::filesystem::path(ctx.arguments[0]) : ctx.programFile)
                            .parent_path()
                            .string();
        if (programFolder.empty() || programFolder.back() != '/') programFolder += '/';
    }
    // 9. "debug" in any case, in any argument, the program path included.
    for (const auto& argument : ctx.arguments) debug = debug || EqualsDebug(argument);
    for (const char* name : {"act_Test", "lbl_ScreenSaver", "led_ScreenSaver"}) form.Set(name, "visible", B(debug));
    // 10. Hardware options.
    LoadHardwareOptions();
    // The timers and the services the firmware calls exist before the
    // firmware does: it may ask for the device GUI as soon as it runs.
    tmr_Main = ctx.queue.AddTimer(std::chrono::milliseconds(100), [this] { tmr_MainTimer(); });
    tmr_GUI = ctx.queue.AddTimer(std::chrono::milliseconds(50), [this] { tmr_GUITimer(); });
    tm_Simulate = ctx.queue.AddTimer(std::chrono::milliseconds(100), [this] { tm_SimulateTimer(); });

    ctx.panel.SetRestartHandler([this] { RequestRestart(); });
    ctx.panel.SetDeviceGuiHandler([this](const win::GuiStartArgs& args) { StartDeviceGui(args); });
    ctx.panel.SetChooserHandler([this](const std::string& folder, const std::string& fileName) {
        std::vector<std::string> files;
        std::error_code ec;
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            std::string lower = name;
            std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
            if (lower.size() > 4 && lower.ends_with(".rpd") && it->is_regular_file(ec)) files.push_back(name);
        }
        std::sort(files.begin(), files.end());
        platform::ModalRequest request{0, "open", "Parameter file (*.rpd)", fileName, files};
        platform::ModalAnswer answer = ctx.modals.Ask(request);
        if (!answer.ok) return platform::FileChoice{};
        return platform::FileChoice{true, (std::filesystem::path(folder) / answer.choice).string()};
    });
    // 11. The firmware; its hardware layer steps the input simulation while
    // it generates test data.
    if (ctx.firmware) {
        ctx.firmware->SetInputSimulation(this);
        if (!ctx.firmware->InitFramework()) {
            gui.running.store(0);  // the form closes at the first tick of tmr_Main
            platform::LogLine("shell: the execution framework could not be started");
        } else if (!(mainControl = ctx.firmware->CreateMainControl())) {
            gui.running.store(0);  // as above: nothing runs, the form closes
            platform::LogLine("shell: the firmware could not be started");
        }
    }
    // 12. Card panels, slot colours, pulse counters (they start at 0).
    BuildCardPanels();
    ShowHardwareOptions();
    ctx.panel.SetSimulationBoxTag(0);
    chk_SimulateClick();
}

Tdlg_Main::~Tdlg_Main() {
    serverSocket->Stop();
    ctx.panel.SetDeviceGuiHandler(nullptr);
    ctx.panel.SetRestartHandler(nullptr);
    ctx.panel.SetChooserHandler(nullptr);
}

void Tdlg_Main::BuildDesignedControls() {
    const int bodyTop = kToolbarHeight;
    form.Set("dlg_Main", "width", I(910));
    form.Set("dlg_Main", "height", I(kClientHeight));
    // Toolbar with the File menu.
    form.Add({"tlbar_Main", "toolbar", "", With(Geometry(0, 0, 910, kToolbarHeight), {{"caption", T(kCaption)}})});
    form.Add({"mnu_File", "menu", "tlbar_Main", With(Geometry(0, 0, 40, 24), {{"caption", T("File")}})});
    struct Item {
        const char* name;
        const char* caption;
    } items[] = {{"act_Snapshot", "Snapshot"},   {"act_Options", "Options"},    {"sep_File1", "-"},
                 {"act_Test", "Test functions"}, {"act_TestData", "Test data"}, {"sep_File2", "-"},
                 {"act_Close", "Close"}};
    for (auto& item : items)
        form.Add({item.name, item.caption[0] == '-' ? "separator" : "menuitem", "mnu_File",
                  Props{{"caption", T(item.caption)}, {"visible", B(true)}, {"enabled", B(true)}}});
    form.Set("act_TestData", "hint",
             T("Deletes the stored measured data, then generates test data for the seconds set in the test "
               "functions (250 s unless changed)"));
    form.Add({"tbtn_Snapshot", "toolbutton", "tlbar_Main",
              With(Geometry(50, 0, 70, 24), {{"caption", T("Snapshot")}, {"action", T("act_Snapshot")}})});
    form.Add({"chk_Socket", "check", "tlbar_Main",
              With(Geometry(130, 4, 120, 19),
                   {{"caption", T("TCP/IP Socket")}, {"hint", T(kSocketHint)}, {"checked", B(false)}})});
    form.Add({"lbl_Port", "label", "tlbar_Main", With(Geometry(260, 6, 30, 16), {{"caption", T("Port:")}})});
    form.Add({"spe_Port", "spin", "tlbar_Main",
              With(Geometry(295, 2, 70, 22),
                   {{"value", I(8000)}, {"min", I(1000)}, {"max", I(9999)}, {"maxLength", I(4)}})});

    // Right side: slots and the power supply.
    form.Add({"pnl_Right", "panel", "",
              With(Geometry(910 - kRightWidth, bodyTop, kRightWidth, kClientHeight - bodyTop), {})});
    const int columnHeight = kClientHeight - bodyTop;
    for (int i = 0; i < 6; ++i) {
        const bool power = i == 5;
        const std::string slot = power ? "pnl_PowerSupply" : "pnl_Slot" + std::to_string(i + 1);
        form.Add({slot, "panel", "pnl_Right",
                  With(Geometry(i * kSlotWidth, 0, kSlotWidth, columnHeight), {{"color", T("#C0C0C0")}})});
        form.Add({slot + "Name", "panel", slot,
                  With(Geometry(0, 0, kSlotWidth, kNameBarHeight),
                       {{"caption", T(power ? "Power Supply" : "Slot " + std::to_string(i + 1))},
                        {"bold", B(true)},
                        {"tag", I(i)},
                        {"dblclick", B(true)},
                        {"color", T(power ? "#80FF80" : "#C0C0C0")}})});
    }

    // Left side: keys, help, media and the screen-saver lamp.
    form.Add({"pnl_Client", "panel", "", With(Geometry(0, bodyTop, 910 - kRightWidth, columnHeight), {})});
    struct Key {
        const char* name;
        const char* caption;
        const char* hint;
        int tag, left, top;
    } keys[] = {{"btn_SK1", "SK 1", "Softkey 1", 6, 10, 10},  {"btn_SK2", "SK 2", "Softkey 2", 7, 68, 10},
                {"btn_SK3", "SK 3", "Softkey 3", 8, 126, 10}, {"btn_SK4", "SK 4", "Softkey 4", 9, 184, 10},
                {"btn_SpinLeft", "\u25C4", "", 10, 39, 50},   {"btn_Enter", "E", "", 4, 97, 50},
                {"btn_SpinRight", "\u25BA", "", 11, 155, 50}};
    for (auto& key : keys)
        form.Add({key.name, "button", "pnl_Client",
                  With(Geometry(key.left, key.top, 52, 30),
                       {{"caption", T(key.caption)}, {"hint", T(key.hint)}, {"tag", I(key.tag)}})});
    form.Add({"Memo1", "memo", "pnl_Client",
              With(Geometry(10, 95, 230, 80),
                   {{"text", T("Softkey SK1..4: F1..F4\nNavigator pressed: Enter\nNavigator left: <-- / Mouse wheel "
                               "up\nNavigator right: --> / Mouse wheel down")}})});
    form.Add({"chk_Simulate", "check", "pnl_Client",
              With(Geometry(10, 190, 200, 19),
                   {{"caption", T("Simulation inputs")}, {"checked", B(false)}, {"tag", I(0)}})});
    form.Add({"chk_SD", "check", "pnl_Client", With(Geometry(10, 220, 100, 19), {{"caption", T("SD-Card")}})});
    form.Add({"led_SD", "led", "pnl_Client", With(Geometry(120, 221, kLedSize, kLedSize), {{"colour", I(3)}})});
    form.Add({"chk_USBStick", "check", "pnl_Client", With(Geometry(10, 245, 100, 19), {{"caption", T("USB Stick")}})});
    form.Add({"led_USBStick", "led", "pnl_Client", With(Geometry(120, 246, kLedSize, kLedSize), {{"colour", I(3)}})});
    form.Add({"lbl_ScreenSaver", "label", "pnl_Client",
              With(Geometry(10, 272, 100, 16), {{"caption", T("Screen saver:")}, {"visible", B(false)}})});
    form.Add(
        {"led_ScreenSaver", "led", "pnl_Client",
         With(Geometry(120, 271, kLedSize, kLedSize), {{"colour", I(7)}, {"on", B(false)}, {"visible", B(false)}})});
    // The device screen's place in the page (the GUI toolkit draws it).
    form.Add({"scr_Device", "screen", "", With(Geometry(0, 0, 800, 480), {{"caption", T("Varentide M")}})});
}

void Tdlg_Main::LoadHardwareOptions() {
    // Bounds as the options allow; a negative value reads as its default as
    // well, so the panels and the firmware's card detection always agree.
    auto bounded = [&](const char* key, std::int32_t fallback, auto valid) {
        const std::int32_t value = settings.RegReadInteger("Options", key, fallback);
        return valid(value) ? value : fallback;
    };
    platform::HardwareOptions options;
    for (int i = 0; i < 4; ++i) {
        const std::string key = "Slot" + std::to_string(i);
        std::int32_t value = settings.RegReadInteger("Options", key, 1);
        options.slot[i] = value < 0 ? 1 : std::min(value, 1);
    }
    const std::int32_t slot4 = settings.RegReadInteger("Options", "Slot4", 2);
    options.slot[4] = slot4 < 0 ? 2 : std::min(slot4, 2);
    options.powerSupply = 1;
    options.anybus = bounded("Anybus", 1, [](std::int32_t v) { return v >= 0; });
    if (options.anybus >= 5) options.anybus = 0;
    options.comm = bounded("Comm", 1, [](std::int32_t v) { return v >= 0; });
    options.comm = std::min(options.comm, 1);
    options.application = bounded("Application", 0, [](std::int32_t v) { return v >= 0; });
    if (options.application >= 7) options.application = 0;
    ctx.panel.SetOptions(options);
}

// The card panels of the fitted cards and the slots' colours; to be run after
// every change of the hardware options.
void Tdlg_Main::ShowHardwareOptions() {
    const platform::HardwareOptions options = ctx.panel.Options();
    for (std::size_t i = 0; i < platform::kSlotCount; ++i) {
        form.Set("pnl_AnalogCard" + std::to_string(i), "visible", B(options.slot[i] == 1));
        form.Set("pnl_Slot" + std::to_string(i + 1) + "Name", "color", T(SlotColour(options.slot[i])));
    }
    form.Set("pnl_DigitalCard1", "visible", B(options.slot[4] == 2));
}

void Tdlg_Main::BuildCardPanels() {
    const int cardTop = kNameBarHeight;
    const int cardHeight = kClientHeight - kToolbarHeight - kNameBarHeight;
    for (int i = 0; i < 5; ++i) {
        const std::string slot = "pnl_Slot" + std::to_string(i + 1);
        form.Add({"pnl_AnalogCard" + std::to_string(i), "panel", slot,
                  With(Geometry(0, cardTop, kSlotWidth, cardHeight), {{"tag", I(i)}, {"color", T("#C0C0C0")}})});
    }
    form.Add({"pnl_DigitalCard0", "panel", "pnl_PowerSupply",
              With(Geometry(0, cardTop, kSlotWidth, cardHeight), {{"tag", I(0)}, {"color", T("#C0C0C0")}})});
    form.Add({"pnl_DigitalCard1", "panel", "pnl_Slot5",
              With(Geometry(0, cardTop, kSlotWidth, cardHeight), {{"tag", I(0)}, {"color", T("#C0C0C0")}})});

    for (int i = 0; i < 20; ++i) {
        const std::string n = std::to_string(i);
        const std::string card = "pnl_AnalogCard" + std::to_string(i / 4);
        const std::string group = "gb_Analog" + n;
        form.Add({group, "group", card,
                  With(Geometry(S(6), S(8) + (i % 4) * (S(150) + S(8)), S(96), S(150)),
                       {{"caption", T(" Analog " + std::to_string(i + 1) + " ")}})});
        form.Add({"tb_Analog" + n, "slider", group,
                  With(Geometry(S(6), S(37), S(40), S(110)),
                       {{"tag", I(i)}, {"min", I(0)}, {"max", I(10)}, {"position", I(0)}, {"vertical", B(true)}})});
        form.Add({"lbl_Analog" + n, "label", group, With(Geometry(S(10), S(20), 0, 0), {{"caption", T("0%")}})});
        form.Add({"lbl_Analog0_" + n, "label", group, With(Geometry(S(48), S(120), 0, 0), {{"caption", T("0%")}})});
        form.Add({"lbl_Analog100_" + n, "label", group, With(Geometry(S(48), S(46), 0, 0), {{"caption", T("100%")}})});
    }

    // Digital inputs, relays and outputs; B is the row below the card's last box.
    int lastBoxTop[2] = {0, 0};
    for (int i = 0; i < 14; ++i) {
        const int card = i < 6 ? 0 : 1;
        const int k = card == 0 ? i : i - 6;
        const int top = S(8) + k * (S(19) + S(8));
        lastBoxTop[card] = top;
        form.Add({"chk_Digital" + std::to_string(i), "check", "pnl_DigitalCard" + std::to_string(card),
                  With(Geometry(S(10), top, S(97), S(19)),
                       {{"caption", T("Digital " + std::to_string(i + 1))}, {"tag", I(i)}})});
    }
    const int below[2] = {lastBoxTop[0] + S(19) + 10, lastBoxTop[1] + S(19) + 10};
    const int d = screen.pixelsPerInch >= 120 ? -3 : 0;
    int relay11Top = 0;
    for (int i = 0; i < 12; ++i) {
        const int card = i < 6 ? 0 : 1;
        const int k = card == 0 ? i : i - 6;
        const int top = below[card] + S(8) + k * (17 + S(8)) + d;
        if (i == 11) relay11Top = top;
        const std::string parent = "pnl_DigitalCard" + std::to_string(card);
        form.Add({"lbl_Relay" + std::to_string(i), "label", parent,
                  With(Geometry(S(10), top, 0, 0), {{"caption", T("Relay " + std::to_string(i + 1))}, {"tag", I(i)}})});
        form.Add({"led_Relay" + std::to_string(i), "led", parent,
                  With(Geometry(S(80), top, kLedSize, kLedSize), {{"colour", I(0)}, {"tag", I(i)}})});
    }
    int y = relay11Top + 17 + S(10) + 10;
    for (int j = 0; j < 2; ++j) {
        form.Add({"lbl_AnalogOutName" + std::to_string(j), "label", "pnl_DigitalCard1",
                  With(Geometry(S(10), y, 0, 0), {{"caption", T("Analog out " + std::to_string(j + 1) + ":")}})});
        y += S(16) + S(8);
        form.Add({"lbl_AnalogOut" + std::to_string(j), "label", "pnl_DigitalCard1",
                  With(Geometry(S(10), y, 0, 0), {{"caption", T("0.0 mA")}, {"pre", B(true)}})});
        y += S(16) + S(8) + 4;
    }
}

void Tdlg_Main::FormCreate() {
    settings.LoadFormPlacement(&placement, "dlg_Main", screen);
    if (placement.left >= screen.totalMonitorWidth) placement.left = 10;
    if (placement.top >= screen.height) placement.top = 10;
    form.Set("tlbar_Main", "caption", T(kCaption));
    for (int i = 0; i < 20; ++i) InitInputTrackBar(i);
    // The test-functions window, then the options dialog, after the main form.
    dlg_TestFkts.FormCreate();
    dlg_Options.FormCreate();
    // The console speaks to the interpreter of the service socket, on this queue.
    dlg_TestFkts.SetConsoleLink({[this] { return !closing && ConsoleInterpreter() != nullptr; },
                                 [this](const std::string& request) { return ConsoleDispatch(request); },
                                 [this](std::function<void()> task) { ctx.queue.Post(std::move(task)); }});
}

CCmdInterpreter* Tdlg_Main::ConsoleInterpreter() {
    if (cmdInterpreter == nullptr && mainControl) cmdInterpreter = GetCommandInterpreter();
    return mainControl ? cmdInterpreter : nullptr;
}

std::string Tdlg_Main::ConsoleDispatch(const std::string& request) {
    CCmdInterpreter* interpreter = ConsoleInterpreter();
    if (interpreter == nullptr) return {};
    // The request as a zero-terminated text; the answer up to its first zero
    // (the length Dispatch returns is not used). The console is a client of
    // the interpreter as a socket connection is, one that never closes.
    std::vector<char> consoleRequest(request.begin(), request.end());
    consoleRequest.push_back(0);
    std::vector<char> answer(AnswerWriter::kBufferSize + 1, 0);
    interpreter->Dispatch(CCmdInterpreter::kLocalClient, consoleRequest.data(), request.size(), answer.data(),
                          AnswerWriter::kBufferSize);
    return std::string(answer.data());
}

void Tdlg_Main::InitInputTrackBar(int index) {
    const std::string name = "tb_Analog" + std::to_string(index);
    form.Set(name, "min", I(platform::kSliderMin));
    form.Set(name, "max", I(platform::kSliderMax));
    form.Set(name, "frequency", I(100));
    form.Set(name, "pageSize", I(100));
    form.Set(name, "selStart", I(0));
    form.Set(name, "selEnd", I(1000));
    ctx.panel.SetSliderPosition(static_cast<std::size_t>(index), platform::kSliderZeroPercent);
}

void Tdlg_Main::FormShow() { ctx.queue.EnableTimer(tmr_Main, true); }

void Tdlg_Main::Close() {
    if (closing) return;
    closing = true;
    // FormClose: ask the device window to close (synchronously), then let the form go.
    if (win::Handle device = win::FindWindow(win::kDeviceWindowClass)) win::SendMessage(device, win::WM_CLOSE, 0, 0);
    ctx.queue.EnableTimer(tmr_Main, false);
    ctx.queue.EnableTimer(tm_Simulate, false);
    ctx.queue.Quit();
}

void Tdlg_Main::FormDestroy() {
    if (teardowns++ > 0) return;
    // No firmware thread may wait for a person from here on.
    ctx.panel.SetDeviceGuiHandler(nullptr);
    ctx.panel.SetRestartHandler(nullptr);
    ctx.panel.SetChooserHandler(nullptr);
    ctx.modals.Shutdown();
    ctx.queue.EnableTimer(tm_Simulate, false);
    // 1. The service socket goes off; frames still queued stay unanswered.
    serverSocket->Stop();
    form.Set("chk_Socket", "active", B(false));
    // 2. Give the firmware a moment.
    if (ctx.delay) ctx.delay(std::chrono::milliseconds(100));
    // 3. Delete the main control manager; this shuts the firmware down.
    try {
        mainControl.reset();
    } catch (...) {
        platform::LogLine("shell: the firmware's shutdown failed; settings are written regardless");
    }
    if (ctx.firmware) ctx.firmware->SetInputSimulation(nullptr);
    // 4. Registry: device-window position and media.
    auto& gui = win::DeviceGui();
    settings.RegWriteInteger("gui", "WindowPosX", gui.x.load());
    settings.RegWriteInteger("gui", "WindowPosY", gui.y.load());
    settings.RegWriteBool("Media", "SDCard", ctx.panel.MediumInserted(platform::Medium::SDCard));
    settings.RegWriteBool("Media", "USBStick", ctx.panel.MediumInserted(platform::Medium::USBStick));
    // 5. The form's placement.
    settings.SaveFormPlacement(&placement, "dlg_Main");
    dlg_TestFkts.FormDestroy();
    dlg_Options.FormDestroy();
    // 6. INI: the service socket (a stored port it could not take stays
    // unless the port was changed in the page).
    if (!keepStoredPort) settings.IniWriteInteger("Socket", "Port", PortValue());
    settings.IniWriteBool("Socket", "Enabled", form.GetBool("chk_Socket", "checked"));
    platform::LogLine("shell: settings written");
    // 7. IniPath is no longer needed.
    iniPathSet = false;
}

std::int32_t Tdlg_Main::PortValue() const {
    return static_cast<std::int32_t>(form.GetInt("spe_Port", "value", kDefaultPort));
}

void Tdlg_Main::tmr_MainTimer() {
    platform::FaultLog().Flush();  // what the fault log held back, once its second has passed
    if (win::DeviceGui().running.load() == 0) {
        ctx.queue.EnableTimer(tmr_Main, false);
        ctx.queue.EnableTimer(tm_Simulate, false);
        platform::LogLine("shell: the device GUI has ended; closing");
        Close();
    }
}

void Tdlg_Main::StartDeviceGui(const win::GuiStartArgs& args) {
    {
        std::lock_guard lock(guiArgsMutex);
        guiStartArgs = args;
    }
    ctx.queue.EnableTimer(tmr_GUI, true);
}

void Tdlg_Main::tmr_GUITimer() {
    ctx.queue.EnableTimer(tmr_GUI, false);
    win::GuiStartArgs args;
    {
        std::lock_guard lock(guiArgsMutex);
        args = guiStartArgs;
    }
    auto hooks = win::GetDeviceGuiHooks();
    if (!hooks.startup) {
        platform::LogLine("shell: no device GUI is built; the device screen stays empty");
        return;
    }
    // The GUI's wait pumps this queue; a 50 ms timer makes it look at its
    // own queue at least that often.
    if (!guiPumpTimer) guiPumpTimer = ctx.queue.AddTimer(std::chrono::milliseconds(50), [] {});
    ctx.queue.EnableTimer(guiPumpTimer, true);
    hooks.startup(args);
    ctx.queue.EnableTimer(guiPumpTimer, false);
    platform::LogLine("shell: the device GUI has returned");
}

void Tdlg_Main::chk_SimulateClick() {
    const platform::SimulationView view = ctx.panel.ApplySimulationBox();
    ctx.queue.EnableTimer(tm_Simulate, view.timerOn);
}

void Tdlg_Main::tm_SimulateTimer() {
    // A tick queued before the hold moves nothing: the flag is read under
    // the simulation's lock.
    ctx.panel.StepSimulationIfTimerOn();
}

void Tdlg_Main::StopInputSimulation() {
    ctx.panel.SetSimulationTimer(false);
    ctx.queue.EnableTimer(tm_Simulate, false);
    ctx.panel.SetSimulationBoxEnabled(false);
    // Ticked with Tag 1: the handler disables the sliders without starting the timer.
    ctx.panel.SetSimulationBoxTag(1);
    ctx.panel.SetSimulationBoxChecked(true);
    chk_SimulateClick();
    ctx.panel.SetSimulationBoxTag(0);
    ctx.panel.SetSlidersToStartValues();
}

void Tdlg_Main::StepInputSimulation() { ctx.panel.StepSimulation(); }

void Tdlg_Main::StartInputSimulation() {
    ctx.panel.SetSimulationTimer(true);
    ctx.queue.EnableTimer(tm_Simulate, true);
    ctx.panel.SetSimulationBoxEnabled(true);
}

void Tdlg_Main::ShowOptionsDialog(int focus) {
    if (optionsShown) {
        platform::FaultLog().Line("options shown", "shell: the options dialog is already shown; request ignored");
        return;
    }
    optionsShown = true;
    // The answer (or the cancel when the last page goes) comes on the server's
    // thread; it is handled as one event of the shell queue.
    ctx.modals.AskAsync(dlg_Options.Request(ctx.panel.Options(), focus), [this](const platform::ModalAnswer& answer) {
        ctx.queue.Post([this, answer] { OptionsAnswered(answer); });
    });
}

void Tdlg_Main::OptionsAnswered(const platform::ModalAnswer& answer) {
    optionsShown = false;
    if (!answer.ok) return;  // Cancel: nothing is stored, shown, posted or sent
    const platform::HardwareOptions stored = ctx.panel.Options();
    std::string error, notes;
    const std::optional<platform::HardwareOptions> chosen = Tdlg_Options::Apply(stored, answer, error, notes);
    if (!notes.empty()) platform::LogLine("shell: options: " + notes);
    if (!chosen) {
        platform::LogLine("shell: options answer refused, nothing changed: " + error);
        return;
    }
    // 4. No change: nothing to do.
    if (*chosen == stored) return;
    // 5. Every value is in place before the firmware is reset.
    ctx.panel.SetOptions(*chosen);
    for (std::size_t i = 0; i < platform::kSlotCount; ++i)
        settings.RegWriteInteger("Options", "Slot" + std::to_string(i), chosen->slot[i]);
    settings.RegWriteInteger("Options", "PowerSupply", chosen->powerSupply);
    settings.RegWriteInteger("Options", "Anybus", chosen->anybus);
    settings.RegWriteInteger("Options", "Comm", chosen->comm);
    settings.RegWriteInteger("Options", "Application", chosen->application);
    // 6. The card panels at once.
    UpdateSlotPanels();
    // 7. Only a running firmware hears of it.
    if (mainControl) AnnounceSetupChange();
    // 8. The page gives the device screen the focus.
}

void Tdlg_Main::AnnounceSetupChange() {
    constexpr std::uint16_t kTextSetupChanged = 111;
    constexpr std::uint8_t kEnglish = 2;
    const std::uint8_t* format = MainMenuFormatBlock();
    const std::uint8_t language = format != nullptr ? vt::format::Load(format[0]) : kEnglish;
    const IGuiTextTable* texts = GetGuiTextTable();
    const char16_t* text = texts != nullptr ? texts->GetGuiText(language, kTextSetupChanged) : u"";
    PostDisplayMessage(0.0, 3, 1, 10, text, -1, 0, nullptr);
    PostEvent(0.0, 0, 3, text, nullptr, nullptr, 0, nullptr, 0);
    if (mainControl->PostReset(0))
        platform::LogLine("shell: the hardware options changed; the firmware restarts");
    else
        platform::LogLine("shell: the firmware took no reset after the options changed");
}

void Tdlg_Main::RequestRestart() {
    ctx.queue.Post([this] {
        const std::size_t pages = ctx.pageCount ? ctx.pageCount() : 0;
        if (pages == 0) {
            platform::LogLine("Please restart simulation!");
            Close();
            return;
        }
        // Its answer closes the program: never dropped for other boxes.
        platform::ModalRequest notice{0, "message", "Varentide M", "Please restart simulation!", {"OK"}};
        notice.awaited = true;
        ctx.modals.AskAsync(std::move(notice),
                            [this](const platform::ModalAnswer&) { ctx.queue.Post([this] { Close(); }); });
    });
}

void Tdlg_Main::btn_SK1Click(int tag) {
    SendPanelKey(tag);
    // FocusDeviceWindow: the page moves the focus to the device screen.
}

void Tdlg_Main::SendPanelKey(int tag) {
    if (tag == 10 || tag == 11) {
        auto hooks = win::GetDeviceGuiHooks();
        if (!hooks.pushWheel || !hooks.pushWheel(tag == 10 ? -1 : 1))
            platform::FaultLog().Line("wheel dropped", "shell: wheel step dropped (no device GUI queue)");
        return;
    }
    const win::Handle device = win::FindWindow(win::kDeviceWindowClass);
    if (!device) {
        platform::FaultLog().Line("key dropped", "shell: key dropped, no device window");
        return;
    }
    // A panel button is pressed with the mouse: no modifier of an earlier
    // device-screen key (one the page saw held when it lost the focus) goes
    // with it. The lock keys stay as they are.
    win::KeyboardState keys = win::GetKeyboardState();
    keys.shift = keys.ctrl = keys.alt = false;
    win::SetKeyboardState(keys);
    if (tag == 4) {
        win::SendMessage(device, win::WM_KEYDOWN, win::VK_RETURN, win::KeyData(1));
        win::SendMessage(device, win::WM_CHAR, win::VK_RETURN, win::KeyData(1));
        win::SendMessage(device, win::WM_KEYUP, win::VK_RETURN, win::KeyData(1));
    } else if (tag >= 6 && tag <= 9) {
        const auto key = static_cast<win::WParam>(win::VK_F1 + (tag - 6));
        win::SendMessage(device, win::WM_KEYDOWN, key, win::KeyData(1));
        win::SendMessage(device, win::WM_KEYUP, key, win::KeyData(1));
    }
    // FocusDummyEdit: no panel button keeps the focus in the page.
}

void Tdlg_Main::chk_DigitalClick(int index, bool checked) {
    ctx.panel.ClickDigitalInput(static_cast<std::size_t>(index), checked);
}

void Tdlg_Main::chk_SocketClick() {
    // The port may be edited only while the socket is off.
    const bool on = form.GetBool("chk_Socket", "checked");
    form.Set("spe_Port", "enabled", B(!on));
    serverSocket->Stop();
    form.Set("chk_Socket", "active", B(false));
    if (!on) return;
    platform::service::ServiceSocketOptions options;
    options.port = static_cast<std::uint16_t>(PortValue());
    // A connection that sends no request for this long is closed (0: never).
    const std::int32_t idleSeconds = settings.IniReadInteger("Socket", "IdleSeconds", kIdleSeconds);
    if (idleSeconds < 0)
        std::fprintf(stderr, "VarentideM.ini: [Socket] IdleSeconds %ld is below 0; %d is used\n",
                     static_cast<long>(idleSeconds), kIdleSeconds);
    options.idleLimit = std::chrono::seconds(idleSeconds < 0 ? kIdleSeconds : idleSeconds);
    std::string error;
    if (serverSocket->Start(options, error)) {
        form.Set("chk_Socket", "active", B(true));
        form.Set("chk_Socket", "hint", T(kSocketHint));
        return;
    }
    // The program goes on with the socket off; the box stays ticked so
    // that the port can be changed after unticking it.
    platform::LogLine("shell: " + error);
    form.Set("chk_Socket", "hint", T(error));
    if (ctx.pageCount && ctx.pageCount() > 0)
        ctx.modals.AskAsync(platform::ModalRequest{0, "message", "Varentide M", error, {"OK"}},
                            [](const platform::ModalAnswer&) {});
}

CCmdInterpreter* Tdlg_Main::GetCommandInterpreter() const {
    IMainSysMgr* main = mainControl ? mainControl->GetMainSysMgr() : nullptr;
    // The firmware's start writes the association on its own thread.
    ICommSysMgr* comm = main != nullptr ? main->GetStartedCommSysMgr() : nullptr;
    ICommunication* communication = comm != nullptr ? comm->GetItsICommunication() : nullptr;
    return communication != nullptr ? communication->GetCCmdInterpreter(0) : nullptr;
}

std::optional<std::string> Tdlg_Main::ServerSocketClientRead(std::uint64_t connection, std::string_view frame,
                                                             bool broken) {
    using platform::service::ServiceFrame;
    if (cmdInterpreter == nullptr) cmdInterpreter = GetCommandInterpreter();
    if (cmdInterpreter == nullptr) return std::nullopt;  // no firmware or no communication part: no answer
    if (broken) return ServiceFrame::Failure();
    requestBuffer.assign(ServiceFrame::kMaxFrame, 0);
    const int length = ServiceFrame::DecodeFrame(reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size(),
                                                 requestBuffer.data(), requestBuffer.size());
    if (length <= 0) return ServiceFrame::Failure();
    answerBuffer.assign(AnswerWriter::kBufferSize, 0);
    // Connections are numbered from 1: none is the console's client.
    const std::uint16_t answerLength =
        cmdInterpreter->Dispatch(connection, reinterpret_cast<const char*>(requestBuffer.data()),
                                 static_cast<std::size_t>(length), answerBuffer.data(), answerBuffer.size());
    return ServiceFrame::Encode(std::string_view(answerBuffer.data(), answerLength));
}

void Tdlg_Main::ServerSocketClientDisconnect(std::uint64_t connection) {
    // After the teardown deleted the firmware the interpreter is gone.
    if (cmdInterpreter != nullptr && mainControl) cmdInterpreter->ClientClosed(connection);
}

void Tdlg_Main::ApplyPortEdit(std::int64_t value) {
    keepStoredPort = false;
    spe_Port.SetValue(value);
    form.Set("spe_Port", "value", I(spe_Port.GetValue()));
}

std::string Tdlg_Main::UpdateInputLabel(std::int32_t position) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", (1000 - position) * 0.1);
    return text;
}

bool Tdlg_Main::Reject(const PageCommand& command, const std::string& why) const {
    // The page can repeat a refused command at will: at most a line a second per reason.
    platform::FaultLog().Line("rejected: " + why, "panel: rejected " + command.type + " of \"" +
                                                      command.control.substr(0, 64) + "\": " + why);
    return false;
}

bool Tdlg_Main::OnPageCommand(const PageCommand& command) {
    const std::string& name = command.control;
    if (closing) return Reject(command, "the program is closing");
    if (dlg_TestFkts.Has(name)) return dlg_TestFkts.OnPageCommand(command);
    if (!form.Has(name)) return Reject(command, "no such control");
    if (!form.Usable(name)) return Reject(command, "the control or a parent is hidden or disabled");

    if (command.type == "click") {
        if (name.starts_with("btn_")) {
            btn_SK1Click(static_cast<int>(form.GetInt(name, "tag", -1)));
            return true;
        }
        if (name == "act_Close") {
            act_CloseExecute();
            return true;
        }
        if (name == "act_Options") {
            act_OptionsExecute();
            return true;
        }
        if (name.starts_with("pnl_") && name.ends_with("Name") && form.GetBool(name, "dblclick")) {
            pnl_Slot1NameDblClick(static_cast<int>(form.GetInt(name, "tag", -1)));
            return true;
        }
        // After each of these the page gives the device screen the focus.
        if (name == "act_Snapshot" || name == "tbtn_Snapshot") {
            act_SnapshotExecute();
            return true;
        }
        if (name == "act_TestData") {
            act_TestDataExecute();
            return true;
        }
        if (name == "act_Test") {  // visible only with "debug"
            act_TestExecute();
            return true;
        }
        return Reject(command, "not clickable");
    }
    if (command.type != "change") return Reject(command, "unknown command");

    if (auto i = IndexAfter(name, "tb_Analog", 20)) {
        if (!command.number) return Reject(command, "not a number");
        // Clamped to the slider's range; OnChange recomputes the label from the position.
        if (!ctx.panel.MoveSlider(static_cast<std::size_t>(*i),
                                  static_cast<std::int32_t>(std::clamp<std::int64_t>(*command.number, -100, 1100))))
            return Reject(command, "the input simulation moves the sliders");
        return true;
    }
    if (name == "spe_Port") {
        if (!command.number) return Reject(command, "not a number");
        ApplyPortEdit(*command.number);
        return true;
    }
    if (!command.flag) return Reject(command, "not a check state");
    if (auto i = IndexAfter(name, "chk_Digital", 14)) {
        chk_DigitalClick(*i, *command.flag);
        return true;
    }
    if (name == "chk_SD" || name == "chk_USBStick") {
        ctx.panel.SetMediumInserted(name == "chk_SD" ? platform::Medium::SDCard : platform::Medium::USBStick,
                                    *command.flag);
        return true;
    }
    if (name == "chk_Socket") {
        form.Set("chk_Socket", "checked", B(*command.flag));
        chk_SocketClick();
        return true;
    }
    if (name == "chk_Simulate") {
        if (!ctx.panel.ClickSimulationBox(*command.flag))
            return Reject(command, "the input simulation is held while test data is generated");
        ctx.queue.EnableTimer(tm_Simulate, ctx.panel.Simulation().timerOn);
        return true;
    }
    return Reject(command, "not changeable");
}

std::vector<platform::Control> Tdlg_Main::Snapshot() const {
    std::vector<Control> controls = form.Controls();
    for (Control& c : dlg_TestFkts.Controls()) controls.push_back(std::move(c));
    platform::PanelInputs inputs;
    ctx.panel.ReadInputs(inputs);
    const platform::SimulationView simulation = ctx.panel.Simulation();
    for (Control& c : controls) {
        const std::string& n = c.name;
        if (auto i = IndexAfter(n, "tb_Analog", 20)) {
            c.props["position"] = I(inputs.sliderPositions[*i]);
            c.props["enabled"] = B(simulation.slidersEnabled);
        } else if (n == "chk_Simulate") {
            c.props["checked"] = B(simulation.boxChecked);
            c.props["enabled"] = B(simulation.boxEnabled);
            c.props["tag"] = I(simulation.boxTag);
        } else if (auto j = IndexAfter(n, "lbl_Analog", 20)) {
            c.props["caption"] = T(UpdateInputLabel(inputs.sliderPositions[*j]));
        } else if (auto k = IndexAfter(n, "chk_Digital", 14)) {
            c.props["checked"] = B(inputs.digitalStates[*k] != 0);
        } else if (auto r = IndexAfter(n, "led_Relay", 12)) {
            c.props["on"] = B(ctx.panel.RelayLamp(*r).value_or(false));
        } else if (auto o = IndexAfter(n, "lbl_AnalogOut", 2)) {
            c.props["caption"] = T(ctx.panel.AnalogOutText(*o).value_or(""));
        } else if (n == "chk_SD") {
            c.props["checked"] = B(ctx.panel.MediumInserted(platform::Medium::SDCard));
        } else if (n == "chk_USBStick") {
            c.props["checked"] = B(ctx.panel.MediumInserted(platform::Medium::USBStick));
        } else if (n == "led_SD") {
            c.props["on"] = B(ctx.panel.MediumLamp(platform::Medium::SDCard));
        } else if (n == "led_USBStick") {
            c.props["on"] = B(ctx.panel.MediumLamp(platform::Medium::USBStick));
        }
        // The page shows the picture the lamp rule chose; it has no rule of its own.
        if (c.kind == "led") c.props["picture"] = T(std::string(LedPicture(LedOf(c.props))));
    }
    return controls;
}

}  // namespace shell

namespace shell {

void Tdlg_Main::act_TestDataExecute() {
    const std::int32_t seconds = dlg_TestFkts.TestDataSeconds();
    if (mainControl && mainControl->PostTestData(static_cast<std::uint32_t>(seconds)))
        platform::LogLine("shell: test data of " + std::to_string(seconds) + " s requested");
}

void Tdlg_Main::SnapshotNotice(const std::string& text) {
    platform::LogLine("shell: " + text);
    if (ctx.pageCount && ctx.pageCount() > 0)
        ctx.modals.AskAsync(platform::ModalRequest{0, "message", "Snapshot", text, {"OK"}},
                            [](const platform::ModalAnswer&) {});
}

void Tdlg_Main::act_SnapshotExecute() {
    if (!mainControl) return;
    try {
        IMainSysMgr* main = mainControl->GetMainSysMgr();
        IGraphicSysMgr* manager = main != nullptr ? main->GetItsIGraphicSysMgr() : nullptr;
        IGraphic* graphic = manager != nullptr ? manager->GetItsIGraphic() : nullptr;
        if (graphic == nullptr) return;
        std::uint32_t size = 0;
        std::unique_ptr<std::uint8_t[]> image;
        {
            // Firmware threads and the presentation loop draw meanwhile.
            GuiLockGuard gui;
            image.reset(graphic->CaptureScreen(size));
        }
        if (!image || size == 0) return;
        const std::filesystem::path folder = SnapshotFolder();
        const std::string base = SnapshotBaseName(GetWallClock().Now());
        // Written under a temporary name, then linked to the first free name:
        // a failed write leaves no partial file, and no snapshot replaces another.
        const std::filesystem::path temporary = folder / ("." + base + ".bmp." + std::to_string(::getpid()) + ".tmp");
        std::string error;
        const bool written = ctx.writeFile ? ctx.writeFile(temporary, image.get(), size, error)
                                           : WriteWholeFile(temporary, image.get(), size, error);
        if (!written) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            SnapshotNotice("the snapshot " + (folder / (base + ".bmp")).string() + " could not be written: " + error);
            return;
        }
        std::string name;
        for (int n = 0; n < 10000 && name.empty(); ++n) {
            const std::string candidate = base + (n == 0 ? "" : "_" + std::to_string(n)) + ".bmp";
            if (::link(temporary.c_str(), (folder / candidate).c_str()) == 0)
                name = candidate;
            else if (errno != EEXIST)
                error = std::strerror(errno), n = 10000;
        }
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        if (name.empty()) {
            SnapshotNotice("the snapshot " + (folder / (base + ".bmp")).string() +
                           " could not be written: " + (error.empty() ? std::string("no free name") : error));
            return;
        }
        {
            std::lock_guard lock(snapshotMutex);
            offeredSnapshots.push_back(name);
        }
        platform::LogLine("shell: snapshot written: " + (folder / name).string());
        // The pages offer it for download and copy it on the user's click.
        if (ctx.pageCount && ctx.pageCount() > 0)
            ctx.modals.AskAsync(platform::ModalRequest{0, "snapshot", "Snapshot", name, {"OK"}},
                                [](const platform::ModalAnswer&) {});
    } catch (const std::exception& e) {
        std::cerr << "varentide-sim: snapshot: " << e.what() << std::endl;
        SnapshotNotice(std::string("the snapshot failed: ") + e.what());
    }
}

std::filesystem::path Tdlg_Main::SnapshotFolder() const {
    // Without the program file, a program path without a folder (started
    // through the search path): the executable's own folder.
    if (ctx.programFile.empty() && (ctx.arguments.empty() || ctx.arguments[0].find('/') == std::string::npos)) {
        std::error_code error;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
        if (!error) return self.parent_path();
    }
    return programFolder;
}

std::optional<std::string> Tdlg_Main::SnapshotFile(std::string_view name) const {
    if (!IsSnapshotName(name)) return std::nullopt;
    {
        std::lock_guard lock(snapshotMutex);
        if (std::find(offeredSnapshots.begin(), offeredSnapshots.end(), name) == offeredSnapshots.end())
            return std::nullopt;
    }
    const std::filesystem::path folder = SnapshotFolder();
    std::ifstream in(folder / std::string(name), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace shell
