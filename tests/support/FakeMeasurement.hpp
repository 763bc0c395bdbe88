/*
 * Lets code that needs a measurement run without one: a test fills the public fields, the code
 * under test calls the interface, and the test then looks into the records. Card functions with a
 * code output end in Card, which records the call and turns cardCode into the result. Simulations,
 * counters, analysis resets and card calls go to separate lists, so the order between two lists
 * cannot be seen. One mutex guards the current values, another the hold on calibration calls.
 */
#pragma once
// The measurement for tests: takes the events sent to it, answers the
// queries with what a test sets, keeps the batch texts and records the
// counters handed to it. Current values come from a table keyed by kind,
// index and quantity (thread-safe); any other reads 0 with status 0. Its operations join as the interface declares
// them.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "firmware/core/IMeasurement.hpp"
#include "support/CallRecorder.hpp"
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
    // Setting the same kind, index and quantity again replaces the pair. Value and status change
    // under one lock, so GetActValue cannot read a new value with an old status.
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
        // The destination comes without a size, so it needs room for the whole block the test has
        // set. On false nothing is written.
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
        // One decimal place is kept, so a test has to compare with the rounded text: 3.26 is
        // recorded as 3.3.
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

    // Calibration: StartCalibration and StopCalibration switch the flag unless
    // the test makes them fail; holdCalibration, while set, keeps them waiting
    // (as the measurement's bounded wait) until released. The card functions
    // answer `cardCode` (0 good), record their arguments in `cardCalls` and hand
    // out the values the test sets.
    bool StartCalibration() override {
        // Recorded before the wait, so a test can see that the call has arrived while it is still
        // held.
        cardCalls.Record("StartCalibration");
        WaitWhileHeld();
        if (startCalibrationWorks) calibrating = 1;
        // The answer is the flag's state after the call, not whether this call switched it: with
        // startCalibrationWorks false and calibration already on, it is still true.
        return calibrating != 0;
    }
    bool StopCalibration() override {
        cardCalls.Record("StopCalibration");
        // The flag is cleared only after the wait, so IsCalibrating keeps reporting a running
        // calibration while the stop is held.
        WaitWhileHeld();
        if (stopCalibrationWorks) calibrating = 0;
        return calibrating == 0;
    }
    void HoldCalibration(bool hold) {
        {
            // Changing held under the mutex keeps a waiter from missing the change between its
            // test of the flag and going to sleep.
            std::lock_guard lock(holdMutex);
            held = hold;
        }
        // The lock is already released here, so a woken thread can take it at once.
        holdChanged.notify_all();
    }
    bool CalRelayOn(std::uint32_t relay, std::uint8_t* code) override {
        return Card("CalRelayOn(" + std::to_string(relay) + ")", code);
    }
    bool CalRelayOff(std::uint32_t relay, std::uint8_t* code) override {
        return Card("CalRelayOff(" + std::to_string(relay) + ")", code);
    }
    // Here and in the other card functions the outputs are filled even when cardCode makes the
    // call fail, so false does not mean that they are unchanged.
    bool CalReadDigitalInputs(std::uint32_t* mask, std::uint8_t* code) override {
        *mask = digitalInputMask;
        return Card("CalReadDigitalInputs", code);
    }
    bool CalSetAnalogOutput(std::uint16_t output, float current, std::uint8_t* code) override {
        return Card("CalSetAnalogOutput(" + std::to_string(output) + "," + Number(current) + ")", code);
    }
    bool ServiceKSEEPROM(std::uint16_t selector, std::uint8_t* code) override {
        return Card("ServiceKSEEPROM(" + std::to_string(selector) + ")", code);
    }
    bool ServiceKAOC(const char* text, std::uint8_t* code) override {
        return Card("ServiceKAOC(" + std::string(text) + ")", code);
    }
    bool ServiceKAOP(std::uint16_t a, std::uint8_t b, float c, std::uint8_t* code) override {
        return Card("ServiceKAOP(" + std::to_string(a) + "," + std::to_string(b) + "," + Number(c) + ")", code);
    }
    bool ServiceKAOS(std::uint16_t a, std::uint8_t b, std::uint16_t c, std::uint8_t* code) override {
        return Card("ServiceKAOS(" + List({a, b, c}) + ")", code);
    }
    bool ServiceKCC(std::uint16_t a, std::uint8_t* code) override {
        return Card("ServiceKCC(" + std::to_string(a) + ")", code);
    }
    bool ServiceKCDI(std::uint16_t a, std::uint16_t b, std::uint8_t* code) override {
        return Card("ServiceKCDI(" + List({a, b}) + ")", code);
    }
    bool ServiceKCDR(std::uint16_t a, std::int32_t* words, std::uint8_t* code) override {
        std::copy(std::begin(cardWords), std::end(cardWords), words);
        return Card("ServiceKCDR(" + std::to_string(a) + ")", code);
    }
    bool CalReadInput(std::uint16_t card, std::uint16_t range, std::uint8_t c, std::uint8_t d, float* values,
                      std::uint8_t* states, std::uint8_t* code) override {
        std::copy(std::begin(cardValues), std::end(cardValues), values);
        std::copy(std::begin(cardStates), std::end(cardStates), states);
        return Card("CalReadInput(" + List({card, range, c, d}) + ")", code);
    }
    bool CalSelectInput(std::uint16_t card, std::uint8_t mask, std::uint8_t* code) override {
        return Card("CalSelectInput(" + List({card, mask}) + ")", code);
    }
    bool ServiceKCQ(std::uint16_t a, std::uint16_t b, char* text, std::uint8_t* code) override {
        // The buffer needs room for 64 characters: at most 63 of cardText and the terminating
        // zero. The "%s" keeps a percent sign in cardText from being read as a format.
        std::snprintf(text, 64, "%s", cardText.c_str());
        return Card("ServiceKCQ(" + List({a, b}) + ")", code);
    }
    bool CalWriteText(std::uint16_t card, const char* text, std::uint8_t* code) override {
        return Card("CalWriteText(" + std::to_string(card) + "," + text + ")", code);
    }
    bool ServiceKCT(std::uint16_t a, float* values, std::uint8_t* code) override {
        std::copy(std::begin(cardValues), std::end(cardValues), values);
        return Card("ServiceKCT(" + std::to_string(a) + ")", code);
    }
    bool CalStorePoint(std::uint16_t card, std::uint16_t range, std::uint16_t point, const float* values,
                       float* results, std::uint8_t* code) override {
        // The results come from cardValues, not from the values passed in, which appear only in
        // the record. Both arrays need four places.
        std::copy(std::begin(cardValues), std::end(cardValues), results);
        return Card("CalStorePoint(" + List({card, range, point}) + "," + Number(values[0]) + "," + Number(values[1]) +
                        "," + Number(values[2]) + "," + Number(values[3]) + ")",
                    code);
    }
    bool ServiceKCW(std::uint16_t a, std::uint16_t b, std::uint16_t c, float* value1, std::int32_t* word1,
                    float* value2, std::int32_t* word2, char* text, std::uint8_t* code) override {
        *value1 = cardValues[0];
        *word1 = cardWords[0];
        *value2 = cardValues[1];
        *word2 = cardWords[1];
        // This text is cut shorter than in ServiceKCQ: at most 20 characters and the terminating
        // zero.
        std::snprintf(text, 21, "%s", cardText.c_str());
        return Card("ServiceKCW(" + List({a, b, c}) + ")", code);
    }
    bool ServiceKPO(std::uint16_t a, std::uint8_t b, std::uint8_t* code) override {
        return Card("ServiceKPO(" + List({a, b}) + ")", code);
    }
    bool TestCards(std::uint8_t* code) override { return Card("TestCards", code); }
    bool SetTestInputs(std::uint16_t channel, const float* values, std::uint8_t* code) override {
        return Card("SetTestInputs(" + std::to_string(channel) + "," + Number(values[0]) + "," + Number(values[1]) +
                        "," + Number(values[2]) + "," + Number(values[3]) + ")",
                    code);
    }
    bool SetTestDigitalInputs(const std::uint8_t* states14, std::uint8_t* code) override {
        std::string flags;
        // States become digits: 1, 0, 1 and eleven zeros give "10100000000000". The array must
        // hold 14 entries, and only 0 to 9 give a digit.
        for (int i = 0; i < kDigital; ++i) flags += static_cast<char>('0' + states14[i]);
        return Card("SetTestDigitalInputs(" + flags + ")", code);
    }
    bool GetDigitalInputStates(std::uint8_t* states14) override {
        std::copy(std::begin(digitalState), std::end(digitalState), states14);
        cardCalls.Record("GetDigitalInputStates");
        return true;
    }
    // Leaves no record and does not depend on cardCode; the reference to an array of two lets the
    // compiler refuse any other size.
    bool GetOutputCurrents(float (&currents)[2]) const override {
        currents[0] = outputCurrents[0];
        currents[1] = outputCurrents[1];
        return true;
    }
    bool ServiceIOCARD(std::uint8_t card, std::uint8_t count, const TTypedValue*, std::int16_t* length,
                       std::uint8_t* reply) override {
        cardCalls.Record("ServiceIOCARD(" + List({card, count}) + ")");
        *length = replyLength;
        // The reply is a counting pattern that wraps after 255: with replyLength 300, byte 255 is
        // 255, byte 256 is 0 and byte 299 is 43. No more than 512 bytes are written.
        for (std::int16_t i = 0; i < replyLength && i < 512; ++i) reply[i] = static_cast<std::uint8_t>(i);
        return true;
    }
    bool ServiceIOHEX(const char* text, char* answer) override {
        std::snprintf(answer, 64, "%s", cardText.c_str());
        // The interface has no code output here, so Card writes to a local one; cardCode still
        // decides the result.
        std::uint8_t code = 0;
        return Card("ServiceIOHEX(" + std::string(text) + ")", &code);
    }
    void SetDisplayBrightness(std::uint8_t percent) override {
        cardCalls.Record("SetDisplayBrightness(" + std::to_string(percent) + ")");
    }

    CallRecorder cardCalls;
    bool startCalibrationWorks = true;
    bool stopCalibrationWorks = true;
    std::uint8_t cardCode = 0;
    std::uint32_t digitalInputMask = 0;
    float cardValues[4] = {};
    std::uint8_t cardStates[4] = {};
    std::int32_t cardWords[4] = {};
    std::string cardText;
    std::int16_t replyLength = 0;
    float outputCurrents[2] = {};

    static constexpr std::uint16_t kDigital = 14;
    bool batchRunning = false;
    // Atomic because IsCalibrating may read it while another thread is inside StartCalibration or
    // StopCalibration.
    std::atomic<std::uint8_t> calibrating{0};
    std::uint8_t blockSetupInput = 0;
    std::uint16_t batchCount = 0;
    std::uint8_t screensaverInput = 0;
    std::uint8_t blockKeysInput = 0;
    std::uint8_t digitalState[kDigital] = {};
    std::uint8_t digitalHardware[kDigital] = {};
    std::u16string batchTexts[4][3];                                // [batch][text], as stored (cut to 20 units)
    std::vector<std::pair<std::uint16_t, double>> digitalCounters;  // every SetDigitalCounter, in order
    // A plain vector without a lock, like digitalCounters and queuedResets: read it only when no
    // other thread can be adding to it.
    std::vector<std::string> simulations;
    // Every queued analysis reset as "what,bothSets", in order.
    std::vector<std::string> queuedResets;
    void QueueResetAnalysis(std::uint16_t what, std::uint8_t bothSets) override {
        queuedResets.push_back(std::to_string(what) + "," + std::to_string(bothSets));
    }

