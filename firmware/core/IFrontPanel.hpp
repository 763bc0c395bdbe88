#pragma once
// The simulator's front panel as the hardware layer sees it: the controls that
// play the recorder's inputs, relays, outputs and media, the panel's functions
// that the firmware calls and the simulated hardware options. Every operation
// may be called from any thread.

#include <cstdint>
#include <string>

struct SimHardwareOptions {
    std::uint8_t slot[5] = {0, 0, 0, 0, 0};  // 0 none, 1 analog card, 2 digital card
    std::uint8_t powerSupply = 1;
    std::uint8_t anybus = 0;  // 0 none, 1 Profibus DP, 2 Modbus RTU, 3 Modbus ETH
    std::uint8_t comm = 0;
    std::uint16_t application = 0;  // 0 to 6
};

class IFrontPanel {
public:
    virtual ~IFrontPanel() = default;
    // 20 analog track bars: -100 to 1100, 1000 is 0 %, 0 is 100 %.
    virtual int GetAnalogPosition(unsigned bar) const = 0;
    // 14 digital-input boxes (6 of the power supply, 8 of the digital card) and their click counters.
    virtual bool IsDigitalChecked(unsigned box) const = 0;
    virtual std::uint32_t GetDigitalCount(unsigned box) const = 0;
    // 12 relay lamps: 0 off, 1 on.
    virtual std::uint8_t GetRelayLed(unsigned relay) const = 0;
    virtual void SetRelayLed(unsigned relay, std::uint8_t on) = 0;
    // 2 analog-output labels.
    virtual void SetAnalogOutCaption(unsigned output, const std::string& caption) = 0;
    virtual bool IsSdInserted() const = 0;
    virtual bool IsUsbStickInserted() const = 0;
    // The open-file dialog: true when a file was chosen, its name in fileName.
    virtual bool ChooseFile(const std::string& filter, std::string& fileName) = 0;
    virtual void RequestRestart() = 0;
    virtual void StartInputSimulation() = 0;
    virtual void StopInputSimulation() = 0;
    virtual void StepInputSimulation() = 0;
    virtual void SetSdCardLed(std::uint8_t on) = 0;
    virtual void SetUsbStickLed(std::uint8_t on) = 0;
    virtual SimHardwareOptions GetHardwareOptions() const = 0;
};
