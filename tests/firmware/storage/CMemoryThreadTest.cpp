// The memory as the device builds it: the persistent block from the store,
// its chart, the storage events sent to it, the history view, the users'
// section, the registrations and the operations of IMemory.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "MemoryFixture.hpp"
#include "RingFixture.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/Notification.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/parameters/ServiceLinks.hpp"
#include "firmware/storage/StorageFormat.hpp"
#include "firmware/storage/detail/BigEndian.hpp"
#include "support/FakeDispMemory.hpp"
#include "support/FakeUserManagement.hpp"

namespace fstest {
namespace {

using vt::storage::CMemory;
using vt::storage::detail::LoadU16;

// Drives one CMemory through its event queue and its direct calls, then checks what it left
// behind. The usual path is Create, Configure, send records, PumpMemory, and then a look at the
// write rings, at the linked view or, after a flush, at the files under Root(0). Sent events have
// no effect until the pump takes them in queue order, whereas direct calls such as SetHistoryGroup
// or DeleteData act at once. Objects local to a test are unlinked before it ends, because the
// memory belongs to the fixture. Records are timed as small steps from this base, so their order
// can be checked.
constexpr std::uint64_t kT0 = 3'900'000'000ULL;

// Walks from the oldest block to the newest by adding each block's used length. The newest block
// is where the walk stops and is not counted, so a freshly formatted ring, where oldest and newest
// are the same, gives 0.
std::size_t KeptBlocks(const vt::storage::CDataBlock& ring) {
    std::size_t count = 0;
    for (const auto* b = ring.GetOldestBlock(); b != ring.GetNewestBlock(); ++count) {
        b += LoadU16(b + vt::storage::kOffUsedLength);
    }
    return count;
}

TEST_F(MemoryTest, FirstStartTakesAClearedPersistentBlockAndFormatsEveryRing) {
    Create();
    const std::uint8_t* area = memory->GetWriteRing(0)->GetAreaStart();
    std::uint8_t* stored = nullptr;
    // Asking again with the same key and size returns 0 for a block that exists already and 1 for
    // one made by this call, so 0 proves that Create had allocated it with exactly this size.
    EXPECT_EQ(store->AllocSRAMVar(CMemory::kVarKey, CMemory::kVarSize, &stored), 0) << "created by the memory";
    EXPECT_EQ(stored, area) << "the rings live in the persistent store";
    for (std::uint32_t f = 0; f < CMemory::kFamilies; ++f) {
        const auto* ring = memory->GetWriteRing(f);
        // The rings lie one behind the other in a single block: ring 2, for example, starts 2 *
        // kRingAreaSize bytes after ring 0.
        EXPECT_EQ(ring->GetAreaStart(), area + f * vt::storage::kRingAreaSize);
        EXPECT_EQ(ring->GetOldestBlock(), ring->GetNewestBlock());
        EXPECT_EQ(LoadU16(ring->GetNewestBlock()), vt::storage::kBlockMarker);
    }
    EXPECT_EQ(memory->GetConfigNumber(), 0u);
    EXPECT_EQ(memory->GetRootState(), CMemory::kRunning);
}

TEST_F(MemoryTest, RegistersItselfAndItsFileSystemsAndClearsThemAtTheEnd) {
    Create();
    // The cast goes through IMemory first, so that the comparison uses the RtReactive pointer
    // reached by way of that base.
    EXPECT_EQ(GetRegisteredMemory(), static_cast<RtReactive*>(static_cast<IMemory*>(memory)));
    for (std::uint8_t i = 0; i < 3; ++i) {
        EXPECT_EQ(vt::params::MediaObject(i), static_cast<IFileSystem*>(memory->GetFileSystem(i)));
        EXPECT_EQ(memory->GetCFileSystem(i), static_cast<IFileSystem*>(memory->GetFileSystem(i)));
        EXPECT_EQ(memory->GetFileSystem(i)->GetItsCMemory(), static_cast<IMemory*>(memory));
    }
    // There are three file systems, 0 to 2; the first index beyond them gives null.
    EXPECT_EQ(memory->GetCFileSystem(3), nullptr);
    Destroy();
    // Whoever asks for the memory or a medium after its destruction must get null, not a pointer
    // to a destroyed object.
    EXPECT_EQ(GetRegisteredMemory(), nullptr);
    for (std::uint8_t i = 0; i < 3; ++i) EXPECT_EQ(vt::params::MediaObject(i), nullptr);
}

TEST_F(MemoryTest, StorageEventsBecomeRecordsInTheInternalFiles) {
    Create();
    RecogniseInternal();
    Configure();
    SendGroup(kT0, 0, 1.5f);
    SendFastGroup(kT0 + 1, 1, 10.0f);
    PostEvent(static_cast<double>(kT0 + 2), 0, 3, u"Limit 1 on", nullptr, nullptr, 1, nullptr, 0);
    std::vector<std::uint8_t> result(CMemory::kAnalysisResultSize, 0);
    setup->analog[0].signalRange = 1;
    memory->GetConfigBlock()->SetImage(setup);  // analysis of channel 0 without a new number
    const float minimum = -2.0f;
    std::memcpy(result.data() + 48 + 4, &minimum, 4);
    // The event takes the result as 32-bit words. Copying the bytes avoids reading the byte buffer
    // through a pointer of another type.
    std::uint32_t words[CMemory::kAnalysisResultSize / 4];
    std::memcpy(words, result.data(), sizeof words);
    SendToMemory(new evAddAnalysis(kT0 + 3, 2, words));
    PumpMemory();
    // The flushes must follow the pump: only then do the open blocks hold the records that are to
    // be found in the files.
    for (std::int32_t f = 0; f < 6; ++f) memory->FlushBlock(f);

    // The data family holds all four records in the order sent, whatever their kind; the event and
    // the analysis are stored a second time in families of their own.
    const auto data = RecordsOfFamily(Root(0) + "rec_data", "rec_data");
    ASSERT_EQ(data.size(), 4u);
    EXPECT_EQ(data[0].tag, 64);
    EXPECT_EQ(data[0].time, kT0);
    // 1.5f is 0x3F800000 plus 0x00400000, that is 0x3FC00000, stored with the high byte first
    // behind one status byte: five bytes in all.
    EXPECT_EQ(data[0].payload, (std::vector<std::uint8_t>{0, 0x3F, 0xC0, 0, 0})) << "status, then 1.5";
    // The tag of a fast record is 96 plus its group, here 97 for group 1.
    EXPECT_EQ(data[1].tag, 96 + 1);
    EXPECT_EQ(data[1].payload.size(), 1u + 10u * 5u) << "ten values of mode 6";
    EXPECT_EQ(data[2].tag, vt::storage::kTagEvent);
    // The analysis was sent with index 2, which gives tag 18; the file names count from 1, so the
    // same record is looked for in rec_analysis3.
    EXPECT_EQ(data[3].tag, 16 + 2);
    const auto events = RecordsOfFamily(Root(0) + "rec_data", "rec_events");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].tag, vt::storage::kTagEvent);
    const auto analyses = RecordsOfFamily(Root(0) + "rec_data", "rec_analysis3");
    ASSERT_EQ(analyses.size(), 1u) << "analysis 3 in its own family";
    EXPECT_EQ(analyses[0].payload, data[3].payload);
    for (const char* other : {"rec_analysis1", "rec_analysis2", "rec_analysis4"}) {
        EXPECT_TRUE(RecordsOfFamily(Root(0) + "rec_data", other).empty()) << other;
    }
}

