/*
 * Decides in each measurement cycle whether a signal group's values go to the sink. Setup fills
 * the slots and both rates; Process then updates the alarm state, picks the rate from it and sends
 * either one record or a block of samples. Resets take two steps: Process only marks the channels,
 * and a later ResetIntervalValues resets those still marked.
 */
#include "firmware/storage/CGroupStorage.hpp"

namespace vt::storage {

namespace {

// Index 0 is off, index 1 the fast rate, the others are seconds: index 7 gives 10.
constexpr int32_t kRateTable[CGroupStorage::kRateCount] = {-1, 0,  1,   2,   3,   4,   5,   10,   15,  20,
                                                           30, 60, 120, 180, 240, 300, 600, 1800, 3600};

constexpr uint16_t kAlarmBit = 0x80;

}  // namespace

int32_t CGroupStorage::RateOfIndex(int16_t index) {
    return index >= 0 && index < kRateCount ? kRateTable[index] : kRateOff;
}

CGroupStorage::CGroupStorage(int16_t group) : groupNumber(group) {}

void CGroupStorage::Setup(int16_t normalRateIndex, int16_t alarmRateIndex,
                          IGroupChannel* const (&channels)[kSlotsPerGroup]) {
    normalRate = RateOfIndex(normalRateIndex);
    alarmRate = RateOfIndex(alarmRateIndex);
    sampleBlock = TSampleBlock{};
    alarmState = 0;
    currentRate = normalRate;
    linkedChannels = 0;
    for (int k = 0; k < kSlotsPerGroup; ++k) {
        itsChannel[k] = channels[k];
        if (channels[k] != nullptr) ++linkedChannels;
    }
}

void CGroupStorage::RequestResets() {
    for (IGroupChannel* channel : itsChannel) {
        if (channel != nullptr) channel->SetResetPending(1);
    }
}

bool CGroupStorage::Process(uint64_t t, uint8_t st, uint8_t tenth, bool storageOn) {
    if (linkedChannels == 0) return false;

    // Channels do not publish the alarm bit in the tenth-0 cycle; the group
    // keeps the state of the previous cycle there, so that groups storing at
    // tenth 0 (rates of 1 s and more) do see their alarm rate.
    uint8_t inAlarm = alarmState;
    if (tenth != 0) {
        inAlarm = 0;
        for (IGroupChannel* channel : itsChannel) {
            if (channel == nullptr) continue;
            double value = 0;
            uint16_t status = 0;
            channel->GetValue(&value, &status);
            if (status & kAlarmBit) {
                inAlarm = 1;
                break;
            }
        }
    }
    // A change in either direction requests resets, even while storage is off. At tenth 0 the
    // state was carried over, so nothing changes there.
    if (inAlarm != alarmState) RequestResets();
    alarmState = inAlarm;
    currentRate = alarmState ? alarmRate : normalRate;

    // The test for a positive rate must precede the modulo, since the fast rate 0 would divide by
    // zero. Records follow the clock, not Setup: at rate 10, t = 120 is due and 125 is not.
    if (storageOn && currentRate > 0 && tenth == 0 && t % static_cast<uint64_t>(currentRate) == 0) {
        TGroupRecordValues values;
        for (int k = 0; k < kSlotsPerGroup; ++k) {
            if (itsChannel[k] == nullptr) continue;
            double first = 0, second = 0;
            uint16_t status = 0;
            itsChannel[k]->GetStorageValues(&first, &second, &status);
            // The cast keeps the low 8 bits, which still hold kAlarmBit.
            values.slot[k] = {static_cast<float>(first), static_cast<float>(second), static_cast<uint8_t>(status)};
        }
        if (itsSink != nullptr) {
            itsSink->AddData(t, st, static_cast<uint16_t>(groupNumber), values);
            RequestResets();
        }
        return true;
    }
    if (currentRate != kRateFast) return false;

    // The second is collected in its last cycle, so storageOn at tenth 9 decides for all its
    // samples.
    if (storageOn && itsSink != nullptr && tenth == 9) {
        for (int k = 0; k < kSlotsPerGroup; ++k) {
            // Empty slots keep the blank samples from Setup, as the block is reused.
            if (itsChannel[k] == nullptr) continue;
            for (int s = 0; s < kSamplesPerSecond; ++s) {
                float value = 0;
                uint16_t status = 0;
                itsChannel[k]->GetTenthValue(static_cast<uint8_t>(s), &value, &status);
                sampleBlock.sample[s][k] = {value, 0.0f, static_cast<uint8_t>(status)};
            }
        }
        sampleBlock.count = kSamplesPerSecond;
        sampleBlock.firstIndex = 0;
        itsSink->AddDataHS(t, st, static_cast<uint16_t>(groupNumber), sampleBlock);
        RequestResets();
    }
    return true;
}

void CGroupStorage::ResetIntervalValues() {
    for (IGroupChannel* channel : itsChannel) {
        if (channel != nullptr && channel->IsResetPending()) channel->ResetInterval();
    }
}

}  // namespace vt::storage
