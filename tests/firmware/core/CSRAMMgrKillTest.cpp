// A kill at any store of a start: the store's compaction and the boot log's
// start are caught store by store, and the program is started again on every
// state that a kill can leave in the mapped memory. Each such start must end
// with every kept block whole, in its order, and the compaction finished.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "firmware/core/CBootLog.hpp"
#include "firmware/core/CSRAMMgr.hpp"
#include "firmware/core/MemoryImage.hpp"
#include "support/StoreTrace.hpp"

namespace {

using vt::test::StoreTrace;
using Image = std::vector<std::uint8_t>;

// A start of the program on a copy of one state; its verdict is empty when
// the start is sound.
using StartOn = std::function<std::string(Image)>;

struct StateFailures {
    std::size_t count = 0;
    std::string first;
};

// Starts the program on every state of `trace`: the image before it and after
// each of its stores.
StateFailures CheckEveryState(const StoreTrace& trace, const StartOn& start) {
    StateFailures failures;
    Image state = trace.Before();
    for (std::size_t k = 0; k <= trace.Count(); ++k) {
        if (k > 0) trace.Apply(state.data(), k - 1, k);
        const std::string verdict = start(state);
        if (!verdict.empty() && failures.count++ == 0)
            failures.first =
                "after " + std::to_string(k) + " of " + std::to_string(trace.Count()) + " stores: " + verdict;
    }
    return failures;
}

Image StateAfter(const StoreTrace& trace, std::size_t stores) {
    Image state = trace.Before();
    trace.Apply(state.data(), 0, stores);
    return state;
}

// Recognisable contents: a byte of owner `owner` at `index`, different for
// every owner and every position, so a moved, shifted or mixed chunk shows.
std::uint8_t ContentByte(std::uint32_t owner, std::uint32_t index) {
    return static_cast<std::uint8_t>(((index + 1) * 2654435761u + owner * 40503u) >> 24);
}

struct KeptBlock {
    std::uint32_t key;
    std::uint32_t size;
    std::uint32_t owner;  // selects the contents
};

struct CompactionCase {
    const char* what;
    std::uint32_t imageSize;
    std::uint32_t firstOldSize;
    std::uint32_t firstNewSize;  // 0: the new block fills the memory up to its end
};

void PrintTo(const CompactionCase& c, std::ostream* out) { *out << c.what; }

// Four owners; the first of them later asks for another size.
constexpr std::uint32_t kOwnerKeys[] = {0x00110000, 0x00200000, 0x00260000, 0x00270000};
constexpr std::uint32_t kOwnerSizes[] = {0, 1500, 1776, 24};  // the first's size comes from the case

struct CompactionScene {
    Image image;                  // the memory before the compacting start
    std::vector<KeptBlock> kept;  // in chain order
};

CompactionScene BuildCompactionScene(const CompactionCase& c) {
    CompactionScene scene{Image(c.imageSize, 0), {}};
    CSRAMMgr store(ImageOf(scene.image));
    for (std::uint32_t owner = 0; owner < 4; ++owner) {
        const std::uint32_t size = owner == 0 ? c.firstOldSize : kOwnerSizes[owner];
        std::uint8_t* data = nullptr;
        EXPECT_EQ(store.AllocSRAMVar(kOwnerKeys[owner], size, &data), 1);
        for (std::uint32_t i = 0; i < size; ++i) data[i] = ContentByte(owner, i);
        if (owner > 0) scene.kept.push_back({kOwnerKeys[owner], size, owner});
    }
    std::uint32_t freeBytes = 0;
    std::uint32_t used = 0;
    std::uint32_t freed = 0;
    store.ScanSRAM(&freeBytes, &used, &freed);
    const std::uint32_t newSize = c.firstNewSize != 0 ? c.firstNewSize : freeBytes - CSRAMMgr::kHeaderSize;
    std::uint8_t* data = nullptr;
    EXPECT_EQ(store.AllocSRAMVar(kOwnerKeys[0], newSize, &data), 1);  // dropped and appended anew
    EXPECT_TRUE(store.WasResized());
    for (std::uint32_t i = 0; i < newSize; ++i) data[i] = ContentByte(4, i);
    scene.kept.push_back({kOwnerKeys[0], newSize, 4});
    return scene;
}

std::string Hex(std::uint32_t value) {
    char text[12];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

// A start of the store on `image`: no format, every kept block found with its
// contents, and the memory exactly as the uninterrupted compaction left it.
std::string StartStore(Image image, const Image& finished, const std::vector<KeptBlock>& kept) {
    CSRAMMgr store(ImageOf(image));
    if (!store.IsHeaderValid()) return "the memory was formatted";
    for (const KeptBlock& block : kept) {
        std::uint8_t* data = nullptr;
        const std::int32_t result = store.AllocSRAMVar(block.key, block.size, &data);
        if (result != 0) return "block " + Hex(block.key) + " answered " + std::to_string(result);
        for (std::uint32_t i = 0; i < block.size; ++i)
            if (data[i] != ContentByte(block.owner, i))
                return "block " + Hex(block.key) + " differs at byte " + std::to_string(i);
    }
    if (image != finished) return "the memory differs from the finished compaction";
    return {};
}

// A start of the store, caught store by store on `image`.
StoreTrace CaptureStoreStart(Image& image, bool* compacted) {
    return StoreTrace::Capture(image.data(), image.size(), [&] {
        CSRAMMgr store(ImageOf(image));
        *compacted = store.WasCompacted();
    });
}

class StoreKill : public ::testing::TestWithParam<CompactionCase> {};

TEST_P(StoreKill, EveryStateOfACompactingStartStartsAgainWithTheKeptBlocksWhole) {
    CompactionScene scene = BuildCompactionScene(GetParam());
    Image live = scene.image;
    bool compacted = false;
    const StoreTrace trace = CaptureStoreStart(live, &compacted);
    ASSERT_TRUE(trace.Complete());
    ASSERT_TRUE(compacted);
    ASSERT_EQ(StartStore(live, live, scene.kept), "");

    const StateFailures failures =
        CheckEveryState(trace, [&](Image state) { return StartStore(std::move(state), live, scene.kept); });
    EXPECT_EQ(failures.count, 0u) << failures.first;
}

// The start after a kill finishes the compaction; a kill during that start
// must be as harmless.
TEST_P(StoreKill, EveryStateOfAStartThatFinishesAKilledCompactionStartsAgain) {
    CompactionScene scene = BuildCompactionScene(GetParam());
    Image live = scene.image;
    bool compacted = false;
    const StoreTrace first = CaptureStoreStart(live, &compacted);
    ASSERT_TRUE(first.Complete());
    const Image& finished = live;

    constexpr std::size_t kKills = 6;
    for (std::size_t kill = 1; kill <= kKills; ++kill) {
        const std::size_t stores = first.Count() * kill / (kKills + 1);
        Image killed = StateAfter(first, stores);
        const StoreTrace second = CaptureStoreStart(killed, &compacted);
        ASSERT_TRUE(second.Complete());
        const StateFailures failures =
            CheckEveryState(second, [&](Image state) { return StartStore(std::move(state), finished, scene.kept); });
        EXPECT_EQ(failures.count, 0u) << "killed after " << stores << " of " << first.Count()
                                      << " stores of the first start; then " << failures.first;
    }
}

INSTANTIATE_TEST_SUITE_P(Compactions, StoreKill,
                         ::testing::Values(CompactionCase{"room behind the chain", 16 * 1024, 100, 200},
                                           CompactionCase{"chain up to the memory's end", 16 * 1024, 100, 0},
                                           CompactionCase{"a small gap", 16 * 1024, 4, 8}),
                         [](const ::testing::TestParamInfo<CompactionCase>& info) {
                             std::string name;
                             for (const char* p = info.param.what; *p != '\0'; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

using Lines = std::vector<std::string>;

Lines LogLines(CLog& log) {
    Lines lines;
    char line[ILog::kLineCapacity];
    std::uint8_t more = 0;
    if (!log.ReadFirstLine(1, line, &more)) return lines;
    lines.push_back(line);
    while (more && log.ReadNextLine(1, line, &more)) lines.push_back(line);
    return lines;
}

std::string Describe(const Lines& lines) {
    return std::to_string(lines.size()) + " lines, first \"" + (lines.empty() ? std::string() : lines.front()) +
           "\", last \"" + (lines.empty() ? std::string() : lines.back()) + "\"";
}

// The entries that a log which showed `before` keeps through a write: all of
// them, but the oldest when the log was full (the write takes its slot).
Lines KeptThroughAWrite(const Lines& before) {
    return Lines(before.begin() + (before.size() == CLog::kSlotCount ? 1 : 0), before.end());
}

// Whether `lines` are the entries of a log that showed `before`, after the
// write of `text` into it.
bool ShowsTheWrite(const Lines& lines, const Lines& before, const std::string& text) {
    const Lines kept = KeptThroughAWrite(before);
    const std::string tail = ";" + text;
    return lines.size() == kept.size() + 1 && std::equal(kept.begin(), kept.end(), lines.begin()) &&
           lines.back().size() >= tail.size() &&
           lines.back().compare(lines.back().size() - tail.size(), tail.size(), tail) == 0;
}

// A start at a store of the write of `text` into a log that showed `before`
// shows its entries as they were, without the oldest that the write drops,
// or with the new entry; never fewer, never a changed one.
std::string JudgeStartDuringAWrite(const Lines& lines, const Lines& before, const std::string& text) {
    if (lines == before || lines == KeptThroughAWrite(before) || ShowsTheWrite(lines, before, text)) return {};
    return Describe(lines) + " of " + std::to_string(before.size()) + " before";
}

// The program on `image`: a start of the store and the boot log, as the main
// control manager makes them; what the log shows then.
Lines BootLogLinesOn(Image image) {
    CSRAMMgr store(ImageOf(image));
    CBootLog log(&store);
    return LogLines(log);
}

constexpr const char* kNextStep = "the step after the start";

// A start of the store and the boot log on `image`: the log holds the lines
// it held before; the program goes on with a write and starts again, and the
// log holds them and the new entry.
std::string StartWithBootLog(Image image, const Lines& expected) {
    {
        CSRAMMgr store(ImageOf(image));
        if (!store.IsHeaderValid()) return "the memory was formatted";
        CBootLog log(&store);
        const Lines lines = LogLines(log);
        if (lines != expected) return Describe(lines);
        log.Write(kNextStep);
    }
    const Lines again = BootLogLinesOn(image);
    if (!ShowsTheWrite(again, expected, kNextStep))
        return "after the next write, the second start shows " + Describe(again);
    return {};
}

// The block in front of the boot log takes a new size, so the next start
// compacts and moves the log's block; the log's own start then follows it,
// and the log's next write goes into the moved block.
TEST(LogKill, EveryStateOfAStartThatMovesTheBootLogKeepsItsEntries) {
    constexpr std::uint32_t kFrontKey = 0x00020000;
    Image image(16 * 1024, 0);
    Lines expected;
    {
        CSRAMMgr store(ImageOf(image));
        std::uint8_t* front = nullptr;
        ASSERT_EQ(store.AllocSRAMVar(kFrontKey, 200, &front), 1);
        {
            CBootLog log(&store);
            ASSERT_TRUE(log.IsPersistent());
            for (int i = 0; i < 30; ++i) log.Write(("boot step " + std::to_string(i)).c_str());
            expected = LogLines(log);
        }
        ASSERT_EQ(expected.size(), 30u);
        ASSERT_EQ(store.AllocSRAMVar(kFrontKey, 300, &front), 1);
    }

    bool compacted = false;
    const StoreTrace trace = StoreTrace::Capture(image.data(), image.size(), [&] {
        CSRAMMgr store(ImageOf(image));
        compacted = store.WasCompacted();
        CBootLog log(&store);
    });
    ASSERT_TRUE(trace.Complete());
    ASSERT_TRUE(compacted);
    ASSERT_EQ(StartWithBootLog(image, expected), "");

    const StateFailures failures =
        CheckEveryState(trace, [&](Image state) { return StartWithBootLog(std::move(state), expected); });
    EXPECT_EQ(failures.count, 0u) << failures.first;
}

// A write into the boot log: every state shows the entries it held before
// (a full log without the oldest, whose slot the write takes) or the entries
// it holds after, never fewer. The program goes on from each state: it starts
// and writes the next entry, and a start at any store of that (the first
// start's own stores included) keeps every entry that the first start showed.
TEST(LogKill, EveryStateOfAWriteKeepsTheOtherEntriesThroughTheNextStartAndWrite) {
    const std::string written = "the step being written";
    for (const int entries : {0, 30, 100, 130}) {
        SCOPED_TRACE(std::to_string(entries) + " entries written before");
        Image image(16 * 1024, 0);
        Lines before, after;
        {
            CSRAMMgr store(ImageOf(image));
            CBootLog log(&store);
            ASSERT_TRUE(log.IsPersistent());
            for (int i = 0; i < entries; ++i) log.Write(("boot step " + std::to_string(i)).c_str());
            before = LogLines(log);
        }
        const StoreTrace trace = StoreTrace::Capture(image.data(), image.size(), [&] {
            CSRAMMgr store(ImageOf(image));
            CBootLog log(&store);
            log.Write(written.c_str());
            after = LogLines(log);
        });
        ASSERT_TRUE(trace.Complete());
        ASSERT_TRUE(ShowsTheWrite(after, before, written)) << Describe(after);
        const StateFailures failures = CheckEveryState(trace, [&](Image state) -> std::string {
            Lines shown;
            const StoreTrace next = StoreTrace::Capture(state.data(), state.size(), [&] {
                CSRAMMgr store(ImageOf(state));
                CBootLog log(&store);
                shown = LogLines(log);
                log.Write(kNextStep);
            });
            if (!next.Complete()) return "the next start and write were not caught whole";
            const std::string first = JudgeStartDuringAWrite(shown, before, written);
            if (!first.empty()) return "the start shows " + first;
            const StateFailures again = CheckEveryState(next, [&](Image killed) {
                return JudgeStartDuringAWrite(BootLogLinesOn(std::move(killed)), shown, kNextStep);
            });
            if (again.count != 0)
                return "the start showed " + Describe(shown) + "; then " + std::to_string(again.count) +
                       " states of its next write fail, first " + again.first;
            const Lines last = BootLogLinesOn(state);
            if (!ShowsTheWrite(last, shown, kNextStep))
                return "the start showed " + Describe(shown) + "; after the next write, " + Describe(last);
            return {};
        });
        EXPECT_EQ(failures.count, 0u) << failures.first;
    }
}

}  // namespace