TEST_F(MemoryTest, EventsBeforeTheStartAndWhileStoppedAreDiscarded) {
    // Built by hand instead of by Create, so that a record can enter the queue ahead of the start.
    vt::storage::CMemory::TMediaOptions options;
    options.startFileSystemThreads = false;
    memory = new vt::storage::CMemory(&format, 0, options);
    memory->Init(false);
    memory->RtReactive::StartBehaviour();
    SendGroup(kT0, 0, 1.0f);  // queued before evStart
    memory->StartStorage();
    Configure();
    PumpMemory();
    EXPECT_TRUE(memory->GetWriteRing(0)->IsEmpty());
    EXPECT_FALSE(memory->HasUnreadData(0, 0));

    SendGroup(kT0 + 1, 0, 1.0f);
    PumpMemory();
    EXPECT_TRUE(memory->HasUnreadData(0, 0)) << "the open block holds a record";

    EXPECT_EQ(memory->DeleteData(0), 1u);  // formats at once and queues evStop
    EXPECT_TRUE(memory->GetWriteRing(0)->IsEmpty());
    // This record lies behind evStop in the queue, so it is taken in the stopped state, although
    // the memory was still running when DeleteData was called.
    SendGroup(kT0 + 2, 0, 1.0f);
    PumpMemory();
    EXPECT_EQ(memory->GetRootState(), CMemory::kStopped);
    EXPECT_TRUE(memory->GetWriteRing(0)->IsEmpty()) << "stopped: discarded";
    memory->StartStorage();
    SendGroup(kT0 + 3, 0, 1.0f);
    PumpMemory();
    EXPECT_FALSE(memory->GetWriteRing(0)->IsEmpty());
    // Families run from 0 to 5; for 6 the deletion returns 0 and there is never unread data.
    EXPECT_EQ(memory->DeleteData(6), 0u);
    EXPECT_FALSE(memory->HasUnreadData(0, 6));
}

