// Write side of a ring: records, blocks, recovery after a restart.

#include "firmware/storage/CDataBlock.hpp"

#include <algorithm>
#include <cstring>

#include "firmware/core/SRAMField.hpp"
#include "firmware/storage/CConfigBlock.hpp"
#include "firmware/storage/detail/BigEndian.hpp"
#include "firmware/storage/detail/StorageCrc.hpp"

namespace vt::storage {

using detail::LoadU16;
using detail::LoadU64;
using detail::StoreF32;
using detail::StoreF64;
using detail::StoreU16;
using detail::StoreU32;
using detail::StoreU64;

namespace {

// Largest user section: count, 8 id bytes, count, 20 name bytes.
constexpr size_t kMaxUserSection = 2 + kMaxUserIdLength + kMaxUserNameLength;
// Most ring-full drops for one record.
constexpr int kMaxDropsPerRecord = 100;

size_t Utf16Length(const char16_t* text, size_t limit) {
    size_t n = 0;
    if (text != nullptr) {
        while (n < limit && text[n] != 0) ++n;
    }
    return n;
}

size_t TextLength(const char* text, size_t limit) {
    size_t n = 0;
    if (text != nullptr) {
        while (n < limit && text[n] != 0) ++n;
    }
    return n;
}

// u8 count, then n UTF-16 units big-endian.
uint8_t* PutWide(uint8_t* out, const char16_t* text, size_t limit) {
    const size_t n = Utf16Length(text, limit);
    *out++ = static_cast<uint8_t>(n);
    for (size_t i = 0; i < n; ++i, out += 2) StoreU16(out, static_cast<uint16_t>(text[i]));
    return out;
}

// u8 count, then the low byte of each UTF-16 unit.
uint8_t* PutNarrowed(uint8_t* out, const char16_t* text, size_t limit) {
    const size_t n = Utf16Length(text, limit);
    *out++ = static_cast<uint8_t>(n);
    for (size_t i = 0; i < n; ++i) *out++ = static_cast<uint8_t>(text[i]);
    return out;
}

uint8_t* PutBytes(uint8_t* out, const char* text, size_t limit) {
    const size_t n = TextLength(text, limit);
    *out++ = static_cast<uint8_t>(n);
    std::memcpy(out, text, n);
    return out + n;
}

// The trailer's check of a block's header: taken over the header with its
// marker and with `usedLength` as its used length.
uint16_t HeaderCheck(const uint8_t* block, uint16_t usedLength) {
    uint8_t header[kHeaderSize];
    std::memcpy(header, block, kHeaderSize);
    StoreU16(header, kBlockMarker);
    StoreU16(header + kOffUsedLength, usedLength);
    return detail::StorageCrc16(header, kHeaderSize, 0xFFFF);
}

// The end marker behind the newest block, its second byte first: the bytes
// there are old ones, and the marker's first byte in front of an old byte
// could make a block marker that a restart between the two stores follows
// into old blocks.
void WriteEndMarker(uint8_t* at) {
    at[1] = static_cast<uint8_t>(kEndMarker);
    SRAMField::CommitPoint();
    at[0] = static_cast<uint8_t>(kEndMarker >> 8);
}

}  // namespace

CDataBlock::CDataBlock(CConfigBlock* config, bool owner, int index)
    : itsConfigBlock(config), allocationOwner(owner), ringIndex(index) {}

CDataBlock::~CDataBlock() {
    itsConfigBlock = nullptr;
    itsUserSource = nullptr;
}

void CDataBlock::SetArea(uint8_t* start, uint8_t* end) {
    areaStart = start;
    areaEnd = end;
    currentBlock = newestBlock = oldestBlock = start;
    writePosition = start + kHeaderSize;
}

void CDataBlock::SetReadBuffer(uint8_t* dbLink) {
    areaStart = dbLink;
    areaEnd = dbLink + kBlockSize;
    currentBlock = newestBlock = oldestBlock = dbLink;
    writePosition = dbLink + kHeaderSize;
    iterator = writePosition;
}

void CDataBlock::SetPendingGroup(unsigned group) {
    if (group < 64) pendingMask[group / 32] |= 1u << (group % 32);
}

bool CDataBlock::Stage(const uint8_t* bytes, size_t count) {
    if (count > sizeof stagingArea - stagingLength) return false;
    std::memcpy(stagingArea + stagingLength, bytes, count);
    stagingLength += count;
    return true;
}

void CDataBlock::PutValue(uint8_t status, float value) {
    uint8_t entry[5] = {status};
    StoreF32(entry + 1, value);
    Stage(entry, sizeof entry);
}

void CDataBlock::PutMinMax(uint8_t status, float minimum, float maximum) {
    uint8_t entry[9] = {status};
    StoreF32(entry + 1, minimum);
    StoreF32(entry + 5, maximum);
    Stage(entry, sizeof entry);
}

void CDataBlock::PutBit(uint8_t bit) { Stage(&bit, 1); }

void CDataBlock::PutFastValues(uint16_t slot, const TSampleBlock& samples) {
    if (slot >= kSlotsPerGroup) return;
    for (int s = samples.firstIndex; s < kSamplesPerSecond; ++s) {
        PutValue(samples.sample[s][slot].status, samples.sample[s][slot].value);
    }
}

void CDataBlock::PutFastBits(uint16_t slot, const TSampleBlock& samples) {
    if (slot >= kSlotsPerGroup) return;
    uint16_t mask = 0;
    for (int s = samples.firstIndex; s < kSamplesPerSecond; ++s) {
        if (samples.sample[s][slot].value > 0.5f) mask |= static_cast<uint16_t>(1u << s);
    }
    uint8_t entry[2];
    StoreU16(entry, mask);
    Stage(entry, sizeof entry);
}

void CDataBlock::PutAnalogAnalysis(uint8_t channel, float minimum, uint64_t minimumTime, float maximum,
                                   uint64_t maximumTime, float average, uint8_t status, bool withQuantity,
                                   double quantity, double totalQuantity, uint8_t quantityStatus) {
    uint8_t entry[47];
    entry[0] = channel;
    StoreF32(entry + 1, minimum);
    StoreU64(entry + 5, minimumTime);
    StoreF32(entry + 13, maximum);
    StoreU64(entry + 17, maximumTime);
    StoreF32(entry + 25, average);
    entry[29] = status;
    if (withQuantity) {
        StoreF64(entry + 30, quantity);
        StoreF64(entry + 38, totalQuantity);
        entry[46] = quantityStatus;
    }
    Stage(entry, withQuantity ? 47 : 30);
}

void CDataBlock::PutDigitalAnalysis(uint8_t channel, double value1, double value2, uint8_t status) {
    uint8_t entry[18];
    entry[0] = channel;
    StoreF64(entry + 1, value1);
    StoreF64(entry + 9, value2);
    entry[17] = status;
    Stage(entry, sizeof entry);
}

int8_t CDataBlock::AddDataRecord(uint64_t time, uint8_t status, uint8_t tag, uint8_t extra) {
    // Once shutdown has begun the record is dropped; the memory thread must stay
    // free to serve its stop and end events.
    if (ShutdownBegun()) return kNotStored;
    return AddRecord(time, status, tag, stagingArea, stagingLength, extra);
}

int8_t CDataBlock::AddEventRecord(uint8_t flags, uint8_t eventType, uint64_t time, const char16_t* textA,
                                  const char16_t* eventText, const char* userId, const char* userName) {
    if (ShutdownBegun()) return kNotStored;
    const bool withUser = TextLength(userId, 1) > 0 && TextLength(userName, 1) > 0;
    flags = static_cast<uint8_t>(flags & ~(kEventFlagTextA | kEventFlagUser));
    if (textA != nullptr) flags |= kEventFlagTextA;
    if (withUser) flags |= kEventFlagUser;

    if (!haveEvent || time != timeOfLastEvent) eventSequence = 0;
    haveEvent = true;
    timeOfLastEvent = time;
    const uint8_t sequence = eventSequence++;

    // flags, time, sequence, type, two user strings, two texts of 255 units each.
    uint8_t payload[11 + 2 * 256 + 2 * 511];
    uint8_t* out = payload;
    *out++ = flags;
    StoreU64(out, time);
    out += 8;
    *out++ = sequence;
    *out++ = eventType;
    if (withUser) {
        out = PutBytes(out, userId, 255);
        out = PutBytes(out, userName, 255);
    }
    if (textA != nullptr) out = PutWide(out, textA, 255);
    out = PutWide(out, eventText, 255);
    return AddRecord(time, flags & kFlagRecordStatus, kTagEvent, payload, static_cast<size_t>(out - payload), 0);
}

int8_t CDataBlock::AddAnalysisRecord(uint8_t tag, uint64_t time, uint8_t status, uint64_t periodStart,
                                     uint64_t periodEnd, uint32_t periodWord, uint8_t flags,
                                     const TAnalysisTexts* texts) {
    // A record without channel entries is not stored.
    if (stagingLength == 0) return kNotStored;
    uint8_t head[21 + 3 * 41 + 30];
    uint8_t* out = head;
    StoreU64(out, periodStart);
    StoreU64(out + 8, periodEnd);
    StoreU32(out + 16, periodWord);
    out[20] = flags;
    out += 21;
    static const TAnalysisTexts kNoTexts{};
    const TAnalysisTexts& t = texts != nullptr ? *texts : kNoTexts;
    if (flags & 0x03) {
        for (const char16_t* text : t.text) out = PutWide(out, text, kMaxAnalysisTextLength);
    }
    if (flags & 0x02) {
        out = PutNarrowed(out, t.userId, kMaxUserIdLength);
        out = PutNarrowed(out, t.userName, kMaxUserNameLength);
    }
    const size_t headLength = static_cast<size_t>(out - head);
    uint8_t payload[sizeof head + kBlockSize];
    std::memcpy(payload, head, headLength);
    std::memcpy(payload + headLength, stagingArea, stagingLength);
    return AddRecord(time, status, tag, payload, headLength + stagingLength, 0);
}

int8_t CDataBlock::AddRecord(uint64_t t, uint8_t st, uint8_t tag, const uint8_t* payload, size_t length,
                             uint8_t extra) {
    if (payload == nullptr || length == 0 || currentBlock == nullptr) return kNotStored;
    const size_t x = HasExtraByte(tag) ? 1 : 0;
    // A record must fit an empty block with the largest user section.
    {
        const size_t l1 = 1 + length + x + 1;
        if (kEmptyBlockLength + kMaxUserSection + l1 + 2 * CDataSet::LengthFieldSize(l1) > kBlockSize) {
            return kNotStored;
        }
    }

    // The delta is taken on the full 64-bit times: 32-bit arithmetic would
    // take a jump by a multiple of 2^32 s for a small delta.
    int64_t delta = static_cast<int64_t>(t - timeOfLastRecord);
    timeOfLastRecord = t;
    if (IsEmpty()) delta = 0;

    size_t L = 0, f = 0;
    auto measure = [&] {
        L = CDataSet::DeltaSize(static_cast<uint32_t>(delta)) + length + x + 1;
        f = CDataSet::LengthFieldSize(L);
    };
    measure();

    bool started = false;
    const size_t userReserve = IsEmpty() ? kMaxUserSection : 0;
    if (GetUsedLength() + userReserve + L + 2 * f > BlockCapacity()) {
        started = true;
    } else if (delta < 0 || delta > kMaxDeltaInBlock || (GetFlags() & kFlagRecordStatus) != (st == 1 ? 1 : 0) ||
               forceNewBlock) {
        started = true;
    }
    if (started) {
        NewBlock(1, t, st);
        forceNewBlock = false;
        delta = 0;
        measure();
    }

    uint8_t* block = currentBlock;
    StoreU32(block + kOffMaskLow, detail::LoadU32(block + kOffMaskLow) | pendingMask[0]);
    StoreU32(block + kOffMaskHigh, detail::LoadU32(block + kOffMaskHigh) | pendingMask[1]);
    pendingMask[0] = pendingMask[1] = 0;

    uint16_t dataCheck = LoadU16(writePosition + 2);
    uint8_t* written = writePosition;  // start of the bytes the data check continues over
    // The user section of a block's first record, assembled here and written
    // with the record once the blocks it covers have been given up.
    uint8_t userSection[kMaxUserSection];
    size_t userLength = 0;
    if (IsEmpty()) {
        StoreU64(block + kOffStartTime, t);
        block[kOffFlags] = static_cast<uint8_t>(block[kOffFlags] & ~kFlagUserSection);
        writePosition = written = block + kHeaderSize;
        dataCheck = 0xFFFF;
        char16_t userId[kMaxUserIdLength + 1] = {};
        char16_t userName[kMaxUserNameLength + 1] = {};
        uint32_t level = 0;
        if (itsUserSource != nullptr && itsUserSource->GetCurrentUser(userId, userName, level)) {
            block[kOffFlags] |= kFlagUserSection;
            uint8_t* out = PutNarrowed(userSection, userId, kMaxUserIdLength);
            out = PutNarrowed(out, userName, kMaxUserNameLength);
            userLength = static_cast<size_t>(out - userSection);
        }
    }

    uint8_t* a = DS.Area();
    size_t n = CDataSet::PutLengthFront(a, static_cast<uint16_t>(L));
    n += CDataSet::PutDelta(a + n, static_cast<uint32_t>(delta));
    a[n++] = tag;
    if (x) a[n++] = extra;
    std::memcpy(a + n, payload, length);
    n += length;
    n += CDataSet::PutLengthBack(a + n, static_cast<uint16_t>(L));
    const size_t R = n;

    const auto usedLength = static_cast<uint16_t>(GetUsedLength() + R + userLength);

    // The span covers the user section too: a block's first record may reach
    // into a kept block behind it with its user section alone.
    if (InArea(oldestBlock, 2) && LoadU16(oldestBlock) == kBlockMarker) {
        for (int i = 0; i < kMaxDropsPerRecord && SpanReachesOldest(written, writePosition + userLength + R + 10);
             ++i) {
            DropOldest();
        }
    }

    std::memcpy(writePosition, userSection, userLength);
    writePosition += userLength;
    std::memcpy(writePosition, a, R);
    writePosition += R;
    if (t != 0) StoreU64(block + kOffLastTime, t);
    // The memory is a live mapping: the record and its trailer go first and
    // the header's length last, so an interruption leaves a block that
    // Recover can finish or cut back (RepairTornBlock).
    WriteTrailer(detail::StorageCrc16(written, static_cast<size_t>(writePosition - written), dataCheck), usedLength);
    StoreU16(block + kOffUsedLength, usedLength);
    return started ? 1 : 0;
}

void CDataBlock::WriteTrailer(uint16_t dataCheck, uint16_t usedLength) {
    uint8_t* trailer = writePosition;
    // A new block's marker is written after its trailer: the check is taken
    // with the marker in place.
    StoreU16(trailer, HeaderCheck(currentBlock, usedLength));
    StoreU16(trailer + 2, dataCheck);
    StoreU16(trailer + 4, usedLength);
    StoreU16(trailer + 6, kTrailerMarker);
    WriteEndMarker(trailer + 8);
}

uint16_t CDataBlock::RepairTornBlock(uint8_t* block) {
    if (!InArea(block, kEmptyBlockLength) || LoadU16(block) != kBlockMarker) return 0;
    const uint16_t headerLength = LoadU16(block + kOffUsedLength);
    // This block's complete trailer: its length, its marker, its header
    // check taken with that length, and the data check over everything
    // between the header and it. The trailer of the block that lay here a
    // lap before agrees in all but its header check where that block held
    // the same records (a steady value): its number and start time differ.
    auto trailerOfThisBlockAt = [&](size_t length) {
        if (!InArea(block, length)) return false;
        const uint8_t* trailer = block + length - kTrailerSize;
        return LoadU16(trailer + 4) == length && LoadU16(trailer + 6) == kTrailerMarker &&
               LoadU16(trailer) == HeaderCheck(block, static_cast<uint16_t>(length)) &&
               LoadU16(trailer + 2) == detail::StorageCrc16(block + kHeaderSize, length - kEmptyBlockLength, 0xFFFF);
    };
    auto nextBlockFollows = [&](size_t length) {
        const uint8_t* behind = block + length;
        return InArea(behind, kOffNumber + 2) && LoadU16(behind) == kBlockMarker &&
               LoadU16(behind + kOffNumber) == static_cast<uint16_t>(LoadU16(block + kOffNumber) + 1);
    };
    // Interrupted after its trailer: the trailer lies where the record ends,
    // with the end marker behind it, or without one when the interruption
    // came between the two; the header's length is the old one, or, when the
    // interruption came between the two bytes of its store, a mix of the old
    // and the new, above or below the trailer. Without the end marker no
    // block of the next number may follow (that would make it an older block
    // with a damaged length, not the newest: not repaired). The end marker
    // and the length are written: the record is complete.
    for (size_t length = kEmptyBlockLength; length <= kBlockSize; ++length) {
        if (!trailerOfThisBlockAt(length) || !InArea(block + length, 2)) continue;
        const bool endMarked = LoadU16(block + length) == kEndMarker;
        if (!endMarked && nextBlockFollows(length)) return 0;
        if (!endMarked) WriteEndMarker(block + length);
        SRAMField::CommitPoint();
        StoreU16(block + kOffUsedLength, static_cast<uint16_t>(length));
        return static_cast<uint16_t>(length);
    }
    // Interrupted before its trailer: the record has overwritten the trailer
    // at the header's length and no trailer of this block is left (another
    // lap's trailers further on are not its own). The trailer is written at
    // the header's length again: the record is dropped.
    if (headerLength < kEmptyBlockLength || headerLength > kBlockSize || !InArea(block, headerLength)) return 0;
    uint8_t* const savedBlock = currentBlock;
    uint8_t* const savedWrite = writePosition;
    currentBlock = block;
    writePosition = block + headerLength - kTrailerSize;
    WriteTrailer(detail::StorageCrc16(block + kHeaderSize, headerLength - kEmptyBlockLength, 0xFFFF), headerLength);
    currentBlock = savedBlock;
    writePosition = savedWrite;
    return headerLength;
}

// Bytes the current block may grow to: a full block, unless a damaged ring
// placed it too close to the area end for one and its end marker.
size_t CDataBlock::BlockCapacity() const {
    const size_t room = static_cast<size_t>(areaEnd - currentBlock);
    return room >= kBlockSize + kEndMarkerSize ? kBlockSize : (room > kEndMarkerSize ? room - kEndMarkerSize : 0);
}

bool CDataBlock::InArea(const uint8_t* p, size_t count) const {
    return areaStart != nullptr && p >= areaStart && p <= areaEnd && count <= static_cast<size_t>(areaEnd - p);
}

// Used length of a plausible block at `block` (marker, length 41 to 4096,
// inside the area, trailer length agreeing), else 0.
uint16_t CDataBlock::ValidBlockLength(const uint8_t* block) const {
    if (!InArea(block, kEmptyBlockLength) || LoadU16(block) != kBlockMarker) return 0;
    const uint16_t len = LoadU16(block + kOffUsedLength);
    if (len < kEmptyBlockLength || len > kBlockSize || !InArea(block, len)) return 0;
    if (LoadU16(block + len - 4) != len) return 0;
    return len;
}

// Whether [from, to) reaches into the oldest kept block, distances taken
// around the ring. A span that begins exactly at the oldest block reaches
// into it too: otherwise a wrap onto an unsent oldest block at the area start
// would overwrite it unnoticed.
bool CDataBlock::SpanReachesOldest(const uint8_t* from, const uint8_t* to) const {
    const ptrdiff_t size = static_cast<ptrdiff_t>(AreaSize());
    ptrdiff_t d1 = oldestBlock - from;
    if (d1 < 0) d1 += size;
    ptrdiff_t d2 = oldestBlock - to;
    if (d2 < 0) d2 += size;
    return d2 > d1 || (d1 == 0 && to > from);
}

void CDataBlock::DropOverlappedOldest(const uint8_t* from, const uint8_t* to) {
    // Bounded: each drop moves the oldest block forward unless it is the newest.
    const size_t limit = AreaSize() / kEmptyBlockLength + 1;
    for (size_t i = 0; i < limit; ++i) {
        if (!InArea(oldestBlock, 2) || LoadU16(oldestBlock) != kBlockMarker) return;
        if (!SpanReachesOldest(from, to)) return;
        uint8_t* before = oldestBlock;
        DropOldest();
        if (oldestBlock == before) return;
    }
}

uint8_t CDataBlock::NewBlock(uint8_t mode, uint64_t t, uint8_t st) {
    std::lock_guard guard(blockMutex);
    if (areaStart == nullptr) return 1;
    if (mode == 0) {
        blockNumber = 0;
        currentBlock = newestBlock = oldestBlock = areaStart;
        timeOfLastRecord = t;
        // While the area is cleared neither its start nor a 0xFF fill at its
        // end may still show a block, or a restart would take the old blocks
        // back (Recover looks in both places). The fill's end goes first: a
        // restart in between finds the ring as it was, by the block at the
        // area start; one that finds no block there finds no fill either (it
        // would take the lap before back and start a block behind it under a
        // number that the new lap's blocks have in the files).
        StoreU16(areaEnd - 2, 0);
        SRAMField::CommitPoint();
        StoreU16(areaStart, 0);
        SRAMField::CommitPoint();
        std::memset(areaStart, 0x00, AreaSize());
        WriteNewBlock(areaStart, st, RunningConfigNumber());
        return 1;
    }
    if (ValidBlockLength(currentBlock) != 0 && IsEmpty() && BlockCapacity() == kBlockSize) {
        // An empty block is reused in place, keeping its number. Field by
        // field, so that a restart in between finds an empty block with each
        // field old or new: never a cleared header.
        StoreU16(currentBlock + kOffNumber, blockNumber);
        WriteHeaderFields(currentBlock, st, RunningConfigNumber());
        writePosition = currentBlock + kHeaderSize;
        WriteTrailer(0xFFFF, kEmptyBlockLength);
        return 1;
    }
    uint8_t* behind = writePosition + kTrailerSize;
    uint8_t* block = behind;
    if (mode == 2 || static_cast<size_t>(areaEnd - writePosition) < kWrapReserve) {
        std::memset(behind, 0xFF, static_cast<size_t>(areaEnd - behind));
        block = areaStart;
    }
    // Give up the blocks the new empty block and its end marker will cover,
    // while the previous block is still the newest.
    const uint8_t* spanEnd = block + kEmptyBlockLength + kEndMarkerSize;
    DropOverlappedOldest(block, spanEnd);
    const bool oldestCovered = SpanReachesOldest(block, spanEnd);
    currentBlock = newestBlock = block;
    if (oldestCovered) oldestBlock = block;
    ++blockNumber;
    // The fill is complete before the block at the area start stops being
    // one: a restart in between finds the newest block in front of the fill.
    SRAMField::CommitPoint();
    WriteNewBlock(block, st, RunningConfigNumber());
    return 1;
}

// A new empty block at `block`, which becomes a block only with its marker,
// written last: until then the place is no block (its first byte cleared
// first) and a restart finds the previous block as the newest.
void CDataBlock::WriteNewBlock(uint8_t* block, uint8_t st, uint16_t configNumber) {
    block[0] = 0;
    SRAMField::CommitPoint();
    StoreU16(block + kOffNumber, blockNumber);
    StoreU16(block + kOffUsedLength, kEmptyBlockLength);
    WriteHeaderFields(block, st, configNumber);
    writePosition = block + kHeaderSize;
    WriteTrailer(0xFFFF, kEmptyBlockLength);
    SRAMField::CommitPoint();
    StoreU16(block, kBlockMarker);
}

// The fields of an empty block's header behind its marker, number and used
// length.
void CDataBlock::WriteHeaderFields(uint8_t* block, uint8_t st, uint16_t configNumber) {
    StoreU16(block + kOffConfigNumber, configNumber);
    StoreU64(block + kOffStartTime, 0);
    StoreU64(block + kOffLastTime, 0);
    StoreU32(block + kOffMaskLow, 0);
    StoreU32(block + kOffMaskHigh, 0);
    block[kOffFlags] = st == 1 ? kFlagRecordStatus : 0;
}

uint16_t CDataBlock::RunningConfigNumber() const { return itsConfigBlock != nullptr ? itsConfigBlock->GetNumber() : 0; }

void CDataBlock::DropOldest() {
    std::lock_guard guard(blockMutex);
    if (oldestBlock == newestBlock) return;
    uint8_t* next = areaStart;
    if (const uint16_t len = ValidBlockLength(oldestBlock)) {
        uint8_t* behind = oldestBlock + len;
        if (InArea(behind, 2) && LoadU16(behind) == kBlockMarker) next = behind;
    }
    oldestBlock = next;
}

bool CDataBlock::Recover() {
    if (areaStart == nullptr) return false;
    uint8_t* p = areaStart;
    uint8_t* found = nullptr;
    // Follow the chain of blocks from the area start; stop at the first whose
    // marker, lengths or trailer marker disagree. A record's bytes, or a
    // trailer being written again, can agree with the header's length by
    // chance while the trailer marker is not (yet) there: that block is torn.
    while (InArea(p, 2) && LoadU16(p) == kBlockMarker) {
        uint16_t len = ValidBlockLength(p);
        if (len == 0 || LoadU16(p + len - 2) != kTrailerMarker) len = RepairTornBlock(p);
        if (len == 0) break;
        uint8_t* q = p;
        p += len;
        if (LoadU16(p - 2) != kTrailerMarker) break;
        found = q;
    }
    // No block at the area start: a new block there was cut off at the wrap,
    // and the newest is the last one in front of the 0xFF fill.
    const bool cutOffAtTheWrap = found == nullptr;
    if (cutOffAtTheWrap) found = BlockBeforeFill();
    if (found == nullptr) {
        NewBlock(0, 0, 0);
        return false;
    }
    currentBlock = newestBlock = oldestBlock = found;
    blockNumber = LoadU16(found + kOffNumber);
    writePosition = found + GetUsedLength() - kTrailerSize;
    SettleHeader();
    timeOfLastRecord = GetLastTime();
    if (cutOffAtTheWrap) FinishWrap();
    return true;
}

// The newest block's header after a record that was cut back: the record had
// set the times (and the block's first record its start time) before the
// kill, and they would stand for a record that is not there, shifting the
// times of the records read back from the block's end and of every record
// written behind them. The times are set to the block's records (an empty
// block has none), then the trailer's check to the header. Each store leaves
// a state that the next restart settles the same way.
void CDataBlock::SettleHeader() {
    uint64_t last = 0;
    GoToFirstRecord();
    TRecordStep step;
    while (StepRecord(1, step) == 0) last = step.time;
    if (iterator != writePosition) return;  // records that do not read to the trailer are left as they are
    if (IsEmpty() && GetStartTime() != 0) StoreU64(currentBlock + kOffStartTime, 0);
    if (GetLastTime() != last) StoreU64(currentBlock + kOffLastTime, last);
    SRAMField::CommitPoint();
    const uint16_t check = HeaderCheck(currentBlock, GetUsedLength());
    if (LoadU16(writePosition) != check) StoreU16(writePosition, check);
}

// The wrap that a restart found cut off is finished: the new empty block at
// the area start is written again, marker last, under the number, setup and
// status of the block in front of the fill. The ring is then as the wrap
// leaves it (a record never goes into the block in front of the fill, whose
// trailer the fill follows without an end marker); a kill during this write
// leaves the same cut-off wrap for the next restart.
void CDataBlock::FinishWrap() {
    const uint16_t configNumber = GetBlockConfigNumber();
    const uint8_t st = (GetFlags() & kFlagRecordStatus) != 0 ? 1 : 0;
    currentBlock = newestBlock = oldestBlock = areaStart;
    ++blockNumber;
    WriteNewBlock(areaStart, st, configNumber);
}

// The block whose trailer the 0xFF fill at the area's end follows, when it is
// whole (lengths, trailer marker, header check); else null.
uint8_t* CDataBlock::BlockBeforeFill() const {
    uint8_t* end = areaEnd;
    while (end > areaStart && end[-1] == 0xFF) --end;
    if (end == areaEnd || end - areaStart < static_cast<ptrdiff_t>(kEmptyBlockLength) ||
        LoadU16(end - 2) != kTrailerMarker)
        return nullptr;
    const uint16_t len = LoadU16(end - 4);
    if (len < kEmptyBlockLength || end - areaStart < len) return nullptr;
    uint8_t* block = end - len;
    if (ValidBlockLength(block) != len) return nullptr;
    if (LoadU16(end - kTrailerSize) != HeaderCheck(block, len)) return nullptr;
    return block;
}

void CDataBlock::FindOldest(uint16_t stopNumber) {
    VisitBlocksBack([&](const uint8_t* block) {
        // Files that end with the newest block already hold every block
        // before it: none of the ring's blocks is handed to them again.
        if (LoadU16(block + kOffNumber) == stopNumber) {
            if (block == newestBlock) oldestBlock = newestBlock;
            return false;
        }
        oldestBlock = const_cast<uint8_t*>(block);
        return true;
    });
}

void CDataBlock::KeepWholeChain() {
    VisitBlocksBack([&](const uint8_t* block) {
        oldestBlock = const_cast<uint8_t*>(block);
        return true;
    });
}

void CDataBlock::VisitBlocksBack(const std::function<bool(const uint8_t* block)>& visit) const {
    if (areaStart == nullptr) return;
    uint8_t* p = newestBlock;
    // Every step moves to an earlier block; the bound ends a chain that loops.
    const size_t limit = AreaSize() / kEmptyBlockLength + 2;
    for (size_t i = 0; i < limit && InArea(p, 2) && LoadU16(p) == kBlockMarker; ++i) {
        if (!visit(p)) return;
        if (p == areaStart) {
            // The block before the area start is the last one before the 0xFF fill.
            uint8_t* q = areaEnd - 2;
            while (q > writePosition && LoadU16(q) != kTrailerMarker) --q;
            p = q + 2;
        }
        if (!InArea(p - 2, 2) || p - 4 < areaStart || LoadU16(p - 2) != kTrailerMarker) return;
        const uint16_t len = LoadU16(p - 4);
        if (len < kEmptyBlockLength || len > kBlockSize || p - len < areaStart) return;
        uint8_t* previous = p - len;
        if (LoadU16(previous + kOffUsedLength) != len) return;
        p = previous;
        if (LoadU16(p) != kBlockMarker || p == currentBlock) return;
    }
}

// Header of the current block.
uint16_t CDataBlock::GetBlockMarker() const { return currentBlock ? LoadU16(currentBlock) : 0; }
uint16_t CDataBlock::GetBlockNumber() const { return currentBlock ? LoadU16(currentBlock + kOffNumber) : 0; }
uint16_t CDataBlock::GetUsedLength() const { return currentBlock ? LoadU16(currentBlock + kOffUsedLength) : 0; }
uint16_t CDataBlock::GetBlockConfigNumber() const {
    return currentBlock ? LoadU16(currentBlock + kOffConfigNumber) : 0;
}
uint64_t CDataBlock::GetStartTime() const { return currentBlock ? LoadU64(currentBlock + kOffStartTime) : 0; }
uint64_t CDataBlock::GetLastTime() const { return currentBlock ? LoadU64(currentBlock + kOffLastTime) : 0; }
uint8_t CDataBlock::GetFlags() const { return currentBlock ? currentBlock[kOffFlags] : 0; }
uint64_t CDataBlock::GetGroupMask() const {
    if (currentBlock == nullptr) return 0;
    return (uint64_t{detail::LoadU32(currentBlock + kOffMaskHigh)} << 32) | detail::LoadU32(currentBlock + kOffMaskLow);
}

}  // namespace vt::storage
