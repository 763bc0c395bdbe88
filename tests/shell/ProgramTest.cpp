// Runs varentide-sim as a child process.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/ServiceClient.hpp"
#include "tests/shell/ProgramChild.hpp"

namespace {

using programtest::Ask;
using programtest::AskUntil;
using programtest::Child;
using programtest::Slurp;
using programtest::Start;
using programtest::WaitExit;
using programtest::WaitForText;

// Standard output and error into a pipe whose reader takes the first lines
// and goes away, as `varentide-sim 2>&1 | head -2` does.
pid_t StartIntoClosedPipe(const std::vector<std::string>& args, int lines, std::string& read) {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    std::string program = VT_SIM_PATH;
    std::vector<std::string> copy = args;
    std::vector<char*> argv = programtest::ArgumentVector(program, copy);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 2);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    char c = 0;
    while (lines > 0 && ::read(ends[0], &c, 1) == 1) {
        read += c;
        if (c == '\n') --lines;
    }
    ::close(ends[0]);
    return pid;
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("vt-program-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // A headless run that prints its records. Slider 1 at 50 %: a 4-20 mA
    // channel scaled 0 to 100 reads 50; group 1 shows it in its first slot
    // with the given display mode and saves every second.
    std::vector<std::string> ScaledChannelRun(int slotMode) const {
        return {"--headless",      "--workdir",      dir.string(),
                "--print-records", "--slider",       "1=500",
                "--setup",         "A_SIGNAL:1=1",   "--setup",
                "A_SIGRNG:1=1",    "--setup",        "A_SCAL_L:1=0",
                "--setup",         "A_SCAL_H:1=100", "--setup",
                "GRPBLUE:1=1",     "--setup",        "GRP_S1MD:1=" + std::to_string(slotMode),
                "--setup",         "GRP_STD:1=2"};
    }
    // The service socket on at `port`, as the settings file says it.
    void EnableServiceSocket(std::uint16_t port) const {
        std::ofstream(dir / "VarentideM.ini") << "[Socket]\nPort=" << port << "\nEnabled=1\n";
    }
    static constexpr const char* kScaledChannelRecord = ";group 1;status 0x00;50/0x00;";
    std::filesystem::path dir;
};

}  // namespace

TEST_F(ProgramTest, PrintsVersionAndFolderAndEndsOnSignal) {
    for (int signal : {SIGINT, SIGTERM}) {
        Child child = Start({"--headless", "--panel-port", "0", "--workdir", dir.string()}, dir / "out.txt");
        ASSERT_TRUE(WaitForText(child.output, "working folder: " + dir.string())) << Slurp(child.output);
        kill(child.pid, signal);
        EXPECT_EQ(WaitExit(child.pid), 0) << Slurp(child.output);
        EXPECT_NE(Slurp(child.output).find("varentide-sim "), std::string::npos);
    }
}

TEST_F(ProgramTest, MissingWorkingFolderIsAClearStartError) {
    Child child = Start({"--workdir", (dir / "missing").string()}, dir / "out.txt");
    EXPECT_EQ(WaitExit(child.pid), 2);
    EXPECT_NE(Slurp(child.output).find("cannot use working folder"), std::string::npos) << Slurp(child.output);
}

TEST_F(ProgramTest, UnknownArgumentExitsWithUsage) {
    Child child = Start({"--nonsense"}, dir / "out.txt");
    EXPECT_EQ(WaitExit(child.pid), 2);
    EXPECT_NE(Slurp(child.output).find("Usage:"), std::string::npos);
}

TEST_F(ProgramTest, ASetupParameterThatCannotBeSetIsAClearStartError) {
    for (const std::string mode : {"--headless", "--panel-port"}) {
        std::vector<std::string> args{mode,           "--workdir", dir.string(), "--setup",
                                      "A_SIGNAL:1=1", "--setup",   "NO_SUCH:1=1"};
        if (mode == "--panel-port") args.insert(args.begin() + 1, "0");
        Child child = Start(args, dir / "out.txt");
        EXPECT_EQ(WaitExit(child.pid), 2) << mode;
        EXPECT_NE(Slurp(child.output).find("cannot set NO_SUCH:1=1"), std::string::npos) << Slurp(child.output);
        EXPECT_FALSE(std::filesystem::exists(dir / "sram.dat")) << mode << ": nothing started";
        EXPECT_FALSE(std::filesystem::exists(dir / "VarentideM.ini")) << mode;
    }
}

// A text value of --setup is UTF-8: "m³/h" is the unit of four characters
// the device shows (the service answer has one byte per character); bytes
// that are not UTF-8 are refused before anything starts, the value named.
TEST_F(ProgramTest, SetupTextValuesAreUtf8) {
    Child refused = Start({"--headless", "--workdir", dir.string(), "--setup", "A_DIM:1=m\xB3/h"}, dir / "out.txt");
    EXPECT_EQ(WaitExit(refused.pid), 2);
    EXPECT_NE(Slurp(refused.output).find("cannot set A_DIM:1=m\\xB3/h: the value is not valid UTF-8"),
              std::string::npos)
        << Slurp(refused.output);
    EXPECT_FALSE(std::filesystem::exists(dir / "sram.dat")) << "nothing started";

    const std::uint16_t port = FreeServicePort();
    ASSERT_NE(port, 0);
    EnableServiceSocket(port);
    Child child = Start({"--panel-port", "0", "--workdir", dir.string(), "--setup", "A_SIGNAL:1=1", "--setup",
                         "A_SIGRNG:1=1", "--setup", "A_ZOOM_H:1=100", "--setup", "A_DIM:1=m\u00B3/h"},
                        dir / "out.txt");
    ASSERT_TRUE(WaitForText(child.output, "press Ctrl-C to end")) << Slurp(child.output);
    {
        ServiceClient client(port);
        ASSERT_TRUE(client.Connected()) << Slurp(child.output);
        const std::string expected = "0A;Analog 1;m\xB3/h;1;M0ANLG0;0; ;0.0;100.0;1;";
        EXPECT_EQ(AskUntil(client, "MCH0", expected), expected);
    }
    kill(child.pid, SIGTERM);
    EXPECT_EQ(WaitExit(child.pid), 0) << Slurp(child.output);
}

// A value with a character above U+00FF that no parameter takes names the
// formulas' limit only when the parameter is a formula.
TEST_F(ProgramTest, OnlyAFormulaIsToldOfItsCharacterLimit) {
    const struct {
        const char* setting;
        bool formula;
    } cases[] = {
        {"M_FORMEL:1=A1*\u03A9", true},
        {"NO_SUCH:1=\u03A9", false},
        {"A_SIGNAL:1=\u03A9", false},
    };
    const std::string note = "a formula takes only characters up to U+00FF";
    for (const auto& c : cases) {
        Child child = Start({"--headless", "--workdir", dir.string(), "--setup", c.setting}, dir / "out.txt");
        EXPECT_EQ(WaitExit(child.pid), 2) << c.setting;
        const std::string out = Slurp(child.output);
        EXPECT_NE(out.find(std::string("cannot set ") + c.setting + " (no such setup parameter"), std::string::npos)
            << out;
        EXPECT_EQ(out.find(note) != std::string::npos, c.formula) << out;
    }
}

// The test users' password is edited in the registry file, also while the
// program runs: the program's end keeps the edit.
TEST_F(ProgramTest, ATestUserPasswordEditedDuringARunIsKeptAtTheEnd) {
    Child child = Start({"--panel-port", "0", "--workdir", dir.string(), "debug"}, dir / "out.txt");
    ASSERT_TRUE(WaitForText(child.output, "press Ctrl-C to end")) << Slurp(child.output);
    std::ofstream(dir / "VarentideM-registry.ini") << "[dlg_TestFkts]\nTestUserPassword=4711\n";
    kill(child.pid, SIGTERM);
    EXPECT_EQ(WaitExit(child.pid), 0) << Slurp(child.output);
    const std::string registry = Slurp(dir / "VarentideM-registry.ini");
    EXPECT_NE(registry.find("[dlg_TestFkts]\nTestUserPassword=4711\n"), std::string::npos) << registry;
    EXPECT_EQ(registry.find("06928"), std::string::npos) << registry;
}

TEST_F(ProgramTest, SignalsEndWithOneTeardownThatWritesTheSettings) {
    for (int signal : {SIGINT, SIGTERM}) {
        std::filesystem::remove(dir / "VarentideM.ini");
        Child child = Start({"--panel-port", "0", "--workdir", dir.string()}, dir / "out.txt");
        ASSERT_TRUE(WaitForText(child.output, "press Ctrl-C to end")) << Slurp(child.output);
        kill(child.pid, signal);
        EXPECT_EQ(WaitExit(child.pid), 0) << Slurp(child.output);
        EXPECT_EQ(Slurp(dir / "VarentideM.ini"), "[Socket]\nPort=8000\nEnabled=0\n");
        const std::string out = Slurp(child.output);
        EXPECT_EQ(out.find("shell: settings written\n"), out.rfind("shell: settings written\n")) << "one teardown";
        EXPECT_NE(out.find("shell: settings written\n"), std::string::npos) << out;
        // The front panel runs the firmware, whose end writes its memory back.
        EXPECT_EQ(Slurp(dir / "sram.dat").size(), 2097152u) << out;
    }
    EXPECT_NE(Slurp(dir / "VarentideM-registry.ini").find("[dlg_Main\\Form]"), std::string::npos);
}

