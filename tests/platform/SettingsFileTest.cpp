/*
 * Runs SettingsFile against real files: how a text becomes an integer, when a read falls back to
 * the caller's default, and what a write leaves on disk. The parse rule is checked as a table
 * without the fixture. The other tests get a folder of their own and a log sink that gathers lines
 * in a string, so a result can be checked through the object, in the raw file and in the log.
 * Several cases change file modes between calls on one SettingsFile, so the order of those steps
 * is part of the test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/Log.hpp"
#include "platform/SettingsFile.hpp"

namespace fs = std::filesystem;
using platform::SettingsFile;

namespace {

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep runs at the same time out of each other's folders,
        // which matters because tests count the entries in theirs.
        dir = fs::temp_directory_path() / ("vt-settings-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        // The sink captures this, so TearDown has to put the previous one back before the fixture
        // is destroyed.
        previous = platform::SetLogSink([this](std::string_view line) { logged += std::string(line) + "\n"; });
    }
    void TearDown() override {
        platform::SetLogSink(previous);
        // Deleting entries needs write and search permission on the folder, not on the files in
        // it, so files left read-only by a test do not hinder the removal.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }
    // The temporary stream closes at the end of the statement, so the text is on file before a
    // caller changes the mode or opens it.
    void Write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
    fs::path dir;
    std::string logged;
    platform::LogSink previous;
};

}  // namespace

// The whole text must be a number, apart from spaces around it: "12x" and a bare "0x" give
// nothing. Hex digits need the prefix, so "1F" fails while 0x1F40 is 4096 + 3840 + 64 = 8000. A
// value outside 32 signed bits is refused, not wrapped: 0x80000000 does not become INT32_MIN.
TEST(SettingsFileParse, IntegerRule) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {"8000", 8000},
        {" 12 ", 12},
        {"-5", -5},
        {"+7", 7},
        {"0x1F40", 8000},
        {"0X1f40", 8000},
        {"0x1F90", 8080},
        {"0x7FFFFFFF", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"0x80000000", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"12x", std::nullopt},
        {"0x", std::nullopt},
        {"0x-5", std::nullopt},
        {"--5", std::nullopt},
        {"1F", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (auto c : cases) EXPECT_EQ(SettingsFile::ParseInteger(c.text), c.value) << c.text;
}

TEST_F(SettingsFileTest, MissingFileReadsDefaultsAndWritesCreateIt) {
    SettingsFile ini(dir / "VarentideM.ini");
    EXPECT_EQ(ini.ReadInteger("Socket", "Port", 8000), 8000);
    EXPECT_FALSE(ini.ReadBool("Socket", "Enabled", false));
    ASSERT_TRUE(ini.WriteInteger("Socket", "Port", 8001));
    ASSERT_TRUE(ini.WriteBool("Socket", "Enabled", true));
    ASSERT_TRUE(ini.WriteInteger("dlg_Main\\Form", "Left", -3));
    ASSERT_TRUE(ini.WriteInteger("socket", "PORT", 8002)) << "case-insensitive: replaces";
    EXPECT_EQ(ini.ReadInteger("SOCKET", "port", 0), 8002);
    EXPECT_TRUE(ini.ReadBool("Socket", "Enabled", false));
    EXPECT_EQ(ini.ReadInteger("dlg_Main\\Form", "Left", 0), -3);
    std::ifstream in(dir / "VarentideM.ini");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // The replaced entry keeps its place and its first spelling, Port under [Socket], although the
    // last write said PORT under socket.
    EXPECT_EQ(text, "[Socket]\nPort=8002\nEnabled=1\n\n[dlg_Main\\Form]\nLeft=-3\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "no temporary left";
}

TEST_F(SettingsFileTest, BadValuesReadAsDefaultsAndCommentsSurviveWrites) {
    // Slot3 has spaces around its equals sign and a carriage return at its end; neither may spoil
    // the value 2.
    Write(dir / "r.ini", "; kept\n[Options]\nSlot2=abc\nSlot3 = 0x2\r\nAnybus=99999999999\n[Other]\nx=1\n");
    SettingsFile file(dir / "r.ini");
    EXPECT_EQ(file.ReadInteger("Options", "Slot2", 1), 1);
    EXPECT_EQ(file.ReadInteger("Options", "Slot3", 1), 2);
    EXPECT_EQ(file.ReadInteger("Options", "Anybus", 1), 1);
    EXPECT_EQ(file.ReadInteger("Options", "x", 4), 4) << "x belongs to another section";
    // The new entry has to land inside [Options], ahead of [Other]; appended at the end of the
    // file it would belong to the wrong section.
    ASSERT_TRUE(file.WriteInteger("Options", "Comm", 0));
    EXPECT_EQ(file.ReadInteger("Options", "Comm", 1), 0);
    EXPECT_EQ(file.ReadInteger("Other", "x", 0), 1);
    EXPECT_EQ(file.ReadText("Options", "Slot2"), "abc");
    std::ifstream in(dir / "r.ini");
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "; kept");
}

TEST_F(SettingsFileTest, ReadOnlyFileIsReadAndItsWritesFailWithALogLine) {
    Write(dir / "VarentideM.ini", "[Socket]\nPort=0x1F40\n");
    // The folder stays writable, so replacing the file by a rename would succeed despite its mode;
    // the refusal has to come from the file's own permissions.
    fs::permissions(dir / "VarentideM.ini", fs::perms::owner_read | fs::perms::group_read);
    SettingsFile ini(dir / "VarentideM.ini");
    EXPECT_EQ(ini.ReadInteger("Socket", "Port", 1), 8000);
    EXPECT_FALSE(ini.WriteInteger("Socket", "Port", 9000));
    EXPECT_NE(logged.find("read-only"), std::string::npos) << logged;
    EXPECT_EQ(ini.ReadInteger("Socket", "Port", 1), 8000);
}

TEST_F(SettingsFileTest, UnreadableFileReadsDefaultsAndIsNotReplaced) {
    const fs::path ini = dir / "VarentideM.ini";
    Write(ini, "[Socket]\nPort=9000\n[Panel]\nPort=18001\n");
    fs::permissions(ini, fs::perms::owner_write);
    SettingsFile file(ini);
    EXPECT_EQ(file.ReadInteger("Socket", "Port", 8000), 8000);
    // A write built on the empty view of an unreadable file would lose the [Panel] section, so it
    // must fail.
    EXPECT_FALSE(file.WriteInteger("Socket", "Enabled", 0));
    EXPECT_NE(logged.find("cannot be read"), std::string::npos) << logged;
    fs::permissions(ini, fs::perms::owner_read | fs::perms::owner_write);
    // The same object finds the entry now, so the earlier failed read does not stick.
    EXPECT_EQ(file.ReadInteger("Panel", "Port", 0), 18001) << "the other entries are still there";
}

TEST_F(SettingsFileTest, AFolderInPlaceOfTheFileReadsDefaultsAndDropsWrites) {
    fs::create_directories(dir / "VarentideM-registry.ini");
    SettingsFile registry(dir / "VarentideM-registry.ini");
    EXPECT_EQ(registry.ReadInteger("gui", "WindowPosX", 10), 10);
    EXPECT_FALSE(registry.WriteInteger("gui", "WindowPosX", 5));
    EXPECT_NE(logged.find("not a file"), std::string::npos);
}

// The working folder may be the shared temporary folder: a name planted
// there (here the name a predictable temporary file would get) never
// redirects a write, and the replaced file keeps its permissions.
TEST_F(SettingsFileTest, WritesGoToAFreshFileThatKeepsTheOldPermissions) {
    const fs::path ini = dir / "VarentideM.ini";
    Write(ini, "[Socket]\nPort=8000\n");
    // Mode 0604 is not what common umasks give a new file, so finding it after the write shows
    // that it was carried over.
    fs::permissions(ini, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    Write(dir / "victim", "untouched\n");
    fs::create_symlink(dir / "victim", fs::path(ini.string() + ".tmp" + std::to_string(::getpid())));

    SettingsFile file(ini);
    ASSERT_TRUE(file.WriteInteger("Socket", "Port", 8001));
    EXPECT_EQ(file.ReadInteger("Socket", "Port", 0), 8001);
    EXPECT_FALSE(fs::is_symlink(ini));
    EXPECT_EQ(fs::status(ini).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    std::ifstream victim(dir / "victim");
    std::string text((std::istreambuf_iterator<char>(victim)), {});
    EXPECT_EQ(text, "untouched\n");
    // The three are the settings file, the victim and the planted link, which counts as an entry
    // itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3) << "no temporary left";
}
