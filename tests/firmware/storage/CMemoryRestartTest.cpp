// Restarts of the memory: a recording process killed with SIGKILL at random
// moments over the mapped "sram.dat", and the start after it. Every data
// block complete before a kill reaches the files exactly once and in order;
// a block torn by the kill is written again from the ring.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "MemoryFixture.hpp"
#include "firmware/hal-pc/C_HAL_SRAM_Mgr.hpp"
#include "firmware/storage/StorageFormat.hpp"
#include "firmware/storage/detail/BigEndian.hpp"
#include "support/StoreTrace.hpp"

namespace fstest {
namespace {

using vt::storage::detail::LoadU16;

constexpr std::uint64_t kT0 = 3'900'000'000ULL;

// The internal medium that kills its process at the first write into a file
// after that file's snapshot, once armed: the moment between a new file's
// snapshot and its first block.
class SnapshotKillMedia : public FakeMedia {
public:
    using FakeMedia::FakeMedia;
    std::uint32_t WriteFile(TMediaHandle handle, const void* buffer, std::uint32_t count) override {
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        if (armed && snapshotHandle == handle && snapshotWritten) {
            const std::uint8_t number[2] = {bytes[vt::storage::kOffNumber], bytes[vt::storage::kOffNumber + 1]};
            if (::write(signalFd, number, 2) != 2) ::_exit(3);
            ::raise(SIGKILL);
        }
        if (armed && count >= 2 && LoadU16(bytes) == vt::storage::kSnapshotMarker) {
            snapshotHandle = handle;
            snapshotWritten = true;
        }
        return FakeMedia::WriteFile(handle, buffer, count);
    }
    bool armed = false;
    int signalFd = -1;

private:
    TMediaHandle snapshotHandle{};
    bool snapshotWritten = false;
};

class MemoryRestartTest : public MemoryTest {
protected:
    ~MemoryRestartTest() override {
        Destroy();
        SetSRAMMgr(store.get());
        mapped.reset();
    }
    // The store over "sram.dat" of the working folder, as the device has it.
    void OpenMappedStore() {
        SetSRAMMgr(store.get());
        mapped.reset();
        mapped = std::make_unique<CSRAMMgr>(std::make_unique<C_HAL_SRAM_Mgr>(sramPath));
        SetSRAMMgr(mapped.get());
    }
    // The child: records until it is killed; tells the parent once the first
    // data file exists.
    [[noreturn]] void RecordUntilKilled(int signalFd, std::uint64_t firstTime) {
        OpenMappedStore();
        Create();
        RecogniseInternal();
        Configure();
        bool told = false;
        for (std::uint64_t n = 0;; ++n) {
            if (n % 3 == 0) memory->ForceNewBlocks();
            SendGroup(firstTime + n, 0, static_cast<float>(n));
            PumpMemory();
            if (!told && n % 16 == 0 && !FilesOfFamily(Root(0) + "rec_data", "rec_data").empty()) {
                const char byte = 1;
                if (::write(signalFd, &byte, 1) != 1) ::_exit(3);
                told = true;
            }
        }
    }
    // The child: records, changes the configuration once blocks are filed and
    // dies between the new data file's snapshot and its first block; tells
    // the parent the number of the block it was about to write.
    [[noreturn]] void RecordUntilNewFile(int signalFd, std::uint64_t firstTime) {
        OpenMappedStore();
        auto* media = new SnapshotKillMedia(0);
        media->signalFd = signalFd;
        internalMedia = media;
        Create();
        RecogniseInternal();
        Configure();
        for (std::uint64_t n = 0;; ++n) {
            if (n % 3 == 0) memory->ForceNewBlocks();
            if (n == 20) {
                media->armed = true;
                setup->analog[0].storageMode = 4;
                memory->SetConfiguration(*setup);
            }
            SendGroup(firstTime + n, 0, static_cast<float>(n));
            PumpMemory();
            if (n > 40) ::_exit(4);  // the new file never came
        }
    }
    // The restart: the ring's pending blocks are handed over after the
    // internal medium is recognised, then a flush hands over the rest. Every
    // stored block must follow its predecessor; gives the blocks' numbers.
    std::vector<std::uint16_t> RestartAndCheckBlocks(std::uint64_t time) {
        OpenMappedStore();
        Create();
        RecogniseInternal();
        Configure();
        SendGroup(time, 0, 1.0f);
        PumpMemory();
        memory->FlushDataBlock();
        Destroy();
        const auto numbers = StoredBlockNumbers();
        EXPECT_FALSE(numbers.empty());
        for (std::size_t i = 1; i < numbers.size(); ++i) {
            EXPECT_EQ(numbers[i], static_cast<std::uint16_t>(numbers[i - 1] + 1))
                << "block " << i << " of " << numbers.size() << ": each block once and in order; the files:\n"
                << DescribeFiles();
            if (numbers[i] != static_cast<std::uint16_t>(numbers[i - 1] + 1)) break;
        }
        return numbers;
    }
    // The numbers of the data blocks in every data file, oldest file first; a
    // torn tail is allowed only where a newer file follows.
    std::vector<std::uint16_t> StoredBlockNumbers() {
        std::vector<std::uint16_t> numbers;
        const auto files = FilesOfFamily(Root(0) + "rec_data", "rec_data");
        for (std::size_t i = 0; i < files.size(); ++i) {
            bool torn = false;
            for (const auto& block : BlocksOfFile(Root(0) + "rec_data/" + files[i], &torn))
                numbers.push_back(LoadU16(block.data() + vt::storage::kOffNumber));
            EXPECT_TRUE(!torn || i + 1 < files.size()) << files[i];
        }
        return numbers;
    }
    // Each data file with its first and last block number and its length.
    std::string DescribeFiles() {
        std::string text;
        for (const auto& name : FilesOfFamily(Root(0) + "rec_data", "rec_data")) {
            bool torn = false;
            const auto blocks = BlocksOfFile(Root(0) + "rec_data/" + name, &torn);
            text += name + ": " + std::to_string(blocks.size()) + " blocks";
            if (!blocks.empty())
                text += ", " + std::to_string(LoadU16(blocks.front().data() + vt::storage::kOffNumber)) + " to " +
                        std::to_string(LoadU16(blocks.back().data() + vt::storage::kOffNumber));
            text += torn ? ", torn tail\n" : "\n";
        }
        return text;
    }
    std::unique_ptr<CSRAMMgr> mapped;
    std::string sramPath = Root(0).substr(0, Root(0).size() - std::string("Internal/").size()) + "restart-sram.dat";
};

TEST_F(MemoryRestartTest, AKilledRecordingLosesNoCompleteBlockAndWritesNoneTwice) {
    std::filesystem::remove(sramPath);
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> moment(0, 40);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const std::uint64_t firstTime = kT0 + static_cast<std::uint64_t>(round) * 1'000'000u;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            RecordUntilKilled(fds[1], firstTime);
        }
        ::close(fds[1]);
        char byte = 0;
        ASSERT_EQ(::read(fds[0], &byte, 1), 1) << "the child recorded a data file";
        ::close(fds[0]);
        std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);

