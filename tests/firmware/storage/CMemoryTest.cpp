// The memory's recording path: entry selection per channel class, events in
// both rings, and the hand-over of complete blocks to the internal medium.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "FileSystemFixture.hpp"
#include "MemoryFixture.hpp"
#include "RingFixture.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/storage/CMemory.hpp"
#include "firmware/storage/StorageFormat.hpp"
#include "firmware/storage/TStorageConfigImage.hpp"
#include "firmware/storage/detail/BigEndian.hpp"
#include "support/FakeLog.hpp"

namespace {

using vt::storage::CDataBlock;
using vt::storage::CMemory;
using vt::storage::TGroupRecordValues;
using vt::storage::TRecordStep;
using vt::storage::TSampleBlock;
using vt::storage::TStorageConfigImage;
using vt::storage::test::Reader;

constexpr std::uint64_t kT0 = 3'900'000'000ULL;

// The payloads of the records of the ring's newest block, oldest first.
std::vector<std::vector<std::uint8_t>> NewestRecords(const CDataBlock& ring,
                                                     std::vector<std::uint8_t>* tags = nullptr) {
    Reader reader(ring.GetNewestBlock());
    std::vector<std::vector<std::uint8_t>> records;
    // A newest block that cannot be located gives an empty list, the same result as a block
    // without records. An expectation that the list is empty therefore does not tell the two
    // apart.
    if (!reader.located) return records;
    reader.block->GoToFirstRecord();
    TRecordStep step;
    // StepRecord returns 0 as long as there was another record to step to. Payloads are copied out
    // of the ring, so the result stays usable after later recording changes the block.
    while (reader.block->StepRecord(1, step) == 0) {
        records.emplace_back(step.payload, step.payload + step.payloadLength);
        // Tags are appended without clearing, so a caller passes an empty vector if tag i is to
        // belong to record i.
        if (tags != nullptr) tags->push_back(step.tag);
    }
    return records;
}

// Group 0 stores the value of analog channel 0 in slot 0.
void StoreChannelZero(vt::storage::CMemory& memory) {
    // The image goes straight into the configuration block. That skips SetConfiguration, which
    // compares against the families' snapshot and may advance the configuration number.
    auto image = std::make_unique<TStorageConfigImage>();
    image->group[0].slotChannel[0] = 0;
    memory.GetConfigBlock()->SetImage(image.get());
}

// Members are built in declaration order, so image and memory both exist when Init runs in the
// constructor body. The memory gets no persistent block, so each test begins as a first start.
struct MemoryUnderTest {
    MemoryUnderTest() : image(std::make_unique<TStorageConfigImage>()) { memory.Init(); }
    // Tests edit the image first and call this afterwards, before they record anything that
    // depends on the edit.
    void Apply() { memory.GetConfigBlock()->SetImage(image.get()); }
    std::unique_ptr<TStorageConfigImage> image;
    CMemory memory{nullptr};
};

TEST(MemoryRecording, FirstStartFormatsEveryRingWithNumberZero) {
    MemoryUnderTest m;
    EXPECT_EQ(m.memory.GetConfigNumber(), 0u);
    for (std::uint32_t f = 0; f < CMemory::kFamilies; ++f) {
        const CDataBlock* ring = m.memory.GetWriteRing(f);
        ASSERT_NE(ring, nullptr);
        // Oldest equal to newest means that the ring holds just its open block, so nothing waits
        // to be handed over.
        EXPECT_EQ(ring->GetOldestBlock(), ring->GetNewestBlock());
        EXPECT_FALSE(m.memory.IsBlockReady(f));
    }
    // Index 6 lies past the last family and yields null instead of a ring.
    EXPECT_EQ(m.memory.GetWriteRing(6), nullptr);
}

// One slot configured per case; slot 3 stays empty throughout.
struct EntryCase {
    const char* name;
    // The number selects the channel class: 0 to 39 is analog, 40 to 53 digital, and from 54 on
    // math. The test subtracts 40 or 54 to get the index within the class.
    std::uint16_t channel;
    std::uint32_t setting;  // storage mode, digital function or math kind
    float value;
    bool fast;
    std::vector<std::uint8_t> expected;  // the record's payload (a fast record's extra byte first)
};

TEST(MemoryRecording, EntrySelectionPerChannelClass) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Payload bytes are big-endian. In the first row 7 is the status, 3F 80 00 00 is 1.0f, the
    // slot's first value, and 40 00 00 00 is 2.0f, its second. A digital bit is set above 0.5:
    // exactly 0.5 gives 0, 0.50001 gives 1, and NaN gives 0. In the last row the leading 0 is the
    // fast record's extra byte, and ten samples of 1.0 set bits 0 to 9, which makes 0x03FF.
    const std::vector<EntryCase> cases = {
        {"analog mode 4: minimum and maximum", 0, 4, 1.0f, false, {7, 0x3F, 0x80, 0, 0, 0x40, 0, 0, 0}},
        {"analog mode 0: value", 5, 0, 1.0f, false, {7, 0x3F, 0x80, 0, 0}},
        {"analog mode 6: value", 5, 6, 1.0f, false, {7, 0x3F, 0x80, 0, 0}},
        {"analog mode 5: nothing", 5, 5, 1.0f, false, {}},
        {"digital control input 0.5: bit 0", 40, 1, 0.5f, false, {0}},
        {"digital on/off 0.50001: bit 1", 41, 2, 0.50001f, false, {1}},
        {"digital NaN: bit 0", 42, 5, nan, false, {0}},
        {"digital pulse counter: nothing", 43, 3, 1.0f, false, {}},
        {"math kind 2 (instantaneous): value", 54, 2, 1.0f, false, {7, 0x3F, 0x80, 0, 0}},
        {"math kind 5 (min/max): min/max", 55, 5, 1.0f, false, {7, 0x3F, 0x80, 0, 0, 0x40, 0, 0, 0}},
        {"math kind 6: bit", 56, 6, 0.75f, false, {1}},
        {"math kind 7: nothing", 57, 7, 1.0f, false, {}},
        {"fast analog mode 5: nothing", 0, 5, 1.0f, true, {}},
        {"fast digital on/off: bit mask", 40, 2, 1.0f, true, {0, 0x03, 0xFF}},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh memory per case keeps the previous case's record out of the newest block, so the
        // count of one below holds.
        MemoryUnderTest m;
        auto& img = *m.image;
        img.group[2].slotChannel[0] = c.channel;
        if (c.channel < 40)
            img.analog[c.channel].storageMode = c.setting;
        else if (c.channel < 54)
            img.digital[c.channel - 40].function = c.setting;
        else
            img.math[c.channel - 54].mathKind = static_cast<std::uint8_t>(c.setting);
        m.Apply();
        std::vector<std::uint8_t> tags;
        if (c.fast) {
            TSampleBlock samples;
            samples.count = 10;
            // All samples carry the same value in slot 0, so the expected mask has a bit for each
            // of the ten counted samples.
            for (auto& sample : samples.sample) sample[0] = {c.value, 0.0f, 7};
            m.memory.AddDataHS(kT0, 0, 2, samples);
        } else {
            TGroupRecordValues values;
            values.slot[0] = {c.value, 2.0f, 7};
            // Slot 3 has values but no channel configured. If it were stored, bytes of 9.0f would
            // follow the expected payload and the comparison would fail.
            values.slot[3] = {9.0f, 9.0f, 9};
            m.memory.AddData(kT0, 0, 2, values);
        }
        const auto records = NewestRecords(*m.memory.GetWriteRing(0), &tags);
        if (c.expected.empty()) {  // a record without entries is not stored
            EXPECT_TRUE(records.empty());
            continue;
        }
        ASSERT_EQ(records.size(), 1u);
        // The tag is a base plus the group index, with base 64 for normal and 96 for fast records.
        // Group 2 therefore gives 66 or 98.
        EXPECT_EQ(tags[0], c.fast ? 96 + 2 : 64 + 2);
        EXPECT_EQ(records[0], c.expected);
    }
}

