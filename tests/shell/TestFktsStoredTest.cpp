// Pages "ReadoutData" and "FileInfo" of the test-functions window on a
// recording stand-in of the memory's reads.

#include <gtest/gtest.h>

#include <filesystem>

#include "TestFktsPageFixture.hpp"
#include "firmware/core/DateTime.hpp"
#include "shell/MainForm.hpp"
#include "shell/TestFkts.hpp"

using shell::PageCommand;
using shell::StoredData;
using shell::Tdlg_TestFkts;

namespace {

// Stands in for the memory behind both pages. The tests set the answers in `found`, `info` and
// `storageTime` before a click and look up the arguments in `reads` after it.
struct FakeStoredData : StoredData {
    struct Read {
        bool newer;
        std::uint16_t reader;
        std::uint64_t time;
        std::uint8_t tag;
        std::uint16_t config;
    };
    std::optional<bool> ReadValues(bool newer, std::uint16_t reader, std::uint64_t time, std::uint8_t tag,
                                   std::uint16_t config) override {
        // Recorded before the answer is given, so a read that finds nothing is kept too.
        reads.push_back({newer, reader, time, tag, config});
        return found;
    }
    std::optional<shell::StoredFileInfo> FileInfo() override { return info; }
    std::optional<std::int32_t> StorageTime() override { return storageTime; }
    std::vector<Read> reads;
    bool found = true;
    shell::StoredFileInfo info;
    std::int32_t storageTime = -1;
};

class TestFktsStoredTest : public TestFktsPageFixture {
protected:
    TestFktsStoredTest() {
        // Index 3 is the page "ReadoutData". The window exists only after Open, so the data source
        // can be set only then.
        Open(3);
        window->SetStoredData(&data);
        Text("dtp_Date", "2026-12-15");
        Text("dtp_Time", "10:20:30");
    }
    std::string Memo(const std::string& name) { return TextOf(name, "text"); }

