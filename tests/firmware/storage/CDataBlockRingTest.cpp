// A ring of blocks: the harness fixture, recovery, walking, wrapping and the
// oldest kept block.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "RingFixture.hpp"
#include "StorageTestSupport.hpp"
#include "firmware/storage/detail/BigEndian.hpp"
#include "support/StoreTrace.hpp"

namespace vt::storage {
namespace {

using test::Reader;
using test::Ring;

constexpr uint64_t kT0 = 3'900'000'000;

struct Walked {
    uint64_t time;
    uint8_t tag;
    std::vector<uint8_t> payload;
    bool operator==(const Walked&) const = default;
};

std::vector<Walked> WalkForward(CDataBlock& b) {
    std::vector<Walked> out;
    b.GoToFirstRecord();
    TRecordStep s;
    while (b.StepRecord(1, s) == 0) out.push_back({s.time, s.tag, {s.payload, s.payload + s.payloadLength}});
    return out;
}

std::vector<Walked> WalkBackward(CDataBlock& b) {
    std::vector<Walked> out;
    b.GoToEnd();
    TRecordStep s;
    while (b.StepRecord(0, s) == 0) out.push_back({s.time, s.tag, {s.payload, s.payload + s.payloadLength}});
    return std::vector<Walked>(out.rbegin(), out.rend());
}

class FixedUser : public IStorageUserSource {
public:
    bool GetCurrentUser(char16_t* userId, char16_t* userName, uint32_t& level) override {
        std::memcpy(userId, u"U7", 3 * sizeof(char16_t));
        std::memcpy(userName, u"Ann", 4 * sizeof(char16_t));
        level = 1;
        return loggedIn;
    }
    bool loggedIn = false;
};

// The harness: block 0 with a group, a fast group, an event and an analysis
// record; block 1 started by a forced group record of group 2 while a user is
// logged in; block 2 empty.
struct Harness {
    Harness() : ring(kRingAreaSize, 7) {
        ring.block->SetUserSource(&user);
        CDataBlock& b = *ring.block;

        b.BeginRecord();
        b.PutValue(0x00, 1.0f);
        b.PutMinMax(0x01, -2.0f, 4.0f);
        b.PutBit(1);
        b.SetPendingGroup(0);
        b.AddDataRecord(kT0, 0, kTagGroup + 0, 0);

        TSampleBlock samples;
        samples.count = 10;
        for (int s = 0; s < 10; ++s) {
            samples.sample[s][0] = {static_cast<float>(s), 0.0f, 0};
            samples.sample[s][1] = {s % 3 == 0 ? 1.0f : 0.0f, 0.0f, 0};
        }
        b.BeginRecord();
        b.PutFastValues(0, samples);
        b.PutFastBits(1, samples);
        b.SetPendingGroup(1);
        b.AddDataRecord(kT0 + 1, 0, kTagFastGroup + 1, 0);

        b.AddEventRecord(0, 3, kT0 + 1, nullptr, u"Hi", nullptr, nullptr);

        b.BeginRecord();
        b.PutAnalogAnalysis(5, -1.0f, kT0 + 10, 9.0f, kT0 + 20, 4.0f, 0, false, 0, 0, 0);
        b.PutDigitalAnalysis(41, 2.0, 3.0, 0);
        TAnalysisTexts texts;
        texts.text[0] = u"T";
        b.AddAnalysisRecord(kTagAnalysis + 0, kT0 + 200, 0, kT0 + 100, kT0 + 200, 9, 1, &texts);

        user.loggedIn = true;
        b.SetForceNewBlock(true);
        b.BeginRecord();
        b.PutBit(0);
        b.SetPendingGroup(2);
        b.AddDataRecord(kT0 + 300, 0, kTagGroup + 2, 0);

        b.NewBlock(1, kT0 + 301, 0);
    }
    FixedUser user;
    Ring ring;
};

TEST(StorageRing, HarnessBytesEqualTheReviewedFixture) {
    Harness h;
    const size_t used = h.ring.Offset(h.ring.block->GetWritePosition()) + kTrailerSize + kEndMarkerSize;
    test::ExpectGolden("ring_harness.hex", h.ring.area.data(), used);
}

TEST(StorageRing, RecoverFindsNewestBlockWritePositionAndOldest) {
    Harness h;
    std::vector<uint8_t> copy = h.ring.area;
    CDataBlock recovered(h.ring.config.get(), false, 0);
    recovered.SetUserSource(&h.user);
    recovered.SetArea(copy.data(), copy.data() + copy.size());
    recovered.Recover();
    const CDataBlock& original = *h.ring.block;
    auto offset = [&](const uint8_t* p, const std::vector<uint8_t>& base) { return p - base.data(); };
    EXPECT_EQ(offset(recovered.GetNewestBlock(), copy), offset(original.GetNewestBlock(), h.ring.area));
    EXPECT_EQ(offset(recovered.GetWritePosition(), copy), offset(original.GetWritePosition(), h.ring.area));
    EXPECT_EQ(recovered.GetNewestNumber(), 2);
    EXPECT_EQ(recovered.GetOldestBlock(), recovered.GetNewestBlock());
    recovered.FindOldest(0xFFFF);
    EXPECT_EQ(recovered.GetOldestBlock(), copy.data());
    recovered.FindOldest(0);  // stops behind block 0
    EXPECT_EQ(offset(recovered.GetOldestBlock(), copy), detail::LoadU16(copy.data() + kOffUsedLength));

    // Writing goes on where the original would.
    Ring& r = h.ring;
    ASSERT_EQ(recovered.AddRecord(kT0 + 400, 0, kTagGroup, copy.data(), 3, 0), 0);
    ASSERT_EQ(r.block->AddRecord(kT0 + 400, 0, kTagGroup, r.area.data(), 3, 0), 0);
    EXPECT_EQ(copy, r.area);
}

TEST(StorageRing, ReadersWalkEveryBlockBothWaysAlike) {
    Harness h;
    const uint8_t* p = h.ring.area.data();
    int blocks = 0;
    size_t records = 0;
    while (detail::LoadU16(p) == kBlockMarker) {
        Reader reader(p);
        ASSERT_TRUE(reader.located);
        const auto forward = WalkForward(*reader.block);
        EXPECT_EQ(forward, WalkBackward(*reader.block)) << "block " << blocks;
        records += forward.size();
        if (blocks == 0) {
            ASSERT_EQ(forward.size(), 4u);
            EXPECT_EQ(forward[3].time, kT0 + 200);
            EXPECT_EQ(forward[1].payload[0], 0);  // the fast record's first sample index
        }
        p += reader.block->GetUsedLength();
        ++blocks;
    }
    EXPECT_EQ(blocks, 3);
    EXPECT_EQ(records, 5u);
}

TEST(StorageRing, AnalysisRecordReadsBack) {
    Harness h;
    Reader reader(h.ring.area.data());
    reader.block->GoToEnd();
    uint64_t time = 0;
    uint8_t tag = 0;
    ASSERT_EQ(reader.block->SelectRecord(0, time, tag), 0);
    EXPECT_EQ(tag, kTagAnalysis);
    TAnalysisHead head;
    ASSERT_EQ(reader.block->ReadAnalysisHead(head), 0);
    EXPECT_EQ(head.periodStart, kT0 + 100);
    EXPECT_EQ(head.periodWord, 9u);
    std::vector<char16_t> result(CDataBlock::kResultTextUnits, u'?');
    reader.block->ReadAnalysisTexts(head.flags, result.data());
    EXPECT_EQ(std::u16string(result.data() + 60), u"T");
    EXPECT_EQ(result[81], 0);  // count 0: empty
    TAnalogAnalysis analog;
    ASSERT_TRUE(reader.block->ReadAnalogAnalysis(false, analog));
    EXPECT_EQ(analog.channel, 5);
    EXPECT_EQ(analog.maximumTime, kT0 + 20);
    TDigitalAnalysis digital;
    ASSERT_TRUE(reader.block->ReadDigitalAnalysis(digital));
    EXPECT_EQ(digital.channel, 41);
    EXPECT_EQ(digital.value2, 3.0);
    EXPECT_FALSE(reader.block->ReadDigitalAnalysis(digital));
    EXPECT_EQ(reader.block->ReadByte(), -1);
}

// Block 0 filled to exactly 4096 bytes; `remain` bytes lie between its
// trailer and the area end.
TEST(StorageRing, WrapLeavesRoomForAFullBlockAndItsEndMarker) {
    struct Case {
        size_t remain;
        bool wraps;
    } cases[] = {{4000, true}, {4104, true}, {4105, true}, {4106, false}};
    for (const auto& c : cases) {
        Ring r(4088 + c.remain);
        ASSERT_EQ(r.AddSized(kT0, 1992), 0);
        ASSERT_EQ(r.AddSized(kT0, 2047), 0);
        ASSERT_EQ(r.block->GetUsedLength(), 4096);
        ASSERT_EQ(r.AddSized(kT0 + 1, 1992), 1) << c.remain;
        ASSERT_EQ(r.AddSized(kT0 + 1, 2047), 0) << c.remain;  // the new block filled to 4096 too
        EXPECT_EQ(r.block->GetUsedLength(), 4096) << c.remain;
        if (c.wraps) {
            EXPECT_EQ(r.block->GetCurrentBlock(), r.area.data()) << c.remain;
            for (size_t i = 4098; i < r.area.size(); ++i) ASSERT_EQ(r.area[i], 0xFF) << c.remain << " at " << i;
        } else {
            EXPECT_EQ(r.Offset(r.block->GetCurrentBlock()), 4096u) << c.remain;
            EXPECT_EQ(detail::LoadU16(r.area.data() + r.area.size() - 2), kEndMarker);
        }
    }
}

TEST(StorageRing, WrapOntoAnUnsentOldestBlockGivesItUp) {
    // Nothing is handed over: the oldest kept block stays at the area start
    // until the wrap reaches it.
    Ring r;
    uint64_t t = kT0;
    while (r.block->GetCurrentBlock() != r.area.data() || r.block->GetNewestNumber() == 0) {
        r.AddSized(t++, 1000);
        ASSERT_LT(t, kT0 + 1000);
    }
    const uint8_t* oldest = r.block->GetOldestBlock();
    EXPECT_NE(oldest, r.block->GetNewestBlock());
    EXPECT_EQ(detail::LoadU16(oldest), kBlockMarker);
    EXPECT_NE(detail::LoadU16(oldest + kOffNumber), 0) << "block 0 was overwritten";
    // The kept blocks form a chain from the oldest to the newest.
    const uint8_t* p = oldest;
    for (int i = 0; i < 20 && p != r.block->GetNewestBlock(); ++i) {
        ASSERT_EQ(detail::LoadU16(p), kBlockMarker);
        p += detail::LoadU16(p + kOffUsedLength);
        if (detail::LoadU16(p) != kBlockMarker) p = r.area.data();
    }
    EXPECT_EQ(p, r.block->GetNewestBlock());
}

// Whether the kept blocks, from the oldest to the newest, are whole blocks
// that follow one another around the ring.
::testing::AssertionResult KeptChainIsWhole(const Ring& r) {
    const CDataBlock& b = *r.block;
    const uint8_t* p = b.GetOldestBlock();
    for (int i = 0; i < 1000; ++i) {
        if (detail::LoadU16(p) != kBlockMarker)
            return ::testing::AssertionFailure() << "no block marker at " << r.Offset(p) << " (step " << i << ")";
        const uint16_t len = detail::LoadU16(p + kOffUsedLength);
        if (len < kEmptyBlockLength || len > kBlockSize || detail::LoadU16(p + len - 4) != len ||
            detail::LoadU16(p + len - 2) != kTrailerMarker)
            return ::testing::AssertionFailure() << "damaged block at " << r.Offset(p);
        if (p == b.GetNewestBlock()) return ::testing::AssertionSuccess();
        p += len;
        if (p + 2 > r.area.data() + r.area.size() || detail::LoadU16(p) != kBlockMarker) p = r.area.data();
    }
    return ::testing::AssertionFailure() << "the chain does not reach the newest block";
}

// A user whose id and name take the largest user section.
class LongUser : public IStorageUserSource {
public:
    bool GetCurrentUser(char16_t* userId, char16_t* userName, uint32_t& level) override {
        std::memcpy(userId, u"ABCDEFGH", 9 * sizeof(char16_t));
        std::memcpy(userName, u"Abcdefghijklmnopqrst", 21 * sizeof(char16_t));
        level = 1;
        return loggedIn;
    }
    bool loggedIn = false;
};

TEST(StorageRing, KeptBlocksStayWholeOverManyLaps) {
    // Small and large blocks, blocks started by users, hand-overs now and then:
    // neither a new block nor its user section may overwrite a kept block.
    std::mt19937 rng(5);
    for (int round = 0; round < 6; ++round) {
        Ring r;
        LongUser user;
        r.block->SetUserSource(&user);
        uint64_t t = kT0;
        for (int i = 0; i < 3000; ++i) {
            user.loggedIn = rng() % 2 == 0;
            if (rng() % 3 == 0) r.block->SetForceNewBlock(true);
            if (rng() % 5 == 0) r.block->DropOldest();
            const size_t payload = rng() % 4 == 0 ? 200 + rng() % 1500 : 1 + rng() % 12;
            ASSERT_GE(r.AddSized(++t, payload), 0);
            ASSERT_TRUE(KeptChainIsWhole(r)) << "round " << round << ", record " << i;
        }
    }
}

// Records of time 0 (sent before a clock is known) keep their block whole:
// "empty" is judged by the used length, so a second record is appended, not
// written over the first.
TEST(StorageRing, RecordsOfTimeZeroKeepTheirBlockWhole) {
    Ring r;
    ASSERT_GE(r.AddSized(0, 10), 0);
    ASSERT_GE(r.AddSized(0, 20), 0);
    ASSERT_GE(r.AddSized(0, 30), 0);
    Reader reader(r.area.data());
    ASSERT_TRUE(reader.located);
    const std::vector<Walked> records = WalkForward(*reader.block);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].payload.size(), 10u);
    EXPECT_EQ(records[1].payload.size(), 20u);
    EXPECT_EQ(records[2].payload.size(), 30u);

