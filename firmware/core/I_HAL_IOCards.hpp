#pragma once
// Interface implemented by C_HAL_IOCards: the plug-in cards (analog inputs,
// the digital card with relays and analog outputs, the power supply) as the
// measurement sees them, called from the measurement's thread. Operations are
// in the order of the interface; OpNN are card functions outside the
// simulation, named by their place, whose callers rely only on the answer.

#include <atomic>
#include <cstdint>

#include "firmware/core/IOCardRecords.hpp"
#include "firmware/core/InterfaceLinks.hpp"

class I_HAL_IOCards {
public:
    virtual ~I_HAL_IOCards() { CleanUpRelations(); }

    // 1: the input's value of the current picture; result its state code.
    virtual std::uint8_t GetAnalogInput(std::uint16_t input, float* value) = 0;
    // 2: inputs below 20 keep the configuration; others are ignored.
    virtual void SetAnalogInputConfig(std::uint16_t input, const TAnalogInputConfig* config) = 0;
    virtual void Op03() = 0;
    virtual void Op04() = 0;
    // 5: true when all boards are ready.
    virtual bool AreAllBoardsReady() = 0;
    // 6 to 23: the cards' service and calibration functions (the answer is the
    // card's code, 0 good). Card 5 is the digital card's analog-output side.
    // 6: an output parameter of an analog output.
    virtual std::uint32_t Op06(std::uint32_t card, std::uint16_t a, std::uint8_t b, float value) = 0;
    // 7: an output setting of an analog output.
    virtual std::uint32_t Op07(std::uint32_t card, std::uint16_t a, std::uint8_t b, std::uint16_t c) = 0;
    virtual std::uint32_t Op08() = 0;
    // 9: the calibration text of one analog output.
    virtual std::uint32_t Op09(std::uint32_t card, std::uint8_t output, const char* text) = 0;
    virtual std::uint32_t Op10() = 0;
    // 11: a calibration query; `text` holds kCardTextSize bytes.
    virtual std::uint32_t Op11(std::uint16_t a, std::uint16_t b, char* text) = 0;
    // 12: the digital input word of a card.
    virtual std::uint32_t Op12(std::uint32_t card, std::uint32_t* inputs, std::uint32_t reserved) = 0;
    virtual std::uint32_t Op13() = 0;
    virtual std::uint32_t Op14() = 0;
    // 15: a calibration command.
    virtual std::uint32_t Op15(std::uint16_t a) = 0;
    // 16, 17: a calibration word written, four read.
    virtual std::uint32_t Op16(std::uint16_t a, std::uint16_t b) = 0;
    virtual std::uint32_t Op17(std::uint16_t a, std::int32_t* words) = 0;
    // 18: measures the card's four inputs with a check code and mode.
    virtual std::uint32_t Op18(std::uint16_t card, std::uint16_t code, std::uint8_t mode, std::uint8_t d, float* values,
                               std::uint8_t* states) = 0;
    // 19: four temperature values of a card.
    virtual std::uint32_t Op19(std::uint16_t a, float* values) = 0;
    // 20: a calibration-word record.
    virtual std::uint32_t Op20(std::uint16_t a, std::uint16_t b, std::uint16_t c, TCalWordRecord* record) = 0;
    // 21: a text (the calibration date) stored in the card.
    virtual std::uint32_t Op21(std::uint16_t card, const char* text) = 0;
    // 22: the inputs of a card that the next calibration steps address.
    virtual std::uint32_t Op22(std::uint16_t card, std::uint8_t mask) = 0;
    // 23: one calibration point (0 low, 1 high) of a range.
    virtual std::uint32_t Op23(std::uint16_t card, std::uint16_t range, std::uint16_t point, const float* values,
                               float* results) = 0;
    virtual std::uint16_t Op24() = 0;
    // 25: the measurement tells the cards whether it measures; true when taken.
    virtual bool SetMeasuringActive(std::uint8_t on) = 0;
    // 26: the card stores its calibration data in its EEPROM.
    virtual std::uint32_t Op26(std::uint32_t card) = 0;
    // 27: current of an analog output in mA.
    virtual std::uint32_t SetAnalogOutput(std::uint32_t card, std::uint16_t output, float current) = 0;
    virtual std::uint32_t Op28() = 0;
    // 29: pulse train of an output of the digital card: count pulses (0 a
    // continuous train) with the period and width in microseconds; 0 when the
    // card took them. Not performed by the simulation.
    virtual std::uint16_t SetPulseOutput(std::uint32_t card, std::uint16_t output, std::uint16_t count,
                                         std::uint32_t period, std::uint32_t width, std::uint32_t reserved) = 0;
    virtual std::uint32_t Op30() = 0;
    // 31: brightness in percent; 0 switches the display off.
    virtual std::uint32_t SetDisplayBrightness(std::uint8_t percent) = 0;
    virtual std::uint32_t Op32() = 0;
    // 33: relay test: the relays of `mask` on the card take `value`.
    virtual std::uint32_t Op33(std::uint32_t card, std::uint8_t mask, std::uint8_t value) = 0;
    // 34: self-test of the card at a position.
    virtual std::uint32_t Op34(std::uint32_t position) = 0;
    // 35: test values for a card's inputs.
    virtual std::uint32_t Op35(std::uint32_t card, const float* values) = 0;
    // 36: count and state of a digital input.
    virtual std::uint32_t GetDigitalInput(std::uint16_t input, std::uint16_t* count, std::uint8_t* state) = 0;
    virtual void Op37() = 0;
    virtual void Op38() = 0;
    virtual void Op39() = 0;
    // 40: relay state, shown at the next UpdateRelayLamps.
    virtual std::uint32_t SetRelay(std::uint16_t relay, std::uint8_t state) = 0;
    // 41: type of the slot's card record (0 the power supply, 1 to 5 the plug-in slots).
    virtual std::uint32_t GetCardType(std::uint32_t slot) = 0;
    virtual std::uint32_t Op42() = 0;
    virtual std::uint32_t Op43() = 0;
    // 44: builds and keeps the slot's card record.
    virtual const TCardInfo* ReadCardInfo(std::uint32_t slot) = 0;
    // 45: a raw card command with typed values; `length` and `reply` (at most
    // kCardReplyCapacity bytes) receive the card's reply.
    virtual bool Op45(std::uint8_t card, std::uint8_t count, const TTypedValue* values, std::int16_t* length,
                      std::uint8_t* reply) = 0;
    // 46: a command in hexadecimal text; `answer` holds kCardTextSize bytes.
    virtual std::uint32_t Op46(const char* text, char* answer) = 0;
    // 47: ReadCardInfo for every slot.
    virtual std::uint32_t ReadAllCardTypes() = 0;
    virtual void Op48() = 0;
    // 49: a serial number stored in the card of a slot.
    virtual void Op49(std::uint32_t slot, const char* serial) = 0;
    // 50, 51: start and stop the 100 ms measuring cycles.
    virtual void StartUpdate() = 0;
    virtual void StopUpdate() = 0;
    // 52: called at the start of each measuring cycle.
    virtual void BeginCycle() = 0;
    // 53: shows the relay states on the front panel.
    virtual void UpdateRelayLamps() = 0;
    // 54: busy wait.
    virtual void Delay(std::uint32_t ms) = 0;

    // The display-on flag: 1 after a non-zero brightness (SetDisplayBrightness).
    // The measurement reports it to display threads, so it is read and written
    // as one relaxed byte.
    std::uint8_t IsDisplayOn() const { return displayOn.load(std::memory_order_relaxed); }

protected:
    std::atomic<std::uint8_t> displayOn{0};

    VT_LINKS_I_HAL_IOCards
};