private:
    // Records before it judges the code, so failed calls are in the list too. The code pointer
    // must not be null.
    bool Card(const std::string& call, std::uint8_t* code) {
        cardCalls.Record(call);
        *code = cardCode;
        return cardCode == 0;
    }
    static std::string Number(float value) {
        char text[32];
        // %g drops trailing zeros and keeps six significant digits: 20 gives "20", 12.5 gives
        // "12.5", and 0.1f gives "0.1" although its double value is slightly larger.
        std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
        return text;
    }
    static std::string List(std::initializer_list<unsigned> values) {
        std::string text;
        // The comma goes in front of each number but the first: {3, 1, 0} gives "3,1,0". Smaller
        // integer types widen to unsigned, so they are written as numbers, not characters.
        for (unsigned v : values) text += (text.empty() ? "" : ",") + std::to_string(v);
        return text;
    }
    void WaitWhileHeld() {
        std::unique_lock lock(holdMutex);
        // There is no time limit: a test that holds calibration has to call
        // HoldCalibration(false), or the waiting thread never returns. The predicate lets a call
        // pass at once when nothing is held and covers spurious wake-ups.
        holdChanged.wait(lock, [this] { return !held; });
    }
    std::mutex holdMutex;
    std::condition_variable holdChanged;
    bool held = false;
    mutable std::mutex valuesMutex;
    std::map<std::tuple<std::uint32_t, std::uint16_t, std::uint32_t>, std::pair<double, std::uint16_t>> values;

    void Copy(int text, std::uint16_t batch, char16_t* out) const {
        if (out == nullptr) return;
        // Terminated first, so a batch of 4 or above gives an empty text rather than leaving the
        // buffer as it was.
        out[0] = 0;
        if (batch >= 4) return;
        const std::u16string& kept = batchTexts[batch][text];
        // The string's copy adds no terminator, hence the next line. The buffer needs one unit
        // more than the kept text.
        kept.copy(out, kept.size());
        out[kept.size()] = 0;
    }
    void Keep(int text, std::uint16_t batch, const char16_t* in) {
        // Cutting to kBatchTextCapacity - 1 units leaves room for the terminator, so a text stored
        // here fits a buffer of kBatchTextCapacity in Copy. A null text or a batch of 4 and above
        // changes nothing.
        if (in != nullptr && batch < 4) batchTexts[batch][text] = std::u16string(in).substr(0, kBatchTextCapacity - 1);
    }
};
