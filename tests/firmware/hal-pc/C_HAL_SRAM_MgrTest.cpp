/*
 * Checks the file-backed memory image against real files. The fixture gives each test its own
 * temporary folder; a test prepares something at the path, builds an image on it and compares the
 * mapped bytes with what an ordinary read of the file returns. Unusable files are produced with
 * replacement open functions, or with a folder or pipe under the file's name. Tests about locks
 * and killed programs fork a child, which signals over a pipe when it has reached the state to be
 * tested.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/SRAMField.hpp"
#include "firmware/core/WorkingFolder.hpp"
#include "firmware/hal-pc/C_HAL_SRAM_Mgr.hpp"
#include "firmware/hal-pc/SRAMImagePath.hpp"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kSize = C_HAL_SRAM_Mgr::kSize;

class SRAMImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so it needs a writable string, which
        // afterwards holds the real folder name.
        std::string pattern = (fs::temp_directory_path() / "hal_sram_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        path = (folder / "sram.dat").string();
    }
    void TearDown() override { fs::remove_all(folder); }

    std::vector<std::uint8_t> ReadFile() const {
        // A file that cannot be opened reads as an empty vector, so callers assert the size before
        // they index into the result.
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void WriteFile(std::size_t size, std::uint8_t fill) const {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        const std::vector<char> bytes(size, static_cast<char>(fill));
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // An empty range counts as equal.
    static bool AllEqual(const std::uint8_t* bytes, std::size_t size, std::uint8_t value) {
        for (std::size_t i = 0; i < size; ++i)
            if (bytes[i] != value) return false;
        return true;
    }

    fs::path folder;
    std::string path;
};

// Refuses read-write opens as a read-only file or folder would.
int OpenReadOnly(const char* path, int flags, mode_t mode) {
    // The access mode is a masked value, not a single bit, so it must be isolated before the
    // comparison; O_RDWR | O_CREAT is refused, while O_RDONLY with extra flags passes.
    if ((flags & O_ACCMODE) != O_RDONLY) {
        errno = EACCES;
        return -1;
    }
    return ::open(path, flags, mode);
}

// No file can be opened at all, as in a folder that cannot be read.
int OpenNothing(const char*, int, mode_t) {
    errno = EACCES;
    return -1;
}

// The image lies in the working folder (the temporary folder when the current
// one cannot be written), not simply in whatever folder is current.
TEST(SRAMImagePath, IsTheWorkingFolderFollowedByTheFileName) {
    const std::string folder = FindWorkingDirectory();
    ASSERT_FALSE(folder.empty());  // the test runs in a writable folder
    // The two strings are joined without a separator, so the folder string has to end with one
    // itself.
    EXPECT_EQ(DefaultSRAMImagePath(), folder + "sram.dat");
}

TEST_F(SRAMImageTest, FirstStartCreatesAZeroImageOfFullSize) {
    {
        C_HAL_SRAM_Mgr image(path);
        EXPECT_TRUE(image.IsFileBacked());
        EXPECT_EQ(image.GetSize(), kSize);
        // The last address is that of the last byte, not one past the end: 2097152 - 1 = 2097151.
        EXPECT_EQ(image.GetLastAddress() - image.GetFirstAddress(), 2097151);
        EXPECT_TRUE(AllEqual(image.GetFirstAddress(), kSize, 0));
        EXPECT_EQ(fs::file_size(path), kSize);
        std::uint8_t* scratch = image.GetScratchBuffer();
        EXPECT_NE(scratch, nullptr);
        // A second call must return the same buffer rather than a new one.
        EXPECT_EQ(image.GetScratchBuffer(), scratch);
    }
    EXPECT_EQ(fs::file_size(path), kSize);
}

TEST_F(SRAMImageTest, FirstStartOfTheStoreWritesTheKnownHead) {
    { CSRAMMgr store(std::make_unique<C_HAL_SRAM_Mgr>(path)); }
    const std::vector<std::uint8_t> file = ReadFile();
    // Must stop the test on a wrong size, because the offsets of 40 below would run past a shorter
    // file.
    ASSERT_EQ(file.size(), kSize);
    const std::vector<std::uint8_t> head = {0x44, 0x49, 0x4C, 0x43, 0x00, 0x00, 0x15, 0x08, 0x10, 0x00,
                                            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x1F, 0x00,
                                            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x44, 0x49,
                                            0x4C, 0x43, 0x00, 0x00, 0x05, 0x10, 0x8C, 0x01, 0x00, 0x00};
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin(), file.begin() + 40), head);
    EXPECT_TRUE(AllEqual(file.data() + 40, kSize - 40, 0));
}

TEST_F(SRAMImageTest, ShortFileGivesAllZerosAndIsExtended) {
    // One missing byte is enough to discard the whole content: none of the 0xAA bytes may survive,
    // neither in memory nor in the file.
    WriteFile(kSize - 1, 0xAA);
    {
        C_HAL_SRAM_Mgr image(path);
        EXPECT_TRUE(AllEqual(image.GetFirstAddress(), kSize, 0));
    }
    const std::vector<std::uint8_t> file = ReadFile();
    ASSERT_EQ(file.size(), kSize);
    EXPECT_TRUE(AllEqual(file.data(), kSize, 0));
}

TEST_F(SRAMImageTest, LongFileGivesItsFirstBytesAndIsCut) {
    // Too long is treated differently from too short: the first kSize bytes are kept and only the
    // surplus byte is dropped.
    WriteFile(kSize + 1, 0xAA);
    {
        C_HAL_SRAM_Mgr image(path);
        EXPECT_TRUE(AllEqual(image.GetFirstAddress(), kSize, 0xAA));
    }
    EXPECT_EQ(fs::file_size(path), kSize);
}

TEST_F(SRAMImageTest, EveryWriteIsInTheFileAtOnce) {
    C_HAL_SRAM_Mgr image(path);
    image.GetFirstAddress()[0] = 0x12;
    image.GetLastAddress()[0] = 0x34;
    // The image is still alive here, so the bytes must have reached the file without any help from
    // its destructor.
    const std::vector<std::uint8_t> file = ReadFile();
    ASSERT_EQ(file.size(), kSize);
    EXPECT_EQ(file.front(), 0x12);
    EXPECT_EQ(file.back(), 0x34);
}

// The file's blocks are reserved before the mapping is used: a full disk then
// refuses the file at the start (private-memory fallback) instead of failing
// a later write into the mapping. A sparse file of full size gets its blocks.
TEST_F(SRAMImageTest, TheFilesBlocksAreReservedBeforeTheMappingIsUsed) {
    {
        const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
        ASSERT_GE(descriptor, 0);
        // Sets the size without writing data, which leaves a sparse file where the file system
        // supports it.
        ASSERT_EQ(::ftruncate(descriptor, kSize), 0);
        ::close(descriptor);
    }
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    // st_blocks counts units of 512 bytes, so a fully reserved image needs at least 2097152 / 512
    // = 4096 of them. If the file already has that many, the reservation could not be observed.
    if (static_cast<std::uint64_t>(before.st_blocks) * 512 >= kSize) GTEST_SKIP() << "no sparse files here";
    C_HAL_SRAM_Mgr image(path);
    EXPECT_TRUE(image.IsFileBacked());
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_GE(static_cast<std::uint64_t>(after.st_blocks) * 512, kSize);
    EXPECT_TRUE(AllEqual(image.GetFirstAddress(), kSize, 0));
}

TEST_F(SRAMImageTest, SecondProgramInTheSameFolderIsRefused) {
    // Both images can live in one process because a flock lock belongs to the open file, not to
    // the process, so the second open conflicts just as another program's would.
    auto first = std::make_unique<C_HAL_SRAM_Mgr>(path);
    try {
        C_HAL_SRAM_Mgr second(path);
        FAIL() << "a second image on a live file";
    } catch (const SRAMImageInUse& error) {
        EXPECT_NE(std::string(error.what()).find("\"" + path + "\" is in use by another simulator"), std::string::npos)
            << error.what();
    }
    // Destroying the first image must release the file, or the next construction would throw as
    // well.
    first.reset();
    EXPECT_NO_THROW(C_HAL_SRAM_Mgr again(path));
}

// A program that is ending (killed a moment ago: the system lets its lock go
// only as its mapping is torn down) holds the image for a short while; the
// next image waits for it instead of refusing it.
TEST_F(SRAMImageTest, ALockLetGoWithinTheWaitIsTaken) {
    int held[2];
    ASSERT_EQ(::pipe(held), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
        // The child leaves through _exit with a distinct code, so it never runs the fixture's
        // TearDown, and the parent sees in the exit status which step failed.
        if (descriptor < 0 || ::flock(descriptor, LOCK_EX) != 0) ::_exit(2);
        const char done = 1;
        if (::write(held[1], &done, 1) != 1) ::_exit(3);
        ::usleep(200 * 1000);
        ::_exit(0);  // the lock goes with the process
    }
    ::close(held[1]);
    char done = 0;
    // Blocks until the child holds the lock, so the image below really meets a locked file. With
    // the parent's write end closed, a child that dies early gives 0 bytes here instead of a hang.
    ASSERT_EQ(::read(held[0], &done, 1), 1);
    ::close(held[0]);
    std::unique_ptr<C_HAL_SRAM_Mgr> image;
    // The child keeps the lock for about 200 ms after its signal, so the constructor has to wait
    // that out to succeed.
    EXPECT_NO_THROW(image = std::make_unique<C_HAL_SRAM_Mgr>(path));
    int status = 0;
    // The child is collected before the image is checked, so a failed construction does not leave
    // it behind.
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->IsFileBacked());
}

TEST_F(SRAMImageTest, ReadOnlyFileIsLoadedIntoPrivateMemory) {
    WriteFile(kSize, 0x5C);
    testing::internal::CaptureStderr();
    {
        C_HAL_SRAM_Mgr image(path, OpenReadOnly);
        // Ends the capture, which had to start before the constructor ran; exactly one line naming
        // the file is expected.
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(image.IsFileBacked());
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
        EXPECT_NE(message.find("sram.dat"), std::string::npos) << message;
        EXPECT_TRUE(AllEqual(image.GetFirstAddress(), kSize, 0x5C));
        // Writes to the private copy only; the read of the file below must still find 0x5C in its
        // first byte.
        image.GetFirstAddress()[0] = 0;
        EXPECT_EQ(image.GetLastAddress() - image.GetFirstAddress(), 2097151);
    }
    const std::vector<std::uint8_t> file = ReadFile();
    EXPECT_TRUE(AllEqual(file.data(), file.size(), 0x5C));
}

TEST_F(SRAMImageTest, UnusableFileGivesZeroPrivateMemory) {
    struct Case {
        const char* what;
        bool folderNamedLikeTheFile;
        C_HAL_SRAM_Mgr::OpenFunction open;
        // Not used by the folder case, which writes no file.
        std::size_t fileSize;
    };
    // The last case can be opened for reading but is one byte short, so it must give zeros and not
    // the 0x77 fill.
    const Case cases[] = {
        {"folder of that name", true, nullptr, 0},
        {"nothing can be opened", false, OpenNothing, kSize},
        {"read-only and short", false, OpenReadOnly, kSize - 1},
    };
    for (const Case& c : cases) {
        // Clears what the previous case left, be it a file or a folder.
        fs::remove_all(path);
        if (c.folderNamedLikeTheFile)
            fs::create_directory(path);
        else
            WriteFile(c.fileSize, 0x77);
        testing::internal::CaptureStderr();
        {
            // Still alive when the store builds a second image on the same path, so images in
            // private memory must not refuse each other.
            C_HAL_SRAM_Mgr image(path, c.open);
            EXPECT_FALSE(image.IsFileBacked()) << c.what;
            EXPECT_TRUE(AllEqual(image.GetFirstAddress(), kSize, 0)) << c.what;
            // The store runs on it as usual.
            CSRAMMgr store(std::make_unique<C_HAL_SRAM_Mgr>(path, c.open));
            std::uint8_t* data = nullptr;
            // 1 reports a newly made block; the same call returns 0 once the block exists, as the
            // kill test shows.
            EXPECT_EQ(store.AllocSRAMVar(0x00310000, 68, &data), 1) << c.what;
        }
        // Closes this round's capture; googletest allows only one at a time, so the next round
        // could not start its own.
        testing::internal::GetCapturedStderr();
    }
}

TEST_F(SRAMImageTest, PipeOfThatNameGivesZeroPrivateMemoryWithoutWaiting) {
    fs::remove_all(path);
    // Opening a pipe for reading normally blocks until a writer appears, so a mistake here would
    // show as a hang rather than a failed check.
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    testing::internal::CaptureStderr();
    {
        C_HAL_SRAM_Mgr image(path);
        EXPECT_FALSE(image.IsFileBacked());
        EXPECT_TRUE(AllEqual(image.GetFirstAddress(), kSize, 0));
    }
    testing::internal::GetCapturedStderr();
    fs::remove(path);
}

TEST_F(SRAMImageTest, WriteSurvivesAKillRightAfterIt) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The simulator: takes its block, writes a value and is killed.
        CSRAMMgr store(std::make_unique<C_HAL_SRAM_Mgr>(path));
        std::uint8_t* data = nullptr;
        if (store.AllocSRAMVar(0x00310000, 68, &data) != 1) ::_exit(2);
        // Fills bytes 36 to 39 of the 68-byte block. It comes before the signal, so the parent
        // cannot kill the child too early.
        SRAMField::StoreU32(data + 36, 0xC0FFEE01);
        const char done = 1;
        if (::write(ready[1], &done, 1) != 1) ::_exit(3);
        ::pause();
        ::_exit(4);
    }
    ::close(ready[1]);
    char done = 0;
    ASSERT_EQ(::read(ready[0], &done, 1), 1);
    ::close(ready[0]);
    // SIGKILL cannot be handled, so no destructor runs in the child and only what already went
    // through the mapping can survive.
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    // Waiting until the child is gone also ensures that its mapping and lock are released before
    // the file is opened again.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    CSRAMMgr store(std::make_unique<C_HAL_SRAM_Mgr>(path));
    EXPECT_TRUE(store.IsHeaderValid());
    std::uint8_t* data = nullptr;
    // 0 means the block was found, not made anew, so the value read next is the one the child
    // stored.
    ASSERT_EQ(store.AllocSRAMVar(0x00310000, 68, &data), 0);
    EXPECT_EQ(SRAMField::LoadU32(data + 36), 0xC0FFEE01u);
}

}  // namespace
