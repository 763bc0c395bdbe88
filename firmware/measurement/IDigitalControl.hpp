#pragma once
// What a digital control input asks of the measurement (implemented by
// CMeasurement): clock synchronisation, the displayed group and the inputs
// of the analyses that a control input starts and stops. Measurement thread.

#include <cstdint>

class IDigitalControl {
public:
    virtual ~IDigitalControl() = default;
    // Rounds the device clock to the nearest minute.
    virtual void RoundClockToMinute() = 0;
    // Sends evChangeGroup to the graphic manager: 0 the next group, 1 to 10 that group.
    virtual void ChangeGroup(std::uint16_t group) = 0;
    // The state of the control input of analysis 0 to 3.
    virtual void SetAnalysisInput(std::uint16_t analysis, std::uint8_t on) = 0;
};
