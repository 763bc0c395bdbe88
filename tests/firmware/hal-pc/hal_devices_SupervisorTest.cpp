// The simulated supervisor hardware and its log "simu.log".

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "firmware/hal-pc/CMedia.hpp"
#include "firmware/hal-pc/C_HAL_Supervisor.hpp"
#include "firmware/hal-pc/DeviceFolder.hpp"

namespace {

// Reads in binary mode so that the CR LF line ends can be compared exactly. A file that cannot be
// opened gives an empty string.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Gives each test a folder of its own: the process id and the test name in its name keep parallel
// runs apart. The destructor removes it with everything in it, also after a failed check.
struct SupervisorLogTest : ::testing::Test {
    std::filesystem::path folder;
    SupervisorLogTest() {
        folder =
            std::filesystem::temp_directory_path() / ("hal_devices_" + std::to_string(::getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    ~SupervisorLogTest() override { std::filesystem::remove_all(folder); }
};

TEST_F(SupervisorLogTest, LogHoldsStartEntriesAndEndWithCrLf) {
    const auto path = folder / "simu.log";
    {
        // The temporary stream closes at the end of this statement, so the old text is in the file
        // before the supervisor opens it.
        std::ofstream(path) << "an old log that must go\n";
        C_HAL_Supervisor supervisor(path.string());
        EXPECT_TRUE(supervisor.IsLogOpen());
        supervisor.WriteLog("GETVAL", "1;2", 0);
        EXPECT_EQ(ReadFile(path), "Start Log\r\nGETVAL: 1;2\r\n");  // written through at once
        supervisor.WriteLog("plain", nullptr, 0);
        // Without a first text nothing is written, even though a value is given: the final content
        // has no line for it.
        supervisor.WriteLog(nullptr, "ignored", 0);
    }
    EXPECT_EQ(ReadFile(path), "Start Log\r\nGETVAL: 1;2\r\nplain\r\nEnd Log\r\n");
}

TEST_F(SupervisorLogTest, UnwritableLogStaysOffWithoutHarm) {
    // Three names that cannot be opened as a file: one in a folder that does not exist, one that
    // is itself a folder, and an empty one.
    for (const std::string& path : {(folder / "missing" / "simu.log").string(), folder.string(), std::string()}) {
        C_HAL_Supervisor supervisor(path);
        EXPECT_FALSE(supervisor.IsLogOpen()) << path;
        supervisor.WriteLog("text", "value", 0);
    }
    // A pipe of that name, with or without a reader: never waited on, never written.
    const auto pipe = folder / "pipe.log";
    // Opening a pipe for writing normally blocks until a reader comes, so a constructor that
    // waited would hang here.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    {
        C_HAL_Supervisor supervisor(pipe.string());
        EXPECT_FALSE(supervisor.IsLogOpen());
    }
    // O_NONBLOCK lets the reading end open without a writer. With a reader present an open for
    // writing could succeed, so the log must be refused for another reason than a missing reader.
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    {
        C_HAL_Supervisor supervisor(pipe.string());
        EXPECT_FALSE(supervisor.IsLogOpen());
    }
    ::close(reader);
    // A symbolic link of that name: not followed, its target keeps its content.
    const auto target = folder / "precious.txt";
    std::ofstream(target) << "keep me\n";
    const auto link = folder / "simu.log";
    std::filesystem::create_symlink(target, link);
    {
        C_HAL_Supervisor supervisor(link.string());
        EXPECT_FALSE(supervisor.IsLogOpen());
        supervisor.WriteLog("text", "value", 0);
    }
    EXPECT_EQ(ReadFile(target), "keep me\n");
    // A device that accepts the open but no byte: the first write switches the log off.
    if (std::filesystem::exists("/dev/full")) {
        // Every write to this device fails for lack of space. "Start Log" is the first write, so
        // the log is already off when the constructor returns.
        C_HAL_Supervisor supervisor("/dev/full");
        EXPECT_FALSE(supervisor.IsLogOpen());
        supervisor.WriteLog("text", nullptr, 0);
    }
}

TEST(SupervisorHardware, FixedAnswersAndMediumStates) {
    // Braces are needed: with round brackets this line would declare a function. The empty path
    // leaves the log off.
    C_HAL_Supervisor supervisor{std::string()};
    EXPECT_FLOAT_EQ(supervisor.GetTimerResolution(), 0.05f);
    EXPECT_EQ(supervisor.GetTimerCount(), 0);
    supervisor.SetMediumState(2, 1);
    supervisor.SetMediumState(3, 1);  // no such medium
    EXPECT_EQ(supervisor.GetMediumState(0), 0);
    EXPECT_EQ(supervisor.GetMediumState(2), 1);
    supervisor.SetMediumState(2, 0);
    EXPECT_EQ(supervisor.GetMediumState(2), 0);
}

TEST(SupervisorHardware, LogLiesInTheTemporaryFolderWhileNoWorkingFolderIsChosen) {
    const std::string path = SimuLogPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(std::filesystem::path(path).filename(), "simu.log");
    EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::temp_directory_path());
}

// A temporary folder whose name is too long to be taken whole gives no
// folder: a cut name would lead the media, the flash and the log elsewhere.
TEST(SupervisorHardware, TooLongTemporaryFolderGivesNoFolder) {
    const std::filesystem::path base =
        std::filesystem::temp_directory_path() / ("hal_devices_long_" + std::to_string(::getpid()));
    std::filesystem::path longFolder = base;
    // The length is built from parts of 100 characters, because file systems commonly limit a
    // single name to 255. Each round adds 101 with the separator, until the path has at least 600.
    while (longFolder.string().size() < 600) {
        longFolder /= std::string(100, 'd');
    }
    std::filesystem::create_directories(longFolder);
    const char* saved = std::getenv("TMPDIR");
    // The text is copied because the pointer from getenv may no longer be valid once setenv has
    // changed the variable.
    const std::string savedText = saved != nullptr ? saved : "";
    ::setenv("TMPDIR", longFolder.c_str(), 1);
    // The answers are only collected while TMPDIR is changed. They are checked after the variable
    // is restored and the long folder removed, so later tests find the usual environment.
    const std::string folder = DeviceFolder();
    const std::string log = SimuLogPath();
    const std::string mediumRoot = CMedia(CMedia::kInternal).RootFolder();
    if (saved != nullptr) {
        ::setenv("TMPDIR", savedText.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    std::filesystem::remove_all(base);
    EXPECT_EQ(folder, "");
    EXPECT_EQ(log, "");
    EXPECT_EQ(mediumRoot, "");
    // With TMPDIR restored the folder is found again, so the empty answer was not kept from the
    // earlier call.
    EXPECT_FALSE(DeviceFolder().empty());
}

}  // namespace