    CDataBlock recovered(nullptr, false, 0);
    recovered.SetArea(r.area.data(), r.area.data() + r.area.size());
    recovered.Recover();
    EXPECT_EQ(recovered.GetNewestBlock(), r.area.data());
    EXPECT_EQ(recovered.GetUsedLength(), r.block->GetUsedLength());
}

// A record cut short by a kill (the memory is a live mapping) at each step of
// its write: the record's bytes, its trailer (without and with the end marker
// behind it), the header's length. Recover keeps the block and the blocks
// before it, with or without the new record.
TEST(StorageRing, TornRecordWritesRecoverWithoutLosingBlocks) {
    for (const int blocks : {1, 3}) {
        Ring r;
        for (int b = 0; b < blocks; ++b) {
            r.block->SetForceNewBlock(true);
            ASSERT_GE(r.AddSized(kT0 + 10 * b, 40), 0);
            ASSERT_GE(r.AddSized(kT0 + 10 * b + 1, 40), 0);
        }
        const std::vector<uint8_t> before = r.area;
        const size_t block = r.Offset(r.block->GetNewestBlock());
        const size_t writeAt = r.Offset(r.block->GetWritePosition());
        const uint16_t oldLength = r.block->GetUsedLength();
        ASSERT_GE(r.AddSized(kT0 + 10 * blocks, 300), 0);
        const std::vector<uint8_t> after = r.area;
        const uint16_t newLength = r.block->GetUsedLength();
        const size_t recordEnd = block + newLength - kTrailerSize;  // where the new trailer starts

        // The images after each step: half the record, the whole record, the
        // trailer, and the header's length.
        const auto image = [&](size_t copiedUpTo, bool length) {
            std::vector<uint8_t> cut = before;
            std::copy(after.begin() + static_cast<std::ptrdiff_t>(writeAt),
                      after.begin() + static_cast<std::ptrdiff_t>(copiedUpTo),
                      cut.begin() + static_cast<std::ptrdiff_t>(writeAt));
            std::copy(after.begin() + static_cast<std::ptrdiff_t>(block + kOffLastTime),
                      after.begin() + static_cast<std::ptrdiff_t>(block + kOffLastTime + 8),
                      cut.begin() + static_cast<std::ptrdiff_t>(block + kOffLastTime));
            if (length) detail::StoreU16(cut.data() + block + kOffUsedLength, newLength);
            return cut;
        };
        const struct {
            std::vector<uint8_t> area;
            uint16_t length;
            const char* step;
        } cases[] = {
            {image(writeAt + (recordEnd - writeAt) / 2, false), oldLength, "half the record"},
            {image(recordEnd, false), oldLength, "the record"},
            {image(recordEnd + kTrailerSize, false), newLength, "the trailer without its end marker"},
            {image(recordEnd + kTrailerSize + 2, false), newLength, "the trailer"},
            {image(recordEnd + kTrailerSize + 2, true), newLength, "the length"},
        };
        for (const auto& c : cases) {
            std::vector<uint8_t> area = c.area;
            CDataBlock recovered(nullptr, false, 0);
            recovered.SetArea(area.data(), area.data() + area.size());
            recovered.Recover();
            EXPECT_EQ(static_cast<size_t>(recovered.GetNewestBlock() - area.data()), block)
                << blocks << " blocks, cut after " << c.step;
            EXPECT_EQ(recovered.GetNewestNumber(), blocks - 1) << c.step;
            EXPECT_EQ(recovered.GetUsedLength(), c.length) << c.step;
            Reader reader(area.data() + block);
            ASSERT_TRUE(reader.located) << c.step;
            EXPECT_EQ(WalkForward(*reader.block).size(), c.length == newLength ? 3u : 2u) << c.step;
            for (size_t b = 0; b < block; ++b) ASSERT_EQ(area[b], before[b]) << "older blocks kept, " << c.step;
        }
    }
}

