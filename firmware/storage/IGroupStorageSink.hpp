#pragma once
// Where a group storage sends its records: the memory's event receiver, which
// queues evAddData and evAddDataHS to the memory thread.

#include <cstdint>

#include "firmware/storage/TGroupSamples.hpp"

namespace vt::storage {

class IGroupStorageSink {
public:
    virtual ~IGroupStorageSink() = default;
    // evAddData: time, status (the clock's flag), group, one triple per slot.
    virtual void AddData(uint64_t time, uint8_t status, uint16_t group, const TGroupRecordValues& values) = 0;
    // evAddDataHS: time, status, group, the sample block.
    virtual void AddDataHS(uint64_t time, uint8_t status, uint16_t group, const TSampleBlock& samples) = 0;
};

}  // namespace vt::storage
