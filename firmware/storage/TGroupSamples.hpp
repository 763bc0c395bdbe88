#pragma once
// Values that the group storage hands to the memory: one triple per slot for
// a group record, ten samples of every slot for a fast group record. These
// are in-memory records (machine order), not stored bytes.

#include <cstdint>

namespace vt::storage {

inline constexpr int kSlotsPerGroup = 8;
inline constexpr int kSamplesPerSecond = 10;

struct TValueTriple {
    float value = 0.0f;        // first value (instantaneous, average, minimum or maximum)
    float secondValue = 0.0f;  // maximum in mode 4, counter in mode 6, else 0
    uint8_t status = 0;        // low byte of the channel's status word
};

struct TGroupRecordValues {
    TValueTriple slot[kSlotsPerGroup];
};

struct TSampleBlock {
    uint8_t count = 0;
    uint8_t firstIndex = 0;
    TValueTriple sample[kSamplesPerSecond][kSlotsPerGroup];  // all slots of sample 0, then 1, ...
};

}  // namespace vt::storage
