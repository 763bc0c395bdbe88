/*
 * Exercises the block store CSRAMMgr on a byte vector owned by the test; a restart is played by
 * destroying the store and building another on the same bytes. Blocks form a chain from offset 0,
 * with a 12-byte header of magic, key and size before data padded to words. AllocSRAMVar returns 1
 * for a new block, 0 for one found again, -1 for no room and -2 for no room after the old block
 * was dropped. Many tests resize or damage something and call Start() again, because checking,
 * compacting and dropping unknown kinds happen there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <tuple>
#include <vector>

#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/MemoryImage.hpp"
#include "firmware/core/SRAMField.hpp"

using SRAMField::LoadU32;
using SRAMField::StoreU32;

namespace {

constexpr std::uint32_t kSmall = 64 * 1024;
constexpr std::uint32_t kMainKey = 0x00310000;  // a kind with a known owner
// The store's own block takes 12 + 16 = 28 bytes and the global block 12 + 396 = 408, so the first
// allocated block has its header at 436 and its data at 448.
constexpr std::uint32_t kFirstOwnerOffset = 436;

class StoreTest : public ::testing::Test {
protected:
    explicit StoreTest(std::uint32_t size = kSmall) : bytes(size, 0) {}

    // A (re)start of the store on the same bytes.
    CSRAMMgr& Start(bool withScratch = true) {
        // The old store must be gone before the new one is built. A plain assignment would
        // construct the new store first and run the old destructor last, with both on the same
        // bytes in between.
        store.reset();
        store = std::make_unique<CSRAMMgr>(ImageOf(bytes, withScratch));
        return *store;
    }
    std::uint32_t OffsetOf(const std::uint8_t* data) const { return static_cast<std::uint32_t>(data - bytes.data()); }
    // Writes a block header at `offset` directly into the image.
    void PutBlock(std::uint32_t offset, std::uint32_t key, std::uint32_t size) {
        StoreU32(&bytes[offset], CSRAMMgr::kMagic);
        StoreU32(&bytes[offset + 4], key);
        StoreU32(&bytes[offset + 8], size);
    }
    bool AllZeroFrom(std::uint32_t offset) const {
        for (std::size_t i = offset; i < bytes.size(); ++i)
            if (bytes[i] != 0) return false;
        return true;
    }

    // Declared before `store` and so destroyed after it: the image outlives the store that points
    // into it.
    std::vector<std::uint8_t> bytes;
    std::unique_ptr<CSRAMMgr> store;
};

TEST(StoreLayout, BlockLengthPadsHeaderAndDataToWords) {
    struct Case {
        std::uint32_t size;
        std::uint64_t length;
    };
    // A size of 5 pads to 8 and makes 20 with the header. The last two cases need the 64-bit
    // result: 0xFFFFFFF1 pads to 0xFFFFFFF4, and 12 more give 0x100000000, which would be 0 in 32
    // bits.
    for (const Case c : {Case{0, 12}, Case{1, 16}, Case{4, 16}, Case{5, 20}, Case{68, 80}, Case{396, 408},
                         Case{6432, 6444}, Case{0xFFFFFFF1u, 0x100000000ull}, Case{0xFFFFFFFFu, 0x10000000Cull}})
        EXPECT_EQ(CSRAMMgr::BlockLength(c.size), c.length) << "size " << c.size;
}

TEST(StoreLayout, KnownKindsIgnoreTheInstance) {
    // The upper 16 bits of a key are the kind and the lower 16 the instance, so 0x1006FFFF is
    // known through 0x1006 alone.
    EXPECT_TRUE(CSRAMMgr::IsKnownKey(0x00240001));
    EXPECT_TRUE(CSRAMMgr::IsKnownKey(0x1006FFFF));
    EXPECT_TRUE(CSRAMMgr::IsKnownKey(0x00340000));
    EXPECT_FALSE(CSRAMMgr::IsKnownKey(0x00090000));
    EXPECT_FALSE(CSRAMMgr::IsKnownKey(0x00000000));
    EXPECT_FALSE(CSRAMMgr::IsKnownKey(0xFFFFFFFF));
}

TEST_F(StoreTest, FreshMemoryIsFormattedWithHeaderAndGlobalBlock) {
    CSRAMMgr& s = Start();
    // Tells what the start found, not what it left behind: the zeroed image had no header,
    // although a valid one has been written by now.
    EXPECT_FALSE(s.IsHeaderValid());
    const std::uint8_t head[] = {0x44, 0x49, 0x4C, 0x43, 0x00, 0x00, 0x15, 0x08, 0x10, 0x00, 0x00, 0x00};
    EXPECT_EQ(0, std::memcmp(bytes.data(), head, sizeof head));
    EXPECT_EQ(LoadU32(&bytes[12]), 0u);
    EXPECT_EQ(LoadU32(&bytes[16]), kSmall - 1);
    EXPECT_EQ(LoadU32(&bytes[20]), 0u);
    EXPECT_EQ(LoadU32(&bytes[24]), 0u);
    const std::uint8_t global[] = {0x44, 0x49, 0x4C, 0x43, 0x00, 0x00, 0x05, 0x10, 0x8C, 0x01, 0x00, 0x00};
    EXPECT_EQ(0, std::memcmp(&bytes[28], global, sizeof global));
    EXPECT_EQ(GetGlobalSRAMVars(), &bytes[40]);

    std::uint8_t* data = nullptr;
    EXPECT_EQ(s.AllocSRAMVar(kMainKey, 68, &data), 1);
    EXPECT_EQ(OffsetOf(data), kFirstOwnerOffset + 12);

    // The next start finds a valid memory.
    Start();
    EXPECT_TRUE(store->IsHeaderValid());
    EXPECT_FALSE(store->WasCompacted());
}

TEST_F(StoreTest, SameKeyAndSizeAfterRestartFindsTheSameBytes) {
    std::uint8_t* data = nullptr;
    ASSERT_EQ(Start().AllocSRAMVar(kMainKey, 68, &data), 1);
    std::memset(data, 0x5A, 68);
    const std::uint32_t offset = OffsetOf(data);

    ASSERT_EQ(Start().AllocSRAMVar(kMainKey, 68, &data), 0);
    EXPECT_EQ(OffsetOf(data), offset);
    EXPECT_EQ(data[0], 0x5A);
    EXPECT_EQ(data[67], 0x5A);
    EXPECT_FALSE(store->WasResized());
}

TEST_F(StoreTest, NewSizeDropsTheOldBlockAndTheNextStartCompactsInOrder) {
    CSRAMMgr& s = Start();
    std::uint8_t* a = nullptr;
    std::uint8_t* b = nullptr;
    std::uint8_t* c = nullptr;
    // The three blocks start at 436, 452 and 492, since 2 bytes pad to 4 and 25 to 28. The resized
    // block is later appended at 512, behind the third.
    ASSERT_EQ(s.AllocSRAMVar(0x00010000, 2, &a), 1);
    ASSERT_EQ(s.AllocSRAMVar(0x00080000, 25, &b), 1);
    ASSERT_EQ(s.AllocSRAMVar(0x00320000, 8, &c), 1);
    std::memset(c, 0xC3, 8);
    const std::uint32_t bOffset = OffsetOf(b);

    std::uint8_t* b2 = nullptr;
    ASSERT_EQ(s.AllocSRAMVar(0x00080000, 30, &b2), 1);
    EXPECT_TRUE(s.WasResized());
    // The key lies 4 bytes into the 12-byte header, hence 8 bytes before the data. A dropped block
    // keeps its place in the chain under this key until a compaction removes it.
    EXPECT_EQ(LoadU32(&bytes[bOffset - 8]), CSRAMMgr::kFreedKey);
    EXPECT_GT(OffsetOf(b2), OffsetOf(c));
    std::memset(b2, 0xB2, 30);

    CSRAMMgr& again = Start();
    EXPECT_TRUE(again.WasCompacted());
    EXPECT_TRUE(again.IsHeaderValid());
    // The freed block is gone and the others moved towards 0 in their order.
    std::vector<std::uint32_t> keys;
    for (std::uint32_t i = 0; i < again.GetBlockCount(); ++i) {
        std::uint32_t key = 0;
        std::uint32_t size = 0;
        std::uint8_t* header = nullptr;
        ASSERT_TRUE(again.GetBlockInfo(i, &key, &size, &header));
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::uint32_t>{0x08150000, 0x10050000, 0x00010000, 0x00320000, 0x00080000}));
    ASSERT_EQ(again.AllocSRAMVar(0x00320000, 8, &c), 0);
    EXPECT_EQ(OffsetOf(c), bOffset);  // moved into the freed block's place
    EXPECT_EQ(c[7], 0xC3);
    ASSERT_EQ(again.AllocSRAMVar(0x00080000, 30, &b2), 0);
    EXPECT_EQ(b2[29], 0xB2);
}

TEST_F(StoreTest, UnknownKindDisappearsAtTheNextStart) {
    CSRAMMgr& s = Start();
    std::uint8_t* unknown = nullptr;
    std::uint8_t* known = nullptr;
    ASSERT_EQ(s.AllocSRAMVar(0x00090000, 40, &unknown), 1);  // the store hands it out ...
    ASSERT_EQ(s.AllocSRAMVar(kMainKey, 68, &known), 1);
    const std::uint32_t unknownOffset = OffsetOf(unknown);

    CSRAMMgr& again = Start();  // ... but drops it at the next scan
    EXPECT_TRUE(again.WasCompacted());
    ASSERT_EQ(again.AllocSRAMVar(kMainKey, 68, &known), 0);
    // The unknown block took 40 + 12 = 52 bytes, so the known one began at 488. After the drop it
    // begins at 436, and its data lie where the unknown data were.
    EXPECT_EQ(OffsetOf(known), unknownOffset);
    std::uint32_t freeBytes = 0;
    std::uint32_t used = 0;
    std::uint32_t freed = 0;
    again.ScanSRAM(&freeBytes, &used, &freed);
    EXPECT_EQ(freed, 0u);
    EXPECT_EQ(used, 28u + 408u + 80u);
    EXPECT_EQ(freeBytes + used + freed, kSmall);
}

TEST_F(StoreTest, NoRoomGivesMinusOneAndAfterADropMinusTwoWithCompactionPending) {
    CSRAMMgr& s = Start();
    // Only a non-null start value that is not read through; it shows that a failed allocation sets
    // the pointer to null.
    std::uint8_t* data = reinterpret_cast<std::uint8_t*>(&bytes);
    EXPECT_EQ(s.AllocSRAMVar(0x00030000, kSmall, &data), -1);
    EXPECT_EQ(data, nullptr);
    EXPECT_FALSE(s.IsCompactionPending());

    // Fill the memory exactly up to its end.
    ASSERT_EQ(s.AllocSRAMVar(0x00020000, 100, &data), 1);
    // The first block ends at 548 and leaves 64988 bytes. Less 12 for the header, the filler gets
    // 64976, a multiple of 4, so no padding is added and it ends exactly with the image.
    const std::uint32_t rest = kSmall - (OffsetOf(data) + 100);
    const std::uint32_t fillerSize = rest - 12;
    ASSERT_EQ(s.AllocSRAMVar(0x00040000, fillerSize, &data), 1);
    EXPECT_EQ(OffsetOf(data) + fillerSize, kSmall);

    // A new size of the same length: the old block is dropped, no room is left.
    EXPECT_EQ(s.AllocSRAMVar(0x00020000, 98, &data), -2);
    EXPECT_EQ(data, nullptr);
    EXPECT_TRUE(s.IsCompactionPending());
    EXPECT_TRUE(s.WasResized());

    // The next start squeezes the dropped block out, and the request fits.
    CSRAMMgr& again = Start();
    EXPECT_FALSE(again.IsCompactionPending());
    // The compaction wins back the 112 bytes of the dropped block, and 98 padded to 100 plus 12
    // needs exactly those. The result is 1, not 0, because the old contents went with the drop.
    EXPECT_EQ(again.AllocSRAMVar(0x00020000, 98, &data), 1);
}

TEST_F(StoreTest, CompactionClearsEverythingBehindTheNewChainEnd) {
    CSRAMMgr& s = Start();
    std::uint8_t* data = nullptr;
    for (std::uint32_t i = 0; i < 20; ++i) {
        ASSERT_EQ(s.AllocSRAMVar(0x00100000 + i, 500, &data), 1);
        std::memset(data, 0xEE, 500);
    }
    // A block of 500 takes 512 bytes, so the chain now ends at 436 + 20 * 512 + 612 = 11288 and at
    // 10776 after the compaction. The 512 bytes between the two ends would still hold old data if
    // the compaction did not clear them.
    ASSERT_EQ(s.AllocSRAMVar(0x00100000, 600, &data), 1);  // frees the first of them
    std::memset(data, 0xEE, 600);

    Start();
    ASSERT_TRUE(store->WasCompacted());
    std::uint32_t freeBytes = 0;
    std::uint32_t used = 0;
    std::uint32_t freed = 0;
    store->ScanSRAM(&freeBytes, &used, &freed);
    EXPECT_TRUE(AllZeroFrom(kSmall - freeBytes));
}

TEST_F(StoreTest, AppendedBlockEndsTheChainSoStaleHeadersCannotRejoin) {
    CSRAMMgr& s = Start();
    // A stale header lies exactly where the next block will end.
    const std::uint32_t end = kFirstOwnerOffset + 80;
    // The block allocated next takes 80 bytes and ends at 516, exactly on this magic. If the store
    // did not zero the word there, the walk at the next start would take the old header for a
    // fourth block.
    PutBlock(end, 0x00050000, 168);
    std::uint8_t* data = nullptr;
    ASSERT_EQ(s.AllocSRAMVar(kMainKey, 68, &data), 1);
    EXPECT_EQ(LoadU32(&bytes[end]), 0u);

    Start();
    EXPECT_EQ(store->GetBlockCount(), 3u);
}

TEST_F(StoreTest, CompactionWithoutStagingAreaChangesNothing) {
    CSRAMMgr& s = Start();
    std::uint8_t* data = nullptr;
    ASSERT_EQ(s.AllocSRAMVar(0x00020000, 100, &data), 1);
    // Leave less free space than used + 1000, so the scratch buffer is needed.
    const std::uint32_t fillerSize = (kSmall - (OffsetOf(data) + 100)) / 2;
    // The filler of 32494 bytes takes 32508, so the 116-byte block after it ends at 33172. That
    // leaves 32364 bytes free, fewer than the 33060 in use plus 1000.
    ASSERT_EQ(s.AllocSRAMVar(0x00040000, fillerSize, &data), 1);
    ASSERT_EQ(s.AllocSRAMVar(0x00020000, 104, &data), 1);  // frees the first
    const std::vector<std::uint8_t> before = bytes;

    CSRAMMgr& noScratch = Start(false);
    EXPECT_FALSE(noScratch.WasCompacted());
    EXPECT_TRUE(noScratch.IsHeaderValid());
    EXPECT_EQ(noScratch.CompactSRAM(), CSRAMMgr::kNoStagingArea);
    EXPECT_EQ(bytes, before);

    CSRAMMgr& withScratch = Start(true);
    EXPECT_TRUE(withScratch.WasCompacted());
    ASSERT_EQ(withScratch.AllocSRAMVar(0x00040000, fillerSize, &data), 0);
    EXPECT_EQ(OffsetOf(data), kFirstOwnerOffset + 12);
}

// Word 3 of the store header marks a compaction under way; a mark that does
// not describe this chain (an image from outside) is dropped, and the start
// goes on as usual: nothing moves by it.
TEST_F(StoreTest, ACompactionMarkThatFitsNoChainIsDropped) {
    struct Case {
        const char* what;
        std::uint32_t word0;
        std::uint32_t word1;
        std::uint32_t word3;
    };
    const std::uint32_t front = kFirstOwnerOffset + 80;  // the freed block's place
    const Case cases[] = {
        {"mark without its form", 0, kSmall - 1, 2},
        {"write front inside the store header", 0, kSmall - 1, 1},
        {"old chain end not marked", front, 0x700, 0x71},
        {"all ones", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        std::fill(bytes.begin(), bytes.end(), 0);
        CSRAMMgr& s = Start();
        std::uint8_t* data = nullptr;
        ASSERT_EQ(s.AllocSRAMVar(kMainKey, 68, &data), 1);
        std::memset(data, 0x31, 68);
        ASSERT_EQ(s.AllocSRAMVar(0x00080000, 100, &data), 1);
        ASSERT_EQ(s.AllocSRAMVar(0x00320000, 8, &data), 1);
        std::memset(data, 0x32, 8);
        ASSERT_EQ(s.AllocSRAMVar(0x00080000, 120, &data), 1);  // frees the block at `front`
        std::memset(data, 0x08, 120);
        store.reset();
        // These are data words 0, 1 and 3 of the store header. Word 2 at byte 20 is left at 0,
        // because another value there makes the header invalid and the memory would be formatted
        // instead.
        StoreU32(&bytes[12], c.word0);
        StoreU32(&bytes[16], c.word1);
        StoreU32(&bytes[24], c.word3);

        CSRAMMgr& again = Start();
        EXPECT_TRUE(again.IsHeaderValid()) << c.what;
        // The freed block is still in the chain, so the start compacts for that reason, and the
        // three live blocks must come through it whole.
        EXPECT_TRUE(again.WasCompacted()) << c.what;
        for (const auto& [key, size, fill] : {std::tuple{kMainKey, 68u, 0x31}, std::tuple{0x00320000u, 8u, 0x32},
                                              std::tuple{0x00080000u, 120u, 0x08}}) {
            ASSERT_EQ(again.AllocSRAMVar(key, size, &data), 0) << c.what << " " << key;
            EXPECT_EQ(std::count(data, data + size, fill), size) << c.what << " " << key;
        }
        EXPECT_EQ(LoadU32(&bytes[12]), 0u) << c.what;
        EXPECT_EQ(LoadU32(&bytes[16]), kSmall - 1) << c.what;
        EXPECT_EQ(LoadU32(&bytes[24]), 0u) << c.what;
    }
}

TEST_F(StoreTest, BlockListStopsAtNinetyWhileUsedCountsEveryBlock) {
    CSRAMMgr& s = Start();
    std::uint8_t* data = nullptr;
    for (std::uint32_t i = 0; i < 100; ++i) ASSERT_EQ(s.AllocSRAMVar(0x10060000 + i, 4, &data), 1);
    std::uint32_t freeBytes = 0;
    std::uint32_t used = 0;
    std::uint32_t freed = 0;
    s.ScanSRAM(&freeBytes, &used, &freed);
    // The store's own block and the global block are listed too, so only 88 of the 100 appear. The
    // byte sum still covers them all: 436 + 1600 = 2036.
    EXPECT_EQ(s.GetBlockCount(), 90u);
    EXPECT_EQ(used, 28u + 408u + 100u * 16u);
    // Preset to values other than zero and null, so that the checks show a refused index clearing
    // the outputs. Index 90 is the first one past the list.
    std::uint32_t key = 1;
    std::uint32_t size = 1;
    std::uint8_t* header = &bytes[0];
    EXPECT_FALSE(s.GetBlockInfo(90, &key, &size, &header));
    EXPECT_EQ(key, 0u);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(header, nullptr);
}

TEST_F(StoreTest, InvalidHeaderFormatsTheMemory) {
    struct Case {
        const char* what;
        std::uint32_t offset;
        std::uint32_t value;
    };
    // The values miss narrowly: the magic differs from 0x434C4944 in one bit, the key only in its
    // instance half. The store header is thus compared exactly, while for other blocks the kind
    // alone decides.
    const Case cases[] = {
        {"missing magic", 0, 0x434C4945},
        {"wrong key", 4, 0x08150001},
        {"wrong size", 8, 20},
        {"data word 2 not zero", 20, 1},
    };
    for (const Case& c : cases) {
        std::fill(bytes.begin(), bytes.end(), 0);
        std::uint8_t* data = nullptr;
        ASSERT_EQ(Start().AllocSRAMVar(kMainKey, 68, &data), 1);
        StoreU32(&bytes[c.offset], c.value);
        CSRAMMgr& s = Start();
        EXPECT_FALSE(s.IsHeaderValid()) << c.what;
        EXPECT_EQ(s.AllocSRAMVar(kMainKey, 68, &data), 1) << c.what;
        EXPECT_EQ(LoadU32(&bytes[20]), 0u) << c.what;
    }
}

TEST_F(StoreTest, BrokenChainIsFormattedWithoutHangingOrReadingOutside) {
    // Sizes whose 32-bit block length is 0 or wraps, and sizes that run past
    // the end of the memory.
    for (const std::uint32_t badSize : {0xFFFFFFF1u, 0xFFFFFFF4u, 0xFFFFFFF8u, 0xFFFFFFFFu, kSmall, kSmall - 400}) {
        std::fill(bytes.begin(), bytes.end(), 0);
        std::uint8_t* data = nullptr;
        ASSERT_EQ(Start().AllocSRAMVar(kMainKey, 68, &data), 1);
        StoreU32(&bytes[kFirstOwnerOffset + 8], badSize);
        CSRAMMgr& s = Start();
        EXPECT_FALSE(s.IsHeaderValid()) << badSize;
        std::uint32_t freeBytes = 0;
        std::uint32_t used = 0;
        std::uint32_t freed = 0;
        s.ScanSRAM(&freeBytes, &used, &freed);
        EXPECT_EQ(s.GetBlockCount(), 2u) << badSize;
        EXPECT_EQ(freeBytes + used + freed, kSmall) << badSize;
        EXPECT_TRUE(AllZeroFrom(kFirstOwnerOffset)) << badSize;
    }
}

TEST_F(StoreTest, HeaderRightAtTheEndOfTheMemoryIsBroken) {
    std::uint8_t* data = nullptr;
    // The block takes 65092 bytes and ends at 65528. The 8 bytes left hold a magic and a key,
    // while the size word would begin just past the image.
    ASSERT_EQ(Start().AllocSRAMVar(0x00020000, kSmall - kFirstOwnerOffset - 12 - 8, &data), 1);
    // A magic and a key with no room left for the size.
    StoreU32(&bytes[kSmall - 8], CSRAMMgr::kMagic);
    StoreU32(&bytes[kSmall - 4], 0x00010000);
    CSRAMMgr& s = Start();
    EXPECT_FALSE(s.IsHeaderValid());
}

TEST_F(StoreTest, FormatClearsAllAndKeepsTheGlobalBlock) {
    CSRAMMgr& s = Start();
    std::uint8_t* data = nullptr;
    ASSERT_EQ(s.AllocSRAMVar(kMainKey, 68, &data), 1);
    std::memset(data, 0x11, 68);
    std::memset(GetGlobalSRAMVars(), 0x22, CSRAMMgr::kGlobalVarsSize);
    s.Format();
    EXPECT_EQ(GetGlobalSRAMVars(), &bytes[40]);
    EXPECT_EQ(GetGlobalSRAMVars()[0], 0);
    EXPECT_TRUE(AllZeroFrom(kFirstOwnerOffset));
    EXPECT_EQ(s.AllocSRAMVar(kMainKey, 68, &data), 1);
}

TEST_F(StoreTest, GlobalBlockKeepsItsContentsAcrossARestart) {
    Start();
    // Byte 392 begins the last word of the 396-byte block, so its far end is shown to survive as
    // well.
    GetGlobalSRAMVars()[392] = 1;
    Start();
    EXPECT_EQ(GetGlobalSRAMVars()[392], 1);
    store.reset();
    EXPECT_EQ(GetGlobalSRAMVars(), nullptr);
}

TEST_F(StoreTest, RegistrationReturnsTheRegisteredStore) {
    CSRAMMgr& s = Start();
    SetSRAMMgr(&s);
    EXPECT_EQ(GetSRAMMgr(), &s);
    EXPECT_EQ(GetSRAMMgr(), &s);
    store.reset();  // a destroyed store leaves the registration
    SetSRAMMgr(nullptr);
}

// Once the registered store is withdrawn no store is made again, however
// often the withdrawal is repeated: a new one would open the image a second time.
TEST_F(StoreTest, AWithdrawnStoreStaysEndedWhenWithdrawnAgain) {
    CSRAMMgr& s = Start();
    SetSRAMMgr(&s);
    SetSRAMMgr(nullptr);
    SetSRAMMgr(nullptr);
    CSRAMMgr* again = GetSRAMMgr();
    EXPECT_EQ(again, nullptr);
    // Reached only when the check above has failed: the store that was made is withdrawn and
    // deleted, so that it does not stay registered for later tests.
    if (again != nullptr) {
        SetSRAMMgr(nullptr);
        delete again;
    }
    SetSRAMMgr(&s);  // registered again, then leaving with its deletion
    store.reset();
}

TEST(StoreImage, TooSmallImageIsRefused) {
    // The first two blocks alone need 28 + 408 = 436 bytes, so 400 cannot hold even an empty
    // store.
    std::vector<std::uint8_t> bytes(400, 0);
    EXPECT_THROW(CSRAMMgr store(ImageOf(bytes)), std::invalid_argument);
}

}  // namespace