TEST_F(ProgramTest, AReaderThatGoesAwayDoesNotEndTheProgramBeforeItsTeardown) {
    std::string read;
    const pid_t headless =
        StartIntoClosedPipe({"--headless", "--run-for", "3", "--panel-port", "0", "--workdir", dir.string()}, 2, read);
    EXPECT_EQ(read.substr(0, 14), "varentide-sim ");
    EXPECT_EQ(WaitExit(headless), 0) << "ended by SIGPIPE?";
    EXPECT_EQ(Slurp(dir / "sram.dat").size(), 2097152u);

    std::filesystem::remove(dir / "VarentideM.ini");
    read.clear();
    const pid_t panel = StartIntoClosedPipe({"--panel-port", "0", "--workdir", dir.string()}, 2, read);
    // The signals are blocked before the first line: this one waits for the
    // shell, which then logs it and tears down after the reader went.
    kill(panel, SIGTERM);
    EXPECT_EQ(WaitExit(panel), 0) << "ended by SIGPIPE?";
    EXPECT_EQ(Slurp(dir / "VarentideM.ini"), "[Socket]\nPort=8000\nEnabled=0\n") << "the settings written at the end";
}

TEST_F(ProgramTest, AStoredPanelPortOfZeroMeansNoPage) {
    std::ofstream(dir / "VarentideM.ini") << "[Panel]\nPort=0\n";
    Child child = Start({"--workdir", dir.string()}, dir / "out.txt");
    ASSERT_TRUE(WaitForText(child.output, "press Ctrl-C to end")) << Slurp(child.output);
    kill(child.pid, SIGTERM);
    EXPECT_EQ(WaitExit(child.pid), 0) << Slurp(child.output);
    EXPECT_NE(Slurp(child.output).find("front panel: off"), std::string::npos) << Slurp(child.output);
}

// A stored page port that is no port is named on stderr; the default is
// used (here held by the test, so the program ends at once).
TEST_F(ProgramTest, AStoredPanelPortThatIsNoPortIsNamedOnStderr) {
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    ::setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(18000);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Held by this test or by another program: either way the default is in use.
    if (::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) ::listen(holder, 1);
    for (const char* value : {"70000", "-5", "abc"}) {
        std::ofstream(dir / "VarentideM.ini") << "[Panel]\nPort=" << value << "\n";
        Child child = Start({"--workdir", dir.string()}, dir / "out.txt");
        EXPECT_EQ(WaitExit(child.pid), 1) << Slurp(child.output);
        const std::string output = Slurp(child.output);
        EXPECT_NE(output.find("VarentideM.ini: [Panel] Port is not a port from 0 to 65535; the default 18000 is used"),
                  std::string::npos)
            << value << ": " << output;
        EXPECT_NE(output.find("cannot serve the front panel on 127.0.0.1:18000"), std::string::npos) << output;
    }
    ::close(holder);
}

TEST_F(ProgramTest, HeadlessOnlyOptionsAreRefusedWithoutIt) {
    Child child = Start({"--run-for", "2", "--panel-port", "0", "--workdir", dir.string()}, dir / "out.txt");
    EXPECT_EQ(WaitExit(child.pid), 2);
    EXPECT_NE(Slurp(child.output).find("--run-for works only with --headless"), std::string::npos)
        << Slurp(child.output);
    EXPECT_FALSE(std::filesystem::exists(dir / "sram.dat")) << "nothing started";
}

TEST_F(ProgramTest, AWebPortInUseIsAClearStartError) {
    // Hold a port on the loopback interface, then ask the program for it.
    int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string port = std::to_string(ntohs(address.sin_port));
    Child child = Start({"--panel-port", port, "--workdir", dir.string()}, dir / "out.txt");
    EXPECT_EQ(WaitExit(child.pid), 1);
    EXPECT_NE(Slurp(child.output).find("cannot serve the front panel on 127.0.0.1:" + port), std::string::npos)
        << Slurp(child.output);
    EXPECT_FALSE(std::filesystem::exists(dir / "VarentideM.ini")) << "nothing started, nothing written";
    ::close(holder);
}

// A second simulator in the same working folder, headless or with the front
// panel (the page off, so no port can be what refuses it), is refused with a
// clear line and its own exit code; the first one runs on untouched.
TEST_F(ProgramTest, ASecondSimulatorInTheSameFolderIsRefused) {
    const std::vector<std::string> headless{"--headless", "--workdir", dir.string()};
    const std::vector<std::string> panel{"--panel-port", "0", "--workdir", dir.string()};
    for (const auto& firstArgs : {headless, panel}) {
        Child first = Start(firstArgs, dir / "first.txt");
        ASSERT_TRUE(WaitForText(first.output, firstArgs == headless ? "System started" : "press Ctrl-C to end"))
            << Slurp(first.output);
        for (const auto& secondArgs : {headless, panel}) {
            Child second = Start(secondArgs, dir / "second.txt");
            EXPECT_EQ(WaitExit(second.pid), 4) << Slurp(second.output);
            const std::string out = Slurp(second.output);
            EXPECT_NE(out.find("the working folder \"" + dir.string() + "/\" is in use by another simulator"),
                      std::string::npos)
                << out;
            EXPECT_EQ(out.find("terminate called"), std::string::npos) << out;
        }
        kill(first.pid, SIGTERM);
        EXPECT_EQ(WaitExit(first.pid), 0) << Slurp(first.output);
        EXPECT_EQ(Slurp(first.output).find("terminate called"), std::string::npos);
    }
    // Once the first has ended the folder is free again.
    Child again = Start({"--headless", "--run-for", "3", "--workdir", dir.string()}, dir / "again.txt");
    EXPECT_EQ(WaitExit(again.pid), 0) << Slurp(again.output);
}

