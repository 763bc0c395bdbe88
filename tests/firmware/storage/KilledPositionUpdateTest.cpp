// A kill between any two stores of a copy position's or a committed raw
// readout position's update: the internal medium's next start reads the
// position as the old one or the new one (the end of a finished file counts
// as the start of the next), so a copy job or a raw readout neither passes
// over bytes nor delivers them again.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>

#include "FileSystemFixture.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/storage/CFileType.hpp"
#include "support/StoreTrace.hpp"

namespace fstest {
namespace {

using vt::storage::TCopyPosition;
using vt::storage::TFamilyVar;
using vt::test::StoreTrace;

using Position = std::pair<std::uint32_t, std::uint32_t>;
namespace fs = std::filesystem;

class KilledPositionUpdateTest : public FileSystemTest {
protected:
    // Four files of one block each (indexes 0 to 3, the last one current).
    void Record(CFileType* data) {
        data->SetActualConfig(7, MakeSnapshot(7).data(), 200);
        const std::uint64_t t = Seconds(2026, 11, 1, 0, 0, 0);
        for (std::uint16_t n = 0; n < 4; ++n)
            ASSERT_EQ(data->AddDataToFile(MakeBlock(n, t + n, t + n).data(), 100, 1), AddResult::kWritten);
        ASSERT_EQ(data->GetCurrentIndex(), 3u);
    }

    // The position the copy job goes on from: a finished file's end is the next file's start.
    static Position Resumed(CFileType* data, Position position) {
        TFileEntry entry{};
        while (position.first != data->GetCurrentIndex() && data->GetEntry(position.first, entry) &&
               position.second >= entry.size)
            position = {data->NextIndex(position.first), 0};
        return position;
    }

