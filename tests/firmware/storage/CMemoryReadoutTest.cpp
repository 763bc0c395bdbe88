// The memory's service readout of the internal families: the raw block
// stream across files, committing, cancelling and resetting a slot, the
// independence of slots, positions that survive a restart, and the
// configuration snapshots by number.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "MemoryFixture.hpp"
#include "firmware/comm/CCmdInterpreter.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/storage/CFileType.hpp"
#include "firmware/storage/TFamilyVar.hpp"
#include "firmware/storage/detail/BigEndian.hpp"

namespace fstest {
namespace {

using vt::storage::CMemory;

// Drives the recording memory through gtest fixtures and compares what its readouts return with
// the bytes of the files on the medium. The first fixture reads raw streams by slot and family, a
// derived one asks for the same data through text commands, and a third reads single blocks by
// time directly from the data file type. Expected streams are taken from the files after the
// readout has flushed the open block into them. A restart is Destroy, then RestartStore, then
// Create, recognition and configuration again, over the stored image and files that the earlier
// run left.
constexpr std::uint64_t kT0 = 3'900'000'000ULL;

// The counter `next` gives a record both its time and its value. It belongs to the fixture and not
// to the memory, so times go on rising across a Destroy and a new Start within one test.
class MemoryReadoutTest : public MemoryTest {
protected:
    // Records n group records, each in a block of its own.
    void Record(int n) {
        for (int i = 0; i < n; ++i) {
            // Called before the send, so the record opens a new block and the one before it is
            // closed. The pump after each send lets the memory take that record before the next
            // block is forced.
            memory->ForceNewBlocks();
            SendGroup(kT0 + static_cast<std::uint64_t>(next), 0, static_cast<float>(next));
            ++next;
            PumpMemory();
        }
    }
    // A new configuration number: the data family starts a new file.
    void ChangeConfiguration() {
        // The step modulo 4 gives a mode that differs from the one before, for example 3 becomes
        // 0, so each call is a real change of the setup.
        setup->analog[0].storageMode = (setup->analog[0].storageMode + 1) % 4;
        memory->SetConfiguration(*setup);
    }
    // More files than the list holds (the list wrapped); slot 0 has read and
    // committed 200 bytes. Gives the stream behind them.
    std::vector<std::uint8_t> WrapTheListAndCommit200Bytes() {
        Start();
        CFileType* data = memory->GetFileSystem(0)->GetDataFile();
        // The 33 rounds and the record after them fill 34 files one after the other; the count
        // standing at the maximum afterwards shows that the list is full and old files have made
        // room.
        for (int file = 0; file < 33; ++file) {
            Record(1);
            ChangeConfiguration();
        }
        Record(1);
        EXPECT_EQ(data->GetFileCount(), data->GetMaxFiles());
        std::uint8_t buffer[200];
        EXPECT_EQ(memory->ReadRawFirst(0, 0, 200, buffer), 200u);
        memory->CommitReadout(0, 0);
        // Taken after the read, because the readout first flushes the open block with the last
        // record into its file. Taken earlier, the expected stream would lack that block.
        const auto all = FileBlocks();
        return {all.begin() + 200, all.end()};
    }
    // The blocks of every file of the family, oldest file first, without snapshots.
    std::vector<std::uint8_t> FileBlocks(const std::string& family = "rec_data") const {
        std::vector<std::uint8_t> stream;
        for (const auto& name : FilesOfFamily(Root(0) + "rec_data", family)) {
            // Preset to true so that the check below passes only if BlocksOfFile itself cleared
            // it.
            bool torn = true;
            for (const auto& block : BlocksOfFile(Root(0) + "rec_data/" + name, &torn))
                stream.insert(stream.end(), block.begin(), block.end());
            EXPECT_FALSE(torn) << name;
        }
        return stream;
    }
    // ReadRawFirst, then ReadRawNext until a short read.
    std::vector<std::uint8_t> ReadAll(std::uint16_t slot, std::uint16_t family = 0, std::uint16_t chunk = 200) {
        std::vector<std::uint8_t> stream;
        std::vector<std::uint8_t> buffer(chunk);
        std::uint16_t n = memory->ReadRawFirst(slot, family, chunk, buffer.data());
        for (;;) {
            EXPECT_LE(n, chunk);
            // A value above the chunk size is a status and no byte count, such as 0xFFFE or
            // 0xFFFF. Leaving here keeps the insert below from running past the end of the buffer.
            if (n > chunk) break;
            stream.insert(stream.end(), buffer.begin(), buffer.begin() + n);
            // A stream that is an exact multiple of the chunk needs one more read: 400 bytes in
            // chunks of 200 come as 200, 200 and 0, and the 0 ends the loop.
            if (n < chunk) break;
            n = memory->ReadRawNext(slot, family, chunk, buffer.data());
        }
        return stream;
    }
    // Not virtual: the command fixture hides it with its own Start and calls this one by its
    // qualified name. Tests that need something between the steps make the three calls themselves.
    void Start() {
        Create();
        RecogniseInternal();
        Configure();
    }
    int next = 0;
};

TEST_F(MemoryReadoutTest, TheStreamHoldsTheFilesBlocksWithoutSnapshotsAndCommitEndsIt) {
    Start();
    std::uint8_t buffer[200];
    EXPECT_EQ(memory->ReadRawNext(0, 0, 200, buffer), 0xFFFE) << "before ReadRawFirst";
    // Two statuses are kept apart: 0xFFFF refuses the family number 6 in both calls, while 0xFFFE
    // above means that the family is known but no readout has been started.
    EXPECT_EQ(memory->ReadRawFirst(0, 6, 200, buffer), 0xFFFF);
    EXPECT_EQ(memory->ReadRawNext(0, 6, 200, buffer), 0xFFFF);
    Record(5);
    ChangeConfiguration();
    Record(5);
    SendGroup(kT0 + 100, 0, 1.0f);  // stays in the open block until the readout flushes it
    PumpMemory();
    ASSERT_GE(FilesOfFamily(Root(0) + "rec_data", "rec_data").size(), 2u);
    // Must run before FileBlocks on the next line, since it is this readout that moves the record
    // at kT0 + 100 from the open block into the file.
    const auto stream = ReadAll(0);
    EXPECT_EQ(stream, FileBlocks());
    EXPECT_FALSE(stream.empty());
    memory->CommitReadout(0, 0);
    EXPECT_EQ(memory->ReadRawNext(0, 0, 200, buffer), 0xFFFE) << "after CommitReadout";
    EXPECT_FALSE(memory->HasUnreadData(0, 0));
    Record(1);
    EXPECT_TRUE(memory->HasUnreadData(0, 0)) << "a record in the open block";
    // Measured while the new record is still in the open block, so it equals the length committed
    // above and marks where the second readout has to begin.
    const std::size_t before = FileBlocks().size();
    const auto more = ReadAll(0);
    const auto all = FileBlocks();
    ASSERT_GT(all.size(), before);
    EXPECT_EQ(more, std::vector<std::uint8_t>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()))
        << "only what came since the commit";
}

TEST_F(MemoryReadoutTest, SlotsAreIndependentCancelKeepsThePositionAndResetStartsAtTheOldestFile) {
    Start();
    Record(8);
    const auto first = ReadAll(0);
    memory->CommitReadout(0, 0);
    // Recorded after slot 0's commit, so that slot 1 below starts while the two slots stand at
    // different positions.
    Record(2);

    std::uint8_t a[100], b[100];
    const std::uint16_t n = memory->ReadRawFirst(1, 0, 100, a);
    ASSERT_EQ(n, 100u);
    EXPECT_EQ(std::memcmp(a, first.data(), 100), 0) << "slot 1 starts where it stood: at the start";
    EXPECT_EQ(memory->ReadRawNext(1, 0, 100, b), 100u);
    // By now slot 1 has read 200 bytes. The cancel drops that progress, so the next ReadRawFirst
    // gives bytes 0 to 99 and not 200 to 299.
    memory->CancelReadouts(1, 1);
    std::uint8_t again[100];
    EXPECT_EQ(memory->ReadRawFirst(1, 0, 100, again), 100u);
    EXPECT_EQ(std::memcmp(a, again, 100), 0) << "the same bytes again";
    memory->CancelReadouts(1, 1);

    // Slot 0 had committed all of the first eight blocks. The reset discards that commit, and the
    // bytes are compared with the stream read before it.
    memory->ResetReadout(0, 0);
    std::uint8_t reset[100];
    EXPECT_EQ(memory->ReadRawFirst(0, 0, 100, reset), 100u);
    EXPECT_EQ(std::memcmp(reset, first.data(), 100), 0) << "from the oldest file's data start";
    memory->CancelReadouts(0, 1);
}

TEST_F(MemoryReadoutTest, PositionsSurviveARestart) {
    Start();
    Record(4);
    ReadAll(0);
    memory->CommitReadout(0, 0);
    // ReadAll has flushed the open block by this point, so the files hold exactly what slot 0
    // committed.
    const std::size_t committed = FileBlocks().size();
    Record(4);
    memory->FlushDataBlock();
    Destroy();
    RestartStore();
    Start();
    const auto all = FileBlocks();
    // Guards the comparison below, which would otherwise also hold for an empty tail and prove
    // nothing about the restored position.
    ASSERT_GT(all.size(), committed);
    EXPECT_TRUE(memory->HasUnreadData(0, 0));
    EXPECT_EQ(ReadAll(0), std::vector<std::uint8_t>(all.begin() + static_cast<std::ptrdiff_t>(committed), all.end()))
        << "slot 0 continues behind what it committed";
    const auto whole = ReadAll(1);
    EXPECT_EQ(whole, all) << "slot 1 never read: everything";
}

TEST_F(MemoryReadoutTest, RandomSlotsInThePersistentBlockStartAtTheOldestFile) {
    Start();
    Record(3);
    // Read through slot 2 and cancelled, so the reference stream leaves no commit behind. The
    // damaged slot 3 has to give the same stream.
    const auto all = ReadAll(2);
    memory->CancelReadouts(2, 1);
    vt::storage::TFamilyVar* var = memory->GetFileSystem(0)->GetDataFile()->GetVar();
    // Pairs of block index and offset that fit no stored position. The third has an ordinary index
    // with an offset close to the 32-bit limit: 0xFFFFFFF0 plus 16 is 0 again in 32 bits, so a
    // bounds check on the sum alone would let it through.
    const std::uint32_t bad[][2] = {{29, 0}, {1000, 5}, {0, 0xFFFFFFF0u}, {0xFFFFFFFFu, 0xFFFFFFFFu}};
    for (const auto& position : bad) {
        // Written straight into the family's persistent block, past the memory's own calls, as if
        // the stored block had come back with random contents. The cancel at the end of each round
        // makes the next pair start a new readout.
        var->slots[3].blockIndex = position[0];
        var->slots[3].blockOffset = position[1];
        var->slots[3].handle = -1;
        EXPECT_EQ(ReadAll(3), all) << position[0] << " " << position[1];
        memory->CancelReadouts(3, 1);
    }
}

TEST_F(MemoryReadoutTest, ConfigurationSnapshotsByNumber) {
    Start();
    Record(2);
    // Fetched before the change, so it names the configuration of the older file, whose snapshot
    // is compared below.
    const std::uint16_t number = memory->GetConfigNumber();
    ChangeConfiguration();
    Record(2);
    std::uint8_t buffer[100];
    EXPECT_EQ(memory->ReadConfigFirst(0, static_cast<std::uint16_t>(number + 50), 100, buffer), 0xFFFF);
    const auto files = FilesOfFamily(Root(0) + "rec_data", "rec_data");
    ASSERT_GE(files.size(), 2u);
    const auto bytes = ReadFile(Root(0) + "rec_data/" + files[0]);
    // The snapshot stands at the very start of a data file and carries its own length as a 16-bit
    // value at offset 4, so the expected bytes are the first `length` bytes of the file.
    const std::uint16_t length = vt::storage::detail::LoadU16(bytes.data() + 4);
    std::vector<std::uint8_t> snapshot;
    std::uint16_t n = memory->ReadConfigFirst(0, number, 100, buffer);
    // Unlike ReadAll, this loop goes on after a short portion and ends at 0: a snapshot of 250
    // bytes would come as 100, 100, 50 and 0. 0xFFFF ends it as well, and since it is no count it
    // must not reach the insert.
    while (n != 0 && n != 0xFFFF) {
        snapshot.insert(snapshot.end(), buffer, buffer + n);
        n = static_cast<std::uint16_t>(memory->ReadConfigNext(0, 100, buffer));
    }
    EXPECT_EQ(snapshot, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + length));
    memory->CancelReadouts(0, 0);
}

