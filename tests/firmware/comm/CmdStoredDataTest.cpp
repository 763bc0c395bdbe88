// Stored data over the service interpreter against a memory whose readout a
// test scripts: portions and their repeats per reader, the readers' commit,
// cancel and unread questions, the configuration snapshots, the deletion and
// the refusals that leave every readout as it was.

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "firmware/comm/CCmdInterpreter.hpp"
#include "firmware/core/Events.hpp"
#include "support/FakeGraphicSysMgr.hpp"
#include "support/FakeMainSysMgr.hpp"
#include "support/FakeMeasurement.hpp"
#include "support/FakeMemory.hpp"
#include "tests/firmware/comm/InterpreterCases.hpp"

namespace {

using commtest::Case;

// n bytes counting up from `first`, wrapping at 256.
std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t first = 0) {
    // Byte i holds (first + i) modulo 256, so the expected content of a portion follows from its
    // offset alone.
    std::vector<std::uint8_t> bytes(n);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

// Builds an expected answer: the head, then n bytes starting at from. The head is 1 for more to
// come or 0 for the last portion, followed by the digit. Going through iterators keeps zero bytes,
// where a C string would stop at the first. The range from to from + n must lie inside bytes.
std::string Portion(const char* head, const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t n) {
    return std::string(head) + std::string(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                           bytes.begin() + static_cast<std::ptrdiff_t>(from + n));
}

class StoredDataTest : public ::testing::Test {
protected:
    // Gives the interpreter its four neighbours. Tests that need untouched ones store their own
    // over these before they ask.
    void SetUp() override {
        interpreter.itsIMemory.Store(&memory);
        interpreter.itsIMainSysMgr.Store(&main);
        interpreter.itsIGraphicSysMgr.Store(&graphic);
        interpreter.itsIMeasurement.Store(&measurement);
    }
    std::string Ask(const std::string& request) { return commtest::Ask(interpreter, request); }
    void Expect(const std::vector<Case>& cases) { commtest::ExpectAnswers(interpreter, cases); }

    // The neighbours come before the interpreter, so they are destroyed after it.
    FakeMemory memory;
    FakeMainSysMgr main;
    FakeGraphicSysMgr graphic;
    FakeMeasurement measurement;
    CCmdInterpreter interpreter{nullptr};
};

TEST_F(StoredDataTest, PortionsOfAReadout) {
    // Requests and answers belong together by index. An answer names just its head and length;
    // where its bytes start follows from the lengths before it.
    struct Row {
        std::size_t stored;
        std::vector<std::string> requests;
        std::vector<std::pair<const char*, std::size_t>> answers;  // head and bytes (from the running offset)
    };
    // DA takes reader and kind and gives up to 200 bytes. DN adds the digit and an optional max,
    // limited to 750. The digit is '0' plus the number modulo 256: 12 gives '<', and 300 leaves
    // 44, which gives the backslash 0x5c. In that row 200, 60 and 40 bytes make up the 300. The
    // second row also shows that DA accepts a third parameter.
    const std::vector<Row> rows = {
        // Exactly 200 bytes: a full portion, then an empty last one.
        {200, {"DA0;0", "DN0;0;1"}, {{"10", 200}, {"01", 0}}},
        // Shorter than the first portion.
        {50, {"DA0;0;x"}, {{"00", 50}}},
        // max 1000 reads at most 750 bytes; the third portion is short.
        {1600, {"DA0;0", "DN0;0;1;1000", "DN0;0;2;1000"}, {{"10", 200}, {"11", 750}, {"02", 650}}},
        // max given below the first portion, and a digit above 9.
        {300, {"DA0;0", "DN0;0;12;60", "DN0;0;300;60"}, {{"10", 200}, {"1<", 60}, {"0\x5c", 40}}},
        // Nothing stored.
        {0, {"DA0;0"}, {{"00", 0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.requests.front() + " over " + std::to_string(row.stored));
        // Each row gets its own memory, so no read position of the row before carries over.
        FakeMemory fresh;
        interpreter.itsIMemory.Store(&fresh);
        // Counting starts at 7, so a portion filled with zeros or counted from 0 would not match.
        fresh.stream[0] = Bytes(row.stored, 7);
        std::size_t offset = 0;
        for (std::size_t i = 0; i < row.requests.size(); ++i) {
            const auto& [head, n] = row.answers[i];
            EXPECT_EQ(Ask(row.requests[i]), Portion(head, fresh.stream[0], offset, n)) << row.requests[i];
            // Moving on by the expected length makes a skipped or repeated byte show up in the
            // next comparison.
            offset += n;
        }
    }
}

// The interpreter keeps the last portion for a reader. The same digit answers from that copy, so a
// lost answer can be asked for again, and another digit makes the memory read on.
TEST_F(StoredDataTest, ARepeatedDigitAnswersFromTheCopyAndANewOneReadsOn) {
    memory.stream[1] = Bytes(500);
    const std::vector<std::uint8_t>& bytes = memory.stream[1];
    EXPECT_EQ(Ask("DA2;1"), Portion("10", bytes, 0, 200));
    EXPECT_EQ(Ask("DN2;1;0"), Portion("10", bytes, 0, 200)) << "the starting portion's digit is 0";
    EXPECT_EQ(Ask("DN2;1;1"), Portion("11", bytes, 200, 200));
    EXPECT_EQ(Ask("DN2;1;1"), Portion("11", bytes, 200, 200));
    // Digit 1 was asked for twice but reached the memory once. A second call would have moved the
    // position and lost 200 bytes for the reader.
    EXPECT_EQ(memory.calls.Count("ReadRawNext(2,1)"), 1u) << "the memory moves once";
    // The last 100 of the 500 bytes, with a leading 0 because nothing follows.
    EXPECT_EQ(Ask("DN2;1;2"), Portion("02", bytes, 400, 100));
}

TEST_F(StoredDataTest, TwoReadersInterleavedEachRepeatTheirOwnPortion) {
    memory.stream[0] = Bytes(600, 0);
    // Starting at 100 makes the two streams differ at every offset, so bytes handed to the wrong
    // reader are noticed.
    memory.stream[3] = Bytes(600, 100);
    const auto& data = memory.stream[0];
    const auto& analysis = memory.stream[3];
    // Both readers use the same digits in turn. With one shared copy, the repeat for reader 0
    // would return the portion that reader 1 fetched last.
    Expect({{"DA0;0", Portion("10", data, 0, 200)},
            {"DA1;3", Portion("10", analysis, 0, 200)},
            {"DN0;0;1", Portion("11", data, 200, 200)},
            {"DN1;3;1", Portion("11", analysis, 200, 200)},
            {"DN0;0;1", Portion("11", data, 200, 200)},
            {"DN1;3;1", Portion("11", analysis, 200, 200)},
            {"DN0;0;2", Portion("12", data, 400, 200)},
            {"DN1;3;2", Portion("12", analysis, 400, 200)}});
}

TEST_F(StoredDataTest, AFailedContinuationReadsAnewWithTheNextDigit) {
    memory.stream[0] = Bytes(300);
    // DN needs a readout that DA has started; without one the memory refuses and the answer is 7.
    EXPECT_EQ(Ask("DN0;0;1"), "7") << "no readout of the kind runs";
    EXPECT_EQ(Ask("DN0;0;1"), "7") << "the same digit after a failure does not repeat";
    // Both requests reached the memory, so a failure is not kept as something to repeat.
    EXPECT_EQ(memory.calls.Count("ReadRawNext(0,0)"), 2u);
    EXPECT_EQ(Ask("DA0;0"), Portion("10", memory.stream[0], 0, 200));
    // The failed requests with digit 1 must not stand in the way here: the digit still reads the
    // 100 bytes behind the starting portion.
    EXPECT_EQ(Ask("DN0;0;1"), Portion("01", memory.stream[0], 200, 100));
    // A start that the memory refuses leaves nothing to repeat.
    memory.busyFamily = 0;
    // The refused start has to drop the kept portion as well. Otherwise digit 0 would bring back
    // the 200 bytes of the earlier DA as if they belonged to a new readout. The stream was already
    // read to its end, so reading anew gives an empty last portion.
    EXPECT_EQ(Ask("DA0;0"), "7");
    EXPECT_EQ(Ask("DN0;0;0"), "00") << "read anew, not the old copy";
}

TEST_F(StoredDataTest, TheReadoutCycleThroughTheCommands) {
    memory.stream[0] = Bytes(250);
    // DI asks whether unread data exists, DA and DN read it and DD commits. After the commit of
    // reader 0 its question answers 0 while reader 1 still gets 1, so each of them has its own
    // mark.
    Expect({{"DI0;0", "1"},
            {"DA0;0", Portion("10", memory.stream[0], 0, 200)},
            {"DN0;0;1", Portion("01", memory.stream[0], 200, 50)},
            {"DD0;0", "0"},
            {"DI0;0", "0"},
            {"DI1;0", "1"},
            {"DI0;7", "0"}});
    // One byte behind the committed 250 is enough to make the data unread again, and the next DA
    // returns that byte alone.
    memory.stream[0].push_back(0xAB);
    EXPECT_EQ(Ask("DI0;0"), "1");
    EXPECT_EQ(Ask("DA0;0"), "00\xAB") << "goes on where the commit left it";
    // DR puts the reader back to the beginning, so the committed bytes come once more; 200 of the
    // 251 fit the first portion.
    EXPECT_EQ(Ask("DR0;0"), Portion("10", memory.stream[0], 0, 200)) << "starts at the oldest data";
    EXPECT_EQ(Ask("DC2"), "0");
    EXPECT_EQ(memory.calls.Count("ResetReadout(0,0)"), 1u);
    EXPECT_EQ(memory.calls.Count("CancelReadouts(2,1)"), 1u);
    // The configuration number follows the leading 0 directly, so 4711 reads as 04711.
    memory.configNumber = 4711;
    EXPECT_EQ(Ask("DB"), "04711");
}

TEST_F(StoredDataTest, ConfigurationSnapshotsByNumber) {
    memory.snapshots[12] = Bytes(260, 3);
    const auto& snapshot = memory.snapshots[12];
    // DK starts the snapshot with the given number and answers 8 if there is none; DM continues
    // it. The digits repeat as they do for DA and DN. Asking on after the last 60 bytes gives an
    // empty last portion, not an error.
    Expect({{"DK1;13", "8"},
            {"DK1;12", Portion("10", snapshot, 0, 200)},
            {"DM1;0", Portion("10", snapshot, 0, 200)},
            {"DM1;1", Portion("01", snapshot, 200, 60)},
            {"DM1;1", Portion("01", snapshot, 200, 60)},
            {"DM1;2", "02"}});
}

TEST_F(StoredDataTest, DeletionResetsAndRestartsForEveryKind) {
    // Kinds 6 to 19 reach the memory, which has no files of them.
    for (const Case& row : std::vector<Case>{{"DELDATA1", "0"},
                                             {"DELDATA0", "0"},
                                             {"DELDATA6", "0"},
                                             {"DELDATA19", "0"},
                                             {"DELDATA20", "9"},
                                             {"DELDATA", "9"},
                                             {"DELDATA-1", "9"},
                                             {"DELDATA1;1", "9"},
                                             {"DELDATAx", "9"}}) {
        SCOPED_TRACE(row.request);
        // New neighbours for each row, so that the counts and the last event below belong to this
        // one request.
        FakeMemory fresh;
        FakeMainSysMgr freshMain;
        FakeGraphicSysMgr freshGraphic;
        FakeMeasurement freshMeasurement;
        interpreter.itsIMemory.Store(&fresh);
        interpreter.itsIMainSysMgr.Store(&freshMain);
        interpreter.itsIGraphicSysMgr.Store(&freshGraphic);
        interpreter.itsIMeasurement.Store(&freshMeasurement);
        EXPECT_EQ(Ask(row.request), row.answer);
        const bool accepted = row.answer == "0";
        // Cuts off the seven letters of DELDATA: "DELDATA19" leaves "19", the text expected in the
        // recorded calls.
        const std::string kind = row.request.substr(7);
        // An accepted deletion touches four neighbours: the memory deletes, the display is
        // cleared, the measurement gets its reset queued and the main manager receives evReset. A
        // refused one must reach none of them.
        EXPECT_EQ(fresh.calls.Count("DeleteData(" + kind + ")"), accepted ? 1u : 0u);
        EXPECT_EQ(freshGraphic.calls.Count("ClearDisplayedData(" + kind + ")"), accepted ? 1u : 0u);
        EXPECT_EQ(freshMeasurement.queuedResets,
                  accepted ? std::vector<std::string>{"4,1"} : std::vector<std::string>{});
        const evReset* reset = freshMain.Last<evReset>();
        ASSERT_EQ(reset != nullptr, accepted);
        // Refused rows have no event to look into; for them the null pointer is the expected
        // result.
        if (reset != nullptr) {
            EXPECT_EQ(reset->kind, 0u);
        }
    }
    interpreter.itsIMemory.CleanUp();
    EXPECT_EQ(Ask("DELDATA1"), "9");
}

TEST_F(StoredDataTest, BadInputIsRefusedAndChangesNoReadout) {
    memory.stream[0] = Bytes(400);
    memory.snapshots[5] = Bytes(300);
    // Two readouts of different sorts are started first, so that a refused request has something
    // it could damage.
    ASSERT_EQ(Ask("DA0;0"), Portion("10", memory.stream[0], 0, 200));
    ASSERT_EQ(Ask("DK1;5"), Portion("10", memory.snapshots[5], 0, 200));
    // Taken after the two starts. The comparison below must come before the next DN that reads on,
    // since that adds a call of its own.
    const std::size_t callsBefore = memory.calls.Calls().size();
    // Readers end at 3 and, for DA, DR, DN and DD, kinds end at 5. Signs are refused even in "-0",
    // as are blanks and letters. The value 4294967296 is 2 to the power of 32: cut to 32 bits it
    // would become 0 and start a valid readout.
    for (const char* request : {
             "DA4;0",
             "DA0;6",
             "DA",
             "DA0",
             "DA0;0;0;0",
             "DA-1;0",
             "DA0;-0",
             "DA 0;0",
             "DA0;4294967296",
             "DAx;0",
             "DR4;0",
             "DR0;6",
             "DR0",
             "DRa;b",
             "DN4;0;1",
             "DN0;6;1",
             "DN0;0",
             "DN0;0;1;1;1",
             "DN0;0;-1",
             "DN0;0;65535",
             "DN0;0;99999",
             "DN0;0;1;0",
             "DN0;0;1;x",
             "DN0;0;1;-200",
             "DN0;0;1;99999999999",
             "DN;;",
             "DK4;5",
             "DK1;65536",
             "DK1;-5",
             "DK1",
             "DK1;5;x;y",
             "DM4;1",
             "DM1",
             "DM1;1;2;3",
             "DM1;abc",
             "DM1;1;0",
             "DI4;0",
             "DI0",
             "DI0;0;0",
             "DI0;-1",
             "DI0;32768",
             "DI;",
             "DD4;0",
             "DD0;6",
             "DD0",
             "DD0;0;0",
             "DDx;0",
             "DC4",
             "DC",
             "DC0;0",
             "DC-1",
         }) {
        EXPECT_EQ(Ask(request), "9") << request;
    }
    EXPECT_EQ(Ask("DB1"), "9") << "takes no parameters";
    EXPECT_EQ(memory.calls.Calls().size(), callsBefore) << "no refused request reached the memory";
    EXPECT_EQ(Ask("DN0;0;0"), Portion("10", memory.stream[0], 0, 200)) << "the copy is still reader 0's";
    EXPECT_EQ(Ask("DM1;0"), Portion("10", memory.snapshots[5], 0, 200));
    // Reading on at byte 200 shows that no refused request moved the position either.
    EXPECT_EQ(Ask("DN0;0;1"), Portion("11", memory.stream[0], 200, 200));
}

TEST_F(StoredDataTest, WithoutMemory) {
    interpreter.itsIMemory.CleanUp();
    // Continuing requests and the two for snapshots add a text to the 9; the others answer the
    // bare digit.
    Expect({{"DA0;0", "9"},
            {"DR0;0", "9"},
            {"DN0;0;1", "9No memory"},
            {"DK0;1", "9No memory"},
            {"DM0;1", "9No memory"},
            {"DI0;0", "9"},
            {"DD0;0", "9"},
            {"DC0", "9"},
            {"DB", "9"},
            {"FLASHREAD", "9"}});
}

TEST_F(StoredDataTest, FlashDumpInConsecutiveBlocks) {
    // The image has 0x200000 bytes, and each byte equals the low byte of its address, so the
    // address in an answer can be checked against its content.
    memory.flash = Bytes(2097152);
    std::string first = "000000000: ";
    for (int i = 0; i < 16; ++i) {
        // Two hex digits, a blank and the closing zero fill the four characters exactly.
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X ", i);
        first += hex;
    }
    EXPECT_EQ(Ask("FLASHREAD0;16"), first);
    // Without parameters the dump goes on behind the last block: 0 plus 16 gives address 0x10.
    EXPECT_EQ(Ask("FLASHREAD"), "000000010: 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F ");
    EXPECT_EQ(Ask("FLASHREAD32;2"), "000000020: 20 21 ");
    // The count is kept along with the address. After two bytes at 0x20 the next request gives two
    // more at 0x22.
    EXPECT_EQ(Ask("FLASHREAD"), "000000022: 22 23 ");
    // The head takes 11 characters, nine digits, a colon and a blank, and each byte takes three.
    EXPECT_EQ(Ask("FLASHREAD0;200").size(), 11u + 16 * 3) << "a count above 128 uses 16";
    EXPECT_EQ(Ask("FLASHREAD0;128").size(), 11u + 128 * 3);
    // 2097136 plus 16 is exactly the size of the image, so this block still fits and nothing is
    // left for the next request.
    EXPECT_EQ(Ask("FLASHREAD2097136;16"), "0001FFFF0: F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF ");
    EXPECT_EQ(Ask("FLASHREAD"), "9") << "the image has ended";
    // The first would end eight bytes behind the image. In the second, 4294967295 plus 16 wraps to
    // 15 in 32 bits, so a plain comparison of the sum would let it through.
    for (const char* request : {"FLASHREAD2097144;16", "FLASHREAD4294967295;16", "FLASHREAD-1", "FLASHREADx",
                                "FLASHREAD0;0", "FLASHREAD0;1;2", "FLASHREAD0;-16", "FLASHREAD99999999999"})
        EXPECT_EQ(Ask(request), "9") << request;
    // An address alone uses the count of the last good block, here 16. Neither the refused counts
    // nor the extra parameter changed it.
    EXPECT_EQ(Ask("FLASHREAD64"), "000000040: 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F ")
        << "the refusals kept the count";
}

}  // namespace
