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
    virtual std::uint32_t Op06() = 0;
    virtual std::uint32_t Op07() = 0;
    virtual std::uint32_t Op08() = 0;
    virtual std::uint32_t Op09() = 0;
    virtual std::uint32_t Op10() = 0;
    virtual std::uint32_t Op11() = 0;
    virtual std::uint32_t Op12() = 0;
    virtual std::uint32_t Op13() = 0;
    virtual std::uint32_t Op14() = 0;
    virtual std::uint32_t Op15() = 0;
    virtual std::uint32_t Op16() = 0;
    virtual std::uint32_t Op17() = 0;
    virtual std::uint32_t Op18() = 0;
    virtual std::uint32_t Op19() = 0;
    virtual std::uint32_t Op20() = 0;
    virtual std::uint32_t Op21() = 0;
    virtual std::uint32_t Op22() = 0;
    virtual std::uint32_t Op23() = 0;
    virtual std::uint16_t Op24() = 0;
    // 25: the measurement tells the cards whether it measures; true when taken.
    virtual bool SetMeasuringActive(std::uint8_t on) = 0;
    virtual std::uint32_t Op26() = 0;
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
    virtual std::uint32_t Op33() = 0;
    virtual std::uint32_t Op34() = 0;
    virtual std::uint32_t Op35() = 0;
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
    virtual bool Op45() = 0;
    virtual std::uint32_t Op46() = 0;
    // 47: ReadCardInfo for every slot.
    virtual std::uint32_t ReadAllCardTypes() = 0;
    virtual void Op48() = 0;
    virtual void Op49() = 0;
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
