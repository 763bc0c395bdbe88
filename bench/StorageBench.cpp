// Record append into a ring (eight-channel group records), the group
// storage decision of one measurement cycle for ten groups, and the
// storage-time estimate of the heaviest setup.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "bench/BenchLimit.hpp"
#include "firmware/storage/CConfigBlock.hpp"
#include "firmware/storage/CDataBlock.hpp"
#include "firmware/storage/CGroupStorage.hpp"
#include "firmware/storage/CStorageCalculator.hpp"
#include "firmware/storage/IDataFamilySpace.hpp"
#include "framework/rtcontainers.hpp"

namespace {
// Measures three storage paths: appending records to a CDataBlock ring, running ten CGroupStorage
// objects through measurement cycles, and estimating storage time with CStorageCalculator. Stub
// channels, a sink that discards its data and a fixed-size file system stand in for the
// surroundings, so the figures hold the storage code's own work. The replaced operator new feeds
// this counter, which the append benchmark reads before and after its loop to report allocations
// per record.
std::atomic<uint64_t> allocations{0};
}

// Every heap allocation of the program is counted. (g++ takes the replaced
// pair for a mismatch of malloc and delete.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    // Relaxed order is enough, since the counter orders no other memory; the addition itself stays
    // atomic across threads.
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like exhausted memory here, so a request for
    // zero bytes asks for one.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Memory from the replaced operator new comes from malloc, so both forms of delete have to hand it
