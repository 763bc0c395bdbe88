#pragma once
// What all channels share: the reset-pending flag that the group storages set
// after storing a channel's interval values, the owner link, and the
// operations the measuring cycle calls besides those of IChannel.

#include <atomic>
#include <cstdint>

#include "firmware/core/IChannel.hpp"
#include "firmware/storage/IGroupChannel.hpp"

class CMeasurement;

class CChannel : public IChannel, public vt::storage::IGroupChannel {
public:
    CChannel() = default;
    ~CChannel() override { ClearItsCMeasurement(); }

    // The operations both bases declare are reached as those of IChannel; each
    // channel class implements them once for both.
    using IChannel::GetStorageValues;
    using IChannel::GetTenthValue;
    using IChannel::GetValue;
    using IChannel::ResetInterval;

    std::uint8_t IsResetPending() override { return resetPending.load(std::memory_order_relaxed); }
    void SetResetPending(std::uint8_t flag) override { resetPending.store(flag, std::memory_order_relaxed); }

    // Target -2 publishes this cycle's value, 0 to 3 feeds analysis 1 to 4,
    // -1 the totals. time: the cycle's seconds; tenth 0 to 9.
    virtual void Process(std::int16_t target, std::uint64_t time, std::uint8_t tenth) = 0;
    virtual void ResetAnalysis(std::uint16_t /*analysis*/) {}
    virtual void PrepareAnalysis(std::uint16_t /*analysis*/) {}
    // Takes the analysis counters of the current periods from the analysis
    // data again, after someone outside the cycle reset them there.
    virtual void ReloadAnalysis() {}

    void SetItsCMeasurement(CMeasurement* measurement) { itsCMeasurement = measurement; }
    void ClearItsCMeasurement() { itsCMeasurement = nullptr; }
    CMeasurement* GetItsCMeasurement() const { return itsCMeasurement; }

protected:
    std::atomic<std::uint8_t> resetPending{0};
    CMeasurement* itsCMeasurement = nullptr;
};
