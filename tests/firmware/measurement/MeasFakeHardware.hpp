/*
 * Reads are answered from public arrays and fields that the test fills, and writes leave a trace
 * in fields of the same object, so a test sets inputs, runs the code and then compares. Analog and
 * pulse outputs append text lines to `log`, while most numbered operations go through `Op`, which
 * appends to `serviceOps` and gives back one shared answer. Only `relay` is atomic, so the other
 * fields must not be touched while another thread is using the object. The atomics also make the
 * object non-copyable: pass it by reference.
 */
#pragma once
// The hardware of the measurement tests. The I/O cards: inputs, card types and
// card records as the test sets them; relays, output currents and pulses are
// recorded; the other operations answer as the simulated cards do. The
// battery-backed memory: a vector the test keeps.

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "firmware/core/I_HAL_IOCards.hpp"
#include "firmware/core/I_HAL_SRAM_Mgr.hpp"
#include "support/SRAMImage.hpp"

namespace meastest {

class FakeCards final : public I_HAL_IOCards {
public:
    // `value` and `state` share the analog input number, 0 to 39, as index. A read hands out the
    // value through the pointer and the state as its result.
    float value[40] = {};
    std::uint8_t state[40] = {};
    std::uint32_t cardType[6] = {};
    std::uint8_t digitalState[14] = {};
    std::uint16_t digitalCount[14] = {};
    std::array<std::atomic<int>, 12> relay{};  // -1 until set; the engine's thread sets them
    std::vector<std::string> log;              // "I5 1 12.00", "P5 1 2 45000 22500"
    float outputCurrent[2] = {-1.0f, -1.0f};   // the last current driven on each output
    struct Pulses {
        std::uint16_t count;
        std::uint32_t period, width;
    } lastPulses[2] = {};
    std::uint16_t pulseAnswer = 0;
    bool boardsReady = true;
    int measuringActiveCalls = 0;
    std::uint8_t measuringActive = 0;
    std::vector<int> configured;
    std::uint8_t brightness = 0;
    int relayOperations = 0;
    // The service functions: each recorded as "NN a,b,..." (a text after
    // ":"), answering `serviceAnswer`; the input words and texts they hand out.
    std::vector<std::string> serviceOps;
    // One answer serves all operations recorded through `Op`; a test that needs different answers
    // changes it between calls.
    std::uint32_t serviceAnswer = 0;
    std::uint32_t supplyInputs = 0, cardInputs = 0;
    std::string cardText;
    std::int16_t replyLength = 0;
    // Card records of slots 0 to 5, handed out only when the test gives them.
    bool cardInfoPresent = false;
    TCardInfo cardInfo[6] = {};

    FakeCards() {
        // Value initialization leaves 0, which `SetRelay` can also store, so -1 is what tells an
        // untouched relay from one set to 0.
        for (auto& r : relay) r = -1;
    }
    std::string Last() const { return log.empty() ? std::string() : log.back(); }
    // Example: "06" with 2, 1, 0, 125 becomes "06 2,1,0,125", and "21" with 3 and the text "abc"
    // becomes "21 3:abc". A null text adds nothing, but an empty one still adds the colon.
    std::uint32_t Op(const char* number, std::initializer_list<std::uint32_t> args, const char* text = nullptr) {
        std::string call = number;
        char sep = ' ';
        for (std::uint32_t a : args) {
            call += sep + std::to_string(a);
            sep = ',';
        }
        if (text != nullptr) call += std::string(":") + text;
        serviceOps.push_back(call);
        return serviceAnswer;
    }

    // Called on the cycle's thread for each input read (set it before cycles run).
    std::function<void(std::uint16_t)> onAnalogInput;

