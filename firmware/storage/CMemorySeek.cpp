// Read-back of the memory's own stored data: record seekers that walk from a
// copy of a write ring's open block into the recorded files and back, in
// either direction, and the decoders of group, event and analysis records
// into the result layouts of the searches. Runs on the memory's thread. The
// decoders never read past the record they stand on: a damaged length ends
// the decoding, and whatever was not decoded reads as "no value".

#include <algorithm>
#include <cstring>

#include "firmware/core/DateTime.hpp"
#include "firmware/storage/CFileType.hpp"
#include "firmware/storage/CMemory.hpp"
#include "firmware/storage/StorageFormat.hpp"

namespace vt::storage {

// The 136-byte value result record and the result texts are the layouts the
// block readers and the recording path already use.
static_assert(sizeof(TSampleRecord) == 136 && offsetof(TSampleRecord, summerTime) == 33);
static_assert(CMemory::kAnalysisResultSize == sizeof(TAnalysisResult));
static_assert(CDataBlock::kResultUnitUserId == TAnalysisResultTexts::kRecordUserId);
static_assert(CDataBlock::kResultUnitUserName == TAnalysisResultTexts::kRecordUserName);
static_assert(CDataBlock::kResultUnitText[0] == TAnalysisResultTexts::kText[0] &&
              CDataBlock::kResultUnitText[1] == TAnalysisResultTexts::kText[1] &&
              CDataBlock::kResultUnitText[2] == TAnalysisResultTexts::kText[2]);
static_assert(CDataBlock::kResultTextUnits == TAnalysisResultTexts::kUnits);

namespace {

constexpr std::uint8_t kNoValue = 7;
// As a signed channel number this is -1, so a slot is compared with it before the number is tested
// against the channel ranges.
constexpr std::uint16_t kEmptySlot = 0xFFFF;
// Channel numbers run 0..39 analog, 40..53 digital and 54..61 math. Result arrays are indexed from
// the first number of a range, so math channel 56 goes to entry 56 - 54 = 2.
constexpr std::int16_t kLastAnalog = 39, kFirstDigital = 40, kLastDigital = 53, kFirstMath = 54, kLastMath = 61;
constexpr std::int16_t kLastSkippedChannel = 160;

// True when at least `bytes` bytes lie between the cursor and the end of the record's window. A
// null cursor counts as nothing left, so a decoder can ask this before its first read.
bool Remaining(const CDataBlock& block, std::ptrdiff_t bytes) {
    return block.GetCursor() != nullptr && block.GetWindowEnd() - block.GetCursor() >= bytes;
}

void SetNoValue(TGroupEntry& entry) { entry = {0.0f, 0.0f, kNoValue}; }

// Copies at most capacity - 1 characters and zeroes the rest, so the target is terminated and
// keeps nothing of an earlier, longer text. A longer source is cut.
void CopyNarrow(char* target, std::size_t capacity, const char* source) {
    std::size_t n = 0;
    while (n + 1 < capacity && source[n] != 0) {
        target[n] = source[n];
        ++n;
    }
    std::memset(target + n, 0, capacity - n);
}

}  // namespace

// One block-sized buffer per pair of family and reader, laid out family by family. openBlockCopy
// uses the same index, so flag and buffer of a pair belong together.
std::uint8_t* CMemory::ReadBuffer(std::uint32_t family, std::uint32_t reader) const {
    return readBuffers.get() + (family * kReaders + reader) * kBlockSize;
}

// The live chart's read of the data ring stops at the span it shows.
std::uint64_t CMemory::OlderBound(std::uint16_t reader, std::uint16_t store) const {
    return reader == kSearchReader && store == kDataRing ? valueSearch.notBefore : 0;
}

// Replaces the block in the reader's buffer with its neighbour in the given direction and sets the
// cursor where reading that way begins. Newer runs through the files and then into the open block;
// older runs from the open block into the files. False means there is nothing further that way.
bool CMemory::FetchBlock(std::uint16_t reader, std::uint16_t store, std::int16_t direction, std::uint64_t time,
                         std::uint16_t cfg, std::uint8_t* changed, std::uint32_t mask) {
    CDataBlock& block = *GetReadBlock(store, reader);
    CFileType* files = internalFamily[store];
    std::uint8_t* buffer = ReadBuffer(store, reader);
    const std::size_t index = static_cast<std::size_t>(store) * kReaders + reader;
    std::uint32_t length = 0;
    std::uint8_t otherConfig = 0;
    // A caller that passes no `changed` does not ask about the configuration, and the file calls
    // then get a null report. Otherwise the answer is gathered locally, so `changed` is only ever
    // set here and a mark from an earlier block survives.
    std::uint8_t* report = changed != nullptr ? &otherConfig : nullptr;
    bool read = false;
    if (direction > 0) {
        // Nothing is newer than the open block.
        if (openBlockCopy[index]) return false;
        read = files != nullptr && files->ReadNewerDB(reader, buffer, length, cfg, report, time, mask);
        if (changed != nullptr && otherConfig != 0) *changed = 1;
        // The files have nothing newer to give, so the walk goes on in a copy of the block still
        // being written.
        if (!read) {
            if (!CopyOpenBlock(reader, store)) return false;
            block.LocateBlock();
            block.GoToFirstRecord();
            return true;
        }
        block.LocateBlock();
        block.GoToFirstRecord();
        return true;
    }
    // Stepping back out of the open block: the file search has not been following this walk, so it
    // is first placed by time. The flag is cleared before that because the buffer stops being the
    // open block whatever the outcome.
    if (openBlockCopy[index]) {
        openBlockCopy[index] = false;
        if (files != nullptr && files->SetSearchToData(reader, time, cfg, report, false) && otherConfig == 0)
            read = files->ReadOlderDB(reader, buffer, length, cfg, report, time, mask, OlderBound(reader, store));
    } else if (files != nullptr) {
        read = files->ReadOlderDB(reader, buffer, length, cfg, report, time, mask, OlderBound(reader, store));
    }
    if (changed != nullptr && otherConfig != 0) *changed = 1;
    if (!read) {
        // The block image is stale: it must not be read again as data.
        std::memset(buffer, 0, kBlockSize);
        // The block object is set up again on the zeroed buffer, so that its cursor and window do
        // not go on describing the old contents.
        block.LocateBlock();
        return false;
    }
    block.LocateBlock();
    // Backward reading takes the last record of the block first.
    block.GoToEnd();
    return true;
}

// Offers the block already in the buffer to `take`, then fetches neighbours until `take` accepts
// one or the data ends. The buffer must therefore have been filled by a start or an earlier seek.
// `take` works through the records of one block and returns true to stop.
template <class Take>
bool CMemory::SeekBlocks(std::uint16_t reader, std::uint16_t store, std::int16_t direction, std::uint64_t time,
                         std::uint8_t dstOnly, std::uint16_t cfg, std::uint8_t* changed, std::uint32_t mask,
                         Take take) {
    CDataBlock& block = *GetReadBlock(store, reader);
    for (;;) {
        // The repeated-hour mark belongs to the block, so its records share it, and a search for
        // marked records only can pass over a whole block without opening it.
        const std::uint8_t dst = block.GetFlags() & kFlagRecordStatus;
        if (direction != 0 && (dstOnly == 0 || dst != 0)) {
            if (take(block, dst)) return true;
        }
        if (!FetchBlock(reader, store, direction, time, cfg, changed, mask)) return false;
    }
}

// Finds the next record with the wanted tag at or beyond `time` in the walking direction; time 0
// accepts the first one with that tag. The outputs tag, recordTime and dst are written only on a
// hit, and the cursor is then left in the record for the decoder that follows.
bool CMemory::SeekRecords(std::uint16_t reader, std::uint16_t store, std::int16_t direction, std::uint64_t time,
                          std::uint8_t dstOnly, std::uint8_t wantedTag, std::uint8_t& tag, std::uint64_t& recordTime,
                          std::uint8_t& dst, std::uint16_t cfg, std::uint8_t& changed) {
    if (store >= kFamilies || reader >= kReaders) return false;
    // One bit for the low four bits of the tag: 0x23 gives 1 << 3 = 8. It is passed on to the file
    // reads of the data ring; other rings use 0.
    const std::uint32_t mask = store == kDataRing ? 1u << (wantedTag & 15) : 0;
    return SeekBlocks(reader, store, direction, time, dstOnly, cfg, &changed, mask,
                      [&](CDataBlock& block, std::uint8_t blockDst) {
                          std::uint64_t r = 0;
                          std::uint8_t x = 0;
                          while (block.SelectRecord(direction, r, x) == 0) {
                              if (!MatchRecordTag(x, wantedTag)) continue;
                              // The bound is inclusive both ways. With time 1000, a backward walk
                              // passes over a record of 1005 and takes one of 1000; a forward walk
                              // passes over 995 and takes 1000.
                              if (time == 0 || (direction > 0 && r >= time) || (direction < 0 && r <= time)) {
                                  tag = x;
                                  recordTime = r;
                                  dst = blockDst;
                                  return true;
                              }
                          }
                          return false;
                      });
}

// Finds the next event of the kind and decodes it at once. Two answers are kept apart: the seek
// stops at the first matching event, while `found` says whether that event still lies within
// `limit`.
bool CMemory::SeekEvents(std::uint16_t reader, std::int16_t direction, std::uint64_t from, std::uint64_t limit,
                         std::uint8_t dstOnly, std::uint16_t kind, TEventEntry& result) {
    if (reader >= kReaders) return false;
    bool found = false;
    const bool seeking = SeekBlocks(
        reader, kEventRing, direction, from, dstOnly, 0, nullptr, 0, [&](CDataBlock& block, std::uint8_t blockDst) {
            // A text event's text comes from the stored snapshot, which a
            // configuration change rewrites.
            RtResourceGuard<> guard(Lock());
            // The lock is held for one block at a time and released before the next one is
            // fetched, so file reads do not run under it.
            TStoredEvent event;
            while (block.ReadEvent(direction, event) == 0) {
                if (!MatchEventKind(kind, event.eventType)) continue;
                const std::uint64_t r = event.recordTime;
                if (from != 0 && !(direction > 0 && r >= from) && !(direction < 0 && r <= from)) continue;
                // Clearing first leaves zeros behind the copied text, which the loop below does
                // not terminate itself.
                std::memset(&result, 0, sizeof result);
                result.time = r;
                result.repeatedHour = blockDst;
                result.eventClass = event.eventType;
                std::size_t n = 0;
                while (n < 40 && event.eventText[n] != 0) {
                    result.text[n] = event.eventText[n];
                    ++n;
                }
                CopyNarrow(result.userId, sizeof result.userId, event.userId);
                CopyNarrow(result.userName, sizeof result.userName, event.userName);
                // A match past the limit also ends the walk, since going on would only lead
                // further away. Backwards with limit 500, an event of 480 stops the search and the
                // result is false, though `result` has been filled.
                found = limit == 0 || (direction > 0 && r <= limit) || (direction <= 0 && r >= limit);
                return true;
            }
            return false;
        });
    return seeking && found;
}

// Seeks an analysis record, checks it against the limit and only then decodes it. When the limit
// fails, foundTime and result.status are already written but the rest of the result is not.
bool CMemory::SeekAnalysis(std::uint16_t reader, std::int16_t direction, std::uint16_t cfg, std::uint8_t& changed,
                           std::uint64_t from, std::uint64_t limit, std::uint8_t dstOnly, std::uint16_t store,
                           std::uint64_t& foundTime, TAnalysisResult& result, TAnalysisResultTexts& texts) {
    if (store < kFirstAnalysisRing || store >= kFamilies) return false;
    // Each analysis ring has its own tag, counted up from kTagAnalysis: the third ring is searched
    // for kTagAnalysis + 2.
    const auto wanted = static_cast<std::uint8_t>(kTagAnalysis + (store - kFirstAnalysisRing));
    std::uint8_t tag = 0;
    // The block's repeated-hour mark is delivered straight into result.status.
    if (!SeekRecords(reader, store, direction, from, dstOnly, wanted, tag, foundTime, result.status, cfg, changed))
        return false;
    if (limit != 0 && !(direction >= 1 && foundTime <= limit) && !(direction < 1 && foundTime >= limit)) return false;
    ReadAnalysisRecord(reader, store, result, texts);
    return true;
}

// ---- Starts and steps ---------------------------------------------------------

void CMemory::StartOlderRead(std::uint16_t reader, std::uint16_t store) {
    CDataBlock& block = *GetReadBlock(store, reader);
    // A backward read begins at the newest data, whatever time is wanted. The seek then walks down
    // to its time, and FetchBlock uses that time to place the file search once it leaves the open
    // block.
    if (CopyOpenBlock(reader, store)) {
        block.LocateBlock();
        block.GoToEnd();
    }
}

// Fills the buffer for a forward read: the recorded block found by time if there is one, else a
// copy of the open block. The seek that follows still passes over earlier records in that block.
void CMemory::StartNewerRead(std::uint16_t reader, std::uint16_t store, std::uint64_t time, std::uint16_t cfg,
                             std::uint8_t* changed, std::uint32_t mask) {
    CDataBlock& block = *GetReadBlock(store, reader);
    const std::size_t index = static_cast<std::size_t>(store) * kReaders + reader;
    openBlockCopy[index] = false;
    CFileType* files = internalFamily[store];
    std::uint8_t otherConfig = 0;
    std::uint8_t* report = changed != nullptr ? &otherConfig : nullptr;
    std::uint32_t length = 0;
    bool read = false;
    // Nothing is read when the search lands on data of another configuration; that is reported
    // through `changed` instead.
    if (files != nullptr && files->SetSearchToData(reader, time, cfg, report, true) && otherConfig == 0)
        read = files->ReadNewerDB(reader, ReadBuffer(store, reader), length, cfg, report, time, mask);
    if (changed != nullptr && otherConfig != 0) *changed = 1;
    // With neither source available the buffer is zeroed, so that a block of an earlier search is
    // not taken for the start of this one.
    if (!read && !CopyOpenBlock(reader, store)) std::memset(ReadBuffer(store, reader), 0, kBlockSize);
    block.LocateBlock();
    block.GoToFirstRecord();
}

bool CMemory::ReadOlderValues(std::uint16_t reader, std::uint64_t time, std::uint8_t dstOnly, std::uint8_t wantedTag,
                              std::uint8_t& tag, std::uint64_t& recordTime, std::uint8_t& dst, std::uint16_t cfg,
                              std::uint8_t& changed) {
    // Checked here as well as in SeekRecords, because the start already indexes buffers by reader.
    if (reader >= kReaders) return false;
    StartOlderRead(reader, kDataRing);
    return SeekRecords(reader, kDataRing, -1, time, dstOnly, wantedTag, tag, recordTime, dst, cfg, changed);
}

bool CMemory::ReadNewerValues(std::uint16_t reader, std::uint64_t time, std::uint8_t dstOnly, std::uint8_t wantedTag,
                              std::uint8_t& tag, std::uint64_t& recordTime, std::uint8_t& dst, std::uint16_t cfg,
                              std::uint8_t& changed) {
    if (reader >= kReaders) return false;
    // The mask must be the one SeekRecords forms from the same tag, so that the first block and
    // the later ones are chosen alike.
    StartNewerRead(reader, kDataRing, time, cfg, &changed, 1u << (wantedTag & 15));
    return SeekRecords(reader, kDataRing, 1, time, dstOnly, wantedTag, tag, recordTime, dst, cfg, changed);
}

// Continues from where the reader's cursor stands, with no time bound and no repeated-hour filter.
// It needs an earlier ReadOlderValues or ReadNewerValues on the same reader.
bool CMemory::ReadNextValues(std::uint16_t reader, std::int16_t direction, std::uint8_t wantedTag, std::uint8_t& tag,
                             std::uint64_t& recordTime, std::uint8_t& dst, std::uint16_t cfg, std::uint8_t& changed) {
    return SeekRecords(reader, kDataRing, direction, 0, 0, wantedTag, tag, recordTime, dst, cfg, changed);
}

bool CMemory::ReadOlderEvents(std::uint16_t reader, std::uint64_t from, std::uint64_t limit, std::uint8_t dstOnly,
                              std::uint16_t kind, TEventEntry& result) {
    if (reader >= kReaders) return false;
    StartOlderRead(reader, kEventRing);
    return SeekEvents(reader, -1, from, limit, dstOnly, kind, result);
}

bool CMemory::ReadNewerEvents(std::uint16_t reader, std::uint64_t from, std::uint64_t limit, std::uint8_t dstOnly,
                              std::uint16_t kind, TEventEntry& result) {
    if (reader >= kReaders) return false;
    // Events are read without regard to the configuration: cfg 0, no change report and no tag
    // mask.
    StartNewerRead(reader, kEventRing, from, 0, nullptr, 0);
    return SeekEvents(reader, 1, from, limit, dstOnly, kind, result);
}

bool CMemory::ReadNextEvents(std::uint16_t reader, std::int16_t direction, std::uint16_t kind, TEventEntry& result) {
    // Steps on from the last event. The limit is taken from the running event search, so a step
    // stops at the same bound without the caller passing it again.
    return SeekEvents(reader, direction, 0, eventSearch.limit, 0, kind, result);
}

bool CMemory::ReadOlderAnalysis(std::uint16_t reader, std::uint16_t cfg, std::uint8_t& changed, std::uint64_t from,
                                std::uint64_t limit, std::uint8_t dstOnly, std::uint64_t& foundTime,
                                std::uint16_t store, TAnalysisResult& result, TAnalysisResultTexts& texts) {
    // The ring number is checked before the start, which uses it as an index.
    if (reader >= kReaders || store < kFirstAnalysisRing || store >= kFamilies) return false;
    StartOlderRead(reader, store);
    return SeekAnalysis(reader, -1, cfg, changed, from, limit, dstOnly, store, foundTime, result, texts);
}

bool CMemory::ReadNewerAnalysis(std::uint16_t reader, std::uint16_t cfg, std::uint8_t& changed, std::uint64_t from,
                                std::uint64_t limit, std::uint8_t dstOnly, std::uint64_t& foundTime,
                                std::uint16_t store, TAnalysisResult& result, TAnalysisResultTexts& texts) {
    if (reader >= kReaders || store < kFirstAnalysisRing || store >= kFamilies) return false;
    StartNewerRead(reader, store, from, cfg, &changed, 0);
    return SeekAnalysis(reader, 1, cfg, changed, from, limit, dstOnly, store, foundTime, result, texts);
}

bool CMemory::ReadNextAnalysis(std::uint16_t reader, std::int16_t direction, std::uint16_t cfg, std::uint8_t& changed,
                               std::uint64_t& foundTime, TAnalysisResult& result, TAnalysisResultTexts& texts) {
    // Ring and limit come from the running analysis search, so analysisSearch must still describe
    // the search that filled this reader's buffer.
    return SeekAnalysis(reader, direction, cfg, changed, 0, analysisSearch.limit, 0, analysisSearch.kind, foundTime,
                        result, texts);
}

// ---- Decoders -----------------------------------------------------------------

std::uint32_t CMemory::BuildScrollRecords(std::uint16_t reader, std::uint16_t group, std::uint64_t recordTime,
                                          std::uint8_t dst, bool fast, TSampleRecord* target, std::uint32_t room,
                                          std::int16_t direction, std::uint16_t step) {
    // The data record must have been selected by a seek on the same reader; decoding begins at
    // that block's cursor.
    if (group >= 10 || target == nullptr || room == 0 || reader >= kReaders) return 0;
    CDataBlock& block = *GetReadBlock(kDataRing, reader);
    // The slot table may be rewritten by a configuration change on another thread.
    RtResourceGuard<> guard(Lock());
    const CConfigBlock& config = *configBlock;
    TSampleRecord records[kSamplesPerSecond];
    std::memset(records, 0, sizeof records);
    char text[24] = {};
    FormatDateTimeSec(text, sizeof text, "YYYY.MM.DD HH:NN:SS", static_cast<std::int64_t>(recordTime));

    std::uint32_t first = 0, count = 1;
    // A fast record opens with the number of its first sample. Were kSamplesPerSecond 10, a first
    // byte of 3 would give samples 3 to 9, so count is 7 at step 1; any other step takes the first
    // sample alone.
    if (fast) {
        std::uint8_t s0 = 0;
        if (!block.ReadByteChecked(s0) || s0 >= kSamplesPerSecond) return 0;
        first = s0;
        count = step == 1 ? kSamplesPerSecond - s0 : 1;
    }
    // What the record holds, as opposed to `count`, what is wanted of it. The cursor has to pass
    // all stored samples even when one is used.
    const std::uint32_t stored = fast ? kSamplesPerSecond - first : 1;
    bool intact = true;  // false once an entry ran past the record
    // The record carries no channel numbers: the slot order and each channel's kind and storage
    // mode decide which bytes belong to whom. Once one entry does not fit, the position of the
    // later ones is lost, so they all stay "no value".
    for (std::uint16_t k = 0; k < kSlotsPerGroup; ++k) {
        const std::uint16_t c = config.GetChannelOfSlot(group, k);
        const auto n = static_cast<std::int16_t>(c);
        const bool value = c != kEmptySlot && ((n >= 0 && n <= kLastAnalog) || config.IsMathValue(n));
        const bool bit = c != kEmptySlot && !value && (config.IsDigitalState(n) || config.IsMathState(n));
        const std::uint32_t mode = value ? config.GetStorageMode(n) : 0;
        for (std::uint32_t i = 0; i < count; ++i) SetNoValue(records[i].values[k]);
        // An empty slot, or a channel that is neither a value nor a state, has no bytes here and
        // leaves the cursor where it is.
        if (!intact || (!value && !bit)) continue;
        if (value && !fast) {
            // Mode 4 stores a pair: one status byte and two floats, 9 bytes. The other stored
            // modes take 5 bytes and put their single float into both fields.
            if (mode == 4) {
                if (!(intact = Remaining(block, 9))) continue;
                TGroupEntry& e = records[0].values[k];
                e.status = block.ReadU8();
                block.ReadFloatPair(e.value, e.secondValue);
            } else if (mode <= 3 || mode == 6) {
                if (!(intact = Remaining(block, 5))) continue;
                TGroupEntry& e = records[0].values[k];
                e.status = block.ReadU8();
                e.value = e.secondValue = block.ReadFloat();
            }
        } else if (value) {
            // Mode 5 channels have no bytes in a fast record, so the next slot starts at the same
            // cursor.
            if (mode == 5) continue;
            if (!(intact = Remaining(block, static_cast<std::ptrdiff_t>(5 * stored)))) continue;
            for (std::uint32_t s = 0; s < stored; ++s) {
                const std::uint8_t status = block.ReadU8();
                const float v = block.ReadFloat();
                // Samples beyond `count` are read only to move the cursor to the next slot.
                if (s < count) records[s].values[k] = {v, v, status};
            }
        } else if (!fast) {
            if (!(intact = Remaining(block, 1))) continue;
            records[0].values[k] = {static_cast<float>(block.ReadU8()), 0.0f, 0};
        } else {
            if (!(intact = Remaining(block, 2))) continue;
            const std::uint16_t mask = block.ReadU16();
            // Bits are numbered by the sample's place in the second, not in the record: with first
            // = 3, a mask of 0x0008 sets the state of records[0].
            for (std::uint32_t i = 0; i < count; ++i)
                records[i].values[k] = {static_cast<float>((mask >> (first + i)) & 1u), 0.0f, 0};
        }
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        std::memcpy(records[i].text, text, sizeof text);
        records[i].time = recordTime;
        records[i].tenth = static_cast<std::uint8_t>(fast ? first + i : 0);
        records[i].summerTime = dst;
    }
    // Forwards in sample order, backwards the latest sample first; only what
    // the requester's buffer has room for.
    const std::uint32_t written = std::min(count, room);
    // With first = 3, count = 7 and room for 4, forwards delivers samples 3, 4, 5, 6 and backwards
    // 9, 8, 7, 6.
    for (std::uint32_t i = 0; i < written; ++i) target[i] = records[direction > 0 ? i : count - 1 - i];
    return written;
}

// Decodes in stored order: user section, head, optional texts, then channel entries until the end
// mark or the end of the record. The result is not cleared here, so an entry the record does not
// supply keeps what the caller put there.
void CMemory::ReadAnalysisRecord(std::uint16_t reader, std::uint16_t store, TAnalysisResult& result,
                                 TAnalysisResultTexts& texts) {
    if (reader >= kReaders || store < kFirstAnalysisRing || store >= kFamilies) return;
    CDataBlock& block = *GetReadBlock(store, reader);
    block.ReadUserSection(texts.unit + TAnalysisResultTexts::kBlockUserId,
                          texts.unit + TAnalysisResultTexts::kBlockUserName);
    TAnalysisHead head;
    if (block.ReadAnalysisHead(head) != 0) return;
    result.periodStart = head.periodStart;
    result.periodEnd = head.periodEnd;
    result.periodWord = head.periodWord;
    result.flags = head.flags;
    // The two low flag bits tell that texts stand between the head and the channel entries, so
    // they are read before the loop.
    if (head.flags & 0x03) block.ReadAnalysisTexts(head.flags, texts.unit);

    RtResourceGuard<> guard(Lock());
    const CConfigBlock& config = *configBlock;
    auto putValue = [](TAnalysisValueEntry& e, const TAnalogAnalysis& a, bool withQuantity) {
        e.minimum = a.minimum;
        e.minimumTime = a.minimumTime;
        e.maximum = a.maximum;
        e.maximumTime = a.maximumTime;
        e.average = a.average;
        e.status = a.status;
        // Without an integral the quantity fields are left alone instead of being overwritten with
        // undecoded values.
        if (withQuantity) {
            e.quantity = a.quantity;
            e.totalQuantity = a.totalQuantity;
            e.quantityStatus = a.quantityStatus;
        }
    };
    while (Remaining(block, 1)) {
        // The channel byte is only looked at; the cursor stays on it for the entry reader chosen
        // below.
        const auto c = static_cast<std::int16_t>(*block.GetCursor());
        if (c > kLastSkippedChannel) return;  // also the end mark 0xFF
        if (c <= kLastAnalog || (c >= kFirstMath && c <= kLastMath && config.IsMathValue(c))) {
            // The configuration decides whether the entry includes quantities, and with that how
            // long it is.
            const bool withQuantity = config.HasIntegral(c);
            TAnalogAnalysis a;
            if (!block.ReadAnalogAnalysis(withQuantity, a)) return;
            putValue(c <= kLastAnalog ? result.analog[c] : result.math[c - kFirstMath], a, withQuantity);
        } else if (c >= kFirstDigital && c <= kLastDigital) {
            // Only a counter or operating-time channel carries an entry.
            if (!config.IsDigitalCounter(c)) return;
            TDigitalAnalysis d;
            if (!block.ReadDigitalAnalysis(d)) return;
            TAnalysisTwoValueEntry& e = result.digital[c - kFirstDigital];
            e.value = d.value1;
            e.totalValue = d.value2;
            e.status = d.status;
        } else if (c >= kFirstMath && c <= kLastMath) {
            // A math channel that is neither a value nor a counter has no known entry length, so
            // decoding ends. A counter fills only the quantity fields.
            if (!config.IsMathCounter(c)) return;
            TDigitalAnalysis d;
            if (!block.ReadDigitalAnalysis(d)) return;
            TAnalysisValueEntry& e = result.math[c - kFirstMath];
            e.quantity = d.value1;
            e.totalQuantity = d.value2;
            e.quantityStatus = d.status;
        } else {
            // Numbers 62 to 160 are stepped over one byte at a time.
            block.ReadU8();
        }
    }
}

}  // namespace vt::storage
