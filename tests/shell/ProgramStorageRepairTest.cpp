// Recorded data that the program reads past or keeps apart across starts:
// data files whose snapshot or blocks were damaged between two starts, and
// setup changes while blocks wait for a full internal medium.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// The bytes of a block stream that its complete blocks cover, from its start.
std::size_t CoveredByBlocks(const std::string& stream) {
    const auto blocks = BlocksFrom(stream, 0);
    return blocks.empty() ? 0 : blocks.back().offset + U16(stream, blocks.back().offset + 4);
}

std::string BigEndian(std::uint16_t value) { return {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)}; }

// One damaged byte or field in the snapshot at the front of an older data
// file: the next start keeps the file, PC software reads its blocks (and
// nothing of its snapshot) in the block stream and its snapshot as it was
// written, and the error log names the file once.
TEST_F(ProgramStorageTest, ADamagedSnapshotOfAnOlderFileIsReadPast) {
    ASSERT_NO_FATAL_FAILURE(RunWithReadouts(2, "first", 3));
    // Another setup: its first block starts the newer file.
    ASSERT_NO_FATAL_FAILURE(RunWithReadouts(3, "second", 1, 2));
    const auto files = DataFiles();
    ASSERT_EQ(files.size(), 2u) << Slurp(dir / "second.txt");
    const std::string name = files[0].filename().string();
    const std::string written = Slurp(files[0]);
    ASSERT_GE(written.size(), 6u);
    const std::uint16_t number = U16(written, 2), length = U16(written, 4);
    ASSERT_GE(BlocksFrom(written, length).size(), 3u);
    const std::string blocks = written.substr(length);

    const struct {
        const char* what;
        std::size_t at;
        std::string bytes;
        const char* logged;
    } damages[] = {
        {"marker FE 00", 1, std::string(1, '\0'), "File has no config block"},
        {"length 6", 4, BigEndian(6), "Damaged config block in file"},
        {"length inside the first block", 4, BigEndian(static_cast<std::uint16_t>(length + 100)),
         "Damaged config block in file"},
        {"length over any snapshot", 4, BigEndian(60000), "Damaged config block in file"},
    };
    const std::filesystem::path prepared = dir;
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.what);
        // Each damage in a copy of the prepared folder.
        dir = prepared.string() + "-" + std::to_string(&damage - damages);
        std::filesystem::remove_all(dir);
        std::filesystem::copy(prepared, dir, std::filesystem::copy_options::recursive);
        std::string file = written;
        file.replace(damage.at, damage.bytes.size(), damage.bytes);
        const std::filesystem::path path = RecData() / name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << file;

        Child child = SocketRun(3, "third");
        {
            ServiceClient client(port);
            ASSERT_TRUE(client.Connected()) << Slurp(child.output);
            ASSERT_EQ(AskUntil(client, "APSIZE", "0750"), "0750");
            const std::string stream = ReadAllOnceReady(client, 0);
            EXPECT_EQ(CoveredByBlocks(stream), stream.size()) << "blocks only, no snapshot bytes";
            EXPECT_NE(stream.find(blocks), std::string::npos) << "every block of the older file, in order";
            const std::string snapshot = Ask(client, "DK0;" + std::to_string(number), std::chrono::seconds(30));
            ASSERT_GE(snapshot.size(), 8u) << snapshot;
            EXPECT_EQ(snapshot.substr(2, 6), written.substr(0, 6)) << "the snapshot's head as it was written";
            const auto log = ErrorLog(client);
            std::size_t named = 0;
            for (std::size_t i = 0; i < log.size(); ++i) {
                if (log[i].find(damage.logged) == std::string::npos) continue;
                ++named;
                ASSERT_LT(i + 1, log.size());
                EXPECT_NE(log[i + 1].find(name.substr(0, 30)), std::string::npos) << log[i + 1];
            }
            EXPECT_EQ(named, 1u) << Slurp(child.output);
        }
        End(child);
        ASSERT_TRUE(std::filesystem::exists(path));
        EXPECT_EQ(Slurp(path), file) << "the file stays as it was";
        std::filesystem::remove_all(dir);
    }
    dir = prepared;
}

