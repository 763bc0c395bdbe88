#pragma once
// What the configuration snapshot needs of the internal medium's data file
// family: the current stored snapshot and a stored snapshot by number.

#include <cstdint>

namespace vt::storage {

class IConfigFamily {
public:
    virtual ~IConfigFamily() = default;
    // length: in, the target's capacity; out, the snapshot's length. Returns 1
    // when copied; 0 with length set to the needed length (target too small) or
    // to 0 (no snapshot).
    virtual int GetActualConfig(uint8_t* target, uint32_t& length, uint16_t& number) = 0;
    // Copies snapshot `number` (at most the 13,584-byte capacity); length is its
    // full length. True when copied.
    virtual bool GetConfigByNumber(uint8_t* target, uint32_t& length, uint16_t number) = 0;
};

}  // namespace vt::storage