TEST(MemoryRecording, FastAnalogModeSixStoresTenValues) {
    MemoryUnderTest m;
    m.image->group[1].slotChannel[4] = 3;
    m.image->analog[3].storageMode = 6;
    m.Apply();
    TSampleBlock samples;
    samples.count = 10;
    // The second index is the slot, not the channel: channel 3 sits in slot 4 of group 1, so its
    // samples go to index 4.
    for (int s = 0; s < 10; ++s) samples.sample[s][4] = {static_cast<float>(s), 0.0f, 1};
    m.memory.AddDataHS(kT0, 0, 1, samples);
    const auto records = NewestRecords(*m.memory.GetWriteRing(0));
    ASSERT_EQ(records.size(), 1u);
    // An entry is one status byte and a four-byte float, so ten of them plus the extra byte make
    // 51 bytes.
    EXPECT_EQ(records[0].size(), 1u + 10u * 5u);  // extra byte, then ten status-value entries
}

TEST(MemoryRecording, EventGoesIntoDataAndEventRingOnly) {
    MemoryUnderTest m;
    TEventEntry entry{};
    entry.time = kT0;
    entry.eventClass = 3;
    const char16_t text[] = u"Limit 1 on";
    // std::end of the array lies behind the terminating zero, so 11 units are copied for the 10
    // visible characters and the text stays terminated.
    std::copy(std::begin(text), std::end(text), entry.text);
    m.memory.AddEvent(entry);
    std::vector<std::uint8_t> dataTags, eventTags;
    EXPECT_EQ(NewestRecords(*m.memory.GetWriteRing(0), &dataTags).size(), 1u);
    EXPECT_EQ(NewestRecords(*m.memory.GetWriteRing(1), &eventTags).size(), 1u);
    EXPECT_EQ(dataTags, std::vector<std::uint8_t>{vt::storage::kTagEvent});
    EXPECT_EQ(eventTags, std::vector<std::uint8_t>{vt::storage::kTagEvent});
    for (std::uint32_t f = 2; f < CMemory::kFamilies; ++f) {
        EXPECT_TRUE(NewestRecords(*m.memory.GetWriteRing(f)).empty());
    }
}

