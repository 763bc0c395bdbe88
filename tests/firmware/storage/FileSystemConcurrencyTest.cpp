// The memory thread's writer appends to the internal data family while the
// SD card's file system thread scans its medium and polls, and a third thread
// traces into the logging family; every thread also reads the internal
// medium's figures. Run under ThreadSanitizer.

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "FileSystemFixture.hpp"

namespace fstest {
namespace {

namespace fs = std::filesystem;

TEST_F(FileSystemTest, WriterScannerAndTracerRunTogether) {
    fs::create_directories(Root(0) + "service");
    CFileSystem* internal = MakeInternalReady();
    ASSERT_TRUE(CFileSystem::IsTracing());
    panel.SetMediumInserted(platform::Medium::SDCard, true);
    CFileSystem* sd = Make(1);
    ASSERT_TRUE(sd->CheckInserted() && sd->UpdateSpace());
    CFileType* data = internal->GetDataFile();
    data->SetActualConfig(7, MakeSnapshot(7).data(), 200);
    const std::uint64_t t = Seconds(2026, 1, 1, 0, 0, 0);
    constexpr int kBlocks = 1500;

    std::thread writer([&] {
        for (int n = 0; n < kBlocks; ++n) {
            const auto block = MakeBlock(static_cast<std::uint16_t>(n), t + n, t + n, 0, 1000);
            EXPECT_EQ(data->AddDataToFile(block.data(), 1000, n % 100 == 0 ? 1 : 0), AddResult::kWritten);
        }
    });
    std::thread scanner([&] {
        for (int round = 0; round < 15; ++round) {
            EXPECT_TRUE(sd->RecogniseContent());
            EXPECT_FALSE(sd->CheckRemoved());
            sd->GetInfo(4, 0);
            internal->GetUsedPercent();
            internal->GetStoredTimeRange(1);
        }
    });
    std::thread tracer([&] {
        for (int n = 0; n < 3000; ++n) {
            CFileSystem::LogLine("Concurrent ", 0, 1, 1, static_cast<std::uint32_t>(n), nullptr);
            internal->GetInfo(4, 0);
        }
    });
    writer.join();
    scanner.join();
    tracer.join();
    Pump(sd);
    EXPECT_EQ(data->GetFileCount(), 15u);
    std::uint32_t figures[4];
    internal->GetFigures(figures);
    EXPECT_GT(figures[2], 15u * 100 * 1000);
    Drop(sd);
    Drop(internal);
}

}  // namespace
}  // namespace fstest
