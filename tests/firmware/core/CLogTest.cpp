/*
 * Checks the ring log both through its reader calls and through the raw bytes of the memory image
 * beneath it. The fixture keeps one byte vector alive while the store and the log on it are
 * rebuilt, so a restart is simply a second pair of objects on the same bytes. Tests change those
 * bytes between or during such starts to see whether the log keeps, rebases or clears its ring.
 * The last tests take away room, store and heap in turn, the heap through a replaced allocation
 * function.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "firmware/core/CBootLog.hpp"
#include "firmware/core/CErrorLog.hpp"
#include "firmware/core/CLog.hpp"
#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/DateTime.hpp"
#include "firmware/core/MemoryImage.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/core/SRAMField.hpp"
#include "support/FakeClock.hpp"

using SRAMField::LoadU32;
using SRAMField::StoreU32;

// The firmware's counted heap blocks come from the nothrow array allocation:
// a test can make the one of a given size fail, as on an exhausted heap.
namespace {
// Zero means that no allocation is made to fail.
std::atomic<std::size_t> failingHeapBlockSize{0};
}  // namespace

// This replaces the global operator for the whole test program, so sizes other than the armed one
// must still be served. Memory comes from the ordinary array new, which keeps it matched with the
// ordinary array delete.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (size != 0 && size == failingHeapBlockSize.load()) return nullptr;
    // The function is noexcept, so a bad_alloc that got out would end the program instead of
    // giving null.
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

namespace {

// Fixture for a boot log on a 64 KiB image that starts as zeros. The members are destroyed in
// reverse order: the log before the store it points to, and the store before the bytes.
class LogTest : public ::testing::Test {
protected:
    LogTest() : bytes(64 * 1024, 0) {}

    // A (re)start: a new store on the same bytes and the boot log in it.
    CLog& Start() {
        // The old log goes before its store, and both go before the new store opens the same
        // bytes, so two generations never work on the image together.
        log.reset();
        store.reset();
        store = std::make_unique<CSRAMMgr>(ImageOf(bytes));
        log = std::make_unique<CLog>(0, store.get());
        return *log;
    }
    // Reads from the oldest entry to the newest and returns an empty vector when the log has none.
    // Cursor 1 is the default, so a test can follow cursor 0 by hand without disturbance.
    std::vector<std::string> Lines(std::uint32_t cursor = 1) {
        std::vector<std::string> lines;
        char line[ILog::kLineCapacity];
        std::uint8_t more = 0;
        if (!log->ReadFirstLine(cursor, line, &more)) return lines;
        lines.push_back(line);
        while (more && log->ReadNextLine(cursor, line, &more)) lines.push_back(line);
        return lines;
    }
    // Points at the log's data only while the log owns the first block of the image; a test that
    // allocates something in front of it cannot use this.
    std::uint8_t* Block() { return bytes.data() + kBlockData; }
    // On a new log the text's decimal index equals the entry's number, which is printed in hex:
    // entry 99 is numbered 0063.
    void WriteNumbered(int count) {
        for (int i = 0; i < count; ++i) log->Write(("entry " + std::to_string(i)).c_str());
    }

    static constexpr std::uint32_t kBlockData = 436 + 12;  // the first owner's block
    std::vector<std::uint8_t> bytes;
    std::unique_ptr<CSRAMMgr> store;
    std::unique_ptr<CLog> log;
};

TEST(LogImage, FirstStartLaysOutTheBlocksOfTheFirmwareCore) {
    std::vector<std::uint8_t> bytes(0x200000, 0);
    CSRAMMgr store(ImageOf(bytes));
    std::uint8_t* data = nullptr;
    // The answer 1 stands for a newly made block. The order of the four owners matters, because
    // blocks are laid out in the order they are asked for.
    ASSERT_EQ(store.AllocSRAMVar(0x00310000, 68, &data), 1);  // the main control manager's block
    CBootLog bootLog(&store);
    CErrorLog errorLog(&store);
    ASSERT_EQ(store.AllocSRAMVar(0x00050000, 168, &data), 1);  // the clock's block

    struct Block {
        std::uint32_t offset;
        std::vector<std::uint8_t> header;
    };
    // A block takes 12 header bytes plus its data: 436 + 12 + 68 = 516 is where the boot log's
    // header begins, and its data follows at 528.
    const Block blocks[] = {
        {436, {0x44, 0x49, 0x4C, 0x43, 0x00, 0x00, 0x31, 0x00, 0x44, 0x00, 0x00, 0x00}},
        {516, {0x44, 0x49, 0x4C, 0x43, 0x00, 0x00, 0x24, 0x00, 0x20, 0x19, 0x00, 0x00}},
        {6960, {0x44, 0x49, 0x4C, 0x43, 0x01, 0x00, 0x24, 0x00, 0x20, 0x19, 0x00, 0x00}},
        {13404, {0x44, 0x49, 0x4C, 0x43, 0x00, 0x00, 0x05, 0x00, 0xA8, 0x00, 0x00, 0x00}},
    };
    for (const Block& b : blocks)
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + b.offset, bytes.begin() + b.offset + 12), b.header)
            << "block at " << b.offset;
    // An empty log: positions are offsets into the image.
    const std::uint8_t* boot = &bytes[516 + 12];
    // Zero stands for no oldest entry, which is how an empty ring is told from one whose oldest
    // entry lies in the first slot.
    EXPECT_EQ(LoadU32(boot + CLog::kOldestOffset), 0u);
    EXPECT_EQ(LoadU32(boot + CLog::kNewestOffset), 528u + 8u);
    EXPECT_EQ(LoadU32(boot + CLog::kNextOffset), 528u + 8u);
    EXPECT_EQ(LoadU32(boot + CLog::kFirstSlotOffset), 528u + 8u);
    // Slots begin 8 bytes into the data and are 64 bytes apart, so the hundredth starts at 8 + 99
    // * 64 = 6344.
    EXPECT_EQ(LoadU32(boot + CLog::kLastSlotOffset), 528u + 6344u);
    EXPECT_EQ(LoadU32(boot + 8), 0xFFFFFFFFu);

    // Nothing here registers the logs explicitly; constructing them filled the slots.
    EXPECT_EQ(GetRegisteredBootLog(), static_cast<ILog*>(&bootLog));
    EXPECT_EQ(GetRegisteredErrorLog(), static_cast<ILog*>(&errorLog));
}

TEST(LogImage, RegistrationSlotsFollowTheLogsLife) {
    std::vector<std::uint8_t> bytes(64 * 1024, 0);
    CSRAMMgr store(ImageOf(bytes));
    {
        CErrorLog errorLog(&store);
        EXPECT_EQ(GetRegisteredErrorLog(), static_cast<ILog*>(&errorLog));
        EXPECT_EQ(GetRegisteredBootLog(), nullptr);
    }
    EXPECT_EQ(GetRegisteredErrorLog(), nullptr);
}

TEST_F(LogTest, LinesCarryNumberTimeAndText) {
    Start();
    log->Write("cMainControlSysMgr created");
    FakeClock clock;
    double day = 0.0;
    ASSERT_TRUE(TryEncodeDateDays(2024, 5, 17, day));
    clock.now = day + EncodeTimeDays(8, 3, 12, 0);
    log->StoreItsIClock(&clock);
    // The first word of the block is the running number, so the next entry takes 2A. The entry
    // already written keeps the 0000 stored in its slot.
    StoreU32(Block(), 0x2A);
    log->Write("System started");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"0000;----;cMainControlSysMgr created",
                                                 "002A;2024.05.17 08:03:12;System started"}));

    std::uint32_t number = 0;
    char dateTime[ILog::kDateTimeCapacity];
    char text[ILog::kTextCapacity];
    std::uint8_t more = 0;
    // The field readers walk the same ring as the line readers but hand out number, time and text
    // separately. An entry written before a clock was attached still shows dashes afterwards,
    // since the time is stored with the entry.
    ASSERT_TRUE(log->ReadFirstFields(0, &number, dateTime, text, &more));
    EXPECT_EQ(number, 0u);
    EXPECT_STREQ(dateTime, "----");
    EXPECT_STREQ(text, "cMainControlSysMgr created");
    EXPECT_EQ(more, 1);
    ASSERT_TRUE(log->ReadNextFields(0, &number, dateTime, text, &more));
    EXPECT_EQ(number, 0x2Au);
    EXPECT_STREQ(dateTime, "2024.05.17 08:03:12");
    EXPECT_STREQ(text, "System started");
    EXPECT_EQ(more, 0);
}

TEST_F(LogTest, ReadersAsTheServiceCommandsUseThem) {
    Start();
    char line[ILog::kLineCapacity];
    // The odd start value shows that a refused read still sets the flag to 0.
    std::uint8_t more = 7;
    EXPECT_FALSE(log->ReadFirstLine(1, line, &more));  // empty log
    EXPECT_EQ(more, 0);
    more = 7;
    EXPECT_FALSE(log->ReadNextLine(1, line, &more));  // no position yet
    EXPECT_EQ(more, 0);

    log->Write("only");
    ASSERT_TRUE(log->ReadFirstLine(1, line, &more));
    EXPECT_STREQ(line, "0000;----;only");
    EXPECT_EQ(more, 0);
    // Reading on after the end gives the newest entry again.
    log->Write("newest");
    // The last read ended on this entry with nothing newer, so the cursor stayed there. The entry
    // is therefore given once more, now with the flag set because a newer one exists.
    ASSERT_TRUE(log->ReadNextLine(1, line, &more));
    EXPECT_STREQ(line, "0000;----;only");
    EXPECT_EQ(more, 1);
    ASSERT_TRUE(log->ReadNextLine(1, line, &more));
    EXPECT_STREQ(line, "0001;----;newest");
    EXPECT_EQ(more, 0);
    ASSERT_TRUE(log->ReadNextLine(1, line, &more));
    EXPECT_STREQ(line, "0001;----;newest");
    EXPECT_EQ(more, 0);

    // The two cursors are independent; others are refused.
    ASSERT_TRUE(log->ReadFirstLine(0, line, &more));
    EXPECT_STREQ(line, "0000;----;only");
    EXPECT_FALSE(log->ReadFirstLine(2, line, &more));
    EXPECT_FALSE(log->ReadNextLine(2, line, &more));
}

TEST_F(LogTest, TextsAreCutAtFortyCharacters) {
    Start();
    const std::string forty(40, 'x');
    log->Write(forty.c_str());
    log->Write((forty + "y").c_str());
    // A null text still makes an entry: it uses up number 2 and has an empty text.
    log->Write(nullptr);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"0000;----;" + forty, "0001;----;" + forty, "0002;----;"}));
}

TEST_F(LogTest, TheHundredAndFirstWriteOverwritesTheOldest) {
    Start();
    WriteNumbered(100);
    std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 100u);
    EXPECT_EQ(lines.front(), "0000;----;entry 0");
    EXPECT_EQ(lines.back(), "0063;----;entry 99");

    log->Write("entry 100");
    lines = Lines();
    ASSERT_EQ(lines.size(), 100u);
    EXPECT_EQ(lines.front(), "0001;----;entry 1");
    EXPECT_EQ(lines.back(), "0064;----;entry 100");
    // Entry 100 took the first slot, so the oldest is now entry 1 in the second slot, 64 bytes on.
    EXPECT_EQ(LoadU32(Block() + CLog::kOldestOffset), kBlockData + 8 + 64);
    EXPECT_EQ(LoadU32(Block() + 8), 100u);  // slot 0 holds the newest
}

TEST_F(LogTest, NumbersWrapAfter65536Writes) {
    Start();
    // These take numbers 0 to 65534, which leaves FFFF for the next write and 0000 for the one
    // after it.
    WriteNumbered(65535);
    log->Write("last before the wrap");
    log->Write("first after the wrap");
    const std::vector<std::string> lines = Lines();
    EXPECT_EQ(lines[lines.size() - 2], "FFFF;----;last before the wrap");
    EXPECT_EQ(lines.back(), "0000;----;first after the wrap");
}

TEST_F(LogTest, ClearKeepsTheRunningNumber) {
    Start();
    WriteNumbered(5);
    log->Clear();
    EXPECT_TRUE(Lines().empty());
    log->Write("after clear");
    EXPECT_EQ(Lines(), std::vector<std::string>{"0005;----;after clear"});
}

TEST_F(LogTest, AFullLogSurvivesARestart) {
    Start();
    WriteNumbered(100);
    const std::vector<std::string> before = Lines();
    Start();
    EXPECT_EQ(Lines(), before);
    log->Write("after restart");
    // The number continues at 100, hex 64, and the write drops entry 0: both the counter and the
    // ring positions came back from the image.
    EXPECT_EQ(Lines().back(), "0064;----;after restart");
    EXPECT_EQ(Lines().front(), "0001;----;entry 1");
}

TEST_F(LogTest, FollowsItsBlockWhenACompactionMovesIt) {
    store = std::make_unique<CSRAMMgr>(ImageOf(bytes));
    std::uint8_t* data = nullptr;
    ASSERT_EQ(store->AllocSRAMVar(0x00020000, 100, &data), 1);  // in front of the log
    log = std::make_unique<CLog>(1, store.get());
    // With 130 writes the ring has wrapped and holds entries 30 to 129, so the move is tested with
    // the oldest entry in the middle of the slots.
    WriteNumbered(130);
    const std::vector<std::string> before = Lines();
    ASSERT_EQ(store->AllocSRAMVar(0x00020000, 200, &data), 1);  // frees the block in front
    log.reset();

    Start();  // compacts: the boot log's instance 0 is new, so take instance 1 again
    ASSERT_TRUE(store->WasCompacted());
    log = std::make_unique<CLog>(1, store.get());
    EXPECT_EQ(Lines(), before);
    log->Write("moved");
    // 130 entries were numbered 0 to 129, so the next is 130, hex 82.
    EXPECT_EQ(Lines().back(), "0082;----;moved");
}

TEST_F(LogTest, GarbagePositionsClearTheLog) {
    struct Case {
        const char* what;
        std::uint32_t offset;
        std::int64_t delta;
    };
    // After ten writes the newest entry is in slot 9 and the next position is slot 10, counted
    // from 0. Adding 91 slots gives slot 100, one past the last, for the newest and slot 101 for
    // the next; taking 11 from the newest gives slot -2.
    const Case cases[] = {
        {"next off a slot boundary", CLog::kNextOffset, 4},
        {"next beyond one past the last slot", CLog::kNextOffset, 64 * 91},
        {"newest before the first slot", CLog::kNewestOffset, -64 * 11},
        {"newest one past the last slot", CLog::kNewestOffset, 64 * 91},
        {"oldest outside the block", CLog::kOldestOffset, 1 << 20},
        {"last slot moved alone", CLog::kLastSlotOffset, 64},
        {"first slot moved alone", CLog::kFirstSlotOffset, -4},
    };
    for (const Case& c : cases) {
        std::fill(bytes.begin(), bytes.end(), 0);
        Start();
        WriteNumbered(10);
        // The sum is formed in 64 bits and cut back to 32, so negative deltas work on the unsigned
        // offsets.
        StoreU32(Block() + c.offset, static_cast<std::uint32_t>(LoadU32(Block() + c.offset) + c.delta));
        Start();
        EXPECT_TRUE(Lines().empty()) << c.what;
        log->Write("fresh");
        // Clearing drops the ten entries but not the running number, which goes on at 10, hex 0A.
        EXPECT_EQ(Lines(), std::vector<std::string>{"000A;----;fresh"}) << c.what;
    }
}

TEST_F(LogTest, BothSlotPositionsMovedAlikeRebaseTheRing) {
    Start();
    WriteNumbered(3);
    // As if the block had lain 64 bytes further on: the ring follows.
    for (const std::uint32_t offset :
         {CLog::kFirstSlotOffset, CLog::kLastSlotOffset, CLog::kNextOffset, CLog::kNewestOffset, CLog::kOldestOffset})
        StoreU32(Block() + offset, LoadU32(Block() + offset) + 64);
    Start();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"0000;----;entry 0", "0001;----;entry 1", "0002;----;entry 2"}));
}

TEST_F(LogTest, EntriesFromOutsideAreReadSafely) {
    Start();
    log->Write("a");
    log->Write("b");
    log->Write("c");
    std::uint8_t* first = Block() + 8;
    // Runs three bytes past the text field, so a reader that looks for a terminator finds none in
    // the field.
    std::memset(first + CLog::kEntryText, 'Z', CLog::kEntryTextField + 3);  // no terminator
    SRAMField::StoreF64(first + CLog::kEntryTime, std::numeric_limits<double>::quiet_NaN());
    SRAMField::StoreU32(first, 0xFFFFFFFF);
    SRAMField::StoreF64(first + 64 + CLog::kEntryTime, std::numeric_limits<double>::infinity());
    SRAMField::StoreF64(first + 128 + CLog::kEntryTime, 1e300);
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    // Four digits are only the least width: a full 32-bit number prints eight. The text still
    // stops at 40 characters and a time that is not a number shows as dashes.
    EXPECT_EQ(lines[0], "FFFFFFFF;----;" + std::string(40, 'Z'));
    for (const std::string& line : lines) EXPECT_LT(line.size(), ILog::kLineCapacity);
}

TEST_F(LogTest, WithoutRoomTheLogWorksOnTheHeap) {
    // The first block's data would begin at 448, and the last slot alone lies 6344 bytes further
    // on, so 1024 bytes cannot hold the log.
    std::vector<std::uint8_t> small(1024, 0);
    CSRAMMgr tiny(ImageOf(small));
    CLog heapLog(0, &tiny);
    EXPECT_FALSE(heapLog.IsPersistent());
    heapLog.Write("on the heap");
    char line[ILog::kLineCapacity];
    std::uint8_t more = 1;
    ASSERT_TRUE(heapLog.ReadFirstLine(0, line, &more));
    EXPECT_STREQ(line, "0000;----;on the heap");
    EXPECT_EQ(more, 0);
}

}  // namespace

// After the manager's store is withdrawn no new store is opened, and a log
// whose heap fallback fails too keeps nothing, without touching memory.
TEST(LogImage, ALogWithoutStoreOrHeapKeepsNothing) {
    std::vector<std::uint8_t> bytes(64 * 1024, 0);
    {
        CSRAMMgr store(ImageOf(bytes));
        SetSRAMMgr(&store);
        SetSRAMMgr(nullptr);
    }
    EXPECT_EQ(GetSRAMMgr(), nullptr);
    {
        CLog log(0);  // on the heap
        EXPECT_FALSE(log.IsPersistent());
        log.Write("kept in the heap");
        char line[ILog::kLineCapacity];
        std::uint8_t more = 0;
        EXPECT_TRUE(log.ReadFirstLine(0, line, &more));
    }
    // Armed just before the constructor and disarmed right after it, so only the log's own block
    // fails and other allocations of that size are left alone.
    failingHeapBlockSize.store(CLog::kBlockSize);
    {
        CLog log(0);
        failingHeapBlockSize.store(0);
        EXPECT_FALSE(log.IsPersistent());
        log.Write("dropped");
        log.Clear();
        char line[ILog::kLineCapacity];
        std::uint8_t more = 1;
        EXPECT_FALSE(log.ReadFirstLine(0, line, &more));
        EXPECT_EQ(more, 0);
        EXPECT_FALSE(log.ReadNextLine(0, line, &more));
    }
    failingHeapBlockSize.store(0);
}
