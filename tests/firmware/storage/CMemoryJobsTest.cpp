// The memory's jobs on the SD card and the USB stick: updates, saving all or a
// period, clearing, the setup and user jobs, removal and its answers, and
// jobs for media that are no external ones. The memory and its file systems
// run event by event on the test thread; time is the manual framework tick.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "MemoryFixture.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/Posting.hpp"
#include "support/FakeConfigData.hpp"
#include "support/FakeLog.hpp"

namespace fstest {
namespace {

using vt::storage::CMemory;

std::vector<std::uint8_t> Concat(std::vector<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::vector<std::uint8_t> BlocksOf(const std::vector<std::uint8_t>& file) {
    return std::vector<std::uint8_t>(file.begin() + 200, file.end());
}

class MediaJobsTest : public MemoryTest {
protected:
    MediaJobsTest() { RegisterErrorLog(&errorLog); }
    ~MediaJobsTest() override {
        Destroy();
        RegisterErrorLog(nullptr);
    }

    // The memory with its internal medium, linked with the controller and
    // the configuration data; `files` data files of four blocks recorded.
    void Start(int files = 3) {
        Boot();
        RecordDataFiles(Data(), snapshot, t0, files, 4, number);
        Data()->ResetCopyPosition(1);
        Data()->ResetCopyPosition(2);
    }
    // The memory (again, after a restart) with its internal medium and links.
    void Boot() {
        Create();
        memory->StoreItsIExtMediumCtrl(&controller);
        memory->StoreItsIConfigData(&config);
        RecogniseInternal();
    }
    vt::storage::CFileType* Data() const { return memory->GetFileSystem(0)->GetDataFile(); }
    // Inserts the SD card (1) or the USB stick (2) and lets it be recognised.
    CFileSystem* Insert(std::uint32_t medium) {
        CFileSystem* fs = memory->GetFileSystem(medium);
        Send(fs, new evStartMediaRecognition());
        panel.SetMediumInserted(medium == 1 ? platform::Medium::SDCard : platform::Medium::USBStick, true);
        Tick(fs, 5);
        EXPECT_EQ(fs->GetHandling(), CFileSystem::kMediumPresent);
        EXPECT_TRUE(fs->IsMediumReady());
        return fs;
    }
    // Runs the memory and its file systems until no event is left.
    void Run() {
        for (bool busy = true; busy;) {
            busy = false;
            while (RtEvent* event = memory->GetEventQueue()->Get()) {
                memory->Dispatch(event);
                busy = true;
            }
            for (std::uint32_t i = 0; i < 3; ++i) {
                CFileSystem* fs = memory->GetFileSystem(i);
                while (RtEvent* event = fs->GetEventQueue()->Get()) {
                    fs->Dispatch(event);
                    busy = true;
                }
            }
        }
    }
    void Job(RtEvent* event) {
        SendToMemory(event);
        Run();
    }
    // Ticks of framework time, each followed by a run.
    void Advance(int ticks) {
        for (int i = 0; i < ticks; ++i) {
            ManualTick();
            Run();
        }
    }
    std::vector<std::uint8_t> MediumData(std::uint32_t medium) const {
        std::vector<std::uint8_t> all;
        for (const auto& name : FilesOfFamily(Root(medium) + "rec_data", "rec_data")) {
            const auto bytes = ReadFile(Root(medium) + "rec_data/" + name);
            all.insert(all.end(), bytes.begin(), bytes.end());
        }
        return all;
    }
    // The internal data files first to last (in time order) behind one
    // snapshot: what a medium holds after copying them.
    std::vector<std::uint8_t> InternalData(std::size_t first = 0, std::size_t last = 99) const {
        const auto names = FilesOfFamily(Root(0) + "rec_data", "rec_data");
        std::vector<std::uint8_t> all = snapshot;
        for (std::size_t i = first; i <= last && i < names.size(); ++i)
            all = Concat({all, BlocksOf(ReadFile(Root(0) + "rec_data/" + names[i]))});
        return all;
    }
    std::size_t Count(const RecordingReceiver& receiver, std::int16_t id) const {
        std::size_t n = 0;
        for (std::size_t i = 0; i < receiver.ReceivedCount(); ++i) n += receiver.Received(i)->IsTypeOf(id);
        return n;
    }
    std::size_t JobsDone() const { return Count(controller, evExtMediumJobDone::kId); }
    std::string LastShown() const {
        const auto* shown = messages.Last<evAddDisplayMsg>();
        return shown != nullptr ? Narrow(shown->msg.text) : "";
    }

    FakeConfigData config;
    FakeLog errorLog;
    const std::vector<std::uint8_t> snapshot = MakeSnapshot(7);
    const std::uint64_t t0 = Seconds(2026, 3, 1, 8, 0, 0);
    std::uint16_t number = 0;
};

// The binary copy of every file behind one snapshot, named from the first
// time of its source; the USB stick's message and the job's end come 5 s later.
TEST_F(MediaJobsTest, UpdatesBringBothMediaUpToDate) {
    Start();
    Insert(1);
    Insert(2);
    messages.ClearReceived();

    Job(new evExtMediumUpdate(1, 1));
    EXPECT_EQ(memory->GetJobState(), CMemory::kJobIdle);
    EXPECT_EQ(MediumData(1), InternalData());
    EXPECT_EQ(FilesOfFamily(Root(1) + "rec_data", "rec_data"),
              std::vector<std::string>{"rec_data 00000000000 0007 2026-03-01 08-00-00.dat"});
    EXPECT_EQ(LastShown(), "SD card has been updated.");
    EXPECT_EQ(JobsDone(), 1u);

    messages.ClearReceived();
    Job(new evExtMediumUpdate(2, 1));
    EXPECT_EQ(memory->GetJobState(), CMemory::kJobIdle);
    EXPECT_EQ(MediumData(2), InternalData());
    EXPECT_EQ(JobsDone(), 1u) << "the USB stick's end waits";
    Advance(49);
    EXPECT_EQ(JobsDone(), 1u);
    EXPECT_EQ(LastShown(), "");
    Advance(1);
    EXPECT_EQ(LastShown(), "USB stick has been  updated.");
    EXPECT_EQ(JobsDone(), 2u);

    // More recording into the newest file; an update without message copies
    // only the new blocks into the same card file and shows nothing.
    for (int b = 4; b < 6; ++b) {
        const auto block = MakeBlock(++number, t0 + 200 + 10 * b, t0 + 205 + 10 * b);
        ASSERT_EQ(Data()->AddDataToFile(block.data(), 100, 0), AddResult::kWritten);
    }
    const auto before = MediumData(1).size();
    messages.ClearReceived();
    Job(new evExtMediumUpdate(1, 0));
    EXPECT_EQ(MediumData(1), InternalData());
    EXPECT_GE(MediumData(1).size(), before + 200);
    EXPECT_EQ(LastShown(), "");
    EXPECT_EQ(JobsDone(), 3u);
}

// An update that took the newest file from the cache is continued by the
// update that a new internal file starts while the internal memory is ready
// for saving: the card's file then equals the internal file, one snapshot.
TEST_F(MediaJobsTest, ANewInternalFileCompletesTheCardsCopyByItself) {
    Start(1);
    Insert(1);
    Send(memory->GetFileSystem(0), new evReadyForSave());
    Send(memory->GetFileSystem(1), new evReadyForSave());
    Job(new evExtMediumUpdate(1, 1));
    ASSERT_EQ(MediumData(1), InternalData());

    for (int b = 4; b < 7; ++b) {
        const auto block = MakeBlock(++number, t0 + 10 * b, t0 + 5 + 10 * b);
        ASSERT_EQ(Data()->AddDataToFile(block.data(), 100, 0), AddResult::kWritten);
    }
    TFileEntry first{};
    ASSERT_TRUE(Data()->GetEntry(Data()->GetCurrentIndex(), first));
    const auto next = MakeBlock(++number, t0 + 500, t0 + 505);
    ASSERT_EQ(Data()->AddDataToFile(next.data(), 100, 1), AddResult::kWritten);
    Run();
    EXPECT_EQ(MediumData(1), ReadFile(Root(0) + "rec_data/" + first.name));
    EXPECT_EQ(FilesOfFamily(Root(1) + "rec_data", "rec_data").size(), 1u);
    EXPECT_EQ(memory->GetJobState(), CMemory::kJobIdle);
    EXPECT_EQ(JobsDone(), 1u) << "the automatic update is no job of the controller";
}

// The memory's update reaches the card while the card's automatic copy runs:
// it follows that copy and ends once; the end of the other medium's copy
// does not end a job.
TEST_F(MediaJobsTest, AJobMeetingAnotherCopyIsNeitherLostNorEndedByIt) {
    Start();
    Insert(1);
    Insert(2);
    CFileSystem* sd = memory->GetFileSystem(1);
    ASSERT_TRUE(static_cast<RtReactive*>(sd)->GenerateDefaultEvent(new evStartCopyToExtMedium(0, 0)));
    while (sd->GetHandling() != CFileSystem::kCopying) {
        RtEvent* event = sd->GetEventQueue()->Get();
        ASSERT_NE(event, nullptr);
        sd->Dispatch(event);
    }
    Job(new evExtMediumUpdate(1, 1));
    EXPECT_EQ(MediumData(1), InternalData()) << "the newest file too";
    EXPECT_EQ(JobsDone(), 1u);
    EXPECT_EQ(memory->GetJobState(), CMemory::kJobIdle);

    SendToMemory(new evExtMediumUpdate(2, 1));
    SendToMemory(new evExtMediumSavedAllDone(1));
    PumpMemory();
    EXPECT_EQ(memory->GetJobState(), CMemory::kCopyRunning);
    Run();
    Advance(50);
    EXPECT_EQ(MediumData(2), InternalData());
    EXPECT_EQ(JobsDone(), 2u);
}

// The copy position survives a restart: the next update goes on behind the
// file that had arrived.
TEST_F(MediaJobsTest, AJobCutShortByARestartContinuesWhereItStopped) {
    Start(3);
    Insert(1);
    SendToMemory(new evExtMediumUpdate(1, 1));
    PumpMemory();
    CFileSystem* sd = memory->GetFileSystem(1);
    for (int copied = 0; copied < 1;) {
        RtEvent* event = sd->GetEventQueue()->Get();
        ASSERT_NE(event, nullptr);
        copied += event->IsTypeOf(evCTECopyFile::kId) ? 1 : 0;
        sd->Dispatch(event);
    }
    ASSERT_EQ(MediumData(1), InternalData(0, 0)) << "the first file arrived";
    Destroy();
    RestartStore();
    Boot();
    Insert(1);
    Job(new evExtMediumUpdate(1, 1));
    EXPECT_EQ(MediumData(1), InternalData());
    EXPECT_EQ(FilesOfFamily(Root(1) + "rec_data", "rec_data").size(), 1u);
}

// Save-all deletes every CSV file of the medium, claimed or not, and copies
// everything again; a period save copies the period's files only and leaves
// the other medium's position alone.
TEST_F(MediaJobsTest, SavingAllOrAPeriodStartsTheMediumAfresh) {
    Start(5);
    Insert(1);
    Insert(2);
    Job(new evExtMediumUpdate(1, 1));
    ASSERT_EQ(MediumData(1), InternalData());
    WriteFile(Root(1) + "rec_data/foreign.csv", std::vector<std::uint8_t>(50, 'x'));
    WriteFile(Root(1) + "rec_data/rec_group01 00000000000 2026-03-01 08-00-00.csv", std::vector<std::uint8_t>(50, 'y'));

    Job(new evExtMediumSaveCompleteMemory(1));
    EXPECT_EQ(MediumData(1), InternalData()) << "each block once";
    for (const auto& name : ListFolder(Root(1) + "rec_data")) EXPECT_EQ(name.find(".csv"), std::string::npos) << name;
    EXPECT_EQ(JobsDone(), 2u);

    // Files 1 and 2 hold t0 + 100 ... t0 + 135 and t0 + 200 ... t0 + 235.
    Job(new evExtMediumSaveRange(1, t0 + 150, t0 + 201));
    EXPECT_EQ(MediumData(1), InternalData(1, 2));
    EXPECT_EQ(JobsDone(), 3u);

    // The range was the SD card's job: the USB stick follows its own position.
    Job(new evExtMediumUpdate(2, 1));
    Advance(50);
    EXPECT_EQ(MediumData(2), InternalData());
    EXPECT_EQ(JobsDone(), 4u);

    // A range whose job the memory's stop ends is dropped with it.
    SendToMemory(new evExtMediumSaveRange(1, t0 + 150, t0 + 201));
    PumpMemory();
    std::uint32_t index = 0, offset = 0;
    Data()->GetCopyPosition(1, index, offset);
    EXPECT_EQ(index, 1u) << "the range's first file";
    memory->StopStorage();
    PumpMemory();
    Data()->GetCopyPosition(1, index, offset);
    EXPECT_NE(index, 1u) << "the card's own position again";
}

TEST_F(MediaJobsTest, ClearingTheCardShowsItsMessageAndRescans) {
    Start();
    Insert(1);
    Job(new evExtMediumUpdate(1, 1));
    ASSERT_FALSE(MediumData(1).empty());
    WriteFile(Root(1) + "QTX00xA.ids", {1, 2, 3});
    controller.ClearReceived();

    Job(new evExtMediumDelete(1));
    EXPECT_TRUE(ListFolder(Root(1) + "rec_data").empty());
    EXPECT_FALSE(std::filesystem::exists(Root(1) + "QTX00xA.ids"));
    EXPECT_EQ(LastShown(), "SD card has been cleared.");
    const auto* logged = events.Last<evAddEvent>();
    ASSERT_NE(logged, nullptr);
    EXPECT_EQ(logged->entry.eventClass, 7u);
    EXPECT_EQ(Narrow(logged->entry.text), "SD card has been cleared.");
    EXPECT_EQ(Count(controller, evExtMediumRecognized::kId), 1u) << "rescanned";
    EXPECT_EQ(JobsDone(), 1u);
    EXPECT_EQ(memory->GetFileSystem(1)->GetDataFile()->GetFileCount(), 0u);
}

TEST_F(MediaJobsTest, SetupAndUserJobsGoToTheConfigurationData) {
    Start(1);
    struct Case {
        RtEvent* event;
        const char* call;  // null: not called
    };
    const Case cases[] = {
        {new evExtMediumSaveSetup(1), "SaveSetupToMediumFromMain"},
        {new evExtMediumLoadSetup(2), "LoadSetupFromMediumToMain"},
        {new evExtMediumSaveUser(0), "SaveUsersToMediumFromUserManagement"},
        {new evExtMediumLoadUser(1), "LoadUsersFromMediumToUserManagement"},
        {new evExtMediumSaveSetup(3), nullptr},
        {new evExtMediumLoadUser(7), nullptr},
    };
    std::size_t done = 0;
    for (const Case& c : cases) {
        config.calls.Clear();
        Job(c.event);
        EXPECT_EQ(JobsDone(), ++done);
        EXPECT_EQ(memory->GetJobState(), CMemory::kJobIdle);
        const auto calls = config.calls.Calls();
        if (c.call == nullptr) {
            EXPECT_TRUE(calls.empty());
        } else {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0], c.call);
        }
    }
}

// Media other than the SD card and the USB stick: nothing is deleted or
// copied, the job answers at once and the region stays idle.
TEST_F(MediaJobsTest, CopyAndMediumJobsForOtherMediaOnlyAnswer) {
    Start();
    Insert(1);
    Job(new evExtMediumUpdate(1, 1));
    const auto onCard = MediumData(1);
    const auto internalFiles = ListFolder(Root(0) + "rec_data");
    std::size_t done = JobsDone();
    for (std::uint32_t medium : {0u, 3u}) {
        RtEvent* jobs[] = {new evExtMediumUpdate(medium, 1), new evExtMediumSaveCompleteMemory(medium),
                           new evExtMediumSaveRange(medium, t0, t0 + 1000), new evExtMediumDelete(medium),
                           new evExtMediumRemove(medium)};
        for (RtEvent* job : jobs) {
            const std::int16_t id = job->GetId();
            Job(job);
            EXPECT_EQ(JobsDone(), ++done) << medium << " " << id;
            EXPECT_EQ(memory->GetJobState(), CMemory::kJobIdle) << medium << " " << id;
        }
    }
    EXPECT_EQ(MediumData(1), onCard);
    EXPECT_EQ(ListFolder(Root(0) + "rec_data"), internalFiles);
    EXPECT_EQ(Count(controller, evExtMediumRemoveNow::kId), 0u);
}

TEST_F(MediaJobsTest, RemovalWaitsForTheAnswerOfItsOwnMedium) {
    Start(1);
    CFileSystem* sd = Insert(1);
    Insert(2);
    controller.ClearReceived();

    // An answer for the other medium restarts the wait; without an answer the
    // card is taken back into use 360 s later.
    Job(new evExtMediumRemove(1));
    EXPECT_EQ(memory->GetJobState(), CMemory::kAwaitRemoval);
    EXPECT_EQ(Count(controller, evExtMediumRemoveNow::kId), 1u);
    EXPECT_FALSE(sd->IsMediumReady()) << "ejected";
    Advance(100);
    Job(new evExtMediumRemoved(2));
    EXPECT_EQ(memory->GetJobState(), CMemory::kAwaitRemoval);
    Advance(3599);
    EXPECT_EQ(Count(controller, evExtMediumRecognized::kId), 0u);
    Advance(1);
    const auto* recognised = controller.Last<evExtMediumRecognized>();
    ASSERT_NE(recognised, nullptr);
    EXPECT_EQ(recognised->medium, 1u);
    EXPECT_EQ(memory->GetJobState(), CMemory::kJobIdle);
    EXPECT_TRUE(sd->IsMediumReady());

    // Two answers in a row: the first ends the wait, the second is not taken.
    Job(new evExtMediumRemove(1));
    Job(new evExtMediumNotRemoved(1));
    EXPECT_EQ(memory->GetJobState(), CMemory::kJobIdle);
    EXPECT_TRUE(sd->IsMediumReady());
    SendToMemory(new evExtMediumRemoved(1));
    EXPECT_EQ(memory->Dispatch(memory->GetEventQueue()->Get()), 0);
    EXPECT_EQ(memory->GetJobState(), CMemory::kJobIdle);
    // An answer naming no medium restarts the wait and touches nothing.
    Job(new evExtMediumRemove(1));
    Job(new evExtMediumNotRemoved(9));
    EXPECT_EQ(memory->GetJobState(), CMemory::kAwaitRemoval);
    Job(new evExtMediumRemoved(1));
    EXPECT_EQ(memory->GetJobState(), CMemory::kJobIdle);
}

TEST_F(MediaJobsTest, AJobAskedForWhileACopyRunsIsNotTaken) {
    Start();
    Insert(1);
    SendToMemory(new evExtMediumUpdate(1, 1));
    SendToMemory(new evExtMediumSaveSetup(1));
    PumpMemory();
    EXPECT_EQ(memory->GetJobState(), CMemory::kCopyRunning);
    EXPECT_TRUE(config.calls.Calls().empty());
    Run();
    EXPECT_EQ(memory->GetJobState(), CMemory::kJobIdle);
    EXPECT_EQ(JobsDone(), 1u);
    EXPECT_EQ(MediumData(1), InternalData());
}

}  // namespace
}  // namespace fstest