// More files than the list holds: the list has wrapped, so the slots' ring
// positions matter across a restart, and the oldest file (the next to be
// deleted) is never where a search starts.
TEST_F(MemoryReadoutTest, AWrappedListKeepsTheSlotsAcrossARestartAndNeverStartsAtTheOldestFile) {
    const std::vector<std::uint8_t> expected = WrapTheListAndCommit200Bytes();
    CFileType* data = memory->GetFileSystem(0)->GetDataFile();

    std::vector<std::uint8_t> block(4096);
    std::uint32_t length = 0;
    // Reader 4 searches from time 0 towards newer data, which asks for the earliest block that a
    // search may reach.
    ASSERT_TRUE(data->SetSearchToData(4, 0, 0, nullptr, true));
    ASSERT_TRUE(data->ReadNewerDB(4, block.data(), length, 0, nullptr, 0, 0));
    TFileEntry oldest{}, second{};
    ASSERT_TRUE(data->GetEntry(data->GetOldestIndex(), oldest));
    // NextIndex steps around the ring of the list. Adding one to the oldest index would leave the
    // ring when the oldest file stands in its last place.
    ASSERT_TRUE(data->GetEntry(data->NextIndex(data->GetOldestIndex()), second));
    const auto secondBlocks = BlocksOfFile(Root(0) + "rec_data/" + second.name);
    ASSERT_FALSE(secondBlocks.empty());
    EXPECT_EQ(std::vector<std::uint8_t>(block.begin(), block.begin() + length), secondBlocks.front())
        << "the search starts in the second oldest file, not in " << oldest.name;
    data->CancelReadout(4, 0);

    Destroy();
    RestartStore();
    Start();
    EXPECT_EQ(ReadAll(0), expected) << "slot 0 continues 200 bytes into the stream";
    memory->CancelReadouts(0, 1);
}