// to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace vt::storage {
namespace {

void BM_AppendGroupRecord8(benchmark::State& state) {
    std::vector<uint8_t> area(kRingAreaSize);
    auto config = std::make_unique<CConfigBlock>();
    config->SetNumber(1);
    auto ring = std::make_unique<CDataBlock>(config.get(), false, 0);
    // The second pointer is the end of the area, one past its last byte.
    ring->SetArea(area.data(), area.data() + area.size());
    ring->NewBlock(0, 0, 0);
    uint64_t t = 3'900'000'000;
    float v = 0.0f;
    // Read after the area, the configuration and the ring are built, so their allocations stay out
    // of the count.
    const uint64_t before = allocations.load();
    for (auto _ : state) {
        ring->BeginRecord();
        // Eight values per record, v to v + 7; v grows by 0.25 each round, so successive records
        // differ.
        for (int k = 0; k < 8; ++k) ring->PutValue(0, v + static_cast<float>(k));
        ring->SetPendingGroup(3);
        benchmark::DoNotOptimize(ring->AddDataRecord(t++, 0, kTagGroup + 3, 0));
        v += 0.25f;
        // The hand-over to the medium gives blocks up as they complete.
        if (ring->GetOldestBlock() != ring->GetNewestBlock()) ring->DropOldest();
    }
    state.SetItemsProcessed(state.iterations());
    // An average over the whole loop: one allocation in 1,000 records shows as 0.001.
    state.counters["allocs_per_record"] =
        static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AppendGroupRecord8);

class Channel : public IGroupChannel {
public:
    void GetValue(double* value, uint16_t* status) override {
        *value = 1.0;
        *status = 0;
    }
    void GetStorageValues(double* a, double* b, uint16_t* status) override {
        *a = 1.0;
        *b = 0.0;
        *status = 0;
    }
    // Returns the index of the tenth as its value, so the samples within a second differ while the
    // other getters stay constant.
    void GetTenthValue(uint8_t tenth, float* value, uint16_t* status) override {
        *value = tenth;
        *status = 0;
    }
    uint8_t IsResetPending() override { return pending; }
    void SetResetPending(uint8_t flag) override { pending = flag; }
    // Clears the flag that SetResetPending raised, so a requested reset is pending until the
    // interval is really reset.
    void ResetInterval() override { pending = 0; }
    uint8_t pending = 0;
};

class NullSink : public IGroupStorageSink {
public:
    // Passing the address to DoNotOptimize keeps the compiler from dropping the work that filled
    // the record.
    void AddData(uint64_t, uint8_t, uint16_t, const TGroupRecordValues& v) override { benchmark::DoNotOptimize(&v); }
    void AddDataHS(uint64_t, uint8_t, uint16_t, const TSampleBlock& s) override { benchmark::DoNotOptimize(&s); }
};

// Ten groups of eight channels, rates 1 s to 60 s, as the measurement runs them.
void BM_TenGroupsPerCycle(benchmark::State& state) {
    // Sized once and never grown, because the groups are set up with pointers to its elements and
    // a reallocation would leave those dangling.
    std::vector<Channel> channels(80);
    NullSink sink;
    std::vector<std::unique_ptr<CGroupStorage>> groups;
    for (int g = 0; g < 10; ++g) {
        IGroupChannel* links[8];
        // Each group gets eight channels of its own: group 0 has 0 to 7, group 9 has 72 to 79.
        for (int k = 0; k < 8; ++k) links[k] = &channels[static_cast<size_t>(g * 8 + k)];
        groups.push_back(std::make_unique<CGroupStorage>(static_cast<int16_t>(g)));
        groups.back()->Setup(static_cast<int16_t>(2 + g), 2, links);
        groups.back()->LinkItsIMemory(&sink);
    }
    uint64_t t = 3'900'000'000;
    uint8_t tenth = 0;
    for (auto _ : state) {
        bool any = false;
        // The |= evaluates Process for every group; a short-circuiting || would skip the groups
        // after the first that returns true.
        for (auto& g : groups) any |= g->Process(t, 0, tenth, true);
        if (any) {
            // A second pass, so no interval values are reset before all ten groups have been
            // processed in this cycle.
            for (auto& g : groups) g->ResetIntervalValues();
        }
        // Ten cycles make one step of t: tenth runs from 0 to 9, then returns to 0 as t goes up by
        // one.
        if (++tenth == 10) {
            tenth = 0;
            ++t;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TenGroupsPerCycle);

class BenchSpace : public IDataFamilySpace {
public:
    // 25 shifted left by 20 is 26,214,400 bytes, or 25 MiB.
    uint32_t GetDataFamilySpace() override { return 25u << 20; }
    uint32_t GetDataConfigLength() override { return CConfigBlock::kSnapshotLength; }
    uint32_t GetMaxDataFiles() override { return 100; }
};

// The heaviest estimate: ten fast groups of eight analog channels and four
// analyses every 60 s over 40 analog channels with their integrals (about
// 720,000 simulated records). The menus wait for it: at most 20 ms.
void BM_CalcStorageTimeWorstCase(benchmark::State& state) {
    auto image = std::make_unique<TStorageConfigImage>();
    for (uint16_t c = 0; c < kAnalogChannels; ++c) {
        image->analog[c].signalRange = 1;
        image->analog[c].integralFlag = 1;
    }
    for (uint16_t g = 0; g < kSignalGroups; ++g) {
        // The modulo spreads the slots over 40 channels: group 4 ends at channel 39 and group 5
        // starts again at channel 0.
        for (uint16_t k = 0; k < 8; ++k) image->group[g].slotChannel[k] = static_cast<uint16_t>((g * 8 + k) % 40);
    }
    for (uint16_t& setting : image->analysis.setting) setting = 2;
    auto snapshot = std::make_unique<CConfigBlock>();
    // The image is declared before the snapshot, so it is destroyed after it and the raw pointer
    // stays valid throughout.
    snapshot->SetImage(image.get());
    RtProtected memoryLock;
    uint32_t rates[kSignalGroups];
    for (uint32_t& rate : rates) rate = 1;
    BenchSpace internal, sd;
    CStorageCalculator calculator;
    // Done once before the loop, so the timing covers the estimate and not the setup.
    calculator.SetConfiguration(snapshot.get(), rates, &memoryLock);
    calculator.AddFileSystem(&internal);
    calculator.AddFileSystem(&sd);
    int32_t figures[6];
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            calculator.CalcStorageTime(figures[0], figures[1], figures[2], figures[3], figures[4], figures[5], 0));
        // The results come back through references, so the array is kept alive for the optimizer
        // as well as the return value.
        benchmark::DoNotOptimize(figures);
    }
    state.SetItemsProcessed(state.iterations());
    bench::LimitTime(state, 20);
}
BENCHMARK(BM_CalcStorageTimeWorstCase)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vt::storage
