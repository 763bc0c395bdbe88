/*
 * Checks the media of the recorder, which are plain folders in the working folder: internal
 * memory, SD card and USB stick. An environment first moves the process into a temporary folder,
 * and the fixture then empties the three media folders and hands a front panel to the HAL before
 * each test. The panel's boxes decide whether a card or stick is present, and its lamps show the
 * result. The tests go from space and presence over path resolution to opening, searching,
 * parameter and log files, and end with the free path helpers.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TempFolder.hpp"
#include "firmware/core/WorkingFolder.hpp"
#include "firmware/hal-pc/CMedia.hpp"
#include "firmware/hal-pc/HalPanel.hpp"
#include "firmware/hal-pc/MediaFiles.hpp"
#include "platform/FrontPanel.hpp"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kMiB = 1024 * 1024;

// The process works in a fresh folder, chosen once as the program does.
class WorkingFolderEnvironment : public ::testing::Environment {
public:
    // Changes the folder before FindWorkingDirectory is asked, as its answer is then kept for the
    // whole run. The comparison uses the canonical path because the temporary path may lead
    // through a symbolic link.
    void SetUp() override {
        folder = std::make_unique<TempFolder>("hal_media_");
        ASSERT_EQ(::chdir(folder->path.c_str()), 0);
        ASSERT_STREQ(FindWorkingDirectory(), (fs::canonical(folder->path).string() + "/").c_str());
    }
    // Leaves the folder before its owner is destroyed, so the process does not stay in a folder
    // that may be gone.
    void TearDown() override {
        ::chdir("/");
        folder.reset();
    }
    std::unique_ptr<TempFolder> folder;
};
// The initialiser registers the environment before main starts the tests. GoogleTest owns the
// object from then on, so it must not be deleted here.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new WorkingFolderEnvironment);

// With `text` the file holds just that text and `size` is ignored, even when the text is empty.
// Without it the file gets `size` bytes. Missing parent folders are created, and an existing file
// is replaced.
void MakeFile(const std::string& path, std::uint64_t size, const char* text = nullptr) {
    if (fs::path(path).has_parent_path()) fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (text != nullptr) out << text;
    // Closed first, so that the stream has nothing left to write when the file is resized by its
    // path.
    out.close();
    if (text == nullptr) fs::resize_file(path, size);  // sparse
}

std::string ReadText(const std::string& path) {
    const std::vector<std::uint8_t> bytes = TempFolder::Read(path);
    return {bytes.begin(), bytes.end()};
}

class MediaTest : public ::testing::Test {
protected:
    // The names are relative: they hit the right folders only because the environment has changed
    // the working folder.
    void SetUp() override {
        SetHalFrontPanel(&panel);
        for (const char* name : {"Internal", "SD", "USBStick"}) fs::remove_all(name);
    }
    // The HAL holds a pointer to `panel`, which ends with the fixture, so the pointer is cleared
    // first.
    void TearDown() override { SetHalFrontPanel(nullptr); }

    struct Space {
        bool usable;
        std::uint32_t capacity, freeBytes, used, fourth;
    };
    // Starts from zeros, so values that CheckMedium does not write are at least defined.
    static Space Check(CMedia& medium) {
        Space s{};
        s.usable = medium.CheckMedium(&s.capacity, &s.freeBytes, &s.used, &s.fourth);
        return s;
    }

    platform::FrontPanel panel;
};

TEST_F(MediaTest, RootFoldersLieInTheWorkingFolder) {
    const std::string working = GetWorkingDirectory();
    const struct {
        std::uint32_t kind;
        const char* folder;
    } cases[] = {{CMedia::kInternal, "Internal/"}, {CMedia::kSDCard, "SD/"}, {CMedia::kUSBStick, "USBStick/"}};
    for (const auto& c : cases) {
        CMedia medium(c.kind);
        // SetUp has removed the folders, so the folder found below was made again by constructing
        // and checking the medium.
        EXPECT_TRUE(Check(medium).usable) << c.folder;
        EXPECT_EQ(medium.RootFolder(), working + c.folder);
        EXPECT_TRUE(fs::is_directory(working + c.folder));
        std::uint32_t kind = 9, capacity = 0, third = 9;
        EXPECT_EQ(medium.GetMediumInfo(&kind, &capacity, &third), 0u);
        EXPECT_EQ(kind, c.kind);
        // 25 MiB: 25 * 1048576 = 26214400.
        EXPECT_EQ(capacity, 26214400u);
        EXPECT_EQ(third, 0u);
    }
}

TEST_F(MediaTest, UsedAndFreeSpaceAreCountedIn64BitsAndCapped) {
    CMedia medium(CMedia::kInternal);
    ASSERT_TRUE(Check(medium).usable);
    const std::string root = medium.RootFolder();

    MakeFile(root + "rec_data/a.dat", 6 * kMiB);
    MakeFile(root + ".hidden", 3 * kMiB);  // hidden files count
    MakeFile(root + "deep/er/b.bin", 1 * kMiB);
    // 6 + 3 + 1 = 10 MiB are used, 10485760 bytes, and 25 - 10 = 15 MiB are free, 15728640 bytes.
    Space s = Check(medium);
    EXPECT_TRUE(s.usable);
    EXPECT_EQ(s.capacity, 26214400u);
    EXPECT_EQ(s.used, 10485760u);
    EXPECT_EQ(s.freeBytes, 15728640u);
    EXPECT_EQ(s.fourth, 0u);

    // A symbolic-link loop and a link to a big file outside count nothing.
    fs::create_directory_symlink("..", root + "deep/loop");
    // Lies beside the medium's folder in the working folder. If links were followed, its 20 MiB
    // would be added to the used space, and the loop would count files again.
    MakeFile(root + "../outside.bin", 20 * kMiB);
    fs::create_symlink(root + "../outside.bin", root + "link.bin");
    s = Check(medium);
    EXPECT_EQ(s.used, 10485760u);

    MakeFile(root + "more.bin", 20 * kMiB);  // 30 MiB in all
    // 30 MiB exceed the capacity of 25: used stops at the capacity and free at 0, where a plain
    // unsigned 25 - 30 would wrap to a huge number.
    s = Check(medium);
    EXPECT_TRUE(s.usable);
    EXPECT_EQ(s.used, 26214400u);
    EXPECT_EQ(s.freeBytes, 0u);

    fs::remove(root + "more.bin");
    // 3 GiB are 3221225472 bytes, more than a signed 32-bit number can hold, so a sum of that type
    // would turn negative.
    MakeFile(root + "huge.bin", 3ull * 1024 * kMiB);  // over 2 GiB, sparse
    s = Check(medium);
    EXPECT_EQ(s.used, 26214400u);
    EXPECT_EQ(s.freeBytes, 0u);
    // SetUp clears only the three media folders, so a file beside them has to be removed by the
    // test itself.
    fs::remove("outside.bin");
}

TEST_F(MediaTest, TheProbeNeverTouchesAnExistingTestFile) {
    CMedia medium(CMedia::kSDCard);
    fs::create_directories(medium.RootFolder());
    MakeFile(medium.RootFolder() + "test.txt", 0, "keep me");
    EXPECT_TRUE(Check(medium).usable);
    EXPECT_EQ(ReadText(medium.RootFolder() + "test.txt"), "keep me");
    // One entry means that the probe for write access also left no file of its own behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(medium.RootFolder()), fs::directory_iterator()), 1);
}

TEST_F(MediaTest, MountAndRemovalFollowTheBoxesAndLampsFollowTheMedia) {
    const struct {
        std::uint32_t kind;
        platform::Medium medium;
    } cases[] = {{CMedia::kSDCard, platform::Medium::SDCard}, {CMedia::kUSBStick, platform::Medium::USBStick}};
    for (const auto& c : cases) {
        CMedia medium(c.kind);
        // Mount gives 1 while the box is not ticked and 0 on success.
        EXPECT_EQ(medium.Mount(), 1u);
        EXPECT_FALSE(medium.IsPresent());
        EXPECT_FALSE(panel.MediumLamp(c.medium));

        panel.SetMediumInserted(c.medium, true);
        // Sets the flags the wrong way round on purpose: Mount must clear busy and suspended, and
        // restart the delay that was just cleared.
        medium.SetBusy(true);
        medium.SetSuspended(true);
        medium.ClearRecognitionDelay();
        EXPECT_EQ(medium.Mount(), 0u);
        EXPECT_TRUE(medium.IsPresent());
        EXPECT_FALSE(medium.IsBusy());
        EXPECT_FALSE(medium.IsSuspended());
        // Mounting starts the recognition delay anew: the SD card's only.
        EXPECT_EQ(medium.IsRecognitionDelayActive(), c.kind == CMedia::kSDCard);
        EXPECT_TRUE(panel.MediumLamp(c.medium));
        EXPECT_FALSE(medium.CheckRemoved());

        // Gives the capacity a value above 0 first, so that its reset on removal can be seen.
        ASSERT_TRUE(medium.UpdateCapacity());
        EXPECT_GT(medium.GetUsableCapacity(), 0u);
        panel.SetMediumInserted(c.medium, false);
        // One call notices the removal and does the whole clean-up: not present, no capacity, lamp
        // off.
        EXPECT_TRUE(medium.CheckRemoved());
        EXPECT_FALSE(medium.IsPresent());
        EXPECT_EQ(medium.GetUsableCapacity(), 0u);
        EXPECT_FALSE(panel.MediumLamp(c.medium));
    }
    // The internal memory has no box on the panel. It mounts at once and does not count as
    // removed.
    CMedia internal(CMedia::kInternal);
    EXPECT_EQ(internal.Mount(), 0u);
    EXPECT_FALSE(internal.CheckRemoved());
}

TEST_F(MediaTest, PathsOutsideTheMediumAreRefused) {
    CMedia internal(CMedia::kInternal);
    CMedia sd(CMedia::kSDCard);
    ASSERT_TRUE(Check(internal).usable);
    ASSERT_TRUE(Check(sd).usable);
    const std::string root = internal.RootFolder();
    // The link leads from the medium to the working folder, so "up/sram.dat" looks like an inner
    // path but ends outside. Resolving has to follow links before it decides.
    fs::create_directory_symlink("..", root + "up");
    fs::create_directory(root + "sub");
    // A path may come with drive A: (internal memory only), with backslashes, or as a full host
    // path. Dots are fine while the result stays inside: "../a.txt" in "sub/" gives root +
    // "a.txt", but from the root itself it is refused.
    const struct {
        CMedia* medium;
        std::string name;
        std::string folder;
        std::string expected;  // empty: refused
    } cases[] = {
        {&internal, "A:/boot.cfg", "", root + "boot.cfg"},
        {&internal, "boot.cfg", "A:\\", root + "boot.cfg"},
        {&internal, "a.txt", "", root + "a.txt"},
        {&internal, "x.txt", "sub\\", root + "sub/x.txt"},
        {&internal, "x.txt", root + "sub/", root + "sub/x.txt"},
        {&internal, "../a.txt", "sub/", root + "a.txt"},
        {&internal, "./a.txt", "", root + "a.txt"},
        {&internal, "../a.txt", "", ""},
        {&internal, "..\\..\\etc\\passwd", "", ""},
        {&internal, "/etc/passwd", "", ""},
        {&internal, "up/sram.dat", "", ""},
        {&internal, "C:/x", "", ""},
        {&sd, "A:/boot.cfg", "", ""},
        {&sd, root + "a.txt", "", ""},
    };
    for (const auto& c : cases) {
        const auto resolved = c.medium->Resolve(c.name.c_str(), c.folder.c_str());
        // value_or turns a refusal into an empty string, which matches the empty `expected` of the
        // refused cases.
        EXPECT_EQ(resolved.value_or(""), c.expected) << c.name << " in " << c.folder;
    }
    // A null folder counts as the root, like an empty one.
    EXPECT_EQ(internal.Resolve("a.txt", nullptr).value_or(""), root + "a.txt");
    // OpenFile applies the same rule, and it must do so before it creates anything: no file may
    // appear in the working folder.
    EXPECT_EQ(internal.OpenFile("../escape.txt", "w", ""), kInvalidMediaHandle);
    EXPECT_FALSE(fs::exists("escape.txt"));
    EXPECT_EQ(internal.Exists("up/sram.dat"), 0);
}

TEST_F(MediaTest, OpenFileKeepsTheRecordersModeTable) {
    CMedia medium(CMedia::kInternal);
    ASSERT_TRUE(Check(medium).usable);
    // "r" on a missing file creates an empty one.
    TMediaHandle h = medium.OpenFile("new.txt", "r", "");
    // Unlike fopen, "r" does not fail on a missing file, so a valid handle does not prove that the
    // file was there before.
    ASSERT_NE(h, kInvalidMediaHandle);
    char buffer[16] = {};
    EXPECT_EQ(medium.ReadFile(h, buffer, sizeof buffer), 0);
    EXPECT_EQ(medium.WriteFile(h, "x", 1), 0u) << "r gives no write access";
    medium.CloseFile(h);
    EXPECT_TRUE(medium.IsFile("new.txt", ""));

    MakeFile(medium.RootFolder() + "f.txt", 0, "0123456789");
    h = medium.OpenFile("f.txt", "w", "");  // no truncation, starts at 0
    EXPECT_EQ(medium.WriteFile(h, "ab", 2), 2u);
    medium.CloseFile(h);
    EXPECT_EQ(ReadText(medium.RootFolder() + "f.txt"), "ab23456789");

    // The file has 10 bytes, so after one more byte the position is 11. Origin 1 with offset 0
    // just asks for the position.
    h = medium.OpenFile("f.txt", "a+", "");  // at the end
    EXPECT_EQ(medium.WriteFile(h, "Z", 1), 1u);
    EXPECT_EQ(medium.SeekFile(h, 0, 1), 11u);
    medium.CloseFile(h);

    h = medium.OpenFile("f.txt", "r+", "");  // read, at the end
    // "r+" starts at the end, so the first read gives 0 bytes. After the seek to 2, "ab23456789Z"
    // yields "234".
    EXPECT_EQ(medium.ReadFile(h, buffer, 4), 0);
    EXPECT_EQ(medium.SeekFile(h, 2, 0), 2u);
    EXPECT_EQ(medium.ReadFile(h, buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "234");
    // Origin 2 counts from the end: 11 - 1 = 10. An unknown origin such as 7 gives 0, the same as
    // a seek to the start.
    EXPECT_EQ(medium.SeekFile(h, -1, 2), 10u);
    EXPECT_EQ(medium.SeekFile(h, 0, 7), 0u);
    medium.CloseFile(h);

    // A bad handle gives -2 on reading, which sets it apart from 0 at the end of the file. Writing
    // has only 0 for both no access and a bad handle.
    EXPECT_EQ(medium.ReadFile(kInvalidMediaHandle, buffer, 1), -2);
    EXPECT_EQ(medium.WriteFile(kInvalidMediaHandle, "x", 1), 0u);
    EXPECT_TRUE(medium.DeleteFile("f.txt", ""));
    EXPECT_FALSE(medium.IsFile("f.txt", ""));
}

TEST_F(MediaTest, OnlyPlainFilesOpenAndAPipeIsNeverWaitedOn) {
    CMedia medium(CMedia::kInternal);
    ASSERT_TRUE(Check(medium).usable);
    const std::string root = medium.RootFolder();
    fs::create_directory(root + "folder");
    // Opening a pipe normally waits for a partner at the other end. Without the check for a plain
    // file, this test would hang instead of failing.
    ASSERT_EQ(::mkfifo((root + "pipe").c_str(), 0644), 0);
    for (const char* mode : {"r", "w", "a+"}) {
        EXPECT_EQ(medium.OpenFile("pipe", mode, ""), kInvalidMediaHandle) << mode;
        EXPECT_EQ(medium.OpenFile("folder", mode, ""), kInvalidMediaHandle) << mode;
    }
    medium.SetLogFolder(root);
    ASSERT_EQ(::mkfifo((root + "LogFile.txt").c_str(), 0644), 0);
    EXPECT_FALSE(medium.WriteLogFile("x", nullptr));

    // A file opened for reading blocks as usual (no leftover non-blocking mode).
    MakeFile(root + "f.txt", 0, "abc");
    const TMediaHandle h = medium.OpenFile("f.txt", "r", "");
    ASSERT_NE(h, kInvalidMediaHandle);
    // The handle is a POSIX descriptor, so its flags can be read directly.
    EXPECT_EQ(::fcntl(h, F_GETFL) & O_NONBLOCK, 0);
    medium.CloseFile(h);
}

TEST_F(MediaTest, FindFileReportsPlainFilesOnly) {
    CMedia medium(CMedia::kInternal);
    ASSERT_TRUE(Check(medium).usable);
    const std::string root = medium.RootFolder();
    MakeFile(root + "data/B.DAT", 0, "12345");
    MakeFile(root + "data/a.dat", 0, "1");
    MakeFile(root + "data/.hidden.dat", 0, "1");
    MakeFile(root + "data/note.txt", 0, "1");
    fs::create_directory(root + "data/folder.dat");

    TFindContext context;
    TFindEntry entry{};
    // `name` is the pattern on the way in and the found file on the way out. It must be set again
    // before every new search.
    std::strcpy(entry.name, "*.dat");
    std::vector<std::string> found;
    // Mode 0 starts a search, 1 continues it and 2 closes it. The result is 1 as long as there is
    // a file in `entry`.
    for (std::uint16_t mode = 0; medium.FindFile(&context, &entry, mode, "data/") == 1; mode = 1)
        found.push_back(std::string(entry.name) + ":" + std::to_string(entry.size));
    // The order of a folder listing is not fixed, so the names are sorted. Capitals sort before
    // small letters, so "B.DAT" comes first.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"B.DAT:5", "a.dat:1"}));
    EXPECT_EQ(medium.FindFile(&context, &entry, 2, "data/"), 1u);
    EXPECT_EQ(context.handle, nullptr);

    // A search that cannot start leaves no search open, not even the former one.
    std::strcpy(entry.name, "*.dat");
    ASSERT_EQ(medium.FindFile(&context, &entry, 0, "data/"), 1u);
    std::strcpy(entry.name, "../*.dat");
    EXPECT_EQ(medium.FindFile(&context, &entry, 0, "data/../"), 0u);
    EXPECT_EQ(context.handle, nullptr);
    std::strcpy(entry.name, "*.dat");
    ASSERT_EQ(medium.FindFile(&context, &entry, 0, "data/"), 1u);
    // A null entry also fails to start a search, and it too closes the one that was open.
    EXPECT_EQ(medium.FindFile(&context, nullptr, 0, "data/"), 0u);
    EXPECT_EQ(context.handle, nullptr);

    EXPECT_EQ(medium.GetFileSize("b.dat", "data/"), 5u);  // names match without regard to case
    // A hidden file and a folder give size 0, so 0 does not tell an empty file from one that is
    // not reported.
    EXPECT_EQ(medium.GetFileSize(".hidden.dat", "data/"), 0u);
    EXPECT_EQ(medium.GetFileSize("folder.dat", "data/"), 0u);
    EXPECT_GT(GetFileDosDateTime((root + "data/a.dat").c_str()), 0);
    EXPECT_EQ(GetFileDosDateTime((root + "data").c_str()), -1);
}

TEST_F(MediaTest, DataFilesComeFromTheMediumsDataFolder) {
    // These two lie in the working folder, not on the medium, and must not turn up as data files.
    MakeFile("DataFlash.dat", 0, "x");
    MakeFile("sram.dat", 0, "x");
    CMedia medium(CMedia::kSDCard);
    panel.SetMediumInserted(platform::Medium::SDCard, true);
    ASSERT_TRUE(Check(medium).usable);
    char name[260];
    std::uint32_t size = 99;
    // There is no rec_data folder yet: the search finds nothing and still sets the size from 99 to
    // 0.
    EXPECT_EQ(medium.FindNextDataFile(name, 1, &size), 0u);
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(panel.MediumLamp(platform::Medium::SDCard));

    // Files with this device's identifier behind the data family's prefix must
    // have the family's name length and tag; others are taken.
    const TMediumIdentity identity{1, "ABC", 0};
    medium.ApplyIdentity(identity);
    // The name has 41 characters. The variant that ends in 071 has 42 and is left out for its
    // length alone, while the one with "rec_xxxx" has the right length but the wrong tag.
    const std::string taken = "rec_data ABC 0007 2007-07-13 14-55-07.dat";
    MakeFile(medium.RootFolder() + "rec_data/" + taken, 0, "123");                                  // taken
    MakeFile(medium.RootFolder() + "rec_data/rec_xxxx ABC 0007 2007-07-13 14-55-07.dat", 0, "1");   // wrong tag
    MakeFile(medium.RootFolder() + "rec_data/rec_data ABC 0007 2007-07-13 14-55-071.dat", 0, "1");  // wrong length
    MakeFile(medium.RootFolder() + "rec_data/other.dat", 0, "12");  // no identifier: taken
    // The media ignore case: so do the identifier and the tag.
    const std::string takenUpper = "REC_DATA abc 0008 2007-07-13 14-55-07.dat";
    MakeFile(medium.RootFolder() + "rec_data/" + takenUpper, 0, "1234");                           // taken
    MakeFile(medium.RootFolder() + "rec_data/Rec_XyZw abc 0009 2007-07-13 14-55-07.dat", 0, "1");  // wrong tag
    std::vector<std::string> found;
    // A restart value of 1 begins a new search and 0 goes on with it, so only the first round
    // passes 1.
    for (std::uint8_t restart = 1; medium.FindNextDataFile(name, restart, &size) == 1; restart = 0)
        found.push_back(std::string(name) + ":" + std::to_string(size));
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{takenUpper + ":4", "other.dat:2", taken + ":3"}));
    EXPECT_EQ(medium.FindNextDataFile(name, 0, &size), 0u);
    fs::remove("DataFlash.dat");
    fs::remove("sram.dat");
}

TEST_F(MediaTest, ParameterFileComesFromTheChooserInsideTheMedium) {
    CMedia medium(CMedia::kUSBStick);
    ASSERT_TRUE(Check(medium).usable);
    const std::string root = medium.RootFolder();
    MakeFile(root + "p.rpd", 0, "PARAMS");
    MakeFile(root + "empty.rpd", 0, "");
    char buffer[4] = {};
    EXPECT_FALSE(medium.LoadParameterFile(buffer, sizeof buffer)) << "no answerer: cancelled";

    // The handler holds these by reference: changing `answer` steers the next choice, and the
    // handler must be removed before they go out of scope. An empty answer means cancelled.
    std::string askedFolder, askedName, answer;
    panel.SetChooserHandler([&](const std::string& folder, const std::string& fileName) {
        askedFolder = folder;
        askedName = fileName;
        return platform::FileChoice{!answer.empty(), answer};
    });
    answer = root + "p.rpd";
    EXPECT_TRUE(medium.LoadParameterFile(buffer, sizeof buffer));
    // The file has six bytes and the buffer four: loading fills the buffer and stops. No
    // terminator is added, so the length is given here.
    EXPECT_EQ(std::string(buffer, 4), "PARA");
    EXPECT_EQ(askedFolder, root);
    EXPECT_EQ(askedName, root + "QTX003A.rpd");
    // Refused in turn: a cancelled choice, an empty file, a missing file and a path that leaves
    // the medium.
    for (const std::string& refused : {std::string(), root + "empty.rpd", root + "missing.rpd", root + "../x.rpd"}) {
        answer = refused;
        EXPECT_FALSE(medium.LoadParameterFile(buffer, sizeof buffer)) << refused;
    }
    panel.SetChooserHandler(nullptr);
}

TEST_F(MediaTest, LogFileIsAppendedInTheLogFolder) {
    CMedia medium(CMedia::kInternal);
    ASSERT_TRUE(Check(medium).usable);
    EXPECT_TRUE(medium.WriteLogFile("nothing", nullptr));  // no log folder: nothing written
    medium.SetLogFolder(medium.RootFolder() + "service");
    fs::create_directory(medium.GetLogFolder());
    EXPECT_TRUE(medium.WriteLogFile("one;", "two;"));
    EXPECT_TRUE(medium.WriteLogFile("three", nullptr));
    // The two parts and the successive calls are joined as they are, without separators or line
    // ends.
    EXPECT_EQ(ReadText(medium.RootFolder() + "service/LogFile.txt"), "one;two;three");
    // A log folder outside the medium makes writing fail, whereas no log folder at all counts as
    // success.
    medium.SetLogFolder("/tmp");
    EXPECT_FALSE(medium.WriteLogFile("x", nullptr));
}

TEST(MediaFiles, PathHelpers) {
    char out[64];
    // The result keeps its closing separator, so a file name can be appended directly. A name
    // without a folder gives an empty string.
    ParentPath(out, "A:\\folder\\sub");
    EXPECT_STREQ(out, "A:\\folder\\");
    ParentPath(out, "A:\\folder");
    EXPECT_STREQ(out, "A:\\");
    ParentPath(out, "file.txt");
    EXPECT_STREQ(out, "");
    StripTrailingBackslash(out, "dir\\");
    EXPECT_STREQ(out, "dir");
    // A forward slash is removed as well, whatever the name of the function says.
    StripTrailingBackslash(out, "dir/");
    EXPECT_STREQ(out, "dir");
    // Counts up to and including the last separator: "a/b/" is 4 characters. Without a separator
    // it is 0.
    EXPECT_EQ(LastSeparatorLength("/", "a/b/c"), 4u);
    EXPECT_EQ(LastSeparatorLength("/", "abc"), 0u);
    EXPECT_FALSE(CreateFolderPath(""));
    EXPECT_NE(GetFreeDiskSpace("."), ~std::uint64_t{0});
    // All bits set marks a failure, so it cannot be mistaken for a full disk with 0 bytes free.
    EXPECT_EQ(GetFreeDiskSpace("/no/such/folder"), ~std::uint64_t{0});
}

}  // namespace
