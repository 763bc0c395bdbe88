// The screen snapshot end to end (capture, BMP build, write, close) into a
// local folder, at most 50 ms, beside a plain write of the same 385,078
// bytes into the same folder; the counter "ratio" is the snapshot's time
// over the plain write's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchGuiToolkit.hpp"
#include "bench/BenchLimit.hpp"
#include "bench/BenchTempFolder.hpp"
#include "firmware/core/IGraphic.hpp"
#include "firmware/core/Notification.hpp"
#include "firmware/screens/CScreenSnapshot.hpp"
#include "framework/rtframework.hpp"
#include "support/FakeFileSystem.hpp"
#include "support/FakeMainSysMgr.hpp"
#include "support/FakeStorageSysMgr.hpp"

namespace {

// Times one snapshot save and one plain write of as many bytes in the same round, so that both
// meet the same disk conditions. CScreenSnapshot takes its picture from ToolkitGraphic and reaches
// the three FolderMedium objects through the fake storage and main managers, which pass its file
// calls on to stdio. The snapshot alone counts towards the benchmark's time and limit. The plain
// write runs while that timing is paused and is measured by a steady clock, which feeds the ratio.
constexpr std::uint32_t kFileSize = 385078;

// A medium whose root is the current folder, written through stdio.
class FolderMedium : public FakeFileSystem {
public:
    FolderMedium() { usedPercent = 1; }
    Handle OpenFile(const char* name, const char* mode, const char*) override {
        // Only the first letter of the mode counts: "w" creates or empties the file, and every
        // other mode opens it for reading. Binary mode keeps the bytes as they are.
        std::FILE* file = std::fopen(name, mode[0] == 'w' ? "wb" : "rb");
        if (file == nullptr) return IFileFunctions::kInvalidHandle;
        // Handles count up from 1 and are not reused after a close, so an old handle finds no
        // entry in the map.
        open[next] = file;
        return next++;
    }
    std::uint32_t WriteFile(Handle handle, const void* buffer, std::uint32_t count) override {
        const auto found = open.find(handle);
        // With an element size of 1, fwrite returns bytes, so a short write shows up as a smaller
        // count; an unknown handle gives 0.
        return found != open.end() ? static_cast<std::uint32_t>(std::fwrite(buffer, 1, count, found->second)) : 0;
    }
    std::int32_t CloseFile(Handle handle) override {
        const auto found = open.find(handle);
        if (found == open.end()) return -1;
        std::fclose(found->second);
        // Erasing the entry makes a second close of the same handle return -1 instead of closing
        // the stream twice.
        open.erase(found);
        return 0;
    }
    bool DeleteFile(const char* name, const char*) override { return std::remove(name) == 0; }
    bool FileExists(const char* name, const char*) override {
        // A file counts as existing when it can be opened for reading.
        std::FILE* file = std::fopen(name, "rb");
        if (file != nullptr) std::fclose(file);
        return file != nullptr;
    }
    std::uint32_t GetFileSize(const char*, const char*) override { return kFileSize; }

private:
    std::map<Handle, std::FILE*> open;
    Handle next = 1;
};

class ToolkitGraphic : public IGraphic {
public:
    std::uint8_t IsReady() override { return 1; }
    std::uint8_t* CaptureScreen(std::uint32_t& size) override {
        size = 0;
        // The corners are inclusive: 0 to 799 and 0 to 479 make 800 by 480, or 384,000 pixels.
        return GuiThing::Screen()->MakeBmpImage(size, GuiArea(0, 0, 799, 479));
    }
};

void BM_SnapshotEndToEnd(benchmark::State& state) {
    // The library may call this function several times while it looks for an iteration count; the
    // static keeps RtInit to one call.
    static const bool framework = RtInit(0, 0, 0, 0, 100, 100, true);
    (void)framework;
    BenchTempFolder folder("vt-snapshot-bench");
    BenchGuiToolkit gui;
    SetShutdownPending();
    FolderMedium internal, sd, usb;
    FakeStorageSysMgr storage;
    storage.itsIFileSystem.Add(&internal);
    storage.itsIFileSystem.Add(&sd);
    storage.itsIFileSystem.Add(&usb);
    FakeMainSysMgr main;
    main.StoreItsIStorageSysMgr(&storage);
    ToolkitGraphic graphic;
    const std::vector<std::uint8_t> plain(kFileSize, 0x5A);
    double snapshotSeconds = 0, plainSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        CScreenSnapshot snapshot(&graphic, &main, nullptr);
        // SkipWithError does not leave the loop body, so the plain write of this round still runs
        // after a failed save.
        if (!snapshot.Save(false)) state.SkipWithError("the snapshot was not written");
        const auto middle = std::chrono::steady_clock::now();
        state.PauseTiming();
        std::FILE* file = std::fopen("Plain.bmp", "wb");
        if (file == nullptr || std::fwrite(plain.data(), 1, plain.size(), file) != plain.size())
            state.SkipWithError("the plain write failed");
        if (file != nullptr) std::fclose(file);
        // Taken after fclose, because closing flushes what stdio still buffers and that belongs to
        // the cost of the write.
        const auto end = std::chrono::steady_clock::now();
        state.ResumeTiming();
        snapshotSeconds += std::chrono::duration<double>(middle - start).count();
        plainSeconds += std::chrono::duration<double>(end - middle).count();
    }
    // A ratio of sums over all rounds, not a mean of ratios: 30 ms of snapshots over 10 ms of
    // plain writes gives 3.
    if (plainSeconds > 0) state.counters["ratio"] = snapshotSeconds / plainSeconds;
    bench::LimitTime(state, 50);
    main.StoreItsIStorageSysMgr(nullptr);
}
BENCHMARK(BM_SnapshotEndToEnd)->Unit(benchmark::kMillisecond);

}  // namespace
