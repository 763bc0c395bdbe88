// The measured-data memory: a simulated day of ten groups at 1 s through
// evAddData, the hand-over and the file writes (with the heap allocations
// per record besides the event counted); the rings in the mapped "sram.dat"
// against a heap block; the service readout of the full internal data
// family in 200-byte steps against reading the same files with read; and
// the block readout walking that family back by time (reads counted at the
// medium); the history view's 800 records read back from the files, an
// event search that has to reach the oldest of ten event files, and the
// memory's handlers while the SD card is updated and saved (none above 20 ms
// but the save-all job's deletion, whose time is reported).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchTempFolder.hpp"
#include "CountedAllocations.hpp"
#include "bench/BenchLimit.hpp"
#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/TValueResult.hpp"
#include "firmware/core/WorkingFolder.hpp"
#include "firmware/hal-pc/CMedia.hpp"
#include "firmware/hal-pc/C_HAL_SRAM_Mgr.hpp"
#include "firmware/hal-pc/HalPanel.hpp"
#include "firmware/screens/IDispMemory.hpp"
#include "firmware/storage/CFileSystem.hpp"
#include "firmware/storage/CFileType.hpp"
#include "firmware/storage/CMemory.hpp"
#include "firmware/storage/TStorageConfigImage.hpp"
#include "framework/rtframework.hpp"
#include "platform/FrontPanel.hpp"
#include "tests/support/FakeExtMediumCtrl.hpp"
#include "tests/support/SRAMImage.hpp"

