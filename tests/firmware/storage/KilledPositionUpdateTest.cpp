// A kill between any two stores of a copy position's or a committed raw
// readout position's update: the internal medium's next start reads the
// position as the old one or the new one (the end of a finished file counts
// as the start of the next), so a copy job or a raw readout neither passes
// over bytes nor delivers them again.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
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

// The copy job's move from a copied file to the next one, killed at any
// store; before the next start the internal list changes outside the
// program, so the file index stored in the move names another file there.
// The copy then goes on where the start put it: no byte of a file that was
// not copied yet is passed over, and a second start after a copy step keeps
// the position. With the list unchanged every block is copied exactly once.
TEST_F(KilledPositionUpdateTest, ACopyMoveKilledAtAnyStoreNeverPassesOverAFileWhenTheListChanges) {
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
    const struct {
        const char* what;
        bool removeCopied;      // the copied (oldest) file is deleted outside the program
        std::uint64_t spacing;  // seconds between the files' starts (5: names one byte apart)
    } rows[] = {
        {"the list unchanged", false, 100},
        {"the copied file removed outside", true, 100},
        {"the list unchanged, names one byte apart", false, 5},
        {"the copied file removed outside, names one byte apart", true, 5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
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
                const std::uint64_t start = Seconds(2026, 3, 1, 8, 0, 0) + row.spacing * f + b;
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
        while ((step = sd->GetEventQueue()->Get()) != nullptr && !step->IsTypeOf(evCTECopyFile::kId))
            sd->Dispatch(step);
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

        std::size_t failed = 0;
        for (std::size_t k = 0; k <= trace.Count(); ++k) {
            image = imageBefore;
            trace.Apply(image.data() + at, 0, k);
            fs::remove_all(sdFolder);
            for (const auto& [name, bytes] : copied) WriteFile(sdFolder + name, bytes);
            RestartStore();
            internal = MakeInternalReady();
            sd = MakeSDReady();
            // The program goes on: one copy step, then it starts again.
            startCopy(sd);
            dispatchCopies(sd, 1);
            Position stepped{}, restarted{};
            internal->GetDataFile()->GetCopyPosition(1, stepped.first, stepped.second);
            Drop(sd);
            RestartInternal(internal);
            internal->GetDataFile()->GetCopyPosition(1, restarted.first, restarted.second);
            EXPECT_EQ(restarted, stepped) << "after " << k << " of " << trace.Count() << " stores";
            sd = MakeSDReady();
            startCopy(sd);
            dispatchCopies(sd, 1001);
            const std::vector<std::uint8_t> onCard = sdData();
            bool whole = true;
            if (!row.removeCopied) {
                // Killed before the first store the position is the old one:
                // the copied file is copied again.
                std::vector<std::uint8_t> expected = snapshot;
                if (k == 0) expected.insert(expected.end(), files[0].begin() + 200, files[0].end());
                for (const auto& file : files) expected.insert(expected.end(), file.begin() + 200, file.end());
                whole = onCard == expected;
            } else {
                for (std::size_t f = 1; f < files.size(); ++f)
                    for (std::size_t b = 200; b < files[f].size(); b += 100)
                        whole = whole && std::search(onCard.begin(), onCard.end(), files[f].begin() + b,
                                                     files[f].begin() + b + 100) != onCard.end();
            }
            EXPECT_TRUE(whole) << "after " << k << " of " << trace.Count() << " stores the card holds " << onCard.size()
                               << " bytes";
            failed += whole ? 0 : 1;
            Drop(sd);
            Drop(internal);
        }
        EXPECT_EQ(failed, 0u) << "of " << trace.Count() + 1 << " states";
    }
}

}  // namespace
}  // namespace fstest