        RestartAndCheckBlocks(firstTime + 999'000);
        SetSRAMMgr(store.get());
        mapped.reset();
    }
}

TEST_F(MemoryRestartTest, AKillBetweenANewFilesSnapshotAndItsFirstBlockLosesNoBlock) {
    std::filesystem::remove(sramPath);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        RecordUntilNewFile(fds[1], kT0);
    }
    ::close(fds[1]);
    std::uint8_t number[2] = {};
    const auto got = ::read(fds[0], number, 2);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(got, 2) << "the child reached the new file";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    const std::uint16_t unwritten = LoadU16(number);
    const auto filesAtKill = FilesOfFamily(Root(0) + "rec_data", "rec_data");
    ASSERT_EQ(filesAtKill.size(), 2u) << "the old file and the new one with only its snapshot";

    setup = new vt::storage::TStorageConfigImage();
    setup->analog[0].storageMode = 4;  // the configuration the child recorded under last
    const auto numbers = RestartAndCheckBlocks(kT0 + 999'000);
    EXPECT_NE(std::find(numbers.begin(), numbers.end(), unwritten), numbers.end())
        << "the block the kill kept from the new file is filed after the restart";
    for (const auto& name : FilesOfFamily(Root(0) + "rec_data", "rec_data")) {
        bool torn = false;
        EXPECT_FALSE(BlocksOfFile(Root(0) + "rec_data/" + name, &torn).empty()) << name << " holds a block";
        EXPECT_FALSE(torn) << name;
    }
}

