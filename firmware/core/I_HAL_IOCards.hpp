#pragma once
// Hardware interface of the recorder's plug-in cards (analog inputs, the
// digital card with relays and analog outputs, the power supply), called by
// the measurement from its thread. Implemented by C_HAL_IOCards. Operations
// that only the real cards perform keep their place in the order as OpNN.

#include <cstdint>

#include "firmware/core/InterfaceLinks.hpp"

// The 44-byte configuration an analog channel hands over: its second and
// third words are the range start and end.
struct TAnalogInputConfig {
  std::uint32_t words[11];
};
static_assert(sizeof(TAnalogInputConfig) == 44);

// What a card slot holds (148 bytes, exchanged by pointer).
struct TCardInfo {
  std::uint32_t type;  // 0 none, 1 analog, 2 digital, 3 power supply, 4 not yet read
  std::uint8_t rest[144];
};
static_assert(sizeof(TCardInfo) == 148);

class I_HAL_IOCards {
 public:
  virtual ~I_HAL_IOCards() { CleanUpRelations(); }

  virtual std::uint8_t GetAnalogInput(std::uint16_t input, float* value) = 0;                        // 1
  virtual void SetAnalogInputConfig(std::uint16_t input, const TAnalogInputConfig* config) = 0;     // 2
  virtual void Op03() = 0;
  virtual void Op04() = 0;
  virtual bool Op05() = 0;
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
  virtual bool Op25(std::uint8_t value) = 0;
  virtual std::uint32_t Op26() = 0;
  virtual std::uint32_t SetAnalogOutput(std::uint32_t card, std::uint16_t output, float milliAmperes) = 0;  // 27
  virtual std::uint32_t Op28() = 0;
  virtual std::uint32_t Op29() = 0;
  virtual std::uint32_t Op30() = 0;
  virtual std::uint32_t SetDisplayBrightness(std::uint8_t percent) = 0;                              // 31
  virtual std::uint32_t Op32() = 0;
  virtual std::uint32_t Op33() = 0;
  virtual std::uint32_t Op34() = 0;
  virtual std::uint32_t Op35() = 0;
  virtual std::uint32_t GetDigitalInput(std::uint16_t input, std::uint16_t* count, std::uint8_t* state) = 0;  // 36
  virtual void Op37() = 0;
  virtual void Op38() = 0;
  virtual void Op39() = 0;
  virtual std::uint32_t SetRelay(std::uint16_t relay, std::uint8_t state) = 0;                       // 40
  virtual std::uint32_t GetCardType(std::uint32_t slot) = 0;                                         // 41
  virtual std::uint32_t Op42() = 0;
  virtual std::uint32_t Op43() = 0;
  virtual const TCardInfo* ReadCardInfo(std::uint32_t slot) = 0;                                     // 44
  virtual bool Op45() = 0;
  virtual std::uint32_t Op46() = 0;
  virtual std::uint32_t ReadAllCardTypes() = 0;                                                      // 47
  virtual void Op48() = 0;
  virtual void Op49() = 0;
  virtual void StartUpdate() = 0;                                                                    // 50
  virtual void StopUpdate() = 0;                                                                     // 51
  virtual void CycleStart() = 0;                                                                     // 52, no effect
  virtual void UpdateRelayLamps() = 0;                                                               // 53
  virtual void Delay(std::uint32_t milliseconds) = 0;                                                // 54

  // The display-on flag: 1 after a non-zero brightness.
  std::uint8_t displayOn = 0;

  VT_LINKS_I_HAL_IOCards
};
