#pragma once
// Interface implemented by CMeasurement: the queries and commands that the
// displays, menus, the service interpreter and the measurement manager call.
// Each answers as if there were no measurement (nothing done, false, 0) until
// the implementing class overrides it.

#include <cstddef>
#include <cstdint>

#include "firmware/core/InterfaceLinks.hpp"
#include "framework/rtreactive.hpp"

struct TAnalogChannelSetup;
struct TDigitalChannelSetup;
struct TLimitSetup;

class IMeasurement : public virtual RtReactive {
public:
    virtual ~IMeasurement() { CleanUpRelations(); }

    // Output and relay simulation.
    virtual void ResetOutputSimulation(std::uint16_t /*output*/) {}
    virtual std::uint8_t SetOutputSimulation(std::uint16_t /*output*/, float /*value*/) { return 1; }
    virtual void ResumeAfterSimulation() {}
    virtual std::uint8_t SetRelaySimulation(std::uint16_t /*relay*/, std::uint8_t /*on*/) { return 1; }
    // Ends the simulation of relay 0-11 (0xFFFF: all twelve).
    virtual void ResetRelaySimulation(std::uint16_t /*relay*/) {}

    // Calibration and service commands (the code is the cards' answer, 0 good).
    virtual bool CalSetAnalogOutput(std::uint16_t /*output*/, float /*current*/, std::uint8_t* /*code*/) {
        return false;
    }
    virtual bool CalRelayOn(std::uint32_t /*relay*/, std::uint8_t* /*code*/) { return false; }
    virtual bool CalRelayOff(std::uint32_t /*relay*/, std::uint8_t* /*code*/) { return false; }
    virtual bool CalReadDigitalInputs(std::uint32_t* /*mask*/, std::uint8_t* /*code*/) { return false; }
    virtual bool StopCalibration() { return true; }
    virtual bool StartCalibration() { return false; }
    virtual bool ServiceKSEEPROM(std::uint16_t /*selector*/, std::uint8_t* /*code*/) { return false; }
    virtual std::uint8_t IsCalibrating() const { return 0; }

    // Values, analyses and flags.
    virtual bool GetOutputCurrents(float (&currents)[2]) const {
        currents[0] = currents[1] = 0.0f;
        return false;
    }
    virtual void GetActValue(std::uint32_t /*channelKind*/, std::uint16_t /*index*/, std::uint32_t /*valueKind*/,
                             double* value, std::uint16_t* status) const {
        *value = 0.0;
        *status = 0;
    }
    virtual std::uint8_t CountAnalogInputs() const { return 0; }
    // The batch query behind the header's batch symbol; no batch runs here.
    virtual bool IsBatchRunning() const { return false; }
    // Copies the 4,344-byte result block of an analysis (0 to 3): index 0 is
    // the running record, a higher index an older copy. False and nothing
    // copied when there is none.
    virtual bool GetAnalysis(std::uint32_t /*analysis*/, std::uint16_t /*index*/, std::uint8_t* /*destination*/) const {
        return false;
    }
    virtual bool GetAnalysisTimes(std::uint16_t /*analysis*/, std::uint8_t /*set*/, std::uint64_t* /*first*/,
                                  std::uint64_t* /*second*/) const {
        return false;
    }
    virtual void GetFlags(std::uint8_t* analogFault, std::uint8_t* spare, std::uint8_t* limit) const {
        *analogFault = *spare = *limit = 0;
    }
    virtual void ReportCardFaults() {}
    // Control inputs (a digital input with the function "control input"
    // counts as high while its state is not 0): some input with the action
    // "Block set up", "Screensaver on" or "Block keyboard/navigator" is high.
    virtual std::uint8_t IsBlockSetupInputHigh() const { return 0; }
    virtual std::uint8_t IsScreensaverInputHigh() const { return 0; }
    virtual std::uint8_t IsBlockKeysInputHigh() const { return 0; }
    // Digital input 0 to 13: its current state and whether its hardware is fitted.
    virtual std::uint8_t GetDigitalState(std::uint8_t /*channel*/) const { return 0; }
    virtual std::uint8_t IsDigitalHardwarePresent(std::uint16_t /*channel*/) const { return 0; }

    // The three texts of batch 0 to 3, each at most 20 units: a reader's
    // buffer holds kBatchTextCapacity units and always receives a terminated
    // text (empty for another batch); a longer text is cut when stored, and
    // a write to another batch does nothing.
    static constexpr std::size_t kBatchTextCapacity = 21;
    // How many batches run (0 to 4).
    virtual std::uint16_t GetBatchCount() const { return 0; }
    virtual void GetBatchText1(std::uint16_t /*batch*/, char16_t* text) const {
        if (text != nullptr) text[0] = 0;
    }
    virtual void GetBatchText2(std::uint16_t /*batch*/, char16_t* text) const {
        if (text != nullptr) text[0] = 0;
    }
    virtual void GetBatchText3(std::uint16_t /*batch*/, char16_t* text) const {
        if (text != nullptr) text[0] = 0;
    }
    virtual void SetBatchText1(std::uint16_t /*batch*/, const char16_t* /*text*/) {}
    virtual void SetBatchText2(std::uint16_t /*batch*/, const char16_t* /*text*/) {}
    virtual void SetBatchText3(std::uint16_t /*batch*/, const char16_t* /*text*/) {}
    // The running counter of digital input 0 to 13 in all four analyses of
    // the current period := value.
    virtual void SetDigitalCounter(std::uint16_t /*channel*/, double /*value*/) {}
    virtual void ResetAnalysis(std::uint16_t /*what*/, std::uint8_t /*bothSets*/) {}
    // The same reset for callers on other threads while cycles run: the
    // engine carries it out on its own thread.
    virtual void QueueResetAnalysis(std::uint16_t what, std::uint8_t bothSets) { ResetAnalysis(what, bothSets); }
    virtual void SetDisplayBrightness(std::uint8_t /*percent*/) {}

    // Set up and run (the measurement manager).
    virtual void Init(std::uint8_t /*start*/) {}
    virtual bool SetupLimit(std::uint16_t /*limit*/, const TLimitSetup& /*values*/, std::uint16_t /*channelNumber*/) {
        return false;
    }
    virtual bool SetupAnalogChannel(std::uint16_t /*channel*/, const TAnalogChannelSetup* /*setup*/) { return false; }
    virtual bool SetupDigitalChannel(std::uint16_t /*channel*/, const TDigitalChannelSetup* /*setup*/) { return false; }
    virtual void Start() {}
    virtual void Stop() {}

    VT_LINKS_IMeasurement
};
