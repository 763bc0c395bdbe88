// The jobs of the file systems: the copy job that brings an SD card up to date
// with the internal data files (all of them, a time range, an unreadable file,
// a full or refusing card), the CSV writer of the CSV families, the named
// readout of a PC's download, the command file and the write test.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "FileSystemFixture.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/Posting.hpp"
#include "support/CallRecorder.hpp"
#include "support/FakeLog.hpp"

namespace fstest {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> Concat(std::vector<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

class FileSystemJobsTest : public FileSystemTest {
protected:
    FileSystemJobsTest() { RegisterErrorLog(&errorLog); }
    ~FileSystemJobsTest() override { RegisterErrorLog(nullptr); }

    // The internal medium with `files` data files of `blocks` blocks each (the
    // newest file current) that the SD card has not received yet; the bytes of
    // each file.
    std::vector<std::vector<std::uint8_t>> Record(CFileSystem* internal, int files, int blocks) {
        auto contents = RecordDataFiles(internal->GetDataFile(), snapshot, t0, files, blocks, number);
        internal->GetDataFile()->ResetCopyPosition(1);
        return contents;
    }
    // A recorded file's blocks (behind its snapshot).
    static std::vector<std::uint8_t> BlocksOf(const std::vector<std::uint8_t>& file) {
        return std::vector<std::uint8_t>(file.begin() + 200, file.end());
    }
    // Starts a copy job and runs it to its end (one file per event): the
    // number of copy events it took.
    int RunCopy(CFileSystem* sd, bool includeNewest, bool range) {
        StartCopy(sd, includeNewest, range);
        const int steps = DispatchCopies(sd, 1001);
        EXPECT_EQ(sd->GetHandling(), CFileSystem::kMediumPresent);
        return steps;
    }
    static void StartCopy(CFileSystem* sd, bool includeNewest, bool range) {
        auto* start = new evStartCopyToExtMedium(includeNewest ? 1 : 0, range ? 1 : 0);
        EXPECT_TRUE(static_cast<RtReactive*>(sd)->GenerateDefaultEvent(start));
    }
    // Runs the card's events until `copies` copy events ran or none is left:
    // the number of copy events run.
    static int DispatchCopies(CFileSystem* sd, int copies) {
        int steps = 0;
        while (steps < copies) {
            RtEvent* event = sd->GetEventQueue()->Get();
            if (event == nullptr) break;
            steps += event->IsTypeOf(evCTECopyFile::kId) ? 1 : 0;
            sd->Dispatch(event);
        }
        return steps;
    }
    std::vector<std::uint8_t> SDData() const {
        std::vector<std::uint8_t> all;
        for (const auto& name : ListFolder(Root(1) + "rec_data")) {
            const auto bytes = ReadFile(Root(1) + "rec_data/" + name);
            all.insert(all.end(), bytes.begin(), bytes.end());
        }
        return all;
    }
    std::size_t SavedAllDone() const {
        std::size_t n = 0;
        for (std::size_t i = 0; i < memory.ReceivedCount(); ++i)
            n += memory.Received(i)->IsTypeOf(evExtMediumSavedAllDone::kId);
        return n;
    }

    FakeLog errorLog;
    const std::vector<std::uint8_t> snapshot = MakeSnapshot(7);
    const std::uint64_t t0 = Seconds(2026, 3, 1, 8, 0, 0);
    std::uint16_t number = 0;
};

// Every block once, behind the snapshot: what a copy writes is the internal
// files' data, continued where the last job stopped.
TEST_F(FileSystemJobsTest, TheCopyJobBringsTheCardUpToDateAndContinuesWhereItStopped) {
    CFileSystem* internal = MakeInternalReady();
    CFileSystem* sd = MakeSDReady();
    const auto files = Record(internal, 3, 4);
    CFileType* source = internal->GetDataFile();

    EXPECT_EQ(sd->CountBytesToCopy(false), 2 * 600u);
    EXPECT_EQ(sd->CountBytesToCopy(true), 3 * 600u);
    EXPECT_EQ(RunCopy(sd, true, false), 4) << "one event per file and the end";
    EXPECT_EQ(SDData(), Concat({snapshot, BlocksOf(files[0]), BlocksOf(files[1]), BlocksOf(files[2])}));
    EXPECT_EQ(ListFolder(Root(1) + "rec_data"),
              std::vector<std::string>{"rec_data 00000000000 0007 2026-03-01 08-00-00.dat"});
    EXPECT_EQ(SavedAllDone(), 1u);
    EXPECT_EQ(Narrow(sd->GetProgressText()).substr(0, 5), "100% ");
    EXPECT_NE(controller.Last<evProgressDlgSetMsg2>(), nullptr);
    EXPECT_FALSE(CFileSystem::CopyToExtMediumActive());
    std::uint32_t index = 0, offset = 0;
    source->GetCopyPosition(1, index, offset);
    EXPECT_EQ(index, source->GetCurrentIndex());
    EXPECT_EQ(offset, 600u);

    // Up to date and the newest file left out: the job ends at once.
    EXPECT_EQ(RunCopy(sd, false, false), 1);
    EXPECT_EQ(SavedAllDone(), 2u);

    // Two more blocks in the newest file: only they are copied, into the same card file.
    std::vector<std::uint8_t> more;
    for (int b = 4; b < 6; ++b) {
        const auto block = MakeBlock(++number, t0 + 200 + 10 * b, t0 + 205 + 10 * b);
        ASSERT_EQ(source->AddDataToFile(block.data(), 100, 0), AddResult::kWritten);
        more.insert(more.end(), block.begin(), block.end());
    }
    RunCopy(sd, true, false);
    EXPECT_EQ(SDData(), Concat({snapshot, BlocksOf(files[0]), BlocksOf(files[1]), BlocksOf(files[2]), more}));
    Drop(sd);
    Drop(internal);
}

TEST_F(FileSystemJobsTest, ARangeJobCopiesItsFilesOnlyAndEndsWithTheJob) {
    CFileSystem* internal = MakeInternalReady();
    CFileSystem* sd = MakeSDReady();
    const auto files = Record(internal, 5, 2);
    CFileType* source = internal->GetDataFile();
    source->ResetCopyPosition(2);
    // Files 1 and 2 hold t0 + 100 ... t0 + 215.
    ASSERT_TRUE(source->SetCopyRange(1, t0 + 150, t0 + 201));
    EXPECT_EQ(source->GetRangeSize(), 2 * 400u);
    std::uint32_t index = 9, offset = 9;
    source->GetCopyPosition(2, index, offset);
    EXPECT_EQ(index, 0u) << "the other medium keeps its own position";

    RunCopy(sd, true, true);
    EXPECT_EQ(SDData(), Concat({snapshot, BlocksOf(files[1]), BlocksOf(files[2])}));
    EXPECT_EQ(SavedAllDone(), 1u);
    // The range ended with its job: the card's own position is in force again.
    source->GetCopyPosition(1, index, offset);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(sd->CountBytesToCopy(false), 4 * 400u);
    Drop(sd);
    Drop(internal);
}

TEST_F(FileSystemJobsTest, AnUnreadableFileIsReportedAndPassedOver) {
    CFileSystem* internal = MakeInternalReady();
    CFileSystem* sd = MakeSDReady();
    const auto files = Record(internal, 3, 2);
    CFileType* source = internal->GetDataFile();
    TFileEntry lost{};
    source->GetEntry(1, lost);
    fs::remove(Root(0) + "rec_data/" + lost.name);

    EXPECT_EQ(RunCopy(sd, false, false), 3);
    EXPECT_EQ(SDData(), Concat({snapshot, BlocksOf(files[0])}));
    const auto logged = errorLog.calls.Calls();
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0], "Cannot open file");
    EXPECT_EQ(logged[1], lost.name);
    EXPECT_EQ(SavedAllDone(), 1u);
    EXPECT_EQ(sd->GetSkippedFiles(), 1u);
    Drop(sd);
    Drop(internal);
}