// PC software reads while the start's scan still checks the files of a
// wrapped list: after each file that the scan has checked, and after the
// last one before the list takes its ring positions. Slot 1 reads from the
// oldest data and commits ("DR", "DD"), slot 0 from its committed position
// ("DA", "DD"): each readout gives nothing and moves no position. Once the
// scan has ended, slot 1 reads every block and slot 0 goes on behind what it
// committed before the start.
TEST_F(MemoryReadoutTest, AReadoutWhileTheStartChecksTheFilesGivesNothingAndMovesNoPosition) {
    const std::vector<std::uint8_t> behindCommit = WrapTheListAndCommit200Bytes();
    // Slot 2 supplies the reference for the whole stream, so that slots 0 and 1 keep the positions
    // under test.
    memory->ResetReadout(2, 0);
    const auto fromOldest = ReadAll(2);
    memory->CancelReadouts(2, 1);
    ASSERT_FALSE(fromOldest.empty());

    Destroy();
    RestartStore();
    auto* medium = new FakeMedia(0);
    std::vector<std::string> during;
    // Set before Create, so that the callback is in place when recognition starts the scan. Each
    // call tries a readout and a commit on both slots, since a commit after an empty readout could
    // also move a position.
    medium->onFind = [&](std::uint16_t mode) {
        // The medium can be searched before Create has set `memory`; such calls have nothing to
        // read from.
        if (memory == nullptr) return;
        memory->ResetReadout(1, 0);
        const auto restarted = ReadAll(1);
        memory->CommitReadout(1, 0);
        const auto continued = ReadAll(0);
        memory->CommitReadout(0, 0);
        // Collected rather than checked on the spot, so that one failure message lists all search
        // steps that gave bytes.
        if (!restarted.empty() || !continued.empty())
            during.push_back("search step " + std::to_string(mode) + ": " + std::to_string(restarted.size()) + " and " +
                             std::to_string(continued.size()) + " bytes");
    };
    internalMedia = medium;
    Create();
    RecogniseInternal();
    // Removed before the configuration and the readouts below: a later search would otherwise
    // reset slot 1 and commit slot 0 in the middle of the checks. The callback also refers to
    // locals of this test, which end before the fixture does.
    medium->onFind = nullptr;
    Configure();
    std::string steps;
    for (const std::string& step : during) steps += step + "\n";
    EXPECT_TRUE(during.empty()) << steps;
    memory->ResetReadout(1, 0);
    EXPECT_EQ(ReadAll(1), fromOldest) << "slot 1 reads from the oldest data";
    memory->CancelReadouts(1, 1);
    EXPECT_EQ(ReadAll(0), behindCommit) << "slot 0 continues 200 bytes into the stream";
    memory->CancelReadouts(0, 1);
}

