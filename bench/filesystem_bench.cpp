// The internal data family's block writer (4,096-byte blocks, tracing off and
// on) against appending the same blocks to one open file with write, the
// start-up scan with the snapshot and cache load of full internal families,
// the SD card's binary copy of 15 MB of internal data files (at least 15 MB/s)
// beside a plain copy of the same files, and the CSV exporter's block walk (at
// least 20 MB of block data per second).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "BenchTempFolder.hpp"
#include "bench/BenchLimit.hpp"
#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/NeighbourServices.hpp"
#include "firmware/core/WorkingFolder.hpp"
#include "firmware/hal-pc/HalPanel.hpp"
#include "firmware/storage/CCSV.hpp"
#include "firmware/storage/CConfigBlock.hpp"
#include "firmware/storage/CDataBlock.hpp"
#include "firmware/storage/CFileSystem.hpp"
#include "firmware/storage/TStorageConfigImage.hpp"
#include "firmware/storage/detail/BigEndian.hpp"
#include "framework/rtframework.hpp"
#include "platform/FrontPanel.hpp"
#include "tests/support/FakeExtMediumCtrl.hpp"
#include "tests/support/FakeMemory.hpp"
#include "tests/support/SRAMImage.hpp"

namespace {

using vt::storage::AddResult;
using vt::storage::CFileSystem;
using vt::storage::CFileType;

std::vector<std::uint8_t> Block(std::uint16_t number, std::uint64_t time, std::uint16_t length) {
    using namespace vt::storage::detail;
    std::vector<std::uint8_t> block(length, 0x5A);
    StoreU16(block.data(), 0xFE04);
    StoreU16(block.data() + 2, number);
    StoreU16(block.data() + 4, length);
    StoreU64(block.data() + 8, time);
    StoreU64(block.data() + 16, time);
    block[32] = 0;
    StoreU16(block.data() + length - 4, length);
    StoreU16(block.data() + length - 2, 0xFE09);
    return block;
}

std::vector<std::uint8_t> Snapshot() {
    using namespace vt::storage::detail;
    std::vector<std::uint8_t> snapshot(11263, 0x11);
    StoreU16(snapshot.data(), 0xFE01);
    StoreU16(snapshot.data() + 2, 7);
    StoreU16(snapshot.data() + 4, 11263);
    StoreU16(snapshot.data() + 11263 - 4, 11263);
    StoreU16(snapshot.data() + 11263 - 2, 0xFE09);
    return snapshot;
}

// One working folder for the program (it is chosen once); each benchmark
// starts with empty media.
struct Environment {
    Environment() {
        static BenchTempFolder folder("vt-filesystem-bench");
        static const bool initialised = RtInit(0, 0, 0, 0, 100, 100, true);
        (void)initialised;
        FindWorkingDirectory();
        std::filesystem::remove_all("Internal");
        store = std::make_unique<CSRAMMgr>(std::make_unique<SRAMImage>(image));
        SetSRAMMgr(store.get());
    }
    ~Environment() { SetSRAMMgr(nullptr); }
    CFileSystem* Recognised() {
        auto* fileSystem = new CFileSystem(&format, 0, 0, "thrCFileSystem0");
        fileSystem->RtReactive::StartBehaviour();
        fileSystem->CheckInserted();
        fileSystem->UpdateSpace();
        fileSystem->RecogniseContent();
        while (RtEvent* event = fileSystem->GetEventQueue()->Get()) fileSystem->Dispatch(event);
        return fileSystem;
    }
    std::vector<std::uint8_t> image = std::vector<std::uint8_t>(2 * 1024 * 1024, 0);
    std::unique_ptr<CSRAMMgr> store;
    vt::params::ModuleFormat format;  // English display and event log
};

void BM_AddDataToFile(benchmark::State& state) {
    Environment environment;
    if (state.range(0) != 0) std::filesystem::create_directories("Internal/service");
    CFileSystem* fileSystem = environment.Recognised();
    CFileType* data = fileSystem->GetDataFile();
    const auto snapshot = Snapshot();
    data->SetActualConfig(7, snapshot.data(), static_cast<std::uint32_t>(snapshot.size()));
    std::uint64_t time = 3'900'000'000;
    std::uint16_t number = 0;
    auto block = Block(number, time, 4096);
    for (auto _ : state) {
        vt::storage::detail::StoreU64(block.data() + 8, ++time);
        if (data->AddDataToFile(block.data(), 4096, 0) != AddResult::kWritten) state.SkipWithError("not written");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 4096);
    delete fileSystem;
}
BENCHMARK(BM_AddDataToFile)->Arg(0)->Arg(1)->ArgName("tracing");

// The peer: the same blocks appended to one open file, which starts again
// after 500,000 bytes like the family's files.
void BM_WriteToOneFile(benchmark::State& state) {
    Environment environment;
    const int fd = ::open("plain.dat", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    auto block = Block(0, 1, 4096);
    std::uint64_t written = 0;
    for (auto _ : state) {
        if (written + 4096 > 500000) {
            ::ftruncate(fd, 0);
            ::lseek(fd, 0, SEEK_SET);
            written = 0;
        }
        if (::write(fd, block.data(), 4096) != 4096) state.SkipWithError("write failed");
        written += 4096;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 4096);
    ::close(fd);
}
BENCHMARK(BM_WriteToOneFile);

// 30 data files of 500,000 bytes, 10 event and 40 analysis files of 100,000
// bytes (about 16 MiB of recorded data), in blocks of the argument's size:
// full 4,096-byte blocks, and the 256-byte blocks of a setup that flushes
// often; each iteration scans them with a warm page cache, looks at every
// block of every file and loads the snapshots and caches of the newest files.
void BM_StartUpScan(benchmark::State& state) {
    const auto blockSize = static_cast<std::uint16_t>(state.range(0));
    Environment environment;
    {
        CFileSystem* fileSystem = environment.Recognised();
        const auto snapshot = Snapshot();
        std::uint64_t time = 3'900'000'000;
        std::vector<CFileType*> families = {fileSystem->GetEventFile()};
        for (std::uint32_t i = 0; i < 4; ++i) families.push_back(fileSystem->GetAnalysisFile(i));
        families.push_back(fileSystem->GetDataFile());
        for (CFileType* family : families) {
            family->SetActualConfig(7, snapshot.data(), static_cast<std::uint32_t>(snapshot.size()));
            const std::uint32_t files = family == fileSystem->GetDataFile() ? 30 : 10;
            const std::uint32_t limit = family->GetFileSizeLimit();
            for (std::uint32_t f = 0; f < files; ++f) {
                std::uint32_t size = 11263;
                for (bool force = true; size + blockSize <= limit; force = false, size += blockSize) {
                    const auto block = Block(0, ++time, blockSize);
                    family->AddDataToFile(block.data(), blockSize, force ? 1 : 0);
                }
            }
        }
        delete fileSystem;
    }
    for (auto _ : state) {
        CFileSystem* fileSystem = environment.Recognised();
        if (fileSystem->GetInfo(4, 0) != 30 || fileSystem->GetInfo(6, 3) != 10) state.SkipWithError("files missing");
        state.PauseTiming();
        delete fileSystem;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartUpScan)->Arg(4096)->Arg(256)->ArgName("block")->Unit(benchmark::kMillisecond);

// The internal medium with 30 data files of 498,687 bytes (a snapshot and 119
// blocks of 4,096 bytes each), of which a copy takes 29 (14.5 MB), and a
// recognised SD card that may save.
struct CopyEnvironment : Environment {
    CopyEnvironment() {
        SetHalFrontPanel(&panel);
        internal = Recognised();
        CFileType* data = internal->GetDataFile();
        const auto snapshot = Snapshot();
        data->SetActualConfig(7, snapshot.data(), static_cast<std::uint32_t>(snapshot.size()));
        std::uint64_t time = 3'900'000'000;
        for (std::uint32_t f = 0; f < 30; ++f)
            for (std::uint32_t b = 0; b < 119; ++b) {
                const auto block = Block(0, ++time, 4096);
                data->AddDataToFile(block.data(), 4096, b == 0 ? 1 : 0);
            }
        memory.fileSystems[0] = internal;
        sd = new CFileSystem(&format, 1, 0, "thrCFileSystem1");
        sd->StoreItsIExtMediumCtrl(&controller);
        sd->SetItsCMemory(&memory);
        sd->RtReactive::StartBehaviour();
        memory.fileSystems[1] = sd;
        Send(new evStartMediaHandling());
        Send(new evStartMediaRecognition());
        panel.SetMediumInserted(platform::Medium::SDCard, true);
        // Recognition runs on the framework's timer ticks.
        for (int i = 0; i < 100 && sd->GetHandling() != CFileSystem::kMediumPresent; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            Pump();
        }
        Send(new evReadyForSave());
    }
    ~CopyEnvironment() {
        delete sd;
        delete internal;
        SetHalFrontPanel(nullptr);
    }
    void Pump() {
        while (RtEvent* event = sd->GetEventQueue()->Get()) sd->Dispatch(event);
    }
    void Send(RtEvent* event) {
        if (!static_cast<RtReactive*>(sd)->GenerateDefaultEvent(event)) delete event;
        Pump();
    }

    platform::FrontPanel panel;
    FakeExtMediumCtrl controller;
    FakeMemory memory;
    CFileSystem* internal = nullptr;
    CFileSystem* sd = nullptr;
};

// The copy job brings an empty SD card up to date with every internal file
// (the newest one from its cache). Counters: megabytes per second (limit 15)
// and the ratio of the copy's time to a plain copy of the same files with
// 500,000-byte reads and writes into a folder of its own.
void BM_BinaryCopyToSD(benchmark::State& state) {
    CopyEnvironment environment;
    if (environment.sd->GetHandling() != CFileSystem::kMediumPresent || !environment.sd->IsReadyForSave())
        state.SkipWithError("the SD card was not recognised");
    environment.internal->GetDataFile()->ResetCopyPosition(1);
    // What a job copies: every internal file but the oldest of a full list,
    // which the next new file replaces.
    const std::uint64_t bytes = environment.sd->CountBytesToCopy(true);
    double copySeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all("SD/rec_data");
        environment.sd->RecogniseContent();
        environment.Pump();
        environment.internal->GetDataFile()->ResetCopyPosition(1);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        environment.Send(new evStartCopyToExtMedium(1, 0));
        copySeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (environment.sd->GetHandling() != CFileSystem::kMediumPresent) state.SkipWithError("the copy did not end");
    }
    // The card's files mirror the internal files one to one.
    std::uint64_t copied = 0;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("SD/rec_data")) {
        copied += entry.file_size();
        names.push_back(entry.path().filename().string());
    }
    if (copied != bytes) state.SkipWithError("the card does not hold every block once");

    double plainSeconds = 0;
    std::vector<char> buffer(CFileSystem::kCopyChunk);
    for (std::int64_t round = 0; round < state.iterations(); ++round) {
        std::filesystem::remove_all("Plain");
        std::filesystem::create_directories("Plain");
        const auto start = std::chrono::steady_clock::now();
        for (const auto& name : names) {
            std::FILE* in = std::fopen(("Internal/rec_data/" + name).c_str(), "rb");
            std::FILE* out = std::fopen(("Plain/" + name).c_str(), "wb");
            if (in == nullptr || out == nullptr) state.SkipWithError("the plain copy failed");
            for (std::size_t got;
                 in != nullptr && out != nullptr && (got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0;)
                std::fwrite(buffer.data(), 1, got, out);
            if (in != nullptr) std::fclose(in);
            if (out != nullptr) std::fclose(out);
        }
        plainSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
    state.counters["megabytes"] = static_cast<double>(bytes) / 1e6;
    state.counters["MB_per_s"] =
        copySeconds > 0 ? static_cast<double>(bytes) * state.iterations() / 1e6 / copySeconds : 0;
    bench::LimitAtLeast(state, "MB_per_s", 15);
    state.counters["ratio_to_plain_copy"] = plainSeconds > 0 ? copySeconds / plainSeconds : 0;
}
BENCHMARK(BM_BinaryCopyToSD)->Unit(benchmark::kMillisecond);

// A snapshot of 40 analog channels in storage modes 0-6, 14 digital and 8
// math channels, and ten groups of eight slots.
std::vector<std::uint8_t> CsvSnapshot() {
    static vt::storage::TStorageConfigImage image;
    const std::uint16_t dims[8] = {40, 14, 8, 100, 4, 10, 8, 0};
    std::memcpy(image.device.dimensions, dims, sizeof dims);
    image.device.application = 1;
    for (std::uint16_t i = 0; i < 40; ++i) {
        image.analog[i].channel = i;
        image.analog[i].signalRange = 1;
        image.analog[i].storageMode = i % 4;  // modes 0-3: one value each
        image.analog[i].decimals = 2;
        image.analog[i].name[0] = u'A';
    }
    for (std::uint16_t i = 0; i < 14; ++i) image.digital[i].function = 1;
    for (std::uint16_t g = 0; g < 10; ++g)
        for (std::uint16_t k = 0; k < 8; ++k)
            image.group[g].slotChannel[k] = static_cast<std::uint16_t>((g * 8 + k) % 40);
    static vt::storage::CConfigBlock block;
    block.SetNumber(3);
    const std::uint16_t length = block.BuildConfigBlock(&image, 0);
    return std::vector<std::uint8_t>(block.GetWriteBuffer(), block.GetWriteBuffer() + length);
}

// 4 MB of full blocks of group records of all ten groups, each with eight
// values, walked and turned into CSV rows (the rows go to no family, so the
// figure is the exporter's own). Counter: megabytes of block data per second
// (limit 20).
void BM_ConvertBlocks(benchmark::State& state) {
    Environment environment;
    const auto snapshot = CsvSnapshot();
    vt::storage::CConfigBlock config;
    config.SetNumber(3);
    vt::storage::CDataBlock writer(&config, false, 0);
    std::vector<std::uint8_t> area(4 * 1024 * 1024 + 8192);
    writer.SetArea(area.data(), area.data() + area.size());
    writer.NewBlock(0, 0, 0);
    std::uint64_t time = 3'900'000'000;
    while (static_cast<std::size_t>(writer.GetWritePosition() - area.data()) < 4 * 1024 * 1024) {
        for (std::uint8_t g = 0; g < 10; ++g) {
            writer.BeginRecord();
            for (std::uint16_t k = 0; k < 8; ++k) writer.PutValue(0, 12.345f + static_cast<float>(k));
            writer.AddDataRecord(time, 0, static_cast<std::uint8_t>(vt::storage::kTagGroup + g), 0);
        }
        ++time;
    }
    const std::size_t length =
        static_cast<std::size_t>(writer.GetWritePosition() - area.data()) + vt::storage::kTrailerSize;
    vt::storage::CCSV csv(&environment.format);
    vt::storage::TStorageSettings settings;
    settings.memoryFormat = 1;
    settings.separator = ';';
    csv.SetStorageSettings(settings);
    if (csv.SetConfiguration(snapshot.data(), static_cast<std::uint32_t>(snapshot.size())) != 1)
        state.SkipWithError("the snapshot was refused");
    for (auto _ : state) {
        const std::uint32_t used = csv.ConvertBlocks(area.data(), static_cast<std::uint32_t>(length));
        if (used + 4096 < length) state.SkipWithError("the walk stopped early");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(length) * state.iterations());
    state.counters["MB_per_s"] =
        benchmark::Counter(static_cast<double>(length) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    bench::LimitAtLeast(state, "MB_per_s", 20);
}
BENCHMARK(BM_ConvertBlocks)->Unit(benchmark::kMillisecond);

}  // namespace
