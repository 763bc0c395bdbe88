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
struct TTypedValue;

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
    // The cards' calibration functions. Those marked "calibration mode" answer
    // false and leave the code alone outside it; out arrays hold four entries,
    // texts kCardTextSize bytes (IOCardRecords.hpp).
    // Calibration mode: the text of both analog outputs, then stored in the card.
    virtual bool ServiceKAOC(const char* /*text*/, std::uint8_t* /*code*/) { return false; }
    virtual bool ServiceKAOP(std::uint16_t /*a*/, std::uint8_t /*b*/, float /*c*/, std::uint8_t* /*code*/) {
        return false;
    }
    virtual bool ServiceKAOS(std::uint16_t /*a*/, std::uint8_t /*b*/, std::uint16_t /*c*/, std::uint8_t* /*code*/) {
        return false;
    }
    virtual bool ServiceKCC(std::uint16_t /*a*/, std::uint8_t* /*code*/) { return false; }
    virtual bool ServiceKCDI(std::uint16_t /*a*/, std::uint16_t /*b*/, std::uint8_t* /*code*/) { return false; }
    virtual bool ServiceKCDR(std::uint16_t /*a*/, std::int32_t* /*words*/, std::uint8_t* /*code*/) { return false; }
    // Calibration mode: measures the card's four inputs with a check code and mode.
    virtual bool CalReadInput(std::uint16_t /*card*/, std::uint16_t /*range*/, std::uint8_t /*c*/, std::uint8_t /*d*/,
                              float* /*values*/, std::uint8_t* /*states*/, std::uint8_t* /*code*/) {
        return false;
    }
    // Calibration mode: the inputs of the card (bit 0 the first) that the next steps address.
    virtual bool CalSelectInput(std::uint16_t /*card*/, std::uint8_t /*mask*/, std::uint8_t* /*code*/) { return false; }
    // Any state.
    virtual bool ServiceKCQ(std::uint16_t /*a*/, std::uint16_t /*b*/, char* /*text*/, std::uint8_t* /*code*/) {
        return false;
    }
    // Calibration mode: a text (the calibration date) stored in the card.
    virtual bool CalWriteText(std::uint16_t /*card*/, const char* /*text*/, std::uint8_t* /*code*/) { return false; }
    virtual bool ServiceKCT(std::uint16_t /*a*/, float* /*values*/, std::uint8_t* /*code*/) { return false; }
    // Calibration mode: point 0 (low) or 1 (high) of a range with four nominal values.
    virtual bool CalStorePoint(std::uint16_t /*card*/, std::uint16_t /*range*/, std::uint16_t /*point*/,
                               const float* /*values*/, float* /*results*/, std::uint8_t* /*code*/) {
        return false;
    }
    // Any state: two values with their words and a text of at most 20
    // characters (`text` holds 21 bytes).
    virtual bool ServiceKCW(std::uint16_t /*a*/, std::uint16_t /*b*/, std::uint16_t /*c*/, float* /*value1*/,
                            std::int32_t* /*word1*/, float* /*value2*/, std::int32_t* /*word2*/, char* /*text*/,
                            std::uint8_t* /*code*/) {
        return false;
    }
    virtual bool ServiceKPO(std::uint16_t /*a*/, std::uint8_t /*b*/, std::uint8_t* /*code*/) { return false; }
    // Card tests, in any state.
    virtual bool TestCards(std::uint8_t* /*code*/) { return false; }
    virtual bool SetTestInputs(std::uint16_t /*channel*/, const float* /*values*/, std::uint8_t* /*code*/) {
        return false;
    }
    virtual bool SetTestDigitalInputs(const std::uint8_t* /*states14*/, std::uint8_t* /*code*/) { return false; }
    virtual bool GetDigitalInputStates(std::uint8_t* /*states14*/) { return false; }
    // A raw card command with typed values; `length` receives the reply's
    // length (negative: the card's refusal), `reply` at most
    // kCardReplyCapacity bytes.
    virtual bool ServiceIOCARD(std::uint8_t /*card*/, std::uint8_t /*count*/, const TTypedValue* /*values*/,
                               std::int16_t* /*length*/, std::uint8_t* /*reply*/) {
        return false;
    }
    // A card command in hexadecimal text; `answer` (kCardTextSize bytes) gets the card's answer.
    virtual bool ServiceIOHEX(const char* /*text*/, char* /*answer*/) { return false; }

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
    // Analog channel 0 to 39: the setup block it was given (null for another
    // channel) and whether its input sits on a fitted card.
    virtual const TAnalogChannelSetup* GetAnalogSetupBlock(std::uint16_t /*channel*/) const { return nullptr; }
    virtual std::uint8_t IsAnalogHardwarePresent(std::uint16_t /*channel*/) const { return 0; }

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
    // The same for analog channel 0 to 39.
    virtual void SetAnalogCounter(std::uint16_t /*channel*/, double /*value*/) {}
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
