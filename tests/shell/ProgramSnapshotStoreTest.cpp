// The snapshots that blocks waiting for a full internal medium carry, kept
// in the battery-backed memory over setup changes whose snapshots outgrow the
// store's first block: runs of varentide-sim in one working folder, the
// store as an earlier program left it in "sram.dat", runs killed while the
// store grows, and the data read back from the files and over the service
// socket.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "firmware/storage/CRecentSnapshots.hpp"
#include "support/ServiceClient.hpp"
#include "tests/shell/ProgramStorageFixture.hpp"

namespace {

// The runs, files and readouts of the program storage tests.
using namespace programtest;
using vt::storage::CRecentSnapshots;

// A setup that names every analog, digital and math channel (with its unit),
// limit and group after `letter`: two of these differ in some 7,000 bytes of
// their snapshots, so six of them fill the pool of the store's first block.
std::vector<std::string> NamedAfter(char letter) {
    std::vector<std::string> args;
    const std::string name(16, letter), unit(6, letter), group(20, letter);
    const auto add = [&](const char* parameter, int count, const std::string& value) {
        for (int n = 1; n <= count; ++n)
            args.insert(args.end(), {"--setup", std::string(parameter) + ":" + std::to_string(n) + "=" + value});
    };
    add("A_CHNAME", 40, name);
    add("A_DIM", 40, unit);
    add("D_CHNAME", 14, name);
    add("D_DIM", 14, unit);
    add("M_CHNAME", 8, name);
    add("M_DIM", 8, unit);
    add("GW_NAME", 100, name);
    add("GRP_TAG", 10, group);
    return args;
}

// A channel name as a snapshot carries it: UTF-16, most significant byte
// first.
std::string StoredName(char letter) {
    std::string units;
    for (int i = 0; i < 16; ++i) units += {'\0', letter};
    return units;
}

class ProgramSnapshotStoreTest : public ProgramStorageTest {
protected:
    // Once the internal medium has room again, a run with the service socket
    // (the setup named after `last`) reads the whole data stream and the
    // snapshot of every configuration number in it: the letter whose names
    // it carries (' ' for none), by number. The error log names no block
    // left out, and every block of the data files lies in a file of its own
    // configuration.
    std::map<std::uint16_t, char> ReadBackWithRoom(char last, const std::string& letters) {
        std::map<std::uint16_t, char> named;
        Child child = SocketRun(2, "last", NamedAfter(last));
        {
            ServiceClient client(port);
            EXPECT_TRUE(client.Connected()) << Slurp(child.output);
            if (!client.Connected()) return named;
            EXPECT_EQ(AskUntil(client, "APSIZE", "0750"), "0750");
            // The blocks that waited for room go into the files once the
            // start has checked them: read until the stream holds a setup
            // for each change and the first (for up to 30 s).
            for (int i = 0; i < 60 && named.size() < letters.size() + 1; ++i) {
                if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(500));
                named.clear();
                for (const Block& block : BlocksFrom(ReadAllOnceReady(client, 0), 0)) named[block.configNumber] = ' ';
            }
            for (auto& [number, letter] : named) {
                const std::string snapshot = ReadSnapshot(client, number);
                EXPECT_GE(snapshot.size(), 6u) << "no snapshot of configuration " << number;
                if (snapshot.size() < 6) continue;
                EXPECT_EQ(U16(snapshot, 2), number);
                for (char candidate : letters)
                    if (snapshot.find(StoredName(candidate)) != std::string::npos) letter = candidate;
            }
            for (const std::string& line : ErrorLog(client)) EXPECT_EQ(line.find("gone"), std::string::npos) << line;
        }
        End(child);
        for (const auto& path : DataFiles()) {
            const std::string file = Slurp(path);
            EXPECT_GE(file.size(), 6u) << path;
            if (file.size() < 6) continue;
            for (const Block& block : BlocksFrom(file, U16(file, 4)))
                EXPECT_EQ(block.configNumber, U16(file, 2))
                    << path.filename() << ": block at " << block.offset << " in the file of another setup";
        }
        return named;
    }

    // The letters of `named` in the order of their configuration numbers.
    static std::string InOrder(const std::map<std::uint16_t, char>& named) {
        std::string letters;
        for (const auto& [number, letter] : named) letters += letter;
        return letters;
    }

