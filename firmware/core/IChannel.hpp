#pragma once
// Interface implemented by CChannel and its derived channels: the analog,
// digital and math channels of the measurement.
//
// Value kinds: 0 none, 1 current value, 2 to 4 minimum, maximum and average of
// the current storage interval, 5 to 8 counter of analysis 1 to 4, 9 total
// counter, 10 quantity counted in the last cycle. A status word's low byte is
// the status byte (bits 0 to 2 the diagnostic code, 0x78 limit bits, 0x80
// alarm), its high byte the quality (0x01 substitute value, 0x02 invalid).

#include <cstdint>

#include "firmware/core/InterfaceLinks.hpp"

class IChannel {
public:
    virtual ~IChannel() { CleanUpRelations(); }

    virtual void ClearStatusBits(std::uint32_t kind, std::uint16_t mask) = 0;
    virtual void GetValue(double* value, std::uint16_t* status) = 0;
    virtual std::uint16_t GetKindStatus(std::uint32_t kind) = 0;
    virtual std::uint8_t IsResetPending() = 0;
    virtual void GetStorageValues(double* first, double* second, std::uint16_t* status) = 0;
    virtual void GetTenthValue(std::uint8_t tenth, float* value, std::uint16_t* status) = 0;
    virtual void GetKindValue(std::uint32_t kind, double* value, std::uint16_t* status) = 0;
    virtual void ResetInterval() = 0;
    virtual void SetValue(double value, std::uint16_t status) = 0;
    virtual void SetStatusBits(std::uint32_t kind, std::uint16_t mask) = 0;
    virtual void SetResetPending(std::uint8_t flag) = 0;
    virtual void RestoreKindValue(std::uint32_t kind, double value, std::uint8_t status) = 0;

    VT_LINKS_IChannel
};
