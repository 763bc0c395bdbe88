/*
 * Sets up a storage memory in a test folder, feeds it events and decodes the files it records.
 * Create builds the CMemory with its three file systems, Configure gives it a channel layout, and
 * the Send functions queue records for it. Without threads those events wait until PumpMemory
 * dispatches them, so a test must pump before it looks at results; with startThreads the memory's
 * own thread handles them and the Await helpers poll for answers. RecogniseInternal and the Send
 * functions need a Create first. The decoding functions work on the files alone and need no memory
 * object.
 */
#include "MemoryFixture.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "RingFixture.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/TValueResult.hpp"
#include "firmware/storage/StorageFormat.hpp"
#include "firmware/storage/detail/BigEndian.hpp"

namespace fstest {

using vt::storage::detail::LoadU16;

// The 16-bit value at offset 4 of the file is the position of the first block, and from there each
// block's length leads to the next. A file under 6 bytes gives an empty list with `torn` false,
// and so does one whose first block would start at or past its end.
std::vector<std::vector<std::uint8_t>> BlocksOfFile(const std::string& path, bool* torn) {
    const std::vector<std::uint8_t> bytes = ReadFile(path);
    std::vector<std::vector<std::uint8_t>> blocks;
    if (torn != nullptr) *torn = false;
    if (bytes.size() < 6) return blocks;
    std::size_t at = LoadU16(bytes.data() + 4);
    while (at < bytes.size()) {
        const std::size_t left = bytes.size() - at;
        const std::uint16_t length = left >= 6 ? LoadU16(bytes.data() + at + 4) : 0;
        // The order of these tests matters: the marker is read only when an empty block would fit,
        // and the trailer only when the length lies within the rest of the file. Refusing lengths
        // below the empty block also keeps `at` moving forward.
        if (left < vt::storage::kEmptyBlockLength || LoadU16(bytes.data() + at) != vt::storage::kBlockMarker ||
            length < vt::storage::kEmptyBlockLength || length > vt::storage::kBlockSize || length > left ||
            LoadU16(bytes.data() + at + length - 2) != 0xFE09) {
            if (torn != nullptr) *torn = true;
            break;
        }
        blocks.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                            bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    }
    return blocks;
}

std::vector<std::string> FilesOfFamily(const std::string& folder, const std::string& family) {
    std::vector<std::string> names;
    for (const std::string& name : ListFolder(folder)) {
        // The space belongs to the comparison, so a longer family name that starts with the same
        // letters does not match.
        if (name.compare(0, family.size() + 1, family + " ") == 0) names.push_back(name);
    }
    return names;
}

std::vector<StoredRecord> RecordsOfFamily(const std::string& folder, const std::string& family) {
    std::vector<StoredRecord> records;
    for (const std::string& name : FilesOfFamily(folder, family)) {
        for (const auto& block : BlocksOfFile(folder + "/" + name)) {
            vt::storage::test::Reader reader(block.data(), block.size());
            if (!reader.located) continue;
            reader.block->GoToFirstRecord();
            vt::storage::TRecordStep step;
            while (reader.block->StepRecord(1, step) == 0) {
                // The payload is copied because `step` only points to it, and the blocks read here
                // do not outlive the loop.
                records.push_back({step.tag, step.time, {step.payload, step.payload + step.payloadLength}});
            }
        }
    }
    return records;
}

MemoryTest::MemoryTest() = default;

MemoryTest::~MemoryTest() { Destroy(); }

void MemoryTest::Create() {
    vt::storage::CMemory::TMediaOptions options;
    options.startFileSystemThreads = startThreads;
    // Each injected medium is passed on once and its pointer cleared, so a later Create does not
    // hand the same object to a second file system.
    options.media[0] = internalMedia;
    internalMedia = nullptr;
    options.media[1] = sdMedia;
    sdMedia = nullptr;
    memory = new vt::storage::CMemory(&format, 0, options);
    for (std::uint32_t i = 0; i < 3; ++i) {
        auto* fs = memory->GetFileSystem(i);
        fs->StoreItsIExtMediumCtrl(&controller);
        if (!startThreads) Pump(fs);
    }
    if (startThreads) {
        memory->Init(true);
    } else {
        memory->Init(false);
        memory->RtReactive::StartBehaviour();
        memory->StartStorage();
        PumpMemory();
    }
}

// A second call finds `memory` null and returns, which lets the destructor run after a test has
// already called it. The configuration image goes too, so the next Configure starts from a new
// one.
void MemoryTest::Destroy() {
    if (memory == nullptr) return;
    if (!startThreads) {
        for (std::uint32_t i = 0; i < 3; ++i) {
            auto* fs = memory->GetFileSystem(i);
            for (std::uint16_t id = 1; id <= CFileSystem::kFinishDelay; ++id)
                fs->RtThread::CancelTimeout(id, static_cast<RtReactive*>(fs));
        }
    }
    delete memory;
    memory = nullptr;
    delete setup;
    setup = nullptr;
}

void MemoryTest::RecogniseInternal() {
    CFileSystem* fs = memory->GetFileSystem(0);
    ASSERT_TRUE(fs->CheckInserted());
    ASSERT_TRUE(fs->UpdateSpace());
    ASSERT_TRUE(fs->RecogniseContent());
    if (!startThreads) Pump(fs);
    // On its thread the file system's chart takes the ready state a little later.
    for (int i = 0; startThreads && !fs->IsMediumReady() && i < 10000; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The wait above ends after 10,000 passes of a millisecond, so a medium that stays unready is
    // reported here. ASSERT leaves only this function; the calling test goes on.
    ASSERT_TRUE(fs->IsMediumReady());
}

void MemoryTest::PumpMemory() {
    while (RtEvent* event = memory->GetEventQueue()->Get()) memory->Dispatch(event);
}

void MemoryTest::SendToMemory(RtEvent* event) {
    // An event the memory does not accept is deleted here, so a caller gives it up in either case.
    if (!static_cast<RtReactive*>(static_cast<IMemory*>(memory))->GenerateDefaultEvent(event)) delete event;
}

void MemoryTest::LinkSearches() {
    view.LinkMemory(memory);
    engine.SetMemory(static_cast<RtReactive*>(static_cast<IMemory*>(memory)));
}

namespace {

// `count` is the number received before the request: with 5, the wait ends when the sixth arrives.
// It has no time limit.
void AwaitAnswer(const RecordingReceiver& receiver, std::size_t count) {
    while (receiver.ReceivedCount() <= count) std::this_thread::yield();
}

// The answer to a value request that the view received after index `from`
// (the view also gets the newly stored values of its group).
const RtEvent* AwaitValueAnswer(const RecordingReceiver& view, std::size_t from) {
    for (std::size_t i = from;; ++i) {
        AwaitAnswer(view, i);
        const RtEvent* e = view.Received(i);
        if (e->IsTypeOf(evAddScrollValues::kId) || e->IsTypeOf(evNoSearchResults::kId) ||
            e->IsTypeOf(evNoSearchResults_configIDchanged::kId))
            return e;
    }
}

}  // namespace

void MemoryTest::SearchUntil(const std::atomic<bool>& done) {
    auto buffer = std::make_unique<TSampleBuffer>();
    while (!done) {
        // Counted before sending, because the answer may arrive on the memory's thread at once.
        std::size_t before = view.ReceivedCount();
        SendToMemory(new evGetData(0, 800, buffer.get()));
        if (AwaitValueAnswer(view, before)->IsTypeOf(evAddScrollValues::kId)) {
            EXPECT_LE(buffer->filled, 800u);
            for (std::uint32_t i = 1; i < buffer->filled; ++i)
                ASSERT_LT(buffer->records[i].time, buffer->records[i - 1].time) << "newest first";
        }
        before = engine.ReceivedCount();
        engine.SearchEvents(0, 0, 0);
        AwaitAnswer(engine, before);
        before = engine.ReceivedCount();
        engine.NextEvent();
        AwaitAnswer(engine, before);
        before = engine.ReceivedCount();
        engine.SearchAnalysis(0, 0, 0, true);
        AwaitAnswer(engine, before);
        engine.EndEvents();
        engine.EndAnalysis();
    }
}

void MemoryTest::SendGroup(std::uint64_t time, std::uint16_t group, float value, std::uint8_t status) {
    TGroupRecord record{};
    // The second value is one above the first, so 2.5 is sent as 2.5 and 3.5, which lets a test
    // tell the two apart after decoding.
    for (auto& entry : record.entries) entry = {value, value + 1.0f, status};
    SendToMemory(new evAddData(time, status, group, record));
}

void MemoryTest::SendFastGroup(std::uint64_t time, std::uint16_t group, float first) {
    vt::storage::TSampleBlock samples;
    samples.count = 10;
    for (int s = 0; s < 10; ++s) {
        for (auto& triple : samples.sample[s]) triple = {first + static_cast<float>(s), 0.0f, 0};
    }
    std::uint32_t words[sizeof samples / 4];
    std::memcpy(words, &samples, sizeof words);
    SendToMemory(new evAddDataHS(time, 0, group, words));
}

// Group 0 stores analog channel 0 (mode 0) in slot 0, group 3 channel 1 and
// group 4 channel 2; fast group 1 stores channel 3 in mode 6.
void MemoryTest::Configure() {
    // An existing image is kept, so fields a test has set before stay in force and only those
    // below are overwritten.
    if (setup == nullptr) setup = new vt::storage::TStorageConfigImage();
    setup->group[0].slotChannel[0] = 0;
    setup->group[3].slotChannel[0] = 1;
    setup->group[4].slotChannel[0] = 2;
    setup->group[1].slotChannel[0] = 3;
    setup->analog[3].storageMode = 6;
    memory->SetConfiguration(*setup);
}

}  // namespace fstest