TEST(MemoryRecording, AnalysisGoesIntoDataAndItsOwnRingOnlyWhenAChannelQualifies) {
    MemoryUnderTest m;
    std::vector<std::uint8_t> result(CMemory::kAnalysisResultSize, 0);
    result[2] = 0x03;  // texts announced: not stored
    result[45] = 0;
    // The block address is kept to show that a refused analysis does not even start a new block in
    // its ring.
    const auto* empty = m.memory.GetWriteRing(3)->GetNewestBlock();
    m.memory.AddAnalysis(kT0, 1, result.data());
    EXPECT_TRUE(NewestRecords(*m.memory.GetWriteRing(0)).empty()) << "no channel qualifies";
    EXPECT_TRUE(NewestRecords(*m.memory.GetWriteRing(3)).empty());
    EXPECT_EQ(m.memory.GetWriteRing(3)->GetNewestBlock(), empty);

    // These two settings are what make analog channel 2 and digital channel 41 qualify. No group
    // slot is assigned anywhere in this test, so analysis records do not depend on the groups.
    m.image->analog[2].signalRange = 1;
    m.image->digital[1].function = 4;  // operating time
    m.Apply();
    const float minimum = -1.5f;
    // The analog entries start at offset 48 and take 80 bytes each, and the minimum lies 4 bytes
    // into an entry. For channel 2 that is 48 + 160 + 4 = 212. Copying with memcpy avoids writing
    // a float through a byte pointer.
    std::memcpy(result.data() + 48 + 80 * 2 + 4, &minimum, 4);
    const double hours = 3600.0;
    // Forty analog entries end at 48 + 40 * 80 = 3248, where the 32-byte digital entries begin.
    // Index 1, which is channel 41, has this double at 3248 + 32 + 8 = 3288.
    std::memcpy(result.data() + 3248 + 32 * 1 + 8, &hours, 8);
    m.memory.AddAnalysis(kT0, 1, result.data());
    // The call must leave no trace: the data ring is checked below for exactly one record, the one
    // with tag 17, which is 16 plus analysis index 1. Analysis index 1 lands in ring 3 because the
    // analysis rings follow those for data and events.
    m.memory.AddAnalysis(kT0, 4, result.data());  // no such analysis
    std::vector<std::uint8_t> dataTags, ringTags;
    EXPECT_EQ(NewestRecords(*m.memory.GetWriteRing(0), &dataTags).size(), 1u);
    const auto own = NewestRecords(*m.memory.GetWriteRing(3), &ringTags);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(dataTags, std::vector<std::uint8_t>{17});
    EXPECT_EQ(ringTags, std::vector<std::uint8_t>{17});
    EXPECT_TRUE(NewestRecords(*m.memory.GetWriteRing(2)).empty());

    Reader reader(m.memory.GetWriteRing(3)->GetNewestBlock());
    ASSERT_TRUE(reader.located);
    reader.block->GoToFirstRecord();
    std::uint64_t time = 0;
    std::uint8_t tag = 0;
    ASSERT_EQ(reader.block->SelectRecord(1, time, tag), 0);
    vt::storage::TAnalysisHead head;
    ASSERT_EQ(reader.block->ReadAnalysisHead(head), 0);
    // The source had both of these bits set. They are cleared in the stored head because the texts
    // they announce are not part of the record.
    EXPECT_EQ(head.flags & 0x03, 0);
    vt::storage::TAnalogAnalysis analog;
    // The first analog entry read back is channel 2, so channels that do not qualify take no space
    // in the record. The digital entry is read after it, and the values compare exactly because
    // -1.5 and 3600 have exact binary forms.
    ASSERT_TRUE(reader.block->ReadAnalogAnalysis(false, analog));
    EXPECT_EQ(analog.channel, 2);
    EXPECT_EQ(analog.minimum, minimum);
    vt::storage::TDigitalAnalysis digital;
    ASSERT_TRUE(reader.block->ReadDigitalAnalysis(digital));
    EXPECT_EQ(digital.channel, 41);
    EXPECT_EQ(digital.value1, hours);
}

TEST(MemoryRecording, ForceNewBlocksStartsANewBlockPerRing) {
    MemoryUnderTest m;
    m.image->group[0].slotChannel[0] = 0;
    m.Apply();
    m.memory.AddData(kT0, 0, 0, {});
    const std::uint8_t* before = m.memory.GetWriteRing(0)->GetNewestBlock();
    // This call just marks the rings. The new block is started by the next record that goes into a
    // ring, and that also clears the mark. The data ring gets such a record here, while the event
    // ring gets none and keeps its mark.
    m.memory.ForceNewBlocks();
    m.memory.AddData(kT0 + 1, 0, 0, {});
    EXPECT_NE(m.memory.GetWriteRing(0)->GetNewestBlock(), before);
    EXPECT_FALSE(m.memory.GetWriteRing(0)->GetForceNewBlock());
    EXPECT_TRUE(m.memory.GetWriteRing(1)->GetForceNewBlock());  // no record there yet
}