TEST_F(MemoryTest, DeleteDataFormatsTheRingAndDeletesTheFamilysFiles) {
    Create();
    RecogniseInternal();
    Configure();
    for (int i = 0; i < 3; ++i) {
        memory->ForceNewBlocks();
        SendGroup(kT0 + static_cast<std::uint64_t>(i), 0, 1.0f);
        PostEvent(static_cast<double>(kT0 + i), 0, 3, u"Event", nullptr, nullptr, 1, nullptr, 0);
    }
    PumpMemory();
    memory->FlushDataBlock();
    memory->FlushEventBlock();
    // Both families must have records in files first, or the empty results after the deletions
    // would prove nothing.
    ASSERT_FALSE(RecordsOfFamily(Root(0) + "rec_data", "rec_data").empty());
    ASSERT_FALSE(RecordsOfFamily(Root(0) + "rec_data", "rec_events").empty());
    EXPECT_EQ(memory->DeleteData(1), 1u);
    EXPECT_TRUE(RecordsOfFamily(Root(0) + "rec_data", "rec_events").empty());
    EXPECT_FALSE(RecordsOfFamily(Root(0) + "rec_data", "rec_data").empty()) << "only the family asked for";
    memory->DeleteMemory();
    EXPECT_TRUE(RecordsOfFamily(Root(0) + "rec_data", "rec_data").empty());
    for (std::uint32_t f = 0; f < CMemory::kFamilies; ++f) {
        EXPECT_TRUE(memory->GetWriteRing(f)->IsEmpty());
        EXPECT_EQ(KeptBlocks(*memory->GetWriteRing(f)), 0u);
    }
}

TEST_F(MemoryTest, TheHistoryViewGetsTheRecordsOfItsGroup) {
    Create();
    Configure();
    FakeDispMemory view;
    view.LinkMemory(memory);
    ASSERT_EQ(memory->GetItsIDispMemory(), &view);
    // A direct call, so the group is already set when the pump takes the two records below.
    memory->SetHistoryGroup(3);
    SendGroup(kT0, 3, 4.25f, 2);
    SendGroup(kT0 + 1, 4, 5.0f);
    PumpMemory();
    ASSERT_EQ(view.ReceivedCount(), 1u) << "a group-4 record sends nothing";
    const auto* stored = view.Last<evAddStoredValues>();
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->time, kT0);
    EXPECT_EQ(stored->recordStatus, 2);
    EXPECT_EQ(stored->group, 3);
    EXPECT_EQ(stored->configId, memory->GetConfigNumber());
    for (const auto& entry : stored->record.entries) {
        EXPECT_EQ(entry.value, 4.25f);
        // The second value is expected 1 above the first: 4.25 gives 5.25.
        EXPECT_EQ(entry.secondValue, 5.25f);
        EXPECT_EQ(entry.status, 2);
    }
    memory->SetHistoryGroup(1);
    SendFastGroup(kT0 + 2, 1, 7.0f);
    PumpMemory();
    const auto* fast = view.Last<evAddStoredValuesHS>();
    ASSERT_NE(fast, nullptr);
    vt::storage::TSampleBlock samples;
    std::memcpy(&samples, fast->record, sizeof samples);
    EXPECT_EQ(samples.count, 10);
    // Each sample lies 1 above the one before it, so the last of the ten, index 9, is 7 + 9 = 16.
    EXPECT_EQ(samples.sample[9][0].value, 16.0f);
    // Besides testing the unlinked case, this keeps the memory from holding a pointer to the local
    // view. The count then stays at 2, one normal and one fast record.
    view.LinkMemory(nullptr);
    SendFastGroup(kT0 + 3, 1, 7.0f);
    PumpMemory();
    EXPECT_EQ(view.ReceivedCount(), 2u) << "no view linked: nothing sent";
}