// A closed file whose disk held less than its listed size when it was read
// (its writer's last bytes still on their way) keeps the copy position at what
// was copied: the next round copies its rest. A file whose disk never gives
// more is passed over after a few rounds, reported like an unreadable file.
TEST_F(FileSystemJobsTest, AFileReadShortIsCopiedWholeOrPassedOverButNeverCutSilently) {
    CFileSystem* internal = MakeInternalReady();
    CFileSystem* sd = MakeSDReady();
    const auto files = Record(internal, 4, 4);
    CFileType* source = internal->GetDataFile();
    TFileEntry late{}, damaged{};
    ASSERT_TRUE(source->GetEntry(1, late) && source->GetEntry(2, damaged));
    const std::string folder = Root(0) + "rec_data/";
    const auto Bytes = [](const std::vector<std::uint8_t>& file, std::ptrdiff_t from, std::ptrdiff_t to) {
        return std::vector<std::uint8_t>(file.begin() + from, file.begin() + to);
    };
    WriteFile(folder + late.name, Bytes(files[1], 0, 400));
    WriteFile(folder + damaged.name, Bytes(files[2], 0, 300));

    StartCopy(sd, false, false);
    ASSERT_EQ(DispatchCopies(sd, 2), 2) << "the first file and the head of the second";
    EXPECT_EQ(SDData(), Concat({snapshot, BlocksOf(files[0]), Bytes(files[1], 200, 400)}));
    std::uint32_t index = 0, offset = 0;
    source->GetCopyPosition(1, index, offset);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(offset, 400u);

    WriteFile(folder + late.name, files[1]);
    EXPECT_LT(DispatchCopies(sd, 1001), 10) << "the job ends";
    EXPECT_EQ(sd->GetHandling(), CFileSystem::kMediumPresent);
    EXPECT_EQ(SDData(), Concat({snapshot, BlocksOf(files[0]), BlocksOf(files[1]), Bytes(files[2], 200, 300)}));
    EXPECT_EQ(errorLog.calls.Calls(), (std::vector<std::string>{"Cannot read file", damaged.name}));
    EXPECT_EQ(sd->GetSkippedFiles(), 1u);
    source->GetCopyPosition(1, index, offset);
    EXPECT_EQ(index, source->GetCurrentIndex());
    EXPECT_EQ(Narrow(sd->GetProgressText()).substr(0, 5), "100% ") << "each file counted once";
    EXPECT_EQ(SavedAllDone(), 1u);
    Drop(sd);
    Drop(internal);
}

