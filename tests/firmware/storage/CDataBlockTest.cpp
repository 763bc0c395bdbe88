// Records and blocks: exact bytes, new-block rules, events, user section,
// shutdown and bad payloads.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "RingFixture.hpp"
#include "StorageTestSupport.hpp"
#include "firmware/storage/detail/BigEndian.hpp"

namespace vt::storage {
namespace {

using test::ParseHex;
using test::Reader;
using test::Ring;

constexpr uint64_t kT0 = 3'900'000'000;  // e8 75 47 00

std::vector<uint8_t> Bytes(const Ring& r, size_t from, size_t n) {
    return std::vector<uint8_t>(r.area.begin() + from, r.area.begin() + from + n);
}

TEST(StorageDataBlock, FormattedRingHoldsOneEmptyBlock) {
    Ring r;
    // The block takes 41 bytes (0x29), a 33-byte header and an 8-byte trailer, and that length
    // stands in both. The 43 bytes compared here include fe 05, which lies directly behind the
    // block and is not part of its length.
    EXPECT_EQ(Bytes(r, 0, 43), ParseHex("fe 04 00 00 00 29 00 00"
                                        "00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00"
                                        "00 00 00 00 00 00 00 00  00"
                                        "76 82 ff ff 00 29 fe 09  fe 05"));
    EXPECT_EQ(r.block->GetUsedLength(), 41);
    EXPECT_EQ(r.Offset(r.block->GetWritePosition()), 33u);
}

TEST(StorageDataBlock, OneGroupRecordFixture) {
    Ring r;
    ASSERT_EQ(r.AddGroup(kT0, 0, 0, 1.0f), 0);
    // The record is 07 00 40 00 3f 80 00 00 07. Its length 7 covers one delta byte, the tag 0x40
    // and five payload bytes, and is repeated behind them. With both length bytes the record takes
    // 9, so the used length goes from 41 to 50 (0x32).
    EXPECT_EQ(Bytes(r, 0, 52), ParseHex("fe 04 00 00 00 32 00 00 | 00 00 00 00 e8 75 47 00"
                                        "00 00 00 00 e8 75 47 00 | 00 00 00 01 00 00 00 00 | 00"
                                        "07 00 40 00 3f 80 00 00 07"
                                        "da fd b0 fd 00 32 fe 09 fe 05"));
}

TEST(StorageDataBlock, LengthFieldFormsAtTheirBoundary) {
    // L = delta + tag + payload: a payload of 253 gives L = 255, 254 gives 256.
    Ring r;
    ASSERT_EQ(r.AddSized(kT0, 253), 0);
    EXPECT_EQ(r.area[33], 0xFF);
    // The closing copy of the length follows the 255 counted bytes, at 289. The whole record takes
    // 257 bytes, so the next one starts at 290.
    EXPECT_EQ(r.area[33 + 1 + 255], 0xFF);
    ASSERT_EQ(r.AddSized(kT0, 254), 0);
    const size_t second = 33 + 257;
    // A zero byte marks the three-byte form. It is the first byte of the front field and the last
    // of the back field, so a reader meets it first from either direction.
    EXPECT_EQ(Bytes(r, second, 3), ParseHex("00 01 00"));
    EXPECT_EQ(Bytes(r, second + 3 + 256, 3), ParseHex("01 00 00"));
}

TEST(StorageDataBlock, RecordFillsABlockToExactly4096Bytes) {
    Ring r;
    // R is the payload plus 8: one delta byte, the tag and two length fields of three bytes, since
    // L is above 255.
    ASSERT_EQ(r.AddSized(kT0, 1992), 0);  // R = 2000
    ASSERT_EQ(r.AddSized(kT0, 2047), 0);  // R = 2055: 41 + 2000 + 2055 = 4096
    EXPECT_EQ(r.block->GetUsedLength(), 4096);
    // The write position stays in front of the 8-byte trailer even in a full block: 4096 - 8 =
    // 4088.
    EXPECT_EQ(r.Offset(r.block->GetWritePosition()), 4088u);
    EXPECT_EQ(Bytes(r, 4092, 6), ParseHex("10 00 fe 09 fe 05"));

    Ring over;
    ASSERT_EQ(over.AddSized(kT0, 1992), 0);
    ASSERT_EQ(over.AddSized(kT0, 2048), 1);  // one byte over: the next block takes it
    EXPECT_EQ(over.block->GetBlockNumber(), 1);
    // Blocks are packed without padding: block 1 starts right behind the 2041 bytes used by block
    // 0, not at a multiple of 4096.
    EXPECT_EQ(over.Offset(over.block->GetCurrentBlock()), 41u + 2000);
}

// Each case adds a second record to a fresh ring that holds one at kT0. A result of 1 means the
// record opened a new block, 0 that it joined the current one.
TEST(StorageDataBlock, NewBlockRules) {
    struct Case {
        const char* what;
        // Seconds from the first record to the second. The largest step that stays in the block is
        // 366 * 86,400 = 31,622,400.
        int64_t step;
        uint8_t status;
        bool force;
        int8_t expected;
    } cases[] = {
        {"same block", 5, 0, false, 0},
        {"negative delta", -1, 0, false, 1},
        {"366 days stays", 31'622'400, 0, false, 0},
        {"one second more", 31'622'401, 0, false, 1},
        {"flag change", 5, 1, false, 1},
        {"forced", 5, 0, true, 1},
    };
    for (const auto& c : cases) {
        Ring r;
        ASSERT_EQ(r.AddGroup(kT0, 0, 0, 1.0f), 0);
        r.block->SetForceNewBlock(c.force);
        // The cast relies on unsigned wrap-around: -1 becomes 2^64 - 1, and the sum comes out as
        // kT0 - 1.
        const uint64_t t = kT0 + static_cast<uint64_t>(c.step);
        EXPECT_EQ(r.AddGroup(t, c.status, 0, 2.0f), c.expected) << c.what;
        // The request is used up by the next record, so it forces one block and not every block
        // after it.
        EXPECT_FALSE(r.block->GetForceNewBlock()) << c.what;
        EXPECT_EQ(r.block->GetBlockNumber(), c.expected == 1 ? 1 : 0) << c.what;
        if (c.expected == 1) {
            // The first record of a block has delta 0 and carries the start time.
            Reader reader(r.block->GetCurrentBlock());
            reader.block->GoToFirstRecord();
            TRecordStep step;
            ASSERT_EQ(reader.block->StepRecord(1, step), 0) << c.what;
            EXPECT_EQ(step.time, t) << c.what;
            EXPECT_EQ(reader.block->GetStartTime(), t) << c.what;
            EXPECT_EQ(reader.block->GetFlags() & 1, c.status) << c.what;
            EXPECT_EQ(r.block->GetCurrentBlock()[kHeaderSize + 1], 0) << c.what;  // delta byte
        }
    }
}

TEST(StorageDataBlock, EventSequenceCountsPerSecond) {
    Ring r;
    const uint64_t times[] = {kT0, kT0, kT0, kT0 + 1};
    for (uint64_t t : times) ASSERT_GE(r.block->AddEventRecord(0, 3, t, nullptr, u"Setup", nullptr, nullptr), 0);
    Reader reader(r.block->GetCurrentBlock());
    reader.block->GoToFirstRecord();
    const uint8_t expected[] = {0, 1, 2, 0};
    // Events of the same second are told apart by their sequence: the three at kT0 get 0, 1 and 2,
    // and kT0 + 1 starts again at 0. ReadEvent(1) also moves past the event it returns, so the
    // loop needs no separate step.
    for (uint8_t sequence : expected) {
        TStoredEvent event;
        ASSERT_EQ(reader.block->ReadEvent(1, event), 0);
        EXPECT_EQ(event.sequence, sequence);
        EXPECT_EQ(event.eventType, 3);
        EXPECT_EQ(std::u16string(event.eventText), u"Setup");
    }
    TStoredEvent none;
    EXPECT_EQ(reader.block->ReadEvent(1, none), -1);
}

TEST(StorageDataBlock, EventRecordCarriesItsOptionalParts) {
    Ring r;
    ASSERT_EQ(r.block->AddEventRecord(1, 7, kT0, u"A", nullptr, "id", "Name"), 1);  // flag 1: new block
    // flags 0x0D, time, sequence, type, user id, user name, text A, empty event text.
    const std::vector<uint8_t> payload =
        ParseHex("0d 00 00 00 00 e8 75 47 00 00 07 02 69 64 04 4e 61 6d 65 01 00 41 00");
    const uint8_t* record = r.block->GetCurrentBlock() + kHeaderSize;
    // The 23 payload bytes plus delta and tag give 25, which still fits the one-byte length. That
    // is why the tag is at index 2 and the payload starts at 3.
    EXPECT_EQ(record[0], payload.size() + 2);
    EXPECT_EQ(record[2], kTagEvent);
    EXPECT_EQ(std::vector<uint8_t>(record + 3, record + 3 + payload.size()), payload);

    // A user id without a name is not stored.
    Ring noName;
    ASSERT_GE(noName.block->AddEventRecord(0, 7, kT0, nullptr, u"x", "id", ""), 0);
    EXPECT_EQ(noName.block->GetCurrentBlock()[kHeaderSize + 3] & kEventFlagUser, 0);

    Reader reader(r.block->GetCurrentBlock());
    // ReadEvent(0) reads the record that lies before the position, so the reader has to stand at
    // the end first.
    reader.block->GoToEnd();
    TStoredEvent event;
    ASSERT_EQ(reader.block->ReadEvent(0, event), 0);
    EXPECT_EQ(event.eventTime, kT0);
    EXPECT_EQ(std::string(event.userId), "id");
    EXPECT_EQ(std::string(event.userName), "Name");
    EXPECT_EQ(std::u16string(event.textA), u"A");
    EXPECT_EQ(event.eventText[0], 0);
}

// Fills both buffers, terminators included, whatever loggedIn says. Only the return value tells
// the caller whether a user is there.
class FixedUser : public IStorageUserSource {
public:
    bool GetCurrentUser(char16_t* userId, char16_t* userName, uint32_t& level) override {
        std::memcpy(userId, u"AB", 3 * sizeof(char16_t));
        std::memcpy(userName, u"Zo\u0141", 4 * sizeof(char16_t));  // stored as its low byte 0x41
        level = 2;
        return loggedIn;
    }
    bool loggedIn = true;
};

TEST(StorageDataBlock, BlockStartedWithAUserLoggedInCarriesTheUserSection) {
    Ring r;
    FixedUser user;
    r.block->SetUserSource(&user);
    // The ring already held its empty block when the user source was set. The result 0 shows that
    // the section still goes into that block, ahead of its first record.
    ASSERT_EQ(r.AddGroup(kT0, 0, 0, 1.0f), 0);
    const uint8_t* b = r.block->GetCurrentBlock();
    EXPECT_EQ(b[kOffFlags], kFlagUserSection);
    // Each part is a count followed by one byte per character, without a terminator.
    EXPECT_EQ(std::vector<uint8_t>(b + 33, b + 33 + 7), ParseHex("02 41 42 03 5a 6f 41"));
    EXPECT_EQ(r.block->GetUsedLength(), 41 + 7 + 9);

    Reader reader(b);
    char16_t id[9], name[21];
    reader.block->ReadUserSection(id, name);
    EXPECT_EQ(std::u16string(id), u"AB");
    EXPECT_EQ(std::u16string(name), u"ZoA");
    // This has to skip the user section; otherwise its first byte, 02, would be taken for a record
    // length.
    reader.block->GoToFirstRecord();
    TRecordStep step;
    ASSERT_EQ(reader.block->StepRecord(1, step), 0);
    EXPECT_EQ(step.tag, kTagGroup);

    user.loggedIn = false;
    // The section is written at the start of a block, so a new block is forced to show that its
    // flags stay 0 without a user.
    r.block->SetForceNewBlock(true);
    ASSERT_EQ(r.AddGroup(kT0 + 1, 0, 0, 1.0f), 1);
    EXPECT_EQ(r.block->GetFlags(), 0);
}

// An id holds 1 to 8 characters and a name 1 to 20. A count outside its range empties only its own
// part: the nine bytes of the too long id are still skipped, so the name N behind them is found.
TEST(StorageDataBlock, UserSectionCountsOutsideTheirRangesReadAsEmpty) {
    struct Case {
        const char* section;
        const char16_t* id;
        const char16_t* name;
    } cases[] = {
        {"00 01 4e", u"", u"N"},
        {"09 31 32 33 34 35 36 37 38 39 01 4e", u"", u"N"},
        {"08 31 32 33 34 35 36 37 38 00", u"12345678", u""},
        {"01 41 15 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41", u"A", u""},
    };
    for (const auto& c : cases) {
        Ring r;
        FixedUser user;
        r.block->SetUserSource(&user);
        ASSERT_EQ(r.AddGroup(kT0, 0, 0, 1.0f), 0);
        // Rebuild the block image with the case's section in front of no records.
        const std::vector<uint8_t> section = ParseHex(c.section);
        std::vector<uint8_t> image(kBlockSize, 0);
        // The copied header comes from a block written with a user logged in, so its flags already
        // announce a section.
        std::memcpy(image.data(), r.block->GetCurrentBlock(), kHeaderSize);
        std::memcpy(image.data() + 33, section.data(), section.size());
        const uint16_t used = static_cast<uint16_t>(41 + section.size());
        detail::StoreU16(image.data() + kOffUsedLength, used);
        // The trailer must repeat the header's used length. For the three-byte section that is 44,
        // stored again at offset 40 with the marker at 42.
        detail::StoreU16(image.data() + used - 4, used);
        detail::StoreU16(image.data() + used - 2, kTrailerMarker);
        Reader reader(image.data());
        ASSERT_TRUE(reader.located) << c.section;
        char16_t id[9], name[21];
        reader.block->ReadUserSection(id, name);
        EXPECT_EQ(std::u16string(id), c.id) << c.section;
        EXPECT_EQ(std::u16string(name), c.name) << c.section;
    }
}

TEST(StorageDataBlock, AfterShutdownBeganWritersStoreNothingAndReturnAtOnce) {
    // The system's flag word, as the main control manager registers it.
    uint32_t flagWord = 0;
    RegisterFlagWord(&flagWord);
    Ring r;
    ASSERT_EQ(r.AddGroup(kT0, 0, 0, 1.0f), 0);
    const std::vector<uint8_t> before = r.area;
    const uint32_t shutdownBit = 0x80000000u;
    OrFlagWord(&shutdownBit);
    EXPECT_EQ(r.AddGroup(kT0 + 1, 0, 0, 2.0f), -1);
    EXPECT_EQ(r.block->AddEventRecord(0, 3, kT0 + 1, nullptr, u"x", nullptr, nullptr), -1);
    EXPECT_EQ(r.area, before);
    // The registered pointer refers to a local variable, so it has to be withdrawn before the test
    // returns. Without a flag word the writers store again, and the record refused above is
    // accepted.
    RegisterFlagWord(nullptr);
    EXPECT_EQ(r.AddGroup(kT0 + 1, 0, 0, 2.0f), 0);
}

TEST(StorageDataBlock, MissingOrEmptyPayloadStoresNothing) {
    Ring r, reference;
    ASSERT_EQ(r.AddGroup(kT0, 0, 0, 1.0f), 0);
    ASSERT_EQ(reference.AddGroup(kT0, 0, 0, 1.0f), 0);
    const std::vector<uint8_t> before = r.area;
    const uint8_t byte = 1;
    // The refused calls use an earlier time and another status, both of which would open a new
    // block, so a check of the payload that came too late would show in the area.
    EXPECT_EQ(r.block->AddRecord(kT0 - 100, 1, kTagGroup, nullptr, 5, 0), -1);
    EXPECT_EQ(r.block->AddRecord(kT0 - 100, 1, kTagGroup, &byte, 0, 0), -1);
    r.block->BeginRecord();
    // BeginRecord was followed by no data, so the collected record is empty.
    EXPECT_EQ(r.block->AddDataRecord(kT0 - 100, 1, kTagGroup, 0), -1);
    EXPECT_EQ(r.block->AddAnalysisRecord(kTagAnalysis, kT0, 0, 1, 2, 3, 0, nullptr), -1);
    EXPECT_EQ(r.area, before);
    // Nothing of the refused records is remembered: the next delta is as before.
    ASSERT_EQ(r.AddGroup(kT0 + 3, 0, 0, 1.0f), 0);
    ASSERT_EQ(reference.AddGroup(kT0 + 3, 0, 0, 1.0f), 0);
    // The reference ring saw only the accepted records. Had the time kT0 - 100 been remembered,
    // the delta here would be 103 instead of 3 and the areas would differ.
    EXPECT_EQ(r.area, reference.area);
}

TEST(StorageDataBlock, RecordLargerThanAnEmptyBlockIsRefused) {
    Ring r;
    const std::vector<uint8_t> before = r.area;
    // The record would need 4050 + 8 bytes, and with the 41 of an empty block that makes 4099,
    // above 4096. It is refused before a new block is begun, so the area stays as it was.
    EXPECT_EQ(r.AddSized(kT0, 4050), -1);
    EXPECT_EQ(r.area, before);
}

}  // namespace
}  // namespace vt::storage
