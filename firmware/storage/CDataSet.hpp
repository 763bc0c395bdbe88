#pragma once
// Codec of the record length field and the variable-length time delta.

#include <cstddef>
#include <cstdint>

namespace vt::storage {

class CDataSet {
public:
    explicit CDataSet(uint8_t* assemblyArea) : itsArea(assemblyArea) {}

    uint8_t* Area() const { return itsArea; }

    // Time delta: 1 byte below 128, 2 bytes below 16384, else 0xC0 and a u32.
    static constexpr size_t DeltaSize(uint32_t v) { return v < 0x80 ? 1 : (v < 0x4000 ? 2 : 5); }
    static size_t PutDelta(uint8_t* out, uint32_t v);
    // Decodes from at most `available` bytes; returns the bytes used, 0 when the
    // field runs past them.
    static size_t GetDelta(const uint8_t* in, size_t available, uint32_t& v);

    // Length field: L below 256 in one byte, else three bytes (00 Lhi Llo in
    // front, Lhi Llo 00 behind), so that a walk in either direction finds it.
    static constexpr size_t LengthFieldSize(uint32_t length) { return length < 256 ? 1 : 3; }
    static size_t PutLengthFront(uint8_t* out, uint16_t length);
    static size_t PutLengthBack(uint8_t* out, uint16_t length);

private:
    uint8_t* itsArea;
};

}  // namespace vt::storage
