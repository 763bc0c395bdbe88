// The memory thread's writer appends to the internal data family while the
// SD card's file system thread scans its medium and polls, and a third thread
// traces into the logging family; every thread also reads the internal
// medium's figures. The copy job runs on the card's thread while the writer
// appends and a third thread hands over settings and reads the copy flag.
// Run under ThreadSanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>

#include "FileSystemFixture.hpp"
#include "MemoryFixture.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/Notification.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/storage/CMemory.hpp"
#include "firmware/storage/StorageFormat.hpp"
#include "firmware/storage/TStorageConfigImage.hpp"
#include "firmware/storage/detail/BigEndian.hpp"
#include "framework/rtcontainers.hpp"
#include "support/UnorderedHold.hpp"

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

// Every block reaches the card exactly once and in order, although the
// internal files grow, close and start while they are copied.
TEST_F(FileSystemTest, TheCopyJobRunsWhileTheWriterAppends) {
    CFileSystem* internal = MakeInternalReady();
    CFileSystem* sd = MakeSDReady();
    CFileType* data = internal->GetDataFile();
    data->SetActualConfig(7, MakeSnapshot(7).data(), 200);
    data->ResetCopyPosition(1);
    const std::uint64_t t = Seconds(2026, 1, 1, 0, 0, 0);
    constexpr int kBlocks = 1200;
    std::atomic<bool> written{false};

    const auto runJob = [&] {
        auto* start = new evStartCopyToExtMedium(1, 0);
        if (!static_cast<RtReactive*>(sd)->GenerateDefaultEvent(start)) return;
        while (RtEvent* event = sd->GetEventQueue()->Get()) sd->Dispatch(event);
    };
    std::thread writer([&] {
        for (int n = 0; n < kBlocks; ++n) {
            const auto block = MakeBlock(static_cast<std::uint16_t>(n), t + n, t + n, 0, 1000);
            EXPECT_EQ(data->AddDataToFile(block.data(), 1000, n % 100 == 0 ? 1 : 0), AddResult::kWritten);
        }
        written = true;
    });
    std::thread copier([&] {
        while (!written) runJob();
        runJob();
    });
    std::thread settings([&] {
        vt::storage::TStorageSettings binary;
        while (!written) {
            sd->ApplyStorageSettings(binary);
            CFileSystem::CopyToExtMediumActive();
            internal->GetStoredTimeRange(1);
        }
    });
    writer.join();
    copier.join();
    settings.join();

    // Each card file: the snapshot, then whole blocks.
    std::vector<int> numbers;
    for (const auto& name : ListFolder(Root(1) + "rec_data")) {
        const auto bytes = ReadFile(Root(1) + "rec_data/" + name);
        ASSERT_GE(bytes.size(), 200u) << name;
        for (std::size_t at = 200; at + 1000 <= bytes.size(); at += 1000) {
            ASSERT_EQ(vt::storage::detail::LoadU16(bytes.data() + at), 0xFE04) << name << " at " << at;
            numbers.push_back(vt::storage::detail::LoadU16(bytes.data() + at + 2));
        }
        EXPECT_EQ((bytes.size() - 200) % 1000, 0u) << name;
    }
    ASSERT_EQ(numbers.size(), static_cast<std::size_t>(kBlocks));
    for (int n = 0; n < kBlocks; ++n) ASSERT_EQ(numbers[n], n);
    Drop(sd);
    Drop(internal);
}

}  // namespace
}  // namespace fstest

