// The file system of each medium: recognition and removal in its chart,
// readiness, the lock, the scan, the space figures and the file functions.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "FileSystemFixture.hpp"
#include "firmware/core/CBootLoader.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/IFileFunctions.hpp"
#include "support/CallRecorder.hpp"

namespace fstest {
namespace {

namespace fs = std::filesystem;

// Base for the tests that drive the state chart by events. The helper takes an external medium
// only up to the recognising state, so each test decides what the first poll finds. Ticks stand
// for 100 ms: the 3000 ticks below match the 300,000 ms named there, and a medium poll comes every
// 5 ticks, or 500 ms.
class FileSystemChartTest : public FileSystemTest {
protected:
    // An external medium's file system waiting for its medium.
    CFileSystem* MakeRecognising(std::uint32_t medium, FakeMedia* injected = nullptr) {
        // With no injected medium, null is passed on to Make. Tests that want to steer mount or
        // space answers pass their own FakeMedia and keep the raw pointer, but never delete it
        // themselves.
        CFileSystem* f = Make(medium, injected);
        // The two events have to come in this order: the first only brings the chart to waiting,
        // the second starts recognition. The checks are EXPECT because a fatal ASSERT cannot be
        // used in a function that returns a value.
        Send(f, new evStartMediaHandling());
        EXPECT_EQ(f->GetHandling(), CFileSystem::kWaitRecognition);
        Send(f, new evStartMediaRecognition());
        EXPECT_EQ(f->GetHandling(), CFileSystem::kRecognising);
        return f;
    }
    // Walks the recorded messages in order of arrival, and the cast skips those of another type.
    // Each display message becomes "text|code", so one without a code ends in a bare bar, as in
    // "Error accessing SD card!|".
    std::vector<std::string> DisplayTexts() const {
        std::vector<std::string> texts;
        for (std::size_t i = 0; i < messages.ReceivedCount(); ++i)
            if (const auto* m = dynamic_cast<const evAddDisplayMsg*>(messages.Received(i)))
                texts.push_back(Narrow(m->msg.text) + "|" + Narrow(m->msg.code));
        return texts;
    }
};

// Follows one card through a full cycle: empty slot, insertion, ready, ready for save, removal.
// The tick counts add up from step to step, so an extra Tick in between would shift the later
// limits.
TEST_F(FileSystemChartTest, AnInsertedSDCardIsRecognisedAndItsRemovalNoticed) {
    CFileSystem* sd = MakeRecognising(1);
    // A poll that finds no card leaves the state alone and tells the controller nothing.
    Tick(sd, 5);
    EXPECT_EQ(sd->GetHandling(), CFileSystem::kRecognising);
    EXPECT_EQ(controller.ReceivedCount(), 0u);

    panel.SetMediumInserted(platform::Medium::SDCard, true);
    // The last poll has just passed, so four ticks after the insertion are still too few; the
    // fifth reaches the next poll.
    Tick(sd, 4);
    EXPECT_EQ(sd->GetHandling(), CFileSystem::kRecognising) << "noticed at the next poll only";
    Tick(sd, 1);
    EXPECT_EQ(sd->GetHandling(), CFileSystem::kMediumPresent);
    const auto* detected = events.Last<evAddEvent>();
    ASSERT_NE(detected, nullptr);
    EXPECT_EQ(Narrow(detected->entry.text), "SD card detected.");
    EXPECT_EQ(detected->entry.eventClass, 7u);
    const auto* recognised = controller.Last<evExtMediumRecognized>();
    ASSERT_NE(recognised, nullptr);
    EXPECT_EQ(recognised->medium, 1u);
    // Ready and ready for save are separate stages: the data file is already enabled here, while
    // IsReadyForSave still answers false.
    EXPECT_EQ(sd->GetReadiness(), CFileSystem::kReady);
    EXPECT_TRUE(sd->IsMediumReady());
    EXPECT_TRUE(sd->GetDataFile()->IsEnabled());
    EXPECT_FALSE(sd->IsReadyForSave());
    EXPECT_TRUE(panel.MediumLamp(platform::Medium::SDCard));

    // One tick short of the limit: 2999 + 1 = 3000 ticks, at 100 ms each 300,000 ms. Checking both
    // sides pins the exact tick.
    Tick(sd, 2999);
    EXPECT_EQ(sd->GetReadiness(), CFileSystem::kReady);
    Tick(sd, 1);
    EXPECT_EQ(sd->GetReadiness(), CFileSystem::kReadyForSave) << "300,000 ms after recognition";

    panel.SetMediumInserted(platform::Medium::SDCard, false);
    Tick(sd, 5);
    // Removal leads back to recognising, not to waiting, so another card can be taken up without a
    // new start event.
    EXPECT_EQ(sd->GetHandling(), CFileSystem::kRecognising);
    EXPECT_EQ(sd->GetReadiness(), CFileSystem::kNotReady);
    EXPECT_FALSE(sd->IsMediumReady());
    EXPECT_FALSE(sd->IsReadyForSave());
    EXPECT_FALSE(sd->GetDataFile()->IsEnabled());
    ASSERT_NE(controller.Last<evExtMediumRemoved>(), nullptr);
    EXPECT_EQ(controller.Last<evExtMediumRemoved>()->medium, 1u);
    // The removal goes to two receivers, the controller and the memory side, and both must learn
    // the medium number.
    ASSERT_NE(memory.Last<evExtMediumRemoved>(), nullptr);
    EXPECT_EQ(memory.Last<evExtMediumRemoved>()->medium, 1u);
    // -1 marks the percentage as unknown, which keeps a missing medium apart from an empty one at
    // 0.
    EXPECT_EQ(sd->GetUsedPercent(), -1);
    Drop(sd);
}

// Checks that evReadyForSave ends the readiness wait early, and that evMediaNotReady leads to not
// ready from either stage.
TEST_F(FileSystemChartTest, ReadinessTableAsTransitions) {
    const struct {
        const char* what;
        bool sendReadyForSave;
        std::uint32_t expected;
    } rows[] = {{"evReadyForSave at once", true, CFileSystem::kReadyForSave},
                {"nothing yet", false, CFileSystem::kReady}};
    for (const auto& row : rows) {
        // The stick is inserted before the chart starts, so the first poll, after 5 ticks, already
        // finds it. Each row builds and drops its own file system and takes the stick out again,
        // which keeps the rows independent.
        panel.SetMediumInserted(platform::Medium::USBStick, true);
        CFileSystem* usb = MakeRecognising(2);
        Tick(usb, 5);
        ASSERT_EQ(usb->GetReadiness(), CFileSystem::kReady) << row.what;
        if (row.sendReadyForSave) Send(usb, new evReadyForSave());
        EXPECT_EQ(usb->GetReadiness(), row.expected) << row.what;
        EXPECT_EQ(usb->IsReadyForSave(), row.sendReadyForSave) << row.what;
        Send(usb, new evMediaNotReady());
        EXPECT_EQ(usb->GetReadiness(), CFileSystem::kNotReady) << row.what;
        Tick(usb, 3000);  // the cancelled readiness wait does not come back
        EXPECT_EQ(usb->GetReadiness(), CFileSystem::kNotReady) << row.what;
        // The last entry is still the detection, so neither the readiness change nor the loss of
        // readiness has posted a later one.
        EXPECT_EQ(Narrow(events.Last<evAddEvent>()->entry.text), "USB stick detected.");
        Drop(usb);
        panel.SetMediumInserted(platform::Medium::USBStick, false);
    }
}

// The panel reports the card as inserted throughout; removal and return are played by the mount
// answer alone. The message must appear once per insertion although the mount is tried again at
// each poll.
TEST_F(FileSystemChartTest, AWriteProtectedCardIsReportedOncePerInsertion) {
    auto* medium = new FakeMedia(1);
    medium->mountAnswer = 2;
    panel.SetMediumInserted(platform::Medium::SDCard, true);
    CFileSystem* sd = MakeRecognising(1, medium);
    // Four polls meet the same refusal, yet one message is expected, and the chart goes on
    // recognising instead of entering the failed state.
    Tick(sd, 5 * 4);
    EXPECT_EQ(DisplayTexts(), std::vector<std::string>{"SD card is write-protected!|M308"});
    EXPECT_EQ(sd->GetHandling(), CFileSystem::kRecognising);
    medium->mountAnswer = 1;  // removed
    // One poll has to see the removal. Without it the answer would stay at 2 for the chart, and
    // the second message would not come.
    Tick(sd, 5);
    medium->mountAnswer = 2;  // inserted again
    Tick(sd, 5 * 3);
    EXPECT_EQ(DisplayTexts().size(), 2u);
    Drop(sd);
}

// Unlike write protection, a failing space query parks the chart in kRecognitionFailed. Only
// removal leads out of it, so the error is shown once and not at every poll.
TEST_F(FileSystemChartTest, AnUnreadableMediumWaitsUntilRemoved) {
    auto* medium = new FakeMedia(1);
    medium->spaceFails = true;
    panel.SetMediumInserted(platform::Medium::SDCard, true);
    CFileSystem* sd = MakeRecognising(1, medium);
    Tick(sd, 5);
    EXPECT_EQ(sd->GetHandling(), CFileSystem::kRecognitionFailed);
    EXPECT_EQ(DisplayTexts(), std::vector<std::string>{"Error accessing SD card!|"});
    EXPECT_FALSE(panel.MediumLamp(platform::Medium::SDCard));
    // Ten poll periods with the card still in place: no further attempt changes the state and no
    // second message appears.
    Tick(sd, 50);
    EXPECT_EQ(sd->GetHandling(), CFileSystem::kRecognitionFailed);
    EXPECT_EQ(DisplayTexts().size(), 1u);
    // The fault is cured before the card is pulled, so the next insertion can succeed. The poll in
    // between must see the empty slot to bring the chart back to recognising.
    medium->spaceFails = false;
    panel.SetMediumInserted(platform::Medium::SDCard, false);
    Tick(sd, 5);
    EXPECT_EQ(sd->GetHandling(), CFileSystem::kRecognising);
    panel.SetMediumInserted(platform::Medium::SDCard, true);
    Tick(sd, 5);
    EXPECT_EQ(sd->GetHandling(), CFileSystem::kMediumPresent);
    Drop(sd);
}

// The limit is 300 ticks of 100 ms. A reset starts it afresh: reset after 200 ticks, the lock ends
// at 200 + 300 = 500. An explicit unlock ends it at once, at 0 ticks.
TEST_F(FileSystemChartTest, ALockWithoutUnlockEndsAfter30Seconds) {
    CFileSystem* internal = Make(0);
    const struct {
        const char* what;
        int ticksBeforeReset;  // -1: no reset
        bool unlock;
        int ticksUntilUnlocked;
    } rows[] = {{"timeout", -1, false, 300}, {"reset restarts", 200, false, 500}, {"unlock", -1, true, 0}};
    for (const auto& row : rows) {
        Send(internal, new evLock());
        EXPECT_TRUE(internal->IsLocked()) << row.what;
        if (row.unlock) Send(internal, new evUnlock());
        int ticks = 0;
        if (row.ticksBeforeReset >= 0) {
            Tick(internal, row.ticksBeforeReset);
            ticks += row.ticksBeforeReset;
            Send(internal, new evLockReset());
        }
        // The bound of 1000 ticks keeps a lock that never ends from hanging the test; the
        // comparison below then fails instead.
        while (internal->IsLocked() && ticks < 1000) {
            Tick(internal, 1);
            ++ticks;
        }
        EXPECT_EQ(ticks, row.ticksUntilUnlocked) << row.what;
        EXPECT_EQ(internal->GetLockState(), CFileSystem::kUnlocked) << row.what;
    }
    Drop(internal);
}

// The internal medium has no insertion to poll for. Its chart rests in kInternalMedium, and
// recognition runs through three direct calls, in the order inserted, space, content.
TEST_F(FileSystemChartTest, TheInternalMediumIsRecognisedByTheStorageManagersCalls) {
    CFileSystem* internal = Make(0);
    Send(internal, new evStartMediaHandling());
    EXPECT_EQ(internal->GetHandling(), CFileSystem::kInternalMedium);
    Send(internal, new evStartMediaRecognition());
    EXPECT_EQ(internal->GetHandling(), CFileSystem::kInternalMedium) << "takes no events";
    EXPECT_TRUE(internal->CheckInserted());
    EXPECT_TRUE(internal->UpdateSpace());
    EXPECT_TRUE(internal->RecogniseContent());
    // The successful scan does not change readiness by itself. The change is only taken in when
    // Pump runs the pending events, so a caller that skips Pump still sees kNotReady.
    EXPECT_EQ(internal->GetReadiness(), CFileSystem::kNotReady);
    // Clears what was recorded during start and scan, so the list below holds only what becoming
    // ready triggers.
    memory.calls.Clear();
    Pump(internal);
    EXPECT_EQ(internal->GetReadiness(), CFileSystem::kReady);
    EXPECT_EQ(memory.calls.Calls(), std::vector<std::string>{"ResumePendingBlocks"});
    for (CFileType* f : {internal->GetDataFile(), internal->GetEventFile(), internal->GetAnalysisFile(3)})
        EXPECT_TRUE(f->IsEnabled());
    EXPECT_TRUE(internal->GetLogFile()->IsEnabled()) << "enabled by the scan, not by readiness";
    EXPECT_EQ(events.ReceivedCount(), 0u) << "the internal medium posts no entry";
    Send(internal, new evMediaNotReady());
    EXPECT_FALSE(internal->GetDataFile()->IsEnabled());
    // Losing readiness disables the data file but leaves the log file enabled, so the two must not
    // be tied to the same switch.
    EXPECT_TRUE(internal->GetLogFile()->IsEnabled());
    Drop(internal);
}

// Lays out good and bad files on both media and lets the scan sort them. The internal medium loses
// the stranger as well as the empty file, while the external card loses only the empty one, so a
// user's own files stay.
TEST_F(FileSystemTest, TheScanSortsDeletesAndFindsTheExchangeFiles) {
    const std::string id = "00000000000";
    const std::uint64_t t = Seconds(2026, 2, 3, 4, 5, 6);
    // Internal medium: one data file, an empty file, a file of no family.
    {
        CFileSystem* internal = MakeInternalReady();
        // The configuration is set before the first block. Its number 7 returns as "0007" in the
        // file name, and the block's time t as "2026-02-03 04-05-06".
        internal->GetDataFile()->SetActualConfig(7, MakeSnapshot(7).data(), 200);
        ASSERT_EQ(internal->GetDataFile()->AddDataToFile(MakeBlock(1, t, t).data(), 100, 0), AddResult::kWritten);
        Drop(internal);
    }
    WriteFile(Root(0) + "rec_data/empty.dat", {});
    WriteFile(Root(0) + "rec_data/stranger.dat", {1, 2, 3});
    // The name has the right form for the family but the file holds just 7 bytes. It must be gone
    // after the scan too, so a matching name alone does not save a file.
    WriteFile(Root(0) + "rec_data/rec_data " + id + " 0007 2026-01-01 00-00-00.dat", {1, 2, 3, 4, 5, 6, 7});
    // SD card: the same kinds of files and the two exchange files.
    WriteFile(Root(1) + "rec_data/empty.dat", {});
    WriteFile(Root(1) + "rec_data/stranger.dat", {1, 2, 3});
    WriteFile(Root(1) + "QTX00xA.rpd", {1});
    WriteFile(Root(1) + "QTX00xA.ids", {1});
    // The files were put there behind the file system's back, so the store is restarted and the
    // next start has to build its lists from the folder.
    RestartStore();
    CFileSystem* internal = MakeInternalReady();
    EXPECT_EQ(ListFolder(Root(0) + "rec_data"),
              std::vector<std::string>{"rec_data " + id + " 0007 2026-02-03 04-05-06.dat"});
    EXPECT_EQ(internal->GetInfo(4, 0), 1u);
    EXPECT_FALSE(internal->RpdFilePresent(false, false)) << "looked for on external media only";
    WriteFile(Root(0) + "QTX00xA.rpd", {1});

    panel.SetMediumInserted(platform::Medium::SDCard, true);
    CFileSystem* sd = Make(1);
    // Recognition by direct calls, without the chart. The && keeps the order and stops at the
    // first step that fails; the panel must report the card first for CheckInserted to succeed.
    ASSERT_TRUE(sd->CheckInserted() && sd->UpdateSpace() && sd->RecogniseContent());
    EXPECT_EQ(ListFolder(Root(1) + "rec_data"), std::vector<std::string>{"stranger.dat"});
    EXPECT_TRUE(sd->RpdFilePresent(false, false));
    EXPECT_TRUE(sd->IdsFilePresent(false, false));
    EXPECT_FALSE(sd->IdsFilePresent(true, false));
    Drop(sd);
    Drop(internal);
}

// Checks that names, order, sizes and time range are rebuilt after a restart, with the names noted
// while writing as the reference.
TEST_F(FileSystemTest, AfterARestartTheListsComeBackInOrderAndAreWalkedOldestFirst) {
    CFileSystem* internal = MakeInternalReady();
    char name[260];
    std::uint32_t size = 0;
    EXPECT_FALSE(internal->GetNextDataFileName(name, true, &size)) << "empty family";
    EXPECT_EQ(internal->GetStoredTimeRange(0), 0u);
    CFileType* data = internal->GetDataFile();
    data->SetActualConfig(7, MakeSnapshot(7).data(), 200);
    const std::uint64_t t = Seconds(2026, 9, 1, 0, 0, 0);
    std::vector<std::string> written;
    for (std::uint16_t n = 0; n < 5; ++n) {
        // Each block gets a file of its own. Block n covers t + 100n to t + 100n + 50, so the
        // stored range runs from t to t + 400 + 50 = t + 450.
        ASSERT_EQ(data->AddDataToFile(MakeBlock(n, t + 100 * n, t + 100 * n + 50).data(), 100, 1), AddResult::kWritten);
        TFileEntry e{};
        data->GetEntry(data->GetCurrentIndex(), e);
        written.push_back(e.name);
    }
    Drop(internal);
    RestartStore();
    internal = MakeInternalReady();
    std::vector<std::string> walked;
    // The first call starts the walk at the oldest file and later calls continue it; false ends
    // it.
    for (bool first = true; internal->GetNextDataFileName(name, first, &size); first = false) {
        walked.push_back(name);
        // 200 bytes of configuration plus 100 bytes of block.
        EXPECT_EQ(size, 300u);
    }
    EXPECT_EQ(walked, written);
    EXPECT_EQ(internal->GetStoredTimeRange(0), t);
    EXPECT_EQ(internal->GetStoredTimeRange(1), t + 450);
    EXPECT_EQ(internal->GetStoredTimeRange(2), 0u);
    Drop(internal);
}

// A rebuild by name order alone would put the oldest file at 0 and leave saved indices pointing at
// other files. The kept ring index must restore the old places, so that read and copy positions
// still fit.
TEST_F(FileSystemTest, AWrappedRingKeepsItsPositionsOverARestart) {
    CFileSystem* internal = MakeInternalReady();
    CFileType* data = internal->GetDataFile();
    data->SetActualConfig(7, MakeSnapshot(7).data(), 200);
    const std::uint64_t t = Seconds(2026, 10, 1, 0, 0, 0);
    for (std::uint16_t n = 0; n < 37; ++n)
        ASSERT_EQ(data->AddDataToFile(MakeBlock(n, t + n, t + n).data(), 100, 1), AddResult::kWritten);
    const std::uint32_t oldest = data->GetOldestIndex();
    // After 37 blocks the ring has wrapped, so the oldest file sits at 7 and not at 0. Without
    // this the test would prove nothing about wrapping.
    ASSERT_EQ(oldest, 7u);
    const std::uint32_t index = data->NextIndex(data->NextIndex(oldest));
    TFileEntry chosen{};
    data->GetEntry(index, chosen);
    vt::storage::TFamilyVar* var = data->GetVar();
    // Offset 250 lies inside the 300-byte file, past its 200 bytes of configuration, so it is a
    // position that can be kept unchanged.
    var->slots[1].blockIndex = index;
    var->slots[1].blockOffset = 250;
    var->copyPositions[1] = vt::storage::TCopyPosition{index, 250, {}};
    std::strcpy(var->copyPositions[1].name, chosen.name);
    Drop(internal);
    RestartStore();

    internal = MakeInternalReady();
    // Both pointers are fetched again, since those taken before belonged to the dropped file
    // system.
    data = internal->GetDataFile();
    var = data->GetVar();
    EXPECT_EQ(data->GetOldestIndex(), oldest);
    TFileEntry again{};
    data->GetEntry(var->slots[1].blockIndex, again);
    EXPECT_STREQ(again.name, chosen.name);
    EXPECT_EQ(var->slots[1].blockOffset, 250u);
    // The position survives the restart but an open handle cannot, so the slot must come back with
    // -1.
    EXPECT_EQ(var->slots[1].handle, -1);
    EXPECT_EQ(var->copyPositions[1].fileIndex, index);
    EXPECT_EQ(var->copyPositions[1].offset, 250u);
    EXPECT_STREQ(var->copyPositions[1].name, chosen.name);

    // A ring index that does not fit the files gives the rebuild from 0.
    var->oldestRingIndex = 30;
    Drop(internal);
    RestartStore();
    internal = MakeInternalReady();
    EXPECT_EQ(internal->GetDataFile()->GetOldestIndex(), 0u);
    TFileEntry first{};
    internal->GetDataFile()->GetEntry(0, first);
    // The names carry date and time in sortable form, so the first name in the folder is the
    // oldest file, now placed at 0.
    EXPECT_STREQ(first.name, ListFolder(Root(0) + "rec_data").front().c_str());
    Drop(internal);
}

// The name decides, and the index is only a hint. A file found elsewhere in the list corrects the
// index and keeps the offset; a missing or unknown name sends the position to the oldest file at
// offset 0. An offset past the end is cut to the file size, here 9999 to 300.
TEST_F(FileSystemTest, CopyPositionsAreCheckedByName) {
    CFileSystem* internal = MakeInternalReady();
    CFileType* data = internal->GetDataFile();
    data->SetActualConfig(7, MakeSnapshot(7).data(), 200);
    const std::uint64_t t = Seconds(2026, 11, 1, 0, 0, 0);
    for (std::uint16_t n = 0; n < 4; ++n)
        ASSERT_EQ(data->AddDataToFile(MakeBlock(n, t + n, t + n).data(), 100, 1), AddResult::kWritten);
    TFileEntry e1{}, e2{};
    data->GetEntry(1, e1);
    data->GetEntry(2, e2);
    vt::storage::TCopyPosition& position = data->GetVar()->copyPositions[2];
    const struct {
        const char* what;
        std::uint32_t index, offset;
        const char* name;
        std::uint32_t expectedIndex, expectedOffset;
        const char* expectedName;
    } rows[] = {
        {"no name", 2, 50, "", 0, 0, nullptr},
        {"same name at its index", 1, 250, e1.name, 1, 250, e1.name},
        {"offset beyond the file", 1, 9999, e1.name, 1, 300, e1.name},
        {"name at another index", 3, 120, e2.name, 2, 120, e2.name},
        {"index outside the list", 99, 120, e2.name, 2, 120, e2.name},
        {"vanished name", 2, 120, "rec_data gone.dat", 0, 0, nullptr},
    };
    TFileEntry oldest{};
    data->GetEntry(0, oldest);
    for (const auto& row : rows) {
        position.fileIndex = row.index;
        position.offset = row.offset;
        // Clears the whole field first, so no tail of a longer name from the row before stays
        // behind the new one.
        std::memset(position.name, 0, sizeof position.name);
        std::strcpy(position.name, row.name);
        data->CheckCopyPosition(2);
        EXPECT_EQ(position.fileIndex, row.expectedIndex) << row.what;
        EXPECT_EQ(position.offset, row.expectedOffset) << row.what;
        // A null expected name in the table stands for the oldest file's name.
        EXPECT_STREQ(position.name, row.expectedName != nullptr ? row.expectedName : oldest.name) << row.what;
    }
    Drop(internal);
}

// The rows build on each other: each adds to the figure the row before left, so their order
// matters. The first takes away whatever is already in use, to start from 0.
TEST_F(FileSystemTest, SpaceFiguresAsATable) {
    CFileSystem* internal = MakeInternalReady();
    std::uint32_t figures[4];
    internal->GetFigures(figures);
    const std::uint32_t usable = figures[0];
    // 25 * 1024 * 1024 bytes. A tenth is 2,621,440: with exactly that much free the medium is not
    // yet full, and one byte more in use makes it full.
    ASSERT_EQ(usable, 26214400u);
    const struct {
        std::int64_t add;
        std::uint32_t used;
        bool full;
    } rows[] = {
        {-static_cast<std::int64_t>(figures[2]), 0, false},
        {1000, 1000, false},
        {-5000, 0, false},  // never below 0
        {static_cast<std::int64_t>(usable) - 2621440, usable - 2621440, false},
        {1, usable - 2621439, true},  // free below a tenth of the medium
        {100000000, usable, true},    // never above the usable bytes
        {-static_cast<std::int64_t>(usable), 0, false},
    };
    for (const auto& row : rows) {
        internal->AddUsedBytes(row.add);
        internal->GetFigures(figures);
        EXPECT_EQ(figures[2], row.used) << row.add;
        EXPECT_EQ(figures[1], usable - row.used) << row.add;
        EXPECT_EQ(internal->IsFull(), row.full) << row.add;
        EXPECT_EQ(internal->GetInfo(1, 0), row.used);
        EXPECT_EQ(internal->GetInfo(2, 0), usable - row.used);
    }
    // The last row left 0 in use, so half the usable bytes give exactly 50 percent.
    internal->AddUsedBytes(usable / 2);
    EXPECT_EQ(internal->GetUsedPercent(), 50);
    EXPECT_EQ(internal->GetInfo(0, 0), usable);
    EXPECT_EQ(internal->GetInfo(3, 0), 0u);
    EXPECT_EQ(internal->GetInfo(6, 4), 0u);
    EXPECT_EQ(internal->GetInfo(8, 0), 0u) << "no CSV families on the internal medium";
    EXPECT_EQ(internal->GetInfo(11, 0), 0u);
    Send(internal, new evMediaNotReady());
    EXPECT_EQ(internal->GetUsedPercent(), -1);
    // The same amount made the medium full in the table above; here it must not, because readiness
    // is gone.
    internal->AddUsedBytes(100000000);
    EXPECT_FALSE(internal->IsFull()) << "full only while ready";
    Drop(internal);

    panel.SetMediumInserted(platform::Medium::SDCard, true);
    CFileSystem* sd = Make(1);
    ASSERT_TRUE(sd->CheckInserted() && sd->UpdateSpace());
    EXPECT_EQ(sd->GetInfo(8, 9), 0u);
    EXPECT_EQ(sd->GetInfo(8, 10), 0u);
    EXPECT_EQ(sd->GetInfo(10, 4), 0u);
    EXPECT_EQ(sd->GetInfo(5, 0), 0u) << "no event family on the SD card";
    Drop(sd);
}

// Deletes the same 200 files twice, one by one and all at once, and compares the resulting
// figures. The bulk way may query the medium's space only once, not once per file.
TEST_F(FileSystemTest, DeletingAllFilesRefreshesOnceAndEndsWithTheSameFigures) {
    panel.SetMediumInserted(platform::Medium::SDCard, true);
    std::uint32_t byOne[4] = {}, byAll[4] = {};
    for (bool all : {false, true}) {
        // Both rounds must start from an empty medium, or the final figures could not be compared.
        fs::remove_all(Root(1));
        auto* medium = new FakeMedia(1);
        CFileSystem* sd = Make(1, medium);
        ASSERT_TRUE(sd->CheckInserted() && sd->UpdateSpace() && sd->RecogniseContent());
        // Lets the file system take in its readiness before blocks are written.
        Pump(sd);
        CFileType* data = sd->GetDataFile();
        data->SetRotation(1);
        const std::uint64_t t = Seconds(2026, 4, 1, 0, 0, 0);
        for (std::uint16_t n = 0; n < 200; ++n)
            ASSERT_EQ(data->AddDataToFile(MakeBlock(n, t + n, t + n).data(), 100, 1), AddResult::kWritten);
        // Confirms that no file was displaced while writing, so both rounds really delete 200.
        ASSERT_EQ(data->GetFileCount(), 200u);
        if (all) {
            const int before = medium->spaceQueries;
            data->DeleteAllFiles();
            EXPECT_EQ(medium->spaceQueries - before, 1) << "the figures are refreshed once";
            sd->GetFigures(byAll);
        } else {
            // DeleteOldestFile returns false once nothing is left, which ends the loop.
            while (data->DeleteOldestFile()) {
            }
            sd->GetFigures(byOne);
        }
        EXPECT_EQ(data->GetFileCount(), 0u);
        EXPECT_TRUE(ListFolder(Root(1) + "rec_data").empty());
        Drop(sd);
    }
    EXPECT_EQ(std::vector<std::uint32_t>(byOne, byOne + 4), std::vector<std::uint32_t>(byAll, byAll + 4));
}

// Uses the file system through its IFileFunctions side, first by way of the boot loader and then
// directly. A second loader reads the file back, so the mode comes from the medium and not from
// the first loader's memory.
TEST_F(FileSystemTest, TheBootLoaderReachesItsFileThroughTheInternalFileSystem) {
    CFileSystem* internal = MakeInternalReady();
    CBootLoader loader;
    loader.SetItsIFileSystem(static_cast<IFileFunctions*>(internal));
    loader.ResetBootMode();  // reads the (missing) file and writes it back
    const auto written = ReadFile(Root(0) + "boot.cfg");
    // rfind with start 0 can only match at the beginning, so this tests the prefix and lets
    // further lines follow.
    EXPECT_EQ(std::string(written.begin(), written.end()).rfind("BOOTMODE=1\r\n", 0), 0u);
    CBootLoader reader;
    reader.SetItsIFileSystem(static_cast<IFileFunctions*>(internal));
    reader.ReadBootCfg();
    EXPECT_EQ(reader.GetBootMode(), 1u);
    fs::remove(Root(0) + "boot.cfg");

    IFileFunctions* files = internal;
    // "A:/" leads to the internal medium's root folder, as the size check on the file in Root(0)
    // confirms.
    IFileFunctions::Handle handle = files->OpenFile("A:/boot.cfg", "w+", "");
    ASSERT_NE(handle, IFileFunctions::kInvalidHandle);
    EXPECT_EQ(files->WriteFile(handle, "X=1\r\n", 5), 5u);
    EXPECT_EQ(files->CloseFile(handle), 0);
    EXPECT_EQ(ReadFile(Root(0) + "boot.cfg").size(), 5u);
    handle = files->OpenFile("A:/boot.cfg", "r", "");
    char back[5] = {};
    EXPECT_EQ(files->ReadFile(handle, back, 5), 5);
    EXPECT_EQ(std::string(back, 5), "X=1\r\n");
    files->CloseFile(handle);
    // Paths that climb out of the medium's root with ".." are refused for opening and for
    // deleting, and the check below confirms that nothing was created outside.
    EXPECT_EQ(files->OpenFile("A:/../outside.cfg", "w+", ""), IFileFunctions::kInvalidHandle);
    EXPECT_FALSE(files->DeleteFile("../SD/x", ""));
    EXPECT_FALSE(fs::exists(Root(0) + "../outside.cfg"));
    EXPECT_TRUE(files->DeleteFile("A:/boot.cfg", ""));
    Drop(internal);
}

// The service folder is created before the file system starts, and tracing is found on right after
// it. One data block must then leave its steps as text lines in a single logging file.
TEST_F(FileSystemTest, TracingWritesLinesIntoTheLoggingFamily) {
    fs::create_directories(Root(0) + "service");
    CFileSystem* internal = MakeInternalReady();
    EXPECT_TRUE(CFileSystem::IsTracing());
    CFileType* data = internal->GetDataFile();
    data->SetActualConfig(7, MakeSnapshot(7).data(), 200);
    const std::uint64_t t = Seconds(2026, 12, 1, 0, 0, 0);
    ASSERT_EQ(data->AddDataToFile(MakeBlock(1, t, t).data(), 100, 0), AddResult::kWritten);
    const auto logs = ListFolder(Root(0) + "service");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].substr(0, 8), "logging ");
    const auto bytes = ReadFile(Root(0) + "service/" + logs[0]);
    const std::string text(bytes.begin(), bytes.end());
    // The traced 100 bytes are the block alone, without the 200 bytes of configuration. Lines end
    // in CR LF and begin with medium and family.
    EXPECT_NE(text.find("A:Data AddDataToFile:FileWrite Bytes 100\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("A:Data CreateNewFile:FileOpen Index 0\r\n"), std::string::npos);
    Drop(internal);
    // The trace state is static, shared by all file systems, so it must not outlive the one whose
    // log file it writes to.
    EXPECT_FALSE(CFileSystem::IsTracing()) << "the trace target ends with its file system";
}

}  // namespace
}  // namespace fstest
