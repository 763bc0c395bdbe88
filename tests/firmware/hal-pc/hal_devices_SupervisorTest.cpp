// The simulated supervisor hardware and its log "simu.log".

#include "firmware/hal-pc/C_HAL_Supervisor.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

struct SupervisorLogTest : ::testing::Test {
    std::filesystem::path folder;
    SupervisorLogTest()
    {
        folder = std::filesystem::temp_directory_path() /
                 ("hal_devices_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    ~SupervisorLogTest() override { std::filesystem::remove_all(folder); }
};

TEST_F(SupervisorLogTest, LogHoldsStartEntriesAndEndWithCrLf)
{
    const auto path = folder / "simu.log";
    {
        std::ofstream(path) << "an old log that must go\n";
        C_HAL_Supervisor supervisor(path.string());
        EXPECT_TRUE(supervisor.IsLogOpen());
        supervisor.WriteLog("GETVAL", "1;2", 0);
        EXPECT_EQ(ReadFile(path), "Start Log\r\nGETVAL: 1;2\r\n");  // written through at once
        supervisor.WriteLog("plain", nullptr, 0);
        supervisor.WriteLog(nullptr, "ignored", 0);
    }
    EXPECT_EQ(ReadFile(path), "Start Log\r\nGETVAL: 1;2\r\nplain\r\nEnd Log\r\n");
}

TEST_F(SupervisorLogTest, UnwritableLogStaysOffWithoutHarm)
{
    for (const std::string& path : {(folder / "missing" / "simu.log").string(), folder.string(), std::string()}) {
        C_HAL_Supervisor supervisor(path);
        EXPECT_FALSE(supervisor.IsLogOpen()) << path;
        supervisor.WriteLog("text", "value", 0);
    }
    // A device that accepts the open but no byte: the first write switches the log off.
    if (std::filesystem::exists("/dev/full")) {
        C_HAL_Supervisor supervisor("/dev/full");
        EXPECT_FALSE(supervisor.IsLogOpen());
        supervisor.WriteLog("text", nullptr, 0);
    }
}

TEST(SupervisorHardware, FixedAnswersAndMediumStates)
{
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

TEST(SupervisorHardware, LogLiesInTheTemporaryFolderWhileNoWorkingFolderIsChosen)
{
    const std::string path = SimuLogPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(std::filesystem::path(path).filename(), "simu.log");
    EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::temp_directory_path());
}

} // namespace