// A channel name as a snapshot carries it: UTF-16, most significant byte
// first, and the terminator behind.
std::string StoredName(const std::string& name) {
    std::string units;
    for (char c : name) units += {'\0', c};
    return units + std::string(2, '\0');
}

// Ten setup changes while the internal medium is full: the blocks of every
// setup wait in the ring, each with the snapshot of its own setup, and once
// the medium has room again each goes into a file of that snapshot. PC
// software reads every setup's snapshot.
TEST_F(ProgramStorageTest, TenSetupChangesOnAFullMediumFileEveryBlockUnderItsOwnSnapshot) {
    HeadlessRun(2, 5, "first");
    const std::filesystem::path foreign = FillInternalMedium();
    constexpr int kChanges = 10;
    std::string out;
    for (int n = 1; n <= kChanges; ++n)
        out = HeadlessRun(2, 3, "change" + std::to_string(n), {"--setup", "A_CHNAME:1=Chan" + std::to_string(n)});
    // (each start names the error log's entries of the starts before)
    ASSERT_NE(out.find("Internal medium is full"), std::string::npos) << out;
    std::filesystem::remove(foreign);

    Child child = SocketRun(2, "last");
    {
        ServiceClient client(port);
        ASSERT_TRUE(client.Connected()) << Slurp(child.output);
        ASSERT_EQ(AskUntil(client, "APSIZE", "0750"), "0750");
        const std::string stream = ReadAllOnceReady(client, 0);
        std::set<std::uint16_t> numbers;
        for (const Block& block : BlocksFrom(stream, 0)) numbers.insert(block.configNumber);
        for (std::uint16_t number = 1; number <= kChanges; ++number) {
            SCOPED_TRACE("setup " + std::to_string(number));
            EXPECT_EQ(numbers.count(number), 1u) << "its blocks are read";
            const std::string snapshot = ReadSnapshot(client, number);
            ASSERT_GE(snapshot.size(), 6u) << "no snapshot: " << snapshot;
            EXPECT_EQ(U16(snapshot, 0), 0xFE01);
            EXPECT_EQ(U16(snapshot, 2), number);
            EXPECT_NE(snapshot.find(StoredName("Chan" + std::to_string(number))), std::string::npos)
                << "the snapshot of its own setup";
        }
    }
    End(child);
    for (const auto& path : DataFiles()) {
        const std::string file = Slurp(path);
        ASSERT_GE(file.size(), 6u) << path;
        for (const Block& block : BlocksFrom(file, U16(file, 4)))
            EXPECT_EQ(block.configNumber, U16(file, 2))
                << path.filename() << ": block at " << block.offset << " in the file of another setup";
    }
}

// The battery-backed memory loses the snapshots it kept for waiting blocks
// (a damaged memory image): the data of every block of the measured-data
// memory's kind but the rings is cleared.
void ForgetKeptSnapshots(const std::filesystem::path& image) {
    std::fstream sram(image, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(sram)), std::istreambuf_iterator<char>());
    const auto u32 = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    int cleared = 0;
    for (std::size_t at = 0; at + 12 <= bytes.size() && bytes.compare(at, 4, "DILC") == 0;) {
        const std::uint32_t key = u32(at + 4), size = u32(at + 8);
        if ((key & 0xFFFF0000) == 0x00030000 && key != 0x00030000 && at + 12 + size <= bytes.size()) {
            sram.seekp(static_cast<std::streamoff>(at + 12));
            sram << std::string(size, '\0');
            ++cleared;
        }
        at += (static_cast<std::size_t>(size) + 15) / 4 * 4;
    }
    EXPECT_GE(cleared, 1) << "no kept snapshots in " << image;
}

