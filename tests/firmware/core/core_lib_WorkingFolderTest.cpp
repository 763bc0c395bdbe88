/*
 * Tests how a writable working folder is picked and remembered. The choice itself takes the
 * candidate folders and a probe function as arguments, so it can be tested with invented paths and
 * no file access. The real probe is then run on temporary folders, and the last test joins both
 * through the process's current folder. That last choice is kept in process-wide state, so it can
 * be observed just once per run.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "firmware/core/WorkingFolder.hpp"

namespace fs = std::filesystem;

namespace {

// A fresh folder under the system's temporary folder, removed afterwards.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "vt-core-lib-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code error;
        fs::remove_all(path_, error);
    }
    std::string Path() const { return path_.string(); }
    // Directory iteration has no specified order, so comparing the result with a fixed list is
    // reliable for at most one entry.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path_)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

private:
    fs::path path_;
};

}  // namespace

TEST(WorkingFolder, ChoosesTheCurrentFolderThenTheTemporaryOne) {
    // Builds a probe that refuses folders starting with the given prefix: "/work" refuses
    // "/work/cur/" but accepts "/tmp/". An empty prefix refuses nothing.
    auto probeFailsFor = [](std::string failing) {
        return [failing](const char* folder) { return failing.empty() || std::string(folder).rfind(failing, 0) != 0; };
    };
    // The result ends in exactly one slash, whether or not the input had one, so callers can
    // append a file name. An empty result means that no candidate was usable.
    EXPECT_EQ(ChooseWorkingDirectory("/work/cur", "/tmp", probeFailsFor("")), "/work/cur/");
    EXPECT_EQ(ChooseWorkingDirectory("/work/cur/", "/tmp", probeFailsFor("")), "/work/cur/");
    EXPECT_EQ(ChooseWorkingDirectory("/work/cur", "/tmp", probeFailsFor("/work")), "/tmp/");
    EXPECT_EQ(ChooseWorkingDirectory("", "/tmp", probeFailsFor("")), "/tmp/");  // current folder unreadable
    EXPECT_EQ(ChooseWorkingDirectory("/work/cur", "/tmp", [](const char*) { return false; }), "");
    EXPECT_EQ(ChooseWorkingDirectory("", "", probeFailsFor("")), "");
}

TEST(WorkingFolder, ProbeLeavesAnExistingTestFileAlone) {
    TempFolder folder;
    const std::string testFile = folder.Path() + "/test.txt";
    std::ofstream(testFile) << "user data";
    EXPECT_TRUE(IsFolderWritable((folder.Path() + "/").c_str()));
    std::ifstream in(testFile);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "user data");
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"test.txt"});  // the probe file is gone
}

TEST(WorkingFolder, ProbeFailsWithoutAFolder) {
    TempFolder folder;
    EXPECT_FALSE(IsFolderWritable((folder.Path() + "/missing/").c_str()));
    const std::string file = folder.Path() + "/plain";
    std::ofstream(file) << "x";
    // With a slash after it, a regular file is treated as a folder, and nothing can be created
    // inside it.
    EXPECT_FALSE(IsFolderWritable((file + "/").c_str()));
    EXPECT_FALSE(IsFolderWritable(""));
    EXPECT_FALSE(IsFolderWritable(nullptr));
}

TEST(WorkingFolder, IsChosenOnceFromTheCurrentFolder) {
    TempFolder folder;
    TempFolder other;
    const fs::path previous = fs::current_path();
    // Holds only while nothing in this process has called FindWorkingDirectory. Another test that
    // calls it earlier in the same run would break this line and the choice checked below.
    EXPECT_STREQ(GetWorkingDirectory(), "");
    fs::current_path(folder.Path());
    const std::string chosen = FindWorkingDirectory();
    // Moving to a second writable folder would expose a repeated choice, because it would give a
    // different path.
    fs::current_path(other.Path());
    EXPECT_STREQ(FindWorkingDirectory(), chosen.c_str());  // kept for the life of the process
    // Goes back before the two temporary folders are removed, so that the process is not left in a
    // deleted folder.
    fs::current_path(previous);
    // The current folder is reported with symbolic links resolved, so the expected path must be
    // made canonical in case the temporary folder is reached through a link.
    EXPECT_EQ(chosen, fs::canonical(folder.Path()).string() + "/");
    EXPECT_EQ(GetWorkingDirectory(), chosen);
}
