#pragma once
// Steps that the analog and the math channel take alike on their shadows of
// the value record and on their analysis entries.

#include <atomic>
#include <cstdint>

#include "firmware/measurement/CAnalysisData.hpp"
#include "firmware/measurement/MeasStatus.hpp"
#include "firmware/measurement/detail/Field.hpp"

namespace meas {

// Publishes the cycle's value and status word, also as those of tenth 0 to 9
// (none beyond); the limit bits of the working status then start over.
template <class V>
void PublishCycle(Shadowed<V>& publishedValue, Shadowed<std::uint8_t>& publishedStatus,
                  std::atomic<std::uint8_t>& publishedQuality, Shadowed<float> (&tenthValues)[10],
                  Shadowed<std::uint8_t> (&tenthStatuses)[10], V value, std::uint8_t& status, std::uint8_t quality,
                  std::uint8_t tenth) {
    publishedStatus.Set(status);
    publishedValue.Set(value);
    if (tenth < 10) {
        tenthValues[tenth].Set(static_cast<float>(value));
        tenthStatuses[tenth].Set(status);
    }
    status &= static_cast<std::uint8_t>(~kLimitMask);
    publishedQuality.store(quality, std::memory_order_relaxed);
}

// Adds one valid value to the minimum, maximum and average of the running
// interval.
inline void AddToIntervalStatistics(Shadowed<float>& minimum, Shadowed<float>& maximum, Shadowed<float>& average,
                                    Shadowed<double>& sum, Shadowed<std::uint32_t>& count, float value) {
    if (value > maximum.Get()) maximum.Set(value);
    if (value < minimum.Get()) minimum.Set(value);
    const std::uint32_t n = count.Get() + 1;
    const double total = sum.Get() + value;
    count.Set(n);
    sum.Set(total);
    average.Set(static_cast<float>(total / n));
}

// Adds one valid value, taken at time, to the minimum, maximum and average of
// an analysis entry; the sum takes the value at full precision.
inline void AddToEntryStatistics(std::uint8_t* entry, double value, std::uint64_t time) {
    using E = CAnalysisData;
    const auto single = static_cast<float>(value);
    if (single > LoadField<float>(entry + E::kEntryMax) || LoadField<std::uint64_t>(entry + E::kEntryMaxTime) == 0) {
        StoreField(entry + E::kEntryMax, single);
        StoreField(entry + E::kEntryMaxTime, time);
    }
    if (single < LoadField<float>(entry + E::kEntryMin) || LoadField<std::uint64_t>(entry + E::kEntryMinTime) == 0) {
        StoreField(entry + E::kEntryMin, single);
        StoreField(entry + E::kEntryMinTime, time);
    }
    const std::uint32_t n = LoadField<std::uint32_t>(entry + E::kEntryCount) + 1;
    const double total = LoadField<double>(entry + E::kEntrySum) + value;
    StoreField(entry + E::kEntryCount, n);
    StoreField(entry + E::kEntrySum, total);
    StoreField(entry + E::kEntryAvg, static_cast<float>(total / n));
}

// Empties the statistics of an analysis entry and marks them "no value".
inline void ClearEntryStatistics(std::uint8_t* entry) {
    using E = CAnalysisData;
    StoreField(entry + E::kEntryMax, 0.0f);
    StoreField(entry + E::kEntryMaxTime, std::uint64_t{0});
    StoreField(entry + E::kEntryMin, 0.0f);
    StoreField(entry + E::kEntryMinTime, std::uint64_t{0});
    StoreField(entry + E::kEntryCount, std::uint32_t{0});
    StoreField(entry + E::kEntrySum, 0.0);
    StoreField(entry + E::kEntryAvg, 0.0f);
    StoreField<std::uint8_t>(entry + E::kEntryStatus, kInvalidValue);
}

// Binds the shadows of counter A and the counter status to the four analysis
// entries; entryOf(k) gives entry k or nullptr.
template <class EntryOf>
void BindAnalysisCounters(Shadowed<double> (&counterA)[4], Shadowed<std::uint8_t> (&counterStatus)[4],
                          EntryOf entryOf) {
    for (std::uint16_t k = 0; k < 4; ++k) {
        std::uint8_t* entry = entryOf(k);
        counterA[k].Bind(entry != nullptr ? entry + CAnalysisData::kEntryCounterA : nullptr);
        counterStatus[k].Bind(entry != nullptr ? entry + CAnalysisData::kEntryCounterStatus : nullptr);
    }
}

// Counter B (the running counter across periods) := value in the four
// analysis entries of the current set; entryOf(k) gives entry k or nullptr,
// counterB is the counter's offset in the channel kind's entry.
template <class EntryOf>
void SetRunningCounters(EntryOf entryOf, std::uint32_t counterB, double value) {
    for (std::uint16_t k = 0; k < 4; ++k)
        if (std::uint8_t* entry = entryOf(k)) StoreField<double>(entry + counterB, value);
}

// The two values a storage mode stores; false for an unknown mode.
inline bool PickStorageValues(std::uint32_t mode, double published, float average, float minimum, float maximum,
                              double lastQuantity, double* first, double* second) {
    switch (mode) {
        case 0:
        case 5:
            *first = published;
            *second = 0.0;
            return true;
        case 1:
            *first = average;
            *second = 0.0;
            return true;
        case 2:
            *first = minimum;
            *second = 0.0;
            return true;
        case 3:
            *first = maximum;
            *second = 0.0;
            return true;
        case 4:
            *first = minimum;
            *second = maximum;
            return true;
        case 6:
            *first = published;
            *second = lastQuantity;
            return true;
        default:
            return false;
    }
}

// The value and status of tenth 0 to 9; "invalid value" beyond.
inline void ReadTenth(const Shadowed<float> (&values)[10], const Shadowed<std::uint8_t> (&statuses)[10],
                      std::uint8_t tenth, float* value, std::uint16_t* status) {
    if (tenth >= 10) {
        *value = 0.0f;
        *status = kInvalidValue;
        return;
    }
    *value = values[tenth].Get();
    *status = statuses[tenth].Get();
}

}  // namespace meas
