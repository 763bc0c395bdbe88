// Searches on the memory's thread while a driver records, a named readout
// reads the internal files and the storage manager changes the configuration:
// every request is answered, the history view's buffer is handed over whole,
// and every recorded file parses afterwards.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "MemoryFixture.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/TValueResult.hpp"
#include "firmware/storage/CFileSystem.hpp"
#include "firmware/storage/CFileType.hpp"
#include "support/FakeDispMemory.hpp"
#include "support/FakeSearchEngine.hpp"

namespace fstest {
namespace {

class MemorySearchThreadsTest : public MemoryTest {
protected:
    MemorySearchThreadsTest() { startThreads = true; }
};

TEST_F(MemorySearchThreadsTest, SearchesRunWhileTheDriverRecordsAndTheFilesAreReadOut) {
    Create();
    RecogniseInternal();
    Configure();
    setup->analog[0].signalRange = 1;
    memory->SetConfiguration(*setup);
    LinkSearches();
    const std::uint64_t t = Seconds(2026, 1, 1, 0, 0, 0);
    std::atomic<bool> done{false};

    std::thread driver([&] {
        std::vector<std::uint32_t> result(vt::storage::CMemory::kAnalysisResultSize / 4, 0);
        for (int n = 0; n < 2000; ++n) {
            const auto time = t + static_cast<std::uint64_t>(n);
            SendGroup(time, 0, static_cast<float>(n));
            if (n % 10 == 0) {
                TEventEntry entry{};
                entry.time = time;
                entry.eventClass = 3;
                SendToMemory(new evAddEvent(entry));
            }
            if (n % 50 == 0) SendToMemory(new evAddAnalysis(time, 0, result.data()));
            if (n % 200 == 0) memory->ForceNewBlocks();
            if (n % 100 == 0) std::this_thread::yield();
        }
        done = true;
    });
    std::thread searcher([&] { SearchUntil(done); });
    std::thread named([&] {
        CFileSystem* internal = memory->GetFileSystem(0);
        CFileType* data = internal->GetDataFile();
        std::uint8_t bytes[512];
        while (!done) {
            TFileEntry entry{};
            if (!data->GetEntry(data->GetOldestIndex(), entry)) continue;
            internal->StartReadout(entry.name);
            bool more = true;
            for (int i = 0; i < 50 && more; ++i) internal->ReadoutNext(bytes, sizeof bytes, &more);
            internal->CancelReadout();
        }
    });
    std::thread manager([&] {
        auto changed = std::make_unique<vt::storage::TStorageConfigImage>(*setup);
        for (std::uint32_t mode = 0; !done; mode = (mode + 1) % 4) {
            changed->analog[1].storageMode = mode;
            memory->SetConfiguration(*changed);
            std::this_thread::yield();
        }
    });
    driver.join();
    searcher.join();
    named.join();
    manager.join();
    // The memory lets go of the view as it goes, once its thread has ended:
    // unlinking here would race with records its thread still stores.
    Destroy();
    for (const auto& name : ListFolder(Root(0) + "rec_data")) {
        bool torn = true;
        BlocksOfFile(Root(0) + "rec_data/" + name, &torn);
        EXPECT_FALSE(torn) << name;
    }
}

}  // namespace
}  // namespace fstest