namespace fstest {
namespace {

// The memory records on one thread while another deletes its data ring and
// files and a third changes the configuration: the memory's lock keeps every
// record whole and no ring is formatted under a record being built.
TEST_F(FileSystemTest, MemoryRecordsWhileDataIsDeletedAndTheConfigurationChanges) {
    CFileSystem* internal = MakeInternalReady();
    vt::storage::CMemory recorder(nullptr);
    recorder.Init();
    recorder.SetInternalFileSystem(internal);
    auto image = std::make_unique<vt::storage::TStorageConfigImage>();
    image->group[0].slotChannel[0] = 0;
    recorder.SetConfiguration(*image);
    const std::uint64_t t = Seconds(2026, 1, 1, 0, 0, 0);
    std::atomic<bool> done{false};

    std::thread recording([&] {
        TEventEntry entry{};
        entry.eventClass = 1;
        for (int n = 0; n < 3000; ++n) {
            recorder.AddData(t + static_cast<std::uint64_t>(n), 0, 0, {});
            if (n % 10 == 0) {
                entry.time = t + static_cast<std::uint64_t>(n);
                recorder.AddEvent(entry);
            }
        }
        done = true;
    });
    std::thread deleting([&] {
        while (!done) {
            EXPECT_TRUE(recorder.DeleteRingAndFiles(0));
            std::this_thread::yield();
        }
    });
    std::thread configuring([&] {
        auto changed = std::make_unique<vt::storage::TStorageConfigImage>(*image);
        for (std::uint32_t mode = 0; !done; mode = (mode + 1) % 5) {
            changed->analog[0].storageMode = mode;
            recorder.SetConfiguration(*changed);
            recorder.FlushEventBlock();
        }
    });
    recording.join();
    deleting.join();
    configuring.join();
    const auto* ring = recorder.GetWriteRing(0);
    EXPECT_EQ(vt::storage::detail::LoadU16(ring->GetNewestBlock()), vt::storage::kBlockMarker);
}

}  // namespace
}  // namespace fstest

