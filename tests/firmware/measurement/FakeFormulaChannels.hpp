#pragma once
// Channel reads for formula tests: every channel present with value 0 and
// status 0 unless a test sets it; counts the reads.

#include <atomic>

#include "firmware/measurement/IFormulaChannels.hpp"

class FakeFormulaChannels : public IFormulaChannels {
public:
    struct Channel {
        bool present = true;
        double value = 0.0;
        std::uint16_t status = 0;
        double total = 0.0;     // value kind 9
        double quantity = 0.0;  // value kind 10
    };

    // Channel by family and number (1-based, as in formulas).
    Channel& At(Family family, int number) { return channels[family][number - 1]; }
    void Set(Family family, int number, double value, std::uint16_t status = 0) {
        At(family, number).value = value;
        At(family, number).status = status;
    }

    bool GetValue(Family family, int index, double* value, std::uint16_t* status) const override {
        reads.fetch_add(1, std::memory_order_relaxed);
        const Channel& channel = channels[family][index];
        if (!channel.present) return false;
        *value = channel.value;
        *status = channel.status;
        return true;
    }
    bool GetKindValue(Family family, int index, std::uint32_t kind, double* value,
                      std::uint16_t* status) const override {
        reads.fetch_add(1, std::memory_order_relaxed);
        const Channel& channel = channels[family][index];
        if (!channel.present) return false;
        *value = kind == 9 ? channel.total : kind == 10 ? channel.quantity : 0.0;
        *status = 0;
        return true;
    }

    Channel channels[3][kAnalogCount];
    mutable std::atomic<long> reads{0};
};