// The end of a job: the update message only when asked for and the medium is
// not full without rotation, the USB stick's 5 s later on its own thread; the
// job's end follows the message. A removal lets the medium go.
TEST_F(FileSystemJobsTest, FinishJobAsATable) {
    struct Case {
        std::uint32_t medium, kind;
        bool full;
        std::uint32_t rotation;
        bool show;
        const char* text;  // null: no message
        int ticks;         // of 100 ms until the job's end
    };
    const Case cases[] = {
        {1, CFileSystem::kJobUpdate, false, 0, true, "SD card has been updated.", 0},
        {1, CFileSystem::kJobSave, false, 0, false, nullptr, 0},
        {1, CFileSystem::kJobUpdate, true, 0, true, nullptr, 0},
        {1, CFileSystem::kJobSave, true, 1, true, "SD card has been updated.", 0},
        {2, CFileSystem::kJobUpdate, false, 0, true, "USB stick has been  updated.", 50},
        {2, CFileSystem::kJobUpdate, true, 0, true, nullptr, 0},
        {2, CFileSystem::kJobUpdate, false, 0, false, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "medium " << c.medium << " full " << c.full << " rotation " << c.rotation
                                        << " show " << c.show);
        auto* medium = new FakeMedia(c.medium);
        medium->space = c.full ? FakeMedia::Space{26214400, 1000000, 25214400, 0}
                               : FakeMedia::Space{26214400, 20000000, 6214400, 0};
        CFileSystem* fs = Make(c.medium, medium);
        Send(fs, new evMediaReady());
        fs->RefreshSpace();
        ASSERT_EQ(fs->IsFull(), c.full);
        fs->SetRotation(c.rotation);
        fs->SetJobKind(c.kind);
        messages.ClearReceived();
        controller.ClearReceived();
        fs->FinishJob(c.show);
        if (c.ticks > 0) {
            Tick(fs, c.ticks - 1);
            EXPECT_EQ(controller.ReceivedCount(), 0u);
            EXPECT_EQ(messages.ReceivedCount(), 0u);
            Tick(fs, 1);
        }
        const auto* shown = messages.Last<evAddDisplayMsg>();
        EXPECT_EQ(shown != nullptr ? Narrow(shown->msg.text) : "", c.text != nullptr ? c.text : "");
        EXPECT_EQ(controller.ReceivedIds(), std::vector<std::int16_t>{evExtMediumJobDone::kId});
        Drop(fs);
    }
    CFileSystem* sd = Make(1);
    controller.ClearReceived();
    sd->SetJobKind(CFileSystem::kJobRemove);
    sd->FinishJob(true);
    EXPECT_EQ(controller.ReceivedIds(), std::vector<std::int16_t>{evExtMediumRemoveNow::kId});
    Drop(sd);
}

