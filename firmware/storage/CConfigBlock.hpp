#pragma once
// The configuration snapshot: written from the storage configuration image,
// numbered, compared with and read back from the stored snapshots, and the
// source of the channel questions of the write path and the estimate.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "firmware/storage/CDataHeader.hpp"
#include "firmware/storage/IConfigFamily.hpp"
#include "firmware/storage/TStorageConfigImage.hpp"

namespace vt::storage {

class CConfigBlock : public CDataHeader {
public:
    static constexpr size_t kBufferSize = 13'584;  // capacity of a snapshot buffer
    static constexpr uint16_t kSnapshotLength = 11'263;
    static constexpr uint16_t kNumberLimit = 10'000;  // running numbers 0 to 9999

    CConfigBlock();
    CConfigBlock(const CConfigBlock&) = delete;
    CConfigBlock& operator=(const CConfigBlock&) = delete;

    void SetFileType(IConfigFamily* family) { fileType = family; }
    void InitFromStoredBlock();
    void SetImage(const TStorageConfigImage* newImage);
    uint16_t BuildConfigBlock(const TStorageConfigImage* source, uint8_t increment);
    bool DiffersFromStored(const uint8_t* newSnapshot);
    // Read without the memory's lock by the service protocol's thread.
    uint16_t GetNumber() const { return runningNumber.load(std::memory_order_relaxed); }
    void SetNumber(uint16_t number) { runningNumber.store(number, std::memory_order_relaxed); }

    const uint8_t* GetWriteBuffer() const { return writeBuffer; }
    uint16_t GetTotalLength() const { return totalLength; }
    const uint8_t* GetReadBuffer() const { return readBuffer; }
    uint16_t GetStoredLength() const { return storedLength; }
    int16_t GetLoadedNumber() const { return loadedNumber; }
    const TStorageConfigImage& GetImage() const { return image; }

    // Channel questions (0-39 analog, 40-53 digital, 54-61 math).
    uint32_t GetSignalRange(int16_t channel) const;  // caller keeps 0-39
    uint32_t GetStorageMode(int16_t channel) const;
    uint16_t GetChannelOfSlot(uint16_t group, uint16_t slot) const;  // caller keeps 0-9, 0-7
    bool HasIntegral(int16_t channel) const;
    bool IsAnalogCounter(int16_t channel) const;
    bool IsDigitalCounter(int16_t channel) const;
    bool IsDigitalState(int16_t channel) const;
    bool IsMathValue(int16_t channel) const;
    bool IsMathCounter(int16_t channel) const;
    bool IsMathState(int16_t channel) const;

    // Reading stored snapshots. The list gets at most `capacity` units, the
    // terminating 0 included.
    bool FindGroupChannelList(uint16_t configNumber, uint16_t group, uint16_t* list, size_t capacity);
    bool LoadByNumber(uint16_t configNumber);
    int FirstRecord(const uint8_t*& data, uint16_t& length);
    int NextRecord(const uint8_t*& data, uint16_t& length);
    uint8_t ReadU8();
    uint16_t ReadU16();

private:
    int RecordAtReadPointer(const uint8_t*& data, uint16_t& length);
    // A math channel's kind, a digital channel's function; -1 for any other channel.
    int MathKind(int16_t channel) const;
    int64_t DigitalFunction(int16_t channel) const;
    const uint8_t* RecordsEnd() const { return readBuffer + (storedLength >= 6 ? storedLength - 6 : 0); }

    // Writing primitives and record writers.
    void StartConfigBlock(uint8_t increment);
    void CloseConfigBlock();
    void PutU8(uint8_t v) { *writePointer++ = v; }
    void PutU16(uint16_t v);
    void PutU32(uint32_t v);
    void PutFloat(float v);
    void PutDouble(uint64_t bits);
    void PutBytes(const void* bytes, size_t n);
    void PutWideString(const char16_t* text, size_t n);
    uint8_t* OpenRecord(uint8_t type);
    void CloseRecord(uint8_t* lengthField);
    template <class SubBlock>
    void PutStateChannelTexts(const SubBlock& s);
    void PutDeviceRecord(const TDeviceSubBlock& s);
    void PutAnalogChannelRecord(const TAnalogSubBlock& s);
    void PutDigitalChannelRecord(const TDigitalSubBlock& s);
    void PutMathChannelRecord(const TMathSubBlock& s);
    void PutGroupRecord(const TGroupSubBlock& s);
    void PutLimitRecord(const TLimitSubBlock& s);
    void PutAnalysisRecord(const TAnalysisSubBlock& s);

    TStorageConfigImage image;
    uint16_t storedLength = 0;
    uint16_t totalLength = 0;
    uint8_t readBuffer[kBufferSize] = {};
    uint8_t writeBuffer[kBufferSize] = {};
    int16_t loadedNumber = -1;
    std::atomic<uint16_t> runningNumber{0xFFFF};  // written under the memory's lock
    IConfigFamily* fileType = nullptr;
    const uint8_t* readPointer = nullptr;
    const uint8_t* nextRecord = nullptr;
    uint8_t* writePointer = nullptr;
};

}  // namespace vt::storage
