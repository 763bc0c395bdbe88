/*
 * Runs the storage tests in one temporary folder and drives file systems without threads of their
 * own. The entry point installs the hand-fired timer, starts the framework, moves into the folder
 * and records its path, on which each fixture then builds its media folders. A fixture wipes those
 * folders, opens a store over its image and registers itself with the global services. File
 * systems it makes only queue events, and the chart advances when a test pumps the queue.
 */
#include "FileSystemFixture.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "firmware/core/DateTime.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/NeighbourServices.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/core/WorkingFolder.hpp"
#include "firmware/hal-pc/HalPanel.hpp"
#include "firmware/parameters/DeviceGuiTextTable.hpp"
#include "firmware/storage/detail/BigEndian.hpp"
#include "framework/RtTimeout.hpp"
#include "framework/rtframework.hpp"
#include "support/SRAMImage.hpp"
#include "tests/framework/ManualTick.hpp"

namespace fs = std::filesystem;

namespace fstest {

namespace {

// Built on first use and shared: the framework is given this instance, so firing its timer reaches
// the framework's timeouts.
fwtest::ManualTickFactory& Factory() {
    static fwtest::ManualTickFactory factory;
    return factory;
}

vt::params::DeviceGuiTextTable guiTexts;

// Empty until main sets it. Names are appended directly, so it has to end with a separator.
std::string workFolder;

}  // namespace

void ManualTick(int ticks) {
    for (int i = 0; i < ticks; ++i) Factory().GetTimer()->Fire();
}

std::uint64_t Seconds(std::uint16_t y, std::uint16_t mo, std::uint16_t d, std::uint16_t h, std::uint16_t mi,
                      std::uint16_t s) {
    return static_cast<std::uint64_t>(EncodeDateTimeSec(TDate{y, mo, d}, TTime{h, mi, s}));
}

std::vector<std::uint8_t> MakeBlock(std::uint16_t number, std::uint64_t start, std::uint64_t last, std::uint8_t flag,
                                    std::uint16_t length) {
    using namespace vt::storage::detail;
    // Bytes not stored below keep the filler. With length 100 the length is repeated at offset 96
    // and the end marker sits at 98.
    std::vector<std::uint8_t> block(length, 0x5A);
    StoreU16(block.data(), 0xFE04);
    StoreU16(block.data() + 2, number);
    StoreU16(block.data() + 4, length);
    StoreU64(block.data() + 8, start);
    StoreU64(block.data() + 16, last);
    StoreU32(block.data() + 24, 1);
    block[32] = flag;
    StoreU16(block.data() + length - 4, length);
    StoreU16(block.data() + length - 2, 0xFE09);
    return block;
}

std::vector<std::uint8_t> MakeSnapshot(std::uint16_t number, std::uint16_t length) {
    using namespace vt::storage::detail;
    std::vector<std::uint8_t> snapshot(length, 0x11);
    StoreU16(snapshot.data(), 0xFE01);
    StoreU16(snapshot.data() + 2, number);
    StoreU16(snapshot.data() + 4, length);
    StoreU16(snapshot.data() + length - 4, length);
    StoreU16(snapshot.data() + length - 2, 0xFE09);
    return snapshot;
}

// The returned bytes are assembled from the inputs, not read back, so a test can compare them with
// the files on disk.
std::vector<std::vector<std::uint8_t>> RecordDataFiles(CFileType* data, const std::vector<std::uint8_t>& snapshot,
                                                       std::uint64_t t0, int files, int blocks, std::uint16_t& number) {
    data->SetActualConfig(7, snapshot.data(), static_cast<std::uint32_t>(snapshot.size()));
    std::vector<std::vector<std::uint8_t>> contents;
    for (int f = 0; f < files; ++f) {
        contents.push_back(snapshot);
        for (int b = 0; b < blocks; ++b) {
            // Block 3 of file 2 starts at t0 + 230 and ends at t0 + 235. With more than 10 blocks
            // per file, the times run into those of the next file.
            const std::uint64_t start = t0 + 100 * static_cast<std::uint64_t>(f) + 10 * b;
            const auto block = MakeBlock(++number, start, start + 5);
            // The last argument is 1 on the first block of each file after the first, which makes
            // the family begin a new file there.
            EXPECT_EQ(data->AddDataToFile(block.data(), 100, b == 0 && f > 0 ? 1 : 0), AddResult::kWritten);
            contents.back().insert(contents.back().end(), block.begin(), block.end());
        }
    }
    return contents;
}

// A missing file gives an empty vector, the same as an empty file.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> ListFolder(const std::string& folder) {
    std::vector<std::string> names;
    // With the error code, a missing folder yields an empty list instead of an exception.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order; callers rely on names in ascending order.
    std::sort(names.begin(), names.end());
    return names;
}

FileSystemTest::FileSystemTest() : image(2 * 1024 * 1024, 0) {
    for (const char* name : {"Internal", "SD", "USBStick"}) fs::remove_all(workFolder + name);
    RestartStore();
    SetHalFrontPanel(&panel);
    SetGuiTextTable(&guiTexts);
    RegisterMessageList(&messages);
    RegisterEventList(&events);
}

