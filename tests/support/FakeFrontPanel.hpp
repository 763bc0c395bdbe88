/*
 * Plays the operator's side and the display side of the panel at once: a test sets positions,
 * check boxes, counts and inserted media for the firmware to read, and reads back the relay LEDs
 * and output captions the firmware wrote. Single values are atomics; captions, the dialog answer
 * and the hardware options share one mutex because they are strings or structures. Indexes are
 * checked, so one out of range reads a resting value and a write to it is ignored.
 */
#pragma once
// The shell's front panel for tests: the controls are plain values the test
// sets and reads (atomics, so firmware threads may touch them), the panel's
// functions are recorded, and the open dialog answers what the test prepared.

#include <array>
#include <atomic>
#include <mutex>
#include <string>

#include "firmware/core/IFrontPanel.hpp"
#include "support/CallRecorder.hpp"

class FakeFrontPanel : public IFrontPanel {
public:
    CallRecorder calls;
    // Filled by the constructor, since the resting position is 1000 and not zero as for the arrays
    // below.
    std::array<std::atomic<int>, 20> analogPosition;
    std::array<std::atomic<bool>, 14> digitalChecked{};
    std::array<std::atomic<std::uint32_t>, 14> digitalCount{};
    std::array<std::atomic<std::uint8_t>, 12> relayLed{};
    std::atomic<bool> sdInserted{false};
    std::atomic<bool> usbStickInserted{false};

    FakeFrontPanel() {
        for (auto& p : analogPosition) p = 1000;  // 0 %
    }

    // What the open dialog answers next: chosen or cancelled, and the file.
    void PrepareChoice(bool chosen, std::string fileName) {
        std::lock_guard lock(mutex_);
        // The answer is not used up: each later ChooseFile gets it until the test prepares
        // another.
        choiceMade_ = chosen;
        choice_ = std::move(fileName);
    }
    std::string AnalogOutCaption(unsigned output) const {
        std::lock_guard lock(mutex_);
        // Returns a copy made under the lock, so the firmware may change the caption meanwhile;
        // other outputs give an empty text.
        return output < 2 ? analogOut_[output] : std::string();
    }
    void SetHardwareOptions(const SimHardwareOptions& options) {
        std::lock_guard lock(mutex_);
        options_ = options;
    }

    // A bar beyond the 20 reads 1000, the same as an untouched one.
    int GetAnalogPosition(unsigned bar) const override { return bar < 20 ? analogPosition[bar].load() : 1000; }
    bool IsDigitalChecked(unsigned box) const override { return box < 14 && digitalChecked[box].load(); }
    std::uint32_t GetDigitalCount(unsigned box) const override { return box < 14 ? digitalCount[box].load() : 0; }
    std::uint8_t GetRelayLed(unsigned relay) const override { return relay < 12 ? relayLed[relay].load() : 0; }
    void SetRelayLed(unsigned relay, std::uint8_t on) override {
        if (relay < 12) relayLed[relay] = on;
    }
    void SetAnalogOutCaption(unsigned output, const std::string& caption) override {
        std::lock_guard lock(mutex_);
        if (output < 2) analogOut_[output] = caption;
    }
    bool IsSdInserted() const override { return sdInserted; }
    bool IsUsbStickInserted() const override { return usbStickInserted; }
    bool ChooseFile(const std::string& filter, std::string& fileName) override {
        // Logged before the name is replaced, so the record shows the name the caller proposed.
        calls.Record("ChooseFile(" + filter + "," + fileName + ")");
        std::lock_guard lock(mutex_);
        // Cancelling leaves the caller's file name unchanged.
        if (choiceMade_) fileName = choice_;
        return choiceMade_;
    }
    void RequestRestart() override { calls.Record("RequestRestart"); }
    void StartInputSimulation() override { calls.Record("StartInputSimulation"); }
    void StopInputSimulation() override {
        calls.Record("StopInputSimulation");
        // Puts the bars back to the constructor's position; check boxes and counts keep their
        // values.
        for (auto& p : analogPosition) p = 1000;
    }
    void StepInputSimulation() override { calls.Record("StepInputSimulation"); }
    // Seen only in `calls`, unlike the relay LEDs, whose state is stored.
    void SetSdCardLed(std::uint8_t on) override { calls.Record("SetSdCardLed(" + std::to_string(on) + ")"); }
    void SetUsbStickLed(std::uint8_t on) override { calls.Record("SetUsbStickLed(" + std::to_string(on) + ")"); }
    SimHardwareOptions GetHardwareOptions() const override {
        std::lock_guard lock(mutex_);
        return options_;
    }

private:
    mutable std::mutex mutex_;
    std::string analogOut_[2] = {"0.0 mA", "0.0 mA"};
    // Until a test prepares a choice, the dialog answers as cancelled.
    bool choiceMade_ = false;
    std::string choice_;
    SimHardwareOptions options_;
};