// A run killed early in its start, followed at once by a start in the same
// folder: the system lets the killed run's lock on "sram.dat" go only as its
// mapping is torn down, a little after the process has been reaped. The new
// start waits for it and runs; should it still be held, the start ends as a
// working folder in use does, never by an abort. Each start is given the
// seconds the other starts here have: its own start-up takes most of one.
TEST_F(ProgramTest, AStartRightAfterAKillDuringAStartRunsOrIsRefusedCleanly) {
    const std::vector<std::string> args{"--headless", "--panel-port", "0", "--run-for", "3", "--workdir", dir.string()};
    for (int delayMs : {10, 14, 18, 22, 26, 30, 35, 40}) {
        Child killed = Start(args, dir / "killed.txt");
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        ASSERT_EQ(kill(killed.pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(killed.pid, &status, 0), killed.pid);

        Child next = Start(args, dir / "next.txt");
        const int exit = WaitExit(next.pid);
        const std::string out = Slurp(next.output);
        EXPECT_TRUE(exit == 0 || exit == 4) << "killed after " << delayMs << " ms; exit " << exit << "\n" << out;
        const std::string expected = exit == 4 ? "is in use by another simulator" : "ending after 3 s";
        EXPECT_NE(out.find(expected), std::string::npos) << out;
        EXPECT_EQ(out.find("terminate called"), std::string::npos) << out;
    }
}

// A memory image that another program keeps locked beyond the start's short
// wait refuses the start, headless or with the front panel, as a working
// folder in use does; the held file is left as it was.
TEST_F(ProgramTest, AMemoryImageHeldByAnotherProgramIsRefusedWithoutAnAbort) {
    const std::filesystem::path image = dir / "sram.dat";
    const int holder = ::open(image.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    const std::vector<std::string> headless{"--headless", "--panel-port", "0",         "--run-for",
                                            "3",          "--workdir",    dir.string()};
    const std::vector<std::string> panel{"--panel-port", "0", "--workdir", dir.string()};
    for (const auto& args : {headless, panel}) {
        Child child = Start(args, dir / "out.txt");
        EXPECT_EQ(WaitExit(child.pid), 4) << Slurp(child.output);
        const std::string out = Slurp(child.output);
        EXPECT_NE(out.find("the battery-backed memory \"" + image.string() +
                           "\" is in use by another simulator; start this one in another folder"),
                  std::string::npos)
            << out;
        EXPECT_EQ(out.find("terminate called"), std::string::npos) << out;
        EXPECT_EQ(std::filesystem::file_size(image), 0u) << "the held memory is not touched";
    }
    ::close(holder);
}

TEST_F(ProgramTest, HeadlessRunStartsTheFirmwareAndKeepsItsMemory) {
    Child first = Start({"--headless", "--run-for", "3", "--workdir", dir.string()}, dir / "first.txt");
    ASSERT_EQ(WaitExit(first.pid), 0) << Slurp(first.output);
    const std::string out = Slurp(first.output);
    for (const char* line :
         {"boot: 0000;----;cMainControlSysMgr created\n", "boot: 0004;----;cMeasurementSysMgr created\n",
          "System started\n", ";6;System restart\n", "ending after 3 s\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    const std::string memory = Slurp(dir / "sram.dat");
    ASSERT_EQ(memory.size(), 2097152u);
    EXPECT_EQ(memory.substr(448 + 9, 8), std::string("QTX003A\0", 8));
    EXPECT_EQ(memory.substr(448 + 17, 14), std::string("00.01.06_BETA\0", 14));
    EXPECT_EQ(memory[448 + 40], 1);  // start mode after the orderly end
    // The user management's block: the chain's magic, key 0x260000, 1,776 bytes.
    const auto users = memory.find(std::string("\x00\x00\x26\x00\xF0\x06\x00\x00", 8));
    ASSERT_NE(users, std::string::npos);
    ASSERT_GE(users, 4u);
    EXPECT_EQ(memory.substr(users - 4, 4), memory.substr(0, 4));

    Child second = Start({"--headless", "--run-for", "3", "--workdir", dir.string()}, dir / "second.txt");
    ASSERT_EQ(WaitExit(second.pid), 0) << Slurp(second.output);
    const std::string again = Slurp(second.output);
    EXPECT_EQ(again.find(";6;System restart"), std::string::npos) << again;
    // The orderly end before: power off at the stored time, power on now, with
    // real dates (the factory setup of the first start is English).
    const auto powerOff = again.find(";4;Power off\n");
    const auto powerOn = again.find(";4;Power on\n");
    ASSERT_NE(powerOff, std::string::npos) << again;
    EXPECT_LT(powerOff, powerOn) << again;
    EXPECT_EQ(again.find(";----;Starting"), std::string::npos) << "every start step carries its time\n" << again;

    // A stored version of the same family but another number: one update entry.
    {
        std::fstream memory(dir / "sram.dat", std::ios::in | std::ios::out | std::ios::binary);
        memory.seekp(448 + 17 + 7);
        memory.put('7');  // "00.01.07_BETA"
    }
    Child third = Start({"--headless", "--run-for", "3", "--workdir", dir.string()}, dir / "third.txt");
    ASSERT_EQ(WaitExit(third.pid), 0) << Slurp(third.output);
    const std::string updated = Slurp(third.output);
    const std::string entry = ";5;Firmware update: QTX003A 00.01.06_BETA\n";
    ASSERT_NE(updated.find(entry), std::string::npos) << updated;
    EXPECT_EQ(updated.find(entry), updated.rfind(entry)) << updated;
}

TEST_F(ProgramTest, HeadlessTestHookRestartsTheManagersAndSigtermEndsOnce) {
    Child child = Start({"--headless", "--workdir", dir.string()}, dir / "out.txt");
    ASSERT_TRUE(WaitForText(child.output, "System started")) << Slurp(child.output);
    std::ofstream(dir / "setup-changed").put('\n');
    // The stand-ins' trace shows the restart events arriving.
    ASSERT_TRUE(WaitForText(child.output, "[stand-in CGraphicSysMgr] received 6605")) << Slurp(child.output);
    EXPECT_FALSE(std::filesystem::exists(dir / "setup-changed"));
    kill(child.pid, SIGTERM);
    EXPECT_EQ(WaitExit(child.pid), 0) << Slurp(child.output);
    const std::string out = Slurp(child.output);
    EXPECT_NE(out.find("test hook: setup changed"), std::string::npos) << out;
    EXPECT_EQ(out.find("ending on SIGTERM"), out.rfind("ending on SIGTERM")) << "one orderly end\n" << out;
    EXPECT_NE(out.find("ending on SIGTERM"), std::string::npos) << out;
    EXPECT_EQ(Slurp(dir / "sram.dat").size(), 2097152u);
}

TEST_F(ProgramTest, HeadlessRecordsShowTheScaledChannelAndContinueAfterASetupChange) {
    Child child = Start(ScaledChannelRun(1), dir / "out.txt");
    const std::string record = kScaledChannelRecord;
    ASSERT_TRUE(WaitForText(child.output, record)) << Slurp(child.output);
    std::ofstream(dir / "setup-changed").put('\n');
    ASSERT_TRUE(WaitForText(child.output, "test hook: setup changed")) << Slurp(child.output);
    const auto recordAfterRestart = [&] {
        const std::string out = Slurp(child.output);
        const std::size_t hook = out.find("test hook: setup changed");
        return hook != std::string::npos && out.find(record, hook) != std::string::npos;
    };
    bool continued = false;
    for (int i = 0; i < 3000 && !continued; ++i) {
        continued = recordAfterRestart();
        if (!continued) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(child.pid, SIGTERM);
    EXPECT_EQ(WaitExit(child.pid), 0) << Slurp(child.output);
    EXPECT_TRUE(continued) << Slurp(child.output);
}

// A fieldbus channel reads no input and keeps its value: its correction and
// linearisation apply to that input value, so every record stores the same
// corrected value (0 corrected to 10; 0 linearised to 5, both to 15) rather
// than a value corrected again in every cycle.
TEST_F(ProgramTest, HeadlessFieldbusChannelStoresItsCorrectedValue) {
    const std::vector<std::string> correction = {"--setup", "A_OFF_L1:1=0",   "--setup", "A_OFF_L2:1=10",
                                                 "--setup", "A_OFF_H1:1=100", "--setup", "A_OFF_H2:1=210"};
    const std::vector<std::string> linearisation = {"--setup", "L_LINEAR:1=1",  "--setup", "L_COUNT:1=2",
                                                    "--setup", "L_VALX01:1=0",  "--setup", "L_VALY01:1=5",
                                                    "--setup", "L_VALX02:1=10", "--setup", "L_VALY02:1=15"};
    const struct {
        std::vector<std::vector<std::string>> steps;
        const char* slot;
    } cases[] = {{{correction}, ";10/0x00"}, {{linearisation}, ";5/0x00"}, {{correction, linearisation}, ";15/0x00"}};
    for (const auto& c : cases) {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::vector<std::string> args = {"--headless", "--run-for",       "4",       "--workdir",
                                         dir.string(), "--print-records", "--setup", "A_SIGNAL:1=7",
                                         "--setup",    "A_SIGRNG:1=38",   "--setup", "A_SCAL_H:1=100",
                                         "--setup",    "GRPBLUE:1=1",     "--setup", "GRP_STD:1=2"};
        for (const auto& step : c.steps) args.insert(args.end(), step.begin(), step.end());
        Child child = Start(args, dir / "out.txt");
        ASSERT_EQ(WaitExit(child.pid), 0) << Slurp(child.output);
        std::istringstream out(Slurp(child.output));
        int records = 0;
        for (std::string line; std::getline(out, line);) {
            if (line.find(";group 1;") == std::string::npos) continue;
            ++records;
            EXPECT_NE(line.find(c.slot), std::string::npos) << c.slot << ": " << line;
        }
        EXPECT_GE(records, 2) << Slurp(child.output);
    }
}

// The start's setup check corrects a group slot whose display mode its
// channel cannot show: a totaliser slot on a channel without totalisation
// becomes the current value, so the group records the channel rather than
// leaving the slot empty.
TEST_F(ProgramTest, HeadlessStartCorrectsAGroupSlotItsChannelCannotShow) {
    Child child = Start(ScaledChannelRun(9), dir / "out.txt");
    const bool recorded = WaitForText(child.output, kScaledChannelRecord);
    kill(child.pid, SIGTERM);
    EXPECT_EQ(WaitExit(child.pid), 0) << Slurp(child.output);
    EXPECT_TRUE(recorded) << Slurp(child.output);
}

TEST_F(ProgramTest, ServiceSocketIsServedFromTheIniAndAnswersThroughTheCommunication) {
    const std::uint16_t port = FreeServicePort();
    ASSERT_NE(port, 0);
    EnableServiceSocket(port);
    Child child = Start({"--panel-port", "0", "--workdir", dir.string()}, dir / "out.txt");
    ASSERT_TRUE(WaitForText(child.output, "press Ctrl-C to end")) << Slurp(child.output);
    {
        ServiceClient client(port);
        ASSERT_TRUE(client.Connected()) << Slurp(child.output);
        // Requests before the firmware's communication exists get no answer.
        EXPECT_EQ(AskUntil(client, "APSIZE", "0750"), "0750");
        EXPECT_FALSE(ServiceClient(port, "127.0.0.2").Connected());
    }
    kill(child.pid, SIGTERM);
    EXPECT_EQ(WaitExit(child.pid), 0) << Slurp(child.output);
    EXPECT_NE(Slurp(dir / "VarentideM.ini").find("Enabled=1"), std::string::npos);
}

// "Socket"/"IdleSeconds" closes a connection that sends nothing for so long.
TEST_F(ProgramTest, AnIdleServiceConnectionIsClosedAfterTheSetTime) {
    const std::uint16_t port = FreeServicePort();
    ASSERT_NE(port, 0);
    std::ofstream(dir / "VarentideM.ini") << "[Socket]\nPort=" << port << "\nEnabled=1\nIdleSeconds=1\n";
    Child child = Start({"--panel-port", "0", "--workdir", dir.string()}, dir / "out.txt");
    ASSERT_TRUE(WaitForText(child.output, "press Ctrl-C to end")) << Slurp(child.output);
    {
        ServiceClient client(port);
        ASSERT_TRUE(client.Connected()) << Slurp(child.output);
        EXPECT_EQ(AskUntil(client, "APSIZE", "0750"), "0750");
        EXPECT_TRUE(client.WaitClosed()) << Slurp(child.output);
    }
    EXPECT_TRUE(WaitForText(child.output, "a connection sent no request for 1 s")) << Slurp(child.output);
    kill(child.pid, SIGTERM);
    EXPECT_EQ(WaitExit(child.pid), 0) << Slurp(child.output);
}

TEST_F(ProgramTest, PcSoftwareReadsInstantValuesOverTheServiceSocket) {
    const std::uint16_t port = FreeServicePort();
    ASSERT_NE(port, 0);
    EnableServiceSocket(port);
    Child child = Start({"--panel-port", "0", "--workdir", dir.string(), "--setup", "A_SIGNAL:1=1", "--setup",
                         "A_SIGRNG:1=1", "--setup", "A_ZOOM_H:1=100", "--setup", "GRPBLUE:2=1"},
                        dir / "out.txt");
    ASSERT_TRUE(WaitForText(child.output, "press Ctrl-C to end")) << Slurp(child.output);
    {
        ServiceClient client(port);
        ASSERT_TRUE(client.Connected()) << Slurp(child.output);
        // Analog input 1 and, from the factory setup, digital input 1 in group 1.
        EXPECT_EQ(AskUntil(client, "MANZ", "02"), "02");
        const auto ask = [&](const char* request) { return Ask(client, request); };
        EXPECT_EQ(ask("MCH0"), "0A;Analog 1;%;1;M0ANLG0;0; ;0.0;100.0;1;");
        const std::string value = ask("M0ANLG0");
        ASSERT_GE(value.size(), 3u) << value;
        EXPECT_NE(std::string("01234").find(value.front()), std::string::npos) << value;
        EXPECT_NE(std::string("0123").find(value.back()), std::string::npos) << value;
        EXPECT_EQ(ask("MCH1"), "0D;Digital 1; ;1;M0DIG_0;0; ;off;on;41;");
        EXPECT_EQ(ask("MGANZ"), "02");
        EXPECT_EQ(ask("MGROUP0"), "00;Group 1;1;41;");
        EXPECT_EQ(ask("MGROUP1"), "01;Group 2;1;1;");
        for (const char* request : {"MCH2", "MCH-1", "MCHx", "MGROUP2", "M0NONE0"})
            EXPECT_EQ(ask(request), "9") << request;
    }
    kill(child.pid, SIGTERM);
    EXPECT_EQ(WaitExit(child.pid), 0) << Slurp(child.output);
}

TEST_F(ProgramTest, PcSoftwareAsksUserManagementIdentityAndLanguageOverTheServiceSocket) {
    const std::uint16_t port = FreeServicePort();
    ASSERT_NE(port, 0);
    EnableServiceSocket(port);
    Child child = Start({"--panel-port", "0", "--workdir", dir.string(), "--setup", "LANGUAGE=8"}, dir / "out.txt");
    ASSERT_TRUE(WaitForText(child.output, "press Ctrl-C to end")) << Slurp(child.output);
    {
        ServiceClient client(port);
        ASSERT_TRUE(client.Connected()) << Slurp(child.output);
        EXPECT_EQ(AskUntil(client, "SLV", "0V1"), "0V1");
        const auto ask = [&](const char* request) { return Ask(client, request); };
        EXPECT_EQ(ask("SLMAX"), "050");
        EXPECT_EQ(ask("SLIadm;secret"), "D");  // user management is not active
        EXPECT_EQ(ask("ALR"), "08");
        const std::string identity = ask("V");
        EXPECT_EQ(identity.rfind("0QTX003A 4 ", 0), 0u) << identity;
        // An unknown language code is refused; the setup image comes from the
        // configuration data in portions ("1": more follow).
        EXPECT_EQ(ask("ALW9"), "9");
        EXPECT_EQ(ask("SRF").substr(0, 1), "1");
        // The new language is stored in the setup, which the restart after
        // the answer applies. A restart is only taken once the firmware has
        // finished its start, which the socket does not wait for: the switch
        // is asked again until the language follows.
        std::string language;
        EXPECT_EQ(ask("ALW0"), "0");
        for (int i = 0; i < 6 && (language = AskUntil(client, "ALR", "00")) != "00"; ++i) ask("ALW0");
        EXPECT_EQ(language, "00");
    }
    kill(child.pid, SIGTERM);
    EXPECT_EQ(WaitExit(child.pid), 0) << Slurp(child.output);
}

// The setup saved by one run is loaded by the next, and that run's --setup
// values apply over it: the first run switches the language over the socket
// (which saves the setup with its own --setup channel in it); the second run
// gives only another language.
TEST_F(ProgramTest, TheNextStartLoadsTheSavedSetupWithTheSetupValuesOverIt) {
    const std::uint16_t port = FreeServicePort();
    ASSERT_NE(port, 0);
    EnableServiceSocket(port);
    const auto run = [&](std::vector<std::string> args, const std::function<void(ServiceClient&)>& talk) {
        args.insert(args.begin(), {"--panel-port", "0", "--workdir", dir.string()});
        Child child = Start(args, dir / "out.txt");
        ASSERT_TRUE(WaitForText(child.output, "press Ctrl-C to end")) << Slurp(child.output);
        {
            ServiceClient client(port);
            ASSERT_TRUE(client.Connected()) << Slurp(child.output);
            talk(client);
        }
        kill(child.pid, SIGTERM);
        EXPECT_EQ(WaitExit(child.pid), 0) << Slurp(child.output);
    };
    const auto ask = [](ServiceClient& client, const char* request) { return Ask(client, request); };
    run({"--setup", "A_SIGNAL:1=1", "--setup", "A_SIGRNG:1=1", "--setup", "A_ZOOM_H:1=100"},
        [&](ServiceClient& client) {
            EXPECT_EQ(AskUntil(client, "MCH0", "0A;Analog 1;%;1;M0ANLG0;0; ;0.0;100.0;1;"),
                      "0A;Analog 1;%;1;M0ANLG0;0; ;0.0;100.0;1;");
            std::string language;
            EXPECT_EQ(ask(client, "ALW0"), "0");
            for (int i = 0; i < 6 && (language = AskUntil(client, "ALR", "00")) != "00"; ++i) ask(client, "ALW0");
            EXPECT_EQ(language, "00");
        });
    run({"--setup", "LANGUAGE=7"}, [&](ServiceClient& client) {
        EXPECT_EQ(AskUntil(client, "ALR", "07"), "07") << "the --setup value over the saved one";
        EXPECT_EQ(AskUntil(client, "MCH0", "0A;Analog 1;%;1;M0ANLG0;0; ;0.0;100.0;1;"),
                  "0A;Analog 1;%;1;M0ANLG0;0; ;0.0;100.0;1;")
            << "the saved channel";
    });
}

TEST_F(ProgramTest, PcSoftwareUploadsAnAccountAndLogsInOverTheServiceSocket) {
    const std::uint16_t port = FreeServicePort();
    ASSERT_NE(port, 0);
    EnableServiceSocket(port);
    Child child = Start({"--panel-port", "0", "--workdir", dir.string()}, dir / "out.txt");
    ASSERT_TRUE(WaitForText(child.output, "press Ctrl-C to end")) << Slurp(child.output);
    {
        ServiceClient client(port);
        ASSERT_TRUE(client.Connected()) << Slurp(child.output);
        EXPECT_EQ(AskUntil(client, "SLV", "0V1"), "0V1");
        const auto ask = [&](const std::string& request) { return Ask(client, request); };
        // One administrator and a policy, uploaded while user management is off.
        EXPECT_EQ(ask("SLPW11"), "0");
        EXPECT_EQ(ask("SLPW25;0;0;4;0;0;0;0;0;5;0;2;62;1;0"), "0");
        EXPECT_EQ(ask("SLPW30;remote;Remote Admin;0;Secret1;0;0;0;;;;"), "0");
        EXPECT_EQ(ask("SLPW4"), "0");
        EXPECT_EQ(ask("SLIremote;Secret1"), "D") << "user management is off";
    }
    kill(child.pid, SIGTERM);
    ASSERT_EQ(WaitExit(child.pid), 0) << Slurp(child.output);
    // The next start with user management on (FDA guard) logs the account in.
    Child again = Start({"--panel-port", "0", "--workdir", dir.string(), "--setup", "SC_GUARD=2"}, dir / "again.txt");
    ASSERT_TRUE(WaitForText(again.output, "press Ctrl-C to end")) << Slurp(again.output);
    {
        ServiceClient client(port);
        ASSERT_TRUE(client.Connected()) << Slurp(again.output);
        // The setup reaches user management while the firmware starts.
        EXPECT_EQ(AskUntil(client, "SLC", "1"), "1") << "active, nobody logged in";
        const auto ask = [&](const std::string& request) { return Ask(client, request); };
        EXPECT_EQ(ask("SLIghost;Secret1"), "A");
        EXPECT_EQ(ask("SLIremote;wrong"), "B");
        EXPECT_EQ(ask("SLIremote;Secret1"), "0");
    }
    kill(again.pid, SIGTERM);
    EXPECT_EQ(WaitExit(again.pid), 0) << Slurp(again.output);
}

// The interpreter commits an uploaded user table holding the setup lock, and
// the commit logs out the administrator who is no longer in it, which clears
// the header of every screen; meanwhile a second connection restarts the
// subsystems, whose graphic manager takes the setup lock under the GUI lock.
// For 30 s at least every command is answered and SIGTERM still ends the program (the
// test build's lock-order check stops it at the first wrong wait).
TEST_F(ProgramTest, UserTableUploadsThatLogOutBesideRestartsKeepEveryCommandAnswered) {
    const std::uint16_t port = FreeServicePort();
    ASSERT_NE(port, 0);
    EnableServiceSocket(port);
    const std::string policy = "SLPW25;0;0;4;0;0;0;0;0;5;0;2;62;1;0";
    const auto upload = [&](ServiceClient& client, const std::string& id) {
        std::string answers;
        for (const std::string& request :
             {std::string("SLPW11"), policy, "SLPW30;" + id + ";Admin " + id + ";0;Secret1;0;0;0;;;;",
              std::string("SLPW4")}) {
            if (!client.Send(request)) return std::string("<unsent>");
            answers += client.Read().value_or("<none>") + " ";
        }
        return answers;
    };
    Child child = Start({"--panel-port", "0", "--workdir", dir.string()}, dir / "out.txt");
    ASSERT_TRUE(WaitForText(child.output, "press Ctrl-C to end")) << Slurp(child.output);
    {
        ServiceClient client(port);
        ASSERT_TRUE(client.Connected()) << Slurp(child.output);
        EXPECT_EQ(AskUntil(client, "SLV", "0V1"), "0V1");
        EXPECT_EQ(upload(client, "adma"), "0 0 0 0 ") << "uploaded while user management is off";
    }
    kill(child.pid, SIGTERM);
    ASSERT_EQ(WaitExit(child.pid), 0) << Slurp(child.output);

    Child again = Start({"--panel-port", "0", "--workdir", dir.string(), "--setup", "SC_GUARD=2"}, dir / "again.txt");
    ASSERT_TRUE(WaitForText(again.output, "press Ctrl-C to end")) << Slurp(again.output);
    ServiceClient users(port);
    ServiceClient restarts(port);
    ASSERT_TRUE(users.Connected() && restarts.Connected()) << Slurp(again.output);
    ASSERT_EQ(AskUntil(users, "SLC", "1"), "1") << "active, nobody logged in";
    // At least 30 s, and on until both have gone round more than ten times
    // (a loaded machine answers more slowly), at most two minutes.
    const auto start = std::chrono::steady_clock::now();
    const auto minimum = start + std::chrono::seconds(30);
    const auto limit = start + std::chrono::seconds(120);
    std::atomic<int> restartsAnswered{0};
    std::atomic<bool> restartUnanswered{false};
    std::atomic<bool> done{false};
    std::thread restarter([&] {
        while (!done && std::chrono::steady_clock::now() < limit && !restartUnanswered) {
            if (!restarts.Send("DELDATA7") || !restarts.Read().has_value())
                restartUnanswered = true;
            else
                ++restartsAnswered;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    });
    struct Joined {
        std::atomic<bool>& done;
        std::thread& thread;
        ~Joined() {
            done = true;
            if (thread.joinable()) thread.join();
        }
    } joined{done, restarter};
    int logouts = 0;
    std::string current = "adma";
    for (auto now = start; now < limit && (now < minimum || logouts <= 10 || restartsAnswered <= 10);
         now = std::chrono::steady_clock::now()) {
        ASSERT_TRUE(users.Send("SLI" + current + ";Secret1"));
        const std::optional<std::string> login = users.Read();
        ASSERT_TRUE(login.has_value()) << "login unanswered\n" << Slurp(again.output);
        if (*login != "0") continue;  // the firmware restarts: asked again
        const std::string other = current == "adma" ? "admb" : "adma";
        const std::string answers = upload(users, other);
        ASSERT_EQ(answers.find('<'), std::string::npos) << answers << "\n" << Slurp(again.output);
        if (answers == "0 0 0 0 ") {
            ++logouts;  // the logged-in administrator is gone from the table
            current = other;
        }
    }
    done = true;
    restarter.join();
    EXPECT_FALSE(restartUnanswered) << Slurp(again.output);
    EXPECT_GT(restartsAnswered, 10);
    EXPECT_GT(logouts, 10);
    kill(again.pid, SIGTERM);
    EXPECT_EQ(WaitExit(again.pid), 0) << Slurp(again.output);
    const std::string out = Slurp(again.output);
    EXPECT_EQ(out.find("lock order broken"), std::string::npos) << out;
    EXPECT_EQ(out.find("Heap overflow"), std::string::npos) << out;
}

TEST_F(ProgramTest, PcSoftwareReadsRecordedDataOverTheServiceSocket) {
    const std::uint16_t port = FreeServicePort();
    ASSERT_NE(port, 0);
    EnableServiceSocket(port);
    Child child = Start({"--panel-port", "0", "--workdir", dir.string(), "--setup", "A_SIGNAL:1=1", "--setup",
                         "A_SIGRNG:1=1", "--setup", "GRPBLUE:1=1", "--setup", "GRP_STD:1=2"},
                        dir / "out.txt");
    ASSERT_TRUE(WaitForText(child.output, "press Ctrl-C to end")) << Slurp(child.output);
    {
        ServiceClient client(port);
        ASSERT_TRUE(client.Connected()) << Slurp(child.output);
        EXPECT_EQ(AskUntil(client, "APSIZE", "0750"), "0750");
        const auto ask = [&](const std::string& request) { return Ask(client, request); };
        // The group records every second: wait until the data family holds some.
        std::string answer;
        for (int i = 0; i < 300 && (answer = ask("DI0;0")) != "1"; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_EQ(answer, "1");
        // The whole stream in portions of 750 bytes: it is made of blocks.
        // A record still in the open block counts as unread while the medium
        // may not take its block yet: the PC asks again.
        std::string stream;
        for (int i = 0; i < 150 && (answer = ask("DA0;0")).size() <= 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        for (unsigned seq = 1; answer.size() >= 2; ++seq) {
            stream += answer.substr(2);
            if (answer[0] == '0') break;
            const std::string next = "DN0;0;" + std::to_string(seq % 10) + ";750";
            answer = ask(next);
            EXPECT_EQ(ask(next), answer) << "a repeat gives the same portion";
        }
        ASSERT_GE(stream.size(), 2u) << answer;
        EXPECT_EQ(stream.substr(0, 2), "\xFE\x04");
        EXPECT_EQ(ask("DD0;0"), "0");
        EXPECT_EQ(ask("DB").substr(0, 1), "0");
        EXPECT_EQ(ask("FILEVERSION"), "02");
        EXPECT_EQ(ask("FLASHREAD0;4").substr(0, 11), "000000000: ");
    }
    kill(child.pid, SIGTERM);
    EXPECT_EQ(WaitExit(child.pid), 0) << Slurp(child.output);
}

// PC software's remote edit: a parameter written by name is taken over with
// "CC", saved in "configdata.dat" and applied by the restart; the next start
// loads it from the file.
TEST_F(ProgramTest, PcSoftwareChangesAParameterByNameWhichIsSavedAndApplied) {
    const std::uint16_t port = FreeServicePort();
    ASSERT_NE(port, 0);
    EnableServiceSocket(port);
    Child child = Start({"--panel-port", "0", "--workdir", dir.string(), "--setup", "LANGUAGE=8"}, dir / "out.txt");
    ASSERT_TRUE(WaitForText(child.output, "press Ctrl-C to end")) << Slurp(child.output);
    {
        ServiceClient client(port);
        ASSERT_TRUE(client.Connected()) << Slurp(child.output);
        const auto ask = [&](const char* request) { return Ask(client, request); };
        ASSERT_EQ(AskUntil(client, "ALR", "08"), "08");
        EXPECT_EQ(ask("RLANGUAGE;40"), "3");
        EXPECT_EQ(ask("WLANGUAGE;0;0"), "E") << "no edit session";
        // A restart is only taken once the firmware has finished its start,
        // which the socket does not wait for: the edit is repeated until the
        // language follows.
        std::string language;
        for (int i = 0; i < 6 && language != "00"; ++i) {
            ASSERT_EQ(ask("CO0"), "0");
            EXPECT_EQ(ask("WLANGUAGE;0;99"), "B");
            ASSERT_EQ(ask("WLANGUAGE;0;0"), "0");
            EXPECT_EQ(ask("RLANGUAGE;0").substr(0, 1), "0");
            ASSERT_EQ(ask("CC"), "0");
            language = AskUntil(client, "ALR", "00");
        }
        EXPECT_EQ(language, "00");
    }
    kill(child.pid, SIGTERM);
    ASSERT_EQ(WaitExit(child.pid), 0) << Slurp(child.output);

    Child again = Start({"--panel-port", "0", "--workdir", dir.string()}, dir / "again.txt");
    ASSERT_TRUE(WaitForText(again.output, "press Ctrl-C to end")) << Slurp(again.output);
    {
        ServiceClient client(port);
        ASSERT_TRUE(client.Connected()) << Slurp(again.output);
        EXPECT_EQ(AskUntil(client, "ALR", "00"), "00");
    }
    kill(again.pid, SIGTERM);
    EXPECT_EQ(WaitExit(again.pid), 0) << Slurp(again.output);
}

// A portion sent after the image's load, with the load's own digit, is no
// repeat of a portion: it once wrote 700 bytes at 65,100 of the 65,536-byte
// buffer and ended the program. Refused, it leaves the program answering and
// the next transfer is taken.
TEST_F(ProgramTest, APortionAfterTheLoadOfAFullSizeImageIsRefused) {
    const std::uint16_t port = FreeServicePort();
    ASSERT_NE(port, 0);
    EnableServiceSocket(port);
    Child child = Start({"--panel-port", "0", "--workdir", dir.string()}, dir / "out.txt");
    ASSERT_TRUE(WaitForText(child.output, "press Ctrl-C to end")) << Slurp(child.output);
    ServiceClient client(port);
    ASSERT_TRUE(client.Connected()) << Slurp(child.output);
    ASSERT_EQ(AskUntil(client, "APSIZE", "0750"), "0750");
    const std::string bytes(700, 'x');
    // 65,500 bytes in 94 portions: no image the configuration data take.
    ASSERT_EQ(Ask(client, "SWF0;700;" + bytes), "0");
    for (int seq = 1; seq <= 92; ++seq) ASSERT_EQ(Ask(client, "SWN" + std::to_string(seq) + ";700;" + bytes), "0");
    const std::string last = "SWL93;400;" + bytes.substr(0, 400);
    ASSERT_EQ(Ask(client, last), "8");
    for (const std::string& after : {"SWN93;700;" + bytes, "SWN94;700;" + bytes, "SWL94;700;" + bytes})
        EXPECT_EQ(Ask(client, after), "9") << after.substr(0, 6);
    EXPECT_EQ(Ask(client, last), "8") << "the load's repeat";
    EXPECT_EQ(Ask(client, "SWF0;700;" + bytes), "0") << Slurp(child.output);
    EXPECT_EQ(Ask(client, "APSIZE"), "0750");
    kill(child.pid, SIGTERM);
    EXPECT_EQ(WaitExit(child.pid), 0) << Slurp(child.output);
}

// Two PC programs on the one interpreter: a transfer of the setup image and
// a remote edit belong to the connection that started them. What the other
// sends meanwhile does not reach them (the transfer's commands answer "9",
// the edit's and "SL" answer "D" while the edit is held), so the first reads
// the image it reads alone; a closed connection leaves nothing held.
TEST_F(ProgramTest, TwoConnectionsEachKeepTheTransferAndTheEditTheyStarted) {
    const std::uint16_t port = FreeServicePort();
    ASSERT_NE(port, 0);
    EnableServiceSocket(port);
    Child child = Start({"--panel-port", "0", "--workdir", dir.string()}, dir / "out.txt");
    ASSERT_TRUE(WaitForText(child.output, "press Ctrl-C to end")) << Slurp(child.output);
    ServiceClient a(port);
    auto b = std::make_unique<ServiceClient>(port);
    ASSERT_TRUE(a.Connected() && b->Connected()) << Slurp(child.output);
    ASSERT_EQ(AskUntil(a, "APSIZE", "0750"), "0750");
    ASSERT_EQ(AskUntil(*b, "APSIZE", "0750"), "0750");
    // A reads the image in portions of 750 bytes; `between` runs after each.
    const auto readImage = [&](const std::function<void(unsigned)>& between) {
        std::string answer = Ask(a, "SRF");
        std::string image;
        for (unsigned n = 1; answer.size() >= 2 && n < 1000; ++n) {
            EXPECT_TRUE(answer[0] == '0' || answer[0] == '1') << answer.substr(0, 1) << " after " << image.size();
            image += answer.substr(2);
            if (answer[0] != '1') break;
            between(n);
            answer = Ask(a, "SRN" + std::to_string(n % 9 + 1) + ";750");
        }
        return image;
    };
    const std::string alone = readImage([](unsigned) {});
    ASSERT_GT(alone.size(), 50000u);

    // Between two of A's portions one request of B's, in turn: B's own edit
    // (applied with "CC", which restarts the subsystems) goes on meanwhile.
    const std::vector<std::pair<std::string, std::string>> requests = {
        {"SRF", "9"}, {"SWF0;3;abc", "9"},    {"SRN5;750", "9"}, {"SWN1;3;abc", "9"}, {"SWL2;3;abc", "9"},
        {"CO0", "?"}, {"WA_CHNAME;0;B", "?"}, {"SLV", "?"},      {"CC", "?"}};
    const std::string disturbed = readImage([&](unsigned n) {
        const auto& [request, expected] = requests[n % requests.size()];
        const std::string answer = Ask(*b, request);
        if (expected != "?") {
            EXPECT_EQ(answer.substr(0, 8), expected) << request;
        }
    });
    EXPECT_EQ(disturbed.size(), alone.size());
    EXPECT_TRUE(disturbed == alone) << "A's image differs from the one it read alone";
    Ask(*b, "CC");  // B lets its edit go, whatever it holds

    // A's edit: B's edit and user-management requests are refused; B may
    // read the image meanwhile, which then is B's transfer.
    ASSERT_EQ(AskUntil(a, "CO0", "0"), "0");
    for (const char* request : {"CO0", "WA_CHNAME;0;B", "CC", "SLV", "SLC"})
        EXPECT_EQ(Ask(*b, request), "D") << request;
    EXPECT_EQ(Ask(a, "WA_CHNAME;0;A"), "0");
    EXPECT_EQ(Ask(a, "SLV"), "0V1");
    EXPECT_EQ(Ask(*b, "SRF").substr(0, 1), "1");
    EXPECT_EQ(Ask(a, "SRN1;750"), "9") << "B's transfer";
    EXPECT_EQ(Ask(a, "CC"), "0");

    // B takes both and goes away: they are free for A at once.
    ASSERT_EQ(AskUntil(*b, "CO0", "0"), "0");
    EXPECT_EQ(Ask(*b, "SRN1;750").substr(0, 2), "11");
    EXPECT_EQ(Ask(a, "CO0"), "D");
    b.reset();
    std::string first;
    for (int i = 0; i < 200 && first.substr(0, 1) != "1"; ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        first = Ask(a, "SRF");
    }
    EXPECT_EQ(first.substr(0, 2), "10");
    EXPECT_EQ(AskUntil(a, "CO0", "0"), "0");
    EXPECT_EQ(Ask(a, "CC"), "0");
    kill(child.pid, SIGTERM);
    EXPECT_EQ(WaitExit(child.pid), 0) << Slurp(child.output);
}

// Two PC programs and the setup's working copy: one writes back the setup
// image it read, which frees the transfer for the other at once; an image
// never lands in the other's remote edit, and that edit waits while an
// image write is under way.
TEST_F(ProgramTest, TwoConnectionsShareTheSetupImageAndTheRemoteEditInTurn) {
    const std::uint16_t port = FreeServicePort();
    ASSERT_NE(port, 0);
    EnableServiceSocket(port);
    Child child = Start({"--panel-port", "0", "--workdir", dir.string(), "--setup", "A_SIGNAL:1=1", "--setup",
                         "A_SIGRNG:1=1", "--setup", "A_ZOOM_H:1=100"},
                        dir / "out.txt");
    ASSERT_TRUE(WaitForText(child.output, "press Ctrl-C to end")) << Slurp(child.output);
    ServiceClient a(port);
    ServiceClient b(port);
    ASSERT_TRUE(a.Connected() && b.Connected()) << Slurp(child.output);
    const std::string analog1 = "0A;Analog 1;%;1;M0ANLG0;0; ;0.0;100.0;1;";
    ASSERT_EQ(AskUntil(a, "MCH0", analog1), analog1);
    ASSERT_EQ(AskUntil(b, "APSIZE", "0750"), "0750");
    const auto readImage = [](ServiceClient& client) {
        std::string answer = Ask(client, "SRF");
        std::string image;
        for (unsigned n = 1; answer.size() >= 2 && n < 1000; ++n) {
            image += answer.substr(2);
            if (answer[0] != '1') break;
            answer = Ask(client, "SRN" + std::to_string(n % 9 + 1) + ";750");
        }
        return image;
    };
    // The portions "SWF", "SWN" … "SWL" of `image`, 700 bytes each.
    const auto portions = [](const std::string& image) {
        std::vector<std::string> requests;
        for (std::size_t sent = 0, seq = 0; sent < image.size(); sent += 700, ++seq) {
            const std::size_t n = std::min<std::size_t>(700, image.size() - sent);
            const char* name = seq == 0 ? "SWF" : sent + n == image.size() ? "SWL" : "SWN";
            requests.push_back(name + std::to_string(seq % 10) + ";" + std::to_string(n) + ";" + image.substr(sent, n));
        }
        return requests;
    };
    const auto write = [&](ServiceClient& client, const std::string& image) {
        std::string answers;
        for (const std::string& request : portions(image)) answers += Ask(client, request).substr(0, 1);
        return answers;
    };

    // A writes back what it read: B's transfer is taken right after.
    const std::string image = readImage(a);
    ASSERT_GT(image.size(), 50000u);
    const std::string accepted(portions(image).size(), '0');
    EXPECT_EQ(write(a, image), accepted);
    EXPECT_EQ(Ask(b, "SRF").substr(0, 2), "10");
    EXPECT_EQ(readImage(b), image);
    EXPECT_EQ(write(a, image), accepted);
    EXPECT_EQ(write(b, image), accepted);

    // B edits: A's image write is refused before anything is loaded, and
    // B's write is what "CC" puts in force.
    ASSERT_EQ(AskUntil(b, "CO0", "0"), "0");
    ASSERT_EQ(Ask(b, "WA_CHNAME;0;Pump"), "0");
    const std::string before = readImage(a);
    for (const std::string& request : portions(before)) EXPECT_EQ(Ask(a, request), "9") << request.substr(0, 3);
    EXPECT_EQ(Ask(b, "RA_CHNAME;0"), "0Pump");
    EXPECT_EQ(Ask(b, "CC"), "0");
    const std::string pump = "0A;Pump;%;1;M0ANLG0;0; ;0.0;100.0;1;";
    EXPECT_EQ(AskUntil(a, "MCH0", pump), pump) << "B's write in force";

    // A's write begun first: B's edit waits until A's "SWL".
    const std::vector<std::string> requests = portions(readImage(a));
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(Ask(a, requests[i]), "0") << requests[i].substr(0, 3);
        if (i + 1 == requests.size()) break;
        for (const char* request : {"CO0", "WA_CHNAME;0;Late", "CC"})
            EXPECT_EQ(Ask(b, request), "D") << request << " after " << requests[i].substr(0, 3);
    }
    EXPECT_EQ(AskUntil(b, "CO0", "0"), "0");
    EXPECT_EQ(Ask(b, "WA_CHNAME;0;Tank"), "0");
    EXPECT_EQ(Ask(b, "CC"), "0");
    const std::string tank = "0A;Tank;%;1;M0ANLG0;0; ;0.0;100.0;1;";
    EXPECT_EQ(AskUntil(a, "MCH0", tank), tank);
    kill(child.pid, SIGTERM);
    EXPECT_EQ(WaitExit(child.pid), 0) << Slurp(child.output);
}

// Two PC programs upload user tables at the same time, step by step in turn:
// the upload is the one whose "PW1" began it, so the other's steps are
// refused and the table in force is the first program's alone; the next
// start with user management on logs in its administrator, not the other's.
TEST_F(ProgramTest, TwoConnectionsUploadingUserTablesAtOnceCommitNoMix) {
    const std::uint16_t port = FreeServicePort();
    ASSERT_NE(port, 0);
    EnableServiceSocket(port);
    const auto table = [](const std::string& id) {
        return std::vector<std::string>{"SLPW12", "SLPW25;0;0;4;0;0;0;0;0;5;0;2;62;1;0",
                                        "SLPW30;" + id + ";Admin " + id + ";0;Secret1;0;0;0;;;;",
                                        "SLPW31;" + id + "op;Operator " + id + ";2;Secret2;0;0;0;;;;", "SLPW4"};
    };
    Child child = Start({"--panel-port", "0", "--workdir", dir.string()}, dir / "out.txt");
    ASSERT_TRUE(WaitForText(child.output, "press Ctrl-C to end")) << Slurp(child.output);
    {
        ServiceClient a(port);
        ServiceClient b(port);
        ASSERT_TRUE(a.Connected() && b.Connected()) << Slurp(child.output);
        ASSERT_EQ(AskUntil(a, "SLV", "0V1"), "0V1");
        const std::vector<std::string> tableA = table("adma"), tableB = table("admb");
        for (std::size_t i = 0; i < tableA.size(); ++i) {
            EXPECT_EQ(Ask(a, tableA[i]), "0") << "A's " << tableA[i];
            EXPECT_EQ(Ask(b, tableB[i]), "9") << "B's " << tableB[i];
        }
    }
    kill(child.pid, SIGTERM);
    ASSERT_EQ(WaitExit(child.pid), 0) << Slurp(child.output);

    Child again = Start({"--panel-port", "0", "--workdir", dir.string(), "--setup", "SC_GUARD=2"}, dir / "again.txt");
    ASSERT_TRUE(WaitForText(again.output, "press Ctrl-C to end")) << Slurp(again.output);
    {
        ServiceClient client(port);
        ASSERT_TRUE(client.Connected()) << Slurp(again.output);
        EXPECT_EQ(AskUntil(client, "SLC", "1"), "1") << "active, nobody logged in";
        EXPECT_EQ(Ask(client, "SLIadmb;Secret1"), "A") << "B's administrator is in no table";
        EXPECT_EQ(Ask(client, "SLIadma;Secret1"), "0");
        EXPECT_EQ(Ask(client, "SLPR01"), "1adma;Admin adma") << "every user of the table";
        EXPECT_EQ(Ask(client, "SLPR1"), "0admaop;Operator adma");
    }
    kill(again.pid, SIGTERM);
    EXPECT_EQ(WaitExit(again.pid), 0) << Slurp(again.output);
}

TEST_F(ProgramTest, ServiceReadsIdentityLogsMemoryAndCalibratesOverTheServiceSocket) {
    const std::uint16_t port = FreeServicePort();
    ASSERT_NE(port, 0);
    EnableServiceSocket(port);
    Child child = Start({"--panel-port", "0", "--workdir", dir.string()}, dir / "out.txt");
    ASSERT_TRUE(WaitForText(child.output, "press Ctrl-C to end")) << Slurp(child.output);
    {
        ServiceClient client(port);
        ASSERT_TRUE(client.Connected()) << Slurp(child.output);
        EXPECT_EQ(AskUntil(client, "AHX", "09"), "09");
        const auto ask = [&](const char* request) { return Ask(client, request); };
        // The identity lines read by name answer this device from the start
        // on, without an edit first ("CO" or the setup menu): the build's
        // version, not the setup's default "00.00.00".
        std::string version;
        for (int i = 0; i < 400 && (version.empty() || version == "000.00.00"); ++i) {
            if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            version = ask("RSER_VERS;0");
        }
        EXPECT_EQ(version.rfind("0", 0), 0u) << version;
        EXPECT_NE(version, "000.00.00");
        EXPECT_EQ(ask("CPUID"), "04K75");
        EXPECT_EQ(ask("TAG").substr(0, 1), "0");
        const std::string now = ask("ATR");
        EXPECT_EQ(now.size(), 15u) << now;
        EXPECT_EQ(now.find_first_not_of("0123456789"), std::string::npos) << now;
        const std::string boot = ask("BOOTLOG0");
        EXPECT_NE(std::string("01").find(boot.substr(0, 1)), std::string::npos) << boot;
        EXPECT_EQ(ask("SRAMINFO").rfind("0Free:", 0), 0u);
        // Calibration mode once the measurement runs; no cycle runs in it.
        // "KON" waits up to 200 ms for the measurement, so each answer is
        // awaited in full before the next request: one still on its way
        // would be taken for the answer to the request after it.
        std::string started;
        for (int i = 0; i < 100 && started != "0"; ++i) {
            if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            started = ask("KON");
        }
        EXPECT_EQ(started, "0");
        EXPECT_EQ(ask("KRC"), "0");
        EXPECT_EQ(ask("KDR"), "000000000000000");
        EXPECT_EQ(ask("KOFF"), "0");
        EXPECT_EQ(ask("KRC"), "9Calibration not active");
        EXPECT_EQ(ask("PX"), "9");  // never over the socket
    }
    kill(child.pid, SIGTERM);
    EXPECT_EQ(WaitExit(child.pid), 0) << Slurp(child.output);
}

// The fieldbus module chosen in the hardware options is fitted: "V" shows its
// kind (1, Profibus DP) as digit 6 of the hardware code, and the start's setup
// check keeps a fieldbus-fed channel of an empty slot (channel 5 of slot 2),
// which the instant values then list.
TEST_F(ProgramTest, TheChosenFieldbusModuleIsFittedAndKeepsItsChannels) {
    const std::uint16_t port = FreeServicePort();
    ASSERT_NE(port, 0);
    EnableServiceSocket(port);
    std::ofstream(dir / "VarentideM-registry.ini") << "[Options]\nSlot1=0\nSlot4=2\nAnybus=1\n";
    Child child = Start({"--panel-port", "0", "--workdir", dir.string(), "--setup", "A_SIGNAL:5=7", "--setup",
                         "A_SIGRNG:5=38", "--setup", "GRPBLUE:2=5"},
                        dir / "out.txt");
    ASSERT_TRUE(WaitForText(child.output, "press Ctrl-C to end")) << Slurp(child.output);
    {
        ServiceClient client(port);
        ASSERT_TRUE(client.Connected()) << Slurp(child.output);
        EXPECT_EQ(AskUntil(client, "APSIZE", "0750"), "0750");
        const auto ask = [&](const std::string& request) { return Ask(client, request); };
        const std::string identity = ask("V");
        EXPECT_NE(identity.find(" 1011211110000000"), std::string::npos) << identity;
        // The instant values are built while the firmware starts: asked again
        // until they list the channel.
        std::string count;
        bool listed = false;
        for (int attempt = 0; attempt < 400 && !listed; ++attempt) {
            if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            count = ask("MANZ");
            const int values = count.size() >= 2 && count[0] == '0' ? std::stoi(count.substr(1)) : 0;
            for (int i = 0; i < values && !listed; ++i)
                listed = ask("MCH" + std::to_string(i)).find(";M0ANLG4;") != std::string::npos;
        }
        EXPECT_TRUE(listed) << "channel 5 is not among the instant values (\"MANZ\": " << count << ")";
    }
    kill(child.pid, SIGTERM);
    EXPECT_EQ(WaitExit(child.pid), 0) << Slurp(child.output);
}

TEST_F(ProgramTest, WithoutChannelsThereAreNoInstantValues) {
    const std::uint16_t port = FreeServicePort();
    ASSERT_NE(port, 0);
    EnableServiceSocket(port);
    // The setup check keeps one channel on: a digital input whose function
    // gives no instant value.
    Child child = Start({"--panel-port", "0", "--workdir", dir.string(), "--setup", "A_SIGNAL:1=0", "--setup",
                         "D_FKT:1=1", "--setup", "D_SIGNAL:1=0"},
                        dir / "out.txt");
    ASSERT_TRUE(WaitForText(child.output, "press Ctrl-C to end")) << Slurp(child.output);
    {
        ServiceClient client(port);
        ASSERT_TRUE(client.Connected()) << Slurp(child.output);
        EXPECT_EQ(AskUntil(client, "APSIZE", "0750"), "0750");
        ASSERT_TRUE(client.Send("MANZ"));
        EXPECT_EQ(client.Read(), "00");
        ASSERT_TRUE(client.Send("M0ANLG0"));
        EXPECT_EQ(client.Read(), "9");
    }
    kill(child.pid, SIGTERM);
    EXPECT_EQ(WaitExit(child.pid), 0) << Slurp(child.output);
}

// "SNAPSHOT" writes the device screen as a picture onto the medium that is
// present: without one it answers "9" and writes nothing; with the SD card
// ticked in the stored settings it answers "0" once the card is recognised,
// and the picture lies in the card's folder under the device time's name.
TEST_F(ProgramTest, PcSoftwareTakesAScreenSnapshotOntoThePresentMediumOverTheServiceSocket) {
    const std::uint16_t port = FreeServicePort();
    ASSERT_NE(port, 0);
    const auto pictures = [&] {
        std::vector<std::filesystem::path> found;
        for (const char* medium : {"SD", "USBStick"})
            if (std::filesystem::is_directory(dir / medium))
                for (const auto& entry : std::filesystem::directory_iterator(dir / medium))
                    if (entry.path().extension() == ".bmp") found.push_back(entry.path());
        return found;
    };
    const struct {
        const char* registry;
        const char* answer;
    } runs[] = {
        {"[Media]\nSDCard=0\nUSBStick=0\n", "9"},
        {"[Media]\nSDCard=1\nUSBStick=0\n", "0"},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.registry);
        EnableServiceSocket(port);
        std::ofstream(dir / "VarentideM-registry.ini") << run.registry;
        Child child = Start({"--panel-port", "0", "--workdir", dir.string()}, dir / "out.txt");
        ASSERT_TRUE(WaitForText(child.output, "press Ctrl-C to end")) << Slurp(child.output);
        {
            ServiceClient client(port);
            ASSERT_TRUE(client.Connected()) << Slurp(child.output);
            // The communication exists only once the device GUI does.
            EXPECT_EQ(AskUntil(client, "APSIZE", "0750"), "0750");
            // The card is recognised a moment after the start.
            EXPECT_EQ(AskUntil(client, "SNAPSHOT", run.answer), run.answer);
        }
        kill(child.pid, SIGTERM);
        EXPECT_EQ(WaitExit(child.pid), 0) << Slurp(child.output);
    }
    // Pictures only from the run with the card (a "SNAPSHOT" asked again
    // while the answer to the one before was late on a busy machine adds one).
    const std::vector<std::filesystem::path> found = pictures();
    ASSERT_FALSE(found.empty()) << "a picture from the run with the card";
    for (const auto& file : found) EXPECT_EQ(file.parent_path().filename(), "SD") << file;
    const std::string name = found[0].filename().string();
    ASSERT_EQ(name.size(), std::string("Snapshot_YYYYMMDD_HHNNSS.bmp").size()) << name;
    EXPECT_EQ(name.substr(0, 9), "Snapshot_") << name;
    EXPECT_EQ(name[17], '_') << name;
    const std::string digits = name.substr(9, 8) + name.substr(18, 6);
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << name;
    const std::string picture = Slurp(found[0]);
    EXPECT_EQ(picture.size(), 385078u);
    EXPECT_EQ(picture.substr(0, 2), "BM");
}

namespace {

// Opens a page's socket on the panel server (its upgrade as a browser sends
// it) and sends one text message in a masked frame; -1 when refused.
int OpenPage(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    const std::string host = "127.0.0.1:" + std::to_string(port);
    const std::string request = "GET /panel HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" + host +
                                "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    std::string reply;
    char c = 0;
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) c = 0;
    while (!reply.ends_with("\r\n\r\n") && ::recv(fd, &c, 1, 0) == 1) reply += c;
    if (reply.find(" 101 ") == std::string::npos) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool SendPageMessage(int fd, const std::string& text) {
    std::string frame{'\x81', static_cast<char>(0x80 | text.size())};  // text shorter than 126 bytes
    const char mask[4] = {0x11, 0x22, 0x33, 0x44};
    frame.append(mask, 4);
    for (std::size_t i = 0; i < text.size(); ++i) frame += static_cast<char>(text[i] ^ mask[i % 4]);
    return ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size());
}

std::vector<std::filesystem::path> SnapshotsIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("SnapShot_")) found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

// Started as "./varentide-sim --workdir W" from its own folder: the program
// path is relative to the folder it left, yet the snapshot lies beside the
// program, not in the working folder.
TEST_F(ProgramTest, ASnapshotAfterARelativeStartWithAWorkingFolderGoesIntoTheProgramFolder) {
    const std::filesystem::path program = std::filesystem::canonical(VT_SIM_PATH);
    const std::filesystem::path programFolder = program.parent_path();
    const std::vector<std::filesystem::path> before = SnapshotsIn(programFolder);
    const std::uint16_t port = FreeServicePort();  // free now; the page may use it as well
    ASSERT_NE(port, 0);
    Child child = Start({"--workdir", dir.string(), "--panel-port", std::to_string(port)}, dir / "out.txt",
                        "./" + program.filename().string(), programFolder);
    ASSERT_TRUE(WaitForText(child.output, "press Ctrl-C to end")) << Slurp(child.output);
    const int page = OpenPage(port);
    ASSERT_GE(page, 0) << Slurp(child.output);
    // The screen can be taken once the device GUI runs.
    std::vector<std::filesystem::path> made;
    for (int i = 0; i < 60 && made.empty() && SnapshotsIn(dir).empty(); ++i) {
        ASSERT_TRUE(SendPageMessage(page, R"({"t":"click","c":"act_Snapshot"})"));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        for (const auto& file : SnapshotsIn(programFolder))
            if (std::find(before.begin(), before.end(), file) == before.end()) made.push_back(file);
    }
    ::close(page);
    kill(child.pid, SIGTERM);
    EXPECT_EQ(WaitExit(child.pid), 0) << Slurp(child.output);
    EXPECT_TRUE(SnapshotsIn(dir).empty()) << "not in the working folder";
    ASSERT_FALSE(made.empty()) << Slurp(child.output);
    EXPECT_EQ(Slurp(made.front()).substr(0, 2), "BM");
    for (const auto& file : SnapshotsIn(programFolder))
        if (std::find(before.begin(), before.end(), file) == before.end()) std::filesystem::remove(file);
}
