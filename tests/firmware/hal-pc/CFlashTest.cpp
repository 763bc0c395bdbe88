/*
 * Checks the flash emulation, which holds a 2 MiB image in memory and mirrors it to a file,
 * through its public calls. Each test gets its own folder and file from the fixture, opens a
 * CFlash on it, and compares results, image and file. The constructor loads or creates the file,
 * while the sector calls work only after Init, so the tests call Init before they erase, look up
 * or allocate. The last tests take away the backing file or its write access and check what is
 * reported on stderr and what still works in memory.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "TempFolder.hpp"
#include "firmware/hal-pc/CFlash.hpp"

namespace {

constexpr std::uint32_t kSize = CFlash::kSize;

// The range is half-open, so `to` itself is not looked at, and an empty range gives true. The
// caller must know that `to` bytes exist, which is why file sizes are asserted before the contents
// are compared.
bool AllBytes(const std::uint8_t* bytes, std::size_t from, std::size_t to, std::uint8_t value) {
    return std::all_of(bytes + from, bytes + to, [value](std::uint8_t b) { return b == value; });
}

class FlashTest : public ::testing::Test {
protected:
    // The size is asserted first because std::equal walks the length of the file: a longer file
    // would make it read past the end of the image. A failed ASSERT leaves only this helper, not
    // the calling test.
    void ExpectFileMatchesImage(const CFlash& flash) const {
        const std::vector<std::uint8_t> file = TempFolder::Read(path);
        ASSERT_EQ(file.size(), kSize);
        EXPECT_TRUE(std::equal(file.begin(), file.end(), flash.Image()));
    }

    // Must stay declared before `path`, whose initialiser uses it: members are built in the order
    // of declaration.
    TempFolder folder{"hal_flash_"};
    std::string path = folder / "DataFlash.dat";
};

TEST_F(FlashTest, NewFileIsAllErasedAndReportsItsGeometry) {
    CFlash flash(path);
    EXPECT_TRUE(flash.IsFileBacked());
    EXPECT_EQ(flash.Init(), 1u);
    const std::vector<std::uint8_t> file = TempFolder::Read(path);
    ASSERT_EQ(file.size(), kSize);
    EXPECT_TRUE(AllBytes(file.data(), 0, kSize, 0xFF));
    // Filled with 0 so that the 0xFF bytes can only come from Read. The request covers the last
    // 256 bytes: 0x1FFF00 + 0x100 = 0x200000, exactly the end of the flash.
    std::vector<std::uint8_t> buffer(300, 0);
    EXPECT_EQ(flash.Read(0x1FFF00, 256, buffer.data()), 0u);
    EXPECT_TRUE(AllBytes(buffer.data(), 0, 256, 0xFF));

    // `third` starts at 9 to prove that GetInfo writes its 0 and does not just leave the variable
    // alone.
    std::uint32_t chips = 0, size = 0, third = 9;
    EXPECT_EQ(flash.GetInfo(&chips, &size, &third), 0u);
    EXPECT_EQ(chips, 1u);
    EXPECT_EQ(size, kSize);
    EXPECT_EQ(third, 0u);
    // The count includes the closing entry: 35 real sectors, 0 to 34, and entry 35 behind them.
    EXPECT_EQ(flash.GetSectorCount(), 36);
}

TEST_F(FlashTest, SectorTableCoversTheFlashExactly) {
    CFlash flash(path);
    // There is no table until Init has run, so callers must be ready for a null pointer before
    // that.
    EXPECT_EQ(flash.GetSectorTable(), nullptr);
    flash.Init();
    const TFlashSector* table = flash.GetSectorTable();
    ASSERT_NE(table, nullptr);
    std::uint32_t next = 0;
    // Each sector must start where the one before it ended, which rules out gaps and overlaps.
    // Sectors 0 to 3 take 16384 + 8192 + 8192 + 32768 = 65536 bytes, so sector 4 starts at
    // 0x10000.
    for (int i = 0; i < 35; ++i) {
        EXPECT_EQ(table[i].start, next) << i;
        next += table[i].size;
    }
    EXPECT_EQ(next, kSize);
    // The closing entry starts at the end of the flash and has no bytes.
    EXPECT_EQ(table[35].start, kSize);
    EXPECT_EQ(table[35].size, 0u);
    std::uint32_t start = 0, size = 0;
    EXPECT_EQ(flash.GetSector(3, &start, &size), 0u);
    EXPECT_EQ(start, 0x8000u);
    EXPECT_EQ(size, 32768u);
    EXPECT_EQ(flash.GetSector(4, &start, &size), 0u);
    EXPECT_EQ(start, 0x10000u);
    EXPECT_EQ(size, 65536u);
}

TEST_F(FlashTest, FindSectorGivesTheSectorThatHoldsTheAddress) {
    CFlash flash(path);
    flash.Init();
    // The addresses sit on both sides of sector borders: 0x3FFF is the last byte of sector 0 and
    // 0x4000 the first of sector 1. From 0x200000 on there is no sector, which gives index -1 and
    // size 0.
    const struct {
        std::uint32_t address;
        std::int32_t index;
        std::uint32_t size;
    } cases[] = {
        {0x0, 0, 16384},    {0x3FFF, 0, 16384},  {0x4000, 1, 8192},     {0x4001, 1, 8192},     {0x7FFF, 2, 8192},
        {0x8000, 3, 32768}, {0x10000, 4, 65536}, {0x1F0000, 34, 65536}, {0x1F0001, 34, 65536}, {0x1FFFFF, 34, 65536},
        {0x200000, -1, 0},  {0x200001, -1, 0},   {0xFFFFFFFF, -1, 0},
    };
    for (const auto& c : cases) {
        // A value that no case expects, so a miss passes only if FindSector really sets the size
        // to 0.
        std::uint32_t size = 12345;
        EXPECT_EQ(flash.FindSector(c.address, &size), c.index) << std::hex << c.address;
        EXPECT_EQ(size, c.size) << std::hex << c.address;
    }
}

TEST_F(FlashTest, ProgramReadEraseKeepFileAndImageInStep) {
    CFlash flash(path);
    flash.Init();
    // Zeroes the lower half, 0x000000 to 0x0FFFFF, because an erase shows only where the bytes are
    // not 0xFF already. The later checks stop at kSize / 2 for the same reason.
    ASSERT_EQ(flash.Program(0x0, kSize / 2, std::vector<std::uint8_t>(kSize / 2, 0x00).data()), 0u);
    ExpectFileMatchesImage(flash);

    // No bit rule: 0xFF over 0x00 gives 0xFF.
    const std::uint8_t ff = 0xFF;
    ASSERT_EQ(flash.Program(0x100, 1, &ff), 0u);
    std::uint8_t byte = 0;
    ASSERT_EQ(flash.Read(0x100, 1, &byte), 0u);
    EXPECT_EQ(byte, 0xFF);
    ExpectFileMatchesImage(flash);

    // Sector 3 is 0x8000..0xFFFF; nothing else changes.
    ASSERT_EQ(flash.EraseSector(3), 0u);
    EXPECT_TRUE(AllBytes(flash.Image(), 0x8000, 0x10000, 0xFF));
    // The neighbours on both sides still hold 0x00, so the erase kept to its sector.
    EXPECT_TRUE(AllBytes(flash.Image(), 0x10000, kSize / 2, 0x00));
    EXPECT_TRUE(AllBytes(flash.Image(), 0x7000, 0x8000, 0x00));
    ExpectFileMatchesImage(flash);

    // An unaligned address erases its own sector (1: 0x4000..0x5FFF).
    ASSERT_EQ(flash.EraseAt(0x4001), 0u);
    EXPECT_TRUE(AllBytes(flash.Image(), 0x4000, 0x6000, 0xFF));
    EXPECT_TRUE(AllBytes(flash.Image(), 0x6000, 0x8000, 0x00));
    ExpectFileMatchesImage(flash);
}

TEST_F(FlashTest, ContentsSurviveAReopen) {
    const std::uint8_t data[] = {1, 2, 3, 4};
    {
        // The inner scope ends this object before the next one opens the file, so the data can
        // only come back through the file. The four bytes are the last of the flash: 0x1FFFFC + 4
        // = 0x200000.
        CFlash flash(path);
        flash.Init();
        flash.Program(0x1FFFFC, 4, data);
    }
    CFlash again(path);
    again.Init();
    std::uint8_t back[4] = {};
    ASSERT_EQ(again.Read(0x1FFFFC, 4, back), 0u);
    EXPECT_TRUE(std::equal(std::begin(back), std::end(back), std::begin(data)));
}

TEST_F(FlashTest, RequestsOutsideTheFlashAreRefusedAndChangeNothing) {
    CFlash flash(path);
    // Sector operations need Init.
    EXPECT_EQ(flash.EraseSector(0), CFlash::kFlashRefused);
    EXPECT_EQ(flash.EraseAt(0), CFlash::kFlashRefused);
    EXPECT_EQ(flash.FindSector(0, nullptr), -1);
    flash.Init();
    // 0x5A differs from the erased 0xFF and from the zeros in `big`, so a refused call that still
    // wrote or erased something would show in the final check.
    ASSERT_EQ(flash.Program(0, kSize, std::vector<std::uint8_t>(kSize, 0x5A).data()), 0u);

    std::vector<std::uint8_t> big(16, 0x00);
    std::uint32_t start = 7, size = 7;
    EXPECT_EQ(flash.Program(kSize - 8, 16, big.data()), CFlash::kFlashRefused);
    // The end wraps in 32 bits: 0xFFFFFFF8 + 16 gives 8, which looks like a valid end. The Read of
    // 0xFFFFFFFF bytes from address 1 wraps to 0 in the same way.
    EXPECT_EQ(flash.Program(0xFFFFFFF8, 16, big.data()), CFlash::kFlashRefused);
    EXPECT_EQ(flash.Program(0, 1, nullptr), CFlash::kFlashRefused);
    EXPECT_EQ(flash.Read(kSize, 1, big.data()), CFlash::kFlashRefused);
    EXPECT_EQ(flash.Read(1, 0xFFFFFFFF, big.data()), CFlash::kFlashRefused);
    EXPECT_EQ(flash.EraseSector(36), CFlash::kFlashRefused);
    EXPECT_EQ(flash.EraseSector(0xFFFF), CFlash::kFlashRefused);
    EXPECT_EQ(flash.EraseAt(kSize), CFlash::kFlashRefused);
    // A refused GetSector still writes its outputs: both go from 7 to 0.
    EXPECT_EQ(flash.GetSector(36, &start, &size), CFlash::kFlashRefused);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(flash.Read(kSize, 0, big.data()), 0u);  // an empty range at the end is fine

    EXPECT_TRUE(AllBytes(flash.Image(), 0, kSize, 0x5A));
    ExpectFileMatchesImage(flash);
}

TEST_F(FlashTest, AllocateSectorTakesTheLastSectorsThenRefuses) {
    const struct {
        std::uint32_t length;
        bool expectTwo;
    } cases[] = {{0, true}, {1, true}, {65536, true}, {65537, false}};
    for (const auto& c : cases) {
        // Every case starts with a new file and a new object, so sectors taken in one case are
        // free in the next.
        std::filesystem::remove(path);
        CFlash flash(path);
        std::uint32_t start = 0;
        EXPECT_FALSE(flash.AllocateSector(c.length, 0, &start, 0)) << "before Init";
        flash.Init();
        // A fourth argument of 1 makes the call refuse even after Init, when sectors are free.
        EXPECT_FALSE(flash.AllocateSector(c.length, 0, &start, 1)) << "no-search";
        if (!c.expectTwo) {
            EXPECT_FALSE(flash.AllocateSector(c.length, 0, &start, 0)) << c.length;
            continue;
        }
        ASSERT_TRUE(flash.AllocateSector(c.length, 0, &start, 0)) << c.length;
        // Sectors are handed out from the top: 34 at 0x1F0000, then 33 at 0x1E0000. The third
        // request is refused although lower sectors were not handed out, and even length 0 takes a
        // whole sector.
        EXPECT_EQ(start, 0x1F0000u) << c.length;
        ASSERT_TRUE(flash.AllocateSector(c.length, 0, &start, 0)) << c.length;
        EXPECT_EQ(start, 0x1E0000u) << c.length;
        EXPECT_FALSE(flash.AllocateSector(c.length, 0, &start, 0)) << c.length;
        EXPECT_EQ(flash.GetSectorTable()[35].inUse, 0) << "the end entry is never taken";
    }
}

TEST_F(FlashTest, ExistingFilesOfOtherSizesOrKinds) {
    {  // Short: its bytes, then 0xFF; the file is filled up.
        TempFolder::Write(path, 1000, 0x11);
        CFlash flash(path);
        EXPECT_TRUE(AllBytes(flash.Image(), 0, 1000, 0x11));
        EXPECT_TRUE(AllBytes(flash.Image(), 1000, kSize, 0xFF));
        ExpectFileMatchesImage(flash);
    }
    {  // Long: its first 2 MiB.
        TempFolder::Write(path, kSize + 10, 0x22);
        CFlash flash(path);
        EXPECT_TRUE(AllBytes(flash.Image(), 0, kSize, 0x22));
    }
    {  // A folder of that name: erased image in memory, a message, operations work.
        std::filesystem::remove(path);
        std::filesystem::create_directory(path);
        // The message comes from the constructor, so the capture has to start before the object is
        // built.
        testing::internal::CaptureStderr();
        CFlash flash(path);
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_NE(message.find("DataFlash.dat"), std::string::npos) << message;
        EXPECT_FALSE(flash.IsFileBacked());
        EXPECT_TRUE(AllBytes(flash.Image(), 0, kSize, 0xFF));
        flash.Init();
        const std::uint8_t byte = 0;
        EXPECT_EQ(flash.Program(5, 1, &byte), 0u);
        EXPECT_EQ(flash.Image()[5], 0);
        EXPECT_TRUE(std::filesystem::is_directory(path));
    }
}

// A file that may only be read still holds the flash: its contents are used,
// the changes live in memory, and that is said once.
TEST_F(FlashTest, AReadOnlyFileIsReadAndChangesAreNotSaved) {
    TempFolder::Write(path, kSize, 0x33);
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    // Permission bits do not stop a privileged user such as root, so the read-only case cannot be
    // produced there.
    if (::access(path.c_str(), W_OK) == 0) GTEST_SKIP() << "this user may write any file";
    testing::internal::CaptureStderr();
    CFlash flash(path);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("not saved"), std::string::npos) << message;
    EXPECT_TRUE(AllBytes(flash.Image(), 0, kSize, 0x33));
    flash.Init();
    const std::uint8_t byte = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(flash.Program(5, 1, &byte), 0u);
    EXPECT_EQ(flash.EraseSector(0), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "said once, at the start";
    EXPECT_TRUE(AllBytes(TempFolder::Read(path).data(), 0, kSize, 0x33));
}

// A write that fails (here: beyond the process's file-size limit, as on a
// full disk) is refused and reported once; the next failures are not, until
// a write succeeds again.
TEST_F(FlashTest, AFailedWriteIsReportedOnceUntilAWriteSucceeds) {
    // Opened before the limit is set, since creating the file writes all kSize bytes and would
    // itself exceed the limit.
    CFlash flash(path);
    flash.Init();
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit limited = before;
    // Only the soft limit goes down. The hard limit stays, so the old value can be set again
    // without privileges.
    limited.rlim_cur = kSize / 2;
    // SIGXFSZ ends the process by default. Once it is ignored, a write beyond the limit returns an
    // error that the flash can handle.
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const std::uint8_t byte = 0;
    const std::uint32_t beyond = kSize / 2 + 10;
    constexpr std::uint32_t kRefused = CFlash::kFlashRefused;
    testing::internal::CaptureStderr();
    // Results are collected and checked only after the limit is lifted: an ASSERT in between would
    // leave the test with the limit still in force.
    std::vector<std::uint32_t> results;
    for (int i = 0; i < 3; ++i) results.push_back(flash.Program(beyond, 1, &byte));
    results.push_back(flash.Program(5, 1, &byte));
    for (int i = 0; i < 2; ++i) results.push_back(flash.Program(beyond, 1, &byte));
    const std::string messages = testing::internal::GetCapturedStderr();
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(results, (std::vector<std::uint32_t>{kRefused, kRefused, kRefused, 0, kRefused, kRefused}));
    std::size_t count = 0;
    // Two reports are expected from five failures: one for the first three, then one more because
    // the write at address 5 succeeded in between.
    for (std::size_t at = 0; (at = messages.find("write failed", at)) != std::string::npos; ++at) ++count;
    EXPECT_EQ(count, 2u) << messages;
}

}  // namespace
