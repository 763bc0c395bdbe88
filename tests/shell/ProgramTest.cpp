// Runs varentide-sim as a child process.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/ServiceClient.hpp"

extern char** environ;

namespace {

struct Child {
    pid_t pid = -1;
    std::filesystem::path output;
};

Child Start(const std::vector<std::string>& args, const std::filesystem::path& output) {
    std::vector<char*> argv;
    std::string program = VT_SIM_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    Child child{-1, output};
    EXPECT_EQ(posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

// Standard output and error into a pipe whose reader takes the first lines
// and goes away, as `varentide-sim 2>&1 | head -2` does.
pid_t StartIntoClosedPipe(const std::vector<std::string>& args, int lines, std::string& read) {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    std::vector<char*> argv;
    std::string program = VT_SIM_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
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

int WaitExit(pid_t pid) {
    int status = 0;
    for (int i = 0; i < 1000; ++i) {  // the test's own guard against a hang: 10 s
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -2;
}

std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool WaitForText(const std::filesystem::path& path, const std::string& text) {
    for (int i = 0; i < 1000; ++i) {
        if (Slurp(path).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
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
    for (int i = 0; i < 1000 && !continued; ++i) {
        continued = recordAfterRestart();
        if (!continued) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(child.pid, SIGTERM);
    EXPECT_EQ(WaitExit(child.pid), 0) << Slurp(child.output);
    EXPECT_TRUE(continued) << Slurp(child.output);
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

// Asks until the answer is `expected` (the firmware creates its
// communication and builds its instant values while it starts, which waits
// for the device GUI); the last answer. A quick answer that is not the
// expected one is asked again after a pause, so that the wait is about ten
// seconds however fast the program answers.
std::string AskUntil(ServiceClient& client, const std::string& request, const std::string& expected) {
    std::string answer;
    for (int i = 0; i < 200 && answer != expected; ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!client.Send(request)) break;
        answer = client.Read(std::chrono::milliseconds(100)).value_or("");
    }
    return answer;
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
        const auto ask = [&](const char* request) {
            EXPECT_TRUE(client.Send(request));
            return client.Read().value_or("<none>");
        };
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
        const auto ask = [&](const char* request) {
            EXPECT_TRUE(client.Send(request));
            return client.Read().value_or("<none>");
        };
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
    const auto ask = [](ServiceClient& client, const char* request) {
        EXPECT_TRUE(client.Send(request));
        return client.Read().value_or("<none>");
    };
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
        const auto ask = [&](const std::string& request) {
            EXPECT_TRUE(client.Send(request));
            return client.Read().value_or("<none>");
        };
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
        const auto ask = [&](const std::string& request) {
            EXPECT_TRUE(client.Send(request));
            return client.Read().value_or("<none>");
        };
        EXPECT_EQ(ask("SLIghost;Secret1"), "A");
        EXPECT_EQ(ask("SLIremote;wrong"), "B");
        EXPECT_EQ(ask("SLIremote;Secret1"), "0");
    }
    kill(again.pid, SIGTERM);
    EXPECT_EQ(WaitExit(again.pid), 0) << Slurp(again.output);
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
        const auto ask = [&](const std::string& request) {
            EXPECT_TRUE(client.Send(request));
            return client.Read().value_or("<none>");
        };
        // The group records every second: wait until the data family holds some.
        std::string answer;
        for (int i = 0; i < 100 && (answer = ask("DI0;0")) != "1"; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_EQ(answer, "1");
        // The whole stream in portions of 750 bytes: it is made of blocks.
        // A record still in the open block counts as unread while the medium
        // may not take its block yet: the PC asks again.
        std::string stream;
        for (int i = 0; i < 50 && (answer = ask("DA0;0")).size() <= 2; ++i)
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
        const auto ask = [&](const char* request) {
            EXPECT_TRUE(client.Send(request));
            return client.Read().value_or("<none>");
        };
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
        const auto ask = [&](const char* request) {
            EXPECT_TRUE(client.Send(request));
            return client.Read().value_or("<none>");
        };
        // The identity lines read by name answer this device from the start
        // on, without an edit first ("CO" or the setup menu): the build's
        // version, not the setup's default "00.00.00".
        std::string version;
        for (int i = 0; i < 100 && (version.empty() || version == "000.00.00"); ++i) {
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
        // awaited in full before the next request.
        std::string started;
        for (int i = 0; i < 100 && started != "0"; ++i) {
            if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ASSERT_TRUE(client.Send("KON"));
            started = client.Read(std::chrono::milliseconds(2000)).value_or("");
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
    const std::vector<std::filesystem::path> found = pictures();
    ASSERT_EQ(found.size(), 1u) << "one picture, from the run with the card";
    EXPECT_EQ(found[0].parent_path().filename(), "SD");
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
