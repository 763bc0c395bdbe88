// The supervisor of debug mode: its log, medium events and statistics.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "firmware/core/CSupervisor.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/hal-pc/C_HAL_Supervisor.hpp"
#include "framework/FrameworkTestSupport.hpp"

namespace {

TEST(Supervisor, DebugModeLogMediaAndStatistics) {
    const auto path =
        std::filesystem::temp_directory_path() / ("hal_devices_simu_" + std::to_string(::getpid()) + ".log");
    {
        // Created with new so that the delete further down ends the log inside this block. The
        // file is read only after that, when "End Log" has been written.
        auto* supervisor = new CSupervisor(nullptr, path.string());
        auto* hardware = static_cast<C_HAL_Supervisor*>(supervisor->GetHardware());
        supervisor->WriteLog("GETVAL", "1", 0);
        supervisor->WriteLog("RESET", nullptr, 0);
        // The event takes effect when the main thread is pumped, so the medium state is read only
        // after the pump.
        ASSERT_TRUE(supervisor->GenerateEvent(new evExtMediumRecognized(2), RtOSEventGenerationParams()));
        fwtest::PumpMainThread();
        EXPECT_EQ(hardware->GetMediumState(2), 1);
        ASSERT_TRUE(supervisor->GenerateEvent(new evExtMediumRemoved(2), RtOSEventGenerationParams()));
        fwtest::PumpMainThread();
        EXPECT_EQ(hardware->GetMediumState(2), 0);

        std::uint16_t shortest = 0, longest = 1;
        supervisor->GetCycleTimeRange(0, &shortest, &longest);
        // Before the first cycle the range is reversed, 3276 down to 0, so the first measured time
        // can lower the one and raise the other. The start and end right after it measure 0, which
        // gives 0 and 0.
        EXPECT_EQ(shortest, 3276);
        EXPECT_EQ(longest, 0);
        supervisor->StartCycle(0);
        supervisor->EndCycle(0);
        supervisor->GetCycleTimeRange(0, &shortest, &longest);
        EXPECT_EQ(shortest, 0);
        EXPECT_EQ(longest, 0);
        EXPECT_EQ(supervisor->GetCycleTime(0), 0u);
        EXPECT_STREQ(supervisor->GetTaskName(0), "SetActValues");

        int places[4];
        // These are addresses of plain ints, used only to tell the entries apart. Nothing may call
        // through them.
        for (int& place : places) supervisor->AddFileSystem(reinterpret_cast<IFileSystem*>(&place));
        EXPECT_EQ(supervisor->GetFileSystem(2), reinterpret_cast<IFileSystem*>(&places[2]));
        supervisor->LinkHardware();
        hardware->StoreItsIFileSystem(nullptr);
        delete supervisor;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "Start Log\r\nGETVAL: 1\r\nRESET\r\nEnd Log\r\n");
    std::filesystem::remove(path);
}

}  // namespace