TEST(MemoryRecording, FlashAreasAndReadsPastTheEnd) {
    MemoryUnderTest m;
    std::int32_t index = 1, out = -1;
    std::uint32_t size = 0;
    EXPECT_TRUE(m.memory.GetFlashArea(&index, &out, &size));
    EXPECT_EQ(out, 1);
    EXPECT_EQ(size, 2'097'152u);
    // Area 0 is accepted and reports size 0. This differs from an index out of range such as 4 or
    // -1, for which the call itself fails.
    index = 0;
    EXPECT_TRUE(m.memory.GetFlashArea(&index, &out, &size));
    EXPECT_EQ(size, 0u);
    for (std::int32_t bad : {4, -1}) {
        index = bad;
        EXPECT_FALSE(m.memory.GetFlashArea(&index, &out, &size));
    }
    std::uint8_t buffer[16];
    // The fill pattern makes a partial read visible: a refused read must leave the buffer as it
    // was.
    std::fill(std::begin(buffer), std::end(buffer), 0x5A);
    // 2'097'140 + 16 is 2'097'156, four bytes past the end of the area. In the next call
    // 0xFFFFFFF8 + 16 becomes 8 in 32 bits, so a check of that sum against the size would accept
    // it.
    EXPECT_FALSE(m.memory.ReadFlash(buffer, 2'097'140, 16));
    EXPECT_FALSE(m.memory.ReadFlash(buffer, 0xFFFFFFF8u, 16)) << "a range that wraps in 32 bits";
    EXPECT_EQ(buffer[0], 0x5A) << "nothing read";
    // This range ends exactly at 2'097'152, so the last 16 bytes of the area can still be read.
    EXPECT_TRUE(m.memory.ReadFlash(buffer, 2'097'136, 16));
}

TEST(MemoryRecording, MatchRecordTagTable) {
    struct Row {
        std::uint8_t record, wanted;
        bool match;
    };
    // A wanted normal tag also accepts the fast record of the same group, whose tag is 32 higher:
    // 96 matches 64, and 105 matches 73. The reverse does not hold, as 64 does not match 96. A
    // different group or analysis index does not match either.
    const Row rows[] = {{64, 64, true}, {96, 64, true},  {97, 64, false}, {65, 64, false},
                        {73, 73, true}, {105, 73, true}, {96, 96, true},  {64, 96, false},
                        {9, 9, true},   {12, 9, false},  {16, 16, true},  {17, 16, false}};
    for (const Row& r : rows) {
        EXPECT_EQ(CMemory::MatchRecordTag(r.record, r.wanted), r.match) << int(r.record) << " " << int(r.wanted);
    }
}

TEST(MemoryRecording, MatchEventKindTable) {
    // Kinds 1 to 5 stand for the type of the same number, kinds 6 to 8 for types 7 to 9, and kind
    // 9 for type 6.
    const int typeOfKind[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 6};
    for (std::uint16_t kind = 0; kind <= 12; ++kind) {
        for (std::uint8_t type = 0; type <= 10; ++type) {
            // Kind 0 and kinds from 10 on accept any type. Both tests come before the table
            // lookup, so kinds 10 to 12 do not read past its ten entries.
            const bool expected = kind == 0 || kind >= 10 || typeOfKind[kind] == type;
            EXPECT_EQ(CMemory::MatchEventKind(kind, type), expected) << kind << " " << int(type);
        }
    }
}

}  // namespace