TEST_F(MemoryReadoutTest, TheNamedReadoutReadsOlderFilesAndTheCurrentOneFromTheCache) {
    Start();
    Record(2);
    ChangeConfiguration();
    Record(2);
    const auto files = FilesOfFamily(Root(0) + "rec_data", "rec_data");
    ASSERT_EQ(files.size(), 2u);
    CFileSystem* internal = memory->GetFileSystem(0);
    auto readAll = [&] {
        std::vector<std::uint8_t> bytes;
        std::uint8_t buffer[100];
        // Ends either when ReadoutNext clears `more` together with the last bytes or when it
        // returns nothing, so both ways of signalling the end are accepted.
        for (bool more = true; more;) {
            const std::int32_t n = internal->ReadoutNext(buffer, sizeof buffer, &more);
            if (n <= 0) break;
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
        return bytes;
    };
    // The -1 is no failure here: the readout is active all the same, which is why IsReadoutActive
    // is asked next. An older file gives a value of 0 or above.
    EXPECT_EQ(internal->StartReadout(files[1].c_str()), -1) << "the current file is read from the cache";
    ASSERT_TRUE(internal->IsReadoutActive());
    EXPECT_EQ(readAll(), ReadFile(Root(0) + "rec_data/" + files[1]));
    internal->CancelReadout();
    EXPECT_FALSE(internal->IsReadoutActive());
    ASSERT_GE(internal->StartReadout(files[0].c_str()), 0);
    const std::vector<std::uint8_t> older = readAll();
    EXPECT_EQ(older, ReadFile(Root(0) + "rec_data/" + files[0]));
    // A position inside the file goes on from there; one past its end is refused.
    ASSERT_TRUE(internal->SeekReadout(10));
    EXPECT_EQ(readAll(), std::vector<std::uint8_t>(older.begin() + 10, older.end()));
    EXPECT_FALSE(internal->SeekReadout(static_cast<std::uint32_t>(older.size() + 1)));
    internal->CancelReadout();
    EXPECT_FALSE(internal->SeekReadout(0));
    std::uint8_t buffer[100];

    // A lock left without unlock ends the readout it guards after 30,000 ms
    // (300 ticks), while the memory keeps recording beside it.
    ASSERT_GE(internal->StartReadout(files[0].c_str()), 0);
    Send(internal, new evLock());
    Tick(internal, 299);
    // Placed between tick 299 and tick 300: the lock still holds afterwards, so recording does not
    // release it, and one more tick ends it, so recording does not renew it either.
    Record(1);
    EXPECT_TRUE(internal->IsLocked());
    EXPECT_TRUE(internal->IsReadoutActive());
    Tick(internal, 1);
    EXPECT_FALSE(internal->IsLocked());
    EXPECT_FALSE(internal->IsReadoutActive());
    EXPECT_EQ(internal->ReadoutNext(buffer, sizeof buffer, nullptr), 0);
}

TEST_F(MemoryReadoutTest, UnreadDataOfTheRingsOpenBlock) {
    Start();
    EXPECT_FALSE(memory->HasUnreadData(0, 1)) << "an open block without records";
    PostEvent(static_cast<double>(kT0), 0, 3, u"Event", nullptr, nullptr, 1, nullptr, 0);
    PumpMemory();
    EXPECT_TRUE(memory->HasUnreadData(0, 1)) << "an open block with a record";
    // Family numbers outside the range answer that nothing is unread, where the raw reads answer 6
    // with 0xFFFF.
    for (std::int16_t bad : {-1, 6}) EXPECT_FALSE(memory->HasUnreadData(0, bad));
}

// The same readouts through the service interpreter's commands.
class StoredDataCommandsTest : public MemoryReadoutTest {
protected:
    // The interpreter is linked last, because it is given pointers to the memory and the media,
    // which exist only after the base Start.
    void Start() {
        MemoryReadoutTest::Start();
        LinkInterpreter();
    }
    void LinkInterpreter() {
        interpreter.itsIMemory.Store(memory);
        // Places without a medium give a null pointer and are left out.
        for (std::uint32_t m = 0; m < CMemory::kMedia; ++m)
            if (IFileSystem* medium = memory->GetFileSystem(m)) interpreter.AddItsIFileSystem(medium);
    }
    std::string Ask(const std::string& request) {
        char answer[AnswerWriter::kBufferSize];
        // Built with the length that Dispatch returns, because portions carry binary bytes and a
        // zero byte would cut a C string short.
        return std::string(answer, interpreter.Dispatch(request.data(), request.size(), answer, sizeof answer));
    }
    // The bytes of `start` and of "DN" with rising digits until a short
    // portion; each portion is asked twice, as after a lost answer.
    std::vector<std::uint8_t> ReadByCommands(const std::string& start, const std::string& readerKind) {
        std::string answer = Ask(start);
        std::vector<std::uint8_t> bytes;
        for (unsigned seq = 1;; ++seq) {
            // A portion has two leading characters before its bytes, and a first character of '0'
            // marks the last one. A single character is a status, such as "7", and has no bytes to
            // take.
            EXPECT_GE(answer.size(), 2u) << answer;
            if (answer.size() < 2) break;
            bytes.insert(bytes.end(), answer.begin() + 2, answer.end());
            if (answer[0] == '0') break;
            // Only one digit travels in the request, so the count runs 1 to 9, then 0, then 1
            // again.
            const std::string next = "DN" + readerKind + ";" + std::to_string(seq % 10) + ";750";
            answer = Ask(next);
            // If the repeat moved on instead, its bytes would be missing from the stream that the
            // callers compare with the files.
            EXPECT_EQ(Ask(next), answer) << "a repeat gives the same bytes";
        }
        return bytes;
    }
    CCmdInterpreter interpreter{nullptr};
};

TEST_F(StoredDataCommandsTest, TheReadoutCycleGivesEachFamilysStoredStream) {
    Start();
    Record(5);
    ChangeConfiguration();
    Record(5);
    for (int i = 0; i < 40; ++i)
        PostEvent(static_cast<double>(kT0 + i), 0, 3, u"Event", nullptr, nullptr, 1, nullptr, 0);
    PumpMemory();
    ASSERT_GE(FilesOfFamily(Root(0) + "rec_data", "rec_data").size(), 2u);
    EXPECT_EQ(Ask("DI0;0"), "1");
    const auto stream = ReadByCommands("DA0;0", "0;0");
    EXPECT_EQ(stream, FileBlocks());
    // The events are read with another slot, so the readout of the data family under slot 0 stays
    // open until its own commit below.
    const auto events = ReadByCommands("DA1;1", "1;1");
    EXPECT_FALSE(events.empty());
    EXPECT_EQ(events, FileBlocks("rec_events"));
    EXPECT_EQ(Ask("DD0;0"), "0");
    EXPECT_EQ(Ask("DI0;0"), "0");
    EXPECT_EQ(Ask("DN0;0;5"), "7") << "the commit ended the readout";

    // A record in the open block alone is unread data; the next readout
    // gives only what came since the commit.
    Record(1);
    EXPECT_EQ(Ask("DI0;0"), "1");
    const auto more = ReadByCommands("DA0;0", "0;0");
    const auto all = FileBlocks();
    ASSERT_GT(all.size(), stream.size());
    EXPECT_EQ(more, std::vector<std::uint8_t>(all.begin() + static_cast<std::ptrdiff_t>(stream.size()), all.end()));
    EXPECT_EQ(Ask("DC0"), "0");
    // "DR" starts at the oldest readable data again.
    EXPECT_EQ(ReadByCommands("DR0;0", "0;0"), all);
}

// A readout between the internal medium's recognition and a start's first
// configuration completes the open block of the events recorded so far: that
// block waits for the configuration and is filed under its snapshot, and the
// whole stream stays readable.
TEST_F(StoredDataCommandsTest, AReadoutBeforeTheFirstConfigurationLeavesEveryFileItsSnapshot) {
    Create();
    RecogniseInternal();
    LinkInterpreter();
    // Events go into the data family as well as their own, which is why "DI0;0" answers "1" here
    // and why the three of them count among the eight records at the end.
    for (int i = 0; i < 3; ++i)
        PostEvent(static_cast<double>(kT0 + i), 0, 3, u"Early", nullptr, nullptr, 1, nullptr, 0);
    PumpMemory();
    EXPECT_EQ(Ask("DI0;0"), "1");
    EXPECT_TRUE(ReadByCommands("DR0;0", "0;0").empty()) << "nothing is filed before the configuration";
    EXPECT_EQ(Ask("DD0;0"), "0");

    Configure();
    Record(5);
    const auto files = FilesOfFamily(Root(0) + "rec_data", "rec_data");
    ASSERT_FALSE(files.empty());
    // Checks the first two bytes of each file for the snapshot marker. A file begun by the early
    // readout, before any configuration existed, would start with a block instead.
    for (const auto& name : files) {
        const auto bytes = ReadFile(Root(0) + "rec_data/" + name);
        ASSERT_GE(bytes.size(), 2u) << name;
        EXPECT_EQ(vt::storage::detail::LoadU16(bytes.data()), vt::storage::kSnapshotMarker) << name;
    }
    const auto stream = ReadByCommands("DR0;0", "0;0");
    EXPECT_EQ(stream, FileBlocks());
    EXPECT_EQ(RecordsOfFamily(Root(0) + "rec_data", "rec_data").size(), 8u) << "the three events and five records";
}

TEST_F(StoredDataCommandsTest, SnapshotsByConfigurationNumber) {
    Start();
    Record(2);
    const std::uint16_t number = memory->GetConfigNumber();
    ChangeConfiguration();
    Record(2);
    EXPECT_EQ(Ask("DB"), "0" + std::to_string(memory->GetConfigNumber()));
    EXPECT_EQ(Ask("DK2;" + std::to_string(number + 50)), "8");
    const auto files = FilesOfFamily(Root(0) + "rec_data", "rec_data");
    ASSERT_GE(files.size(), 2u);
    const auto bytes = ReadFile(Root(0) + "rec_data/" + files[0]);
    const std::uint16_t length = vt::storage::detail::LoadU16(bytes.data() + 4);
    std::string answer = Ask("DK2;" + std::to_string(number));
    std::vector<std::uint8_t> snapshot;
    // A portion beginning with '0' is the last. A status of one character ends the loop too, and
    // the comparison below then fails on the incomplete snapshot.
    for (unsigned seq = 1; answer.size() >= 2; ++seq) {
        snapshot.insert(snapshot.end(), answer.begin() + 2, answer.end());
        if (answer[0] == '0') break;
        answer = Ask("DM2;" + std::to_string(seq) + ";100");
    }
    EXPECT_EQ(snapshot, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + length));
    EXPECT_EQ(Ask("DC2"), "0");
}