    // A run of the setup named after `letter`, killed (SIGKILL) `delay`
    // after it started.
    void KilledRun(char letter, std::chrono::milliseconds delay) {
        std::vector<std::string> args{"--headless", "--workdir", dir.string(), "--panel-port", "0", "--slider",
                                      "1=500",      "--run-for", "30"};
        for (const auto& list : {Setup(2), NamedAfter(letter)}) args.insert(args.end(), list.begin(), list.end());
        Child child = Start(args, dir / (std::string("killed-") + letter + ".txt"));
        running.push_back(child.pid);
        std::this_thread::sleep_for(delay);
        kill(child.pid, SIGKILL);
        waitpid(child.pid, nullptr, 0);
        running.pop_back();
    }
};

// Setup changes that each rename every channel, limit and group while the
// internal medium is full: the snapshots their waiting blocks carry outgrow
// the pool of the store's first block, and the store goes on in further
// blocks of the battery-backed memory. Once the medium has room, every block
// goes into a file of its own snapshot and none is left out.
TEST_F(ProgramSnapshotStoreTest, SetupChangesBeyondTheFirstBlockOnAFullMediumLoseNoBlock) {
    HeadlessRun(2, 5, "first");
    const std::filesystem::path foreign = FillInternalMedium();
    const std::string letters = "BCDEFGHI";
    for (char letter : letters) HeadlessRun(2, 3, std::string("change-") + letter, NamedAfter(letter));
    std::filesystem::remove(foreign);

    const auto named = ReadBackWithRoom(letters.back(), letters);
    EXPECT_EQ(InOrder(named), " " + letters) << "the blocks of the first setup and of every change, in order";
}

// The store as the program before chunks left it ("SNP2": two areas in one
// block, their chunk fields never kept), with the snapshots of blocks that
// wait for a full medium: the next program takes it over, runs killed at
// moments spread over their start (when the store grows) and more changes
// follow, and once the medium has room every block goes into a file of its
// own snapshot.
TEST_F(ProgramSnapshotStoreTest, AnEarlierStoreTakenOverAndKillsWhileItGrowsLoseNoBlock) {
    HeadlessRun(2, 5, "first");
    const std::filesystem::path foreign = FillInternalMedium();
    for (char letter : std::string("BCD")) HeadlessRun(2, 3, std::string("change-") + letter, NamedAfter(letter));

    // The store's block as the program before chunks wrote it: its areas
    // within the block alone.
    {
        std::fstream sram(dir / "sram.dat", std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(sram.is_open());
        std::size_t block = 0;
        for (std::size_t at = 0;;) {
            std::uint32_t head[3] = {};
            sram.seekg(static_cast<std::streamoff>(at));
            ASSERT_TRUE(sram.read(reinterpret_cast<char*>(head), sizeof head));
            ASSERT_EQ(head[0], 0x434C4944u) << "the store's block in the chain";
            if (head[1] == CRecentSnapshots::kVarKey) {
                block = at + sizeof head;
                break;
            }
            at += (head[2] + 15) & ~3u;
        }
        CRecentSnapshots::TVar var;
        sram.seekg(static_cast<std::streamoff>(block));
        ASSERT_TRUE(sram.read(reinterpret_cast<char*>(&var), sizeof var));
        ASSERT_EQ(var.magic, CRecentSnapshots::kMagic);
        for (const auto& area : var.area) ASSERT_EQ(area.chunks, 0) << "what fits the block alone";
        var.magic = CRecentSnapshots::kMagicWithoutChunks;
        for (auto& area : var.area) area.chunks = 0xA5A5;  // what an earlier layout's slots left there
        sram.seekp(static_cast<std::streamoff>(block));
        ASSERT_TRUE(sram.write(reinterpret_cast<const char*>(&var), sizeof var));
    }

    const std::string killed = "EFG";
    const std::chrono::milliseconds delays[] = {std::chrono::milliseconds(700), std::chrono::milliseconds(1500),
                                                std::chrono::milliseconds(2500)};
    for (std::size_t k = 0; k < killed.size(); ++k) KilledRun(killed[k], delays[k]);
    for (char letter : std::string("HI")) HeadlessRun(2, 3, std::string("change-") + letter, NamedAfter(letter));
    std::filesystem::remove(foreign);

    const auto named = ReadBackWithRoom('I', "BCDEFGHI");
    // A killed run may end before its setup is in force or before it records.
    std::string expected = " BCD";
    for (char letter : killed)
        for (const auto& entry : named)
            if (entry.second == letter) expected += letter;
    EXPECT_EQ(InOrder(named), expected + "HI") << "the blocks of every setup that recorded, in order";
}

}  // namespace
