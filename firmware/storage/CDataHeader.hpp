#pragma once
// Base of stored blocks: where the area lies and where its blocks are.

#include <cstdint>

namespace vt::storage {

class CDataHeader {
public:
    virtual ~CDataHeader() = default;

protected:
    uint16_t blockNumber = 0;          // number of the newest block
    uint8_t* areaStart = nullptr;      // the ring's start, or DBLink in a reader
    uint8_t* writePosition = nullptr;  // the newest block's trailer
    uint8_t* currentBlock = nullptr;   // block being written or read
    uint8_t* areaEnd = nullptr;
    uint8_t* newestBlock = nullptr;
    uint8_t* oldestBlock = nullptr;  // oldest kept block
};

}  // namespace vt::storage
