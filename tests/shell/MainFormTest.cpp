/*
 * Drives the simulator's main form, Tdlg_Main, as the shell, a page and the firmware would, and
 * checks the effects on the front panel, settings files, log, service socket and dialogs. Start
 * builds a ShellContext from the fixture's queue, panel and modal broker, then calls FormCreate
 * and FormShow; commands enter through OnPageCommand and results are read through Snapshot, Model
 * or the panel. The fixture's queue runs on a clock moved by hand, so a timer tick needs
 * clock.Advance followed by a pump of the queue. FormDestroy writes the general settings, while an
 * accepted options dialog stores its own at once. The device GUI state, log sink, text table and
 * wall clock are process-wide, so the fixtures set and restore them.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "firmware/comm/CCmdInterpreter.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/FormatFields.hpp"
#include "firmware/core/IGuiTextTable.hpp"
#include "firmware/core/NeighbourServices.hpp"
#include "firmware/core/detail/MainControlSetup.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "platform/KeyboardState.hpp"
#include "platform/Log.hpp"
#include "platform/LogThrottle.hpp"
#include "platform/WallClock.hpp"
#include "platform/window/Window.hpp"
#include "shell/MainForm.hpp"
#include "shell/PanelBridge.hpp"
#include "support/FakeCommSysMgr.hpp"
#include "support/FakeCommunication.hpp"
#include "support/FakeEventList.hpp"
#include "support/FakeGraphic.hpp"
#include "support/FakeGraphicSysMgr.hpp"
#include "support/FakeMainSysMgr.hpp"
#include "support/FakeMessageList.hpp"
#include "support/FakeOptions.hpp"
#include "support/FakeSetup.hpp"
#include "support/ServiceClient.hpp"

namespace fs = std::filesystem;
namespace win = platform::window;
using namespace std::chrono_literals;
using shell::PageCommand;
using shell::Tdlg_Main;

namespace {

// A file that cannot be opened gives an empty string, not an exception. A missing and an empty
// file therefore look alike here; a test that cares about the difference asks fs::exists.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Stands for a framework that does not come up: the form must then work without a main control and
// close itself at its first timer tick.
class FailingFramework : public shell::FirmwareHost {
public:
    bool InitFramework() override { return false; }
    std::unique_ptr<shell::MainControl> CreateMainControl() override { return nullptr; }
};

// Writes down the order in which the form starts the framework, creates the control and deletes
// it. The control holds a reference to the host's list and still writes to it in its destructor,
// so the host must outlive the control: a test with a local host runs FormDestroy before the host
// goes out of scope.
class RecordingFirmware : public shell::FirmwareHost {
public:
    struct Control : shell::MainControl {
        explicit Control(std::vector<std::string>& events) : events(events) { events.push_back("created"); }
        ~Control() override { events.push_back("deleted"); }
        std::vector<std::string>& events;
    };
    bool InitFramework() override {
        events.push_back("framework");
        return true;
    }
    std::unique_ptr<shell::MainControl> CreateMainControl() override { return std::make_unique<Control>(events); }
    std::vector<std::string> events;
};

// Gives each test a folder of its own and a form whose log, waiting time and page count the test
// can see or set. Derived fixtures extend SetUp and TearDown and must call these, since the folder
// and the log sink come from here.
class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep test programs that run side by side out of each
        // other's files. What an earlier process with the same id left behind is removed first,
        // because a leftover ini file would change what the form reads at start.
        dir = fs::temp_directory_path() / ("vt-mainform-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Log lines can arrive from a firmware or page thread while the test reads them, so the
        // sink appends under logMutex and Log() copies under the same mutex. The sink captures the
        // fixture and has to be replaced before the fixture dies.
        previousSink = platform::SetLogSink([this](std::string_view line) {
            std::lock_guard lock(logMutex);
            log += std::string(line) + "\n";
        });
        // The flag is shared by the whole process. A value of 1 left by the test before would hide
        // a form that fails to set it, and the framework failure test expects 0.
        win::DeviceGui().running.store(0);
        platform::FaultLog().Reset();  // each test sees its first rejection of a kind logged
    }
    void TearDown() override {
        // The form goes first, while the sink, queue, panel and folder it refers to still exist.
        // Only then are the process-wide sink and hooks put back.
        form.reset();
        platform::SetLogSink(previousSink);
        win::SetDeviceGuiHooks({});
        // On POSIX systems, deleting a file needs write permission on its folder, not on the file
        // itself. Restoring the owner's rights on the folder is thus enough for remove_all, even
        // with the ini file that one test makes read-only.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }

    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // following Start reads it. Opening truncates the file: each call replaces the former settings
    // and adds nothing to them.
    void WriteRegistry(const std::string& text) { std::ofstream(dir / "VarentideM-registry.ini") << text; }
    void WriteIni(const std::string& text) { std::ofstream(dir / "VarentideM.ini") << text; }

    // Starts a new form and returns a reference that holds until the next Start or the teardown.
    // The settings are read on the way, so WriteIni and WriteRegistry have to come before it.
    // Without a firmware host the form runs with no main control.
    Tdlg_Main& Start(std::vector<std::string> arguments = {"/opt/sim/varentide-sim"},
                     shell::FirmwareHost* firmware = nullptr) {
        // The page count is read through a callback, so a test may change pages after the start
        // and the form sees the new number. The wait callback adds up the time and does not sleep,
        // which lets a test check the teardown's wait without spending it.
        shell::ShellContext context{queue,
                                    panel,
                                    modals,
                                    dir,
                                    std::move(arguments),
                                    firmware,
                                    [this] { return pages; },
                                    [this](std::chrono::milliseconds d) { waited += d; }};
        // Without this line make_unique would build the new form while the old one still lived,
        // and two forms would be attached to the same panel and queue for a moment.
        form.reset();
        form = std::make_unique<Tdlg_Main>(context);
        form->FormCreate();
        form->FormShow();
        return *form;
    }

    // Sends a page command and passes on the form's verdict: false means refused. A check box
    // needs {} in the number's place, as in Command("change", "chk_Socket", {}, true), because
    // number and flag are separate fields and the form checks that the right one is filled.
    bool Command(const std::string& type, const std::string& control, std::optional<std::int64_t> number = {},
                 std::optional<bool> flag = {}) {
        return form->OnPageCommand(PageCommand{type, control, number, flag});
    }

    // Returns a copy out of a fresh snapshot, so a result does not follow later changes: call it
    // again after each command. An unknown name is reported as a failure by name before the empty
    // control is handed back.
    platform::Control Find(const std::string& name) {
        for (auto& c : form->Snapshot())
            if (c.name == name) return c;
        ADD_FAILURE() << "no control " << name;
        return {};
    }
    bool Visible(const std::string& name) { return std::get<bool>(Find(name).props.at("visible")); }
    std::string Log() {
        std::lock_guard lock(logMutex);
        return log;
    }

    fs::path dir;
    // Declared ahead of the queue, which keeps a reference to it: members are built in this order
    // and destroyed in reverse.
    platform::ManualClock clock;
    platform::ShellQueue queue{clock};
    platform::FrontPanel panel;
    platform::ModalBroker modals;
    // The number of connected pages as the form is told. With 0 there is nobody to answer a
    // dialog, so notices are logged and choices are cancelled.
    std::size_t pages = 0;
    // The sum of the waits the form asked for, through all forms of one test.
    std::chrono::milliseconds waited{0};
    std::unique_ptr<Tdlg_Main> form;
    std::mutex logMutex;
    std::string log;
    platform::LogSink previousSink;
};

}  // namespace

// A start without any settings files uses the defaults, and writing is left to the teardown. Close
// and FormDestroy are called twice on purpose, as a window and its owner may both end the form.
TEST_F(MainFormTest, FirstStartReadsDefaultsAndTeardownWritesItsKeysOnce) {
    auto& f = Start();
    EXPECT_EQ(win::DeviceGui().x.load(), 10);
    EXPECT_EQ(win::DeviceGui().y.load(), 10);
    EXPECT_EQ(win::DeviceGui().running.load(), 1);
    EXPECT_FALSE(panel.MediumInserted(platform::Medium::SDCard));
    EXPECT_FALSE(panel.MediumInserted(platform::Medium::USBStick));
    EXPECT_EQ(panel.Options(), (platform::HardwareOptions{{1, 1, 1, 1, 2}, 1, 1, 1, 0}));
    EXPECT_EQ(f.PortValue(), 8000);
    EXPECT_FALSE(f.Model().GetBool("chk_Socket", "checked"));
    EXPECT_TRUE(f.Model().GetBool("spe_Port", "enabled"));
    EXPECT_EQ(f.GetMainControl(), nullptr);
    EXPECT_FALSE(fs::exists(dir / "VarentideM.ini")) << "reading writes nothing";

    f.Close();
    f.Close();
    queue.Run();
    f.FormDestroy();
    f.FormDestroy();
    // The count rises with each call of FormDestroy, whereas the work is done once: two calls give
    // a count of 2 but a single wait of 100 ms.
    EXPECT_EQ(f.TeardownCount(), 2);
    EXPECT_EQ(waited, 100ms) << "one teardown, one wait";
    // The whole text is compared, so the order of the sections and keys, the blank lines between
    // sections and the values written for untouched windows are all fixed by this test. A new key
    // in the teardown has to be added here.
    EXPECT_EQ(Slurp(dir / "VarentideM-registry.ini"),
              "[gui]\nWindowPosX=10\nWindowPosY=10\n\n[Media]\nSDCard=0\nUSBStick=0\n\n"
              "[dlg_Main\\Form]\nState=0\nTop=10\nLeft=10\nHeight=779\nWidth=910\n\n"
              "[dlg_TestFkts\\Form]\nState=0\nTop=100\nLeft=100\nHeight=698\nWidth=967\n\n"
              "[dlg_TestFkts]\nTestUserPassword=06928\n\n"
              "[dlg_Options\\Form]\nState=0\nTop=371\nLeft=696\nHeight=338\nWidth=528\n");
    EXPECT_EQ(Slurp(dir / "VarentideM.ini"), "[Socket]\nPort=8000\nEnabled=0\n");
}

// Port=0x1F40 is 4096 + 3840 + 64 = 8000, so the form shows a decimal port for a hexadecimal
// entry. The teardown cannot store it in the read-only file, must log that and still finish the
// other steps.
TEST_F(MainFormTest, TeardownRunsInOrderAndSurvivesAReadOnlyIniFile) {
    WriteIni("[Socket]\nPort=0x1F40\nEnabled=1\n");
    fs::permissions(dir / "VarentideM.ini", fs::perms::owner_read);
    RecordingFirmware firmware;
    auto& f = Start({"sim"}, &firmware);
    EXPECT_EQ(f.PortValue(), 8000);
    EXPECT_TRUE(f.Model().GetBool("chk_Socket", "checked"));
    EXPECT_FALSE(f.Model().GetBool("spe_Port", "enabled")) << "the port is fixed while the socket is on";
    ASSERT_NE(f.GetMainControl(), nullptr);
    // The card is put in on the panel after the start, so SDCard=1 in the registry file proves
    // that the teardown stores the current state and not the one it read.
    panel.SetMediumInserted(platform::Medium::SDCard, true);
    f.Close();
    queue.Run();
    f.FormDestroy();
    EXPECT_EQ(firmware.events, (std::vector<std::string>{"framework", "created", "deleted"}));
    EXPECT_NE(Slurp(dir / "VarentideM-registry.ini").find("SDCard=1"), std::string::npos);
    EXPECT_NE(Log().find("read-only"), std::string::npos) << "F32: logged, not thrown";
    // The entry is still in its hexadecimal form: the failed write neither emptied nor partly
    // changed the file.
    EXPECT_EQ(Slurp(dir / "VarentideM.ini"), "[Socket]\nPort=0x1F40\nEnabled=1\n");
}

// With the framework not started, running stays 0, and the form's 100 ms timer takes that as the
// end of the device. At 99 ms RunPending still returns true; one millisecond later the tick closes
// the form and it returns false.
TEST_F(MainFormTest, AFrameworkStartFailureClosesAtTheFirstTickWithOneTeardown) {
    FailingFramework firmware;
    auto& f = Start({"sim"}, &firmware);
    EXPECT_EQ(win::DeviceGui().running.load(), 0);
    EXPECT_EQ(f.GetMainControl(), nullptr);
    clock.Advance(99ms);
    EXPECT_TRUE(queue.RunPending());
    clock.Advance(1ms);
    EXPECT_FALSE(queue.RunPending()) << "tmr_Main closed the form";
    f.FormDestroy();
    EXPECT_TRUE(fs::exists(dir / "VarentideM.ini")) << "the settings are written regardless";
    EXPECT_EQ(f.TeardownCount(), 1);
}

// The expected values stand in the order slots, power supply, Anybus, communication card,
// application. Out-of-range entries do not all go the same way: Anybus=5 reads as 0 but Anybus=-2
// as 1, and Application=7 reads as 0 while 6 is kept. PowerSupply=0 reads as 1.
TEST_F(MainFormTest, HardwareOptionsAreBounded) {
    struct Case {
        const char* stored;
        platform::HardwareOptions expected;
    } cases[] = {
        {"Slot4=7\nSlot0=2\nAnybus=4\nPowerSupply=0", {{1, 1, 1, 1, 2}, 1, 4, 1, 0}},
        {"Slot4=1\nAnybus=5\nComm=3\nApplication=7", {{1, 1, 1, 1, 1}, 1, 0, 1, 0}},
        {"Slot2=abc\nSlot3=0\nApplication=6\nComm=0", {{1, 1, 1, 0, 2}, 1, 1, 0, 6}},
        // Negative values read as their defaults, so the panels and the card detection agree.
        {"Slot1=-1\nSlot4=-3\nAnybus=-2\nApplication=-1\nComm=-1", {{1, 1, 1, 1, 2}, 1, 1, 1, 0}},
    };
    // The options are read at the start, so each case needs its own file and its own form. The
    // file holds just the keys of the case; the absent ones show the defaults.
    for (const auto& c : cases) {
        WriteRegistry(std::string("[Options]\n") + c.stored + "\n");
        Start();
        EXPECT_EQ(panel.Options(), c.expected) << c.stored;
    }
}

// The stored keys count slots from 0 and the panel names count them from 1: Slot4 belongs to
// pnl_Slot5Name. The value 2 puts a digital card there and 1 an analog card, and the two share the
// place, so one panel must hide when the other shows.
TEST_F(MainFormTest, CardPanelsFollowSlotFive) {
    WriteRegistry("[Options]\nSlot4=2\n");
    Start();
    EXPECT_TRUE(Visible("pnl_DigitalCard1"));
    EXPECT_FALSE(Visible("pnl_AnalogCard4"));
    EXPECT_TRUE(Visible("pnl_DigitalCard0"));
    // The second digital card carries inputs 6 to 13 and relays 6 to 11. Their parent decides
    // whether they can be used: when the card's panel is hidden, commands to them are refused as
    // well.
    for (int i = 6; i < 14; ++i) EXPECT_EQ(Find("chk_Digital" + std::to_string(i)).parent, "pnl_DigitalCard1");
    for (int i = 6; i < 12; ++i) EXPECT_EQ(Find("led_Relay" + std::to_string(i)).parent, "pnl_DigitalCard1");
    EXPECT_EQ(Find("lbl_AnalogOut1").parent, "pnl_DigitalCard1");
    EXPECT_EQ(std::get<std::string>(Find("pnl_Slot5Name").props.at("color")), "#FFFF80");
    EXPECT_EQ(std::get<std::string>(Find("gb_Analog5").props.at("caption")), " Analog 6 ");
    // Each analog card holds four boxes, so box 5 is the second one of its card and sits one box
    // height and one gap below the first: 8 + 158 = 166.
    EXPECT_EQ(std::get<std::int64_t>(Find("gb_Analog5").props.at("top")), 8 + 1 * (150 + 8));

    WriteRegistry("[Options]\nSlot4=1\nSlot2=0\n");
    Start();
    EXPECT_FALSE(Visible("pnl_DigitalCard1"));
    EXPECT_TRUE(Visible("pnl_AnalogCard4"));
    EXPECT_FALSE(Visible("pnl_AnalogCard2"));
    EXPECT_EQ(std::get<std::string>(Find("pnl_Slot5Name").props.at("color")), "#6FB7FF");
    EXPECT_EQ(std::get<std::string>(Find("pnl_Slot3Name").props.at("color")), "#C0C0C0");
    // The controls of a hidden card take no input.
    EXPECT_FALSE(Command("change", "chk_Digital10", {}, true));
    EXPECT_NE(Log().find("hidden or disabled"), std::string::npos);
    EXPECT_EQ(panel.DigitalCount(10), 0u);
    // Four sliders belong to a slot, so slider 9 lies in slot 3 (9 / 4 = 2, counted from 0) and
    // slider 17 in slot 5 (17 / 4 = 4). The number 0 is a valid position, so a refusal can come
    // only from the card.
    EXPECT_FALSE(Command("change", "tb_Analog9", 0)) << "slot 3 is empty";
    EXPECT_TRUE(Command("change", "tb_Analog17", 0)) << "slot 5 holds an analog card";
}

// A stored port the socket cannot take is named on stderr, as "Panel"/"Port"
// and the codes are, and stays in the file (the teardown writes the port
// only when it was taken or changed in the page).
TEST_F(MainFormTest, StoredPortIsClampedAndHexIsRead) {
    // Each row gives the text in the file, the port used, the message and the text in the file
    // afterwards. "500" is raised to 1000 and reported, yet "500" stays in the file; "0x1F40" is
    // taken without a message and is therefore written back as 8000.
    const struct {
        const char* stored;
        std::int32_t expected;
        const char* note;     // on stderr; empty for none
        const char* written;  // "Port" in the file after the teardown
    } cases[] = {
        {"500", 1000, "VarentideM.ini: [Socket] Port 500 is outside 1000 to 9999; port 1000 is used\n", "500"},
        {"21701", 9999, "VarentideM.ini: [Socket] Port 21701 is outside 1000 to 9999; port 9999 is used\n", "21701"},
        {"65535", 9999, "VarentideM.ini: [Socket] Port 65535 is outside 1000 to 9999; port 9999 is used\n", "65535"},
        {"0x1F40", 8000, "", "8000"},
        {"abc", 8000, "VarentideM.ini: [Socket] Port is not a number; port 8000 is used\n", "abc"},
        {"", 8000, "VarentideM.ini: [Socket] Port is not a number; port 8000 is used\n", ""},
        {"9999", 9999, "", "9999"},
    };
    for (const auto& c : cases) {
        WriteIni(std::string("[Socket]\nPort=") + c.stored + "\nEnabled=0\n");
        // The capture begins before Start because the port is read and reported during the start.
        testing::internal::CaptureStderr();
        const std::int32_t port = Start().PortValue();
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(port, c.expected) << c.stored;
        // The first and the last hit are the same position when the text occurs once, and both are
        // npos when it does not occur: the message must not come twice.
        EXPECT_EQ(errors.find("[Socket] Port"), errors.rfind("[Socket] Port")) << errors;
        if (*c.note != '\0')
            EXPECT_NE(errors.find(c.note), std::string::npos) << c.stored << "\n" << errors;
        else
            EXPECT_EQ(errors.find("[Socket] Port"), std::string::npos) << c.stored << "\n" << errors;
        // The teardown decides whether to write the port, so the file is compared after it and
        // before the next case overwrites it.
        form->FormDestroy();
        EXPECT_EQ(Slurp(dir / "VarentideM.ini"), std::string("[Socket]\nPort=") + c.written + "\nEnabled=0\n")
            << c.stored;
    }
    // A port chosen in the page replaces what could not be taken.
    WriteIni("[Socket]\nPort=abc\n");
    // A page's choice counts as a new value even though the stored text could not be read, so this
    // time the teardown replaces "abc" with 8123.
    testing::internal::CaptureStderr();
    Start();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[Socket] Port is not a number"), std::string::npos);
    EXPECT_TRUE(Command("change", "spe_Port", 8123));
    form->FormDestroy();
    EXPECT_EQ(Slurp(dir / "VarentideM.ini"), "[Socket]\nPort=8123\nEnabled=0\n");
}

// The word is looked for in the whole argument list, the first entry included, and compared as a
// whole word without regard to case: "DeBuG" counts and "debugx" does not. The developer controls
// are hidden without it, and a hidden control refuses its click.
TEST_F(MainFormTest, DebugInAnyCaseAtAnyPositionShowsTheDeveloperControls) {
    for (auto arguments : std::vector<std::vector<std::string>>{{"sim", "DeBuG"}, {"debug"}, {"sim", "x", "DEBUG"}}) {
        Start(arguments);
        EXPECT_TRUE(Visible("act_Test")) << arguments.back();
        EXPECT_TRUE(Visible("lbl_ScreenSaver"));
        EXPECT_TRUE(Visible("led_ScreenSaver"));
        EXPECT_EQ(std::get<std::int64_t>(Find("led_ScreenSaver").props.at("colour")), 7);
    }
    Start({"sim", "debugx"});
    EXPECT_FALSE(Visible("act_Test"));
    EXPECT_FALSE(Visible("led_ScreenSaver"));
    EXPECT_FALSE(Command("click", "act_Test")) << "hidden: refused";
}

// Goes through the picture names a lamp can have: dark and lit, a lamp colour with no dark picture
// of its own, and a hidden lamp. The names reach the page as they are, so a renamed picture has to
// be changed on both sides.
TEST_F(MainFormTest, LampsCarryThePictureOfTheLampRule) {
    Start({"sim", "debug"});
    // Looks the lamp up again at each call through the fixture's form, so it also works for the
    // form made by the second Start below.
    auto picture = [this](const std::string& name) { return std::get<std::string>(Find(name).props.at("picture")); };
    EXPECT_EQ(picture("led_Relay7"), "LED2_ROT_DUNKEL");
    panel.SetRelayLamp(7, true);
    EXPECT_EQ(picture("led_Relay7"), "LED2_ROT");
    EXPECT_EQ(picture("led_ScreenSaver"), "LED2_GRAU_DUNKEL") << "white has no dark picture";
    panel.SetMediumLamp(platform::Medium::SDCard, true);
    EXPECT_EQ(picture("led_SD"), "LED2_GELB");
    Start();
    EXPECT_EQ(picture("led_ScreenSaver"), "LED2_NOTVISIBLE") << "hidden without \"debug\"";
}

// The slider runs upside down: the label shows (1000 - position) / 10 per cent, so position 730
// gives 27.0%. Positions are limited to -100 up to 1100, which gives 110.0% down to -10.0%; 5000
// is stored as 1100. A value outside is limited and the command still counts as accepted.
TEST_F(MainFormTest, SlidersShowPercentAndTheCardsReadTheSamePosition) {
    Start();
    struct Case {
        std::int64_t sent;
        std::int32_t position;
        const char* label;
    } cases[] = {{1000, 1000, "0.0%"}, {0, 0, "100.0%"},       {1100, 1100, "-10.0%"}, {-100, -100, "110.0%"},
                 {730, 730, "27.0%"},  {5000, 1100, "-10.0%"}, {-7000, -100, "110.0%"}};
    for (auto c : cases) {
        ASSERT_TRUE(Command("change", "tb_Analog4", c.sent));
        EXPECT_EQ(panel.SliderPosition(4), c.position);
        EXPECT_EQ(std::get<std::string>(Find("lbl_Analog4").props.at("caption")), c.label) << c.sent;
        EXPECT_EQ(std::get<std::int64_t>(Find("tb_Analog4").props.at("position")), c.position);
    }
}

// Names must match exactly: sliders run from 0 to 19, so tb_Analog20 is unknown, and tb_Analog04
// with its leading zero is no other spelling of tb_Analog4. Digital inputs end at 13. The
// remaining rows have a known control with the wrong kind of value or the wrong kind of command.
TEST_F(MainFormTest, PageCommandsAreValidatedAndRejectionsLogged) {
    Start();
    struct Case {
        PageCommand command;
        const char* why;
    } cases[] = {
        {{"change", "tb_Analog20", 5, {}}, "no such control"},
        {{"change", "tb_Analog04", 5, {}}, "no such control"},
        {{"change", "nonsense", 5, {}}, "no such control"},
        {{"change", "tb_Analog3", {}, true}, "not a number"},
        {{"change", "chk_Digital14", {}, true}, "no such control"},
        {{"change", "chk_Digital2", 1, {}}, "not a check state"},
        {{"click", "Memo1", {}, {}}, "not clickable"},
        {{"change", "btn_SK1", {}, true}, "not changeable"},
        {{"press", "btn_SK1", {}, {}}, "unknown command"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(form->OnPageCommand(c.command)) << c.command.control;
        EXPECT_NE(Log().find(c.why), std::string::npos) << c.why;
    }
    // The port is editable only while the socket is off; the spin rule applies.
    ASSERT_TRUE(Command("change", "spe_Port", 500));
    EXPECT_EQ(form->PortValue(), 1000);
    // The box is accepted whether or not the port can be opened, so this works on machines that do
    // not let the test listen on port 1000. The port field is locked by the box alone.
    ASSERT_TRUE(Command("change", "chk_Socket", {}, true));
    EXPECT_FALSE(Command("change", "spe_Port", 2000));
    EXPECT_EQ(form->PortValue(), 1000);
    ASSERT_TRUE(Command("change", "chk_Socket", {}, false));
    EXPECT_TRUE(Command("change", "spe_Port", 2000));
    EXPECT_EQ(form->PortValue(), 2000);
}

TEST_F(MainFormTest, DigitalClicksCountTicksAndMediaFollowTheirBoxes) {
    Start();
    // One count stands for a full on and off of the box: three pairs give 3, not 6, and leave the
    // input off.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(Command("change", "chk_Digital3", {}, true));
        ASSERT_TRUE(Command("change", "chk_Digital3", {}, false));
    }
    EXPECT_EQ(panel.DigitalCount(3), 3u);
    EXPECT_EQ(panel.DigitalInput(3), false);
    ASSERT_TRUE(Command("change", "chk_USBStick", {}, true));
    EXPECT_TRUE(panel.MediumInserted(platform::Medium::USBStick));
    // The lamp belongs to the firmware and the box to the user, so lighting the lamp must not put
    // a card in.
    form->SetSdCardLed(true);
    EXPECT_TRUE(std::get<bool>(Find("led_SD").props.at("on"))) << "regardless of chk_SD";
    EXPECT_FALSE(std::get<bool>(Find("chk_SD").props.at("checked")));
}

// A window on a thread of its own plays the device and records the messages the panel's buttons
// cause. What it records is shared with the test thread and guarded by the mutex.
TEST_F(MainFormTest, KeysReachTheDeviceWindowAsTheWindowSystemWouldSendThem) {
    Start();
    std::mutex mutex;
    std::vector<std::array<std::uintptr_t, 3>> seen;
    std::vector<win::KeyboardState> heldWithKeys;
    std::promise<win::Handle> created;
    std::thread device([&] {
        win::Handle h = win::CreateWindow({std::string(win::kDeviceWindowClass),
                                           [&](win::Handle hw, std::uint32_t m, win::WParam w, win::LParam l) {
                                               if (m == win::WM_KEYDOWN || m == win::WM_KEYUP || m == win::WM_CHAR) {
                                                   std::lock_guard lock(mutex);
                                                   seen.push_back({m, w, static_cast<std::uintptr_t>(l)});
                                                   // The keyboard state is read inside the handler,
                                                   // since the modifiers must be right at the moment
                                                   // the message is handled; a look after the click
                                                   // would miss a state that is changed for the click
                                                   // and restored behind it.
                                                   heldWithKeys.push_back(win::GetKeyboardState());
                                               }
                                               return win::DefWindowProc(hw, m, w, l);
                                           }},
                                          "Varentide M", {10, 10, 800, 480});
        created.set_value(h);
        win::Message m;
        while (win::GetMessage(m) > 0) win::DispatchMessage(m);
    });
    // Waits until the window exists. Without this the first click could find no device window, and
    // the key would go nowhere.
    created.get_future().get();
    std::vector<std::int32_t> wheel;
    // The second hook receives the turns of the wheel: -1 for left and 1 for right. Returning true
    // reports the turn as taken.
    win::SetDeviceGuiHooks({nullptr, [&](std::int32_t payload) {
                                wheel.push_back(payload);
                                return true;
                            }});

    // The last device-screen key left Ctrl and Caps Lock in the state: the
    // soft key goes without the modifier, the lock stays.
    win::SetKeyboardState({.shift = true, .ctrl = true, .alt = true, .capsLock = true});
    ASSERT_TRUE(Command("click", "btn_SK2"));
    {
        // The list is checked straight after the click without waiting for the device thread, so
        // this relies on the click returning only when the window has handled the messages.
        std::lock_guard lock(mutex);
        EXPECT_EQ(seen,
                  (std::vector<std::array<std::uintptr_t, 3>>{{win::WM_KEYDOWN, 0x71, 1}, {win::WM_KEYUP, 0x71, 1}}));
        for (const win::KeyboardState& held : heldWithKeys)
            EXPECT_EQ(held, (win::KeyboardState{.capsLock = true})) << "a panel key carries no modifier";
        seen.clear();
    }
    win::SetKeyboardState({});
    ASSERT_TRUE(Command("click", "btn_Enter"));
    {
        std::lock_guard lock(mutex);
        // Enter also yields a character message, between key down and key up, whereas the soft key
        // above has only the two. The order is part of the check.
        EXPECT_EQ(seen, (std::vector<std::array<std::uintptr_t, 3>>{
                            {win::WM_KEYDOWN, 13, 1}, {win::WM_CHAR, 13, 1}, {win::WM_KEYUP, 13, 1}}));
        seen.clear();
    }
    ASSERT_TRUE(Command("click", "btn_SpinLeft"));
    ASSERT_TRUE(Command("click", "btn_SpinRight"));
    EXPECT_EQ(wheel, (std::vector<std::int32_t>{-1, 1}));
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(seen.empty()) << "no window message for the wheel";
    }
    // Closing the form asks the device window to close; its loop ends.
    form->Close();
    // The join returns only if closing the form ended the message loop. Afterwards no window of
    // the device's class may be left to be found by a later test.
    device.join();
    EXPECT_FALSE(win::FindWindow(win::kDeviceWindowClass));
}

TEST_F(MainFormTest, RestartNoticeWithoutAPageLogsAndCloses) {
    Start();
    panel.RequestRestart();  // as the firmware's thread would
    // With pages at 0 nobody could confirm the notice, so the text goes to the log and the same
    // pump closes the form.
    EXPECT_FALSE(queue.RunPending());
    EXPECT_NE(Log().find("Please restart simulation!"), std::string::npos);
}

TEST_F(MainFormTest, RestartNoticeWithAPageClosesAfterOk) {
    std::vector<platform::ModalRequest> shown;
    // The presenter is a pair of callbacks: one shows a request and returns true when it took it,
    // the other withdraws a request by its id. The request stays pending until Answer is called
    // with that id.
    modals.SetPresenter({[&](const platform::ModalRequest& r) {
                             shown.push_back(r);
                             return true;
                         },
                         [](std::uint64_t) {}});
    pages = 1;
    Start();
    panel.RequestRestart();
    EXPECT_TRUE(queue.RunPending());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Please restart simulation!");
    EXPECT_TRUE(queue.RunPending()) << "still open until answered";
    EXPECT_TRUE(modals.Answer(shown[0].id, {true, ""}));
    EXPECT_FALSE(queue.RunPending());
}

// Only regular files with a name in front of the extension are offered, and the extension may be
// in either case. So the folder sub.rpd, the bare ".rpd" and notes.txt drop out, which leaves
// QTX003A.rpd and b.RPD.
TEST_F(MainFormTest, ChooserOffersOnlyParameterFilesAndIsCancelledWithoutAPage) {
    Start();
    fs::create_directories(dir / "SD" / "sub.rpd");
    for (auto name : {"QTX003A.rpd", "b.RPD", "notes.txt", ".rpd"}) std::ofstream(dir / "SD" / name) << "x";
    EXPECT_FALSE(panel.ChooseParameterFile((dir / "SD").string(), "QTX003A.rpd").chosen) << "no presenter";

    std::promise<platform::ModalRequest> shown;
    modals.SetPresenter({[&](const platform::ModalRequest& r) {
                             shown.set_value(r);
                             return true;
                         },
                         [](std::uint64_t) {}});
    // ChooseParameterFile blocks its caller until the answer is there, as it does for a firmware
    // thread. It therefore runs on another thread while this one takes the request from the
    // promise and answers it.
    auto choice =
        std::async(std::launch::async, [&] { return panel.ChooseParameterFile((dir / "SD").string(), "QTX003A.rpd"); });
    auto request = shown.get_future().get();
    EXPECT_EQ(request.choices, (std::vector<std::string>{"QTX003A.rpd", "b.RPD"}));
    EXPECT_EQ(request.text, "QTX003A.rpd");
    ASSERT_TRUE(modals.Answer(request.id, {true, "b.RPD"}));
    auto result = choice.get();
    EXPECT_TRUE(result.chosen);
    // The page answers with a bare name, but the caller gets the full path in the folder it asked
    // for.
    EXPECT_EQ(result.fileName, (dir / "SD" / "b.RPD").string());
}

// The presenter accepts the request and never answers. If the teardown did not cancel what is
// pending, the waiting thread would stay blocked and choice.get() would never return.
TEST_F(MainFormTest, TeardownReleasesAWaitingChooser) {
    modals.SetPresenter({[](const platform::ModalRequest&) { return true; }, [](std::uint64_t) {}});
    auto& f = Start();
    std::ofstream(dir / "a.rpd") << "x";
    auto choice = std::async(std::launch::async, [&] { return panel.ChooseParameterFile(dir.string(), ""); });
    while (modals.Pending().empty()) std::this_thread::yield();
    f.Close();
    queue.Run();
    f.FormDestroy();
    EXPECT_FALSE(choice.get().chosen);
}

// Firmware threads switch lamps and outputs and read the inputs while page
// events arrive on the server's thread and run on the shell queue.
TEST_F(MainFormTest, FirmwareThreadsAndPageEventsTogether) {
    // This queue runs on real time, unlike the fixture's, because Run has to wait for work that
    // other threads post. The form is a local one bound to this queue, and the fixture's own form
    // stays empty.
    platform::ShellQueue realQueue;
    shell::ShellContext context{realQueue, panel, modals, dir, {"sim"}, nullptr, [] { return std::size_t{0}; },
                                nullptr};
    Tdlg_Main f(context);
    f.FormCreate();
    shell::PanelBridge bridge(realQueue);
    bridge.Attach(&f);
    std::atomic<bool> stop{false};
    std::thread measurement([&] {
        platform::PanelInputs inputs;
        // The remainders keep each index in its range: 12 relay lamps, 14 digital inputs, 2 analog
        // outputs and 20 sliders. Inputs are fed back to lamps and texts so that reads and writes
        // of the panel overlap.
        for (std::uint32_t cycle = 0; !stop; ++cycle) {
            panel.ReadInputs(inputs);
            panel.SetRelayLamp(cycle % 12, inputs.digitalStates[cycle % 14] != 0);
            panel.SetAnalogOutText(cycle % 2, std::to_string(inputs.sliderPositions[cycle % 20]));
        }
    });
    // Reads the form's state the way a server thread would, so a snapshot taken halfway through a
    // change on the queue has a chance to show.
    std::thread publisher([&] {
        while (!stop) (void)bridge.Snapshot(), (void)bridge.Version();
    });
    std::thread page([&] {
        for (int i = 0; i < 3000; ++i) {
            platform::web::PageMessage m;
            m.kind = platform::web::PageMessage::Kind::Change;
            if (i % 2) {
                m.control = "tb_Analog" + std::to_string(i % 20);
                // Gives positions from -199 to 1199 (i is odd here), a little beyond the slider
                // range at both ends, so the limits are applied while other threads read the
                // positions.
                m.number = i % 1400 - 200;
            } else {
                m.control = "chk_Digital" + std::to_string(i % 14);
                // i / 14 changes after each full round of the inputs, so a box is ticked in one
                // round and unticked in the next.
                m.flag = (i / 14) % 2 == 0;
            }
            bridge.OnCommand(m);
        }
        // Posted by the page thread after its last command, so the queue ends with the page's work
        // behind it.
        realQueue.Post([&] { f.Close(); });
    });
    // This thread is the shell thread until the form closes. The other two threads are stopped and
    // joined only afterwards, and the form is destroyed last because they use the panel and the
    // bridge until then.
    realQueue.Run();
    page.join();
    stop = true;
    measurement.join();
    publisher.join();
    f.FormDestroy();
    for (std::size_t i = 0; i < 20; ++i) {
        auto p = panel.SliderPosition(i);
        ASSERT_TRUE(p && *p >= -100 && *p <= 1100);
    }
}

// The firmware asks for the device GUI from its own thread; the GUI then runs
// inside the shell queue's event, pumping the queue so the panel stays live.
TEST_F(MainFormTest, DeviceGuiRunsInsideTheShellQueueAndItsEndClosesThePanel) {
    Start();
    int pumped = 0;
    win::GuiStartArgs seen;
    // The first hook is the device GUI itself. It is called from within RunPending and pumps the
    // same queue again, so the queue has to allow a nested pump.
    win::SetDeviceGuiHooks({[&](const win::GuiStartArgs& args) {
                                seen = args;
                                EXPECT_TRUE(queue.RunPending());
                                form->OnPageCommand({"change", "tb_Analog2", 0, {}});  // the panel still works
                                // The 150 ms include a tick of the form's 100 ms timer. It must
                                // not close the form, since the start set running to 1, so each of
                                // the three pumps returns true.
                                for (int i = 0; i < 3; ++i) {
                                    clock.Advance(50ms);
                                    if (queue.RunPending()) ++pumped;
                                }
                                win::DeviceGui().running.store(0);  // the device window has closed
                                clock.Advance(100ms);
                                EXPECT_FALSE(queue.RunPending()) << "tmr_Main closes the panel";
                                return 0;
                            },
                            nullptr});
    win::GuiStartArgs args;
    args.title = "Varentide M";
    args.x = 33;
    // The thread is joined before the queue is pumped, so StartDeviceGui may only hand the request
    // over: if it waited for the GUI to end, the join would never return.
    std::thread([&] { panel.StartDeviceGui(args); }).join();
    clock.Advance(50ms);
    // The form was closed by the nested pump, and the outer one has to report that as well.
    EXPECT_FALSE(queue.RunPending());
    EXPECT_EQ(seen.title, "Varentide M");
    EXPECT_EQ(seen.x, 33);
    EXPECT_EQ(pumped, 3);
    // The start position is 1000, so 0 proves that the command sent from inside the GUI took
    // effect.
    EXPECT_EQ(panel.SliderPosition(2), 0);
    EXPECT_TRUE(form->Closing());
}

// --- the service socket ---------------------------------------------------------

namespace {

// A firmware whose manager leads, through its communication manager and
// links, to an interpreter the test hands in (or to null where a link of the
// chain is left out).
class InterpreterFirmware : public shell::FirmwareHost {
public:
    // Gives the form the way to the main system manager. It refers to the host and does not own
    // it.
    struct Control : shell::MainControl {
        explicit Control(InterpreterFirmware& owner) : owner(owner) {}
        IMainSysMgr* GetMainSysMgr() const override { return &owner.main; }
        InterpreterFirmware& owner;
    };
    // Each flag leaves out one link of the chain from the main manager over the communication
    // manager to the links object, so the form meets a null at that step. The interpreter is put
    // in place either way and is simply not reachable then.
    InterpreterFirmware(bool withComm, bool withLinks) {
        if (withComm) main.StoreItsICommSysMgr(&comm);
        if (withLinks) comm.StoreItsICommunication(&links);
        links.interpreters[0] = &interpreter;
    }
    bool InitFramework() override { return true; }
    std::unique_ptr<shell::MainControl> CreateMainControl() override { return std::make_unique<Control>(*this); }

    FakeMainSysMgr main;
    FakeCommSysMgr comm;
    FakeCommunication links;
    CCmdInterpreter interpreter{nullptr};
};

}  // namespace

// Adds a port that was free when the test began and stores it in the ini file with the socket off.
// A test that wants the socket on at the start writes the file again before Start.
class ServiceSocketFormTest : public MainFormTest {
protected:
    void SetUp() override {
        MainFormTest::SetUp();
        port = FreeServicePort();
        ASSERT_NE(port, 0);
        WriteIni("[Socket]\nPort=" + std::to_string(port) + "\nEnabled=0\n");
    }
    // The next reply, pumping the shell queue meanwhile (bounded).
    std::optional<std::string> Answer(ServiceClient& client, std::chrono::milliseconds limit = 10s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        // Requests are answered on the shell queue, which no thread runs here. A plain blocking
        // read would wait for an answer that nobody makes, so short reads of 1 ms alternate with
        // pumping.
        while (std::chrono::steady_clock::now() < until) {
            queue.RunPending();
            if (auto answer = client.Read(1ms)) return answer;
        }
        return std::nullopt;
    }
    // Whether the socket really listens. The "checked" property is only the user's wish, and the
    // two differ when the port cannot be opened.
    bool Active() { return form->Model().GetBool("chk_Socket", "active"); }
    std::uint16_t port = 0;
};

// Follows the box from off to on, through several requests, to off and on again. Requests go out
// framed by Send or byte by byte by SendRaw, and both must reach the same interpreter.
TEST_F(ServiceSocketFormTest, TickingTheBoxServesTheInterpreterOnLoopback) {
    InterpreterFirmware firmware(true, true);
    Start({"sim"}, &firmware);
    EXPECT_FALSE(Active());
    EXPECT_FALSE(ServiceClient(port).Connected());
    ASSERT_TRUE(Command("change", "chk_Socket", {}, true));
    EXPECT_TRUE(Active());
    EXPECT_EQ(Log().find("not built yet"), std::string::npos);
    EXPECT_FALSE(ServiceClient(port, "127.0.0.2").Connected()) << "nothing listens on another address";

    ServiceClient client(port);
    ASSERT_TRUE(client.Send("APSIZE"));
    EXPECT_EQ(Answer(client), "0750");
    ASSERT_TRUE(client.Send("MANZ1"));
    EXPECT_EQ(Answer(client), "9");
    // The length is given because the text holds a zero byte, at which a plain literal would end.
    // The 8 bytes are "ECHOab", the zero and "c"; the answer "0ab" shows that the request is cut
    // at the zero.
    ASSERT_TRUE(client.Send(std::string("ECHOab\0cd", 8)));
    EXPECT_EQ(Answer(client), "0ab");
    // The literals are split because a hexadecimal escape takes in all hex digits that follow:
    // "\x01AA" would be one character. The last byte, 0x17, equals the XOR of the bytes of
    // "APSIZE" and the 0x03 behind them.
    ASSERT_TRUE(
        client.SendRaw("\x01"
                       "AA\x02"
                       "APSIZE\x03\x17"));
    EXPECT_EQ(Answer(client), "0750");

    ASSERT_TRUE(Command("change", "chk_Socket", {}, false));
    EXPECT_FALSE(Active());
    // Switching the box off ends the open connections too and does not just stop new ones.
    EXPECT_TRUE(client.WaitClosed());
    EXPECT_FALSE(ServiceClient(port).Connected());
    // Off and on at once opens the same port again.
    ASSERT_TRUE(Command("change", "chk_Socket", {}, true));
    ASSERT_TRUE(Command("change", "chk_Socket", {}, false));
    ASSERT_TRUE(Command("change", "chk_Socket", {}, true));
    EXPECT_TRUE(Active());
    ServiceClient again(port);
    ASSERT_TRUE(again.Send("ECHOx"));
    EXPECT_EQ(Answer(again), "0x");
}

// The same service without a click: the stored setting opens the port during the start. The
// teardown must close it for the connected client and keep Enabled=1 in the file, so the next
// start opens it again.
TEST_F(ServiceSocketFormTest, EnabledInTheIniOpensItAtStartAndTheTeardownClosesIt) {
    WriteIni("[Socket]\nPort=" + std::to_string(port) + "\nEnabled=1\n");
    InterpreterFirmware firmware(true, true);
    auto& f = Start({"sim"}, &firmware);
    EXPECT_TRUE(Active());
    ServiceClient client(port);
    ASSERT_TRUE(client.Send("CHECKCMDRX"));
    EXPECT_EQ(Answer(client), "0");
    f.Close();
    queue.Run();
    f.FormDestroy();
    EXPECT_FALSE(Active());
    EXPECT_TRUE(client.WaitClosed());
    EXPECT_NE(Slurp(dir / "VarentideM.ini").find("Enabled=1"), std::string::npos);
}

TEST_F(ServiceSocketFormTest, APortInUseIsReportedAndTheProgramGoesOn) {
    // A plain listening socket holds the port on the loopback address, so the form's own attempt
    // fails at that very address.
    const int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(blocker, 1), 0);
    pages = 1;
    auto& f = Start();
    // The command succeeds although the port does not open: the box keeps the user's wish, and the
    // failure shows in "active", in the log and in the box's hint.
    ASSERT_TRUE(Command("change", "chk_Socket", {}, true));
    EXPECT_FALSE(Active());
    EXPECT_NE(Log().find("cannot listen on 127.0.0.1:" + std::to_string(port)), std::string::npos) << Log();
    EXPECT_NE(form->Model().GetText("chk_Socket", "hint").find("cannot listen"), std::string::npos);
    EXPECT_TRUE(Command("click", "btn_SK1"));  // the form goes on
    ::close(blocker);
    // The port is free again now, and switching off and on makes the next attempt. Success also
    // puts the usual hint back in place of the error text.
    ASSERT_TRUE(Command("change", "chk_Socket", {}, false));
    ASSERT_TRUE(Command("change", "chk_Socket", {}, true));
    EXPECT_TRUE(Active());
    EXPECT_EQ(form->Model().GetText("chk_Socket", "hint"), "Enable/Disable TCP/IP communication (127.0.0.1)");
    f.Close();
}

// The test functions' console is a client of the interpreter of its own, as
// each socket connection is: what one of them holds (here the remote edit)
// the others cannot take, and a connection that closes holds nothing more.
TEST_F(ServiceSocketFormTest, TheConsoleAndEachConnectionAreClientsOfTheirOwn) {
    InterpreterFirmware firmware(true, true);
    FakeSetup setup;
    FakeOptions options;
    // The interpreter reads and writes this map, with the value name and the instance as the key,
    // so a write that was accepted can be checked directly.
    setup.values["A_CHNAME;0"] = "Boiler";
    firmware.interpreter.AddItsISetup(&setup);
    firmware.interpreter.StoreItsIOptions(&options);
    Start({"sim", "debug"}, &firmware);
    ASSERT_TRUE(Command("change", "chk_Socket", {}, true));
    ASSERT_TRUE(Command("click", "act_Test"));
    ASSERT_TRUE(form->OnPageCommand(PageCommand{"change", "pctrl_Main", 2, {}}));
    // The console answers during the click, so its last answer can be read at once. The socket
    // clients below need the queue pumped for theirs.
    const auto console = [&](const std::string& request) {
        EXPECT_TRUE(form->OnPageCommand(PageCommand{"change", "ed_Seriell", {}, {}, request}));
        EXPECT_TRUE(Command("click", "ed_Seriell"));
        return form->TestFunctions().Console().LastAnswer();
    };
    const auto ask = [&](ServiceClient& client, const std::string& request) {
        EXPECT_TRUE(client.Send(request));
        return Answer(client).value_or("<none>");
    };
    // Held by pointer so that the test can drop this connection in the middle while b stays open.
    auto a = std::make_unique<ServiceClient>(port);
    ServiceClient b(port);
    // Client a takes the remote edit and gets "0". Until it lets go, the console and b get "D",
    // for taking the edit as well as for writing, while a may write "Tank".
    ASSERT_EQ(ask(*a, "CO0"), "0");
    EXPECT_EQ(console("CO0"), "D");
    EXPECT_EQ(console("WA_CHNAME;0;Console"), "D");
    EXPECT_EQ(ask(b, "CO0"), "D");
    EXPECT_EQ(ask(*a, "WA_CHNAME;0;Tank"), "0");
    EXPECT_EQ(setup.values["A_CHNAME;0"], "Tank");
    a.reset();  // gone without "CC"
    std::string answer;
    // The form notices the closed connection only while the queue is pumped, so the console
    // repeats its request until the edit is free. The first "0" also means that the console now
    // holds the edit itself, which is why b is still refused afterwards.
    const auto until = std::chrono::steady_clock::now() + 10s;
    while ((answer = console("CO0")) != "0" && std::chrono::steady_clock::now() < until) queue.RunPending();
    EXPECT_EQ(answer, "0");
    EXPECT_EQ(ask(b, "CO0"), "D");
    EXPECT_EQ(console("WA_CHNAME;0;Console"), "0");
    // "CC" gives the edit back without closing anything, and b can take it at once.
    EXPECT_EQ(console("CC"), "0");
    EXPECT_EQ(ask(b, "CO0"), "0");
}

// Covers the ways in which the form can fail to reach an interpreter: no host at all, or a null at
// either link of the chain. A request then gets no answer, but it is read and counted.
TEST_F(ServiceSocketFormTest, WithoutAnInterpreterNoAnswerAndTheConnectionStays) {
    const struct {
        const char* what;
        std::unique_ptr<InterpreterFirmware> firmware;
    } cases[] = {
        {"no firmware", nullptr},
        {"no communication manager", std::make_unique<InterpreterFirmware>(false, true)},
        {"no links object", std::make_unique<InterpreterFirmware>(true, false)},
    };
    for (const auto& c : cases) {
        Start({"sim"}, c.firmware.get());
        ASSERT_TRUE(Command("change", "chk_Socket", {}, true)) << c.what;
        ServiceClient client(port);
        ASSERT_TRUE(client.Send("APSIZE"));
        // The length of 7 keeps the final zero byte, which is the check byte here and would
        // otherwise be lost as the end of the literal.
        ASSERT_TRUE(
            client.SendRaw(std::string("\x01"
                                       "01\x02"
                                       "X\x03\x00",
                                       7)));  // a wrong check byte, also unanswered
        // No answer is expected, so the full 300 ms pass. That time is also needed: the pumping
        // inside Answer lets both frames be handled before they are counted.
        EXPECT_EQ(Answer(client, 300ms), std::nullopt) << c.what;
        EXPECT_EQ(form->ServerSocket().FramesHandled(), 2u) << c.what;
        EXPECT_FALSE(client.WaitClosed(10ms)) << c.what << ": the connection stays open";
        form->FormDestroy();  // the shell queue goes on serving the next case
        form.reset();
    }
}

// --- the automatic input simulation -------------------------------------------------

namespace {

// Takes the form as a parameter and counts channels from 0. A missing label gives "?", which then
// shows up in the failed comparison with the expected percentage.
std::string Label(Tdlg_Main& f, int channel) {
    for (auto& c : f.Snapshot())
        if (c.name == "lbl_Analog" + std::to_string(channel)) return std::get<std::string>(c.props.at("caption"));
    return "?";
}

}  // namespace

// From the start state (all sliders at 1000, directions -1), step by step.
TEST_F(MainFormTest, InputSimulationFollowsItsWaveforms) {
    // Channel 0 moves 2 positions a step and turns at the ends: 1000 - 500 * 2 = 0 after step 500,
    // step 501 would go below and stays at 0, step 502 is at 2, shown as 99.8%. Channel 1 moves 3
    // a step and jumps: 1 after step 333, back to 1000 at step 334. Channel 2 moves 32 at each
    // 101st step and channel 4 moves 75 at each 201st.
    auto& f = Start();
    struct Case {
        int step;  // after this many steps in all
        int channel;
        const char* shown;
    } cases[] = {
        {1, 0, "0.2%"},     {1, 1, "0.3%"},    {1, 2, "0.0%"},    {1, 4, "0.0%"},    {1, 14, "8.0%"},
        {100, 2, "0.0%"},   {101, 2, "3.2%"},  {200, 4, "0.0%"},  {201, 4, "7.5%"},  {202, 2, "6.4%"},
        {333, 1, "99.9%"},  {334, 1, "0.0%"},  {335, 1, "0.3%"},  {402, 4, "15.0%"}, {500, 0, "100.0%"},
        {501, 0, "100.0%"}, {502, 0, "99.8%"},                     // turns at 0
        {1001, 0, "0.0%"},  {1002, 0, "0.0%"}, {1003, 0, "0.2%"},  // and at 1000
    };
    // The steps taken are carried over from case to case, so the rows must stay in rising order of
    // their step; an earlier step placed later would be compared with too late a state.
    int done = 0;
    for (const Case& c : cases) {
        while (done < c.step) {
            f.StepInputSimulation();
            ++done;
        }
        EXPECT_EQ(Label(f, c.channel), c.shown) << "Analog " << c.channel + 1 << " after step " << c.step;
    }
    // Analog 1 turned at 0 (100 %) and again at 1000 (0 %).
    EXPECT_EQ(panel.SimulationDirections()[0], -1);
    // Analog 15 (step 80) at 40 falls back to 1000.
    panel.SetSliderPosition(14, 40);
    f.StepInputSimulation();
    EXPECT_EQ(panel.SliderPosition(14), 1000);
    EXPECT_EQ(Label(f, 14), "0.0%");
}

TEST_F(MainFormTest, TheBoxSwitchesTheTimerAndOffAndOnContinuesTheWaveforms) {
    auto& f = Start();
    EXPECT_FALSE(f.SimulationTimerEnabled()) << "off at start";
    // A start position other than 1000 shows that the simulation goes on from where the user left
    // the slider.
    EXPECT_TRUE(Command("change", "tb_Analog0", 990));
    ASSERT_TRUE(Command("change", "chk_Simulate", {}, true));
    EXPECT_TRUE(f.SimulationTimerEnabled());
    EXPECT_FALSE(std::get<bool>(Find("tb_Analog7").props.at("enabled")));
    // The timer's period is 100 ms, so each round is one step and 150 rounds move the slider by
    // 300, from 990 to 690.
    for (int i = 0; i < 150; ++i) {
        clock.Advance(100ms);
        queue.RunPending();
    }
    EXPECT_EQ(panel.SliderPosition(0), 990 - 150 * 2);
    EXPECT_FALSE(Command("change", "tb_Analog0", 500)) << "the simulation moves the sliders";
    EXPECT_NE(Log().find("the input simulation moves the sliders"), std::string::npos);
    EXPECT_EQ(panel.SliderPosition(0), 990 - 150 * 2);

    ASSERT_TRUE(Command("change", "chk_Simulate", {}, false));
    EXPECT_FALSE(f.SimulationTimerEnabled());
    EXPECT_TRUE(std::get<bool>(Find("tb_Analog7").props.at("enabled")));
    const auto dividers = panel.SimulationDividers();
    EXPECT_EQ(dividers[0], 49) << "stepped on 101, then 49 more";
    // Ten periods pass with the box off. Neither the sliders nor the counters may move, and the
    // ticks must not be made up for when the box is switched on again.
    clock.Advance(1000ms);
    queue.RunPending();
    EXPECT_EQ(panel.SliderPosition(0), 690) << "no step while off";
    EXPECT_TRUE(Command("change", "tb_Analog0", 4));
    ASSERT_TRUE(Command("change", "chk_Simulate", {}, true));
    for (int i = 0; i < 3; ++i) {
        clock.Advance(100ms);
        queue.RunPending();
    }
    // From where the slider stood: 4, 2, 0, then below 0: back to 0 and turned.
    EXPECT_EQ(panel.SliderPosition(0), 0);
    EXPECT_EQ(panel.SimulationDirections()[0], 1);
    // 49 from before the pause plus the three steps since.
    EXPECT_EQ(panel.SimulationDividers()[0], 52) << "counters continue";
}

// The hardware layer's hold for generated test data and its release.
TEST_F(MainFormTest, TestDataHoldsTheSimulationAndLetsItRunOnAfterwards) {
    auto& f = Start();
    ASSERT_TRUE(Command("change", "chk_Simulate", {}, true));
    clock.Advance(100ms);
    queue.RunPending();
    EXPECT_EQ(panel.SliderPosition(0), 998);
    // The hold puts the sliders back to their start position of 1000, so generated data always
    // begins from the same state whatever the simulation did before.
    f.StopInputSimulation();
    // Calling the handler directly stands for a tick that was already on its way. Stopping the
    // timer alone would not catch it; the handler has to notice the hold itself.
    f.tm_SimulateTimer();  // a tick queued before the hold
    clock.Advance(100ms);
    queue.RunPending();
    EXPECT_EQ(panel.SliderPosition(0), 1000) << "no tick moves the held sliders";
    EXPECT_FALSE(f.SimulationTimerEnabled());
    const platform::SimulationView held = panel.Simulation();
    // The box stays ticked while it is disabled. That tick is what StartInputSimulation goes by
    // when it lets the simulation run on, so a click must not change it during the hold.
    EXPECT_TRUE(held.boxChecked);
    EXPECT_FALSE(held.boxEnabled);
    EXPECT_EQ(held.boxTag, 0);
    EXPECT_FALSE(held.timerOn);
    EXPECT_FALSE(held.slidersEnabled);
    for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(panel.SliderPosition(i), 1000) << i;
    EXPECT_FALSE(std::get<bool>(Find("chk_Simulate").props.at("enabled")));
    EXPECT_FALSE(Command("change", "chk_Simulate", {}, false)) << "the held box takes no click";
    EXPECT_NE(Log().find("held while test data is generated"), std::string::npos);
    EXPECT_FALSE(Command("change", "tb_Analog3", 10));
    EXPECT_TRUE(panel.Simulation().boxChecked);

    // The hold stops the timer and the page but not this call: the generator moves the sliders
    // itself, one step per generated cycle.
    f.StepInputSimulation();
    EXPECT_EQ(panel.SliderPosition(0), 998) << "each generated cycle's step moves them";
    f.StartInputSimulation();
    const platform::SimulationView running = panel.Simulation();
    EXPECT_TRUE(running.boxChecked);
    EXPECT_TRUE(running.boxEnabled);
    EXPECT_TRUE(running.timerOn);
    EXPECT_TRUE(f.SimulationTimerEnabled());
    clock.Advance(100ms);
    queue.RunPending();
    // 998 after the generator's step and 2 less after one tick: the release does not reset the
    // sliders.
    EXPECT_EQ(panel.SliderPosition(0), 996) << "the simulation runs on";
}

// The generator's thread holds, steps and releases the simulation while the
// shell's timer ticks, a page moves sliders and clicks the held box.
TEST_F(MainFormTest, GeneratorTimerAndPageTogether) {
    shell::ShellContext context{queue, panel, modals, dir, {"sim"}, nullptr, [] { return std::size_t{0}; }, nullptr};
    Tdlg_Main f(context);
    f.FormCreate();
    f.FormShow();
    ASSERT_TRUE(f.OnPageCommand({"change", "chk_Simulate", {}, true}));
    shell::PanelBridge bridge(queue);
    bridge.Attach(&f);
    std::atomic<bool> stop{false};
    std::vector<std::int32_t> measured;
    // Plays the firmware's generator from a thread that is not the shell's, so hold, step and
    // release must work from there while the queue runs.
    std::thread generator([&] {
        for (int run = 0; run < 20; ++run) {
            f.StopInputSimulation();
            platform::PanelInputs inputs;
            for (int step = 0; step < 50; ++step) {
                panel.ReadInputs(inputs);
                // Only the first run is kept. The list is written by this thread alone and is read
                // after the join, so it needs no lock.
                if (run == 0) measured.push_back(inputs.sliderPositions[1]);
                f.StepInputSimulation();
            }
            f.StartInputSimulation();
        }
        // Ends the other two loops first and then closes the form, which makes Run return on the
        // test thread.
        stop = true;
        queue.Post([&] { f.Close(); });
    });
    std::thread ticker([&] {
        while (!stop) {
            clock.Advance(100ms);
            // Moving the manual clock does not wake a queue that is waiting in Run; it has to be
            // told to look at the time again.
            queue.Wake();
            std::this_thread::yield();
        }
    });
    std::thread page([&] {
        for (int i = 0; !stop; ++i) {
            platform::web::PageMessage m;
            m.kind = platform::web::PageMessage::Kind::Change;
            // Two of three messages try to move a slider and the third clicks the box, with
            // ticking and unticking mixed. During a hold both must have no effect.
            m.control = i % 3 ? "tb_Analog" + std::to_string(i % 20) : "chk_Simulate";
            if (i % 3)
                m.number = i % 1000;
            else
                m.flag = i % 2 == 0;
            bridge.OnCommand(m);
            (void)bridge.Snapshot();
            std::this_thread::yield();
        }
    });
    queue.Run();
    generator.join();
    ticker.join();
    page.join();
    // Commands posted after the close may still be waiting. They run here while the form exists,
    // and the bridge lets go of the form before the form is destroyed.
    queue.RunPending();
    bridge.Attach(nullptr);
    f.FormDestroy();
    // While held, nothing else moved Analog 2: each measured step is 3 on.
    ASSERT_EQ(measured.size(), 50u);
    // 50 readings that fall from 1000 to 853 in equal steps. A timer tick or a page command
    // slipping into the hold would break the row.
    for (std::size_t i = 0; i < measured.size(); ++i) EXPECT_EQ(measured[i], 1000 - 3 * static_cast<int>(i)) << i;
}

// --- the hardware-options dialog ----------------------------------------------------

namespace {

// A running firmware as far as the options dialog sees it: it counts resets.
class ResetFirmware : public shell::FirmwareHost {
public:
    struct Control : shell::MainControl {
        explicit Control(ResetFirmware& owner) : owner(owner) {}
        // Keeps the kind of each reset, so a test can tell both how many were posted and which.
        // True tells the form that the reset was taken.
        bool PostReset(std::uint32_t kind) override {
            owner.resets.push_back(kind);
            return true;
        }
        ResetFirmware& owner;
    };
    bool InitFramework() override { return true; }
    std::unique_ptr<shell::MainControl> CreateMainControl() override { return std::make_unique<Control>(*this); }
    std::vector<std::uint32_t> resets;
};

// The device texts of the parameter model.
class DeviceTexts : public IGuiTextTable {
public:
    // The pointer leads into the member text and holds only until the next call, which overwrites
    // it. Copy the text before asking for another one. The member is mutable because the interface
    // makes this method const.
    const char16_t* GetGuiText(std::uint8_t language, std::uint16_t id) const override {
        text = std::u16string(vt::params::GuiText(language, id));
        return text.c_str();
    }
    mutable std::u16string text;
};

// Makes strings of the pointers, so that EXPECT_EQ compares the letters and not the addresses.
std::u16string Text(const char16_t* text) { return text; }

}  // namespace

// Plays a page that is connected and keeps the dialog requests it is shown. Open and Reply go in
// pairs: while one dialog is unanswered, a further request is ignored and Open returns false.
class OptionsDialogTest : public MainFormTest {
protected:
    void SetUp() override {
        MainFormTest::SetUp();
        pages = 1;
        modals.SetPresenter({[this](const platform::ModalRequest& r) {
                                 shown.push_back(r);
                                 return true;
                             },
                             [this](std::uint64_t id) { withdrawn.push_back(id); }});
        SetGuiTextTable(&texts);
    }
    void TearDown() override {
        // The table is a member of this fixture, so the process-wide pointer to it is cleared
        // before the fixture is destroyed.
        SetGuiTextTable(nullptr);
        MainFormTest::TearDown();
    }
    // Opens the dialog through a page command and answers it.
    bool Open(const std::string& control = "act_Options") {
        const std::size_t before = shown.size();
        return Command("click", control) && shown.size() == before + 1;
    }
    // Answers the newest request and then pumps the queue, where the dialog's result is applied.
    // After it returns, the panel, the settings file and the events can be checked.
    void Reply(bool ok, std::map<std::string, platform::ModalValue> values = {}) {
        ASSERT_FALSE(shown.empty());
        ASSERT_TRUE(modals.Answer(shown.back().id, platform::ModalAnswer{ok, "", std::move(values)}));
        queue.RunPending();
    }
    static platform::ModalValue N(std::int64_t n) { return {platform::ModalValue::Kind::Integer, n}; }
    static platform::ModalValue None() { return {platform::ModalValue::Kind::NoSelection, 0}; }
    // The reference leads into the newest request and ends when a further one is shown. For an
    // unknown name a static empty list is returned, since a reference needs something that
    // outlives the call.
    const platform::ModalList& ListOf(const std::string& name) {
        for (const auto& list : shown.back().lists)
            if (list.name == name) return list;
        static platform::ModalList none;
        ADD_FAILURE() << name;
        return none;
    }
    // No file gives "", so a comparison with "" means that nothing has been stored so far.
    std::string Registry() {
        return fs::exists(dir / "VarentideM-registry.ini") ? Slurp(dir / "VarentideM-registry.ini") : "";
    }

    std::vector<platform::ModalRequest> shown;
    std::vector<std::uint64_t> withdrawn;
    DeviceTexts texts;
    FakeMessageList messages;
    FakeEventList events;
};

// A slot's name plate sets the focus on the list of that slot. The power supply cannot be changed,
// so its plate leads to the OK button, and the general command leads to Cancel.
TEST_F(OptionsDialogTest, TheOpenerChoosesTheFocusAndTheListsAreTheDialogs) {
    Start();
    struct Case {
        const char* opener;
        const char* focus;
    } cases[] = {{"pnl_Slot3Name", "cb_Slot3"},
                 {"pnl_Slot1Name", "cb_Slot1"},
                 {"pnl_Slot5Name", "cb_Slot5"},
                 {"pnl_PowerSupplyName", "btn_OK"},
                 {"act_Options", "btn_Cancel"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(Open(c.opener)) << c.opener;
        EXPECT_EQ(shown.back().focus, c.focus) << c.opener;
        EXPECT_EQ(shown.back().kind, "options");
        EXPECT_EQ(shown.back().title, "Options");
        Reply(false);
    }
    const auto& request = shown.back();
    ASSERT_EQ(request.lists.size(), 9u);
    // Names, labels and selections belong together by their index. Index 5 is the power supply,
    // the one list that is shown but disabled.
    const char* names[] = {"cb_Slot1",       "cb_Slot2",  "cb_Slot3", "cb_Slot4",      "cb_Slot5",
                           "cb_PowerSupply", "cb_Anybus", "cb_Comm",  "cb_Application"};
    const char* labels[] = {"Slot 1:",
                            "Slot 2:",
                            "Slot 3:",
                            "Slot 4:",
                            "Slot 5:",
                            "Power Supply:",
                            "Anybus:",
                            "Communication card:",
                            "Application/Option:"};
    const std::int64_t selected[] = {1, 1, 1, 1, 2, 1, 1, 1, 0};
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(request.lists[i].name, names[i]);
        EXPECT_EQ(request.lists[i].label, labels[i]);
        EXPECT_EQ(request.lists[i].selected, selected[i]) << names[i];
        EXPECT_EQ(request.lists[i].enabled, i != 5) << names[i];
    }
    EXPECT_EQ(ListOf("cb_Slot2").items, (std::vector<std::string>{"None", "Analog card (4 analog inputs)"}));
    EXPECT_EQ(ListOf("cb_Slot5").items.back(), "Digital card (8 digital inputs, 12 relay, 2 analog outputs)");
    EXPECT_EQ(ListOf("cb_PowerSupply").items,
              (std::vector<std::string>{"1 Digital input, 6 Relay", "6 Digital input, 6 Relay", ""}));
    EXPECT_EQ(ListOf("cb_Anybus").items, (std::vector<std::string>{"none", "Profibus DP", "Modbus RTU", "Modbus ETH"}));
    EXPECT_EQ(ListOf("cb_Comm").items, (std::vector<std::string>{"no", "yes"}));
    EXPECT_EQ(
        ListOf("cb_Application").items,
        (std::vector<std::string>{"Standard software", "Math", "Tele alarm + Math", "Batch + Math",
                                  "Tele alarm + Batch + Math", "Waste water + Math", "Waste water + Tele alarm Math"}));
}

TEST_F(OptionsDialogTest, AnAcceptedChangeIsStoredShownAnnouncedAndResetsOnce) {
    ResetFirmware firmware;
    Start({"sim"}, &firmware);
    EXPECT_TRUE(Visible("pnl_DigitalCard1"));
    ASSERT_TRUE(Open("pnl_Slot5Name"));
    // Only slot 5 differs from what is stored; the other two values repeat it. One change must
    // lead to one message, one event and one reset, however many lists the answer names.
    Reply(true, {{"cb_Slot5", N(0)}, {"cb_Slot1", N(1)}, {"cb_Anybus", N(1)}});
    EXPECT_FALSE(Visible("pnl_DigitalCard1"));
    EXPECT_FALSE(Visible("pnl_AnalogCard4"));
    EXPECT_EQ(std::get<std::string>(Find("pnl_Slot5Name").props.at("color")), "#C0C0C0");
    EXPECT_EQ(panel.Options().slot[4], 0);
    // An accepted change is written at once, not at the teardown, and all nine keys are written
    // although only one value is new.
    EXPECT_EQ(Registry(),
              "[Options]\nSlot0=1\nSlot1=1\nSlot2=1\nSlot3=1\nSlot4=0\nPowerSupply=1\nAnybus=1\nComm=1\n"
              "Application=0\n");
    ASSERT_EQ(messages.ReceivedCount(), 1u);
    const TDisplayMsg& message = messages.Last<evAddDisplayMsg>()->msg;
    EXPECT_EQ(Text(message.text), u"Setup has been changed");
    EXPECT_EQ(message.msgClass, 3u);
    EXPECT_EQ(message.secondClass, 1u);
    EXPECT_EQ(message.seconds, 10u);
    EXPECT_EQ(message.limit, -1);
    EXPECT_EQ(Text(message.code), u"");
    ASSERT_EQ(events.ReceivedCount(), 1u);
    EXPECT_EQ(Text(events.Last<evAddEvent>()->entry.text), u"Setup has been changed");
    EXPECT_EQ(events.Last<evAddEvent>()->entry.eventClass, 3u);
    EXPECT_EQ(firmware.resets, std::vector<std::uint32_t>{0});
    EXPECT_FALSE(form->OptionsDialogShown());

    // In the device screens' language: German.
    std::uint8_t& language = const_cast<std::uint8_t*>(MainMenuFormatBlock())[0];
    // The language byte belongs to the whole process, so its value is kept and put back as soon as
    // the dialog has produced its texts.
    const std::uint8_t saved = vt::format::Load(language);
    vt::format::Store(language, std::uint8_t{0});
    ASSERT_TRUE(Open());
    Reply(true, {{"cb_Slot5", N(2)}});
    vt::format::Store(language, saved);
    EXPECT_EQ(Text(messages.Last<evAddDisplayMsg>()->msg.text), u"Setup wurde geändert");
    EXPECT_EQ(Text(events.Last<evAddEvent>()->entry.text), u"Setup wurde geändert");
    EXPECT_EQ(firmware.resets.size(), 2u);
    EXPECT_TRUE(Visible("pnl_DigitalCard1"));
    EXPECT_EQ(std::get<std::string>(Find("pnl_Slot5Name").props.at("color")), "#FFFF80");
}

// Goes through the ways a dialog can end without a change: OK with the stored values, Cancel
// although a value differs, the request withdrawn, and no page to show it to. None of them may
// write the file, send an event or reset the firmware.
TEST_F(OptionsDialogTest, NoChangeCancelAndNoPageChangeNothing) {
    ResetFirmware firmware;
    Start({"sim"}, &firmware);
    ASSERT_TRUE(Open());
    Reply(true, {{"cb_Slot1", N(1)}, {"cb_Slot5", N(2)}});  // the stored values again
    ASSERT_TRUE(Open());
    Reply(false, {{"cb_Slot1", N(0)}});
    ASSERT_TRUE(Open());
    modals.CancelAll();  // the last page went away
    queue.RunPending();
    EXPECT_FALSE(form->OptionsDialogShown());
    pages = 0;
    // An empty presenter cannot show anything, so the request is cancelled at once. The click
    // itself still counts as handled.
    modals.SetPresenter({});
    EXPECT_TRUE(Command("click", "act_Options"));  // no page: cancelled at once
    queue.RunPending();
    EXPECT_FALSE(form->OptionsDialogShown());
    EXPECT_EQ(Registry(), "");
    EXPECT_EQ(messages.ReceivedCount(), 0u);
    EXPECT_EQ(events.ReceivedCount(), 0u);
    EXPECT_TRUE(firmware.resets.empty());
    EXPECT_EQ(panel.Options(), platform::HardwareOptions{});
}

// A list that shows no selection keeps its stored value.
TEST_F(OptionsDialogTest, AStoredValueWithoutAnItemIsKept) {
    // Anybus=4 is a valid stored value, but the list has only the four items 0 to 3, so it opens
    // without a selection. Taking "no selection" for item 0 would lose the setting as soon as any
    // other list is changed.
    WriteRegistry("[Options]\nAnybus=4\n");
    Start();
    ASSERT_TRUE(Open());
    EXPECT_FALSE(ListOf("cb_Anybus").selected) << "no selection";
    Reply(true, {{"cb_Anybus", None()}, {"cb_Slot1", N(0)}});
    EXPECT_EQ(panel.Options().anybus, 4);
    EXPECT_EQ(panel.Options().slot[0], 0);
    EXPECT_NE(Registry().find("Anybus=4\n"), std::string::npos);
    EXPECT_NE(Registry().find("Slot0=0\n"), std::string::npos);
    ASSERT_TRUE(Open());
    Reply(true, {{"cb_Slot1", N(0)}});  // an absent list keeps its value too
    EXPECT_EQ(panel.Options().anybus, 4);
}

// Without a firmware (MainControl null) the change is stored and shown only.
TEST_F(OptionsDialogTest, WithoutFirmwareNothingIsPostedOrSent) {
    Start();
    ASSERT_EQ(form->GetMainControl(), nullptr);
    ASSERT_TRUE(Open());
    Reply(true, {{"cb_Slot2", N(0)}});
    EXPECT_FALSE(Visible("pnl_AnalogCard1"));
    EXPECT_NE(Registry().find("Slot1=0\n"), std::string::npos);
    EXPECT_EQ(messages.ReceivedCount(), 0u);
    EXPECT_EQ(events.ReceivedCount(), 0u);
}

// The answer is checked as a whole before any of it is applied. In the fifth row slot 2 is valid
// and slot 1 is not, and slot 2 must stay as it was too.
TEST_F(OptionsDialogTest, BadAnswersAreRefusedWholeAndLogged) {
    ResetFirmware firmware;
    Start({"sim"}, &firmware);
    struct Case {
        std::map<std::string, platform::ModalValue> values;
        const char* logged;
    } cases[] = {
        {{{"cb_Slot1", N(2)}}, "item 2 of cb_Slot1 is out of range 0-1"},
        {{{"cb_Slot5", N(-1)}}, "item -1 of cb_Slot5"},
        {{{"cb_Application", N(7)}}, "item 7 of cb_Application"},
        {{{"cb_Comm", {platform::ModalValue::Kind::Other, 0}}}, "cb_Comm is no number"},
        {{{"cb_Slot2", N(0)}, {"cb_Slot1", N(9)}}, "item 9 of cb_Slot1"},  // next to a valid change
        {{{"cb_Anybus", N(2)}, {"cb_Other", N(0)}}, "\"cb_Other\" is no list"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Open());
        Reply(true, c.values);
        EXPECT_NE(Log().find(c.logged), std::string::npos) << c.logged;
        EXPECT_EQ(panel.Options(), platform::HardwareOptions{}) << c.logged;
    }
    // A value for the power supply is ignored; the rest of the answer counts.
    ASSERT_TRUE(Open());
    // This list is disabled in the dialog, so a value for it is logged and passed over. Unlike the
    // cases above, it does not spoil the rest of the answer.
    Reply(true, {{"cb_PowerSupply", N(0)}});
    EXPECT_NE(Log().find("power-supply list cannot be changed"), std::string::npos);
    EXPECT_EQ(panel.Options(), platform::HardwareOptions{});
    // A second request while it is shown, and an answer after it closed.
    ASSERT_TRUE(Open());
    // The second click returns true because the command as such is valid, but no second dialog
    // appears: one request stays pending.
    EXPECT_TRUE(Command("click", "pnl_Slot2Name"));
    EXPECT_EQ(modals.Pending().size(), 1u);
    EXPECT_NE(Log().find("already shown; request ignored"), std::string::npos);
    const std::uint64_t id = shown.back().id;
    Reply(false);
    // The id belongs to a request that is already answered, so the broker refuses it and slot 1
    // keeps its value.
    EXPECT_FALSE(modals.Answer(id, platform::ModalAnswer{true, "", {{"cb_Slot1", N(0)}}}));
    queue.RunPending();
    EXPECT_EQ(panel.Options(), platform::HardwareOptions{});
    EXPECT_EQ(Registry(), "");
    EXPECT_EQ(messages.ReceivedCount(), 0u);
    EXPECT_TRUE(firmware.resets.empty());
}

// The stored place is used but not the stored size: height 40 and width 50 become 338 and 528, and
// these are what the teardown writes back.
TEST_F(OptionsDialogTest, ItsPlacementIsWrittenAtTeardownAndReadAtStart) {
    WriteRegistry("[dlg_Options\\Form]\nState=0\nTop=100\nLeft=200\nHeight=40\nWidth=50\n");
    auto& f = Start();
    EXPECT_EQ(f.OptionsDialog().Placement().top, 100);
    EXPECT_EQ(f.OptionsDialog().Placement().left, 200);
    EXPECT_EQ(f.OptionsDialog().Placement().height, 338) << "a dialog keeps its size";
    f.Close();
    queue.Run();
    f.FormDestroy();
    EXPECT_NE(Registry().find("[dlg_Options\\Form]\nState=0\nTop=100\nLeft=200\nHeight=338\nWidth=528\n"),
              std::string::npos);
}

namespace {

// A firmware whose graphic manager hands out the test's graphic object and
// whose measurement takes test data when `measurement` is set.
class ScreenFirmware : public shell::FirmwareHost {
public:
    struct Control : shell::MainControl {
        explicit Control(ScreenFirmware& host) : host(host) {}
        IMainSysMgr* GetMainSysMgr() const override { return &host.main; }
        // False says that there is no measurement to take the data. Nothing is kept then, so the
        // list holds just the accepted requests.
        bool PostTestData(std::uint32_t seconds) override {
            if (!host.measurement) return false;
            host.testData.push_back(seconds);
            return true;
        }
        ScreenFirmware& host;
    };
    ScreenFirmware() {
        main.StoreItsIGraphicSysMgr(&graphic);
        graphic.StoreItsIGraphic(&screen);
    }
    // Unlinks in the reverse order of the constructor. The members are destroyed from the last to
    // the first, so without this the managers would still point to a screen that is gone.
    ~ScreenFirmware() override {
        graphic.StoreItsIGraphic(nullptr);
        main.StoreItsIGraphicSysMgr(nullptr);
    }
    bool InitFramework() override { return true; }
    std::unique_ptr<shell::MainControl> CreateMainControl() override { return std::make_unique<Control>(*this); }

    FakeMainSysMgr main;
    FakeGraphicSysMgr graphic;
    FakeGraphic screen;
    bool measurement = true;
    std::vector<std::uint32_t> testData;
};

// Time stands still, which fixes the names of the snapshots. It also makes each further snapshot
// of a test meet a name that is already taken.
class FixedWallClock : public IWallClock {
public:
    TLocalDateTime Now() override { return {2024, 1, 31, 23, 59, 59, 500}; }
};

// The program's path lies in the test's folder and is passed as the first argument, because the
// form puts its snapshots next to the program.
class FrontPanelActionsTest : public MainFormTest {
protected:
    void SetUp() override {
        MainFormTest::SetUp();
        SetWallClock(&wallClock);
        program = (dir / "varentide-sim").string();
    }
    void TearDown() override {
        // The form is destroyed before the clock is taken away, so it cannot ask a missing clock
        // for the time.
        MainFormTest::TearDown();
        SetWallClock(nullptr);
    }
    // A directory is listed in no particular order, so the names are sorted. This is the order of
    // letters, not of time: with twenty files _9 comes last.
    std::vector<std::string> Snapshots() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().filename().string().starts_with("SnapShot_")) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Temporary files from writing a snapshot. There must be none once the command is done,
    // whether the write worked or failed.
    std::vector<std::string> Leftovers() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().filename().string().ends_with(".tmp")) names.push_back(entry.path().filename());
        return names;
    }

    FixedWallClock wallClock;
    ScreenFirmware firmware;
    std::string program;
};

TEST_F(FrontPanelActionsTest, TestFunctionsOpensTheWindowOnlyWithDebugAndForgedCommandsAreRefused) {
    Tdlg_Main& f = Start({program});
    EXPECT_FALSE(Visible("act_Test"));
    EXPECT_FALSE(Command("click", "act_Test"));
    EXPECT_FALSE(f.TestFunctions().Shown());
    // A forged command for the hidden window.
    EXPECT_FALSE(Command("click", "btn_AddUsers"));
    EXPECT_NE(Log().find("the window is hidden"), std::string::npos);
    EXPECT_FALSE(Visible(shell::Tdlg_TestFkts::kName));
    // "Test data" exists also without "debug": its seconds are the spin edit's default.
    EXPECT_TRUE(Command("click", "act_TestData"));
    EXPECT_EQ(firmware.testData, std::vector<std::uint32_t>{});  // no firmware was started here

    Tdlg_Main& g = Start({program, "debug"}, &firmware);
    EXPECT_TRUE(Visible("act_Test"));
    EXPECT_EQ(Find("act_Test").props.at("caption"), platform::PropValue(std::string("Test functions")));
    ASSERT_TRUE(Command("click", "act_Test"));
    EXPECT_TRUE(g.TestFunctions().Shown());
    EXPECT_TRUE(Visible(shell::Tdlg_TestFkts::kName));
    // The field is limited to 10000 and keeps its value when the window is closed, so the later
    // "Test data" command sends 10000 and not 20000.
    EXPECT_TRUE(form->OnPageCommand(PageCommand{"change", "sp_TestData", 20000, {}}));
    ASSERT_TRUE(Command("click", "btn_Cancel"));
    EXPECT_FALSE(g.TestFunctions().Shown());
    ASSERT_TRUE(Command("click", "act_TestData"));
    EXPECT_EQ(firmware.testData, std::vector<std::uint32_t>{10000});
    // Without a measurement nothing is sent.
    firmware.measurement = false;
    EXPECT_TRUE(Command("click", "act_TestData"));
    EXPECT_EQ(firmware.testData.size(), 1u);
}

TEST_F(FrontPanelActionsTest, SnapshotsGoToTheProgramFolderWithoutReplacingOneAnotherAndAreOffered) {
    pages = 1;
    std::vector<platform::ModalRequest> shown;
    modals.SetPresenter({[&](const platform::ModalRequest& r) {
                             shown.push_back(r);
                             return true;
                         },
                         [](std::uint64_t) {}});
    Tdlg_Main& f = Start({program}, &firmware);
    // Two different controls start the same action within the same second of the fixed clock. The
    // second file gets "_1" and the first stays as it is.
    ASSERT_TRUE(Command("click", "act_Snapshot"));
    ASSERT_TRUE(Command("click", "tbtn_Snapshot"));
    EXPECT_EQ(Snapshots(),
              (std::vector<std::string>{"SnapShot_20240131_235959.bmp", "SnapShot_20240131_235959_1.bmp"}));
    const std::string bytes = Slurp(dir / "SnapShot_20240131_235959.bmp");
    const std::vector<std::uint8_t> image = firmware.screen.Image();
    EXPECT_EQ(bytes, std::string(image.begin(), image.end()));
    EXPECT_TRUE(bytes.starts_with("BM"));
    // The fake screen counts captures made without the GUI lock. There may be none, because a
    // firmware thread could be drawing at that moment.
    EXPECT_EQ(firmware.screen.capturesWithoutGuiLock.load(), 0);
    // Offered to the pages, and served by name only when offered.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].kind, "snapshot");
    EXPECT_EQ(shown[1].text, "SnapShot_20240131_235959_1.bmp");
    EXPECT_EQ(f.SnapshotFile("SnapShot_20240131_235959_1.bmp"), bytes);
    // This file exists and is named like a snapshot, but the form did not make it, so it is not
    // served. What counts is the list of offered names, not the folder or the pattern.
    std::ofstream(dir / "SnapShot_20240101_000000.bmp") << "BM other";
    for (const char* name : {"SnapShot_20240101_000000.bmp", "../SnapShot_20240131_235959.bmp", "VarentideM.ini",
                             "SnapShot_20240131_235959_.bmp"})
        EXPECT_FALSE(f.SnapshotFile(name)) << name;
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(FrontPanelActionsTest, AFailedWriteLeavesNoFileOffersNothingAndShowsANotice) {
    pages = 1;
    std::vector<platform::ModalRequest> shown;
    modals.SetPresenter({[&](const platform::ModalRequest& r) {
                             shown.push_back(r);
                             return true;
                         },
                         [](std::uint64_t) {}});
    shell::ShellContext context{queue, panel, modals, dir, {program}, &firmware, [this] { return pages; }, nullptr};
    // Fails after part of the file is written, as on a full disk. The form has to remove what is
    // there and pass the error text on to the page. The context is built by hand because Start has
    // no way to set this function.
    context.writeFile = [](const fs::path& path, const std::uint8_t* bytes, std::size_t, std::string& error) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes), 3);  // a partial file
        error = "No space left on device";
        return false;
    };
    form = std::make_unique<Tdlg_Main>(context);
    form->FormCreate();
    ASSERT_TRUE(Command("click", "act_Snapshot"));
    EXPECT_TRUE(Snapshots().empty());
    EXPECT_TRUE(Leftovers().empty());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, "message");
    EXPECT_NE(shown[0].text.find("SnapShot_20240131_235959.bmp"), std::string::npos) << shown[0].text;
    EXPECT_NE(shown[0].text.find("No space left on device"), std::string::npos);
    EXPECT_NE(Log().find("could not be written"), std::string::npos);

    // An error while the image is made: a notice, nothing written.
    shown.clear();
    // Here the error comes from the screen, before there are any bytes to write. The exception
    // must end in a notice and not leave the command.
    firmware.screen.onCapture = [] { throw std::runtime_error("display gone"); };
    ASSERT_TRUE(Command("click", "act_Snapshot"));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find("display gone"), std::string::npos);
    EXPECT_TRUE(Snapshots().empty());
}

TEST_F(FrontPanelActionsTest, WithoutAGraphicObjectOrAnImageNothingIsWritten) {
    Start({program}, &firmware);
    // The first snapshot reaches the screen and gets an empty image; the second finds no graphic
    // object. The capture count of 1 proves that the second did not get that far.
    firmware.screen.pixels.clear();  // an empty screen image
    ASSERT_TRUE(Command("click", "act_Snapshot"));
    firmware.graphic.StoreItsIGraphic(nullptr);
    ASSERT_TRUE(Command("click", "act_Snapshot"));
    EXPECT_EQ(firmware.screen.captures.load(), 1);
    EXPECT_TRUE(Snapshots().empty());
    Start({program});  // no firmware at all
    ASSERT_TRUE(Command("click", "act_Snapshot"));
    EXPECT_TRUE(Snapshots().empty());
}

// Snapshots on the shell thread while a firmware thread draws under the GUI
// lock: the image is taken under that lock, never half drawn.
TEST_F(FrontPanelActionsTest, SnapshotsWhileAFirmwareThreadDraws) {
    Start({program}, &firmware);
    std::atomic<bool> stop{false};
    // Fills the whole picture with one colour at a time while holding the GUI lock. A snapshot
    // taken without the lock could therefore hold two colours.
    std::thread painter([&] {
        for (std::uint8_t colour = 0; !stop.load(); ++colour) {
            GuiLockGuard gui;
            std::fill(firmware.screen.pixels.begin(), firmware.screen.pixels.end(), colour);
        }
    });
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(Command("click", "act_Snapshot"));
    stop.store(true);
    painter.join();
    const auto names = Snapshots();
    ASSERT_EQ(names.size(), 20u);
    // The clock stands still, so the names are the plain one and then _1 to _19.
    EXPECT_EQ(names.back(), "SnapShot_20240131_235959_9.bmp");  // in name order: _19 before _2
    for (const auto& name : names) {
        const std::string bytes = Slurp(dir / name);
        // 14 bytes of header and 64 bytes of picture. From offset 14 on, all bytes must equal the
        // first one there.
        ASSERT_EQ(bytes.size(), 14u + 64u);
        // One colour throughout: no picture is half drawn.
        EXPECT_EQ(bytes.find_first_not_of(bytes[14], 14), std::string::npos) << name;
    }
}

}  // namespace