TEST_F(StoredDataCommandsTest, FileByFileUnderTheLockGivesEachFilesBytes) {
    Start();
    Record(3);
    ChangeConfiguration();
    Record(3);
    const auto files = FilesOfFamily(Root(0) + "rec_data", "rec_data");
    ASSERT_GE(files.size(), 2u);
    // Asking for names without the lock is refused with "4"; the same command succeeds after
    // FILELOCK.
    EXPECT_EQ(Ask("FILENAMEF"), "4");
    EXPECT_EQ(Ask("FILELOCK"), "0");
    std::vector<std::string> names;
    unsigned seq = 0;
    for (std::string answer = Ask("FILENAMEF"); answer != "5"; answer = Ask("FILENAMEN")) {
        ASSERT_EQ(answer[0], '0') << answer;
        // The answer is '0', the name, ';' and the size. For "0abc;12" the ';' is at 4, so
        // substr(1, 3) gives "abc", and the part behind it is compared with the bytes read.
        const std::string name = answer.substr(1, answer.find(';') - 1);
        names.push_back(name);
        ASSERT_EQ(Ask("FILEOPEN" + name), "0") << name;
        std::vector<std::uint8_t> bytes;
        for (;;) {
            // The count is not restarted for a new file: if one file ends at digit 3, the next
            // begins with 4.
            const std::string portion = Ask("FILEREAD" + std::to_string(++seq % 10) + ";750");
            ASSERT_NE(portion, "6");
            // The last portion may be empty and is then the lone '0'. This has to be tested before
            // the insert, which skips two characters that such an answer does not have.
            if (portion == "0") break;
            bytes.insert(bytes.end(), portion.begin() + 2, portion.end());
            if (portion[0] == '0') break;
        }
        EXPECT_EQ(Ask("FILECLOSE"), "0");
        EXPECT_EQ(answer.substr(answer.find(';') + 1), std::to_string(bytes.size()));
        EXPECT_EQ(bytes, ReadFile(Root(0) + "rec_data/" + name)) << name;
    }
    EXPECT_EQ(names, files);
    // Seen from the data folder this path leads to an existing file, so the "5" refuses the form
    // of the name and not a missing file.
    EXPECT_EQ(Ask("FILEOPEN../rec_data/" + files[0]), "5");
    EXPECT_EQ(Ask("FILEUNLOCK"), "0");
    EXPECT_EQ(Ask("MEDIACOUNTDAT"), "0" + std::to_string(files.size()));
}

}  // namespace
}  // namespace fstest