// The ring as a write found it, and what every start after a kill during
// the write keeps of it: its newest block, where it lay, with every record
// it held.
struct RingBefore {
    std::vector<uint16_t> numbers;  // the first start's newest block is one of these
    size_t newest = 0;
    uint16_t newestNumber = 0;
    std::vector<uint8_t> records;  // the newest block's bytes between its header and its trailer
    bool orCleared = false;        // a deletion: the cleared ring is a start too
};

RingBefore BeforeTheWrite(const Ring& r) {
    const uint8_t* newest = r.block->GetNewestBlock();
    const uint16_t used = detail::LoadU16(newest + kOffUsedLength);
    return {{r.block->GetNewestNumber()},
            r.Offset(newest),
            r.block->GetNewestNumber(),
            {newest + kHeaderSize, newest + used - kTrailerSize}};
}

// The two starts after a kill, over `area`: recovered as the memory's start
// recovers a ring, a group record at `time` written, recovered again. Neither
// start formats the ring; the first takes one of the numbers of `before` as
// its newest block (or, after a deletion, the cleared ring), keeps the newest
// block before the write with its records, and hands none of its blocks to
// files that end with its newest block; the second finds the record in its
// newest block, numbered as the first start's newest or the next, with the
// blocks back from it numbered one after the other. A kill during the first
// start's own stores is a kill too: each of its states is started the same
// way.
void ExpectTwoWholeStarts(std::vector<uint8_t> area, uint64_t time, const RingBefore& before,
                          bool startsOfTheFirstStart = true) {
    const std::vector<uint8_t> image = area;
    CConfigBlock config;
    CDataBlock first(&config, false, 0);
    first.SetArea(area.data(), area.data() + area.size());
    const bool found = first.Recover();
    const uint16_t newest = first.GetNewestNumber();
    const bool cleared = before.orCleared && newest == 0 && first.GetNewestBlock() == area.data() && first.IsEmpty();
    ASSERT_TRUE(found || cleared) << "the first start found the ring's blocks";
    if (!cleared) {
        ASSERT_NE(std::find(before.numbers.begin(), before.numbers.end(), newest), before.numbers.end())
            << "the first start's newest block " << newest;
        const uint8_t* kept = nullptr;
        first.VisitBlocksBack([&](const uint8_t* block) {
            if (detail::LoadU16(block + kOffNumber) != before.newestNumber) return true;
            kept = block;
            return false;
        });
        ASSERT_EQ(kept, area.data() + before.newest) << "the newest block before the write, where it lay";
        ASSERT_GE(detail::LoadU16(kept + kOffUsedLength), kEmptyBlockLength + before.records.size());
        ASSERT_TRUE(std::equal(before.records.begin(), before.records.end(), kept + kHeaderSize))
            << "with every record it held";
    }
    first.FindOldest(newest);
    ASSERT_EQ(first.GetOldestBlock(), first.GetNewestBlock())
        << "files that end with the newest block are handed none of the ring's blocks again";
    if (startsOfTheFirstStart && area != image) {
        std::vector<uint8_t> again = image;
        CDataBlock repeated(&config, false, 0);
        repeated.SetArea(again.data(), again.data() + again.size());
        const vt::test::StoreTrace firstStart = vt::test::StoreTrace::Capture(
            again.data(), again.size(), [&] { repeated.Recover(); }, 1u << 10);
        ASSERT_TRUE(firstStart.Complete());
        std::vector<uint8_t> killed(area.size());
        for (size_t k = 0; k < firstStart.Count(); ++k) {
            SCOPED_TRACE("and a kill after the first start's store " + std::to_string(k));
            killed = firstStart.Before();
            firstStart.Apply(killed.data(), 0, k);
            ExpectTwoWholeStarts(killed, time, before, false);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }

    first.BeginRecord();
    first.PutValue(0, 1.0f);
    first.SetPendingGroup(0);
    ASSERT_GE(first.AddDataRecord(time, 0, kTagGroup, 0), 0);

    CDataBlock second(&config, false, 0);
    second.SetArea(area.data(), area.data() + area.size());
    ASSERT_TRUE(second.Recover()) << "the second start found the ring's blocks";
    EXPECT_TRUE(second.GetNewestNumber() == newest || second.GetNewestNumber() == uint16_t(newest + 1))
        << "the second start's newest block " << second.GetNewestNumber() << " after " << newest;
    EXPECT_EQ(second.GetLastTime(), time) << "the record written after the first start";
    std::vector<uint16_t> back;  // the newest blocks, where a kill's writes lie
    second.VisitBlocksBack([&](const uint8_t* block) {
        back.push_back(detail::LoadU16(block + kOffNumber));
        return back.size() < 8;
    });
    ASSERT_FALSE(back.empty());
    for (size_t i = 1; i < back.size(); ++i)
        ASSERT_EQ(back[i], uint16_t(back[i - 1] - 1)) << "the blocks back from the newest, " << i;
}

// A kill at any store of the ring's writes over the laps after its first,
// where every write lands on the lap before's blocks, and the wraps that end
// them: every state starts twice whole, the second time after a record
// written by the first start.
// - Three short records a block, each value different; a new block after
//   every third, the empty block at the area start started again; every
//   write of the second lap traced.
// - A steady recording, one group record a second into blocks filled to
//   their end, as the memory's ring has them: each lap lays its blocks where
//   the lap before laid them, with the same records when the value stays
//   the same (only the headers differ), so the trailer of the lap before's
//   block lies where the new block's last record ends. Traced over the
//   second lap: the records that take a block's length over a multiple
//   of 256 (the length's high byte changes) and a block's last records, the
//   one that starts the next block among them.
TEST(StorageRing, EveryKilledWriteStartsWholeAndStaysWholeForTheNextStart) {
    const struct {
        const char* name;
        size_t areaSize;
        bool threeToABlock;
        bool steadyValue;
        size_t laps;  // the first untraced
    } cases[] = {
        {"three short records a block", 16 * 1024, true, false, 2},
        {"blocks filled to their end, the same value every second", 16 * 1024, false, true, 2},
        {"blocks filled to their end, a value that changes every second", 16 * 1024, false, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ring r(c.areaSize);
        uint64_t t = kT0;
        size_t laps = 0;
        size_t growth = 0;  // the bytes a record adds to its block
        for (int n = 0; laps < c.laps; ++n, ++t) {
            SCOPED_TRACE("write " + std::to_string(n));
            const uint16_t numberBefore = r.block->GetNewestNumber();
            const uint8_t* newestBefore = r.block->GetNewestBlock();
            const size_t usedBefore = r.block->GetUsedLength();
            const auto write = [&] {
                if (c.threeToABlock && n % 3 == 2) {
                    r.block->NewBlock(1, t, 0);
                    if (r.block->GetNewestBlock() == r.area.data()) r.block->NewBlock(1, t, 0);
                } else {
                    r.AddGroup(t, 0, 0, c.steadyValue ? 1.0f : static_cast<float>(n));
                }
            };
            const bool traced = laps > 0 && (c.threeToABlock || (usedBefore + growth) / 256 != usedBefore / 256 ||
                                             usedBefore + 3 * growth > kBlockSize);
            if (!traced) {
                write();
                if (r.block->GetNewestBlock() == newestBefore)
                    growth = std::max(growth, r.block->GetUsedLength() - usedBefore);
                if (r.block->GetNewestBlock() < newestBefore) ++laps;
                continue;
            }
            RingBefore before = BeforeTheWrite(r);
            const vt::test::StoreTrace trace =
                vt::test::StoreTrace::Capture(r.area.data(), r.area.size(), write, 1u << 16);
            ASSERT_TRUE(trace.Complete());
            if (r.block->GetNewestBlock() < newestBefore) ++laps;
            before.numbers.push_back(r.block->GetNewestNumber());
            ASSERT_EQ(before.numbers.front(), numberBefore);
            std::vector<uint8_t> state = trace.Before();
            for (size_t k = 0; k <= trace.Count(); ++k) {
                if (k > 0) trace.Apply(state.data(), k - 1, k);
                SCOPED_TRACE("kill after store " + std::to_string(k) + " of " + std::to_string(trace.Count()));
                ExpectTwoWholeStarts(state, t + 1000, before);
                if (HasFailure()) return;
            }
        }
    }
}

// The deletion of a ring (the area formatted) that has wrapped and holds
// blocks of its new lap in front of the lap before's, whose last block the
// 0xFF fill follows: a kill at any store of it leaves the ring as it was or
// the cleared ring. A first start that finds no block formats the ring, the
// deletion's own stores over again: its states are not started once more.
TEST(StorageRing, AKilledDeletionLeavesTheRingAsItWasOrCleared) {
    Ring r(16 * 1024);
    uint64_t t = kT0;
    uint16_t firstOfTheNewLap = 0;
    for (int n = 0; firstOfTheNewLap == 0 || r.block->GetNewestNumber() < firstOfTheNewLap + 3; ++n, ++t) {
        if (n % 3 == 2) {
            r.block->NewBlock(1, t, 0);
            if (firstOfTheNewLap == 0 && r.block->GetNewestBlock() == r.area.data())
                firstOfTheNewLap = r.block->GetNewestNumber();
        } else {
            r.AddGroup(t, 0, 0, static_cast<float>(n));
        }
    }
    ASSERT_EQ(r.area.back(), 0xFF) << "the lap before's last block is followed by the fill";
    RingBefore before = BeforeTheWrite(r);
    before.orCleared = true;
    const vt::test::StoreTrace trace = vt::test::StoreTrace::Capture(
        r.area.data(), r.area.size(), [&] { r.block->NewBlock(0, 0, 0); }, 1u << 16);
    ASSERT_TRUE(trace.Complete());
    std::vector<uint8_t> state = trace.Before();
    for (size_t k = 0; k <= trace.Count(); ++k) {
        if (k > 0) trace.Apply(state.data(), k - 1, k);
        SCOPED_TRACE("kill after store " + std::to_string(k) + " of " + std::to_string(trace.Count()));
        ExpectTwoWholeStarts(state, t + 1000, before, false);
        if (HasFailure()) return;
    }
}

TEST(StorageRing, RecoveryKeepsTheValidPrefix) {
    Ring r;
    for (int i = 0; i < 4; ++i) {
        r.block->SetForceNewBlock(true);
        r.AddSized(kT0 + i, 100);
    }
    std::vector<size_t> starts;
    for (size_t at = 0; detail::LoadU16(r.area.data() + at) == kBlockMarker;
         at += detail::LoadU16(r.area.data() + at + kOffUsedLength)) {
        starts.push_back(at);
    }
    ASSERT_EQ(starts.size(), 4u);

    std::vector<uint8_t> third = r.area;
    third[starts[2] + kOffUsedLength + 1] ^= 0x10;  // its length no longer agrees with its trailer
    CDataBlock a(nullptr, false, 0);
    a.SetArea(third.data(), third.data() + third.size());
    a.Recover();
    EXPECT_EQ(a.GetNewestBlock(), third.data() + starts[1]);
    EXPECT_EQ(a.GetNewestNumber(), 1);

    std::vector<uint8_t> first = r.area;
    first[0] = 0x00;
    CDataBlock b(nullptr, false, 0);
    b.SetArea(first.data(), first.data() + first.size());
    b.Recover();
    EXPECT_EQ(b.GetNewestNumber(), 0);
    EXPECT_EQ(b.GetUsedLength(), 41);
    EXPECT_EQ(first[starts[1]], 0x00) << "a formatted ring is cleared";
}

TEST(StorageRing, RandomRecordStreamReadsBackInBothDirections) {
    std::mt19937 rng(17);
    for (int round = 0; round < 20; ++round) {
        Ring r;
        std::vector<Walked> written;
        uint64_t t = kT0 + rng() % 1000;
        uint8_t status = 0;
        for (int i = 0; i < 40; ++i) {
            t += rng() % 3 == 0 ? rng() % 40000 : rng() % 3;
            if (rng() % 8 == 0) status ^= 1;
            const uint8_t tag = static_cast<uint8_t>(rng() % 2 ? kTagGroup + rng() % 10 : kTagFastGroup + rng() % 10);
            std::vector<uint8_t> payload(1 + rng() % (rng() % 4 == 0 ? 600 : 60));
            for (auto& byte : payload) byte = static_cast<uint8_t>(rng());
            ASSERT_GE(r.block->AddRecord(t, status, tag, payload.data(), payload.size(), 0x33), 0);
            if (HasExtraByte(tag)) payload.insert(payload.begin(), 0x33);
            written.push_back({t, tag, payload});
        }
        // The stream stays well inside one lap of the ring: walk its blocks in order.
        std::vector<Walked> forward, backward;
        for (const uint8_t* p = r.area.data(); detail::LoadU16(p) == kBlockMarker;
             p += detail::LoadU16(p + kOffUsedLength)) {
            Reader reader(p);
            ASSERT_TRUE(reader.located);
            const auto f = WalkForward(*reader.block);
            const auto b = WalkBackward(*reader.block);
            forward.insert(forward.end(), f.begin(), f.end());
            backward.insert(backward.end(), b.begin(), b.end());
        }
        EXPECT_EQ(forward, written) << "round " << round;
        EXPECT_EQ(backward, written) << "round " << round;
    }
}

}  // namespace
}  // namespace vt::storage
