#pragma once
// The recorded data across program starts, for the program tests: runs of
// varentide-sim in one working folder (headless, or with the service
// socket), the data files of its internal medium and their blocks, and the
// data read back over the service socket.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/ServiceClient.hpp"
#include "tests/shell/ProgramChild.hpp"

namespace programtest {

inline std::uint16_t U16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) << 8 |
                                      static_cast<unsigned char>(bytes[at + 1]));
}

// A block as the files and the raw readout carry it.
struct Block {
    std::size_t offset;
    std::uint16_t configNumber;
};

// The complete blocks of a block stream from `at`, each found by its used
// length and checked by its trailer.
inline std::vector<Block> BlocksFrom(const std::string& bytes, std::size_t at) {
    std::vector<Block> blocks;
    while (at + 41 <= bytes.size() && U16(bytes, at) == 0xFE04) {
        const std::uint16_t used = U16(bytes, at + 4);
        if (used < 41 || at + used > bytes.size() || U16(bytes, at + used - 4) != used ||
            U16(bytes, at + used - 2) != 0xFE09)
            break;
        blocks.push_back({at, U16(bytes, at + 6)});
        at += used;
    }
    return blocks;
}

inline std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The whole snapshot of a configuration number as PC software reads it
// ("DK", then "DM" portions); empty when there is none.
inline std::string ReadSnapshot(ServiceClient& client, std::uint16_t number) {
    std::string snapshot;
    std::string answer = Ask(client, "DK0;" + std::to_string(number), std::chrono::seconds(30));
    for (unsigned seq = 1; answer.size() >= 2; ++seq) {
        snapshot += answer.substr(2);
        if (answer[0] != '1') break;
        answer = Ask(client, "DM0;" + std::to_string(seq % 10), std::chrono::seconds(30));
    }
    return snapshot;
}

class ProgramStorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("vt-program-storage-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        // A run that a failed check left running ends here.
        for (pid_t pid : running) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        std::filesystem::remove_all(dir);
    }

    // Analog inputs 1 to 3 (4-20 mA, 0 to 100) in group 1, black slot: analog
    // input `black`; every run gives the same values over the saved setup.
    std::vector<std::string> Setup(int black) const {
        std::vector<std::string> args;
        for (int n = 1; n <= 3; ++n) {
            for (const char* value : {"A_SIGNAL:%=1", "A_SIGRNG:%=1", "A_SCAL_L:%=0", "A_SCAL_H:%=100"}) {
                std::string setting = value;
                setting.replace(setting.find('%'), 1, std::to_string(n));
                args.insert(args.end(), {"--setup", setting});
            }
        }
        for (const char* value : {"GRPBLUE:1=1", "GRP_S1MD:1=1", "GRP_S2MD:1=1", "GRP_STD:1=2"})
            args.insert(args.end(), {"--setup", value});
        args.insert(args.end(), {"--setup", "GRPBLACK:1=" + std::to_string(black)});
        return args;
    }
    // A headless run of `seconds` with the setup of Setup(black); its output.
    std::string HeadlessRun(int black, int seconds, const std::string& name,
                            const std::vector<std::string>& more = {}) const {
        std::vector<std::string> args{"--headless",
                                      "--workdir",
                                      dir.string(),
                                      "--panel-port",
                                      "0",
                                      "--slider",
                                      "1=500",
                                      "--slider",
                                      "2=200",
                                      "--slider",
                                      "3=250",
                                      "--run-for",
                                      std::to_string(seconds)};
        const auto setup = Setup(black);
        args.insert(args.end(), setup.begin(), setup.end());
        args.insert(args.end(), more.begin(), more.end());
        Child child = Start(args, dir / (name + ".txt"));
        EXPECT_EQ(WaitExit(child.pid, seconds + 30), 0) << Slurp(child.output);
        return Slurp(child.output);
    }
    // A run with the service socket (the program with its device GUI, no page).
    Child SocketRun(int black, const std::string& name, const std::vector<std::string>& more = {}) {
        port = FreeServicePort();
        EXPECT_NE(port, 0);
        std::ofstream(dir / "VarentideM.ini") << "[Socket]\nPort=" << port << "\nEnabled=1\n";
        std::vector<std::string> args{"--panel-port", "0", "--workdir", dir.string()};
        const auto setup = Setup(black);
        args.insert(args.end(), setup.begin(), setup.end());
        args.insert(args.end(), more.begin(), more.end());
        Child child = Start(args, dir / (name + ".txt"));
        running.push_back(child.pid);
        // The device GUI comes first: a loaded machine takes its time.
        EXPECT_TRUE(WaitForText(child.output, "press Ctrl-C to end", 30)) << Slurp(child.output);
        return child;
    }
    void End(const Child& child) {
        kill(child.pid, SIGTERM);
        EXPECT_EQ(WaitExit(child.pid, 30), 0) << Slurp(child.output);
        running.erase(std::remove(running.begin(), running.end(), child.pid), running.end());
    }
    std::filesystem::path RecData() const { return dir / "Internal" / "rec_data"; }
    // The data files, oldest first (their names carry their start times).
    std::vector<std::filesystem::path> DataFiles() const {
        std::vector<std::filesystem::path> files;
        if (!std::filesystem::is_directory(RecData())) return files;
        for (const auto& entry : std::filesystem::directory_iterator(RecData()))
            if (entry.path().filename().string().rfind("rec_data ", 0) == 0) files.push_back(entry.path());
        std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
            return a.filename().string().substr(26) < b.filename().string().substr(26);
        });
        return files;
    }
    static std::size_t SnapshotLength(const std::string& file) { return file.size() >= 6 ? U16(file, 4) : 0; }
    static std::vector<Block> BlocksOfFile(const std::string& file) { return BlocksFrom(file, SnapshotLength(file)); }
    // The whole raw block stream of the data family for reader `r`, read
    // from the oldest data ("DR") in portions and committed.
    static std::string ReadAll(ServiceClient& client, int r) {
        const auto ask = [&](const std::string& request) { return Ask(client, request, std::chrono::seconds(30)); };
        std::string stream;
        std::string answer = ask("DR" + std::to_string(r) + ";0");
        for (unsigned seq = 1; answer.size() >= 2; ++seq) {
            stream += answer.substr(2);
            if (answer[0] != '1') break;
            answer = ask("DN" + std::to_string(r) + ";0;" + std::to_string(seq % 10));
        }
        EXPECT_EQ(answer[0], '0') << "the readout ends with its last portion: " << answer;
        EXPECT_EQ(ask("DD" + std::to_string(r) + ";0"), "0");
        return stream;
    }

    // The stream of ReadAll once the internal medium is recognised (the
    // readout gives nothing before): asked again for up to 30 s.
    static std::string ReadAllOnceReady(ServiceClient& client, int r) {
        std::string stream;
        for (int i = 0; i < 60 && (stream = ReadAll(client, r)).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return stream;
    }

    // A socket run of the setup of Setup(black) that reads the data out
    // `readouts` times, 1.5 s apart, and ends: each readout closes the open
    // block, so the data files gain that many blocks with records. A readout
    // before the setup's first record closes no block: with `files`, the run
    // reads on, 1.5 s apart, until the data files number that many (for up
    // to 90 s), so a new setup's first block has started its file.
    void RunWithReadouts(int black, const std::string& name, int readouts, std::size_t files = 0) {
        Child child = SocketRun(black, name);
        {
            ServiceClient client(port);
            ASSERT_TRUE(client.Connected()) << Slurp(child.output);
            ASSERT_EQ(AskUntil(client, "APSIZE", "0750"), "0750");
            ASSERT_FALSE(ReadAllOnceReady(client, 0).empty());
            for (int i = 1; i < readouts; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                ReadAll(client, 0);
            }
            for (int i = 0; i < 60 && DataFiles().size() < files; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                ReadAll(client, 0);
            }
        }
        End(child);
    }

    // Something else fills the internal medium (a file beside its folders)
    // until less than an event file takes stays free; its path.
    std::filesystem::path FillInternalMedium() const {
        std::uintmax_t used = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "Internal"))
            if (entry.is_regular_file()) used += entry.file_size();
        const std::uintmax_t capacity = 26214400;
        EXPECT_LT(used + 60000, capacity);
        const std::filesystem::path foreign = dir / "Internal" / "foreign.bin";
        std::ofstream(foreign).close();
        std::filesystem::resize_file(foreign, capacity - used - 60000);
        return foreign;
    }

    // The error log's lines, oldest first, read over the service socket.
    static std::vector<std::string> ErrorLog(ServiceClient& client) {
        std::vector<std::string> lines;
        std::string answer = Ask(client, "ERRLOG0", std::chrono::seconds(30));
        while (!answer.empty() && (answer[0] == '0' || answer[0] == '1')) {
            lines.push_back(answer.substr(1));
            if (answer[0] == '0') break;
            answer = Ask(client, "ERRLOG1", std::chrono::seconds(30));
        }
        return lines;
    }

    std::filesystem::path dir;
    std::uint16_t port = 0;
    std::vector<pid_t> running;
};

}  // namespace programtest