TEST_F(FileSystemJobsTest, AFullOrRefusingCardEndsTheJob) {
    // Full, rotation off: the message on screen and in the event log, nothing copied.
    {
        auto* medium = new FakeMedia(1);
        CFileSystem* internal = MakeInternalReady();
        CFileSystem* sd = MakeSDReady(medium);
        Record(internal, 2, 2);
        medium->space = FakeMedia::Space{26214400, 1000000, 25214400, 0};
        sd->RefreshSpace();
        ASSERT_TRUE(sd->IsFull());
        EXPECT_EQ(RunCopy(sd, true, false), 1);
        EXPECT_TRUE(SDData().empty());
        const auto* shown = messages.Last<evAddDisplayMsg>();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(Narrow(shown->msg.text), "SD card is full!");
        EXPECT_EQ(Narrow(shown->msg.code), "M304");
        const auto* logged = events.Last<evAddEvent>();
        ASSERT_NE(logged, nullptr);
        EXPECT_EQ(Narrow(logged->entry.text), "SD card is full!");
        EXPECT_EQ(SavedAllDone(), 1u);
        Drop(sd);
        Drop(internal);
        memory.ClearReceived();
    }
    // A card that takes only part of the bytes (of the snapshot, or of the
    // blocks): the position stays at what it holds and the job ends instead of
    // offering the file again and again; the next job continues in the same
    // target file, which then holds the internal files byte for byte.
    for (std::int64_t limit : {50, 300}) {
        fs::remove_all(Root(0));
        fs::remove_all(Root(1));
        RestartStore();
        auto* medium = new FakeMedia(1);
        CFileSystem* internal = MakeInternalReady();
        CFileSystem* sd = MakeSDReady(medium);
        const auto files = Record(internal, 3, 4);
        CFileType* source = internal->GetDataFile();
        medium->writeLimit = limit;
        EXPECT_LE(RunCopy(sd, true, false), 2) << limit;
        std::uint32_t index = 0, offset = 0;
        source->GetCopyPosition(1, index, offset);
        EXPECT_EQ(index, source->GetOldestIndex()) << limit;
        EXPECT_EQ(offset, limit < 200 ? 200u : 500u) << "what the card holds";
        EXPECT_EQ(SavedAllDone(), 1u);
        medium->writeLimit = -1;
        RunCopy(sd, true, false);
        EXPECT_EQ(SDData(), Concat({snapshot, BlocksOf(files[0]), BlocksOf(files[1]), BlocksOf(files[2])})) << limit;
        EXPECT_EQ(ListFolder(Root(1) + "rec_data").size(), 1u) << limit;
        Drop(sd);
        Drop(internal);
        memory.ClearReceived();
    }
}

TEST_F(FileSystemJobsTest, TheProgressLineAsATable) {
    const struct {
        std::uint32_t done, total, remaining, elapsed;
        const char* line;
    } rows[] = {
        {2500000, 10000000, 7500000, 5000, "25% (500 kBytes/s 0 min 15 s)"},
        {0, 0, 0, 0, "0% (0 kBytes/s 0 min 0 s)"},
        {1000, 4000, 3000, 0, "25% (0 kBytes/s 50 min 0 s)"},
        {4000000000u, 4000000000u, 0, 1, "100% (4294967 kBytes/s 0 min 0 s)"},
    };
    for (const auto& row : rows) {
        std::uint32_t rate = 0, eta = 0;
        char16_t text[CFileSystem::kProgressTextSize];
        CFileSystem::FormatCopyProgress(row.done, row.total, row.remaining, row.elapsed, rate, eta, text);
        EXPECT_EQ(Narrow(text), row.line) << row.done << " of " << row.total;
    }
}