using vt::storage::CMemory;
using vt::storage::kBlockSize;
using vt::storage::kOffConfigNumber;
using vt::storage::kOffNumber;
using vt::storage::kTagGroup;
using vt::storage::kWrapReserve;
using vt::test::StoreTrace;

// A kill between any two stores that a write into the data ring makes: each
// state the write passes through, in the order the compiled code makes its
// stores, is started as the program starts (the memory initialised, the
// internal medium recognised, the waiting blocks handed over, a record, a
// flush), and once more after that work; the data files then hold every
// record written before the write and each record of a start once, in blocks
// numbered one after the other, each filed under its own snapshot.
class MemoryKillAtEveryStoreTest : public MemoryRestartTest {
protected:
    void SetUp() override {
        Create();
        RecogniseInternal();
        Configure();
    }
    std::uint8_t* RingArea() const { return memory->GetWriteRing(CMemory::kDataRing)->GetAreaStart(); }
    bool NextBlockWraps() const {
        const auto* ring = memory->GetWriteRing(CMemory::kDataRing);
        return static_cast<std::size_t>(ring->GetAreaEnd() - ring->GetWritePosition()) < kWrapReserve;
    }
    void Record(std::uint8_t status = 0) {
        SendGroup(next, 0, steady ? 1.0f : static_cast<float>(next % 1000), status);
        ++next;
        PumpMemory();
    }
    // Records until the next record starts the data ring's block at the
    // area's start (its blocks fill up, so the 0xFF fill in front of the wrap
    // is short).
    void RecordUntilTheRingWraps() {
        const auto* ring = memory->GetWriteRing(CMemory::kDataRing);
        for (std::size_t growth = 0;;) {
            if (NextBlockWraps() && ring->GetUsedLength() + growth > kBlockSize) return;
            const std::size_t used = ring->GetUsedLength();
            Record();
            if (ring->GetUsedLength() > used) growth = std::max<std::size_t>(growth, ring->GetUsedLength() - used);
        }
    }
    // The program's start over the image as it is, and its work until the
    // next end: one group record at `time`, then a flush or none.
    void StartAndRecord(std::uint64_t time, bool flush) {
        RestartStore();
        Create();
        RecogniseInternal();
        Configure();
        SendGroup(time, 0, 1.0f);
        PumpMemory();
        if (flush) memory->FlushDataBlock();
        Destroy();
    }
    // Every state of `write` started anew, and started again after the
    // first start's work (a record, with a flush or without one); `label`
    // names the write.
    void ExpectEveryStateStartsWhole(const char* label, const std::function<void()>& write) {
        const std::uint64_t writtenBefore = next;
        const std::vector<std::uint8_t> imageBefore = image;
        const std::size_t ringOffset = static_cast<std::size_t>(RingArea() - image.data());
        const std::string folderBefore = Root(0).substr(0, Root(0).size() - 1) + "-before-the-write/";
        std::filesystem::remove_all(folderBefore);
        std::filesystem::copy(Root(0), folderBefore, std::filesystem::copy_options::recursive);

        const StoreTrace trace = StoreTrace::Capture(RingArea(), CMemory::kVarSize, write);
        ASSERT_TRUE(trace.Complete());
        Destroy();

        const std::uint64_t startTimes[] = {writtenBefore + 100'000, writtenBefore + 200'000};
        std::vector<std::uint8_t> state = trace.Before();
        for (std::size_t k = 0; k <= trace.Count(); ++k) {
            if (k > 0) trace.Apply(state.data(), k - 1, k);
            for (const bool firstFlushes : {true, false}) {
                image = imageBefore;
                std::copy(state.begin(), state.end(), image.begin() + static_cast<std::ptrdiff_t>(ringOffset));
                std::filesystem::remove_all(Root(0));
                std::filesystem::copy(folderBefore, Root(0), std::filesystem::copy_options::recursive);
                for (std::size_t start = 0; start < std::size(startTimes); ++start) {
                    SCOPED_TRACE(std::string(label) + ": kill after store " + std::to_string(k) + " of " +
                                 std::to_string(trace.Count()) + ", start " + std::to_string(start + 1) +
                                 (firstFlushes ? " (the first start flushes)" : " (the first start records only)"));
                    const bool flush = start > 0 || firstFlushes;
                    StartAndRecord(startTimes[start], flush);
                    if (!flush) continue;  // its record is handed over by the next start
                    if (!FilesHoldEveryRecordOnce(writtenBefore, {startTimes, start + 1})) {
                        if (k > 0) {
                            const auto span = trace.Span(k - 1);
                            ADD_FAILURE() << "store " << k << " changed ring bytes " << span.first << " to "
                                          << span.second << "; the files:\n"
                                          << DescribeFiles();
                        }
                        return;
                    }
                }
            }
        }
        std::filesystem::remove_all(folderBefore);
    }
    // The data files: blocks numbered one after the other, each under its
    // file's snapshot, every group record sent before the write once, and
    // each record of `later` (the starts' records) once.
    bool FilesHoldEveryRecordOnce(std::uint64_t writtenBefore, std::span<const std::uint64_t> later) {
        const std::string folder = Root(0) + "rec_data";
        std::vector<std::uint16_t> numbers;
        for (const auto& name : FilesOfFamily(folder, "rec_data")) {
            const std::vector<std::uint8_t> bytes = ReadFile(folder + "/" + name);
            for (const auto& block : BlocksOfFile(folder + "/" + name)) {
                numbers.push_back(LoadU16(block.data() + kOffNumber));
                EXPECT_EQ(LoadU16(block.data() + kOffConfigNumber), LoadU16(bytes.data() + 2))
                    << "block " << numbers.back() << " filed under its own snapshot in " << name;
            }
        }
        for (std::size_t i = 1; i < numbers.size(); ++i) {
            if (numbers[i] != static_cast<std::uint16_t>(numbers[i - 1] + 1)) {
                ADD_FAILURE() << "block " << numbers[i] << " follows block " << numbers[i - 1];
                return false;
            }
        }
        std::vector<int> seen(writtenBefore - kT0, 0);
        std::vector<int> seenLater(later.size(), 0);
        for (const StoredRecord& record : RecordsOfFamily(folder, "rec_data")) {
            if (record.tag != kTagGroup) continue;
            if (record.time >= kT0 && record.time < writtenBefore) ++seen[record.time - kT0];
            for (std::size_t i = 0; i < later.size(); ++i) seenLater[i] += record.time == later[i] ? 1 : 0;
        }
        for (std::size_t i = 0; i < seen.size(); ++i) {
            if (seen[i] != 1) {
                ADD_FAILURE() << "the record of second " << i << " is in the files " << seen[i] << " times";
                return false;
            }
        }
        for (std::size_t i = 0; i < later.size(); ++i) {
            if (seenLater[i] != 1) {
                ADD_FAILURE() << "the record of start " << i + 1 << " is in the files " << seenLater[i] << " times";
                return false;
            }
        }
        return !HasFailure();
    }
    std::uint64_t next = kT0;
    bool steady = false;  // every record of the same value
};