namespace fstest {

// Connects a recorder to a file system whose medium is ready, so that tests can follow blocks from
// the ring into the files. Ready must run first. After that, tests take the medium away, force
// blocks and count what still waits in the data ring.
class MemoryHandOverTest : public FileSystemTest {
protected:
    // A memory on a heap block whose families sit on the ready internal medium.
    void Ready(FakeMedia* injected = nullptr) {
        internal = MakeInternalReady(nullptr, injected);
        for (std::uint32_t f = 0; f < vt::storage::CMemory::kFamilies; ++f) {
            CFileType* family = f == 0   ? internal->GetDataFile()
                                : f == 1 ? internal->GetEventFile()
                                         : internal->GetAnalysisFile(f - 2);
            // Each family starts with a placeholder snapshot under number 0, the number a fresh
            // memory also begins with. A later SetConfiguration therefore finds a stored snapshot
            // to compare with, and it differs from the test's image.
            family->SetActualConfig(0, MakeSnapshot(0).data(), 200);
        }
        recorder.Init();
        recorder.SetInternalFileSystem(internal);
        // With slot 0 configured, even AddData with default values yields a record. Without it the
        // record would have no entries and would not be stored.
        StoreChannelZero(recorder);
    }
    void Record(int n) {
        // The counter runs on across calls, so record times keep rising within a test.
        for (int i = 0; i < n; ++i) recorder.AddData(kT0 + static_cast<std::uint64_t>(next++), 0, 0, {});
    }
    // Counts the complete blocks that wait in the data ring. The walk ends at the newest block,
    // which is still open and not counted.
    std::size_t KeptBlocks() const {
        std::size_t count = 0;
        const vt::storage::CDataBlock* ring = recorder.GetWriteRing(0);
        // Each forced block adds one complete block to the waiting span.
        for (const auto* b = ring->GetOldestBlock(); b != ring->GetNewestBlock(); ++count) {
            // A block's used length leads to the next one. This holds while blocks lie back to
            // back between oldest and newest, as they do with the few short blocks of these tests.
            b += vt::storage::detail::LoadU16(b + vt::storage::kOffUsedLength);
        }
        return count;
    }
    vt::storage::CMemory recorder{nullptr};
    CFileSystem* internal = nullptr;
    int next = 0;
};

TEST_F(MemoryHandOverTest, OneBlockPerRecordAndAllAtTheFlush) {
    Ready();
    for (int i = 0; i < 3; ++i) {
        // Forcing before the first record leaves no complete block behind, because the open one is
        // still empty. The second and third rounds each complete one, so two blocks wait after
        // three records.
        recorder.SetInternalFileSystem(nullptr);  // the medium is away: blocks wait
        recorder.ForceNewBlocks();
        Record(1);
    }
    EXPECT_EQ(KeptBlocks(), 2u);
    recorder.SetInternalFileSystem(internal);
    Record(1);
    EXPECT_EQ(KeptBlocks(), 1u);  // one block per record
    // The forced record completes another block and the hand-over takes one away, so the count
    // stays at 1 instead of rising to 2.
    recorder.ForceNewBlocks();
    Record(1);
    EXPECT_EQ(KeptBlocks(), 1u);
    recorder.FlushDataBlock();
    EXPECT_EQ(KeptBlocks(), 0u);
    EXPECT_FALSE(recorder.IsBlockReady(0));
}

TEST_F(MemoryHandOverTest, ABlockThatWasNotWrittenStaysUntilTheFamilyTakesIt) {
    FakeMedia* media = new FakeMedia(0);
    Ready(media);
    Record(1);
    // The test keeps the pointer to switch failures on and off. The switch is set before the first
    // block is complete, so the very first hand-over already fails.
    media->openFails = true;
    recorder.ForceNewBlocks();
    Record(1);
    EXPECT_EQ(KeptBlocks(), 1u);
    // The flush also closes the open block. Since the older one cannot be written, both now wait
    // and the count goes from 1 to 2.
    recorder.FlushDataBlock();  // the flush stops at the block that is not written
    EXPECT_EQ(KeptBlocks(), 2u);
    media->openFails = false;
    recorder.FlushDataBlock();
    EXPECT_EQ(KeptBlocks(), 0u);
}

}  // namespace fstest