TEST_F(FileSystemJobsTest, CsvTextIsCollectedAndWrittenBehindTheHeader) {
    CFileSystem* sd = MakeSDReady();
    CFileType* events = sd->GetCsvEventFile();
    const std::string header = "Date;Time;Status;Message\r\n";
    {
        std::lock_guard guard(events->Lock());
        std::uint32_t* length = nullptr;
        std::uint16_t* configNumber = nullptr;
        std::uint8_t* buffer = events->GetConfigBuffer(length, configNumber);
        std::memcpy(buffer, header.data(), header.size());
        *length = static_cast<std::uint32_t>(header.size());
        *configNumber = 3;
    }
    // Lines collect in the cache until one does not fit: the cache is written
    // (into a new file named with that line's time, behind the header) and the
    // line becomes the cache's only content.
    const std::string line(100, 'a');
    EXPECT_EQ(events->AddCSVToFile(line.data(), 100, t0, 0, 1), AddResult::kWritten);
    EXPECT_EQ(events->GetFileSizeLimit(), 6000000u) << "100 bytes a line";
    const std::string big(40000, 'b');
    EXPECT_EQ(events->AddCSVToFile(big.data(), 40000, t0 + 1, 0, 200), AddResult::kWritten);
    EXPECT_EQ(events->GetFileSizeLimit(), 10000000u) << "capped";
    EXPECT_EQ(events->AddCSVToFile(big.data(), 40000, t0 + 2, 0, 200), AddResult::kWritten);
    EXPECT_EQ(events->GetCsvCacheUsed(), 80100u);
    EXPECT_TRUE(ListFolder(Root(1) + "rec_data").empty());
    const std::string last(30000, 'c');
    EXPECT_EQ(events->AddCSVToFile(last.data(), 30000, t0 + 3, 0, 300), AddResult::kWritten);
    EXPECT_EQ(events->GetCsvCacheUsed(), 30000u);
    const std::string name = "rec_events 00000000000 0003 2026-03-01 08-00-03.csv";
    ASSERT_EQ(ListFolder(Root(1) + "rec_data"), std::vector<std::string>{name});
    std::string expected = header + line + big + big;
    const auto asText = [](const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); };
    EXPECT_TRUE(asText(ReadFile(Root(1) + "rec_data/" + name)) == expected);

    EXPECT_EQ(events->CSVFlushCache(), AddResult::kWritten);
    expected += last;
    EXPECT_TRUE(asText(ReadFile(Root(1) + "rec_data/" + name)) == expected);
    TFileEntry current{};
    events->GetEntry(events->GetCurrentIndex(), current);
    EXPECT_EQ(current.size, expected.size());
    EXPECT_EQ(current.handle, -1) << "the flush closes the file";
    EXPECT_EQ(events->GetCsvCacheUsed(), 0u);
    EXPECT_STREQ(events->GetVar()->csvName, name.c_str());

    // After a restart the family adopts only its remembered file.
    TFileEntry entry{};
    std::snprintf(entry.name, sizeof entry.name, "%s", name.c_str());
    entry.size = static_cast<std::uint32_t>(expected.size());
    EXPECT_EQ(events->ParseFileName(entry), 1);
    std::snprintf(entry.name, sizeof entry.name, "rec_events 00000000000 0003 2026-03-01 08-00-00.csv");
    EXPECT_EQ(events->ParseFileName(entry), 0);

    // A family that is not enabled takes nothing.
    Send(sd, new evMediaNotReady());
    EXPECT_EQ(events->AddCSVToFile(line.data(), 100, t0 + 4, 0, 1), AddResult::kNotWritten);
    Drop(sd);
}