TEST_F(MemoryKillAtEveryStoreTest, ARecordThatStartsTheBlockAtTheAreaStart) {
    RecordUntilTheRingWraps();
    ExpectEveryStateStartsWhole("wrap", [&] { Record(); });
}

// A flush while the open block near the area's end is partly filled: the
// new block wraps, and the next record after a start could still go into
// the block in front of the fill. The open block starts just far enough from
// the area's end for a whole block and ends close to it, so that the fill,
// each of whose bytes is a state, stays short.
TEST_F(MemoryKillAtEveryStoreTest, AFlushOfAPartlyFilledBlockNearTheAreaEnd) {
    const auto* ring = memory->GetWriteRing(CMemory::kDataRing);
    const auto left = [&] { return static_cast<std::size_t>(ring->GetAreaEnd() - ring->GetWritePosition()); };
    while (NextBlockWraps() || left() >= kWrapReserve + 200) Record();
    memory->FlushDataBlock();
    while (left() >= 300) Record();
    const std::uint16_t open = ring->GetNewestNumber();
    Record();
    Record();
    ASSERT_EQ(ring->GetNewestNumber(), open) << "two records into the block near the area end";
    ASSERT_LT(ring->GetUsedLength() + 50u, kBlockSize) << "the block is partly filled";
    ExpectEveryStateStartsWhole("flush near the area end", [&] { memory->FlushDataBlock(); });
}