// One damaged byte in a block of the older of two data files: the FE 04 of
// its first block or of one in the middle, or the FE 09 of its last block
// (the block whole, its used length reaching the file's end). Meanwhile the
// internal medium is full and blocks wait whose snapshots the battery-backed
// memory lost. Three starts keep the file, PC software reads every block of
// it as it stands, and the error log names the file and each lost snapshot
// once.
enum class Damaged { kFirst, kMiddle, kLast };

class DamagedBlockTest : public ProgramStorageTest, public ::testing::WithParamInterface<Damaged> {
protected:
    static void TearDownTestSuite() {
        if (!prepared.empty()) std::filesystem::remove_all(prepared);
        prepared.clear();
    }
    // The working folder that every case starts from, made by the first.
    void Prepare() {
        if (prepared.empty()) {
            ASSERT_NO_FATAL_FAILURE(RunWithReadouts(2, "first", 3));
            // Another setup: its first block starts the newer file.
            ASSERT_NO_FATAL_FAILURE(RunWithReadouts(3, "second", 1, 2));
            ASSERT_EQ(DataFiles().size(), 2u) << Slurp(dir / "second.txt");
            FillInternalMedium();
            // Two setups more: the first one's blocks wait for a new file.
            HeadlessRun(3, 3, "lost", {"--setup", "A_CHNAME:1=Lost"});
            HeadlessRun(3, 3, "waiting", kWaiting);
            ForgetKeptSnapshots(dir / "sram.dat");
            ASSERT_FALSE(HasFailure());
            prepared = dir.string() + "-prepared";
            std::filesystem::copy(dir, prepared, std::filesystem::copy_options::recursive);
            return;
        }
        std::filesystem::remove_all(dir);
        std::filesystem::copy(prepared, dir, std::filesystem::copy_options::recursive);
    }

    const std::vector<std::string> kWaiting{"--setup", "A_CHNAME:1=Waiting"};
    static std::filesystem::path prepared;
};

std::filesystem::path DamagedBlockTest::prepared;

