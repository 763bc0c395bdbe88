// The boot configuration file "A:/boot.cfg": what is written, how lines are
// split and read, and what junk and missing files do.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "firmware/core/CBootLoader.hpp"
#include "firmware/core/DateTime.hpp"
#include "firmware/core/MemoryFiles.hpp"

namespace {

// MemoryFiles keys its map by the folder followed by the name, so whatever pair the loader passes
// must join to exactly this text.
constexpr const char* kName = "A:/boot.cfg";

std::int64_t Seconds(std::uint16_t y, std::uint16_t mo, std::uint16_t d, std::uint16_t h, std::uint16_t mi,
                     std::uint16_t s) {
    return EncodeDateTimeSec(TDate{y, mo, d}, TTime{h, mi, s});
}

// The files are declared before the loader and therefore destroyed after it, which keeps the
// address handed over in the constructor valid for the loader's whole life.
struct BootCfgTest : ::testing::Test {
    MemoryFiles files;
    CBootLoader loader;
    BootCfgTest() { loader.SetItsIFileSystem(&files); }

    // Replaces the whole file but keeps the same loader, so a second call shows which values the
    // new content leaves alone.
    void Read(const std::string& content) {
        files.files[kName] = content;
        loader.ReadBootCfg();
    }
};

TEST_F(BootCfgTest, NeverUpdatedDeviceWritesTheThreeDefaultLines) {
    loader.ResetBootMode();
    const std::string expected = "BOOTMODE=1\r\nUPDATEFROM=\"\"\r\nUPDATETIME=1899-12-30 00-00-00\r\n";
    // The line lengths with their line ends are 12 + 15 + 32 = 59 bytes.
    EXPECT_EQ(expected.size(), 59u);
    EXPECT_EQ(files.files[kName], expected);
    // MemoryFiles counts a close only while a file is open, so equal counts mean that each open
    // was paired with a close.
    EXPECT_EQ(files.openCount, files.closeCount);
}

TEST_F(BootCfgTest, ReadsAndWritesBackAnUpdatedDevice) {
    const std::string content = "BOOTMODE=2\r\nUPDATEFROM=\"USB\"\r\nUPDATETIME=2024-05-17 08-03-12\r\n";
    Read(content);
    EXPECT_EQ(loader.GetBootMode(), 2u);
    EXPECT_STREQ(loader.GetUpdateSource(), "USB");
    EXPECT_EQ(loader.GetUpdateTime(), static_cast<std::uint64_t>(Seconds(2024, 5, 17, 8, 3, 12)));

    // Opening never truncates in MemoryFiles, so merely writing over this longer text would leave
    // its tail behind the three lines and fail the comparison.
    files.files[kName] = "stale content that is longer than the three lines the loader writes, by far" + content;
    loader.WriteBootCfg();
    EXPECT_EQ(files.files[kName], content);
}

// The loader has read nothing before the reset, so the source and time can only survive if the
// reset reads the file before writing it.
TEST_F(BootCfgTest, ResetBootModeKeepsSourceAndTime) {
    files.files[kName] = "BOOTMODE=0\r\nUPDATEFROM=\"SD\"\r\nUPDATETIME=2023-01-02 03-04-05\r\n";
    loader.ResetBootMode();
    EXPECT_EQ(files.files[kName], "BOOTMODE=1\r\nUPDATEFROM=\"SD\"\r\nUPDATETIME=2023-01-02 03-04-05\r\n");
}

// One line under test and the values expected after it; kMode, kSource and kTime stand for a value
// the line must not touch.
struct LineCase {
    const char* line;
    std::uint32_t mode;
    const char* source;
    std::int64_t time;
};

// These starting values differ from 0 and from an empty source, so a line that is skipped can be
// told from one that is read as zero or empty.
constexpr std::uint32_t kMode = 7;
constexpr const char* kSource = "OLD";
const std::int64_t kTime = Seconds(2020, 1, 1, 0, 0, 0);

class BootCfgLineTest : public BootCfgTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(BootCfgLineTest, AppliesOneLine) {
    const LineCase& c = GetParam();
    // The line under test comes last in the same file, so it either replaces a value set by the
    // three lines before it or leaves that value standing.
    Read("BOOTMODE=7\r\nUPDATEFROM=\"OLD\"\r\nUPDATETIME=2020-01-01 00-00-00\r\n" + std::string(c.line) + "\r\n");
    EXPECT_EQ(loader.GetBootMode(), c.mode) << c.line;
    EXPECT_STREQ(loader.GetUpdateSource(), c.source) << c.line;
    EXPECT_EQ(loader.GetUpdateTime(), static_cast<std::uint64_t>(c.time)) << c.line;
}

// A line that does not split keeps the old value, while one that splits with an unreadable value
// stores zero: "BOOTMODE" leaves 7, "BOOTMODE=x" gives 0. A source is cut to 30 characters, so the
// quoted 35 lose "ABCDE". Two single quotes alone give an empty source, although single quotes
// around text are kept.
INSTANTIATE_TEST_SUITE_P(
    Rules, BootCfgLineTest,
    ::testing::Values(LineCase{"BOOTMODE=3 ; comment", 3, kSource, kTime}, LineCase{"BOOTMODE= 4", 4, kSource, kTime},
                      LineCase{"BOOTMODE =5", kMode, kSource, kTime},  // the key is "BOOTMODE "
                      LineCase{"bootmode=5", kMode, kSource, kTime},   // keys are case-sensitive
                      LineCase{"#BOOTMODE=5", kMode, kSource, kTime}, LineCase{";BOOTMODE=5", kMode, kSource, kTime},
                      LineCase{"BOOTMODE=#5", kMode, kSource, kTime},  // no pattern splits it
                      LineCase{"=5", kMode, kSource, kTime}, LineCase{"BOOTMODE", kMode, kSource, kTime},
                      LineCase{"BOOTMODE=x", 0, kSource, kTime},
                      LineCase{"ABCDEFGHIJKLMNOPQRST=1", kMode, kSource, kTime},  // key of 20 characters
                      LineCase{"UPDATEFROM=''", kMode, "", kTime}, LineCase{"UPDATEFROM=\"\"", kMode, "", kTime},
                      LineCase{"UPDATEFROM='USB'", kMode, "'USB'", kTime},  // only double quotes are dropped
                      LineCase{"UPDATEFROM=\"", kMode, "", kTime},
                      LineCase{"UPDATEFROM=USB stick # comment", kMode, "USB stick ", kTime},
                      LineCase{"UPDATEFROM=\"123456789012345678901234567890ABCDE\"", kMode,
                               "123456789012345678901234567890", kTime},
                      LineCase{"UPDATETIME=2024-05-17 08-03-12", kMode, kSource, Seconds(2024, 5, 17, 8, 3, 12)},
                      LineCase{"UPDATETIME=2024-02-30 10-00-00", kMode, kSource, 0},  // no such date
                      LineCase{"UPDATETIME=2024-05-17 24-00-00", kMode, kSource, 0},
                      LineCase{"UPDATETIME=2024-05-17", kMode, kSource, 0},  // no time
                      LineCase{"UPDATETIME=garbage", kMode, kSource, 0}, LineCase{"UPDATETIME=\"\"", kMode, kSource, 0},
                      LineCase{"UPDATETIME=", kMode, kSource, kTime}));  // no value: the line is skipped

// The line after the gap is well formed, so an empty source shows that reading stopped before it.
TEST_F(BootCfgTest, AnEmptyLineEndsTheReading) {
    Read("BOOTMODE=2\r\n\r\nUPDATEFROM=\"X\"\r\n");
    EXPECT_EQ(loader.GetBootMode(), 2u);
    EXPECT_STREQ(loader.GetUpdateSource(), "");
}

TEST_F(BootCfgTest, LastLineWithoutLineEndIsRead) {
    Read("UPDATEFROM=\"A\"\r\nBOOTMODE=9");
    EXPECT_EQ(loader.GetBootMode(), 9u);
    EXPECT_STREQ(loader.GetUpdateSource(), "A");
}

TEST_F(BootCfgTest, LongLinesAreReadIn50BytePieces) {
    // 120 bytes, then a short line: pieces of 50, 50 and 20 bytes.
    files.files[kName] = std::string(120, 'A') + "\r\nBOOTMODE=5\r\n";
    const IFileFunctions::Handle handle = files.OpenFile(kName, "r", "");
    // The eight extra bytes keep their '#' fill unless a read runs past the capacity, which makes
    // an overrun visible without damaging other variables.
    char line[CBootLoader::kLineCapacity + 8];
    std::memset(line, '#', sizeof line);
    std::uint32_t position = 0;
    std::vector<std::uint32_t> lengths;
    // The same position goes into each call, so every read continues where the last one ended, and
    // a length of 0 ends the loop.
    while (std::uint32_t n = loader.ReadLine(handle, line, &position)) {
        lengths.push_back(n);
        EXPECT_EQ(std::strlen(line), n);
    }
    // Line ends are not counted: the 120 characters give 50 + 50 + 20, and "BOOTMODE=5" gives 10.
    EXPECT_EQ(lengths, (std::vector<std::uint32_t>{50, 50, 20, 10}));
    EXPECT_EQ(line[CBootLoader::kLineCapacity], '#');  // nothing written beyond the line buffer
    files.CloseFile(handle);

    // A piece of a long line is a line of its own.
    Read(std::string(50, 'x') + "BOOTMODE=6\r\n");
    // The 50 filler characters use up the first piece exactly, so the second starts at the key and
    // is read like any other line.
    EXPECT_EQ(loader.GetBootMode(), 6u);
}

TEST_F(BootCfgTest, JunkAndMissingFilesChangeNothing) {
    Read("BOOTMODE=3\r\nUPDATEFROM=\"S\"\r\n");
    std::string junk;
    std::uint32_t seed = 12345;
    for (int i = 0; i < 4000; ++i) {
        // A fixed seed and unsigned arithmetic that wraps at 2^32 produce the same junk on every
        // run, so a failure can be repeated.
        seed = seed * 1103515245u + 12345u;
        char c = static_cast<char>(seed >> 16);
        junk.push_back(c == '=' ? '\0' : c);  // no '=': nothing can split into key and value
    }
    Read(junk);
    Read(std::string(5000, '\0'));
    Read(std::string("\r", 1));
    // Stays set to the end of the test, so the reset further down meets failing opens as well.
    files.failOpen = true;
    loader.ReadBootCfg();
    EXPECT_EQ(loader.GetBootMode(), 3u);
    EXPECT_STREQ(loader.GetUpdateSource(), "S");

    // A file that cannot be created is not written, and nothing breaks.
    files.files.clear();
    loader.ResetBootMode();
    // A failed open returns before MemoryFiles creates an entry, so the map stays empty; looking
    // the name up with [] would itself add one.
    EXPECT_TRUE(files.files.empty());
    // The mode in memory becomes 1 even though it could not be stored.
    EXPECT_EQ(loader.GetBootMode(), 1u);
}

TEST_F(BootCfgTest, WithoutFileSystemNothingHappens) {
    // A separate loader is needed because the fixture's constructor has already given its own one
    // a file system.
    CBootLoader alone;
    alone.ResetBootMode();
    alone.HandOver();
    EXPECT_EQ(alone.GetBootMode(), 1u);
}

}  // namespace