// File systems are not deleted here, so a test has to drop its own before it ends.
FileSystemTest::~FileSystemTest() {
    RegisterMessageList(nullptr);
    RegisterEventList(nullptr);
    SetGuiTextTable(nullptr);
    SetHalFrontPanel(nullptr);
    SetSRAMMgr(nullptr);
    store.reset();
}

void FileSystemTest::RestartStore() {
    // The global pointer is cleared first, so nothing can reach the store while it is replaced.
    SetSRAMMgr(nullptr);
    store.reset();
    store = std::make_unique<CSRAMMgr>(std::make_unique<SRAMImage>(image));
    SetSRAMMgr(store.get());
}

void FileSystemTest::RestartInternal(CFileSystem*& internal) {
    Drop(internal);
    RestartStore();
    internal = MakeInternalReady();
}

// The medium must be 0 to 2.
std::string FileSystemTest::Root(std::uint32_t medium) const {
    static const char* const kFolders[] = {"Internal/", "SD/", "USBStick/"};
    return workFolder + kFolders[medium];
}

CFileSystem* FileSystemTest::Make(std::uint32_t medium, FakeMedia* injected) {
    auto* fileSystem = new CFileSystem(&format, medium, 0, "thrCFileSystem", injected);
    fileSystem->StoreItsIExtMediumCtrl(&controller);
    fileSystem->SetItsCMemory(&memory);
    // The qualified call starts only the chart, so events wait in the queue for Pump.
    fileSystem->RtReactive::StartBehaviour();
    if (medium < 3) memory.fileSystems[medium] = fileSystem;
    return fileSystem;
}

void FileSystemTest::Drop(CFileSystem*& fileSystem) {
    if (fileSystem == nullptr) return;
    // Timeouts go first, since one firing later would address a deleted object. Events still
    // queued are then destroyed undispatched, so the chart takes no further step.
    for (std::uint16_t id = 1; id <= CFileSystem::kFinishDelay; ++id)
        fileSystem->RtThread::CancelTimeout(id, static_cast<RtReactive*>(fileSystem));
    while (RtEvent* event = fileSystem->GetEventQueue()->Get()) event->Destroy();
    for (auto& slot : memory.fileSystems)
        if (slot == fileSystem) slot = nullptr;
    delete fileSystem;
    fileSystem = nullptr;
}

// Events queued by a handler during the loop are consumed too.
void FileSystemTest::Pump(CFileSystem* fileSystem) {
    while (RtEvent* event = fileSystem->GetEventQueue()->Get()) fileSystem->Dispatch(event);
}

void FileSystemTest::Send(CFileSystem* fileSystem, RtEvent* event) {
    // A failed assertion leaves only this function; the calling test carries on.
    ASSERT_TRUE(static_cast<RtReactive*>(fileSystem)->GenerateDefaultEvent(event));
    Pump(fileSystem);
}

void FileSystemTest::Tick(CFileSystem* fileSystem, int ticks) {
    for (int i = 0; i < ticks; ++i) {
        // Pumping after each tick lets a timeout armed by a handler count the remaining ticks.
        ManualTick();
        Pump(fileSystem);
    }
}

CFileSystem* FileSystemTest::MakeInternalReady(const char* deviceId, FakeMedia* injected) {
    CFileSystem* fileSystem = Make(0, injected);
    EXPECT_TRUE(fileSystem->CheckInserted());
    EXPECT_TRUE(fileSystem->UpdateSpace());
    // The ID is set before the content is recognised; null leaves it unset.
    if (deviceId != nullptr) fileSystem->SetDeviceId(deviceId);
    EXPECT_TRUE(fileSystem->RecogniseContent());
    Pump(fileSystem);
    EXPECT_TRUE(fileSystem->IsMediumReady());
    return fileSystem;
}

CFileSystem* FileSystemTest::MakeSDReady(FakeMedia* injected) {
    CFileSystem* sd = Make(1, injected);
    Send(sd, new evStartMediaHandling());
    Send(sd, new evStartMediaRecognition());
    // The card appears only after recognition has started, so the chart finds it by polling during
    // the ticks below.
    panel.SetMediumInserted(platform::Medium::SDCard, true);
    Tick(sd, 5);
    EXPECT_EQ(sd->GetHandling(), CFileSystem::kMediumPresent);
    Send(sd, new evReadyForSave());
    EXPECT_TRUE(sd->IsReadyForSave());
    return sd;
}

}  // namespace fstest

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The hook has to be in place before the framework starts and takes its timer. Exit code 2
    // separates a failed setup from failed tests, which give 1.
    if (!RtSetOSFactoryHook(&fstest::Factory()) || !RtInit(0, 0, 0, 0, 100, 100, true)) return 2;
    std::string pattern = (fs::temp_directory_path() / "storage_fs_XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the pattern then holds the real path.
    if (::mkdtemp(pattern.data()) == nullptr || ::chdir(pattern.c_str()) != 0) return 2;
    fstest::workFolder = FindWorkingDirectory();
    const int result = RUN_ALL_TESTS();
    ::chdir("/");
    // A failed cleanup does not change the test result.
    std::error_code ignored;
    fs::remove_all(pattern, ignored);
    return result;
}
