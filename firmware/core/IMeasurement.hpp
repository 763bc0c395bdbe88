#pragma once
// Interface implemented by CMeasurement: the queries and commands that the
// displays, menus, the service interpreter and the measurement manager call.
// Each answers as if there were no measurement (nothing done, false, 0) until
// the implementing class overrides it.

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
    virtual bool GetAnalysisTimes(std::uint16_t /*analysis*/, std::uint8_t /*set*/, std::uint64_t* /*first*/,
                                  std::uint64_t* /*second*/) const {
        return false;
    }
    virtual void GetFlags(std::uint8_t* analogFault, std::uint8_t* spare, std::uint8_t* limit) const {
        *analogFault = *spare = *limit = 0;
    }
    virtual void ReportCardFaults() {}
    virtual void ResetAnalysis(std::uint16_t /*what*/, std::uint8_t /*bothSets*/) {}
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
