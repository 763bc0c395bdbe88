/*
 * Turns each sink call into one event for the measured-data memory. AddData and AddDataHS lay the
 * values out in a zeroed local record and hand it to Send, which creates the event and settles who
 * frees it. With no memory set, the record is dropped and the caller is not told.
 */
#include "firmware/measurement/GroupStorageEventSink.hpp"

#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

#include "firmware/core/Events.hpp"

using vt::storage::TGroupRecordValues;
using vt::storage::TSampleBlock;
using vt::storage::TValueTriple;

// The fast record travels as the event's 241 words: count, first sample index,
// two spare bytes, then 80 triples of 12 bytes (value, second value, status
// and three spare bytes), sample by sample. The in-memory block has exactly
// that layout.
static_assert(sizeof(TValueTriple) == 12 && offsetof(TValueTriple, status) == 8);
static_assert(offsetof(TSampleBlock, sample) == 4);
static_assert(sizeof(TSampleBlock) == sizeof(evAddDataHS::record));

namespace {

template <class Event, class... Args>
void Send(RtReactive* memory, Args&&... args) {
    if (memory == nullptr) return;
    auto* event = new (std::nothrow) Event(std::forward<Args>(args)...);
    // An event that GenerateDefaultEvent refuses still belongs to this function and has to be
    // freed; an accepted one is not touched again. A failed allocation drops the record.
    if (event != nullptr && !memory->GenerateDefaultEvent(event)) delete event;
}

}  // namespace

void GroupStorageEventSink::AddData(std::uint64_t time, std::uint8_t status, std::uint16_t group,
                                    const TGroupRecordValues& values) {
    TGroupRecord record{};
    for (int k = 0; k < vt::storage::kSlotsPerGroup; ++k) {
        record.entries[k].value = values.slot[k].value;
        record.entries[k].secondValue = values.slot[k].secondValue;
        record.entries[k].status = values.slot[k].status;
    }
    Send<evAddData>(itsMemory, time, status, group, record);
}

void GroupStorageEventSink::AddDataHS(std::uint64_t time, std::uint8_t status, std::uint16_t group,
                                      const TSampleBlock& samples) {
    // Copying by field into zeroed words keeps the spare bytes 0, where a copy of the whole block
    // could carry over padding.
    std::uint32_t words[sizeof(evAddDataHS::record) / 4] = {};
    auto* bytes = reinterpret_cast<std::uint8_t*>(words);
    bytes[0] = samples.count;
    bytes[1] = samples.firstIndex;
    for (int s = 0; s < vt::storage::kSamplesPerSecond; ++s) {
        for (int k = 0; k < vt::storage::kSlotsPerGroup; ++k) {
            const TValueTriple& triple = samples.sample[s][k];
            // Triple 0 starts at byte 4, triple 1 at byte 16 and the last, triple 79, at byte 952,
            // so it ends at 964, the size of the 241 words.
            std::uint8_t* at = bytes + 4 + 12 * (s * vt::storage::kSlotsPerGroup + k);
            std::memcpy(at, &triple.value, 4);
            std::memcpy(at + 4, &triple.secondValue, 4);
            at[8] = triple.status;
        }
    }
    Send<evAddDataHS>(itsMemory, time, status, group, words);
}
