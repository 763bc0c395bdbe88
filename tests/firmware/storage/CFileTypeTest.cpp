// Recording file families on the internal medium and the SD card: names and
// their parsing, sizes, the block writer with its persistent cache, new files
// and rotation, damaged files and what survives a restart.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "FileSystemFixture.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/storage/CFileType.hpp"
#include "support/FakeLog.hpp"

namespace fstest {
namespace {

namespace fs = std::filesystem;

// Builds an entry by hand as a directory scan might hand it over: snprintf cuts a name that is too
// long and still terminates it, and handle -1 stands for no open file, the same value the
// persistent slots are reset to.
TFileEntry Entry(const char* name, std::uint32_t size) {
    TFileEntry entry{};
    std::snprintf(entry.name, sizeof entry.name, "%s", name);
    entry.size = size;
    entry.handle = -1;
    return entry;
}

class FileTypeTest : public FileSystemTest {
protected:
    // Blocks 1 to 3 (at t + 1 to t + 3) under configuration 7 into the
    // internal data family's new file; that file's path.
    std::string RecordThreeBlocks(CFileType* data, std::uint64_t t) {
        // The snapshot is a temporary, so the pointer is good only for this call. It is 200 bytes
        // long and becomes the head of the new file.
        data->SetActualConfig(7, MakeSnapshot(7).data(), 200);
        // EXPECT is used because ASSERT returns without a value and so compiles only in functions
        // returning void. Three default blocks of 100 bytes after the snapshot give a file of 200
        // + 3 * 100 = 500 bytes, the size the damage tests count from.
        for (std::uint16_t n = 1; n <= 3; ++n)
            EXPECT_EQ(data->AddDataToFile(MakeBlock(n, t + n, t + n).data(), 100, 0), AddResult::kWritten);
        // The name is taken from the list entry, as the family makes it from the first block's
        // start time, here t + 1, and not from t.
        TFileEntry current{};
        data->GetEntry(data->GetCurrentIndex(), current);
        return Root(0) + "rec_data/" + current.name;
    }
    // The file's last byte (the end marker of its last block's trailer)
    // cleared; the file's bytes as they are now.
    static std::vector<std::uint8_t> ClearLastByte(const std::string& path) {
        // The file must not be empty, since back() needs a last byte. The length stays the same,
        // so only the trailer's content tells the block from a complete one.
        auto bytes = ReadFile(path);
        bytes.back() = 0;
        WriteFile(path, bytes);
        return bytes;
    }
};

// Round trip first: what BuildFileName writes, ParseFileName must read back. Then come the exact
// spellings, the names a family refuses, and the logging and CSV families with rules of their own.
TEST_F(FileTypeTest, NamesParseBackToTheirTimeConfigurationAndFlag) {
    CFileSystem* internal = Make(0);
    CFileSystem* sd = Make(1);
    // Besides an ordinary time, the last second of a year and a leap day, where calendar
    // arithmetic goes wrong first.
    const std::uint64_t times[] = {Seconds(2007, 7, 13, 14, 55, 7), Seconds(2026, 12, 31, 23, 59, 59),
                                   Seconds(2000, 2, 29, 0, 0, 0)};
    // The internal data family is left out of the round trip: its parse also takes values from the
    // file itself, and no such file exists here. The next test covers it.
    std::vector<CFileType*> families = {internal->GetEventFile(), sd->GetDataFile()};
    for (std::uint32_t i = 0; i < 4; ++i) families.push_back(internal->GetAnalysisFile(i));
    for (CFileType* family : families) {
        family->SetActualConfig(7, MakeSnapshot(7).data(), 200);
        for (std::uint64_t t : times) {
            for (std::uint8_t flag : {0, 1}) {
                // Size 1 rather than 0, because an entry of size 0 is refused whatever its name.
                TFileEntry built = Entry("", 1);
                ASSERT_EQ(family->BuildFileName(built, t, flag), 1);
                TFileEntry parsed = Entry(built.name, 1);
                EXPECT_EQ(family->ParseFileName(parsed), 1) << built.name;
                EXPECT_EQ(parsed.firstTime, t) << built.name;
                EXPECT_EQ(parsed.statusFlag, flag) << built.name;
                // Only names on the internal medium (0) carry the configuration number back. The
                // SD family was given configuration 7 too, yet its name parses to 0.
                EXPECT_EQ(parsed.configNumber, family->GetMedium() == 0 ? 7 : 0) << built.name;
            }
        }
    }
    TFileEntry name = Entry("", 1);
    // The status flag is stored in the name as the character between date and time: a space for 0,
    // an underscore for 1. The configuration number is padded to four digits, so 7 becomes 0007.
    internal->GetDataFile()->SetActualConfig(7, MakeSnapshot(7).data(), 200);
    internal->GetDataFile()->BuildFileName(name, times[0], 0);
    EXPECT_STREQ(name.name, "rec_data 00000000000 0007 2007-07-13 14-55-07.dat");
    internal->GetEventFile()->BuildFileName(name, times[0], 1);
    EXPECT_STREQ(name.name, "rec_events 00000000000 0007 2007-07-13_14-55-07.dat");
    // The analysis index counts from 0 but the name counts from 1, so family 1 writes
    // rec_analysis2.
    internal->GetAnalysisFile(1)->BuildFileName(name, times[0], 0);
    EXPECT_STREQ(name.name, "rec_analysis2 00000000000 0007 2007-07-13 14-55-07.dat");

    // The parser has three answers: 1 for a name it takes, 0 for a name that is not of this
    // family's form, and -1 for a well-formed name that belongs to another device.
    const struct {
        const char* name;
        std::int32_t expected;
    } refused[] = {
        {"rec_events 00000000000 0007 2007-07-13 14-55-071.dat", 0},  // one character longer
        {"rec_events 11111111111 0007 2007-07-13 14-55-07.dat", -1},  // another device
        {"rec_eventX 00000000000 0007 2007-07-13 14-55-07.dat", 0},   // another prefix
        {"rec_events 00000000000 0007 2007-07-13 14-55-07.csv", 0},   // another extension
        {"rec_events 00000000000 00x7 2007-99-13 14-55-07.dat", 1},   // impossible date: time 0
    };
    for (const auto& r : refused) {
        TFileEntry e = Entry(r.name, 5);
        EXPECT_EQ(internal->GetEventFile()->ParseFileName(e), r.expected) << r.name;
    }
    // Seen from the whole file system, a data file of another device belongs to no family, so it
    // can neither enter a list nor be rotated out of one.
    TFileEntry foreign = Entry("rec_data 11111111111 0007 2007-07-13 14-55-07.dat", 5);
    EXPECT_EQ(internal->ClassifyFile(foreign), CFileSystem::kUnclaimed);
    // The parser takes this name although month 99 does not exist. The time must then be 0, so
    // code that reads firstTime has to expect 0 even after an answer of 1.
    TFileEntry impossible = Entry(refused[4].name, 5);
    internal->GetEventFile()->ParseFileName(impossible);
    EXPECT_EQ(impossible.firstTime, 0u);
    TFileEntry empty = Entry("rec_events 00000000000 0007 2007-07-13 14-55-07.dat", 0);
    EXPECT_EQ(internal->GetEventFile()->ParseFileName(empty), 0) << "size 0 is never taken";
    // 255 characters, far longer than a valid name, must be turned down by the parser like a wrong
    // form.
    std::string longName(255, 'r');
    TFileEntry overlong = Entry(longName.c_str(), 5);
    EXPECT_EQ(internal->GetEventFile()->ParseFileName(overlong), 0);

    // The logging family: first time t, last time t + 1, nothing else.
    TFileEntry log = Entry("logging 2007-07-13 14-55-07.txt", 10);
    EXPECT_EQ(internal->GetLogFile()->ParseFileName(log), 1);
    EXPECT_EQ(log.firstTime, times[0]);
    EXPECT_EQ(log.lastTime, times[0] + 1);
    EXPECT_EQ(log.configNumber, 0);
    EXPECT_EQ(log.statusFlag, 0);
    // A CSV family without a remembered file answers -1.
    TFileEntry csv = Entry("rec_events 00000000000 0007 2007-07-13 14-55-07.csv", 10);
    EXPECT_EQ(sd->GetCsvEventFile()->ParseFileName(csv), -1);
    Drop(sd);
    Drop(internal);
}

// Start time, configuration number and flag are in the name, but last time and snapshot length are
// not. The parse has to open the recorded file for these two.
TEST_F(FileTypeTest, TheInternalDataFamilyCompletesItsEntryFromTheFile) {
    CFileSystem* internal = MakeInternalReady();
    CFileType* data = internal->GetDataFile();
    const std::uint64_t t = Seconds(2007, 7, 13, 14, 55, 7);
    data->SetActualConfig(7, MakeSnapshot(7).data(), 200);
    // The block runs from t to t + 9 and has flag 1, so the flag reaches the file name from the
    // block and the last time differs from the first.
    ASSERT_EQ(data->AddDataToFile(MakeBlock(1, t, t + 9, 1).data(), 100, 0), AddResult::kWritten);
    TFileEntry current{};
    data->GetEntry(data->GetCurrentIndex(), current);
    EXPECT_STREQ(current.name, "rec_data 00000000000 0007 2007-07-13_14-55-07.dat");
    // 300 is the file's true size, a snapshot of 200 bytes and one block of 100. The last block's
    // end can be found only with the right size.
    TFileEntry parsed = Entry(current.name, 300);
    EXPECT_EQ(data->ParseFileName(parsed), 1);
    EXPECT_EQ(parsed.firstTime, t);
    EXPECT_EQ(parsed.lastTime, t + 9);
    EXPECT_EQ(parsed.configNumber, 7);
    EXPECT_EQ(parsed.configLength, 200u);
    EXPECT_EQ(parsed.statusFlag, 1);
    Drop(internal);
}

TEST_F(FileTypeTest, SizesFollowTheMediumsCapacity) {
    CFileSystem* internal = Make(0);
    CFileSystem* sd = Make(1);
    CFileSystem* usb = Make(2);
    // Not every medium has event and analysis families, hence the null checks before their sizes
    // are calculated.
    for (CFileSystem* f : {internal, sd, usb}) {
        f->GetDataFile()->CalcFamilySizes(26214400);
        if (f->GetEventFile() != nullptr) f->GetEventFile()->CalcFamilySizes(26214400);
        if (f->GetAnalysisFile(0) != nullptr) f->GetAnalysisFile(0)->CalcFamilySizes(26214400);
    }
    // The capacity is spread over the 200 files of the list and 95 % of each part is used:
    // 26214400 / 200 = 131072, and 95 % of that, rounded down, is 124518.
    EXPECT_EQ(sd->GetDataFile()->GetFileSizeLimit(), 124518u);
    EXPECT_EQ(usb->GetDataFile()->GetFileSizeLimit(), 124518u);
    EXPECT_EQ(internal->GetDataFile()->GetShare(), 57u);
    // The internal data limit equals the size of that family's persistent cache, 500000 bytes, so
    // a file within the limit can be mirrored whole.
    EXPECT_EQ(internal->GetDataFile()->GetFileSizeLimit(), 500000u);
    EXPECT_EQ(internal->GetEventFile()->GetShare(), 3u);
    EXPECT_EQ(internal->GetAnalysisFile(0)->GetShare(), 3u);
    Drop(usb);
    Drop(sd);
    Drop(internal);
}

// The cache must equal the file byte for byte after each block, because after a restart it is
// compared with what the same file gives. The expected bytes are built up beside it: snapshot
// first, then each block in order.
TEST_F(FileTypeTest, TheFirstBlockStartsAFileWithTheSnapshotAndTheCacheMirrorsIt) {
    CFileSystem* internal = MakeInternalReady();
    CFileType* data = internal->GetDataFile();
    const auto snapshot = MakeSnapshot(7);
    ASSERT_EQ(data->SetActualConfig(7, snapshot.data(), 200), 1);
    const std::uint64_t t = Seconds(2026, 1, 2, 3, 4, 5);
    std::vector<std::uint8_t> expected = snapshot;
    for (std::uint16_t n = 1; n <= 5; ++n) {
        // Each block has another length, 61 to 65 bytes, so a wrong offset cannot go unnoticed as
        // it could with equal blocks. The file ends at 200 + 315 = 515 bytes.
        const auto block = MakeBlock(n, t + n, t + n + 1, 0, static_cast<std::uint16_t>(60 + n));
        ASSERT_EQ(data->AddDataToFile(block.data(), static_cast<std::uint32_t>(block.size()), 0), AddResult::kWritten);
        expected.insert(expected.end(), block.begin(), block.end());
        EXPECT_EQ(data->GetCache(), expected) << "after block " << n;
    }
    const auto files = ListFolder(Root(0) + "rec_data");
    ASSERT_EQ(files.size(), 1u);
    // The name shows 03-04-06, one second after t, because the first block starts at t + 1.
    EXPECT_EQ(files[0], "rec_data 00000000000 0007 2026-01-02 03-04-06.dat");
    EXPECT_EQ(ReadFile(Root(0) + "rec_data/" + files[0]), expected);
    std::uint16_t number = 0;
    // The number belongs to the last block in the cache, here the fifth.
    EXPECT_TRUE(data->GetCachedBlockNumber(number));
    EXPECT_EQ(number, 5);

    // After a restart the list, the snapshot and the cache come back from the file.
    RestartInternal(internal);
    // The family belongs to the file system that was just replaced, so the pointer must be fetched
    // again after each restart. The old one must not be used.
    data = internal->GetDataFile();
    EXPECT_EQ(data->GetFileCount(), 1u);
    EXPECT_EQ(data->GetCache(), expected);
    EXPECT_TRUE(data->HasConfig());
    EXPECT_EQ(data->GetConfigNumber(), 7);
    // SetActualConfig is not called again. The block still goes into the same file, which shows
    // that the restored configuration counts as unchanged.
    ASSERT_EQ(data->AddDataToFile(MakeBlock(6, t + 6, t + 7).data(), 100, 0), AddResult::kWritten);
    const auto block6 = MakeBlock(6, t + 6, t + 7);
    expected.insert(expected.end(), block6.begin(), block6.end());
    EXPECT_EQ(ReadFile(Root(0) + "rec_data/" + files[0]), expected);
    EXPECT_EQ(data->GetCache(), expected);
    Drop(internal);
}

// Three families get the same treatment, because they react differently: a new configuration makes
// data and analysis start a new file, while events stay in theirs.
TEST_F(FileTypeTest, FlagAndConfigurationChangesStartNewFiles) {
    CFileSystem* internal = MakeInternalReady();
    CFileType* data = internal->GetDataFile();
    CFileType* eventsFamily = internal->GetEventFile();
    CFileType* analysis = internal->GetAnalysisFile(0);
    for (CFileType* f : {data, eventsFamily, analysis}) f->SetActualConfig(7, MakeSnapshot(7).data(), 200);
    const std::uint64_t t = Seconds(2026, 3, 29, 1, 0, 0);
    for (CFileType* f : {data, eventsFamily, analysis})
        ASSERT_EQ(f->AddDataToFile(MakeBlock(1, t, t).data(), 100, 0), AddResult::kWritten);
    // The third argument is 0, so no new file is asked for. The change of the block's flag from 0
    // to 1 alone starts one, since the name can hold only one flag.
    ASSERT_EQ(data->AddDataToFile(MakeBlock(2, t + 1, t + 1, 1).data(), 100, 0), AddResult::kWritten);
    EXPECT_EQ(data->GetFileCount(), 2u);
    TFileEntry flagged{};
    data->GetEntry(data->GetCurrentIndex(), flagged);
    EXPECT_STREQ(flagged.name, "rec_data 00000000000 0007 2026-03-29_01-00-01.dat");

    for (CFileType* f : {data, eventsFamily, analysis}) f->SetActualConfig(8, MakeSnapshot(8).data(), 200);
    for (CFileType* f : {data, eventsFamily, analysis})
        ASSERT_EQ(f->AddDataToFile(MakeBlock(3, t + 2, t + 2, f == data ? 1 : 0).data(), 100, 0), AddResult::kWritten);
    EXPECT_EQ(data->GetFileCount(), 3u);
    EXPECT_EQ(analysis->GetFileCount(), 2u);
    EXPECT_EQ(eventsFamily->GetFileCount(), 1u) << "the event family goes on in its file";
    TFileEntry next{};
    data->GetEntry(data->GetCurrentIndex(), next);
    EXPECT_EQ(next.configNumber, 8);
    Drop(internal);
}

// The internal data list holds 30 files. For one more the oldest file is deleted, and stored
// positions that pointed into it must move on, or readers would go on in a file that is gone.
TEST_F(FileTypeTest, RotationDeletesTheOldestBeforeThe31stAndMovesPositions) {
    CFileSystem* internal = MakeInternalReady();
    CFileType* data = internal->GetDataFile();
    data->SetActualConfig(7, MakeSnapshot(7).data(), 200);
    const std::uint64_t t = Seconds(2026, 5, 1, 0, 0, 0);
    // The last argument 1 asks for a new file with each block, so 30 small blocks fill the list
    // without reaching the size limit.
    for (std::uint16_t n = 0; n < 30; ++n)
        ASSERT_EQ(data->AddDataToFile(MakeBlock(n, t + n, t + n).data(), 100, 1), AddResult::kWritten);
    ASSERT_EQ(data->GetFileCount(), 30u);
    TFileEntry oldestEntry{}, secondEntry{};
    data->GetEntry(data->GetOldestIndex(), oldestEntry);
    data->GetEntry(data->NextIndex(data->GetOldestIndex()), secondEntry);
    // These positions lie in the persistent block. The test writes them directly, as if a copy and
    // a reader had stopped in the oldest file. Offset 300 is that file's end, after 200 bytes of
    // snapshot and 100 of block.
    vt::storage::TFamilyVar* var = data->GetVar();
    var->copyPositions[1].fileIndex = data->GetOldestIndex();
    std::strcpy(var->copyPositions[1].name, oldestEntry.name);
    var->slots[2].blockIndex = data->GetOldestIndex();
    var->slots[2].blockOffset = 300;

    ASSERT_EQ(data->AddDataToFile(MakeBlock(30, t + 30, t + 30).data(), 100, 1), AddResult::kWritten);
    EXPECT_EQ(data->GetFileCount(), 30u);
    EXPECT_FALSE(fs::exists(Root(0) + "rec_data/" + oldestEntry.name));
    // Both positions now name the file that was second and is now the oldest. They start at offset
    // 0, because an offset in the deleted file means nothing in the next one.
    EXPECT_EQ(var->copyPositions[1].fileIndex, data->GetOldestIndex());
    EXPECT_STREQ(var->copyPositions[1].name, secondEntry.name);
    EXPECT_EQ(var->copyPositions[1].offset, 0u);
    EXPECT_EQ(var->slots[2].blockIndex, data->GetOldestIndex());
    EXPECT_EQ(var->slots[2].blockOffset, 0u);
    EXPECT_EQ(ListFolder(Root(0) + "rec_data").size(), 30u);
    Drop(internal);
}

// The SD card's data family does not rotate: recordings on the card are kept, and once 200 files
// are listed a further block is dropped.
TEST_F(FileTypeTest, WithoutRotationAFullListStoresNothing) {
    panel.SetMediumInserted(platform::Medium::SDCard, true);
    CFileSystem* sd = Make(1);
    // Blocks are added only after the card is found inserted, its space is known, its content is
    // recognised and Pump has run. Each step is asserted, so a failure shows here and not as a
    // missing block later.
    ASSERT_TRUE(sd->CheckInserted());
    ASSERT_TRUE(sd->UpdateSpace());
    ASSERT_TRUE(sd->RecogniseContent());
    Pump(sd);
    CFileType* data = sd->GetDataFile();
    data->CalcFamilySizes(200 * 200);  // 190 bytes a file: one block each
    const std::uint64_t t = Seconds(2026, 5, 1, 0, 0, 0);
    // Two blocks of 150 bytes would need 300, more than the limit of 190, so each block starts a
    // file although the last argument is 0.
    for (std::uint16_t n = 0; n < 200; ++n)
        ASSERT_EQ(data->AddDataToFile(MakeBlock(n, t + n, t + n, 0, 150).data(), 150, 0), AddResult::kWritten) << n;
    // The answer is kDropped, not kNotWritten: the full list is told apart from a write that
    // failed. No file is deleted and none is added.
    EXPECT_EQ(data->AddDataToFile(MakeBlock(200, t + 200, t + 200, 0, 150).data(), 150, 0), AddResult::kDropped);
    EXPECT_EQ(data->GetFileCount(), 200u);
    EXPECT_EQ(ListFolder(Root(1) + "rec_data").size(), 200u);
    Drop(sd);
}

// One byte appended from outside makes the file 301 bytes instead of 300. A block written there
// would no longer follow the previous one directly, so the family leaves the file as it is and
// starts another.
TEST_F(FileTypeTest, AFileChangedBehindTheFamilyGetsNoMoreData) {
    CFileSystem* internal = MakeInternalReady();
    CFileType* data = internal->GetDataFile();
    data->SetActualConfig(7, MakeSnapshot(7).data(), 200);
    const std::uint64_t t = Seconds(2026, 6, 1, 0, 0, 0);
    ASSERT_EQ(data->AddDataToFile(MakeBlock(1, t, t).data(), 100, 0), AddResult::kWritten);
    TFileEntry first{};
    data->GetEntry(data->GetCurrentIndex(), first);
    const std::string path = Root(0) + "rec_data/" + first.name;
    auto lengthened = ReadFile(path);
    lengthened.push_back(0);
    WriteFile(path, lengthened);
    ASSERT_EQ(data->AddDataToFile(MakeBlock(2, t + 1, t + 1).data(), 100, 0), AddResult::kWritten);
    EXPECT_EQ(ReadFile(path), lengthened);
    EXPECT_EQ(data->GetFileCount(), 2u);
    TFileEntry second{};
    data->GetEntry(data->GetCurrentIndex(), second);
    EXPECT_EQ(ReadFile(Root(0) + "rec_data/" + second.name).size(), 300u);
    Drop(internal);
}

TEST_F(FileTypeTest, AnOpenFailureOrShortWriteIsNotWritten) {
    // The pointer is kept to switch failures on and off while the file system uses the medium. The
    // test does not delete it, as it is handed over to Make.
    auto* medium = new FakeMedia(0);
    CFileSystem* internal = Make(0, medium);
    ASSERT_TRUE(internal->CheckInserted());
    ASSERT_TRUE(internal->UpdateSpace());
    ASSERT_TRUE(internal->RecogniseContent());
    Pump(internal);
    CFileType* data = internal->GetDataFile();
    data->SetActualConfig(7, MakeSnapshot(7).data(), 200);
    const std::uint64_t t = Seconds(2026, 6, 1, 0, 0, 0);
    // A failed open must leave no entry behind, otherwise the list would hold a file that does not
    // exist. The same block can be offered again afterwards.
    medium->openFails = true;
    EXPECT_EQ(data->AddDataToFile(MakeBlock(1, t, t).data(), 100, 0), AddResult::kNotWritten);
    EXPECT_EQ(data->GetFileCount(), 0u);
    medium->openFails = false;
    ASSERT_EQ(data->AddDataToFile(MakeBlock(1, t, t).data(), 100, 0), AddResult::kWritten);
    // Only 50 of the block's 100 bytes reach the medium, so a torn block lies at the file's end.
    // The value -1 lifts the limit again.
    medium->writeLimit = 50;
    EXPECT_EQ(data->AddDataToFile(MakeBlock(2, t + 1, t + 1).data(), 100, 0), AddResult::kNotWritten);
    medium->writeLimit = -1;
    // The torn block is never followed: the next block starts a new file.
    ASSERT_EQ(data->AddDataToFile(MakeBlock(2, t + 1, t + 1).data(), 100, 0), AddResult::kWritten);
    EXPECT_EQ(data->GetFileCount(), 2u);
    // A disabled family answers kNotWritten as well, so the caller cannot tell this case from a
    // failed write by the result.
    data->SetEnabled(false);
    EXPECT_EQ(data->AddDataToFile(MakeBlock(3, t + 2, t + 2).data(), 100, 0), AddResult::kNotWritten);
    Drop(internal);
}

TEST_F(FileTypeTest, ACutCurrentFileCountsUpToItsLastCompleteBlock) {
    CFileSystem* internal = MakeInternalReady();
    CFileType* data = internal->GetDataFile();
    const std::uint64_t t = Seconds(2026, 6, 1, 0, 0, 0);
    const std::string path = RecordThreeBlocks(data, t);
    TFileEntry current{};
    auto bytes = ReadFile(path);
    // 500 - 30 = 470 bytes remain. The second block ends at 200 + 2 * 100 = 400, and this is what
    // the entry, the cache and the last time t + 2 must show after the restart.
    bytes.resize(bytes.size() - 30);  // the last block torn by a kill
    WriteFile(path, bytes);
    RestartInternal(internal);
    data = internal->GetDataFile();
    ASSERT_EQ(data->GetFileCount(), 1u);
    data->GetEntry(data->GetCurrentIndex(), current);
    EXPECT_EQ(current.size, 400u);
    EXPECT_EQ(current.lastTime, t + 2);
    EXPECT_EQ(data->GetCache().size(), 400u);
    std::uint16_t number = 0;
    EXPECT_TRUE(data->GetCachedBlockNumber(number));
    EXPECT_EQ(number, 2);
    ASSERT_EQ(data->AddDataToFile(MakeBlock(3, t + 3, t + 3).data(), 100, 0), AddResult::kWritten);
    EXPECT_EQ(data->GetFileCount(), 2u) << "no block follows a torn one";
    // The scan only counts the torn tail out and does not cut it off: the file still has its 470
    // bytes. This is why block 3 cannot be appended at 400 and goes into a new file.
    EXPECT_EQ(ReadFile(path), bytes);
    Drop(internal);
}

// A last block that is whole but for its trailer's FE 09 (its used length
// reaches the file's end): in the newest file the end of a write a kill may
// have cut, left out and not named; in an older file damage, read as part of
// the file and named once however often the medium is scanned, and again
// for a later file of the same name.
TEST_F(FileTypeTest, AWholeLastBlockWithADamagedTrailerIsDamageInAnOlderFile) {
    // Registers itself as the error log for as long as it lives. The destructor takes the
    // registration back, so later tests do not report into an object that is gone.
    struct RegisteredLog : FakeLog {
        RegisteredLog() { RegisterErrorLog(this); }
        ~RegisteredLog() override { RegisterErrorLog(nullptr); }
    } errors;
    // Counts over the whole test, across restarts, because the log outlives each file system made
    // here.
    const auto named = [&] { return errors.calls.Count("Damaged block in file"); };
    CFileSystem* internal = MakeInternalReady();
    CFileType* data = internal->GetDataFile();
    const std::uint64_t t = Seconds(2026, 6, 1, 0, 0, 0);
    const std::string path = RecordThreeBlocks(data, t);
    TFileEntry entry{};
    const auto bytes = ClearLastByte(path);
    const auto restart = [&] {
        RestartInternal(internal);
        data = internal->GetDataFile();
    };
    restart();
    data->GetEntry(data->GetCurrentIndex(), entry);
    EXPECT_EQ(entry.size, 400u) << "the newest file ends at its last complete block";
    EXPECT_EQ(named(), 0u);

    // The new block makes a second file, and so the damaged one becomes the older. Its number is
    // 4, not 3, so the damaged block is not repeated at the head of the next file, a case with its
    // own test below.
    data->SetActualConfig(8, MakeSnapshot(8).data(), 200);
    ASSERT_EQ(data->AddDataToFile(MakeBlock(4, t + 4, t + 4).data(), 100, 0), AddResult::kWritten);
    ASSERT_EQ(data->GetFileCount(), 2u);
    // Each restart scans the medium again. The older file must count with all 500 bytes each time,
    // while the message appears only once over the three starts.
    for (int start = 0; start < 3; ++start) {
        restart();
        data->GetEntry(data->GetOldestIndex(), entry);
        EXPECT_EQ(entry.size, 500u) << "start " << start;
        EXPECT_EQ(entry.lastTime, t + 3) << "start " << start;
    }
    EXPECT_EQ(named(), 1u);
    EXPECT_EQ(errors.calls.Count(entry.name), 1u);

    fs::remove(path);
    // This restart scans without the file, so the note that its damage was reported is forgotten.
    // Without it the file would seem never to have gone, and the second message would not be
    // expected.
    restart();
    WriteFile(path, bytes);
    restart();
    EXPECT_EQ(named(), 2u) << "a later file of the same name";
    Drop(internal);
}

// The newest file's whole last block with a damaged trailer is left out and
// its intact copy (the ring's) starts the next file: once the file is older,
// its last block is read there alone when the next file begins with that
// very block (its number and start time), and taken and named otherwise.
TEST_F(FileTypeTest, AWholeLastBlockThatBeginsTheNextFileIsReadThereAlone) {
    struct RegisteredLog : FakeLog {
        RegisteredLog() { RegisterErrorLog(this); }
        ~RegisteredLog() override { RegisterErrorLog(nullptr); }
    } errors;
    // Block 3 starts at t + 3 in the damaged file. The first case repeats both values, the other
    // two change one each, which shows that number and start time must both agree before the older
    // file is read only up to 400.
    const struct {
        const char* what;
        std::uint16_t number;  // of the next file's first block
        std::uint64_t start;   // its start time after t
        std::uint32_t size;    // of the older file
        std::size_t named;
    } cases[] = {
        {"the same block", 3, 3, 400, 0},
        {"another start time", 3, 2, 500, 1},
        {"another number", 4, 3, 500, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The difference of the addresses is the case's index, so the cases lie 1000 seconds apart
        // and their file names differ.
        const std::uint64_t t = Seconds(2026, 6, 1, 0, 0, 0) + 1000 * static_cast<std::uint64_t>(&c - cases);
        // The log lives through all cases, so only messages added since this point count for the
        // current one.
        const std::size_t named = errors.calls.Count("Damaged block in file");
        CFileSystem* internal = MakeInternalReady();
        CFileType* data = internal->GetDataFile();
        const std::string path = RecordThreeBlocks(data, t);
        ClearLastByte(path);
        const auto restart = [&] {
            RestartInternal(internal);
            data = internal->GetDataFile();
        };
        restart();
        // No new file is asked for and the configuration is unchanged. The damaged end of the
        // current file alone makes this block start the second file.
        ASSERT_EQ(data->AddDataToFile(MakeBlock(c.number, t + c.start, t + 3).data(), 100, 0), AddResult::kWritten);
        ASSERT_EQ(data->GetFileCount(), 2u);
        // Two restarts show that the decision, and the number of messages, stay the same when the
        // medium is scanned again.
        for (int start = 0; start < 2; ++start) {
            restart();
            TFileEntry entry{};
            data->GetEntry(data->GetOldestIndex(), entry);
            EXPECT_EQ(entry.size, c.size) << "start " << start;
            EXPECT_EQ(entry.lastTime, c.size == 400 ? t + 2 : t + 3) << "start " << start;
        }
        EXPECT_EQ(errors.calls.Count("Damaged block in file") - named, c.named);
        // The files are deleted and the store is restarted so that the next case finds no older
        // recordings in its list.
        data->DeleteAllFiles();
        Drop(internal);
        RestartStore();
    }
}

TEST_F(FileTypeTest, ExistingNamesAreNeverTakenAsNewFiles) {
    CFileSystem* internal = MakeInternalReady();
    CFileType* data = internal->GetDataFile();
    data->SetActualConfig(7, MakeSnapshot(7).data(), 200);
    const std::uint64_t t = Seconds(2026, 7, 1, 12, 0, 0);
    // A kill between the new file's snapshot and its first block.
    ASSERT_EQ(data->AddDataToFile(MakeBlock(1, t, t).data(), 100, 0), AddResult::kWritten);
    // The last argument 1 starts a second file, named after t + 60. It is then overwritten with
    // the bare snapshot, the state a kill before the first block leaves.
    ASSERT_EQ(data->AddDataToFile(MakeBlock(2, t + 60, t + 60).data(), 100, 1), AddResult::kWritten);
    TFileEntry second{};
    data->GetEntry(data->GetCurrentIndex(), second);
    const std::string secondPath = Root(0) + "rec_data/" + second.name;
    WriteFile(secondPath, MakeSnapshot(7));
    RestartInternal(internal);
    data = internal->GetDataFile();
    EXPECT_EQ(data->GetFileCount(), 1u) << "the snapshot-only file is deleted by the scan";
    EXPECT_FALSE(fs::exists(secondPath));
    // The name is free again after the scan, so the same block gives the same name, and the file
    // holds one snapshot and one block, not the remains of the earlier attempt.
    ASSERT_EQ(data->AddDataToFile(MakeBlock(2, t + 60, t + 60).data(), 100, 1), AddResult::kWritten);
    EXPECT_EQ(data->GetFileCount(), 2u);
    auto expected = MakeSnapshot(7);
    const auto block2 = MakeBlock(2, t + 60, t + 60);
    expected.insert(expected.end(), block2.begin(), block2.end());
    EXPECT_EQ(ReadFile(secondPath), expected);

    // The clock set back into the second of the current file's start.
    ASSERT_EQ(data->AddDataToFile(MakeBlock(3, t + 60, t + 60).data(), 100, 1), AddResult::kWritten);
    EXPECT_EQ(data->GetFileCount(), 2u);
    const auto block3 = MakeBlock(3, t + 60, t + 60);
    expected.insert(expected.end(), block3.begin(), block3.end());
    EXPECT_EQ(ReadFile(secondPath), expected) << "the block goes on in the current file, once";

    // A stray file of the new name is removed first and the used bytes follow.
    const std::uint64_t t2 = t + 3600;
    TFileEntry stray{};
    data->BuildFileName(stray, t2, 0);
    WriteFile(Root(0) + "rec_data/" + stray.name, std::vector<std::uint8_t>(5000, 1));
    // The stray file was written past the file system, so the figures must be read again before
    // they are compared.
    internal->RefreshSpace();
    std::uint32_t before[4];
    internal->GetFigures(before);
    ASSERT_EQ(data->AddDataToFile(MakeBlock(4, t2, t2).data(), 100, 1), AddResult::kWritten);
    EXPECT_EQ(ReadFile(Root(0) + "rec_data/" + stray.name).size(), 300u);
    std::uint32_t after[4];
    internal->GetFigures(after);
    // The used bytes fall by 4700: the stray file's 5000 go and 300 for the snapshot and the block
    // come. The sum is written so that no unsigned value falls below zero.
    EXPECT_EQ(after[2] + 5000 - 300, before[2]);
    Drop(internal);
}

TEST_F(FileTypeTest, TheCacheNeverTakesMoreThanItsSize) {
    auto* medium = new FakeMedia(0);
    CFileSystem* internal = Make(0, medium);
    // The conditions are evaluated from left to right and stop at the first failure, so the order
    // of the steps is kept.
    ASSERT_TRUE(internal->CheckInserted() && internal->UpdateSpace() && internal->RecogniseContent());
    Pump(internal);
    CFileType* eventsFamily = internal->GetEventFile();
    eventsFamily->SetActualConfig(7, MakeSnapshot(7).data(), 200);
    const std::uint64_t t = Seconds(2026, 8, 1, 0, 0, 0);
    // 24 blocks and the snapshot take 24 * 4096 + 200 = 98504 bytes, just within the event cache
    // of 100000. The next block would need 102600 and so calls for a new file.
    for (std::uint16_t n = 0; n < 24; ++n)
        ASSERT_EQ(eventsFamily->AddDataToFile(MakeBlock(n, t + n, t + n, 0, 4096).data(), 4096, 0),
                  AddResult::kWritten);
    // A new file that cannot be opened leaves the blocks in the current file,
    // which then grows beyond the cache.
    medium->createFails = true;
    for (std::uint16_t n = 24; n < 30; ++n)
        ASSERT_EQ(eventsFamily->AddDataToFile(MakeBlock(n, t + n, t + n, 0, 4096).data(), 4096, 0),
                  AddResult::kWritten);
    medium->createFails = false;
    EXPECT_EQ(eventsFamily->GetFileCount(), 1u);
    // The file has now 30 * 4096 + 200 = 123080 bytes. The cache can no longer mirror it, so the
    // last block's number has to come from the file.
    EXPECT_TRUE(eventsFamily->IsCurrentBeyondCache());
    EXPECT_LE(eventsFamily->GetCache().size(), 100000u);
    std::uint16_t number = 0;
    EXPECT_TRUE(eventsFamily->GetCachedBlockNumber(number)) << "read from the medium's file";
    EXPECT_EQ(number, 29);
    // As soon as files can be created again, the next block starts one, and the cache holds just
    // its snapshot and this block.
    ASSERT_EQ(eventsFamily->AddDataToFile(MakeBlock(30, t + 30, t + 30, 0, 4096).data(), 4096, 0), AddResult::kWritten);
    EXPECT_EQ(eventsFamily->GetFileCount(), 2u);
    EXPECT_FALSE(eventsFamily->IsCurrentBeyondCache());
    EXPECT_EQ(eventsFamily->GetCache().size(), 200u + 4096u);
    Drop(internal);
}

// With a full threshold of 16 MiB the internal medium counted as full after
// about 9 MiB, and the event and analysis families deleted their own history.
TEST_F(FileTypeTest, AFullDataHistoryKeepsEveryEventAndAnalysisFile) {
    CFileSystem* internal = MakeInternalReady();
    CFileType* data = internal->GetDataFile();
    CFileType* eventsFamily = internal->GetEventFile();
    CFileType* analysis = internal->GetAnalysisFile(2);
    for (CFileType* f : {data, eventsFamily, analysis}) f->SetActualConfig(7, MakeSnapshot(7).data(), 200);
    std::uint64_t t = Seconds(2026, 1, 1, 0, 0, 0);
    std::uint16_t number = 0;
    // All families draw from one counter and one clock: each block lasts a second and begins where
    // the previous one ended. In all 8 * 1402 = 11216 blocks are made, so the 16-bit number does
    // not wrap.
    const auto block = [&](std::uint16_t length) {
        const std::uint64_t start = t++;
        return MakeBlock(number++, start, t, 0, length);
    };
    for (int file = 0; file < 8; ++file) {
        ASSERT_EQ(eventsFamily->AddDataToFile(block(500).data(), 500, 1), AddResult::kWritten);
        ASSERT_EQ(analysis->AddDataToFile(block(500).data(), 500, 1), AddResult::kWritten);
        for (int i = 0; i < 1400; ++i)  // about 5.7 MB of data blocks between them
            ASSERT_EQ(data->AddDataToFile(block(4096).data(), 4096, 0), AddResult::kWritten);
    }
    EXPECT_EQ(eventsFamily->GetFileCount(), 8u);
    EXPECT_EQ(analysis->GetFileCount(), 8u);
    // 11200 data blocks far exceed 30 files of 500000 bytes, so data must have rotated, while the
    // 8 files of each other family remain.
    EXPECT_EQ(data->GetFileCount(), 30u);
    EXPECT_FALSE(internal->IsFull());
    std::size_t dataFiles = 0, otherFiles = 0;
    // All families share this folder. rfind with position 0 tests only the beginning of the name,
    // which tells data files from the 8 event and 8 analysis files.
    for (const std::string& name : ListFolder(Root(0) + "rec_data"))
        ++(name.rfind("rec_data", 0) == 0 ? dataFiles : otherFiles);
    EXPECT_EQ(dataFiles, 30u);
    EXPECT_EQ(otherFiles, 16u);
    // The newest data files are kept: the oldest listed one starts after the first 61.
    TFileEntry oldest{};
    data->GetEntry(data->GetOldestIndex(), oldest);
    // A file takes 122 blocks, as 200 + 122 * 4096 = 499912. The 11200 blocks make 92 files, of
    // which 62 are deleted, so the oldest kept one starts later than 61 * 122 seconds after the
    // beginning.
    EXPECT_GT(oldest.firstTime, Seconds(2026, 1, 1, 0, 0, 0) + 61 * 122);
    Drop(internal);
}

// Positions and names must survive a restart so that reading and copying can go on, but a file
// handle means nothing to the next run and has to go back to -1.
TEST_F(FileTypeTest, ThePersistentBlockLiesInTheStoreAndOnlyHandlesAreReset) {
    CFileSystem* internal = MakeInternalReady();
    std::uint8_t* block = nullptr;
    // Asking for the same number and size again gives the address of the block already there,
    // which is how the test proves that the family works directly in the store. The size is 656
    // bytes of variables plus the cache; the logging family has no cache.
    EXPECT_EQ(store->AllocSRAMVar(0x10060000, 656 + 500000, &block), 0) << "the data family's block";
    EXPECT_EQ(reinterpret_cast<std::uint8_t*>(internal->GetDataFile()->GetVar()), block);
    EXPECT_EQ(store->AllocSRAMVar(0x10060001, 656 + 100000, &block), 0) << "the event family's block";
    EXPECT_EQ(store->AllocSRAMVar(0x10060015, 656, &block), 0) << "the logging family's block";
    EXPECT_TRUE(internal->GetDataFile()->IsPersistent());
    vt::storage::TFamilyVar* var = internal->GetDataFile()->GetVar();
    // Values unlike the reset state, so that a slot that was cleared as a whole can be told from
    // one where only the handle was reset.
    for (auto& slot : var->slots) {
        slot.handle = 5;
        slot.blockIndex = 3;
        slot.rawOffset = 77;
    }
    std::strcpy(var->copyPositions[1].name, "rec_data x.dat");
    var->cacheUsed = 600000;  // damaged: beyond the cache
    Drop(internal);
    RestartStore();
    internal = Make(0);
    // Fetched again, since the store was restarted and the file system made anew. The fill level
    // above the cache's size must not be believed, or reads would run past the block's end.
    var = internal->GetDataFile()->GetVar();
    for (const auto& slot : var->slots) {
        EXPECT_EQ(slot.handle, -1);
        EXPECT_EQ(slot.blockIndex, 3u);
        EXPECT_EQ(slot.rawOffset, 77u);
    }
    EXPECT_STREQ(var->copyPositions[1].name, "rec_data x.dat");
    EXPECT_EQ(var->cacheUsed, 0u) << "a damaged cache is emptied";
    EXPECT_EQ(var->cacheSize, 500000u);
    Drop(internal);
}

}  // namespace
}  // namespace fstest