    FakeStoredData data;
};

TEST_F(TestFktsStoredTest, ReadsTakeTheGroupsTagTheReaderTheConfigurationAndThePickersTime) {
    // The pickers' date and time as the window should pass them: 10:20:30 is 37230 s, about 0.431
    // of a day.
    const std::uint64_t time = static_cast<std::uint64_t>(
        DateTimeToSeconds(EncodeDateDays(2026, 12, 15) + (10 * 3600 + 20 * 60 + 30) / 86400.0));
    // The expected tag is 0x40 plus the group less one, plus 0x20 with chkHS set: group 10 gives
    // 0x49, and 0x69 with the box. Note the direction: the button for the oldest asks with `newer`
    // true, the one for the newest with false.
    struct Case {
        const char* group;
        bool fast;
        const char* button;
        bool found;
        std::uint8_t tag;
        bool newer;
    } cases[] = {
        {"1", false, "btnReadOldestDB", true, 0x40, true},
        {"1", true, "btnReadNewestDB", false, 0x60, false},
        {"10", false, "btnReadNewestDB", true, 0x49, false},
        {"10", true, "btnReadOldestDB", true, 0x69, true},
    };
    // 5 and 65535 are the highest values the two fields accept; the next test has 6 and 70000
    // refused.
    Text("edReadID", "5");
    Text("edConfigID", "65535");
    std::string memo;
    for (const Case& c : cases) {
        Text("edGroup", c.group);
        Flag("chkHS", c.fast);
        data.found = c.found;
        ASSERT_TRUE(Click(c.button));
        ASSERT_FALSE(data.reads.empty());
        const auto& read = data.reads.back();
        EXPECT_EQ(read.tag, c.tag) << c.group << c.fast;
        EXPECT_EQ(read.newer, c.newer);
        EXPECT_EQ(read.reader, 5);
        EXPECT_EQ(read.config, 65535);
        EXPECT_EQ(read.time, time);
        // Each read adds one line below the earlier ones, without a line feed at the end. After
        // two cases the memo is "Found\nNot found".
        memo += (memo.empty() ? "" : "\n") + std::string(c.found ? "Found" : "Not found");
        EXPECT_EQ(Memo("mmo_RD"), memo);
    }
    // The inert controls do nothing.
    EXPECT_TRUE(Click("btnReadNewerDB"));
    EXPECT_TRUE(Click("btnReadOlderDB"));
    // The two clicks above were accepted, yet the number of reads is still that of the cases.
    EXPECT_EQ(data.reads.size(), std::size(cases));
    Click("btn_Clear_mmo_RD");
    EXPECT_EQ(Memo("mmo_RD"), "");
    EXPECT_TRUE(shown.empty());
}

TEST_F(TestFktsStoredTest, NumberFieldsOutOfRangeOrNoIntegerAreRefusedWithAMessageAndNothingIsRead) {
    // Three kinds of refusal: a whole number outside its range, a text that is no integer, and a
    // date or time that does not exist. An empty field counts as no integer and not as 0. The
    // twenty nines exceed 64 bits and get the integer message instead of the range message.
    struct Case {
        const char* edit;
        const char* text;
        const char* message;
    } cases[] = {
        {"edReadID", "6", "ReadID must be 0 to 5."},
        {"edReadID", "-1", "ReadID must be 0 to 5."},
        {"edGroup", "0", "Group must be 1 to 10."},
        {"edGroup", "11", "Group must be 1 to 10."},
        {"edGroup", "-1", "Group must be 1 to 10."},
        {"edConfigID", "70000", "ConfigID must be 0 to 65535."},
        {"edGroup", "12x", "'12x' is not a valid integer value"},
        {"edReadID", "", "'' is not a valid integer value"},
        {"edConfigID", "99999999999999999999", "'99999999999999999999' is not a valid integer value"},
        {"dtp_Date", "2026-02-30", "Invalid date or time"},
        {"dtp_Time", "24:00:00", "Invalid date or time"},
    };
    for (const Case& c : cases) {
        // All fields return to valid values before one is spoiled, so a single message is expected
        // and it belongs to the field of the case.
        Text("edReadID", "0");
        Text("edGroup", "1");
        Text("edConfigID", "1");
        Text("dtp_Date", "2026-12-15");
        Text("dtp_Time", "10:20:30");
        Text(c.edit, c.text);
        shown.clear();
        Click("btnReadOldestDB");
        ASSERT_EQ(shown.size(), 1u) << c.edit << "=" << c.text;
        EXPECT_EQ(shown[0].text, c.message);
    }
    EXPECT_TRUE(data.reads.empty());
    EXPECT_EQ(Memo("mmo_RD"), "");
    // Without the memory the buttons do nothing, not even a message.
    window->SetStoredData(nullptr);
    shown.clear();
    // The time field still holds 24:00:00 from the last case. That no message comes shows that the
    // missing memory is noticed before the fields are checked.
    Click("btnReadOldestDB");
    Click("btn_GetInfo");
    Click("bnt_GetMinEvents");
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(Memo("mmo_FileInfo"), "");
}

// Needs no window, as RingIndexes is called on the class. With oldest 3, current 1 and capacity 4
// it steps from 3 over the end to 0 and 1. Oldest 1 and current 0 walk the full ring, a capacity
// of 0 gives nothing, and so does an oldest index of 4, which lies outside a ring of four.
TEST(StoredDataRing, IndexesRunFromTheOldestToTheCurrentThroughTheRing) {
    struct Case {
        std::uint32_t oldest, current, capacity;
        std::vector<std::uint32_t> indexes;
    } cases[] = {
        {0, 0, 4, {0}}, {1, 3, 4, {1, 2, 3}}, {3, 1, 4, {3, 0, 1}},    {2, 1, 3, {2, 0, 1}},
        {0, 0, 0, {}},  {4, 1, 4, {}},        {1, 0, 4, {1, 2, 3, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StoredData::RingIndexes(c.oldest, c.current, c.capacity), c.indexes)
            << c.oldest << " " << c.current << " " << c.capacity;
}

TEST_F(TestFktsStoredTest, FileInfoListsTheFoldersThenEachFamilyAndGetMinEventsTheEstimate) {
    // The added 0.5 is half a day, hence the 12:00:00 in the listing; 61 seconds later is
    // 12:01:01.
    const std::uint64_t first = static_cast<std::uint64_t>(DateTimeToSeconds(EncodeDateDays(2026, 1, 2) + 0.5));
    data.info.mediumFolder = "/w/Internal/";
    data.info.dataFolder = "/w/Internal/rec_data/";
    // Two families are filled in below. The other four keep their defaults and are still listed,
    // but with zero counts and without a configuration or file line.
    data.info.families.resize(6);
    auto& values = data.info.families[0];
    // The fourth value, 8 here, does not appear in the listing; the others show up as count,
    // oldest, actual, configuration and files.
    values = {1, 2, 2, 8, true, 7, 1234, {{2, "D0000002.dat", first, first + 61}}};
    auto& events = data.info.families[1];
    // Oldest 3 and actual 0 are a ring that has wrapped, so file 3 is listed before file 0.
    events = {2, 3, 0, 4, false, 9, 40, {{3, "E3.dat", first, first + 1}, {0, "E0.dat", first + 2, first + 3}}};
    // Both buttons clicked below are on this page, and the window refuses clicks on a page that is
    // not showing.
    Number("pctrl_Main", 4);
    ASSERT_TRUE(Click("btn_GetInfo"));
    const std::string pad(17, ' ');
    EXPECT_EQ(Memo("mmo_FileInfo"),
              "/w/Internal/\n/w/Internal/rec_data/\n" + pad +
                  "FileInfo DataFile\nCount :1 Oldest :2 Actual :2\nConfig: Active Config : id = 7 size = 1234\n"
                  "File[2] : D0000002.dat 2026.01.02 12:00:00 bis 2026.01.02 12:01:01\n" +
                  pad +
                  "FileInfo EventFile\nCount :2 Oldest :3 Actual :0\nConfig: NotActive Config : id = 9 size = 40\n"
                  "File[3] : E3.dat 2026.01.02 12:00:00 bis 2026.01.02 12:00:01\n"
                  "File[0] : E0.dat 2026.01.02 12:00:02 bis 2026.01.02 12:00:03\n" +
                  pad + "FileInfo AnalysisFile 0\nCount :0 Oldest :0 Actual :0\n" + pad +
                  "FileInfo AnalysisFile 1\nCount :0 Oldest :0 Actual :0\n" + pad +
                  "FileInfo AnalysisFile 2\nCount :0 Oldest :0 Actual :0\n" + pad +
                  "FileInfo AnalysisFile 3\nCount :0 Oldest :0 Actual :0");
    ASSERT_TRUE(Click("bnt_GetMinEvents"));
    // The estimate replaces the long listing instead of being added to it. -1 is the fake's
    // starting value, printed as it is.
    EXPECT_EQ(Memo("mmo_FileInfo"), " Anzahl Min Events :-1");
    data.storageTime = 86400;
    Click("bnt_GetMinEvents");
    EXPECT_EQ(Memo("mmo_FileInfo"), " Anzahl Min Events :86400");
}

}  // namespace