namespace fstest {

// Adds an image that tests edit between calls of SetConfiguration. The return value tells whether
// the image counted as changed: 1 if it did, 0 if the number stays.
class MemoryConfigurationTest : public MemoryHandOverTest {
protected:
    MemoryConfigurationTest() : image(std::make_unique<vt::storage::TStorageConfigImage>()) {
        image->group[0].slotChannel[0] = 0;
    }
    // Tests take the last name as the newest file and compare numbers in list order, so the names
    // must sort in the order in which the files were created.
    std::vector<std::string> DataFiles() const { return FilesOfFamily(Root(0) + "rec_data", "rec_data"); }
    std::unique_ptr<vt::storage::TStorageConfigImage> image;
};

TEST_F(MemoryConfigurationTest, SameImageKeepsTheNumberAndAChangedOneHandsOverAndAdvances) {
    Ready();
    EXPECT_EQ(recorder.SetConfiguration(*image), 1u);  // differs from the families' placeholder snapshot
    const std::uint16_t first = recorder.GetConfigNumber();
    Record(3);
    const auto before = recorder.GetWriteRing(0)->GetNewestBlock();
    EXPECT_EQ(recorder.SetConfiguration(*image), 0u);
    EXPECT_EQ(recorder.GetConfigNumber(), first);
    EXPECT_EQ(recorder.GetWriteRing(0)->GetNewestBlock(), before) << "nothing flushed";

    const std::size_t filesBefore = DataFiles().size();
    const std::size_t eventFilesBefore = FilesOfFamily(Root(0) + "rec_data", "rec_events").size();
    // One changed setting is enough to count as a new configuration. The change closes the open
    // block and hands it over under the old number, and the block opened next carries the new one.
    image->analog[0].storageMode = 4;
    EXPECT_EQ(recorder.SetConfiguration(*image), 1u);
    EXPECT_EQ(recorder.GetConfigNumber(), first + 1);
    EXPECT_EQ(KeptBlocks(), 0u);
    EXPECT_EQ(DataFiles().size(), filesBefore + 1) << "a new data file for the new number";
    EXPECT_EQ(FilesOfFamily(Root(0) + "rec_data", "rec_events").size(), eventFilesBefore) << "the event file continues";
    const std::uint8_t* open = recorder.GetWriteRing(0)->GetNewestBlock();
    EXPECT_EQ(vt::storage::detail::LoadU16(open + vt::storage::kOffConfigNumber), first + 1);
}

TEST_F(MemoryConfigurationTest, NumberWrapsAfter9999) {
    Ready();
    recorder.SetConfiguration(*image);
    // Setting the number directly reaches the wrap without thousands of changes.
    recorder.GetConfigBlock()->SetNumber(9999);
    Record(2);
    recorder.SetInternalFileSystem(nullptr);
    image->analog[0].storageMode = 2;
    // No family to compare with: the image counts as unchanged.
    EXPECT_EQ(recorder.SetConfiguration(*image), 0u);
    recorder.SetInternalFileSystem(internal);
    // With the family attached again there is a snapshot to compare with, so this edit counts as a
    // change and moves the number on from 9999.
    image->analog[0].storageMode = 3;
    EXPECT_EQ(recorder.SetConfiguration(*image), 1u);
    EXPECT_EQ(recorder.GetConfigNumber(), 0u) << "9999 is followed by 0";
    EXPECT_EQ(KeptBlocks(), 0u);
}

TEST_F(MemoryConfigurationTest, AMediumThatIsNotReadyKeepsTheClosedBlocksAndTheNumberStillAdvances) {
    Ready();
    recorder.SetConfiguration(*image);
    const std::uint16_t first = recorder.GetConfigNumber();
    Record(2);
    recorder.ForceNewBlocks();
    Record(1);  // the first block is filed
    ASSERT_EQ(DataFiles().size(), 1u);
    const std::size_t filesBefore = DataFiles().size();
    const std::vector<std::uint8_t> fileBefore = ReadFile(Root(0) + "rec_data/" + DataFiles().back());
    // The file system stays attached and just its medium is gone. SetConfiguration can therefore
    // still compare with the family's snapshot, unlike after SetInternalFileSystem(nullptr), where
    // a change goes unnoticed.
    Send(internal, new evMediaNotReady());
    ASSERT_FALSE(internal->IsMediumReady());
    recorder.ForceNewBlocks();
    Record(1);

    image->analog[0].storageMode = 4;
    EXPECT_EQ(recorder.SetConfiguration(*image), 1u) << "the family still holds the stored snapshot";
    EXPECT_EQ(recorder.GetConfigNumber(), first + 1);
    EXPECT_EQ(KeptBlocks(), 2u) << "the block that waited and the one the change closed stay in the ring";
    EXPECT_EQ(DataFiles().size(), filesBefore);
    EXPECT_EQ(ReadFile(Root(0) + "rec_data/" + DataFiles().back()), fileBefore) << "nothing written";
    const std::uint8_t* open = recorder.GetWriteRing(0)->GetNewestBlock();
    EXPECT_EQ(vt::storage::detail::LoadU16(open + vt::storage::kOffConfigNumber), first + 1);
    // The family's snapshot is still the old one at this point. Comparing with it again would
    // advance the number on each repeated call, so the setup just accepted has to count.
    EXPECT_EQ(recorder.SetConfiguration(*image), 0u) << "the same image again while the blocks wait";
    EXPECT_EQ(recorder.GetConfigNumber(), first + 1);

    // Once the medium is back the kept blocks go to the old number's file and
    // the new number's records start a new one.
    Send(internal, new evMediaReady());
    ASSERT_TRUE(internal->IsMediumReady());
    Record(1);
    recorder.FlushDataBlock();
    EXPECT_EQ(KeptBlocks(), 0u);
    const auto files = DataFiles();
    ASSERT_EQ(files.size(), filesBefore + 1);
    std::vector<std::uint16_t> numbers;
    for (const auto& name : files) {
        for (const auto& block : BlocksOfFile(Root(0) + "rec_data/" + name))
            numbers.push_back(vt::storage::detail::LoadU16(block.data() + vt::storage::kOffConfigNumber));
    }
    // In order: the block filed before the medium went away, the two that waited, and the open
    // block closed by the flush, which holds the record made after the medium came back.
    const std::vector<std::uint16_t> expected{first, first, first, static_cast<std::uint16_t>(first + 1)};
    EXPECT_EQ(numbers, expected);
    EXPECT_EQ(BlocksOfFile(Root(0) + "rec_data/" + files.back()).size(), 1u) << "the old blocks stay in the old file";
    EXPECT_EQ(recorder.SetConfiguration(*image), 0u);
}

// Two changes while the medium is away: each configuration's blocks end up
// in a file of its own snapshot, none under an earlier one.
TEST_F(MemoryConfigurationTest, EveryChangeWhileTheMediumIsAwayKeepsItsOwnSnapshot) {
    Ready();
    recorder.SetConfiguration(*image);
    const std::uint16_t first = recorder.GetConfigNumber();
    Record(2);
    recorder.ForceNewBlocks();
    Record(1);
    Send(internal, new evMediaNotReady());
    ASSERT_FALSE(internal->IsMediumReady());
    // Each round completes one block by force and has SetConfiguration close a second, both under
    // the number valid until then. The record after the change opens a block under the next
    // number, which the following round completes.
    for (std::uint8_t mode : {4, 3}) {
        recorder.ForceNewBlocks();
        Record(1);
        image->analog[0].storageMode = mode;
        ASSERT_EQ(recorder.SetConfiguration(*image), 1u) << int{mode};
        Record(1);
    }
    ASSERT_EQ(recorder.GetConfigNumber(), first + 2);
    Send(internal, new evMediaReady());
    Record(1);
    recorder.FlushDataBlock();
    EXPECT_EQ(KeptBlocks(), 0u);

    std::vector<std::uint16_t> fileNumbers;
    for (const auto& name : DataFiles()) {
        const std::vector<std::uint8_t> file = ReadFile(Root(0) + "rec_data/" + name);
        // The snapshot's number is the 16-bit value at offset 2 of the file, so at least 4 bytes
        // are needed before it is read.
        ASSERT_GE(file.size(), 4u);
        const std::uint16_t snapshot = vt::storage::detail::LoadU16(file.data() + 2);
        fileNumbers.push_back(snapshot);
        for (const auto& block : BlocksOfFile(Root(0) + "rec_data/" + name))
            EXPECT_EQ(vt::storage::detail::LoadU16(block.data() + vt::storage::kOffConfigNumber), snapshot) << name;
    }
    const std::vector<std::uint16_t> expected{first, static_cast<std::uint16_t>(first + 1),
                                              static_cast<std::uint16_t>(first + 2)};
    EXPECT_EQ(fileNumbers, expected);
}

TEST_F(MemoryConfigurationTest, PendingBlocksAreHandedOverAfterARestart) {
    // This buffer plays the persistent memory. It outlives both recorders, and the inner scope
    // destroys the first before the second starts on the same bytes. All zero makes the first one
    // a first start.
    std::vector<std::uint8_t> var(vt::storage::CMemory::kVarSize, 0);
    internal = MakeInternalReady();
    {
        vt::storage::CMemory before(var.data());
        before.Init();
        before.SetInternalFileSystem(internal);
        before.SetConfiguration(*image);
        for (int i = 0; i < 2; ++i) {
            before.ForceNewBlocks();
            before.AddData(kT0 + static_cast<std::uint64_t>(i), 0, 0, {});
        }
        before.SetInternalFileSystem(nullptr);  // four blocks complete while the medium is away
        for (int i = 2; i < 6; ++i) {
            before.ForceNewBlocks();
            before.AddData(kT0 + static_cast<std::uint64_t>(i), 0, 0, {});
        }
    }
    vt::storage::CMemory after(var.data());
    after.Init();
    // Init alone shows no waiting blocks. They come back into the span between oldest and newest
    // with ResumePendingBlocks, which is called once the file system is set.
    EXPECT_EQ(after.GetWriteRing(0)->GetOldestBlock(), after.GetWriteRing(0)->GetNewestBlock());
    after.SetInternalFileSystem(internal);
    after.ResumePendingBlocks();
    const auto* ring = after.GetWriteRing(0);
    auto kept = [&] {
        std::size_t count = 0;
        for (const auto* b = ring->GetOldestBlock(); b != ring->GetNewestBlock(); ++count) {
            b += vt::storage::detail::LoadU16(b + vt::storage::kOffUsedLength);
        }
        return count;
    };
    EXPECT_EQ(kept(), 4u);
    // The record goes into the open block without completing it, while one waiting block is handed
    // over, so 4 becomes 3.
    after.AddData(kT0 + 10, 0, 0, {});
    EXPECT_EQ(kept(), 3u);
    after.FlushDataBlock();
    EXPECT_EQ(kept(), 0u);
    after.ResumePendingBlocks();
    EXPECT_EQ(kept(), 0u) << "nothing is handed over twice";
}

// A restart on a memory whose kept snapshots are lost: a waiting block of a
// setup whose snapshot is nowhere else either (no file starts with it) is
// left out and named in the error log, never filed under another setup's
// snapshot; one whose snapshot the medium holds goes into that file. (Without
// the running setup's snapshot the restart cannot tell its setup unchanged:
// it starts the next number.)
TEST_F(MemoryConfigurationTest, AWaitingBlockWhoseSnapshotIsGoneIsLeftOutAndNamed) {
    std::vector<std::uint8_t> var(vt::storage::CMemory::kVarSize, 0);
    internal = MakeInternalReady();
    std::uint16_t first = 0;
    {
        vt::storage::CMemory before(var.data());
        before.Init();
        before.SetInternalFileSystem(internal);
        before.SetConfiguration(*image);
        first = before.GetConfigNumber();
        for (int i = 0; i < 2; ++i) {
            before.ForceNewBlocks();
            before.AddData(kT0 + static_cast<std::uint64_t>(i), 0, 0, {});
        }
        before.SetInternalFileSystem(nullptr);  // the medium is away: blocks wait
        // The recorder is detached while it records, so its blocks wait. It is attached with the
        // medium not ready just for SetConfiguration, which needs the family for its comparison.
        // Nothing is recorded between evMediaReady and the next detach, so no block slips out
        // there.
        for (std::uint32_t mode : {4u, 3u}) {
            before.ForceNewBlocks();
            before.AddData(kT0 + 10 + mode, 0, 0, {});
            image->analog[0].storageMode = mode;
            before.SetInternalFileSystem(internal);
            Send(internal, new evMediaNotReady());
            before.SetConfiguration(*image);
            Send(internal, new evMediaReady());
            before.SetInternalFileSystem(nullptr);
        }
        before.ForceNewBlocks();
        before.AddData(kT0 + 20, 0, 0, {});
    }
    ASSERT_EQ(DataFiles().size(), 1u);
    // Registers itself for its lifetime and unregisters even if an assertion leaves the test
    // early. It is declared before the second recorder and so is destroyed after it, which keeps
    // the log available as long as that recorder exists.
    struct RegisteredLog : FakeLog {
        RegisteredLog() { RegisterErrorLog(this); }
        ~RegisteredLog() override { RegisterErrorLog(nullptr); }
    } errors;
    // The kept snapshots lived in a heap block: the restart has none.
    vt::storage::CMemory after(var.data());
    after.Init();
    after.SetInternalFileSystem(internal);
    // The new setup is in place before the old blocks are resumed, so the record that follows
    // belongs to the new number while the waiting blocks keep theirs.
    after.SetConfiguration(*image);
    ASSERT_EQ(after.GetConfigNumber(), first + 3);
    after.ResumePendingBlocks();
    after.AddData(kT0 + 30, 0, 0, {});
    after.FlushDataBlock();

    std::vector<std::uint16_t> numbers;
    for (const auto& name : DataFiles()) {
        const std::vector<std::uint8_t> file = ReadFile(Root(0) + "rec_data/" + name);
        ASSERT_GE(file.size(), 4u);
        const std::uint16_t snapshot = vt::storage::detail::LoadU16(file.data() + 2);
        for (const auto& block : BlocksOfFile(Root(0) + "rec_data/" + name)) {
            numbers.push_back(vt::storage::detail::LoadU16(block.data() + vt::storage::kOffConfigNumber));
            EXPECT_EQ(numbers.back(), snapshot) << name;
        }
    }
    // The three are the block filed before the medium went away, the one completed by force in the
    // first round, and the one that the first change closed. The two later setups had one block
    // each, and each is named once in the log.
    EXPECT_EQ(std::count(numbers.begin(), numbers.end(), first), 3) << "the first setup's file takes its last block";
    for (int gone : {first + 1, first + 2}) {
        EXPECT_EQ(std::count(numbers.begin(), numbers.end(), gone), 0) << gone;
        EXPECT_EQ(errors.calls.Count("Snapshot " + std::to_string(gone) + " gone: block left out"), 1u) << gone;
    }
    EXPECT_EQ(std::count(numbers.begin(), numbers.end(), first + 3), 1);
}

TEST_F(MemoryConfigurationTest, ALostPersistentBlockContinuesTheStoredNumber) {
    Ready();
    recorder.SetConfiguration(*image);
    image->analog[0].storageMode = 4;
    recorder.SetConfiguration(*image);
    Record(2);
    const std::uint16_t stored = recorder.GetConfigNumber();
    ASSERT_GT(stored, 0u);

    vt::storage::CMemory fresh(nullptr);  // the persistent block is gone, the files stay
    fresh.Init();
    EXPECT_EQ(fresh.GetConfigNumber(), 0u);
    // The families still hold the last snapshot and its number. SetConfiguration finds the image
    // equal to it and takes over that number in place of the fresh memory's 0.
    fresh.SetInternalFileSystem(internal);
    EXPECT_EQ(fresh.SetConfiguration(*image), 0u);
    EXPECT_EQ(fresh.GetConfigNumber(), stored) << "an unchanged setup keeps the stored number";
    image->analog[0].storageMode = 2;
    // Counting goes on from the adopted number. Starting again from 0 would give new blocks a
    // number that existing files already use for another setup.
    EXPECT_EQ(fresh.SetConfiguration(*image), 1u);
    EXPECT_EQ(fresh.GetConfigNumber(), stored + 1) << "a changed one takes the next";
}

}  // namespace fstest