    // Starts the internal medium on every state of `trace` (the image's bytes
    // from `at` on); where `startsAt` finds the position must be `before` or
    // `after`. Leaves the medium started on the image as the update left it.
    void ExpectEveryStateStartsAt(const StoreTrace& trace, std::size_t at, CFileSystem*& internal,
                                  const std::function<Position(CFileType*)>& startsAt, Position before,
                                  Position after) {
        Drop(internal);
        for (std::size_t k = 0; k <= trace.Count(); ++k) {
            std::copy(trace.Before().begin(), trace.Before().end(), image.begin() + static_cast<std::ptrdiff_t>(at));
            trace.Apply(image.data() + at, 0, k);
            RestartStore();
            internal = MakeInternalReady();
            const Position started = startsAt(internal->GetDataFile());
            EXPECT_TRUE(started == before || started == after)
                << "after " << k << " of " << trace.Count() << " stores: file " << started.first << " offset "
                << started.second;
            Drop(internal);
        }
        RestartStore();
        internal = MakeInternalReady();
    }
};

TEST_F(KilledPositionUpdateTest, EveryStateOfACopyPositionUpdateStartsAsTheOldOrTheNewPosition) {
    CFileSystem* internal = MakeInternalReady();
    Record(internal->GetDataFile());
    TFileEntry file1{}, file2{}, file3{};
    internal->GetDataFile()->GetEntry(1, file1);
    internal->GetDataFile()->GetEntry(2, file2);
    internal->GetDataFile()->GetEntry(3, file3);
    ASSERT_EQ(file1.size, 300u);

    const struct {
        const char* what;
        Position from;
        const char* fromName;
        std::function<void(CFileType*)> update;
        Position to;
    } rows[] = {
        {"a copied file moves on to the next",
         {1, 250},
         file1.name,
         [](CFileType* d) { d->SetCopyPosition(1, 1, 300); },
         {2, 0}},
        {"a refused copy keeps its file",
         {1, 220},
         file1.name,
         [](CFileType* d) { d->SetCopyPosition(1, 1, 260); },
         {1, 260}},
        {"an unreadable file is passed over",
         {1, 220},
         file1.name,
         [](CFileType* d) { d->SkipCopyFile(1, 1); },
         {2, 0}},
        {"the current file's copy grows",
         {3, 220},
         file3.name,
         [](CFileType* d) { d->SetCopyPosition(1, 3, 300); },
         {3, 300}},
        {"a reset goes back to the oldest file",
         {2, 250},
         file2.name,
         [](CFileType* d) { d->ResetCopyPosition(1); },
         {0, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        CFileType* data = internal->GetDataFile();
        TCopyPosition& position = data->GetVar()->copyPositions[1];
        position.fileIndex = row.from.first;
        position.offset = row.from.second;
        std::memset(position.name, 0, sizeof position.name);
        std::strcpy(position.name, row.fromName);
        auto* area = reinterpret_cast<std::uint8_t*>(&position);
        const std::size_t at = static_cast<std::size_t>(area - image.data());
        const StoreTrace trace = StoreTrace::Capture(area, sizeof position, [&] { row.update(data); });
        ASSERT_TRUE(trace.Complete());
        ASSERT_GT(trace.Count(), 0u);
        const Position before = Resumed(data, row.from), after = Resumed(data, row.to);
        ExpectEveryStateStartsAt(
            trace, at, internal,
            [](CFileType* d) {
                Position started{};
                d->GetCopyPosition(1, started.first, started.second);
                return Resumed(d, started);
            },
            before, after);
    }
    Drop(internal);
}

TEST_F(KilledPositionUpdateTest, EveryStateOfACommittedReadoutPositionStartsAsTheOldOrTheNewPosition) {
    CFileSystem* internal = MakeInternalReady();
    Record(internal->GetDataFile());
    constexpr std::uint16_t kReader = 2;
    std::uint8_t buffer[400];
    const struct {
        const char* what;
        std::function<void(CFileType*)> before, update;
    } rows[] = {
        {"a commit behind the next file's block",
         [&](CFileType* d) {
             d->ResetRawReadout(kReader);
             d->CommitRawPosition(kReader);
         },
         [&](CFileType* d) {
             ASSERT_TRUE(d->OpenRawReadout(kReader));
             ASSERT_EQ(d->ReadRawBytes(kReader, buffer, 200), 200u);
             d->CommitRawPosition(kReader);
         }},
        {"a reset to the oldest file",
         [&](CFileType* d) {
             ASSERT_TRUE(d->OpenRawReadout(kReader));
             ASSERT_EQ(d->ReadRawBytes(kReader, buffer, 100), 100u);
             d->CommitRawPosition(kReader);
             d->CancelReadout(kReader, 1);
         },
         [&](CFileType* d) { d->ResetRawReadout(kReader); }},
    };
    // Where the next raw readout starts.
    const auto start = [&](CFileType* d) {
        EXPECT_TRUE(d->OpenRawReadout(kReader));
        const vt::storage::TReadoutSlot& slot = d->GetVar()->slots[kReader];
        const Position at = Resumed(d, {slot.rawIndex, slot.rawOffset});
        d->CancelReadout(kReader, 1);
        return at;
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        CFileType* data = internal->GetDataFile();
        row.before(data);
        vt::storage::TReadoutSlot& slot = data->GetVar()->slots[kReader];
        const Position before = Resumed(data, {slot.blockIndex, slot.blockOffset});
        auto* area = reinterpret_cast<std::uint8_t*>(&slot);
        const std::size_t at = static_cast<std::size_t>(area - image.data());
        const StoreTrace trace = StoreTrace::Capture(area, sizeof slot, [&] { row.update(data); });
        ASSERT_TRUE(trace.Complete());
        const Position after = Resumed(data, {slot.blockIndex, slot.blockOffset});
        ASSERT_NE(before, after);
        ExpectEveryStateStartsAt(trace, at, internal, start, before, after);
    }
    Drop(internal);
}

// The copy job's move between two files, and the files listed beside them.
struct CopyMoveCase {
    const char* what;
    bool removeCopied;  // the copied (oldest) file is deleted outside the program
    // The four files' starts in March 2026: day, hour, minute, second.
    std::array<std::array<std::uint16_t, 4>, 4> starts;
};

void PrintTo(const CopyMoveCase& row, std::ostream* out) { *out << row.what; }

const CopyMoveCase kCopyMoves[] = {
    {"the list unchanged", false, {{{1, 8, 0, 0}, {1, 8, 1, 40}, {1, 8, 3, 20}, {1, 8, 5, 0}}}},
    {"the copied file removed outside", true, {{{1, 8, 0, 0}, {1, 8, 1, 40}, {1, 8, 3, 20}, {1, 8, 5, 0}}}},
    {"the list unchanged, names one byte apart", false, {{{1, 8, 0, 0}, {1, 8, 0, 5}, {1, 8, 0, 10}, {1, 8, 0, 15}}}},
    {"the copied file removed outside, names one byte apart",
     true,
     {{{1, 8, 0, 0}, {1, 8, 0, 5}, {1, 8, 0, 10}, {1, 8, 0, 15}}}},
    // 09-00-00 to 10-00-00: the hour's first digit is the first that
    // differs, and a file of a day's copy behind is named 19-00-00.
    {"hourly files, one named as the move's first digit with the old second",
     false,
     {{{1, 9, 0, 0}, {1, 10, 0, 0}, {1, 19, 0, 0}, {1, 20, 0, 0}}}},
    {"hourly files, one named as the move's first digit with the old second, the copied file removed outside",
     true,
     {{{1, 9, 0, 0}, {1, 10, 0, 0}, {1, 19, 0, 0}, {1, 20, 0, 0}}}},
    // 03-01 23-00-00 to 03-02 00-00-00: the day, then the hour's digits.
    {"hourly files over midnight, the next day's 23-00-00 and 03-00-00 listed",
     false,
     {{{1, 23, 0, 0}, {2, 0, 0, 0}, {2, 3, 0, 0}, {2, 23, 0, 0}}}},
    // 10-00-00 to 11-00-00 and on to 12-00-00: both moves change the same
    // byte, so the list one file shorter holds the next move's pair at the
    // stored index.
    {"hourly files one byte apart, the copied file removed outside",
     true,
     {{{1, 10, 0, 0}, {1, 11, 0, 0}, {1, 12, 0, 0}, {1, 13, 0, 0}}}},
};

// One case an entry: the cases' store-by-store runs are spread over the
// test's shards.
class KilledCopyMoveTest : public KilledPositionUpdateTest, public ::testing::WithParamInterface<CopyMoveCase> {};

// The copy job's move from a copied file to the next one, killed at any
// store; before the next start the internal list may change outside the
// program, so the file index stored in the move names another file there.
// The copy then goes on where the start put it: no byte of a file that was
// not copied yet is passed over, and a second start after a copy step keeps
// the position. With the list unchanged every block is copied exactly once.
// Where the start itself stores into the position, it is killed at each of
// those stores too and started again. Files an hour apart and a day of them
// listed: no state of the move reads as a listed file other than the two.
TEST_P(KilledCopyMoveTest, ACopyMoveKilledAtAnyStoreNeverPassesOverAFileWhenTheListChanges) {
    const std::vector<std::uint8_t> snapshot = MakeSnapshot(7);
    const std::string internalFolder = Root(0) + "rec_data/", sdFolder = Root(1) + "rec_data/";
    const auto startCopy = [](CFileSystem* sd) {
        EXPECT_TRUE(static_cast<RtReactive*>(sd)->GenerateDefaultEvent(new evStartCopyToExtMedium(1, 0)));
    };
    // Runs the card's events until `copies` copy events ran or none is left.
    const auto dispatchCopies = [](CFileSystem* sd, int copies) {
        for (int steps = 0; steps < copies;) {
            RtEvent* event = sd->GetEventQueue()->Get();
            if (event == nullptr) break;
            steps += event->IsTypeOf(evCTECopyFile::kId) ? 1 : 0;
            sd->Dispatch(event);
        }
    };
    const auto sdData = [&] {
        std::vector<std::uint8_t> all;
        for (const auto& name : ListFolder(sdFolder)) {
            const auto bytes = ReadFile(sdFolder + name);
            all.insert(all.end(), bytes.begin(), bytes.end());
        }
        return all;
    };
    const CopyMoveCase& row = GetParam();
    for (std::uint32_t medium : {0u, 1u}) fs::remove_all(Root(medium));
    std::fill(image.begin(), image.end(), 0);
    RestartStore();
    CFileSystem* internal = MakeInternalReady();
    CFileSystem* sd = MakeSDReady();
    CFileType* data = internal->GetDataFile();
    // Four files of two blocks, the newest current.
    data->SetActualConfig(7, snapshot.data(), static_cast<std::uint32_t>(snapshot.size()));
    std::vector<std::vector<std::uint8_t>> files;
    for (std::uint16_t f = 0; f < 4; ++f) {
        files.push_back(snapshot);
        for (std::uint16_t b = 0; b < 2; ++b) {
            const auto& s = row.starts[f];
            const std::uint64_t start = Seconds(2026, 3, s[0], s[1], s[2], s[3]) + b;
            const auto block = MakeBlock(static_cast<std::uint16_t>(2 * f + b + 1), start, start);
            ASSERT_EQ(data->AddDataToFile(block.data(), 100, b == 0 && f > 0 ? 1 : 0), AddResult::kWritten);
            files.back().insert(files.back().end(), block.begin(), block.end());
        }
    }
    data->ResetCopyPosition(1);
    const std::vector<std::uint8_t> imageBefore = image;

    // The copy job's first step copies file 0 and moves the position on to file 1.
    startCopy(sd);
    RtEvent* step = nullptr;
    while ((step = sd->GetEventQueue()->Get()) != nullptr && !step->IsTypeOf(evCTECopyFile::kId)) sd->Dispatch(step);
    ASSERT_NE(step, nullptr);
    TCopyPosition& position = data->GetVar()->copyPositions[1];
    auto* area = reinterpret_cast<std::uint8_t*>(&position);
    const std::size_t at = static_cast<std::size_t>(area - image.data());
    const StoreTrace trace = StoreTrace::Capture(area, sizeof position, [&] { sd->Dispatch(step); });
    ASSERT_TRUE(trace.Complete());
    ASSERT_EQ(position.fileIndex, 1u);
    std::map<std::string, std::vector<std::uint8_t>> copied;
    for (const auto& name : ListFolder(sdFolder)) copied[name] = ReadFile(sdFolder + name);
    Drop(sd);
    Drop(internal);
    TFileEntry first{};
    if (row.removeCopied) {
        RestartStore();
        internal = MakeInternalReady();
        ASSERT_TRUE(internal->GetDataFile()->GetEntry(0, first));
        Drop(internal);
        ASSERT_TRUE(fs::remove(internalFolder + first.name));
    }

    // The program started on the image as it is (the card as the copy
    // step left it) goes on: one copy step, then it starts again and
    // copies the rest. `copiedAgain`: the copied file's blocks are on the
    // card twice. Whether the card holds every block.
    const auto goesOn = [&](bool copiedAgain, const std::string& state) {
        fs::remove_all(sdFolder);
        for (const auto& [name, bytes] : copied) WriteFile(sdFolder + name, bytes);
        RestartStore();
        internal = MakeInternalReady();
        sd = MakeSDReady();
        startCopy(sd);
        dispatchCopies(sd, 1);
        Position stepped{}, restarted{};
        internal->GetDataFile()->GetCopyPosition(1, stepped.first, stepped.second);
        Drop(sd);
        RestartInternal(internal);
        internal->GetDataFile()->GetCopyPosition(1, restarted.first, restarted.second);
        EXPECT_EQ(restarted, stepped) << state;
        sd = MakeSDReady();
        startCopy(sd);
        dispatchCopies(sd, 1001);
        const std::vector<std::uint8_t> onCard = sdData();
        bool whole = true;
        if (!row.removeCopied) {
            std::vector<std::uint8_t> expected = snapshot;
            if (copiedAgain) expected.insert(expected.end(), files[0].begin() + 200, files[0].end());
            for (const auto& file : files) expected.insert(expected.end(), file.begin() + 200, file.end());
            whole = onCard == expected;
        } else {
            for (std::size_t f = 1; f < files.size(); ++f)
                for (std::size_t b = 200; b < files[f].size(); b += 100)
                    whole = whole && std::search(onCard.begin(), onCard.end(), files[f].begin() + b,
                                                 files[f].begin() + b + 100) != onCard.end();
        }
        EXPECT_TRUE(whole) << state << " the card holds " << onCard.size() << " bytes";
        Drop(sd);
        Drop(internal);
        return whole;
    };

    std::size_t failed = 0, states = 0;
    for (std::size_t k = 0; k <= trace.Count(); ++k) {
        const std::string state = "after " + std::to_string(k) + " of " + std::to_string(trace.Count()) + " stores";
        image = imageBefore;
        trace.Apply(image.data() + at, 0, k);
        const std::vector<std::uint8_t> killed = image;
        // Killed before the first store the position is the old one: the
        // copied file is copied again.
        failed += goesOn(k == 0, state) ? 0 : 1;
        ++states;
        // The start on this state, killed at each of its own stores into the position.
        image = killed;
        RestartStore();
        CFileSystem* started = nullptr;
        const StoreTrace start =
            StoreTrace::Capture(image.data() + at, sizeof position, [&] { started = MakeInternalReady(); });
        Drop(started);
        ASSERT_TRUE(start.Complete());
        for (std::size_t j = 1; j < start.Count(); ++j) {
            image = killed;
            start.Apply(image.data() + at, 0, j);
            failed += goesOn(k == 0, state + ", its start killed after " + std::to_string(j) + " of " +
                                         std::to_string(start.Count()) + " stores")
                          ? 0
                          : 1;
            ++states;
        }
    }
    EXPECT_EQ(failed, 0u) << "of " << states << " states";
}

INSTANTIATE_TEST_SUITE_P(Cases, KilledCopyMoveTest, ::testing::ValuesIn(kCopyMoves));

// A move to the next file stopped in an image saved by the program before
// the move set a mark at the names' first difference while it rewrote the
// bytes behind: its states between the two names still start on the entered
// file, and its whole left name with an offset as the left file copied.
TEST_F(KilledPositionUpdateTest, AMoveStoppedInAnImageOfTheEarlierMoveStartsAsBefore) {
    const std::vector<std::uint8_t> snapshot = MakeSnapshot(7);
    const struct {
        const char* what;
        std::array<std::uint64_t, 3> starts;
        const char* from;  // the left file's bytes replaced in the stopped state
        const char* to;
        std::uint32_t offset;
        Position started;
    } rows[] = {
        {"names one byte apart, the byte marked",
         {Seconds(2026, 3, 1, 8, 0, 0), Seconds(2026, 3, 1, 8, 0, 5), Seconds(2026, 3, 1, 8, 0, 10)},
         "08-00-00",
         "08-00-0\x01",
         0,
         {1, 0}},
        {"names one byte apart, the byte marked before the offset",
         {Seconds(2026, 3, 1, 8, 0, 0), Seconds(2026, 3, 1, 8, 0, 5), Seconds(2026, 3, 1, 8, 0, 10)},
         "08-00-00",
         "08-00-0\x01",
         400,
         {1, 0}},
        {"over midnight, the day rewritten",
         {Seconds(2026, 3, 1, 23, 0, 0), Seconds(2026, 3, 2, 0, 0, 0), Seconds(2026, 3, 2, 1, 0, 0)},
         "01 23-00-00",
         "02 23-00-00",
         400,
         {1, 0}},
        {"over midnight, the day and the hour's first digit rewritten",
         {Seconds(2026, 3, 1, 23, 0, 0), Seconds(2026, 3, 2, 0, 0, 0), Seconds(2026, 3, 2, 1, 0, 0)},
         "01 23-00-00",
         "02 03-00-00",
         0,
         {1, 0}},
        {"the left name whole with its offset",
         {Seconds(2026, 3, 1, 23, 0, 0), Seconds(2026, 3, 2, 0, 0, 0), Seconds(2026, 3, 2, 1, 0, 0)},
         "01 23-00-00",
         "01 23-00-00",
         400,
         {0, 400}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(Root(0));
        std::fill(image.begin(), image.end(), 0);
        RestartStore();
        CFileSystem* internal = MakeInternalReady();
        CFileType* data = internal->GetDataFile();
        data->SetActualConfig(7, snapshot.data(), static_cast<std::uint32_t>(snapshot.size()));
        for (std::uint16_t f = 0; f < 3; ++f)
            for (std::uint16_t b = 0; b < 2; ++b) {
                const std::uint64_t start = row.starts[f] + b;
                const auto block = MakeBlock(static_cast<std::uint16_t>(2 * f + b + 1), start, start);
                ASSERT_EQ(data->AddDataToFile(block.data(), 100, b == 0 && f > 0 ? 1 : 0), AddResult::kWritten);
            }
        TFileEntry left{};
        ASSERT_TRUE(data->GetEntry(0, left));
        ASSERT_EQ(left.size, 400u);
        TCopyPosition& position = data->GetVar()->copyPositions[1];
        std::memset(position.name, 0, sizeof position.name);
        std::strcpy(position.name, left.name);
        char* replaced = std::strstr(position.name, row.from);
        ASSERT_NE(replaced, nullptr);
        std::memcpy(replaced, row.to, std::strlen(row.to));
        position.name[70] = 1;
        position.fileIndex = 0;
        position.offset = row.offset;
        RestartInternal(internal);
        Position started{};
        internal->GetDataFile()->GetCopyPosition(1, started.first, started.second);
        EXPECT_EQ(started, row.started);
        Drop(internal);
    }
}

}  // namespace
}  // namespace fstest