namespace fstest {
namespace {

// The memory on its own thread "thrMemory" with its file systems on theirs.
class MemoryThreadsTest : public MemoryTest {
protected:
    MemoryThreadsTest() { startThreads = true; }
};

// A driver sends group records and event-log entries to the memory's thread
// while the service side reads the data family out and asks for unread data
// and fill levels, a named readout reads a file on a fourth thread, a fifth
// deletes the data (stop, delete, start) and the storage manager's thread
// changes the configuration. Every file parses afterwards; at the end the
// shutdown flag is set and the thread still ends at once.
TEST_F(MemoryThreadsTest, RecordingOnItsThreadWithDeletionsAndConfigurationChanges) {
    Create();
    RecogniseInternal();
    Configure();
    const std::uint64_t t = Seconds(2026, 1, 1, 0, 0, 0);
    std::atomic<bool> done{false};
    std::thread driver([&] {
        for (int n = 0; n < 3000; ++n) {
            SendGroup(t + static_cast<std::uint64_t>(n), 0, static_cast<float>(n));
            if (n % 10 == 0) PostEvent(static_cast<double>(t + n), 0, 3, u"Driver", nullptr, nullptr, 1, nullptr, 0);
            if (n % 100 == 0) std::this_thread::yield();
        }
        done = true;
    });
    std::thread service([&] {
        std::uint8_t buffer[200];
        while (!done) {
            memory->HasUnreadData(0, 0);
            EXPECT_GE(memory->GetMediumFill(0), 0);
            memory->GetConfigNumber();
            // The readout flushes the open block, then reads the family.
            std::uint16_t n = memory->ReadRawFirst(0, 0, sizeof buffer, buffer);
            for (int i = 0; i < 20 && n == sizeof buffer; ++i) n = memory->ReadRawNext(0, 0, sizeof buffer, buffer);
            memory->CommitReadout(0, 0);
        }
    });
    std::thread named([&] {
        CFileSystem* internal = memory->GetFileSystem(0);
        CFileType* data = internal->GetDataFile();
        std::uint8_t buffer[512];
        while (!done) {
            TFileEntry entry{};
            if (!data->GetEntry(data->GetOldestIndex(), entry)) continue;
            internal->StartReadout(entry.name);
            bool more = true;
            for (int i = 0; i < 50 && more; ++i) internal->ReadoutNext(buffer, sizeof buffer, &more);
            internal->CancelReadout();
        }
    });
    std::thread deleting([&] {
        for (int round = 0; round < 10 && !done; ++round) {
            EXPECT_EQ(memory->DeleteData(0), 1u);
            memory->StartStorage();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::thread manager([&] {
        auto changed = std::make_unique<vt::storage::TStorageConfigImage>(*setup);
        for (std::uint32_t mode = 0; !done; mode = (mode + 1) % 5) {
            changed->analog[0].storageMode = mode;
            memory->SetConfiguration(*changed);
        }
    });
    driver.join();
    service.join();
    named.join();
    deleting.join();
    manager.join();
    std::uint32_t flags = 0;
    RegisterFlagWord(&flags);
    const std::uint32_t shutdown = 2;
    OrFlagWord(&shutdown);
    SendGroup(t + 5000, 0, 1.0f);
    Destroy();  // joins "thrMemory" and the file systems' threads
    RegisterFlagWord(nullptr);
    // A deletion may have come last: the files may be gone, but what is
    // there parses.
    for (const auto& name : ListFolder(Root(0) + "rec_data")) {
        bool torn = true;
        BlocksOfFile(Root(0) + "rec_data/" + name, &torn);
        EXPECT_FALSE(torn) << name;
    }
}

// The blocks of a medium's recorded data files, oldest file first.
std::vector<std::vector<std::uint8_t>> BlocksOfMedium(const std::string& root) {
    std::vector<std::vector<std::uint8_t>> blocks;
    for (const auto& name : FilesOfFamily(root + "rec_data", "rec_data")) {
        bool torn = true;
        for (auto& block : BlocksOfFile(root + "rec_data/" + name, &torn)) blocks.push_back(std::move(block));
        EXPECT_FALSE(torn) << root << name;
    }
    return blocks;
}

// The memory's thread records and changes its configuration (each change
// starts a new internal file, which updates the SD card on the card's
// thread) while a jobs thread has the memory update the USB stick and the
// SD card again and again, and searches read the internal files on the
// memory's thread. At the end both media hold the internal blocks.
TEST_F(MemoryThreadsTest, BothMediaAreUpdatedWhileTheMemoryRecords) {
    Create();
    memory->StoreItsIExtMediumCtrl(&controller);
    RecogniseInternal();
    Configure();
    setup->analog[0].signalRange = 1;
    memory->SetConfiguration(*setup);
    LinkSearches();
    for (std::uint32_t m = 1; m <= 2; ++m) {
        CFileSystem* medium = memory->GetFileSystem(m);
        ASSERT_TRUE(static_cast<RtReactive*>(medium)->GenerateDefaultEvent(new evStartMediaRecognition()));
        panel.SetMediumInserted(m == 1 ? platform::Medium::SDCard : platform::Medium::USBStick, true);
        for (int i = 0; i < 10000 && medium->GetHandling() != CFileSystem::kMediumPresent; ++i) {
            ManualTick();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(medium->GetHandling(), CFileSystem::kMediumPresent);
    }
    for (std::uint32_t m = 0; m <= 2; ++m)
        ASSERT_TRUE(static_cast<RtReactive*>(memory->GetFileSystem(m))->GenerateDefaultEvent(new evReadyForSave()));
    const auto jobsDone = [&] {
        std::size_t n = 0;
        for (std::size_t i = 0; i < controller.ReceivedCount(); ++i)
            n += controller.Received(i)->IsTypeOf(evExtMediumJobDone::kId);
        return n;
    };
    // One job at a time: the memory takes a job only while none runs.
    std::size_t asked = 0;
    const auto runJob = [&](std::uint32_t medium) {
        SendToMemory(new evExtMediumUpdate(medium, 0));
        ++asked;
        for (int i = 0; i < 20000 && jobsDone() < asked; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(jobsDone(), asked);
    };
    const std::uint64_t t = Seconds(2026, 1, 1, 0, 0, 0);
    std::atomic<bool> done{false};
    std::thread driver([&] {
        auto changed = std::make_unique<vt::storage::TStorageConfigImage>(*setup);
        for (int n = 0; n < 2000; ++n) {
            SendGroup(t + static_cast<std::uint64_t>(n), 0, static_cast<float>(n));
            if (n % 400 == 399) {
                changed->analog[0].storageMode = static_cast<std::uint32_t>(n / 400 % 3);
                memory->SetConfiguration(*changed);
            }
            if (n % 50 == 0) std::this_thread::yield();
        }
        done = true;
    });
    std::thread jobs([&] {
        for (std::uint32_t m = 2; !done; m = 3 - m) runJob(m);
    });
    std::thread searcher([&] { SearchUntil(done); });
    driver.join();
    jobs.join();
    searcher.join();
    // Each update closes the open block: the last one adds nothing new.
    runJob(1);
    runJob(2);
    runJob(1);
    const auto internal = BlocksOfMedium(Root(0));
    ASSERT_FALSE(internal.empty());
    EXPECT_EQ(BlocksOfMedium(Root(1)), internal);
    EXPECT_EQ(BlocksOfMedium(Root(2)), internal);
    Destroy();
}

// The external-medium controller that holds the memory's thread in its
// answer to a job (the memory sends it from its own thread, without its lock).
class HoldingController : public FakeExtMediumCtrl {
public:
    UnorderedHold hold;

protected:
    void OnReceived(const RtEvent& event) override {
        if (event.IsTypeOf(evExtMediumJobDone::kId)) hold.Hold();
    }
};

// A measuring cycle queues a group record while the memory's thread is busy,
// and data is deleted before the thread comes to the record: a record
// measured before a deletion of its kind (the data, or every kind) is not
// written into the emptied ring; a deletion of another kind (the events)
// leaves it to be stored.
struct QueuedRecordCase {
    const char* name;
    int deletedKind;  // -1: every kind (DeleteMemory)
    bool stored;
    friend void PrintTo(const QueuedRecordCase& c, std::ostream* out) { *out << c.name; }
};

class QueuedRecordTest : public MemoryThreadsTest, public ::testing::WithParamInterface<QueuedRecordCase> {};

TEST_P(QueuedRecordTest, ARecordQueuedBeforeADeletionOfItsKindIsNotStoredAfterIt) {
    const QueuedRecordCase& c = GetParam();
    Create();
    RecogniseInternal();
    Configure();
    HoldingController holding;
    memory->StoreItsIExtMediumCtrl(&holding);
    const std::uint64_t t = Seconds(2026, 1, 1, 0, 0, 0);
    SendGroup(t, 0, 1.0f);
    // An update without a card answers at once: the thread is held there.
    holding.hold.Arm();
    SendToMemory(new evExtMediumUpdate(1, 0));
    ASSERT_TRUE(holding.hold.WaitHeld(std::chrono::seconds(30)));
    const vt::storage::CDataBlock* ring = memory->GetWriteRing(0);
    // Read under the memory's lock, under which its thread writes the ring.
    const auto usedLength = [&] {
        RtResourceGuard<> guard(memory->GetSnapshotLock());
        return vt::storage::detail::LoadU16(ring->GetNewestBlock() + vt::storage::kOffUsedLength);
    };
    const std::uint16_t before = usedLength();  // the first record
    SendGroup(t + 1, 0, 2.0f);
    if (c.deletedKind < 0)
        memory->DeleteMemory();
    else
        EXPECT_EQ(memory->DeleteData(static_cast<std::uint16_t>(c.deletedKind)), 1u);
    holding.hold.Release();
    // The restart after the deletion, then a second update: once it is
    // answered, the thread has taken everything queued before.
    memory->StartStorage();
    SendToMemory(new evExtMediumUpdate(1, 0));
    for (int i = 0; i < 30000 && holding.ReceivedCount() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(holding.ReceivedCount(), 2u);
    EXPECT_EQ(memory->GetRootState(), vt::storage::CMemory::kRunning);
    if (c.stored) {
        EXPECT_GT(usedLength(), before) << "the record of before the deletion of another kind is lost";
    } else {
        EXPECT_EQ(ring->GetOldestBlock(), ring->GetNewestBlock());
        EXPECT_EQ(usedLength(), vt::storage::kEmptyBlockLength)
            << "a record of before the deletion is in the emptied ring";
    }
    Destroy();
}

INSTANTIATE_TEST_SUITE_P(Kinds, QueuedRecordTest,
                         ::testing::Values(QueuedRecordCase{"DataDeleted", 0, false},
                                           QueuedRecordCase{"EventsDeleted", 1, true},
                                           QueuedRecordCase{"AnalysisDeleted", 2, true},
                                           QueuedRecordCase{"EveryKindDeleted", -1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fstest