// A steady recording (the same value every second) lays each lap's blocks
// where the lap before laid them, with the same records; only the headers
// differ. Recorded into the third lap's block at the area start (the first
// lap's blocks hold the start's own records too), one record is traced: the
// block's last, whose end the lap before's trailer marks, or one that takes
// the length over a multiple of 256 (the length's high byte changes, and a
// store of its bytes one at a time leaves a length above the true one).
class SteadyRecordingKillTest : public MemoryKillAtEveryStoreTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SteadyRecordingKillTest, ARecordIntoTheBlockAtTheAreaStart) {
    steady = true;
    const auto* ring = memory->GetWriteRing(CMemory::kDataRing);
    for (int lap = 0; lap < 2; ++lap) {
        RecordUntilTheRingWraps();
        Record();
    }
    ASSERT_EQ(ring->GetNewestBlock(), RingArea());
    const std::size_t used = ring->GetUsedLength();
    Record();
    const std::size_t growth = ring->GetUsedLength() - used;
    const bool last = std::string(GetParam()) == "the last record of the block";
    while (last ? ring->GetUsedLength() + 2 * growth <= kBlockSize
                : (ring->GetUsedLength() + growth) / 256 == ring->GetUsedLength() / 256)
        Record();
    ASSERT_EQ(ring->GetNewestBlock(), RingArea());
    ExpectEveryStateStartsWhole(GetParam(), [&] { Record(); });
}

INSTANTIATE_TEST_SUITE_P(Records, SteadyRecordingKillTest,
                         ::testing::Values("the last record of the block", "a record over a multiple of 256"));

TEST_F(MemoryKillAtEveryStoreTest, RecordsIntoTheBlockAtTheAreaStart) {
    RecordUntilTheRingWraps();
    Record();
    ExpectEveryStateStartsWhole("records", [&] {
        Record();
        Record();
    });
}

TEST_F(MemoryKillAtEveryStoreTest, AFlushThatStartsTheBlockAtTheAreaStart) {
    RecordUntilTheRingWraps();
    ExpectEveryStateStartsWhole("flush at the wrap", [&] { memory->FlushDataBlock(); });
}

TEST_F(MemoryKillAtEveryStoreTest, TheEmptyBlockAtTheAreaStartWrittenAgain) {
    RecordUntilTheRingWraps();
    memory->FlushDataBlock();  // an empty block at the area start
    ExpectEveryStateStartsWhole("flush of the empty block", [&] { memory->FlushDataBlock(); });
}

TEST_F(MemoryKillAtEveryStoreTest, ARecordOfTheOtherStatusInTheEmptyBlockAtTheAreaStart) {
    RecordUntilTheRingWraps();
    memory->FlushDataBlock();
    ExpectEveryStateStartsWhole("record of the other status", [&] { Record(1); });
}

TEST_F(MemoryKillAtEveryStoreTest, ANewSetupStampsTheEmptyBlockAtTheAreaStart) {
    RecordUntilTheRingWraps();
    memory->FlushDataBlock();
    ExpectEveryStateStartsWhole("new setup", [&] {
        setup->analog[0].storageMode = 4;
        memory->SetConfiguration(*setup);
    });
}

TEST_F(MemoryKillAtEveryStoreTest, ANewBlockBehindTheNewest) {
    for (int i = 0; i < 20; ++i) Record();
    memory->FlushDataBlock();
    for (int i = 0; i < 20; ++i) Record();
    ExpectEveryStateStartsWhole("new block", [&] {
        memory->FlushDataBlock();
        Record();
    });
}

// The first block of the data family: no file holds a block yet, so the
// restart cannot tell the waiting blocks by the last one filed.
TEST_F(MemoryKillAtEveryStoreTest, TheFirstBlockClosed) {
    for (int i = 0; i < 20; ++i) Record();
    ExpectEveryStateStartsWhole("first block", [&] {
        memory->FlushDataBlock();
        Record();
    });
}

}  // namespace
}  // namespace fstest