    std::uint8_t GetAnalogInput(std::uint16_t input, float* v) override {
        // The hook runs before the range check and before the value is fetched, so it can change
        // `value[input]` for this very read, and it also sees numbers of 40 and above.
        if (onAnalogInput) onAnalogInput(input);
        // Beyond the array the result is 0, the same as a default state, and `*v` keeps what the
        // caller had in it.
        if (input >= 40) return 0;
        *v = value[input];
        return state[input];
    }
    // Only the input number is kept, in call order and with repeats; the configuration itself is
    // not recorded.
    void SetAnalogInputConfig(std::uint16_t input, const TAnalogInputConfig*) override { configured.push_back(input); }
    void Op03() override {}
    void Op04() override {}
    bool AreAllBoardsReady() override { return boardsReady; }
    std::uint32_t Op06(std::uint32_t card, std::uint16_t a, std::uint8_t b, float value) override {
        // Tenths keep one decimal in an integer list: 12.5 is recorded as 125, and 1.25 is cut to
        // 12. Negative values do not fit the unsigned conversion.
        return Op("06", {card, a, b, static_cast<std::uint32_t>(value * 10)});
    }
    std::uint32_t Op07(std::uint32_t card, std::uint16_t a, std::uint8_t b, std::uint16_t c) override {
        return Op("07", {card, a, b, c});
    }
    std::uint32_t Op08() override { return 0; }
    std::uint32_t Op09(std::uint32_t card, std::uint8_t output, const char* text) override {
        return Op("09", {card, output}, text);
    }
    std::uint32_t Op10() override { return 0; }
    std::uint32_t Op11(std::uint16_t a, std::uint16_t b, char* text) override {
        // The caller's buffer must hold `kCardTextSize` characters; a longer text is cut to one
        // less, so the terminator fits.
        std::snprintf(text, kCardTextSize, "%s", cardText.c_str());
        return Op("11", {a, b});
    }
    // Card 0 gets the supply word and any other card number gets `cardInputs`. The word is written
    // whatever `serviceAnswer` says.
    std::uint32_t Op12(std::uint32_t card, std::uint32_t* inputs, std::uint32_t) override {
        *inputs = card == 0 ? supplyInputs : cardInputs;
        return Op("12", {card});
    }
    std::uint32_t Op13() override { return 0; }
    std::uint32_t Op14() override { return 0; }
    std::uint32_t Op15(std::uint16_t a) override { return Op("15", {a}); }
    std::uint32_t Op16(std::uint16_t a, std::uint16_t b) override { return Op("16", {a, b}); }
    std::uint32_t Op17(std::uint16_t a, std::int32_t*) override { return Op("17", {a}); }
    std::uint32_t Op18(std::uint16_t card, std::uint16_t code, std::uint8_t mode, std::uint8_t d, float* values,
                       std::uint8_t*) override {
        values[0] = 1.5f;
        return Op("18", {card, code, mode, d});
    }
    std::uint32_t Op19(std::uint16_t a, float*) override { return Op("19", {a}); }
    std::uint32_t Op20(std::uint16_t a, std::uint16_t b, std::uint16_t c, TCalWordRecord* record) override {
        record->value1 = 2.5f;
        record->word2 = 7;
        // A reader has to stop at the field's size, since a search for the end of the string would
        // run past it.
        std::memset(record->text, 'x', sizeof record->text);  // full: no terminator
        return Op("20", {a, b, c});
    }
    std::uint32_t Op21(std::uint16_t card, const char* text) override { return Op("21", {card}, text); }
    std::uint32_t Op22(std::uint16_t card, std::uint8_t mask) override { return Op("22", {card, mask}); }
    std::uint32_t Op23(std::uint16_t card, std::uint16_t range, std::uint16_t point, const float* values,
                       float*) override {
        // Only the first value is recorded, cut to a whole number (20.9 gives 20), and the last
        // argument is left unwritten.
        return Op("23", {card, range, point, static_cast<std::uint32_t>(values[0])});
    }
    std::uint16_t Op24() override { return 1; }
    bool SetMeasuringActive(std::uint8_t on) override {
        ++measuringActiveCalls;
        measuringActive = on;
        return true;
    }
    std::uint32_t Op26(std::uint32_t card) override { return Op("26", {card}); }
    std::uint32_t SetAnalogOutput(std::uint32_t card, std::uint16_t output, float mA) override {
        // The index is the output alone, so two cards driving the same output overwrite each other
        // here; the log line keeps the card number and also covers outputs above 1.
        if (output < 2) outputCurrent[output] = mA;
        char text[64];
        std::snprintf(text, sizeof text, "I%u %u %.2f", card, output, mA);
        log.emplace_back(text);
        return 0;
    }
    std::uint32_t Op28() override { return 0; }
    std::uint16_t SetPulseOutput(std::uint32_t card, std::uint16_t output, std::uint16_t count, std::uint32_t period,
                                 std::uint32_t width, std::uint32_t) override {
        if (output < 2) lastPulses[output] = {count, period, width};
        char text[64];
        std::snprintf(text, sizeof text, "P%u %u %u %u %u", card, static_cast<unsigned>(output),
                      static_cast<unsigned>(count), period, width);
        log.emplace_back(text);
        // The pulse is recorded before this answer is given, so it shows in the log whatever the
        // test chose to return.
        return pulseAnswer;
    }
    std::uint32_t Op30() override { return 0; }
    std::uint32_t SetDisplayBrightness(std::uint8_t percent) override {
        brightness = percent;
        return 0;
    }
    std::uint32_t Op32() override { return 0; }
    std::uint32_t Op33(std::uint32_t card, std::uint8_t mask, std::uint8_t value) override {
        // Counts this operation only; `SetRelay` does not add to it.
        ++relayOperations;
        return Op("33", {card, mask, value});
    }
    std::uint32_t Op34(std::uint32_t position) override { return Op("34", {position}); }
    std::uint32_t Op35(std::uint32_t card, const float* values) override {
        std::uint32_t bits = 0;
        // The caller's array must hold this many values, as all of them are read.
        const int count = card == 0 ? 6 : card == 5 ? 8 : 4;  // the power supply, the digital card, a channel
        // Value i sets bit i when it is not zero: card 2 with 1, 0, 0, 1 gives 1 + 8 = 9, recorded
        // as "35 2,9".
        for (int i = 0; i < count; ++i) bits |= (values[i] != 0.0f ? 1u : 0u) << i;
        return Op("35", {card, bits});
    }
    std::uint32_t GetDigitalInput(std::uint16_t input, std::uint16_t* count, std::uint8_t* s) override {
        // The result is 0 here as well as on success, and both outputs stay unwritten, so the
        // caller's own initial values remain.
        if (input >= 14) return 0;
        *count = digitalCount[input];
        *s = digitalState[input];
        return 0;
    }
    void Op37() override {}
    void Op38() override {}
    void Op39() override {}
    std::uint32_t SetRelay(std::uint16_t r, std::uint8_t s) override {
        if (r < 12) relay[r] = s;
        return 0;
    }
    std::uint32_t GetCardType(std::uint32_t slot) override { return slot < 6 ? cardType[slot] : 0; }
    std::uint32_t Op42() override { return supplyInputs; }
    std::uint32_t Op43() override { return cardInputs; }
    const TCardInfo* ReadCardInfo(std::uint32_t slot) override {
        // The pointer leads into this object, so later changes by the test show through it and it
        // must not outlive the fake.
        return cardInfoPresent && slot < 6 ? &cardInfo[slot] : nullptr;
    }
    bool Op45(std::uint8_t card, std::uint8_t count, const TTypedValue*, std::int16_t* length, std::uint8_t*) override {
        *length = replyLength;
        // The answer of `Op` is dropped: the result is always true, and only the length can be
        // varied, with no reply bytes written.
        Op("45", {card, count});
        return true;
    }
    std::uint32_t Op46(const char*, char*) override { return 0; }
    std::uint32_t ReadAllCardTypes() override { return 1; }
    void Op48() override {}
    void Op49(std::uint32_t slot, const char* serial) override { Op("49", {slot}, serial); }
    void StartUpdate() override {}
    void StopUpdate() override {}
    void BeginCycle() override {}
    void UpdateRelayLamps() override {}
    // Returns at once, so waits in the code under test take no real time.
    void Delay(std::uint32_t) override {}
};

// Battery-backed memory in a vector, kept across stores by the test.
using VectorMemory = ::SRAMImage;

}  // namespace meastest
