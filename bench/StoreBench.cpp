// Persistent store: the start of a full image (load, header check and
// compaction) and the block lookup every owner does.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/SRAMField.hpp"
#include "firmware/hal-pc/C_HAL_SRAM_Mgr.hpp"

namespace {

// Times how the persistent store starts on a full image and how it finds a block by its key.
// FullImage lays out blocks by hand with gaps between them. One benchmark has the store open that
// image from a file through C_HAL_SRAM_Mgr, the other from memory through OwnedImage, so their
// difference shows the cost of the file access. Compaction changes the image, so every round needs
// a fresh copy, made while the timing is paused.
constexpr std::uint32_t kSize = C_HAL_SRAM_Mgr::kSize;
constexpr std::uint32_t kBlocks = 90;

// A full image: store header, global block and 90 blocks filling the rest,
// every third one freed, so that the start has to compact.
std::vector<std::uint8_t> FullImage() {
    std::vector<std::uint8_t> image(kSize, 0);
    std::uint32_t position = 0;
    auto put = [&](std::uint32_t key, std::uint32_t size) {
        // A block starts with three 32-bit fields, the magic at offset 0, the key at 4 and the
        // size at 8; its data follows at 12.
        SRAMField::StoreU32(&image[position], CSRAMMgr::kMagic);
        SRAMField::StoreU32(&image[position + 4], key);
        SRAMField::StoreU32(&image[position + 8], size);
        // The data repeats the low byte of the key: key 0x10060005 fills its block with 0x05.
        std::memset(&image[position + 12], static_cast<int>(key & 0xFF), size);
        // The store's own BlockLength gives the step, so the next header lands where the store
        // will look for it.
        position += static_cast<std::uint32_t>(CSRAMMgr::BlockLength(size));
    };
    put(0x08150000, 16);
    put(0x10050000, 396);
    // Has to follow the two blocks above, because it shares out what they leave. The 12 header
    // bytes come off each share and the rest is rounded down to a multiple of 4: a share of 731
    // gives 719, then 716.
    const std::uint32_t each = ((kSize - position) / kBlocks - 12) & ~3u;
    // Blocks 0, 3, 6 and so on up to 87 are freed, 30 of the 90. The first of them lies before all
    // 60 live ones, so compaction has to move every live block.
    for (std::uint32_t i = 0; i < kBlocks; ++i) put(i % 3 == 0 ? CSRAMMgr::kFreedKey : 0x10060000 + i, each);
    return image;
}

std::string TempFolder() {
    // mkdtemp needs the six X characters at the end and replaces them in place, so the pattern has
    // to be a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "store_bench_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return std::filesystem::temp_directory_path().string();
    return pattern;
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // The stream closes at the end of the function, so the bytes are handed to the system before
    // the store opens the file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class OwnedImage : public I_HAL_SRAM_Mgr {
public:
    // Copies the image, so compaction leaves the caller's vector untouched for the next round; the
    // scratch buffer is just as large.
    explicit OwnedImage(const std::vector<std::uint8_t>& from) : bytes(from), scratch(from.size()) {}
    // The address of the last byte itself, not one past it, so the image must not be empty.
    std::uint8_t* GetLastAddress() override { return bytes.data() + bytes.size() - 1; }
    std::uint8_t* GetScratchBuffer() override { return scratch.data(); }
    std::uint32_t GetSize() override { return static_cast<std::uint32_t>(bytes.size()); }
    std::uint8_t* GetFirstAddress() override { return bytes.data(); }

private:
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> scratch;
};

// "sram.dat" mapped, checked and compacted: the store's part of a start.
void BM_StartFullImageFromFile(benchmark::State& state) {
    const std::vector<std::uint8_t> image = FullImage();
    const std::string folder = TempFolder();
    const std::string path = folder + "/sram.dat";
    for (auto _ : state) {
        state.PauseTiming();
        // The previous round's store compacted the file, so the gaps have to be put back before
        // each start.
        WriteFile(path, image);
        state.ResumeTiming();
        auto store = std::make_unique<CSRAMMgr>(std::make_unique<C_HAL_SRAM_Mgr>(path));
        // Without a compaction the round would time a much shorter start, so the run is reported
        // as an error.
        if (!store->WasCompacted()) state.SkipWithError("the start did not compact");
        state.PauseTiming();
        // Destroyed while the timing is paused; left to the end of the scope, the teardown would
        // be counted.
        store.reset();
        state.ResumeTiming();
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_StartFullImageFromFile)->Unit(benchmark::kMillisecond);

// The same on an image already in memory: header check and compaction only.
void BM_CheckAndCompactFullImage(benchmark::State& state) {
    const std::vector<std::uint8_t> image = FullImage();
    for (auto _ : state) {
        state.PauseTiming();
        // Copying the image is setup, so it happens before the timing resumes.
        auto memory = std::make_unique<OwnedImage>(image);
        state.ResumeTiming();
        auto store = std::make_unique<CSRAMMgr>(std::move(memory));
        if (!store->WasCompacted()) state.SkipWithError("the start did not compact");
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CheckAndCompactFullImage)->Unit(benchmark::kMillisecond);

// An owner finding its block behind 90 others.
void BM_AllocSRAMVarBehind90Blocks(benchmark::State& state) {
    std::vector<std::uint8_t> zeros(kSize, 0);
    CSRAMMgr store(std::make_unique<OwnedImage>(zeros));
    std::uint8_t* data = nullptr;
    // The blocks are laid down before the loop, 656 bytes each, under the keys 0x10060000 to
    // 0x10060059.
    for (std::uint32_t i = 0; i < kBlocks; ++i) store.AllocSRAMVar(0x10060000 + i, 656, &data);
    for (auto _ : state) {
        // Asks for the last key, 0x10060059, with the size it was created with, so each round
        // finds an existing block and creates none.
        benchmark::DoNotOptimize(store.AllocSRAMVar(0x10060000 + kBlocks - 1, 656, &data));
        benchmark::DoNotOptimize(data);
    }
}
BENCHMARK(BM_AllocSRAMVarBehind90Blocks)->Unit(benchmark::kMicrosecond);

}  // namespace
