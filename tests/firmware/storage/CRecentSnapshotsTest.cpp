// The store of the snapshots that waiting blocks carry: hundreds of setups
// of one device kept at once, only the needed ones moved on when it is full,
// into chunks of the memory while it has room, the ones kept longest given up
// only when it has none, a restart over the same memory (also a kill while
// the store grows), the earlier layouts (eight whole snapshots, also with a
// kill during their takeover; two areas without chunks) taken over, and
// damaged memory images that never give a wrong snapshot.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/NeighbourServices.hpp"
#include "firmware/storage/CRecentSnapshots.hpp"
#include "firmware/storage/detail/BigEndian.hpp"
#include "firmware/storage/detail/StorageCrc.hpp"
#include "support/SRAMImage.hpp"

namespace {

using vt::storage::CRecentSnapshots;
using vt::storage::detail::StoreU16;

// The check over everything in front of it (with the length field 0), the
// length again and FE 09, as a snapshot ends.
void Close(std::vector<std::uint8_t>& bytes) {
    const auto length = static_cast<std::uint16_t>(bytes.size());
    StoreU16(bytes.data() + 4, 0);
    StoreU16(bytes.data() + length - 6, vt::storage::detail::StorageCrc16(bytes.data(), length - 6u, 0xFFFF));
    StoreU16(bytes.data() + 4, length);
    StoreU16(bytes.data() + length - 4, length);
    StoreU16(bytes.data() + length - 2, 0xFE09);
}

// A snapshot of `length` bytes whose records are `fill` except for the
// channel name at `nameAt`, which carries `name`; marker, number and length
// in front, the length and FE 09 at the end.
std::vector<std::uint8_t> Snapshot(std::uint16_t number, std::uint32_t name, std::uint32_t length = 11263,
                                   std::uint8_t fill = 0) {
    std::vector<std::uint8_t> bytes(length, fill);
    StoreU16(bytes.data(), 0xFE01);
    StoreU16(bytes.data() + 2, number);
    StoreU16(bytes.data() + 4, static_cast<std::uint16_t>(length));
    std::memcpy(bytes.data() + 300, &name, sizeof name);
    Close(bytes);
    return bytes;
}

// A snapshot whose records are random bytes: it shares nothing with another.
std::vector<std::uint8_t> Unlike(std::uint16_t number, std::mt19937& random) {
    auto bytes = Snapshot(number, 0);
    for (std::size_t i = 6; i + 6 < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(random());
    Close(bytes);
    return bytes;
}

std::vector<std::uint8_t> Kept(CRecentSnapshots& store, std::uint16_t number) {
    std::uint32_t length = 0;
    const std::uint8_t* bytes = store.Find(number, length);
    return bytes != nullptr ? std::vector<std::uint8_t>(bytes, bytes + length) : std::vector<std::uint8_t>{};
}

void Put(CRecentSnapshots& store, const std::vector<std::uint8_t>& snapshot, std::vector<std::uint16_t> needed = {}) {
    store.Put(vt::storage::detail::LoadU16(snapshot.data() + 2), snapshot.data(),
              static_cast<std::uint32_t>(snapshot.size()), [needed] { return needed; });
}

// Setups that share nothing, numbered on from setups.size() below `end`,
// each put while every one before it is still needed.
void PutUnlike(CRecentSnapshots& store, std::uint16_t end, std::mt19937& random,
               std::vector<std::vector<std::uint8_t>>& setups, std::vector<std::uint16_t>& all) {
    for (auto n = static_cast<std::uint16_t>(setups.size()); n < end; ++n) {
        all.push_back(n);
        setups.push_back(Unlike(n, random));
        Put(store, setups.back(), all);
    }
}

TEST(RecentSnapshots, HundredsOfSetupsOfOneDeviceAreKeptAtOnce) {
    CRecentSnapshots store(false);
    std::vector<std::vector<std::uint8_t>> setups;
    for (std::uint16_t n = 0; n < 400; ++n) {
        // Every tenth setup also changes its length (a table grew).
        setups.push_back(Snapshot(n, 1000u + n, 11263 + (n % 10 == 0 ? n : 0)));
        Put(store, setups.back());
    }
    for (std::uint16_t n = 0; n < 400; ++n) EXPECT_EQ(Kept(store, n), setups[n]) << n;
    EXPECT_TRUE(Kept(store, 400).empty());
    // A later snapshot of a number takes its place.
    const auto again = Snapshot(7, 77);
    Put(store, again);
    EXPECT_EQ(Kept(store, 7), again);
}

TEST(RecentSnapshots, AFullStoreMovesOnOnlyWhatBlocksStillCarry) {
    CRecentSnapshots store(false);
    std::mt19937 random(7);
    std::vector<std::vector<std::uint8_t>> setups;
    // Whole different snapshots: the first is the base, three more fill the
    // area, the fifth makes room.
    for (std::uint16_t n = 0; n < 5; ++n) {
        setups.push_back(Unlike(n, random));
        Put(store, setups.back(), {1, 3});
    }
    EXPECT_TRUE(Kept(store, 0).empty());
    EXPECT_EQ(Kept(store, 1), setups[1]);
    EXPECT_TRUE(Kept(store, 2).empty());
    EXPECT_EQ(Kept(store, 3), setups[3]);
    EXPECT_EQ(Kept(store, 4), setups[4]);
}

// Without the battery-backed memory the chunks are heap blocks: the needed
// snapshots are kept all the same while the process runs.
TEST(RecentSnapshots, AStoreOnTheHeapRunsOnIntoChunksToo) {
    CRecentSnapshots store(false);
    std::mt19937 random(23);
    std::vector<std::vector<std::uint8_t>> setups;
    std::vector<std::uint16_t> all;
    PutUnlike(store, 12, random, setups, all);
    for (std::uint16_t n = 0; n < 12; ++n) EXPECT_EQ(Kept(store, n), setups[n]) << n;
}

// Eight slots of number, length and the whole snapshot behind the index of
// the next slot: what an earlier program kept in the store's block.
void WriteSlots(std::uint8_t* block, std::uint32_t next, const std::vector<std::vector<std::uint8_t>>& slots) {
    std::memset(block, 0, CRecentSnapshots::kVarSize);
    std::memcpy(block, &next, sizeof next);
    for (std::size_t slot = 0; slot < slots.size(); ++slot) {
        std::uint8_t* at = block + 4 + slot * (4 + CRecentSnapshots::kSnapshotCapacity);
        const std::uint16_t head[2] = {vt::storage::detail::LoadU16(slots[slot].data() + 2),
                                       static_cast<std::uint16_t>(slots[slot].size())};
        std::memcpy(at, head, sizeof head);
        std::memcpy(at + 4, slots[slot].data(), slots[slot].size());
    }
}

// A store that hands `seen` the memory image each time a block is asked for:
// the moments between the steps of its owner.
class WatchedSRAM : public CSRAMMgr {
public:
    WatchedSRAM(std::vector<std::uint8_t>& image, std::vector<std::vector<std::uint8_t>>& seen)
        : CSRAMMgr(std::make_unique<SRAMImage>(image)), image(image), seen(seen) {}
    std::int32_t AllocSRAMVar(std::uint32_t key, std::uint32_t size, std::uint8_t** data) override {
        seen.push_back(image);
        return CSRAMMgr::AllocSRAMVar(key, size, data);
    }

private:
    std::vector<std::uint8_t>& image;
    std::vector<std::vector<std::uint8_t>>& seen;
};

class PersistentSnapshotsTest : public ::testing::Test {
protected:
    PersistentSnapshotsTest() { Restart(); }
    ~PersistentSnapshotsTest() override { SetSRAMMgr(nullptr); }
    void Restart() {
        SetSRAMMgr(nullptr);
        sram = std::make_unique<CSRAMMgr>(std::make_unique<SRAMImage>(image));
        SetSRAMMgr(sram.get());
    }
    // The store's block in the memory image (made when it is not there).
    std::uint8_t* Block() {
        std::uint8_t* data = nullptr;
        EXPECT_GE(sram->AllocSRAMVar(CRecentSnapshots::kVarKey, CRecentSnapshots::kVarSize, &data), 0);
        return data;
    }
    // A block of another owner takes all but `room` bytes of the memory.
    void FillMemoryLeaving(std::uint32_t room) {
        std::uint32_t free = 0, used = 0, freed = 0;
        sram->ScanSRAM(&free, &used, &freed);
        ASSERT_GT(free, room + 16);
        std::uint8_t* data = nullptr;
        ASSERT_EQ(sram->AllocSRAMVar(0x00060000, free - room - 16, &data), 1);
    }
    std::vector<std::uint8_t> image = std::vector<std::uint8_t>(2 * 1024 * 1024, 0);
    std::unique_ptr<CSRAMMgr> sram;
};

// Setups that share nothing, all still carried by blocks: far beyond the
// pool of an area, every one is kept while the memory has room, and found
// again after a restart that moved the store's blocks.
TEST_F(PersistentSnapshotsTest, NeededSnapshotsRunOnIntoChunksWhileTheMemoryHasRoom) {
    std::mt19937 random(13);
    std::vector<std::vector<std::uint8_t>> setups;
    std::vector<std::uint16_t> all;
    {
        // A block that a size change frees: the next start squeezes it out
        // and every block behind it moves.
        std::uint8_t* data = nullptr;
        ASSERT_EQ(sram->AllocSRAMVar(0x00060000, 1000, &data), 1);
        CRecentSnapshots store(true);
        PutUnlike(store, 30, random, setups, all);
        for (std::uint16_t n = 0; n < 30; ++n) ASSERT_EQ(Kept(store, n), setups[n]) << n;
        ASSERT_EQ(sram->AllocSRAMVar(0x00060000, 2000, &data), 1);
    }
    Restart();
    ASSERT_TRUE(sram->WasCompacted());
    CRecentSnapshots store(true);
    for (std::uint16_t n = 0; n < 30; ++n) EXPECT_EQ(Kept(store, n), setups[n]) << n;
    const auto later = Unlike(30, random);
    all.push_back(30);
    Put(store, later, all);
    for (std::uint16_t n = 0; n < 30; ++n) EXPECT_EQ(Kept(store, n), setups[n]) << n;
    EXPECT_EQ(Kept(store, 30), later);
}

// Only a memory without room for a chunk makes the needed snapshots give way:
// the newest is the base of the area in use, three more fit beside it.
TEST_F(PersistentSnapshotsTest, TheOnesKeptLongestGiveWayWhenTheNeededOnesDoNotFit) {
    CRecentSnapshots store(true);
    ASSERT_NO_FATAL_FAILURE(FillMemoryLeaving(CRecentSnapshots::kChunkSize / 2));
    std::mt19937 random(11);
    std::vector<std::vector<std::uint8_t>> setups;
    std::vector<std::uint16_t> all;
    PutUnlike(store, 6, random, setups, all);
    for (std::uint16_t n = 0; n < 2; ++n) EXPECT_TRUE(Kept(store, n).empty()) << n;
    for (std::uint16_t n = 2; n < 6; ++n) EXPECT_EQ(Kept(store, n), setups[n]) << n;
}

// The memory image at any moment of a growth (the other area written in
// part, its chunk taken or not) holds the store as it was before; once the
// area index is stored, the grown one.
TEST_F(PersistentSnapshotsTest, AKillDuringTheGrowthLeavesOneWholeStore) {
    std::mt19937 random(17);
    std::vector<std::vector<std::uint8_t>> setups;
    std::vector<std::uint16_t> all;
    std::vector<std::uint8_t> before;
    std::vector<std::uint16_t> keptBefore;
    std::size_t activeAt = 0;
    const auto freeBytes = [&] {
        std::uint32_t free = 0, used = 0, freed = 0;
        sram->ScanSRAM(&free, &used, &freed);
        return free;
    };
    {
        CRecentSnapshots store(true);
        // Setups that share nothing, until one makes the store take a chunk.
        for (std::uint16_t n = 0;; ++n) {
            ASSERT_LT(n, 20) << "the store never grew";
            before = image;
            keptBefore.clear();
            for (std::uint16_t k = 0; k < n; ++k)
                if (!Kept(store, k).empty()) keptBefore.push_back(k);
            all.push_back(n);
            setups.push_back(Unlike(n, random));
            const std::uint32_t room = freeBytes();
            Put(store, setups.back(), all);
            if (freeBytes() < room) break;
        }
        activeAt = static_cast<std::size_t>(Block() - image.data()) + offsetof(CRecentSnapshots::TVar, active);
    }
    ASSERT_GE(keptBefore.size(), 3u);
    const std::vector<std::uint8_t> after = image;
    ASSERT_NE(before[activeAt], after[activeAt]) << "the grown area is the one in use";
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < image.size(); ++i)
        if (before[i] != after[i] && (i < activeAt || i >= activeAt + 4)) changed.push_back(i);
    const auto check = [&](const std::vector<std::uint16_t>& kept, const std::string& what) {
        Restart();
        CRecentSnapshots store(true);
        for (std::uint16_t n : kept) EXPECT_EQ(Kept(store, n), setups[n]) << what << ", snapshot " << n;
    };
    // The writes of the growth in the order of their places, and the other
    // way round, cut anywhere: the store as it was before.
    for (int cut = 0; cut <= 8; ++cut) {
        const std::size_t count = changed.size() * static_cast<std::size_t>(cut) / 8;
        for (bool fromEnd : {false, true}) {
            image = before;
            for (std::size_t k = 0; k < count; ++k) {
                const std::size_t i = fromEnd ? changed[changed.size() - 1 - k] : changed[k];
                image[i] = after[i];
            }
            check(keptBefore, "cut " + std::to_string(cut) + (fromEnd ? " from the end" : ""));
        }
    }
    image = after;
    check(all, "grown");
}

TEST_F(PersistentSnapshotsTest, ARestartFindsWhatWasKept) {
    std::mt19937 random(3);
    std::vector<std::vector<std::uint8_t>> setups;
    {
        CRecentSnapshots store(true);
        for (std::uint16_t n = 0; n < 5; ++n) {
            setups.push_back(n < 3 ? Snapshot(n, n) : Unlike(n, random));
            Put(store, setups.back(), {0, 1, 2, 3, 4});
        }
    }
    Restart();
    CRecentSnapshots store(true);
    for (std::uint16_t n = 2; n < 5; ++n) EXPECT_EQ(Kept(store, n), setups[n]) << n;
}

// The eight slots of an earlier program. Most of them share nothing with the
// others: more than the block alone holds.
TEST_F(PersistentSnapshotsTest, TheEarlierLayoutIsTakenOver) {
    std::mt19937 random(29);
    std::uint8_t* block = Block();
    ASSERT_NE(block, nullptr);
    std::vector<std::vector<std::uint8_t>> setups;
    for (std::uint16_t slot = 0; slot < 8; ++slot) {
        const auto number = static_cast<std::uint16_t>(20 + slot);
        setups.push_back(slot < 2 ? Snapshot(number, slot, 11263 - slot) : Unlike(number, random));
    }
    WriteSlots(block, 3, setups);
    // A slot whose bytes do not carry its own number was never whole.
    block[4 + 5 * (4 + CRecentSnapshots::kSnapshotCapacity) + 4 + 3] ^= 1;
    Restart();
    CRecentSnapshots store(true);
    for (std::uint16_t slot = 0; slot < 8; ++slot) {
        if (slot == 5)
            EXPECT_TRUE(Kept(store, 25).empty());
        else
            EXPECT_EQ(Kept(store, static_cast<std::uint16_t>(20 + slot)), setups[slot]) << slot;
    }
    const auto later = Snapshot(40, 40);
    Put(store, later);
    EXPECT_EQ(Kept(store, 40), later);
}

// The memory image at any moment of a takeover of the eight slots. While the
// block's first word is still the index of the next slot, only area 1's
// chunks are written (the copy of the block); once that word says the slots
// are copied, the block and area 0's chunks are built from the copy; the
// magic ends it. Any part of the writes of either step, and the image as it
// was each time the takeover asked for a chunk: the next start finds every
// snapshot, none of them gone, and the store grows on from there.
TEST_F(PersistentSnapshotsTest, AKillDuringTheTakeoverOfTheSlotsLosesNoSnapshot) {
    std::mt19937 random(31);
    std::vector<std::vector<std::uint8_t>> setups;
    std::vector<std::uint16_t> all;
    for (std::uint16_t n = 0; n < 8; ++n) {
        setups.push_back(n < 2 ? Snapshot(n, n) : Unlike(n, random));
        all.push_back(n);
    }
    std::uint8_t* block = Block();
    ASSERT_NE(block, nullptr);
    WriteSlots(block, 5, setups);
    const auto blockAt = static_cast<std::size_t>(block - image.data());
    Restart();
    const std::vector<std::uint8_t> before = image;
    std::vector<std::vector<std::uint8_t>> seen;
    {
        SetSRAMMgr(nullptr);
        sram.reset();
        WatchedSRAM watched(image, seen);
        SetSRAMMgr(&watched);
        CRecentSnapshots store(true);
        SetSRAMMgr(nullptr);
    }
    const std::vector<std::uint8_t> after = image;
    // Area 1's chunks, heads included: where the copy lies.
    Restart();
    std::vector<std::pair<std::size_t, std::size_t>> copy;
    for (std::uint32_t index = 0;; ++index) {
        std::uint32_t key = 0, size = 0;
        std::uint8_t* header = nullptr;
        if (!sram->GetBlockInfo(index, &key, &size, &header)) break;
        const std::uint32_t chunk = key - CRecentSnapshots::kChunkKey;
        if (chunk < 2 * CRecentSnapshots::kMaxChunks && chunk % 2 == 1)
            copy.emplace_back(static_cast<std::size_t>(header - image.data()), CSRAMMgr::BlockLength(size));
    }
    ASSERT_FALSE(copy.empty()) << "the slots are copied before the block is written";
    const auto inCopy = [&](std::size_t i) {
        for (const auto& [at, length] : copy)
            if (i >= at && i < at + length) return true;
        return false;
    };
    std::vector<std::size_t> copying, building;
    for (std::size_t i = 0; i < image.size(); ++i) {
        if (before[i] == after[i] || (i >= blockAt && i < blockAt + 4)) continue;
        (inCopy(i) ? copying : building).push_back(i);
    }
    std::vector<std::uint8_t> copied = before;
    for (std::size_t i : copying) copied[i] = after[i];
    const std::uint32_t word = CRecentSnapshots::kMagicSlotsCopied;
    std::memcpy(copied.data() + blockAt, &word, sizeof word);

    const auto check = [&](const std::string& what) {
        Restart();
        CRecentSnapshots store(true);
        for (std::uint16_t n : all) EXPECT_EQ(Kept(store, n), setups[n]) << what << ", snapshot " << n;
    };
    // Each step's writes in the order of their places, and the other way
    // round, cut anywhere.
    const struct {
        const char* step;
        const std::vector<std::uint8_t>& from;
        const std::vector<std::size_t>& writes;
    } steps[] = {{"copying", before, copying}, {"building", copied, building}};
    constexpr int kCuts = 32;
    for (const auto& step : steps) {
        for (int cut = 0; cut <= kCuts; ++cut) {
            const std::size_t count = step.writes.size() * static_cast<std::size_t>(cut) / kCuts;
            for (bool fromEnd : {false, true}) {
                image = step.from;
                for (std::size_t k = 0; k < count; ++k) {
                    const std::size_t i = fromEnd ? step.writes[step.writes.size() - 1 - k] : step.writes[k];
                    image[i] = after[i];
                }
                check(std::string(step.step) + ", cut " + std::to_string(cut) + (fromEnd ? " from the end" : ""));
            }
        }
    }
    ASSERT_GE(seen.size(), 4u) << "the block, the copy's chunks, a chunk of area 0";
    for (std::size_t k = 0; k < seen.size(); ++k) {
        image = seen[k];
        check("asking for block " + std::to_string(k));
    }
    image = after;
    check("taken over");
    // The chunks that held the copy serve area 1 when it runs on into chunks.
    Restart();
    {
        CRecentSnapshots store(true);
        PutUnlike(store, 20, random, setups, all);
    }
    check("grown on");
}

// Two areas in the block alone, as the program before chunks kept them ("SNP2"):
// their chunk fields hold whatever the slots of the layout before it left
// there. Everything is found, and the store grows from there.
TEST_F(PersistentSnapshotsTest, TheLayoutWithoutChunksIsTakenOver) {
    std::mt19937 random(19);
    std::vector<std::vector<std::uint8_t>> setups;
    std::vector<std::uint16_t> all;
    {
        CRecentSnapshots store(true);
        PutUnlike(store, 4, random, setups, all);
    }
    std::uint8_t* block = Block();
    ASSERT_NE(block, nullptr);
    using TVar = CRecentSnapshots::TVar;
    using TArea = CRecentSnapshots::TArea;
    const std::uint32_t magic = CRecentSnapshots::kMagicWithoutChunks;
    std::memcpy(block + offsetof(TVar, magic), &magic, sizeof magic);
    for (std::size_t k = 0; k < 2; ++k) {
        std::uint8_t* chunks = block + offsetof(TVar, area) + k * sizeof(TArea) + offsetof(TArea, chunks);
        std::uint16_t held = 1;
        std::memcpy(&held, chunks, sizeof held);
        ASSERT_EQ(held, 0) << "everything in the block alone";
        std::memset(chunks, 0xA5, sizeof held);
    }
    Restart();
    CRecentSnapshots store(true);
    for (std::uint16_t n = 0; n < 4; ++n) EXPECT_EQ(Kept(store, n), setups[n]) << n;
    PutUnlike(store, 10, random, setups, all);
    for (std::uint16_t n = 0; n < 10; ++n) EXPECT_EQ(Kept(store, n), setups[n]) << n;
}

// Damaged bytes anywhere in the store's block and its chunks: a snapshot
// found is the one that was kept. Setups of one device fill the block; setups
// that share nothing make the store run on into chunks.
TEST_F(PersistentSnapshotsTest, ADamagedImageNeverGivesADamagedSnapshot) {
    std::mt19937 random(5);
    std::vector<std::vector<std::uint8_t>> setups;
    std::vector<std::uint16_t> all;
    {
        CRecentSnapshots store(true);
        for (std::uint16_t n = 0; n < 60; ++n) {
            all.push_back(n);
            setups.push_back(n < 50 ? Snapshot(n, n) : Unlike(n, random));
            Put(store, setups.back(), all);
        }
    }
    // The block and the chunks the store took: where damage may fall.
    std::vector<std::pair<std::uint8_t*, std::uint32_t>> places{{Block(), CRecentSnapshots::kVarSize}};
    for (std::uint32_t key = CRecentSnapshots::kChunkKey; key < CRecentSnapshots::kChunkKey + 4; ++key) {
        std::uint8_t* chunk = nullptr;
        if (sram->AllocSRAMVar(key, CRecentSnapshots::kChunkSize, &chunk) == 0)
            places.emplace_back(chunk, CRecentSnapshots::kChunkSize);
    }
    ASSERT_GE(places.size(), 2u) << "the store took chunks";
    std::vector<std::size_t> offsets;
    for (const auto& [at, size] : places) offsets.push_back(static_cast<std::size_t>(at - image.data()));
    std::vector<std::uint8_t> intact(image);
    for (int round = 0; round < 200; ++round) {
        image = intact;
        for (int k = 0; k < 8; ++k) {
            const std::size_t place = random() % places.size();
            image[offsets[place] + random() % places[place].second] = static_cast<std::uint8_t>(random());
        }
        Restart();
        CRecentSnapshots store(true);
        for (std::uint16_t n = 0; n < 70; ++n) {
            const auto kept = Kept(store, n);
            if (!kept.empty()) {
                EXPECT_EQ(kept, setups.at(n)) << "round " << round << ", snapshot " << n;
            }
        }
    }
}

}  // namespace