TEST_F(FileSystemJobsTest, TheNamedReadoutReadsAListedOlderFileOnly) {
    CFileSystem* internal = MakeInternalReady();
    const auto files = Record(internal, 2, 3);
    CFileType* data = internal->GetDataFile();
    TFileEntry older{}, newest{};
    data->GetEntry(data->GetOldestIndex(), older);
    data->GetEntry(data->GetCurrentIndex(), newest);

    EXPECT_GE(internal->StartReadout(older.name), 0);
    EXPECT_TRUE(internal->IsReadoutActive());
    std::vector<std::uint8_t> read;
    bool more = true;
    while (more) {
        std::uint8_t chunk[128];
        const std::int32_t got = internal->ReadoutNext(chunk, sizeof chunk, &more);
        ASSERT_GT(got, 0);
        read.insert(read.end(), chunk, chunk + got);
    }
    EXPECT_EQ(read, files[0]);
    internal->CancelReadout();
    EXPECT_FALSE(internal->IsReadoutActive());
    std::uint8_t chunk[16];
    EXPECT_EQ(internal->ReadoutNext(chunk, sizeof chunk, &more), 0);
    EXPECT_FALSE(more);

    for (const char* name : std::vector<const char*>{newest.name, "rec_data unknown.dat", "../../sram.dat", ""})
        EXPECT_EQ(internal->StartReadout(name), -1) << name;
    EXPECT_FALSE(internal->IsReadoutActive());

    // A lock that runs out ends the readout it guarded.
    ASSERT_GE(internal->StartReadout(older.name), 0);
    Send(internal, new evLock());
    Tick(internal, 299);
    EXPECT_TRUE(internal->IsReadoutActive());
    Tick(internal, 1);
    EXPECT_FALSE(internal->IsLocked());
    EXPECT_FALSE(internal->IsReadoutActive());
    Drop(internal);
}

TEST_F(FileSystemJobsTest, TheCommandFileLandsInTheInternalRootWithTheServiceCode) {
    CFileSystem* internal = MakeInternalReady();
    CFileSystem* sd = Make(1);
    const auto asText = [](const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); };
    WriteFile(Root(0) + "commands.cfg", std::vector<std::uint8_t>(100, 'x'));
    EXPECT_TRUE(sd->WriteCommandFile());
    EXPECT_EQ(asText(ReadFile(Root(0) + "commands.cfg")), "PASSWORD 0587\r\nDEFAULT\r\n");
    EXPECT_EQ(ReadFile(Root(0) + "commands.cfg").size(), 24u);
    // The code is the settings' second service code, read at each write.
    const std::string settings = Root(0) + "../VarentideM.ini";
    const auto asBytes = [](const std::string& text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
    WriteFile(settings, asBytes("[Codes]\nService2=4711\n"));
    EXPECT_TRUE(internal->WriteCommandFile());
    EXPECT_EQ(asText(ReadFile(Root(0) + "commands.cfg")), "PASSWORD 4711\r\nDEFAULT\r\n");
    WriteFile(settings, asBytes("[Codes]\nService2=12\n"));
    EXPECT_TRUE(internal->WriteCommandFile());
    EXPECT_EQ(asText(ReadFile(Root(0) + "commands.cfg")), "PASSWORD 0012\r\nDEFAULT\r\n");
    fs::remove(settings);
    memory.fileSystems[0] = nullptr;
    EXPECT_FALSE(sd->WriteCommandFile()) << "no internal medium to write to";
    Drop(sd);
    Drop(internal);
    // A write cut short is a failure.
    auto* cut = new FakeMedia(0);
    cut->writeLimit = 10;
    internal = MakeInternalReady(nullptr, cut);
    EXPECT_FALSE(internal->WriteCommandFile());
    Drop(internal);
}

TEST_F(FileSystemJobsTest, TheWriteTestAsATable) {
    // Not ready: 0, or 1 after a failed recognition.
    CFileSystem* sd = Make(1);
    EXPECT_EQ(sd->TestWrite(), 0u);
    Drop(sd);
    auto* unreadable = new FakeMedia(1);
    unreadable->spaceFails = true;
    sd = Make(1, unreadable);
    Send(sd, new evStartMediaHandling());
    Send(sd, new evStartMediaRecognition());
    panel.SetMediumInserted(platform::Medium::SDCard, true);
    Tick(sd, 5);
    ASSERT_EQ(sd->GetHandling(), CFileSystem::kRecognitionFailed);
    EXPECT_EQ(sd->TestWrite(), 1u);
    Drop(sd);

    // Ready: the usable bytes when the pattern reads back, 1 when the file cannot be opened.
    auto* medium = new FakeMedia(1);
    sd = MakeSDReady(medium);
    std::uint32_t figures[4];
    sd->GetFigures(figures);
    EXPECT_EQ(sd->TestWrite(), figures[0]);
    EXPECT_GT(figures[0], 1u);
    EXPECT_FALSE(fs::exists(Root(1) + "Testdatei.txt"));
    medium->openFails = true;
    EXPECT_EQ(sd->TestWrite(), 1u);
    medium->openFails = false;
    Drop(sd);
}

}  // namespace
}  // namespace fstest