namespace fstest {
namespace {

using vt::storage::CFileType;
using vt::storage::detail::LoadU16;
using vt::storage::detail::LoadU64;

// Blocks of two records each (times 10 i and 10 i + 5) recorded by the
// memory; block i holds group 0 when i is even, group 3 when odd.
class BlockReadoutTest : public MemoryTest {
protected:
    static constexpr std::uint16_t kReader = 4;
    // With the default of -1 no block index matches and the configuration stays as it is.
    // Otherwise block `changeAt` is the first block of the second file.
    void Start(int blocks, int changeAt = -1) {
        Create();
        RecogniseInternal();
        Configure();
        for (int i = 0; i < blocks; ++i) {
            if (i == changeAt) {
                setup->analog[0].storageMode = 2;
                memory->SetConfiguration(*setup);
            }
            memory->ForceNewBlocks();
            const std::uint16_t group = i % 2 == 0 ? 0 : 3;
            SendGroup(Time(i), group, 1.0f);
            SendGroup(Time(i) + 5, group, 2.0f);
            PumpMemory();
        }
        // The block reads take their data from the files, so the last block has to be closed and
        // filed too.
        memory->FlushDataBlock();
        // Fetched anew in each Start, because a pointer from before a Destroy belongs to a memory
        // that is gone.
        data = memory->GetFileSystem(0)->GetDataFile();
    }
    static std::uint64_t Time(int block) { return kT0 + 10u * static_cast<std::uint64_t>(block); }
    // The start times of the blocks read one after another.
    std::vector<std::uint64_t> Walk(bool newer, std::uint64_t t, std::uint32_t mask, std::uint16_t number,
                                    std::uint8_t* changed = nullptr) {
        std::vector<std::uint64_t> starts;
        std::vector<std::uint8_t> buffer(4096);
        std::uint32_t length = 0;
        // Only goes on from where the caller's SetSearchToData has put the reader. With a null
        // `changed` the walk crosses into files of another configuration; with a pointer it stops
        // there and sets the flag.
        while (newer ? data->ReadNewerDB(kReader, buffer.data(), length, number, changed, t, mask)
                     : data->ReadOlderDB(kReader, buffer.data(), length, number, changed, t, mask)) {
            EXPECT_EQ(LoadU16(buffer.data() + length - 2), 0xFE09);
            starts.push_back(LoadU64(buffer.data() + 8));
            // Far above the six blocks that the tests record, so a read that kept giving the same
            // block fails the comparison instead of hanging.
            if (starts.size() > 100) break;
        }
        return starts;
    }
    CFileType* data = nullptr;
};

TEST_F(BlockReadoutTest, OlderFromTimeZeroWalksBackToTheOldestFileAndNewerFindsTheBlockOfATime) {
    Start(6, 3);  // blocks 0-2 in the first file, 3-5 in the second
    const std::uint16_t number = memory->GetConfigNumber();
    // Time 0 towards older data stands for the newest end, so the walk begins with block 5.
    ASSERT_TRUE(data->SetSearchToData(kReader, 0, number, nullptr, false));
    EXPECT_EQ(Walk(false, 0, 0, number),
              (std::vector<std::uint64_t>{Time(5), Time(4), Time(3), Time(2), Time(1), Time(0)}));

    struct Case {
        const char* name;
        std::uint64_t t;
        bool newer;
        std::uint32_t mask;
        std::vector<std::uint64_t> starts;
    };
    // Block i covers Time(i) to Time(i) + 5. Time(1) + 2 lies inside block 1, which is given
    // first; Time(1) + 7 lies in the gap behind it, so the newer read begins with block 2. The
    // mask has one bit per group: 1 << 3 admits the odd blocks only, so a newer read from Time(0)
    // passes block 0 and gives block 1.
    const std::vector<Case> cases = {
        {"newer, t inside block 1", Time(1) + 2, true, 0, {Time(1), Time(2)}},
        {"newer, t between blocks 1 and 2", Time(1) + 7, true, 0, {Time(2)}},
        {"older, t inside block 4", Time(4) + 2, false, 0, {Time(4), Time(3)}},
        {"newer, group 3 only", Time(0), true, 1u << 3, {Time(1)}},
        {"older, group 0 only", Time(5), false, 1u << 0, {Time(4)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint8_t changed = 9;
        ASSERT_TRUE(data->SetSearchToData(kReader, c.t, number, &changed, c.newer));
        auto starts = Walk(c.newer, c.t, c.mask, number);
        // A case lists only the first blocks it expects, so a longer walk is cut to that length. A
        // shorter one keeps its size and fails the comparison.
        starts.resize(std::min(starts.size(), c.starts.size()));
        EXPECT_EQ(starts, c.starts);
    }
}

TEST_F(BlockReadoutTest, AFileOfAnotherConfigurationStopsTheRead) {
    Start(4, 2);
    const std::uint16_t number = memory->GetConfigNumber();
    std::uint8_t changed = 0;
    ASSERT_TRUE(data->SetSearchToData(kReader, 0, number, &changed, false));
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(Walk(false, 0, 0, number, &changed), (std::vector<std::uint64_t>{Time(3), Time(2)}));
    EXPECT_EQ(changed, 1) << "the older file has the previous number";

    std::vector<std::uint8_t> buffer(4096);
    // Preset to 7 so that the check for 0 shows that a refused read resets the length.
    std::uint32_t length = 7;
    changed = 0;
    EXPECT_FALSE(data->ReadNewerDBAt(kReader, buffer.data(), length, number, &changed, Time(0), 0));
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(length, 0u) << "nothing read";
    // A file's last time is the start of its last block (for the older file:
    // the start of the newer file's first block), so Time(3) is the first
    // time that only the newer file holds.
    EXPECT_TRUE(data->ReadNewerDBAt(kReader, buffer.data(), length, number, &changed, Time(3), 0));
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(LoadU64(buffer.data() + 8), Time(3));
}

// A block whose header, length or trailer disagree is passed over as the
// scan passes it over: the reads deliver every other block, never the
// damaged one, and read nothing outside the file.
TEST_F(BlockReadoutTest, BlocksThatDisagreeArePassedOverWithoutReadingOutside) {
    struct Damage {
        const char* name;
        std::size_t offset;  // in the second block of the older file
        std::uint16_t value;
    };
    // The lengths 40 and 4097 lie just outside the range of 41 to 4096 that the test with random
    // damage demands of a block that was read.
    const Damage damages[] = {
        {"used length 0", 4, 0}, {"used length 40", 4, 40},       {"used length 4097", 4, 4097},
        {"no FE 04", 0, 0x1234}, {"trailer without FE 09", 0, 0},  // offset from the end, see below
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        Start(4, 2);
        // The damaged file is the older one, recorded under the configuration number before the
        // current one.
        const std::uint16_t number = static_cast<std::uint16_t>(memory->GetConfigNumber() - 1);
        const auto files = FilesOfFamily(Root(0) + "rec_data", "rec_data");
        ASSERT_EQ(files.size(), 2u);
        const std::string path = Root(0) + "rec_data/" + files[0];
        auto bytes = ReadFile(path);
        const auto blocks = BlocksOfFile(path);
        ASSERT_EQ(blocks.size(), 2u);
        // The second block is the last thing in the file, so its start is the file's size less the
        // block's. It is worked out before the damage, while the block can still be recognised.
        const std::size_t second = bytes.size() - blocks[1].size();
        const std::size_t at = std::string(d.name) == "trailer without FE 09" ? bytes.size() - 2 : second + d.offset;
        vt::storage::detail::StoreU16(bytes.data() + at, d.value);
        WriteFile(path, bytes);
        ASSERT_TRUE(data->SetSearchToData(kReader, Time(0), number, nullptr, true));
        EXPECT_EQ(Walk(true, 0, 0, number), std::vector<std::uint64_t>({Time(0), Time(2), Time(3)}))
            << "on into the newer file";
        ASSERT_TRUE(data->SetSearchToData(kReader, Time(1) + 5, number, nullptr, false));
        EXPECT_EQ(Walk(false, Time(1) + 5, 0, number), std::vector<std::uint64_t>({Time(0)}));
        data->CancelReadout(kReader, 0);
        Destroy();
        // Emptied after Destroy and before the next Start, since files left over from this round
        // would break the check for exactly two files.
        for (const char* folder : {"Internal", "SD", "USBStick"}) std::filesystem::remove_all(Root(0) + "../" + folder);
        RestartStore();
    }
}

}  // namespace
}  // namespace fstest

namespace fstest {
namespace {

// Random bytes in a closed data file: every readout ends (true or false)
// without reading outside its buffers or its file.
TEST_F(BlockReadoutTest, ReadoutsOverRandomlyDamagedFilesEndAndStayInside) {
    Start(6, 3);
    const auto files = FilesOfFamily(Root(0) + "rec_data", "rec_data");
    ASSERT_EQ(files.size(), 2u);
    const std::string path = Root(0) + "rec_data/" + files[0];
    const auto original = ReadFile(path);
    const std::uint16_t number = static_cast<std::uint16_t>(memory->GetConfigNumber() - 1);
    // The fixed seed gives the same damage in each run, so a failing round can be repeated.
    std::mt19937 random(7);
    std::vector<std::uint8_t> buffer(4096);
    for (int round = 0; round < 100; ++round) {
        // Each round starts from the undamaged bytes, so it has at most eight changed ones and
        // damage does not pile up.
        auto bytes = original;
        const int changes = 1 + static_cast<int>(random() % 8);
        for (int c = 0; c < changes; ++c) bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
        WriteFile(path, bytes);
        for (bool newer : {false, true}) {
            std::uint32_t length = 0;
            // Finding no place to start is an accepted end for a damaged file. The older search
            // begins at Time(2) + 5, the last record time in that file, so that it too meets the
            // damage.
            if (!data->SetSearchToData(kReader, newer ? Time(0) : Time(2) + 5, number, nullptr, newer)) continue;
            for (int step = 0; step < 50; ++step) {
                const bool read = newer ? data->ReadNewerDB(kReader, buffer.data(), length, number, nullptr, 0, 0)
                                        : data->ReadOlderDB(kReader, buffer.data(), length, number, nullptr, 0, 0);
                if (!read) break;
                ASSERT_GE(length, 41u);
                ASSERT_LE(length, 4096u);
            }
            data->CancelReadout(kReader, 0);
        }
        memory->ResetReadout(1, 0);
        std::uint8_t raw[200];
        std::uint16_t n = memory->ReadRawFirst(1, 0, sizeof raw, raw);
        // The step limit bounds the loop at about 100,000 bytes even if full portions kept coming;
        // a short portion or a status value ends it earlier.
        for (int step = 0; step < 500 && n == sizeof raw; ++step) n = memory->ReadRawNext(1, 0, sizeof raw, raw);
        memory->CancelReadouts(1, 1);
    }
    WriteFile(path, original);
}

}  // namespace
}  // namespace fstest