TEST_P(DamagedBlockTest, KeepsTheFileAndItsOtherBlocksAndIsNamedOnce) {
    ASSERT_NO_FATAL_FAILURE(Prepare());
    const auto files = DataFiles();
    ASSERT_EQ(files.size(), 2u);
    const std::filesystem::path path = files[0];
    const std::string name = path.filename().string();
    std::string file = Slurp(path);
    const std::size_t length = SnapshotLength(file);
    const auto blocks = BlocksOfFile(file);
    ASSERT_GE(blocks.size(), 3u);
    ASSERT_EQ(blocks.back().offset + U16(file, blocks.back().offset + 4), file.size());
    switch (GetParam()) {
        case Damaged::kFirst:
            file[blocks[0].offset + 1] = 0;  // FE 04 becomes FE 00
            break;
        case Damaged::kMiddle:
            file[blocks[1].offset + 1] = 0;
            break;
        case Damaged::kLast:
            file.back() = 0;  // FE 09 becomes FE 00
            break;
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << file;

    HeadlessRun(3, 3, "start1", kWaiting);
    HeadlessRun(3, 3, "start2", kWaiting);
    Child child = SocketRun(3, "start3", kWaiting);
    {
        ServiceClient client(port);
        ASSERT_TRUE(client.Connected()) << Slurp(child.output);
        ASSERT_EQ(AskUntil(client, "APSIZE", "0750"), "0750");
        const std::string stream = ReadAllOnceReady(client, 0);
        EXPECT_NE(stream.find(file.substr(length)), std::string::npos)
            << "every block of the older file, the damaged one among them, as it stands";
        const auto log = ErrorLog(client);
        std::size_t named = 0;
        std::map<std::string, std::size_t> losses;
        for (std::size_t i = 0; i < log.size(); ++i) {
            if (log[i].find(" gone: block left out") != std::string::npos)
                ++losses[log[i].substr(log[i].rfind(';') + 1)];
            if (log[i].find("Damaged block in file") == std::string::npos) continue;
            ++named;
            ASSERT_LT(i + 1, log.size());
            EXPECT_NE(log[i + 1].find(name.substr(0, 30)), std::string::npos) << "the next line names the file";
        }
        std::string lines;
        for (const std::string& line : log) lines += line + "\n";
        EXPECT_EQ(named, 1u) << lines;
        EXPECT_GE(losses.size(), 1u) << lines;
        for (const auto& [loss, times] : losses) EXPECT_EQ(times, 1u) << loss << "\n" << lines;
    }
    End(child);
    EXPECT_EQ(Slurp(path), file) << "the file stays as it was";
}

INSTANTIATE_TEST_SUITE_P(FirstMiddleAndLast, DamagedBlockTest,
                         ::testing::Values(Damaged::kFirst, Damaged::kMiddle, Damaged::kLast),
                         [](const ::testing::TestParamInfo<Damaged>& info) {
                             return info.param == Damaged::kFirst    ? std::string("First")
                                    : info.param == Damaged::kMiddle ? std::string("Middle")
                                                                     : std::string("Last");
                         });

// Each block of a block stream, whatever its trailer holds, told by its
// number and start time: the stream's blocks one after another by their used
// lengths.
std::vector<std::string> BlockIdentities(const std::string& stream) {
    std::vector<std::string> identities;
    for (std::size_t at = 0; at + 41 <= stream.size() && U16(stream, at) == 0xFE04;) {
        const std::uint16_t used = U16(stream, at + 4);
        if (used < 41 || at + used > stream.size()) break;
        identities.push_back(stream.substr(at + 2, 2) + stream.substr(at + 8, 8));
        at += used;
    }
    return identities;
}

// The last block of the newest data file damaged (its FE 09 become FE 00)
// while the ring still holds it: the next start leaves it out as a write a
// kill cut and files the ring's copy into a new file; the start after, the
// damaged copy ends an older file and stays out. PC software reads each
// block once.
TEST_F(ProgramStorageTest, ADamagedLastBlockThatTheRingFiledAgainIsReadOnce) {
    ASSERT_NO_FATAL_FAILURE(RunWithReadouts(2, "first", 3));
    ASSERT_NO_FATAL_FAILURE(RunWithReadouts(3, "second", 3, 2));
    auto files = DataFiles();
    ASSERT_EQ(files.size(), 2u) << Slurp(dir / "second.txt");
    const std::filesystem::path path = files[1];
    std::string file = Slurp(path);
    const auto blocks = BlocksOfFile(file);
    ASSERT_GE(blocks.size(), 2u);
    const std::size_t last = blocks.back().offset;
    ASSERT_EQ(last + U16(file, last + 4), file.size());
    const std::string lastBlock = file.substr(last);
    file.back() = 0;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << file;

    HeadlessRun(3, 3, "start1");
    files = DataFiles();
    ASSERT_EQ(files.size(), 3u) << Slurp(dir / "start1.txt");
    const std::string refiled = Slurp(files[2]);
    ASSERT_FALSE(BlocksOfFile(refiled).empty());
    ASSERT_EQ(refiled.compare(SnapshotLength(refiled), lastBlock.size(), lastBlock), 0)
        << "the ring's copy of the damaged block begins the new file";

    Child child = SocketRun(3, "start2");
    {
        ServiceClient client(port);
        ASSERT_TRUE(client.Connected()) << Slurp(child.output);
        ASSERT_EQ(AskUntil(client, "APSIZE", "0750"), "0750");
        const std::string stream = ReadAllOnceReady(client, 0);
        std::map<std::string, int> times;
        for (const std::string& identity : BlockIdentities(stream)) ++times[identity];
        EXPECT_GE(times.size(), blocks.size() + 1);
        EXPECT_EQ(times[lastBlock.substr(2, 2) + lastBlock.substr(8, 8)], 1) << "the damaged block's records";
        for (const auto& [identity, n] : times) EXPECT_EQ(n, 1) << "block " << U16(identity, 0);
    }
    End(child);
    EXPECT_EQ(Slurp(path), file) << "the file stays as it was";
}
}  // namespace
