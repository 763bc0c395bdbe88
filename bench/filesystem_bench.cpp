// The internal data family's block writer (4,096-byte blocks, tracing off and
// on) against appending the same blocks to one open file with write, and the
// start-up scan with the snapshot and cache load of full internal families.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "BenchTempFolder.hpp"
#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/WorkingFolder.hpp"
#include "firmware/storage/CFileSystem.hpp"
#include "firmware/storage/detail/BigEndian.hpp"
#include "framework/rtframework.hpp"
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
// bytes; each iteration scans them with a warm page cache and loads the
// snapshots and caches of the newest files.
void BM_StartUpScan(benchmark::State& state) {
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
                for (bool force = true; size + 4096 <= limit; force = false, size += 4096) {
                    const auto block = Block(0, ++time, 4096);
                    family->AddDataToFile(block.data(), 4096, force ? 1 : 0);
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
BENCHMARK(BM_StartUpScan)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