// A user management whose user is logged in.
class LoggedInUsers final : public FakeUserManagement {
public:
    bool GetCurrentUser(char16_t* id, char16_t* name, std::uint16_t* level) override {
        std::u16string_view userId = u"op1", userName = u"Operator One";
        std::copy(userId.begin(), userId.end(), id);
        // A string_view copy brings no terminator, so it is written separately; the caller's
        // buffers need room for it, 4 characters for the id and 13 for the name.
        id[userId.size()] = 0;
        std::copy(userName.begin(), userName.end(), name);
        name[userName.size()] = 0;
        *level = 2;
        return true;
    }
};

TEST_F(MemoryTest, UsersChangedStartsNewBlocksWithTheUsersSection) {
    Create();
    Configure();
    LoggedInUsers users;
    memory->StoreItsIUserManagement(&users);
    memory->PassUserManagement();
    SendGroup(kT0, 0, 1.0f);
    PumpMemory();
    // Read after the pump, so that it is the block holding the first record and a later change can
    // only come from the users event.
    const std::uint8_t* before = memory->GetWriteRing(0)->GetNewestBlock();
    SendToMemory(new evUsersChanged());
    SendGroup(kT0 + 1, 0, 1.0f);
    PostEvent(static_cast<double>(kT0 + 1), 0, 3, u"Event", u"op1", u"Operator One", 1, nullptr, 0);
    PumpMemory();
    for (std::uint32_t f : {0u, 1u}) {
        const auto* ring = memory->GetWriteRing(f);
        // Only ring 0 had a record before the change, so only there is an earlier block position
        // to compare with.
        if (f == 0) {
            EXPECT_NE(ring->GetNewestBlock(), before);
        }
        vt::storage::test::Reader reader(ring->GetNewestBlock());
        ASSERT_TRUE(reader.located);
        char16_t id[9] = {}, name[21] = {};
        reader.block->ReadUserSection(id, name);
        EXPECT_EQ(std::u16string(id), u"op1") << "ring " << f;
        EXPECT_EQ(std::u16string(name), u"Operator One");
    }
    EXPECT_TRUE(memory->GetWriteRing(2)->GetForceNewBlock()) << "waits for the ring's next record";
    // The users object is local while the memory outlives it, so the link is taken back by the
    // same two calls that set it.
    memory->StoreItsIUserManagement(nullptr);
    memory->PassUserManagement();
}

