// The recorded data across program starts: runs of varentide-sim in one
// working folder, its internal medium filled between them, and the data read
// back from the files and over the service socket.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/ServiceClient.hpp"
#include "tests/shell/ProgramStorageFixture.hpp"

namespace {

// The runs, files and readouts of the program storage tests.
using namespace programtest;

// A setup change, then the program ends before the first block under the
// new configuration is complete, twice over: the next starts file every
// block under the snapshot of its own configuration, and PC software finds
// the snapshot of every configuration number its blocks carry.
TEST_F(ProgramStorageTest, BlocksOfAChangeBeforeAnEndAreFiledUnderTheirOwnSnapshot) {
    HeadlessRun(2, 5, "first");
    HeadlessRun(3, 3, "second");
    HeadlessRun(3, 5, "third");
    const auto check = [&]() -> std::set<std::uint16_t> {
        std::set<std::uint16_t> numbers;
        for (const auto& path : DataFiles()) {
            const std::string file = Slurp(path);
            if (file.size() < 6) {
                ADD_FAILURE() << path << " holds no snapshot";
                continue;
            }
            for (const Block& block : BlocksOfFile(file)) {
                EXPECT_EQ(block.configNumber, U16(file, 2))
                    << path.filename() << ": block at " << block.offset << " in the file of another configuration";
                numbers.insert(block.configNumber);
            }
        }
        return numbers;
    };
    check();

    Child child = SocketRun(3, "fourth");
    std::set<std::uint16_t> numbers;
    {
        ServiceClient client(port);
        ASSERT_TRUE(client.Connected()) << Slurp(child.output);
        ASSERT_EQ(AskUntil(client, "APSIZE", "0750"), "0750");
        // The readout closes the open block: every block is in a file then.
        const std::string stream = ReadAllOnceReady(client, 0);
        for (const Block& block : BlocksFrom(stream, 0)) numbers.insert(block.configNumber);
        ASSERT_GE(numbers.size(), 2u) << "blocks of the first two configurations at least; " << stream.size()
                                      << " bytes read";
        for (std::uint16_t number : numbers) {
            ASSERT_TRUE(client.Send("DK0;" + std::to_string(number)));
            const std::string answer = client.Read().value_or("<none>");
            ASSERT_GE(answer.size(), 8u) << "DK for configuration " << number << ": " << answer;
            EXPECT_EQ(U16(answer, 2), 0xFE01) << number;
            EXPECT_EQ(U16(answer, 4), number);
        }
    }
    End(child);
    EXPECT_EQ(check(), numbers) << "the files hold the blocks that were read";
}

// Every entry of the event log reaches the events file, where the searches
// find it: those of a first start (the setup saved, the restart) and the
// power off and on of each start that follows, when every start changes the
// setup (a start's events then complete their block before the internal
// medium is ready).
TEST_F(ProgramStorageTest, EveryEventOfTheEventLogReachesTheEventsFile) {
    const int setups[] = {2, 3, 2, 3};
    for (int run = 0; run < 4; ++run) {
        Child child = SocketRun(setups[run], "run" + std::to_string(run));
        {
            ServiceClient client(port);
            ASSERT_TRUE(client.Connected()) << Slurp(child.output);
            ASSERT_EQ(AskUntil(client, "APSIZE", "0750"), "0750");
            std::this_thread::sleep_for(std::chrono::seconds(2));
        }
        End(child);
    }
    std::string stream;
    for (const auto& entry : std::filesystem::directory_iterator(RecData())) {
        if (entry.path().filename().string().rfind("rec_events ", 0) != 0) continue;
        const std::string file = Slurp(entry.path());
        for (const Block& block : BlocksOfFile(file)) stream += file.substr(block.offset, U16(file, block.offset + 4));
    }
    // An event record holds its text as a count and UTF-16 units.
    const auto count = [&](const std::string& text) {
        std::string key(1, static_cast<char>(text.size()));
        for (char c : text) key += {'\0', c};
        return Occurrences(stream, key);
    };
    // The fourth start's power off and on may still be in the open block.
    EXPECT_EQ(count("Setup has been changed"), 1u);
    EXPECT_EQ(count("System restart"), 1u);
    EXPECT_GE(count("Power off"), 2u);
    EXPECT_GE(count("Power on"), 2u);
}

// Something else fills the internal medium: the data family keeps its
// history, stores nothing more and says so once in the error log.
TEST_F(ProgramStorageTest, AFullInternalMediumKeepsTheHistory) {
    HeadlessRun(2, 3, "first");
    HeadlessRun(3, 3, "second");  // the change files the first configuration's blocks
    const auto files = DataFiles();
    ASSERT_FALSE(files.empty());
    std::map<std::filesystem::path, std::string> history;
    for (const auto& path : files) history[path] = Slurp(path);

    FillInternalMedium();

    const std::string out = HeadlessRun(2, 5, "third");
    for (const auto& [path, bytes] : history) {
        ASSERT_TRUE(std::filesystem::exists(path)) << path << "\n" << out;
        EXPECT_EQ(Slurp(path).substr(0, bytes.size()), bytes) << path;
    }
    EXPECT_EQ(Occurrences(out, "Internal medium is full"), 1u) << out;
}

// Two PC programs read the same family at once, each with its own reader:
// one's commit does not end the other's readout, and both get the whole stream.
TEST_F(ProgramStorageTest, TwoReadersReadTheSameFamilyEachToItsEnd) {
    // Group 1 records ten times a second: more than one portion soon.
    Child child = SocketRun(2, "run", {"--setup", "GRP_STD:1=1"});
    {
        ServiceClient client(port);
        ASSERT_TRUE(client.Connected()) << Slurp(child.output);
        ASSERT_EQ(AskUntil(client, "APSIZE", "0750"), "0750");
        const auto ask = [&](const std::string& request) { return Ask(client, request, std::chrono::seconds(30)); };
        std::string answer;
        for (int i = 0; i < 100 && (answer = ask("DI0;0")) != "1"; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_EQ(answer, "1");
        // A third reader waits until the stream holds two portions at least.
        for (int i = 0; i < 30 && ReadAll(client, 2).size() < 1500; ++i)
            std::this_thread::sleep_for(std::chrono::seconds(1));
        std::string streams[2];
        std::string answers[2] = {ask("DR0;0"), ask("DR1;0")};
        // Reader 0 reads to its end and commits while reader 1 is in the middle.
        for (int r : {0, 1}) {
            for (unsigned seq = 1; answers[r].size() >= 2; ++seq) {
                streams[r] += answers[r].substr(2);
                if (answers[r][0] != '1') break;
                answers[r] = ask("DN" + std::to_string(r) + ";0;" + std::to_string(seq % 10));
            }
            EXPECT_EQ(answers[r].substr(0, 1), "0") << "reader " << r << ": " << answers[r];
            EXPECT_EQ(ask("DD" + std::to_string(r) + ";0"), "0");
        }
        EXPECT_EQ(streams[0], streams[1]);
        EXPECT_GE(streams[0].size(), 1500u) << "more than one portion\n" << Slurp(child.output);
    }
    End(child);
}

}  // namespace