namespace {

using vt::storage::CFileSystem;
using vt::storage::CFileType;
using vt::storage::CMemory;

constexpr std::uint64_t kT0 = 3'900'000'000ULL;

// The internal medium with its reads counted.
class CountingMedia final : public CMedia {
public:
    CountingMedia() : CMedia(0) {}
    std::int32_t ReadFile(TMediaHandle handle, void* buffer, std::uint32_t count) override {
        reads.fetch_add(1, std::memory_order_relaxed);
        return CMedia::ReadFile(handle, buffer, count);
    }
    static inline std::atomic<long> reads{0};
};

// Ten groups of eight analog channels (mode 0).
std::unique_ptr<vt::storage::TStorageConfigImage> TenGroups() {
    auto image = std::make_unique<vt::storage::TStorageConfigImage>();
    for (std::uint16_t g = 0; g < 10; ++g) {
        for (std::uint16_t s = 0; s < 8; ++s)
            image->group[g].slotChannel[s] = static_cast<std::uint16_t>((g * 8 + s) % 40);
    }
    return image;
}

// One working folder for the program; each benchmark starts with empty media
// and a memory whose internal medium is recognised.
struct Environment {
    explicit Environment(bool mappedStore = false) {
        static BenchTempFolder folder("vt-memory-bench");
        static const bool initialised = RtInit(0, 0, 0, 0, 100, 100, true);
        (void)initialised;
        FindWorkingDirectory();
        std::filesystem::remove_all("Internal");
        std::filesystem::remove("sram.dat");
        if (mappedStore)
            store = std::make_unique<CSRAMMgr>(std::make_unique<C_HAL_SRAM_Mgr>());
        else
            store = std::make_unique<CSRAMMgr>(std::make_unique<SRAMImage>(image));
        SetSRAMMgr(store.get());
        CMemory::TMediaOptions options;
        options.startFileSystemThreads = false;
        options.media[0] = media = new CountingMedia();
        memory = new CMemory(&format, 0, options);
        for (std::uint32_t i = 0; i < 3; ++i) Pump(memory->GetFileSystem(i));
        memory->Init(false);
        memory->RtReactive::StartBehaviour();
        memory->StartStorage();
        Pump(memory);
        CFileSystem* internal = memory->GetFileSystem(0);
        internal->CheckInserted();
        internal->UpdateSpace();
        internal->RecogniseContent();
        Pump(internal);
        memory->SetConfiguration(*setup);
    }
    ~Environment() {
        for (std::uint32_t i = 0; i < 3; ++i) {
            CFileSystem* fs = memory->GetFileSystem(i);
            for (std::uint16_t id = 1; id <= 5; ++id) fs->RtThread::CancelTimeout(id, static_cast<RtReactive*>(fs));
        }
        delete memory;
        SetSRAMMgr(nullptr);
    }
    template <class T>
    static void Pump(T* active) {
        while (RtEvent* event = active->GetEventQueue()->Get()) active->Dispatch(event);
    }
    // One group record through the memory's event handling.
    void Send(std::uint64_t time, std::uint16_t group) {
        TGroupRecord record{};
        for (auto& entry : record.entries) entry = {static_cast<float>(time % 1000), 0.0f, 0};
        auto* event = new evAddData(time, 0, group, record);
        if (static_cast<RtReactive*>(static_cast<IMemory*>(memory))->GenerateDefaultEvent(event))
            Pump(memory);
        else
            delete event;
    }
    void Record(long records) {
        for (long n = 0; n < records; ++n)
            Send(kT0 + static_cast<std::uint64_t>(n / 10), static_cast<std::uint16_t>(n % 10));
        memory->FlushDataBlock();
    }
    std::vector<std::uint8_t> image = std::vector<std::uint8_t>(2 * 1024 * 1024, 0);
    std::unique_ptr<CSRAMMgr> store;
    vt::params::ModuleFormat format;
    std::unique_ptr<vt::storage::TStorageConfigImage> setup = TenGroups();
    CountingMedia* media = nullptr;
    CMemory* memory = nullptr;
};

void BM_SimulatedDay(benchmark::State& state) {
    Environment environment;
    constexpr long kRecords = 864'000;
    long allocations = 0;
    for (auto _ : state) {
        const long before = bench::allocations.load();
        for (long n = 0; n < kRecords; ++n) {
            environment.Send(kT0 + static_cast<std::uint64_t>(n / 10), static_cast<std::uint16_t>(n % 10));
        }
        allocations += bench::allocations.load() - before;
    }
    const double records = static_cast<double>(state.iterations()) * kRecords;
    // One allocation per record is the event itself.
    state.counters["allocations_per_record_besides_event"] = static_cast<double>(allocations) / records - 1.0;
    state.SetItemsProcessed(static_cast<std::int64_t>(records));
}
BENCHMARK(BM_SimulatedDay)->Unit(benchmark::kMillisecond)->Iterations(1);

// 100,000 records into the rings without a medium, the rings in the mapped
// "sram.dat" (1) or in the test's heap image (0).
void BM_RingsInStore(benchmark::State& state) {
    Environment environment(state.range(0) != 0);
    environment.memory->SetInternalFileSystem(nullptr);
    std::uint64_t time = kT0;
    vt::storage::TGroupRecordValues values;
    for (auto _ : state) {
        for (int n = 0; n < 100'000; ++n)
            environment.memory->AddData(time++ / 10, 0, static_cast<std::uint16_t>(n % 10), values);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 100'000);
    environment.memory->SetInternalFileSystem(environment.memory->GetFileSystem(0));
}
BENCHMARK(BM_RingsInStore)->Arg(0)->Arg(1)->ArgName("mapped")->Unit(benchmark::kMillisecond);

// About 15 MB of data files (the family full), read out by the service in
// 200-byte steps; the counter gives the time against 200-byte reads of the
// same files.
void BM_ServiceReadout(benchmark::State& state) {
    Environment environment;
    environment.Record(400'000);
    CMemory& memory = *environment.memory;
    std::uint8_t buffer[200];
    std::size_t bytes = 0;
    double readoutSeconds = 0, plainSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        memory.ResetReadout(0, 0);
        bytes = memory.ReadRawFirst(0, 0, 200, buffer);
        for (std::uint16_t n = 200; n == 200;) {
            n = memory.ReadRawNext(0, 0, 200, buffer);
            bytes += n;
        }
        memory.CancelReadouts(0, 1);
        readoutSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        start = std::chrono::steady_clock::now();
        const std::string folder = std::string(memory.GetFileSystem(0)->GetRecDataPath());
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().filename().string().rfind("rec_data ", 0) != 0) continue;
            const int fd = ::open(entry.path().c_str(), O_RDONLY);
            while (::read(fd, buffer, sizeof buffer) > 0) {
            }
            ::close(fd);
        }
        plainSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.ResumeTiming();
    }
    state.counters["megabytes"] = static_cast<double>(bytes) / 1e6;
    state.counters["ratio_to_plain_reads"] = plainSeconds > 0 ? readoutSeconds / plainSeconds : 0;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ServiceReadout)->Unit(benchmark::kMillisecond);

// The block readout from the newest block back to the oldest, by time.
void BM_ReadOlderWalk(benchmark::State& state) {
    Environment environment;
    environment.Record(400'000);
    CFileType* data = environment.memory->GetFileSystem(0)->GetDataFile();
    const std::uint16_t number = environment.memory->GetConfigNumber();
    std::vector<std::uint8_t> buffer(4096);
    long blocks = 0, reads = 0;
    for (auto _ : state) {
        const long before = CountingMedia::reads.load();
        long walked = 0;
        std::uint32_t length = 0;
        data->SetSearchToData(4, 0, number, nullptr, false);
        while (data->ReadOlderDB(4, buffer.data(), length, number, nullptr, kT0 + 1'000'000, 0)) ++walked;
        data->CancelReadout(4, 0);
        blocks += walked;
        reads += CountingMedia::reads.load() - before;
    }
    state.counters["blocks"] = static_cast<double>(blocks) / static_cast<double>(state.iterations());
    state.counters["medium_reads_per_block"] =
        blocks > 0 ? static_cast<double>(reads) / static_cast<double>(blocks) : 0;
}
BENCHMARK(BM_ReadOlderWalk)->Unit(benchmark::kMillisecond);

// A receiver of the memory's answers that keeps only the last one's id.
class AnswerSink final : public IDispMemory {
public:
    AnswerSink() : RtReactive(nullptr) {}
    bool GenerateEvent(RtEvent* event, const IRtEventGenerationParams&) override { return Take(event); }
    bool GenerateDefaultEvent(RtEvent* event) override { return Take(event); }
    std::int16_t last = 0;

private:
    bool Take(RtEvent* event) {
        last = event->GetId();
        delete event;
        return true;
    }
};

// evGetData for the newest 800 records of a group, all of them in the files
// (limit 50 ms per request).
void BM_GetData800FromFiles(benchmark::State& state) {
    Environment environment;
    environment.Record(20'000);
    AnswerSink view;
    view.LinkMemory(environment.memory);
    auto buffer = std::make_unique<TSampleBuffer>();
    for (auto _ : state) {
        environment.memory->GetData(0, 800, buffer.get());
        if (view.last != evAddScrollValues::kId || buffer->filled != 800) state.SkipWithError("not 800 records");
    }
    bench::LimitTime(state, 50);
    view.LinkMemory(nullptr);
}
BENCHMARK(BM_GetData800FromFiles)->Unit(benchmark::kMillisecond);

// An event search whose only match lies in the oldest of ten event files
// (limit 50 ms).
void BM_EventSearchToTheOldestOfTenFiles(benchmark::State& state) {
    Environment environment;
    CMemory& memory = *environment.memory;
    std::uint64_t time = kT0;
    for (int file = 0; file < 10; ++file) {
        for (int n = 0; n < 1000; ++n) {
            TEventEntry entry{};
            entry.time = time++;
            entry.eventClass = file == 0 && n == 0 ? 5 : 3;
            entry.text[0] = u'E';
            memory.AddEvent(entry);
        }
        memory.FlushEventBlock();
        memory.GetFileSystem(0)->GetEventFile()->ForceNewFile();
    }
    AnswerSink requester;
    for (auto _ : state) {
        memory.SearchEventInit(&requester, 0, 0, 0, 0, 5);
        if (requester.last != evAddEvent::kId) state.SkipWithError("the oldest event was not found");
        memory.SearchEventEnd();
    }
    state.counters["files"] = memory.GetFileSystem(0)->GetEventFile()->GetFileCount();
    bench::LimitTime(state, 50);
}
BENCHMARK(BM_EventSearchToTheOldestOfTenFiles)->Unit(benchmark::kMillisecond);

// The memory with about 14 MB of internal data files and a recognised SD
// card; its event handlers are timed one by one as the jobs run.
// The front panel says whether a card is in; the media take it when made.
struct PanelInUse {
    PanelInUse() { SetHalFrontPanel(&panel); }
    ~PanelInUse() { SetHalFrontPanel(nullptr); }
    platform::FrontPanel panel;
};

struct JobEnvironment : PanelInUse, Environment {
    JobEnvironment() {
        memory->StoreItsIExtMediumCtrl(&controller);
        std::uint64_t time = kT0;
        while (InternalBytes() < 14'000'000) {
            for (long n = 0; n < 100'000; ++n, ++time) Send(time / 10, static_cast<std::uint16_t>(n % 10));
            memory->FlushDataBlock();
        }
        CFileSystem* sd = memory->GetFileSystem(1);
        for (std::uint32_t m = 0; m < 3; ++m) memory->GetFileSystem(m)->StoreItsIExtMediumCtrl(&controller);
        SendTo(sd, new evStartMediaRecognition());
        panel.SetMediumInserted(platform::Medium::SDCard, true);
        // Recognition runs on the framework's timer ticks.
        for (int i = 0; i < 100 && sd->GetHandling() != CFileSystem::kMediumPresent; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            Pump(sd);
        }
        for (std::uint32_t m = 0; m < 2; ++m) SendTo(memory->GetFileSystem(m), new evReadyForSave());
    }
    static std::uint64_t FolderBytes(const char* folder) {
        std::uint64_t bytes = 0;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) bytes += entry.file_size();
        return bytes;
    }
    static std::uint64_t InternalBytes() { return FolderBytes("Internal/rec_data"); }
    template <class T>
    static void SendTo(T* active, RtEvent* event) {
        if (static_cast<RtReactive*>(active)->GenerateDefaultEvent(event))
            Pump(active);
        else
            delete event;
    }
    // Runs a job until the controller has its end: the memory's handlers are
    // timed, the one of `slowId` apart.
    void Job(RtEvent* job, std::int16_t slowId) {
        const std::size_t before = controller.ReceivedCount();
        if (!static_cast<RtReactive*>(static_cast<IMemory*>(memory))->GenerateDefaultEvent(job)) delete job;
        for (int idle = 0; idle < 1000;) {
            bool busy = false;
            while (RtEvent* event = memory->GetEventQueue()->Get()) {
                const bool slow = event->IsTypeOf(slowId);
                const auto start = std::chrono::steady_clock::now();
                memory->Dispatch(event);
                const double ms =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                (slow ? slowMs : maxMs) = std::max(slow ? slowMs : maxMs, ms);
                busy = true;
            }
            for (std::uint32_t i = 0; i < 3; ++i) {
                CFileSystem* fs = memory->GetFileSystem(i);
                while (RtEvent* event = fs->GetEventQueue()->Get()) {
                    fs->Dispatch(event);
                    busy = true;
                }
            }
            bool done = false;
            for (std::size_t i = before; i < controller.ReceivedCount(); ++i)
                done = done || controller.Received(i)->IsTypeOf(evExtMediumJobDone::kId);
            if (done) return;
            // The job's end may wait for framework time.
            if (!busy) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                ++idle;
            }
        }
        failed = true;
    }
    // A full SD card: 200 data files of 124,518 bytes and 15 CSV files.
    static void FillCard() {
        std::filesystem::create_directories("SD/rec_data");
        const std::vector<char> bytes(124'518, 0x5A);
        for (int f = 0; f < 215; ++f) {
            char name[96];
            if (f < 200)
                std::snprintf(name, sizeof name, "SD/rec_data/rec_data 00000000000 0007 2020-01-%02d %02d-%02d-00.dat",
                              1 + f / 24, f % 24, f % 60);
            else
                std::snprintf(name, sizeof name, "SD/rec_data/rec_group%02d 00000000000 0007 2020-01-01 00-00-00.csv",
                              f - 199);
            std::ofstream(name, std::ios::binary).write(bytes.data(), f < 200 ? 124'518 : 65'000);
        }
    }

    FakeExtMediumCtrl controller;
    double maxMs = 0;
    double slowMs = 0;
    bool failed = false;
};

// An update of the SD card with every internal file, then a save-all onto
// a full card. Counters: the slowest memory handler besides the save-all
// request (limit 20 ms) and the save-all request's handler, which deletes
// the card's files.
void BM_MemoryHandlersDuringMediaJobs(benchmark::State& state) {
    JobEnvironment environment;
    CFileSystem* sd = environment.memory->GetFileSystem(1);
    if (sd->GetHandling() != CFileSystem::kMediumPresent) state.SkipWithError("the SD card was not recognised");
    const char* fault = nullptr;
    for (auto _ : state) {
        environment.Job(new evExtMediumUpdate(1, 0), 0);
        state.PauseTiming();
        if (JobEnvironment::FolderBytes("SD/rec_data") < 13'000'000) fault = "the update copied too little";
        JobEnvironment::FillCard();
        sd->RecogniseContent();
        JobEnvironment::Pump(sd);
        state.ResumeTiming();
        environment.Job(new evExtMediumSaveCompleteMemory(1), evExtMediumSaveCompleteMemory::kId);
        state.PauseTiming();
        if (std::filesystem::exists("SD/rec_data/rec_group01 00000000000 0007 2020-01-01 00-00-00.csv") ||
            std::filesystem::exists("SD/rec_data/rec_data 00000000000 0007 2020-01-09 07-19-00.dat"))
            fault = "the save-all job left an old file";
        // The next round's update starts from an empty card again.
        std::filesystem::remove_all("SD/rec_data");
        sd->RecogniseContent();
        JobEnvironment::Pump(sd);
        environment.memory->GetFileSystem(0)->GetDataFile()->ResetCopyPosition(1);
        state.ResumeTiming();
    }
    if (fault != nullptr) state.SkipWithError(fault);
    if (environment.failed) state.SkipWithError("a job did not end");
    state.counters["internal_megabytes"] = static_cast<double>(JobEnvironment::InternalBytes()) / 1e6;
    state.counters["max_handler_ms"] = environment.maxMs;
    bench::LimitAtMost(state, "max_handler_ms", 20);
    state.counters["save_all_deletion_ms"] = environment.slowMs;
}
BENCHMARK(BM_MemoryHandlersDuringMediaJobs)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