TEST_F(MemoryTest, MediaFiguresSettingsAndRecognition) {
    Create();
    EXPECT_EQ(memory->GetMediumFill(0), -1) << "not recognised yet";
    for (std::int32_t bad : {-1, 3}) EXPECT_EQ(memory->GetMediumFill(bad), -1);
    RecogniseInternal();
    const std::int32_t fill = memory->GetMediumFill(0);
    EXPECT_GE(fill, 0);
    EXPECT_LE(fill, 100);
    // The card size starts at 1, so the 0 expected below must have been written by the call.
    std::uint64_t internalBytes = 0, sdBytes = 1;
    memory->GetMediaSizes(&internalBytes, &sdBytes);
    EXPECT_GT(internalBytes, 0u);
    EXPECT_EQ(sdBytes, 0u) << "no card";

    vt::storage::TStorageSettings settings;
    settings.memoryFormat = 1;
    settings.memoryMode = 1;
    memory->SetStorageSettings(settings);
    EXPECT_EQ(memory->GetStorageSettingsWord(), 1u);
    EXPECT_EQ(memory->GetFileSystem(1)->GetRotation(), 1u);
    memory->StartMediaRecognition();
    // The recognition is carried out by the file system's own queue, so that one is pumped here
    // and not the memory's.
    Pump(memory->GetFileSystem(1));
    EXPECT_EQ(memory->GetFileSystem(1)->GetHandling(), CFileSystem::kRecognising);
    std::int32_t w = 0, d = 0, h = 0, sw = 0, sd = 0, sh = 0;
    EXPECT_EQ(memory->CalcStorageTime(w, d, h, sw, sd, sh), 0) << "no estimate linked";
    // The outputs start at 0, so -1 shows that the call marks them as unknown even when it returns
    // 0.
    EXPECT_EQ(w, -1);
    EXPECT_EQ(memory->GetStorageTime(), -1);
}

TEST_F(MemoryTest, CopyOpenBlockGivesAReadBlockTheOpenBlock) {
    Create();
    Configure();
    SendGroup(kT0, 0, 1.0f);
    SendGroup(kT0 + 1, 0, 2.0f);
    PumpMemory();
    EXPECT_FALSE(memory->CopyOpenBlock(6, 0));
    EXPECT_FALSE(memory->CopyOpenBlock(0, 6));
    // The read block's index comes first here and the family second; HoldsOpenBlockCopy and
    // GetReadBlock take them the other way round.
    ASSERT_TRUE(memory->CopyOpenBlock(4, 0));
    EXPECT_TRUE(memory->HoldsOpenBlockCopy(0, 4));
    EXPECT_FALSE(memory->HoldsOpenBlockCopy(0, 3));
    vt::storage::CDataBlock* read = memory->GetReadBlock(0, 4);
    // The copy has to be located before its records can be stepped through; StepRecord then
    // returns 0 for each record it reaches.
    ASSERT_TRUE(read->LocateBlock());
    read->GoToFirstRecord();
    vt::storage::TRecordStep step;
    int records = 0;
    while (read->StepRecord(1, step) == 0) ++records;
    EXPECT_EQ(records, 2);
    EXPECT_EQ(read->GetLastTime(), kT0 + 1);
}

}  // namespace
}  // namespace fstest

namespace fstest {
namespace {

TEST_F(MemoryTest, AfterTheShutdownFlagRecordsAreDroppedAndTheThreadStillServesEvents) {
    Create();
    Configure();
    SendGroup(kT0, 0, 1.0f);
    PumpMemory();
    const auto* ring = memory->GetWriteRing(0);
    const std::uint8_t* newest = ring->GetNewestBlock();
    // The write position is kept as well as the newest block, because a record appended to the
    // open block would move only the position.
    const std::uint8_t* end = ring->GetWritePosition();
    std::uint32_t flags = 0;
    RegisterFlagWord(&flags);
    const std::uint32_t shutdown = 2;
    OrFlagWord(&shutdown);
    SendGroup(kT0 + 1, 0, 2.0f);
    PostEvent(static_cast<double>(kT0 + 1), 0, 3, u"Late", nullptr, nullptr, 1, nullptr, 0);
    PumpMemory();
    // The registered word is a local variable, so it is withdrawn before the test ends; otherwise
    // later flag calls would write to a dead stack frame.
    RegisterFlagWord(nullptr);
    EXPECT_EQ(ring->GetNewestBlock(), newest);
    EXPECT_EQ(ring->GetWritePosition(), end) << "nothing stored after the flag";
    EXPECT_TRUE(memory->GetWriteRing(1)->IsEmpty());
    // Dropping a record must still remove its event from the queue; an empty queue gives null.
    EXPECT_EQ(memory->GetEventQueue()->Get(), nullptr) << "every event was taken";
}

}  // namespace
}  // namespace fstest
