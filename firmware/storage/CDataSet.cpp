/*
 * Reads and writes the variable-length time deltas and length fields of records; every Put method
 * returns the bytes it wrote, so a caller can advance by the result.
 */
#include "firmware/storage/CDataSet.hpp"

#include "firmware/storage/detail/BigEndian.hpp"

namespace vt::storage {

size_t CDataSet::PutDelta(uint8_t* out, uint32_t v) {
    if (v < 0x80) {
        out[0] = static_cast<uint8_t>(v);
        return 1;
    }
    if (v < 0x4000) {
        // 300 is 0x12C and becomes 81 2C; GetDelta masks 0x81 to 1, shifts it up and adds 0x2C to
        // get 300 again.
        out[0] = static_cast<uint8_t>(0x80 | (v >> 8));
        out[1] = static_cast<uint8_t>(v);
        return 2;
    }
    out[0] = 0xC0;
    detail::StoreU32(out + 1, v);
    return 5;
}

size_t CDataSet::GetDelta(const uint8_t* in, size_t available, uint32_t& v) {
    if (available < 1) return 0;
    const uint8_t b = in[0];
    if (b < 0x80) {
        v = b;
        return 1;
    }
    if (b < 0xC0) {
        if (available < 2) return 0;
        v = (uint32_t{b & 0x3Fu} << 8) | in[1];
        return 2;
    }
    // Lead bytes from 0xC0 to 0xFF all end up here, and their low six bits are ignored.
    if (available < 5) return 0;
    v = detail::LoadU32(in + 1);
    return 5;
}

size_t CDataSet::PutLengthFront(uint8_t* out, uint16_t length) {
    if (length < 256) {
        out[0] = static_cast<uint8_t>(length);
        return 1;
    }
    out[0] = 0;
    detail::StoreU16(out + 1, length);
    return 3;
}

size_t CDataSet::PutLengthBack(uint8_t* out, uint16_t length) {
    if (length < 256) {
        out[0] = static_cast<uint8_t>(length);
        return 1;
    }
    detail::StoreU16(out, length);
    out[2] = 0;
    return 3;
}

}  // namespace vt::storage
