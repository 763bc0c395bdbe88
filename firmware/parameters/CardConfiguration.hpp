// The card configuration: what the handlers know of the fitted hardware,
// refreshed from the options object (service link). Part of the model's
// mutable state, guarded by the setup lock.
#pragma once

#include <cstdint>

namespace vt::params {

inline constexpr std::uint8_t kSlots = 5;
inline constexpr std::uint8_t kNoCard = 0;
inline constexpr std::uint8_t kAnalogCard = 1;
inline constexpr std::uint8_t kDigitalCard = 2;  // only in slot 5

struct CardConfiguration {
    std::uint32_t fieldbusType = 0;  // 0 none, 1 Profibus DP, 2 Modbus serial, 3 Modbus Ethernet, 4 DeviceNet
    std::uint8_t communicationCard = 0;
    std::uint32_t applicationCode = 0;  // low 16 bits of the options' code
    std::uint8_t cardType[kSlots] = {};
    std::uint8_t extraDigitalInputs = 0;
    std::uint8_t analogCardPresent = 0;
    std::uint8_t mathAvailable = 0;
};

// Refreshes the configuration from the registered options object; without
// one no card, no fieldbus, no application and the extra digital inputs.
void UpdateCardConfiguration();
// A copy of the configuration as it stands.
CardConfiguration CurrentCards();

bool IsAnalogChannelAvailable(std::uint16_t channel);  // 0..39
bool IsDigitalInputAvailable(std::uint16_t input);     // 0..13
bool AreMathChannelsAvailable();
bool IsRelayAvailable(std::uint16_t relay);  // 0..11
bool AreAnalogOutputsAvailable();
// The batch application (application code 3 or 4): batch mode, barcode reader.
bool IsBatchApplication();

// The same answers for a given configuration.
bool IsAnalogChannelAvailable(const CardConfiguration& cards, std::uint16_t channel);
bool IsDigitalInputAvailable(const CardConfiguration& cards, std::uint16_t input);
bool IsRelayAvailable(const CardConfiguration& cards, std::uint16_t relay);
bool AreAnalogOutputsAvailable(const CardConfiguration& cards);

// The calibration menu opens: refreshes the configuration and selects
// channel 0 and range 0.
void ResetCalibrationSelection();

}  // namespace vt::params
