/*
 * Locates every analysis entry by offset arithmetic in the persistent block and keeps a copy of
 * the last finished result. The first 16 bits of a copy block hold its state: 1 for the newest
 * result, 2 for an older one, kCopyFree for none. SendAnalysis ages the copy, overwrites it with
 * the live result and posts that result; RestateLastResults finds the copy again through its state
 * and posts it once more after a start.
 */
#include "firmware/measurement/CAnalysisData.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include "firmware/core/Events.hpp"
#include "firmware/core/TAnalysisResult.hpp"
#include "firmware/measurement/detail/Field.hpp"

using meas::LoadField;
using meas::StoreField;

namespace {
constexpr int kCopySets = 1;
constexpr int kAnalyses = 4;
}  // namespace

CAnalysisData::CAnalysisData(std::uint8_t* persistentBlock) : store(persistentBlock + kStoreOffset) {}

std::uint16_t CAnalysisData::CopyState(int set, int analysis) const {
    return LoadField<std::uint16_t>(BlockOf(set, analysis));
}

void CAnalysisData::SetCopyState(int set, int analysis, std::uint16_t state) {
    StoreField<std::uint16_t>(BlockOf(set, analysis), state);
}

// The search begins at set 1 because set 0 is the live one. An 8-bit age cannot equal kCopyFree,
// so a free copy is not found.
std::int16_t CAnalysisData::FindSet(std::uint8_t age, std::int16_t analysis) const {
    if (analysis < 0 || analysis >= kAnalyses) return -1;
    for (int k = 1; k <= kCopySets; ++k) {
        if (CopyState(k, analysis) == age) return static_cast<std::int16_t>(k);
    }
    return -1;
}

// Age 0 goes straight to the live set without looking at a state. Analysis 2 lies 13,984 bytes
// into the store for age 0, and at 27,968 + 13,984 = 41,952 in the copy set.
std::uint8_t* CAnalysisData::GetAnalysisBlock(std::int16_t analysis, std::uint8_t age) const {
    if (analysis < 0 || analysis >= kAnalyses) return nullptr;
    if (age == 0) return BlockOf(0, analysis);
    const std::int16_t set = FindSet(age, analysis);
    return set < 0 ? nullptr : BlockOf(set, analysis);
}

std::uint8_t* CAnalysisData::GetPeriodHeader(std::int16_t analysis, std::uint8_t age) const {
    std::uint8_t* block = GetAnalysisBlock(analysis, age);
    return block == nullptr ? nullptr : block + kHeaderOffset;
}

// The bound protects the neighbouring area: 40 entries of 80 bytes from offset 48 end at 3248,
// exactly where the digital entries begin.
std::uint8_t* CAnalysisData::GetAnalogEntry(std::uint16_t channel, std::int16_t analysis, std::uint8_t age) const {
    std::uint8_t* block = channel < 40 ? GetAnalysisBlock(analysis, age) : nullptr;
    return block == nullptr ? nullptr : block + kAnalogOffset + kAnalogEntrySize * channel;
}

std::uint8_t* CAnalysisData::GetDigitalEntry(std::uint16_t index, std::int16_t analysis, std::uint8_t age) const {
    std::uint8_t* block = index < 14 ? GetAnalysisBlock(analysis, age) : nullptr;
    return block == nullptr ? nullptr : block + kDigitalOffset + kDigitalEntrySize * index;
}

std::uint8_t* CAnalysisData::GetMathEntry(std::uint16_t index, std::int16_t analysis, std::uint8_t age) const {
    std::uint8_t* block = index < 8 ? GetAnalysisBlock(analysis, age) : nullptr;
    return block == nullptr ? nullptr : block + kMathOffset + kAnalogEntrySize * index;
}

// Limit entries begin at offset 4344, which equals kResultSize, so SendAnalysis neither copies nor
// posts them.
std::uint8_t* CAnalysisData::GetLimitEntry(std::uint16_t index, std::int16_t analysis, std::uint8_t age) const {
    std::uint8_t* block = index < 100 ? GetAnalysisBlock(analysis, age) : nullptr;
    return block == nullptr ? nullptr : block + kLimitOffset + kLimitEntrySize * index;
}

TPeriodHeader CAnalysisData::LoadHeader(const std::uint8_t* header) { return LoadField<TPeriodHeader>(header); }

void CAnalysisData::StoreHeader(std::uint8_t* header, const TPeriodHeader& value) { StoreField(header, value); }

void CAnalysisData::SendAnalysis(std::uint16_t analysis, std::uint64_t time) {
    if (analysis >= kAnalyses) return;
    // Age the copies: a free or older copy becomes free, the newest one older.
    for (int k = 1; k <= kCopySets; ++k) {
        std::uint16_t state = CopyState(k, analysis);
        if (state == 0 || state > 1) {
            state = kCopyFree;
            SetCopyState(k, analysis, state);
        }
        // Tested after the older states were freed, so a copy that turns from 1 to 2 here is not
        // freed in the same pass.
        if (state == 1) SetCopyState(k, analysis, 2);
    }
    // The first free copy, else the oldest one.
    int target = -1;
    for (int k = 1; k <= kCopySets && target < 0; ++k) {
        if (CopyState(k, analysis) == kCopyFree) target = k;
    }
    // With the single copy set, a copy that was the newest now has state 2 and is not free. The
    // highest state is then 2, and set 1 is chosen for overwriting.
    std::uint16_t highest = 0;
    for (int k = 1; k <= kCopySets && target < 0; ++k) {
        const std::uint16_t state = CopyState(k, analysis);
        if (state > highest) highest = state;
    }
    for (int k = 1; k <= kCopySets && target < 0 && highest > 0; ++k) {
        if (CopyState(k, analysis) == highest) target = k;
    }
    const std::uint8_t* live = BlockOf(0, analysis);
    if (target > 0) {
        std::memmove(BlockOf(target, analysis), live, kResultSize);
        // Has to follow the move, which also overwrites the state word at the start of the block.
        SetCopyState(target, analysis, 1);
    }
    Post(analysis, live, time);
}

void CAnalysisData::RestateLastResults() {
    // Without a receiver the flag stays false, so a later call can still send the results.
    if (restated || itsReceiver == nullptr) return;
    restated = true;
    for (int a = 0; a < kAnalyses; ++a) {
        const std::uint8_t* copy = GetAnalysisBlock(static_cast<std::int16_t>(a), 1);
        if (copy == nullptr) continue;
        // The period ended at its end, or (started by a control input) the
        // second after its last counted one.
        const TPeriodHeader h = LoadHeader(copy + kHeaderOffset);
        Post(static_cast<std::uint32_t>(a) | kAnalysisRestated, copy, std::max(h.end, h.last + 1));
    }
}

void CAnalysisData::Post(std::uint32_t analysis, const std::uint8_t* result, std::uint64_t time) {
    if (itsReceiver == nullptr) return;
    std::uint32_t words[kResultSize / 4];
    std::memcpy(words, result, kResultSize);
    // If no memory is available, the event is dropped without an error. An event the receiver does
    // not accept still belongs to this method and is deleted here.
    auto* event = new (std::nothrow) evAddAnalysis(time, analysis, words);
    if (event != nullptr && !itsReceiver->GenerateDefaultEvent(event)) delete event;
}
