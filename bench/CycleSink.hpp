#pragma once
// The measurement as the benchmarks of the I/O cards need it: it takes the
// measuring cycles on its own thread and drops them.

#include <atomic>

#include "firmware/hal-pc/C_HAL_IOCards.hpp"
#include "framework/rtreactive.hpp"
#include "framework/rtthread.hpp"

class CycleSink : public RtReactive, public IIOCardsMeasurement {
public:
    explicit CycleSink(RtThread* thread) : RtReactive(thread) {}
    int DispatchEvent(std::int16_t) override {
        received.fetch_add(1, std::memory_order_relaxed);
        return 1;
    }
    RtReactive* GetMeasurementReactive() override { return this; }
    void DeleteAllMeasuredData() override {}
    std::atomic<long> received{0};
};
