// Read side of a block: stepping through its records in both directions and
// decoding their payloads. Nothing here reads outside the block: every length
// taken from the image is checked against the block's record area.

#include <algorithm>
#include <cstring>

#include "firmware/storage/CConfigBlock.hpp"
#include "firmware/storage/CDataBlock.hpp"
#include "firmware/storage/detail/BigEndian.hpp"

namespace vt::storage {

using detail::LoadU16;
using detail::LoadU32;
using detail::LoadU64;

// Takes the image at the area start as the only block and puts the iterator on its first record.
// The time accumulator is not set here, so GoToFirstRecord or GoToEnd must run before stepping, or
// the record times have no proper base.
bool CDataBlock::LocateBlock() {
    currentBlock = newestBlock = oldestBlock = areaStart;
    if (const uint16_t len = ValidBlockLength(currentBlock);
        len != 0 && LoadU16(currentBlock + len - 2) == kTrailerMarker) {
        // Records end where the trailer begins, so the write position doubles as the read limit
        // for all stepping.
        writePosition = currentBlock + len - kTrailerSize;
        iterator = FirstRecordPosition();
        return true;
    }
    // Not a block: it reads as one without records.
    writePosition = currentBlock + kHeaderSize;
    // With iterator and write position equal, StepRecord answers -1 in both directions.
    iterator = writePosition;
    return false;
}

// Behind the header and the user section; the trailer position when the user
// section runs past the records.
const uint8_t* CDataBlock::FirstRecordPosition() const {
    const uint8_t* first = currentBlock + kHeaderSize;
    if ((GetFlags() & kFlagUserSection) == 0) return first;
    for (int field = 0; field < 2; ++field) {
        if (first >= writePosition) return writePosition;
        // Each field is a count byte plus that many bytes: an id of 3 and a name of 5 put the
        // first record 4 + 6 = 10 bytes behind the header.
        first += 1 + *first;
    }
    return first <= writePosition ? first : writePosition;
}

void CDataBlock::GoToFirstRecord() {
    // Iterator and accumulator must move together: forward steps add deltas to the start time,
    // while backward steps from the end begin with the last record's time.
    iterator = FirstRecordPosition();
    timeAccumulator = GetStartTime();
}

void CDataBlock::GoToEnd() {
    iterator = writePosition;
    timeAccumulator = GetLastTime();
}

// Decodes the record at `at`, which must end at or before `limit`: both
// length fields agree and the delta and tag lie inside the record.
bool CDataBlock::DecodeForward(const uint8_t* at, const uint8_t* limit, TRecordStep& step, uint32_t& delta,
                               size_t& total) const {
    // A record is length, delta, tag, payload, length, where L counts the middle three. The short
    // form has one length byte at each end, so L = 5 takes 7 bytes. A zero first byte announces
    // the long form: L = 300 is stored as 00 01 2C in front and 01 2C 00 behind, 306 bytes in all.
    const size_t available = static_cast<size_t>(limit - at);
    if (available < 1) return false;
    size_t L = at[0], f = 1;
    if (L == 0) {
        if (available < 3) return false;
        L = LoadU16(at + 1);
        f = 3;
    }
    total = L + 2 * f;
    // L must cover at least one delta byte and the tag.
    if (L < 2 || total > available) return false;
    const uint8_t* back = at + f + L;
    // The long form's closing zero is what a backward step meets first, and tells it to read a
    // two-byte length.
    if (f == 1 ? back[0] != L : (LoadU16(back) != L || back[2] != 0)) return false;
    // Offering only L - 1 bytes keeps the last one for the tag, so the delta cannot use up the
    // whole record.
    const size_t deltaSize = CDataSet::GetDelta(at + f, L - 1, delta);
    if (deltaSize == 0) return false;
    step.tag = at[f + deltaSize];
    step.payload = at + f + deltaSize + 1;
    step.payloadLength = static_cast<uint16_t>(L - deltaSize - 1);
    step.lengthFieldSize = static_cast<uint8_t>(f);
    return true;
}

// On -1 the iterator and the accumulator stay as they were, so a damaged record stops the walk
// there. Turning round returns the same record again, since the iterator lies between records.
int CDataBlock::StepRecord(int16_t direction, TRecordStep& step) {
    if (currentBlock == nullptr || iterator == nullptr) return -1;
    uint32_t delta = 0;
    size_t total = 0;
    if (direction >= 1) {
        if (iterator >= writePosition) return -1;
        if (!DecodeForward(iterator, writePosition, step, delta, total)) return -1;
        // Going forward the delta is added first. With start time 1000 and deltas 5 and 3, the
        // records get 1005 and 1008.
        step.time = timeAccumulator + delta;
        timeAccumulator = step.time;
        iterator += total;
        return 0;
    }
    const uint8_t* first = FirstRecordPosition();
    if (iterator <= first || iterator > writePosition) return -1;
    const size_t span = static_cast<size_t>(iterator - first);
    size_t L = iterator[-1], f = 1;
    if (L == 0) {
        if (span < 3) return -1;
        L = LoadU16(iterator - 3);
        f = 3;
    }
    // Keeps the computed start from falling before the first record.
    if (L + 2 * f > span) return -1;
    const uint8_t* start = iterator - (L + 2 * f);
    // The record is decoded again from its front and must end exactly at the iterator; otherwise
    // the length read from behind did not belong to it.
    if (!DecodeForward(start, iterator, step, delta, total) || total != L + 2 * f) return -1;
    // Going back, the accumulator already holds this record's time; taking off the delta leaves
    // that of the record before. From 1008 the steps give 1008, then 1005, and leave 1000.
    step.time = timeAccumulator;
    timeAccumulator -= delta;
    iterator = start;
    return 0;
}

int CDataBlock::SelectRecord(int16_t direction, uint64_t& time, uint8_t& tag) {
    TRecordStep step;
    if (StepRecord(direction, step) != 0) return -1;
    // The window points into the block itself, so it is valid only while the image stays
    // unchanged. A failed step leaves the previous window in place.
    windowStart = cursor = step.payload;
    windowEnd = step.payload + step.payloadLength;
    time = step.time;
    tag = step.tag;
    return 0;
}

int CDataBlock::ReadByte() {
    if (cursor == nullptr || cursor >= windowEnd) return -1;
    return *cursor++;
}

bool CDataBlock::ReadByteChecked(uint8_t& value) {
    const int b = ReadByte();
    if (b < 0) return false;
    value = static_cast<uint8_t>(b);
    return true;
}

uint8_t CDataBlock::ReadU8() {
    const int b = ReadByte();
    return b < 0 ? 0 : static_cast<uint8_t>(b);
}

uint16_t CDataBlock::ReadU16() {
    if (cursor == nullptr || windowEnd - cursor < 2) {
        // Moving to the end drops a leftover byte, so later reads also give 0 instead of a
        // displaced value.
        cursor = windowEnd;
        return 0;
    }
    const uint16_t v = LoadU16(cursor);
    cursor += 2;
    return v;
}

float CDataBlock::ReadFloat() {
    if (cursor == nullptr || windowEnd - cursor < 4) {
        cursor = windowEnd;
        return 0.0f;
    }
    const float v = detail::LoadF32(cursor);
    cursor += 4;
    return v;
}

void CDataBlock::ReadFloatPair(float& first, float& second) {
    first = ReadFloat();
    second = ReadFloat();
}

int CDataBlock::ReadAnalysisHead(TAnalysisHead& head) {
    // 21 bytes: two 8-byte times, the 4-byte period word and the flags. When they are not all
    // there, neither head nor cursor changes.
    if (cursor == nullptr || windowEnd - cursor < 21) return -1;
    head.periodStart = LoadU64(cursor);
    head.periodEnd = LoadU64(cursor + 8);
    head.periodWord = LoadU32(cursor + 16);
    head.flags = cursor[20];
    cursor += 21;
    return 0;
}

namespace {

// Reads u8 count and that many units (wide) or bytes (narrow) from [cursor,
// end) into target; a count outside 1 to bound, or one running past the end,
// gives an empty text. The cursor moves past the stored text in any case.
void ReadCountedText(const uint8_t*& cursor, const uint8_t* end, bool wide, size_t bound, char16_t* target) {
    target[0] = 0;
    if (cursor >= end) return;
    const size_t n = *cursor++;
    const size_t bytes = wide ? 2 * n : n;
    if (bytes > static_cast<size_t>(end - cursor)) {
        cursor = end;
        return;
    }
    // A text over the bound is dropped, not cut, so target needs bound + 1 units.
    if (n >= 1 && n <= bound) {
        for (size_t i = 0; i < n; ++i) {
            target[i] = wide ? static_cast<char16_t>(LoadU16(cursor + 2 * i)) : static_cast<char16_t>(cursor[i]);
        }
        target[n] = 0;
    }
    // Skipping the text even when it was too long keeps the next one aligned.
    cursor += bytes;
}

}  // namespace

void CDataBlock::ReadAnalysisTexts(uint8_t flags, char16_t* resultUnits) {
    if (cursor == nullptr) return;
    // Either bit means the three texts are stored, and bit 0x02 adds user id and name behind them.
    // The stored order differs from the order of the result slots.
    if (flags & 0x03) {
        for (size_t unit : kResultUnitText) {
            ReadCountedText(cursor, windowEnd, true, kMaxAnalysisTextLength, resultUnits + unit);
        }
    }
    if (flags & 0x02) {
        ReadCountedText(cursor, windowEnd, false, kMaxUserIdLength, resultUnits + kResultUnitUserId);
        ReadCountedText(cursor, windowEnd, false, kMaxUserNameLength, resultUnits + kResultUnitUserName);
    }
}

bool CDataBlock::ReadAnalogAnalysis(bool withQuantity, TAnalogAnalysis& entry) {
    // 30 bytes are channel, three floats, two times and status; the quantity part adds two doubles
    // and a status, 17 more. withQuantity must match the stored form, or the following entries are
    // read displaced.
    const ptrdiff_t size = withQuantity ? 47 : 30;
    if (cursor == nullptr || windowEnd - cursor < size) return false;
    const uint8_t* p = cursor;
    entry.channel = p[0];
    entry.minimum = detail::LoadF32(p + 1);
    entry.minimumTime = LoadU64(p + 5);
    entry.maximum = detail::LoadF32(p + 13);
    entry.maximumTime = LoadU64(p + 17);
    entry.average = detail::LoadF32(p + 25);
    entry.status = p[29];
    if (withQuantity) {
        entry.quantity = detail::LoadF64(p + 30);
        entry.totalQuantity = detail::LoadF64(p + 38);
        entry.quantityStatus = p[46];
    }
    cursor += size;
    return true;
}

bool CDataBlock::ReadDigitalAnalysis(TDigitalAnalysis& entry) {
    if (cursor == nullptr || windowEnd - cursor < 18) return false;
    entry.channel = cursor[0];
    entry.value1 = detail::LoadF64(cursor + 1);
    entry.value2 = detail::LoadF64(cursor + 9);
    entry.status = cursor[17];
    cursor += 18;
    return true;
}

namespace {

// Unlike ReadCountedText, this cuts a text that runs past the end. The count is one byte, so 256
// characters of target always suffice.
void ReadCountedBytes(const uint8_t*& cursor, const uint8_t* end, char* target) {
    target[0] = 0;
    if (cursor >= end) return;
    const size_t count = *cursor++;
    const size_t n = std::min<size_t>(count, static_cast<size_t>(end - cursor));
    std::memcpy(target, cursor, n);
    target[n] = 0;
    cursor += n;
}

void ReadCountedWide(const uint8_t*& cursor, const uint8_t* end, char16_t* target) {
    target[0] = 0;
    if (cursor >= end) return;
    const size_t count = *cursor++;
    // Only whole units count: with a count of 4 and 5 bytes left, 2 units are read.
    const size_t n = std::min<size_t>(count, static_cast<size_t>(end - cursor) / 2);
    for (size_t i = 0; i < n; ++i) target[i] = static_cast<char16_t>(LoadU16(cursor + 2 * i));
    target[n] = 0;
    cursor += 2 * n;
}

}  // namespace

int CDataBlock::ReadEvent(int16_t direction, TStoredEvent& event) {
    uint64_t time = 0;
    uint8_t tag = 0;
    // Skipped records still move the accumulator, so the event found has its right time.
    do {
        if (SelectRecord(direction, time, tag) != 0) return -1;
    } while (tag != kTagEvent && tag != kTagTextEvent);

    event.recordTime = time;
    const uint8_t* p = windowStart;
    const ptrdiff_t size = windowEnd - windowStart;
    if (tag == kTagTextEvent) {
        // The text lives in the snapshot under the stored text number.
        event.eventText[0] = 0;
        // The type is at byte 10 and the text number at bytes 11 and 12. A shorter record still
        // counts as found, with an empty text.
        if (size < 13) return 0;
        event.eventType = p[10];
        uint16_t list[256];
        if (itsConfigBlock != nullptr &&
            itsConfigBlock->FindGroupChannelList(GetBlockConfigNumber(), LoadU16(p + 11), list, 256)) {
            size_t n = 0;
            // The list carries the text one character per entry; stopping at 255 leaves room for
            // the terminator.
            while (n < 255 && list[n] != 0) {
                event.eventText[n] = static_cast<char16_t>(list[n]);
                ++n;
            }
            event.eventText[n] = 0;
        }
        return 0;
    }

    event.flags = size > 0 ? p[0] : 0;
    event.eventTime = size >= 9 ? LoadU64(p + 1) : 0;
    event.sequence = size >= 10 ? p[9] : 0;
    event.eventType = size >= 11 ? p[10] : 0;
    // Capped at the record size, so a short record puts c at the window end and the texts come out
    // empty.
    const uint8_t* c = p + std::min<ptrdiff_t>(size, 11);
    event.userId[0] = event.userName[0] = 0;
    event.textA[0] = 0;
    // The flags tell which texts are stored, so they decide where the event text, which has no
    // flag, begins.
    if (event.flags & kEventFlagUser) {
        ReadCountedBytes(c, windowEnd, event.userId);
        ReadCountedBytes(c, windowEnd, event.userName);
    }
    if (event.flags & kEventFlagTextA) ReadCountedWide(c, windowEnd, event.textA);
    ReadCountedWide(c, windowEnd, event.eventText);
    cursor = c;
    return 0;
}

// Works from the block header alone, leaving cursor and iterator untouched, so it can be called in
// the middle of a walk.
void CDataBlock::ReadUserSection(char16_t* userId, char16_t* userName) const {
    userId[0] = userName[0] = 0;
    if (currentBlock == nullptr || (GetFlags() & kFlagUserSection) == 0) return;
    const uint8_t* c = currentBlock + kHeaderSize;
    ReadCountedText(c, writePosition, false, kMaxUserIdLength, userId);
    ReadCountedText(c, writePosition, false, kMaxUserNameLength, userName);
}

}  // namespace vt::storage
