// Damaged input for the file families: truncated and mutated ".dat" files
// through the scan (name parsing, file checks, snapshot and cache load),
// random caches for the cached block number and random persistent blocks at
// construction. Nothing may crash or read outside a file, the cache or the
// block (AddressSanitizer), and a file keeps every block that came through
// whole; the random source is fixed, so every run is the same.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>

#include "FileSystemFixture.hpp"

namespace fstest {
namespace {

namespace fs = std::filesystem;

class FileFamilyFuzzTest : public FileSystemTest {
protected:
    // Every test gets a new fixture, so each starts this sequence from the beginning, whichever
    // tests ran before.
    std::mt19937 random{20261214};
    // Gives 0 to n - 1, and 0 for n = 0, where the remainder would be undefined.
    std::uint32_t Below(std::uint32_t n) { return n == 0 ? 0 : static_cast<std::uint32_t>(random() % n); }
};

// Writes one whole file, then puts 60 damaged copies in its place and lets a new file system scan
// each one.
TEST_F(FileFamilyFuzzTest, DamagedDataFilesAreScannedWithoutHarm) {
    CFileSystem* internal = MakeInternalReady();
    CFileType* data = internal->GetDataFile();
    data->SetActualConfig(7, MakeSnapshot(7).data(), 200);
    const std::uint64_t t = Seconds(2026, 1, 1, 0, 0, 0);
    // After the 200-byte snapshot come blocks of 41, 78, 115, 152, 189 and 226 bytes. They start
    // at 200, 241, 319, 434, 586 and 775, and the last one ends at 1001.
    for (std::uint16_t n = 0; n < 6; ++n)
        ASSERT_EQ(data->AddDataToFile(MakeBlock(n, t + n, t + n, 0, 41 + 37 * n).data(), 41 + 37 * n, 0),
                  AddResult::kWritten);
    TFileEntry entry{};
    data->GetEntry(data->GetCurrentIndex(), entry);
    const std::vector<std::uint8_t> original = ReadFile(Root(0) + "rec_data/" + entry.name);
    Drop(internal);
    for (int round = 0; round < 60; ++round) {
        std::vector<std::uint8_t> bytes = original;
        const std::uint32_t kind = Below(3);
        // Leaves 1 byte up to the full length, so the file is never empty and the later draws have
        // a byte to hit.
        if (kind == 0) bytes.resize(Below(static_cast<std::uint32_t>(bytes.size())) + 1);
        for (std::uint32_t m = 0, count = Below(8) + (kind == 0 ? 0 : 1); m < count; ++m)
            bytes[Below(static_cast<std::uint32_t>(bytes.size()))] = static_cast<std::uint8_t>(random());
        if (kind == 2) {  // lengths that point anywhere
            // One less than the size, so that at + 1 is still inside the vector.
            const std::uint32_t at = Below(static_cast<std::uint32_t>(bytes.size()) - 1);
            bytes[at] = 0xFF;
            bytes[at + 1] = static_cast<std::uint8_t>(random());
        }
        WriteFile(Root(0) + "rec_data/" + entry.name, bytes);
        // The end of the last block that came through whole, behind a whole
        // snapshot head: the file must keep it.
        std::size_t intactEnd = 0;
        const bool headIntact = bytes.size() >= 6 && std::equal(bytes.begin(), bytes.begin() + 6, original.begin());
        // The step adds the length of block n before n is raised, so 200 becomes 241 and then 319.
        // A damaged block does not end the search: if only block 2 is hit, intactEnd is still
        // 1001.
        for (std::size_t n = 0, at = 200; n < 6; at += 41 + 37 * n, ++n) {
            const std::size_t end = at + 41 + 37 * n;
            if (headIntact && end <= bytes.size() &&
                std::equal(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                           bytes.begin() + static_cast<std::ptrdiff_t>(end),
                           original.begin() + static_cast<std::ptrdiff_t>(at)))
                intactEnd = end;
        }
        RestartStore();
        internal = MakeInternalReady();
        data = internal->GetDataFile();
        TFileEntry found{};
        // With no whole block left, the file may be listed or not; both are accepted.
        if (intactEnd != 0) {
            ASSERT_EQ(data->GetFileCount(), 1u) << round << ": a file with whole blocks stays";
            data->GetEntry(data->GetCurrentIndex(), found);
            // With blocks 0 to 4 whole and the last one cut, for example, at least 775 bytes must
            // remain listed.
            EXPECT_GE(found.size, intactEnd) << round << ": every whole block stays listed";
            EXPECT_EQ(ReadFile(Root(0) + "rec_data/" + entry.name), bytes) << round;
        }
        if (data->GetFileCount() == 1) {
            data->GetEntry(data->GetCurrentIndex(), found);
            EXPECT_LE(found.size, bytes.size()) << round;
            EXPECT_LE(data->GetCache().size(), found.size) << round;
            // The results of these calls are not checked, since damaged bytes allow many; they run
            // only to show a crash or a read out of bounds.
            data->ReadFileInfo(found);
            std::uint16_t number = 0;
            data->GetCachedBlockNumber(number);
            std::vector<std::uint8_t> target(13584);
            std::uint32_t length = 0;
            data->GetConfigByNumber(target.data(), length, 7);
        }
        Drop(internal);
    }
}

TEST_F(FileFamilyFuzzTest, RandomCachesGiveABlockNumberOnlyForAWholeBlock) {
    CFileSystem* internal = MakeInternalReady();
    CFileType* data = internal->GetDataFile();
    vt::storage::TFamilyVar* var = data->GetVar();
    std::uint8_t* cache = data->GetCacheBytes();
    for (int round = 0; round < 2000; ++round) {
        const std::uint32_t used = Below(5000);
        // More than a quarter of the bytes become 0xFE, far more than an even spread would give,
        // so the search meets that value often.
        for (std::uint32_t i = 0; i < used; ++i)
            cache[i] = static_cast<std::uint8_t>(random() % 4 == 0 ? 0xFE : random());
        var->cacheUsed = used;
        std::uint16_t number = 0;
        data->GetCachedBlockNumber(number);
    }
    const auto block = MakeBlock(42, 1, 2, 0, 300);
    std::memcpy(cache + 1000, block.data(), block.size());
    // The block fills bytes 1000 to 1299, so 1300 just covers it. With 1299 its last byte is
    // outside and no number may be given. The bytes before it still hold random values from the
    // rounds.
    var->cacheUsed = 1300;
    std::uint16_t number = 0;
    EXPECT_TRUE(data->GetCachedBlockNumber(number));
    EXPECT_EQ(number, 42);
    var->cacheUsed = 1299;
    EXPECT_FALSE(data->GetCachedBlockNumber(number));
    const auto snapshot = MakeSnapshot(17, 200);  // a new file's snapshot stands last
    std::memcpy(cache, snapshot.data(), snapshot.size());
    var->cacheUsed = 200;
    EXPECT_FALSE(data->GetCachedBlockNumber(number)) << "a snapshot's running number is no block number";
    // Empties the cache so that Drop does not meet the contents made by hand.
    var->cacheUsed = 0;
    Drop(internal);
}

TEST_F(FileFamilyFuzzTest, RandomPersistentBlocksAreRepairedAtConstruction) {
    {
        CFileSystem* internal = Make(0);
        Drop(internal);
    }
    for (int round = 0; round < 20; ++round) {
        std::uint8_t* block = nullptr;
        for (std::uint32_t family : {0u, 1u, 21u}) {
            const std::uint32_t size = 656 + (family == 0 ? 500000 : family == 1 ? 100000 : 0);
            ASSERT_EQ(store->AllocSRAMVar(0x10060000 + family, size, &block), 0);
            // Only the first 656 bytes become random; the 500000 or 100000 behind them in families
            // 0 and 1 stay as they are. This happens before the file system is made, so its
            // construction meets the values.
            for (std::uint32_t i = 0; i < 656; ++i) block[i] = static_cast<std::uint8_t>(random());
        }
        CFileSystem* internal = MakeInternalReady();
        for (CFileType* f : {internal->GetDataFile(), internal->GetEventFile()}) {
            vt::storage::TFamilyVar* var = f->GetVar();
            // Whatever the random bytes said, the used length must fit the cache, the names must
            // end within their arrays and no slot may claim an open handle.
            EXPECT_LE(var->cacheUsed, var->cacheSize);
            EXPECT_EQ(var->csvName[75], 0);
            for (const auto& slot : var->slots) EXPECT_EQ(slot.handle, -1);
            for (const auto& position : var->copyPositions) EXPECT_EQ(position.name[71], 0);
            f->CheckCopyPosition(1);
            f->CheckCopyPosition(2);
            EXPECT_EQ(f->GetCache().size(), var->cacheUsed);
        }
        const std::uint64_t t = Seconds(2026, 1, 1, 0, 0, 0);
        internal->GetDataFile()->SetActualConfig(7, MakeSnapshot(7).data(), 200);
        // A repaired family must also work: it takes a snapshot and a new block as usual.
        EXPECT_EQ(internal->GetDataFile()->AddDataToFile(MakeBlock(1, t + round, t + round).data(), 100, 0),
                  AddResult::kWritten);
        Drop(internal);
        RestartStore();
    }
}

}  // namespace
}  // namespace fstest
