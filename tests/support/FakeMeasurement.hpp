#pragma once
// The measurement for tests: takes the events sent to it, answers the
// queries with what a test sets, keeps the batch texts and records the
// counters handed to it. Current values come from a table keyed by kind,
// index and quantity (thread-safe); any other reads 0 with status 0. Its operations join as the interface declares
// them.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "firmware/core/IMeasurement.hpp"
#include "support/RecordingReceiver.hpp"

class FakeMeasurement : public IMeasurement, public RecordingReceiver {
public:
    std::uint8_t IsCalibrating() const override { return calibrating; }
    std::uint8_t IsBlockSetupInputHigh() const override { return blockSetupInput; }
    std::uint16_t GetBatchCount() const override { return batchCount; }
    std::uint8_t IsScreensaverInputHigh() const override { return screensaverInput; }
    std::uint8_t IsBlockKeysInputHigh() const override { return blockKeysInput; }
    std::uint8_t GetDigitalState(std::uint8_t channel) const override {
        return channel < kDigital ? digitalState[channel] : 0;
    }
    std::uint8_t IsDigitalHardwarePresent(std::uint16_t channel) const override {
        return channel < kDigital ? digitalHardware[channel] : 0;
    }
    void GetBatchText1(std::uint16_t batch, char16_t* text) const override { Copy(0, batch, text); }
    void GetBatchText2(std::uint16_t batch, char16_t* text) const override { Copy(1, batch, text); }
    void GetBatchText3(std::uint16_t batch, char16_t* text) const override { Copy(2, batch, text); }
    void SetBatchText1(std::uint16_t batch, const char16_t* text) override { Keep(0, batch, text); }
    void SetBatchText2(std::uint16_t batch, const char16_t* text) override { Keep(1, batch, text); }
    void SetBatchText3(std::uint16_t batch, const char16_t* text) override { Keep(2, batch, text); }
    void SetActValue(std::uint32_t kind, std::uint16_t index, std::uint32_t quantity, double value,
                     std::uint16_t status) {
        std::lock_guard lock(valuesMutex);
        values[{kind, index, quantity}] = {value, status};
    }
    void GetActValue(std::uint32_t kind, std::uint16_t index, std::uint32_t quantity, double* value,
                     std::uint16_t* status) const override {
        std::lock_guard lock(valuesMutex);
        const auto it = values.find({kind, index, quantity});
        *value = it != values.end() ? it->second.first : 0.0;
        *status = it != values.end() ? it->second.second : 0;
    }
    bool IsBatchRunning() const override { return batchRunning; }
    // The running analysis block a test sets (analysis 0 to 3, index 0 only).
    std::vector<std::uint8_t> analysisBlocks[4];
    bool GetAnalysis(std::uint32_t analysis, std::uint16_t index, std::uint8_t* destination) const override {
        if (analysis > 3 || index != 0 || analysisBlocks[analysis].empty() || destination == nullptr) return false;
        std::copy(analysisBlocks[analysis].begin(), analysisBlocks[analysis].end(), destination);
        return true;
    }
    void SetDigitalCounter(std::uint16_t channel, double value) override {
        digitalCounters.emplace_back(channel, value);
    }
    // Simulation requests, recorded in order ("output 0 12.0", "stop output 65535", "relay 2 1", "stop relay 65535").
    std::uint8_t SetOutputSimulation(std::uint16_t output, float value) override {
        char value10[32];
        std::snprintf(value10, sizeof value10, "%.1f", static_cast<double>(value));
        simulations.push_back("output " + std::to_string(output) + " " + value10);
        return 0;
    }
    void ResetOutputSimulation(std::uint16_t output) override {
        simulations.push_back("stop output " + std::to_string(output));
    }
    std::uint8_t SetRelaySimulation(std::uint16_t relay, std::uint8_t on) override {
        simulations.push_back("relay " + std::to_string(relay) + " " + std::to_string(on));
        return 0;
    }
    void ResetRelaySimulation(std::uint16_t relay) override {
        simulations.push_back("stop relay " + std::to_string(relay));
    }

    static constexpr std::uint16_t kDigital = 14;
    bool batchRunning = false;
    std::uint8_t calibrating = 0;
    std::uint8_t blockSetupInput = 0;
    std::uint16_t batchCount = 0;
    std::uint8_t screensaverInput = 0;
    std::uint8_t blockKeysInput = 0;
    std::uint8_t digitalState[kDigital] = {};
    std::uint8_t digitalHardware[kDigital] = {};
    std::u16string batchTexts[4][3];                                // [batch][text], as stored (cut to 20 units)
    std::vector<std::pair<std::uint16_t, double>> digitalCounters;  // every SetDigitalCounter, in order
    std::vector<std::string> simulations;
    // Every queued analysis reset as "what,bothSets", in order.
    std::vector<std::string> queuedResets;
    void QueueResetAnalysis(std::uint16_t what, std::uint8_t bothSets) override {
        queuedResets.push_back(std::to_string(what) + "," + std::to_string(bothSets));
    }

private:
    mutable std::mutex valuesMutex;
    std::map<std::tuple<std::uint32_t, std::uint16_t, std::uint32_t>, std::pair<double, std::uint16_t>> values;

    void Copy(int text, std::uint16_t batch, char16_t* out) const {
        if (out == nullptr) return;
        out[0] = 0;
        if (batch >= 4) return;
        const std::u16string& kept = batchTexts[batch][text];
        kept.copy(out, kept.size());
        out[kept.size()] = 0;
    }
    void Keep(int text, std::uint16_t batch, const char16_t* in) {
        if (in != nullptr && batch < 4) batchTexts[batch][text] = std::u16string(in).substr(0, kBatchTextCapacity - 1);
    }
};
