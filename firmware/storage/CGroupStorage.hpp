#pragma once
// Storage of one signal group: decides in every measurement cycle whether a
// record of the group is due (at its normal rate, or at its alarm rate while
// a channel is in alarm) and sends the group's values to the memory.
// Runs on the measurement thread only.

#include <cstdint>

#include "firmware/storage/IGroupChannel.hpp"
#include "firmware/storage/IGroupStorageSink.hpp"
#include "firmware/storage/TGroupSamples.hpp"

namespace vt::storage {

class CGroupStorage {
public:
    static constexpr int kRateCount = 19;
    static constexpr int32_t kRateOff = -1;
    static constexpr int32_t kRateFast = 0;

    // Rate in seconds for a rate index; -1 (off) for an index outside the table.
    static int32_t RateOfIndex(int16_t index);

    explicit CGroupStorage(int16_t group);
    ~CGroupStorage() { itsSink = nullptr; }

    void Setup(int16_t normalRateIndex, int16_t alarmRateIndex, IGroupChannel* const (&channels)[kSlotsPerGroup]);
    void LinkItsIMemory(IGroupStorageSink* sink) { itsSink = sink; }
    // One cycle: time in seconds, the clock's flag, tenth of the second 0 to 9,
    // storage on (false while a digital input stops it). True when a record was
    // due (also when no receiver is linked) and, at the fast rate, every cycle.
    bool Process(uint64_t time, uint8_t status, uint8_t tenth, bool storageOn);
    void ResetIntervalValues();

    int32_t GetCurrentRate() const { return currentRate; }
    int32_t GetNormalRate() const { return normalRate; }
    // The channel of a trace slot (0 to 7); null for none.
    IGroupChannel* GetItsChannel(int slot) const {
        return slot >= 0 && slot < kSlotsPerGroup ? itsChannel[slot] : nullptr;
    }
    bool IsInAlarm() const { return alarmState != 0; }

private:
    void RequestResets();

    uint8_t alarmState = 0;
    int32_t alarmRate = kRateOff;
    TSampleBlock sampleBlock{};
    int16_t groupNumber;
    int32_t normalRate = kRateOff;
    int32_t currentRate = kRateOff;
    int32_t linkedChannels = 0;
    IGroupChannel* itsChannel[kSlotsPerGroup] = {};
    IGroupStorageSink* itsSink = nullptr;
};

}  // namespace vt::storage
