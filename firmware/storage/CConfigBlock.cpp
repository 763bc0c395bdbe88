/*
 * Serialises a storage configuration image into one snapshot: a six-byte header, length-prefixed
 * big-endian records and a six-byte trailer with a CRC. It also fetches stored snapshots through
 * the configuration family, compares them with a new one and walks their records. Building works
 * through a single moving write pointer into the write buffer. The three calls that fetch a
 * snapshot share the read buffer, so each replaces what the previous one left there. A record walk
 * needs a loaded snapshot and moves two shared cursors. The channel questions are answered from
 * the held image, not from a snapshot.
 */
#include "firmware/storage/CConfigBlock.hpp"

#include <bit>
#include <cstring>
#include <iterator>

#include "firmware/storage/StorageFormat.hpp"
#include "firmware/storage/detail/BigEndian.hpp"
#include "firmware/storage/detail/StorageCrc.hpp"

namespace vt::storage {

using detail::LoadU16;

namespace {

constexpr uint8_t kRecordDevice = 16, kRecordAnalog = 17, kRecordDigital = 18, kRecordMath = 19, kRecordGroup = 20,
                  kRecordGroupList = 21, kRecordAnalysis = 22, kRecordLimit = 23;

// The three ranges do not overlap, and a number outside them, negative ones included, fails all
// three tests. The questions further down rely on that to reach their default answers.
bool IsAnalog(int16_t ch) { return ch >= 0 && ch < kAnalogChannels; }
bool IsDigital(int16_t ch) { return ch >= kFirstDigitalChannel && ch < kFirstDigitalChannel + kDigitalChannels; }
bool IsMath(int16_t ch) { return ch >= kFirstMathChannel && ch < kFirstMathChannel + kMathChannels; }

}  // namespace

CConfigBlock::CConfigBlock() : writePointer(writeBuffer) {}

// Takes over the number of the stored snapshot so that the next raised number continues from it.
// With no usable snapshot the number is 0 and the stored length 0, which makes a record walk end
// at once.
void CConfigBlock::InitFromStoredBlock() {
    SetNumber(0);
    loadedNumber = 0;
    storedLength = 0;
    if (fileType == nullptr) return;
    uint32_t length = kBufferSize;
    uint16_t number = 0;
    // A snapshot longer than the buffer counts as absent.
    if (fileType->GetActualConfig(readBuffer, length, number) == 1 && length <= kBufferSize) {
        SetNumber(number);
        loadedNumber = static_cast<int16_t>(number);
        storedLength = static_cast<uint16_t>(length);
    }
}

// Null keeps the image held so far. The channel questions answer from this copy until the next
// call.
void CConfigBlock::SetImage(const TStorageConfigImage* newImage) {
    if (newImage != nullptr) image = *newImage;
}

// Expects a finished snapshot, since its length is taken from offset 4. The stored snapshot
// replaces the content of the read buffer, so a record walk in progress does not survive this
// call. Without a family or a new snapshot there is nothing to compare, and the answer is no
// difference.
bool CConfigBlock::DiffersFromStored(const uint8_t* newSnapshot) {
    if (fileType == nullptr || newSnapshot == nullptr) return false;
    uint32_t length = kBufferSize;
    uint16_t number = 0;
    // Only an absent snapshot (none, length 0) counts as the same; one that is
    // present but unusable (too long, damaged) is replaced by the new one.
    const int copied = fileType->GetActualConfig(readBuffer, length, number);
    if (copied != 1) return length != 0;
    if (length > kBufferSize) return true;
    storedLength = static_cast<uint16_t>(length);
    loadedNumber = static_cast<int16_t>(number);
    // The new snapshot's own total length must match too: a shorter stored
    // snapshot that happens to be its prefix is not the same configuration.
    if (storedLength < 6 || LoadU16(newSnapshot + 4) != storedLength) return true;
    // The comparison includes the running number at offset 2 and the check, so a snapshot carrying
    // another number differs even if every setting is the same.
    return std::memcmp(newSnapshot, readBuffer, storedLength) != 0;
}

// Building.

void CConfigBlock::PutU16(uint16_t v) {
    detail::StoreU16(writePointer, v);
    writePointer += 2;
}

void CConfigBlock::PutU32(uint32_t v) {
    detail::StoreU32(writePointer, v);
    writePointer += 4;
}

// The float travels as its 32-bit pattern, so it gets the same byte order as any integer.
void CConfigBlock::PutFloat(float v) { PutU32(std::bit_cast<uint32_t>(v)); }

void CConfigBlock::PutDouble(uint64_t bits) {
    detail::StoreU64(writePointer, bits);
    writePointer += 8;
}

void CConfigBlock::PutBytes(const void* bytes, size_t n) {
    std::memcpy(writePointer, bytes, n);
    writePointer += n;
}

// Goes unit by unit because each one needs the snapshot's byte order; a plain memory copy would
// keep the processor's. Callers pass the whole array size, so text fields have a fixed width
// whatever the text's length.
void CConfigBlock::PutWideString(const char16_t* text, size_t n) {
    for (size_t i = 0; i < n; ++i) PutU16(static_cast<uint16_t>(text[i]));
}

// Leaves a zero length and returns its address; the caller gives that address to CloseRecord once
// the fields are written.
uint8_t* CConfigBlock::OpenRecord(uint8_t type) {
    PutU8(type);
    uint8_t* lengthField = writePointer;
    PutU16(0);
    return lengthField;
}

// The record's length covers its type byte and length field.
void CConfigBlock::CloseRecord(uint8_t* lengthField) {
    // The distance from the length field misses the type byte in front of it, hence the 1. With 10
    // bytes of fields the distance is 12 and the stored length 13, exactly the step from this type
    // byte to the next one.
    detail::StoreU16(lengthField, static_cast<uint16_t>(writePointer - lengthField + 1));
}

void CConfigBlock::PutDeviceRecord(const TDeviceSubBlock& s) {
    uint8_t* field = OpenRecord(kRecordDevice);
    PutBytes(s.productCode, sizeof s.productCode);
    PutBytes(s.firmwareVersion, sizeof s.firmwareVersion);
    PutBytes(s.serialNumber, sizeof s.serialNumber);
    PutWideString(s.unitName, std::size(s.unitName));
    for (uint16_t d : s.dimensions) PutU16(d);
    PutBytes(s.textLengths, sizeof s.textLengths);
    PutU8(1);
    PutU8(s.application);
    PutU8(0);
    CloseRecord(field);
}

void CConfigBlock::PutAnalogChannelRecord(const TAnalogSubBlock& s) {
    uint8_t* field = OpenRecord(kRecordAnalog);
    PutU16(s.channel);
    PutU8(static_cast<uint8_t>(s.signalRange));
    // Instantaneous value and average are exchanged in the snapshot's coding.
    const uint32_t mode = s.storageMode == 0 ? 1 : (s.storageMode == 1 ? 0 : s.storageMode);
    // An image mode of 0 is written as 1 and 1 as 0, while 2 stays 2. The exchange exists only in
    // the record; GetStorageMode answers in the image's own coding.
    PutU8(static_cast<uint8_t>(mode));
    PutWideString(s.name, std::size(s.name));
    PutWideString(s.unit, std::size(s.unit));
    PutU16(s.decimals);
    PutFloat(s.lowerLimit);
    PutFloat(s.upperLimit);
    PutU8(s.integralFlag);
    PutWideString(s.integralUnit, std::size(s.integralUnit));
    PutU16(0);
    CloseRecord(field);
}

// Name, unit, decimals and the two state texts, as digital and math
// channel records carry them.
template <class SubBlock>
void CConfigBlock::PutStateChannelTexts(const SubBlock& s) {
    // This one sequence fixes the field order for both record types, so a change here changes the
    // layout of both.
    PutWideString(s.name, std::size(s.name));
    PutWideString(s.unit, std::size(s.unit));
    PutU16(s.decimals);
    PutWideString(s.lowText, std::size(s.lowText));
    PutWideString(s.highText, std::size(s.highText));
}

void CConfigBlock::PutDigitalChannelRecord(const TDigitalSubBlock& s) {
    uint8_t* field = OpenRecord(kRecordDigital);
    PutU16(s.channel);
    PutU8(static_cast<uint8_t>(s.function));
    PutStateChannelTexts(s);
    PutU16(0);
    CloseRecord(field);
}

void CConfigBlock::PutMathChannelRecord(const TMathSubBlock& s) {
    uint8_t* field = OpenRecord(kRecordMath);
    PutU16(s.channel);
    PutU8(s.mathKind);
    PutStateChannelTexts(s);
    PutFloat(s.lowerLimit);
    PutFloat(s.upperLimit);
    PutU8(s.integralFlag);
    PutWideString(s.integralUnit, std::size(s.integralUnit));
    PutU16(0);
    CloseRecord(field);
}

void CConfigBlock::PutGroupRecord(const TGroupSubBlock& s) {
    uint8_t* field = OpenRecord(kRecordGroup);
    PutU16(s.group);
    PutWideString(s.name, std::size(s.name));
    for (uint16_t channel : s.slotChannel) PutU16(channel);
    PutU16(0);
    CloseRecord(field);
}

void CConfigBlock::PutLimitRecord(const TLimitSubBlock& s) {
    uint8_t* field = OpenRecord(kRecordLimit);
    PutU16(s.limit);
    PutU16(s.type);
    PutWideString(s.name, std::size(s.name));
    PutDouble(0);
    PutU16(0);
    CloseRecord(field);
}

void CConfigBlock::PutAnalysisRecord(const TAnalysisSubBlock& s) {
    uint8_t* field = OpenRecord(kRecordAnalysis);
    for (uint16_t setting : s.setting) PutU16(setting);
    PutU32(0);
    PutU32(0);
    CloseRecord(field);
}

// Rewinds to the start of the write buffer, so the previous snapshot there is lost. Without an
// increment the current number is used again and stays as it is.
void CConfigBlock::StartConfigBlock(uint8_t increment) {
    writePointer = writeBuffer;
    PutU16(kSnapshotMarker);
    uint16_t number = GetNumber();
    if (increment) {
        ++number;
        // After 9999 comes 0. The initial 0xFFFF also leads to 0, because the 16-bit increment
        // itself wraps.
        if (number >= kNumberLimit) number = 0;
        SetNumber(number);
    }
    PutU16(number);
    PutU16(0);  // total length, patched when closing
}

void CConfigBlock::CloseConfigBlock() {
    // The check covers the snapshot with its total length still 0.
    const uint16_t check = detail::StorageCrc16(writeBuffer, static_cast<size_t>(writePointer - writeBuffer), 0xFFFF);
    // Anyone checking a finished snapshot has to treat the length at offset 4 as 0 while
    // computing, because it is patched only after this point.
    PutU16(check);
    uint8_t* lengthAgain = writePointer;
    PutU16(0);
    PutU16(kTrailerMarker);
    // Header and records of 100 bytes put the check at 100, the repeated length at 102 and the end
    // marker at 104, for a total of 106. RecordsEnd takes the same 6 bytes off again when reading.
    totalLength = static_cast<uint16_t>(writePointer - writeBuffer);
    detail::StoreU16(lengthAgain, totalLength);
    detail::StoreU16(writeBuffer + 4, totalLength);
}

// A null source means the image held since SetImage. A given source is only read and not kept, so
// the channel questions go on answering from the held image. The result stays in the write buffer
// until the next build.
uint16_t CConfigBlock::BuildConfigBlock(const TStorageConfigImage* source, uint8_t increment) {
    const TStorageConfigImage& s = source != nullptr ? *source : image;
    StartConfigBlock(increment);
    // The device record has to come first: the CSV exporter accepts a snapshot only if it starts
    // with one.
    PutDeviceRecord(s.device);
    for (const auto& a : s.analog) PutAnalogChannelRecord(a);
    for (const auto& d : s.digital) PutDigitalChannelRecord(d);
    for (const auto& m : s.math) PutMathChannelRecord(m);
    for (const auto& g : s.group) PutGroupRecord(g);
    for (const auto& l : s.limit) PutLimitRecord(l);
    PutAnalysisRecord(s.analysis);
    CloseConfigBlock();
    return totalLength;
}

// Channel questions.

uint32_t CConfigBlock::GetSignalRange(int16_t channel) const { return image.analog[channel].signalRange; }

// Math kinds 1 to 5 are translated into the analog mode codes, with the first two crossed over:
// kind 1 gives 1, kind 2 gives 0, kind 3 gives 2. Digital channels, the other math kinds and
// unknown channel numbers give 0xFF.
uint32_t CConfigBlock::GetStorageMode(int16_t channel) const {
    if (IsAnalog(channel)) return image.analog[channel].storageMode;
    switch (MathKind(channel)) {
        case 1:
            return 1;
        case 2:
            return 0;
        case 3:
            return 2;
        case 4:
            return 3;
        case 5:
            return 4;
        default:
            return 0xFF;
    }
}

uint16_t CConfigBlock::GetChannelOfSlot(uint16_t group, uint16_t slot) const {
    return image.group[group].slotChannel[slot];
}

int CConfigBlock::MathKind(int16_t channel) const {
    return IsMath(channel) ? image.math[channel - kFirstMathChannel].mathKind : -1;
}

// The wide signed result leaves room for -1 beside every function code, so a channel that is not
// digital falls outside the tests in IsDigitalCounter and IsDigitalState.
int64_t CConfigBlock::DigitalFunction(int16_t channel) const {
    return IsDigital(channel) ? int64_t{image.digital[channel - kFirstDigitalChannel].function} : -1;
}

// A digital channel has no integral flag and gives false, as does an unknown number.
bool CConfigBlock::HasIntegral(int16_t channel) const {
    if (IsAnalog(channel)) return image.analog[channel].integralFlag > 0;
    if (IsMath(channel)) return image.math[channel - kFirstMathChannel].integralFlag > 0;
    return false;
}

bool CConfigBlock::IsAnalogCounter(int16_t channel) const {
    return IsAnalog(channel) && image.analog[channel].storageMode == 5;
}

bool CConfigBlock::IsDigitalCounter(int16_t channel) const {
    const int64_t f = DigitalFunction(channel);
    return f >= 3 && f <= 6;
}

// Function 5 counts as a state here and as a counter in IsDigitalCounter, so callers must not
// treat the two answers as exclusive.
bool CConfigBlock::IsDigitalState(int16_t channel) const {
    const int64_t f = DigitalFunction(channel);
    return f == 1 || f == 2 || f == 5;
}

// These are the same kinds that GetStorageMode translates; kind 6 is a state, 7 and 8 are
// counters.
bool CConfigBlock::IsMathValue(int16_t channel) const {
    const int k = MathKind(channel);
    return k >= 1 && k <= 5;
}

bool CConfigBlock::IsMathCounter(int16_t channel) const {
    const int k = MathKind(channel);
    return k == 7 || k == 8;
}

bool CConfigBlock::IsMathState(int16_t channel) const { return MathKind(channel) == 6; }

// Reading stored snapshots. Record lengths come from stored data: a record
// shorter than its own type and length field, or one running past the
// records, ends the walk.

bool CConfigBlock::LoadByNumber(uint16_t configNumber) {
    if (fileType == nullptr) return false;
    uint32_t length = 0;
    if (!fileType->GetConfigByNumber(readBuffer, length, configNumber) || length > kBufferSize) {
        // The failed read may have touched the buffer, so nothing counts as loaded: length 0 gives
        // a walk no records, and -1 makes the next search load again.
        storedLength = 0;
        loadedNumber = -1;
        return false;
    }
    storedLength = static_cast<uint16_t>(length);
    loadedNumber = static_cast<int16_t>(configNumber);
    return true;
}

// Checks the record at the cursor, then moves the cursor to its first field and remembers where
// the next record starts. The returned length still includes the 3 bytes of type and length: a
// length of 13 means 10 bytes of fields. The end lies before the trailer, so the check is not read
// as a record.
int CConfigBlock::RecordAtReadPointer(const uint8_t*& data, uint16_t& length) {
    const uint8_t* end = RecordsEnd();
    if (readPointer == nullptr || readPointer >= end || end - readPointer < 3) return -1;
    const uint8_t type = readPointer[0];
    length = LoadU16(readPointer + 1);
    if (length < 3 || length > end - readPointer) return -1;
    data = readPointer + 3;
    nextRecord = readPointer + length;
    readPointer = data;
    return type;
}

int CConfigBlock::FirstRecord(const uint8_t*& data, uint16_t& length) {
    readPointer = readBuffer + 6;
    // Cleared so that NextRecord also reports the end if the first record is already unusable.
    nextRecord = nullptr;
    return RecordAtReadPointer(data, length);
}

int CConfigBlock::NextRecord(const uint8_t*& data, uint16_t& length) {
    if (nextRecord == nullptr) return -1;
    readPointer = nextRecord;
    return RecordAtReadPointer(data, length);
}

uint8_t CConfigBlock::ReadU8() {
    if (readPointer == nullptr || nextRecord == nullptr || readPointer >= nextRecord) return 0;
    return *readPointer++;
}

uint16_t CConfigBlock::ReadU16() {
    // A single byte left in the record is skipped, not combined with the next record's type byte.
    // From then on further reads give 0.
    if (readPointer == nullptr || nextRecord == nullptr || nextRecord - readPointer < 2) {
        readPointer = nextRecord;
        return 0;
    }
    const uint16_t v = LoadU16(readPointer);
    readPointer += 2;
    return v;
}

// On true the list ends with a 0; on false it has not been written. The snapshot in the read
// buffer is used again if it already has the wanted number.
bool CConfigBlock::FindGroupChannelList(uint16_t configNumber, uint16_t group, uint16_t* list, size_t capacity) {
    if (list == nullptr || capacity == 0) return false;
    // Compared as 32-bit values, so the -1 for nothing loaded cannot match a requested number, not
    // even 65535.
    if (loadedNumber != static_cast<int32_t>(configNumber) && !LoadByNumber(configNumber)) return false;
    const uint8_t* data = nullptr;
    uint16_t length = 0;
    for (int type = FirstRecord(data, length); type >= 0; type = NextRecord(data, length)) {
        // A record too short to name its group names none.
        if (type != kRecordGroupList || length < 5 || ReadU16() != group) continue;
        size_t n = 0;
        // One place is kept for the closing 0: a capacity of 9 takes 8 channels, and the 0 goes to
        // index 8.
        while (n + 1 < capacity && nextRecord - readPointer >= 2) {
            const uint16_t channel = ReadU16();
            list[n++] = channel;
            if (channel == 0) return true;
        }
        list[n] = 0;  // the stored list ran out or the caller's list is full
        return true;
    }
    return false;
}

}  // namespace vt::storage
