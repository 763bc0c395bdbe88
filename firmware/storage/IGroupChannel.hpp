#pragma once
// The channel operations a group storage uses (a subset of the measurement's
// channel interface, same names and meanings).

#include <cstdint>

namespace vt::storage {

class IGroupChannel {
public:
    virtual ~IGroupChannel() = default;
    // Current value; bit 0x80 of the status word is the alarm.
    virtual void GetValue(double* value, uint16_t* status) = 0;
    // Interval values by storage mode (first: instantaneous, average, minimum
    // or maximum; second: maximum in mode 4, counter in mode 6, else 0).
    virtual void GetStorageValues(double* first, double* second, uint16_t* status) = 0;
    // Sample `tenth` (0 to 9) of the current second.
    virtual void GetTenthValue(uint8_t tenth, float* value, uint16_t* status) = 0;
    virtual uint8_t IsResetPending() = 0;
    virtual void SetResetPending(uint8_t flag) = 0;
    // Restarts minimum, maximum and average.
    virtual void ResetInterval() = 0;
};

}  // namespace vt::storage
