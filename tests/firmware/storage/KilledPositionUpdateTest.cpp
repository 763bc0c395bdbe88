// A kill between any two stores of a copy position's or a committed raw
// readout position's update: the internal medium's next start reads the
// position as the old one or the new one (the end of a finished file counts
// as the start of the next), so a copy job or a raw readout neither passes
// over bytes nor delivers them again.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

#include "FileSystemFixture.hpp"
#include "firmware/storage/CFileType.hpp"
#include "support/StoreTrace.hpp"

namespace fstest {
namespace {

using vt::storage::TCopyPosition;
using vt::storage::TFamilyVar;
using vt::test::StoreTrace;

using Position = std::pair<std::uint32_t, std::uint32_t>;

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

}  // namespace
}  // namespace fstest
