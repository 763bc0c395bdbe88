// The store of the snapshots that waiting blocks carry: hundreds of setups
// of one device kept at once, only the needed ones moved on when it is full,
// the ones kept longest given up when even those do not fit, a restart over
// the same memory, the earlier layout of eight whole snapshots taken over,
// and damaged memory images that never give a wrong snapshot.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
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

TEST(RecentSnapshots, TheOnesKeptLongestGiveWayWhenTheNeededOnesDoNotFit) {
    CRecentSnapshots store(false);
    std::mt19937 random(11);
    std::vector<std::vector<std::uint8_t>> setups;
    std::vector<std::uint16_t> all;
    for (std::uint16_t n = 0; n < 6; ++n) {
        all.push_back(n);
        setups.push_back(Unlike(n, random));
        Put(store, setups.back(), all);
    }
    // The newest is the base of the area in use; three more fit beside it.
    for (std::uint16_t n = 0; n < 2; ++n) EXPECT_TRUE(Kept(store, n).empty()) << n;
    for (std::uint16_t n = 2; n < 6; ++n) EXPECT_EQ(Kept(store, n), setups[n]) << n;
}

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
    std::vector<std::uint8_t> image = std::vector<std::uint8_t>(2 * 1024 * 1024, 0);
    std::unique_ptr<CSRAMMgr> sram;
};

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

// Eight slots of number, length and the whole snapshot behind the index of
// the next slot: what an earlier program kept.
TEST_F(PersistentSnapshotsTest, TheEarlierLayoutIsTakenOver) {
    std::uint8_t* block = Block();
    ASSERT_NE(block, nullptr);
    std::memset(block, 0, CRecentSnapshots::kVarSize);
    const std::uint32_t next = 3;
    std::memcpy(block, &next, sizeof next);
    std::vector<std::vector<std::uint8_t>> setups;
    for (std::uint16_t slot = 0; slot < 8; ++slot) {
        setups.push_back(Snapshot(static_cast<std::uint16_t>(20 + slot), slot, 11263 - slot));
        std::uint8_t* at = block + 4 + slot * (4 + CRecentSnapshots::kSnapshotCapacity);
        const std::uint16_t head[2] = {static_cast<std::uint16_t>(20 + slot),
                                       static_cast<std::uint16_t>(setups.back().size())};
        std::memcpy(at, head, sizeof head);
        std::memcpy(at + 4, setups.back().data(), setups.back().size());
    }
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

// Damaged bytes anywhere in the store's block: a snapshot found is the one
// that was kept.
TEST_F(PersistentSnapshotsTest, ADamagedImageNeverGivesADamagedSnapshot) {
    std::mt19937 random(5);
    std::vector<std::vector<std::uint8_t>> setups;
    {
        CRecentSnapshots store(true);
        for (std::uint16_t n = 0; n < 50; ++n) {
            setups.push_back(Snapshot(n, n));
            Put(store, setups.back());
        }
    }
    std::vector<std::uint8_t> intact(image);
    for (int round = 0; round < 200; ++round) {
        image = intact;
        std::uint8_t* block = Block();
        for (int k = 0; k < 8; ++k) block[random() % CRecentSnapshots::kVarSize] = static_cast<std::uint8_t>(random());
        Restart();
        CRecentSnapshots store(true);
        for (std::uint16_t n = 0; n < 60; ++n) {
            const auto kept = Kept(store, n);
            if (!kept.empty()) {
                EXPECT_EQ(kept, setups.at(n)) << "round " << round << ", snapshot " << n;
            }
        }
    }
}

}  // namespace
