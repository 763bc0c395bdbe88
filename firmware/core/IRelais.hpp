#pragma once
// Interface implemented by CRelais.

#include <cstdint>

#include "firmware/core/InterfaceLinks.hpp"

class IRelais {
 public:
  virtual ~IRelais() { CleanUpRelations(); }

  // The operations the measuring cycle and its channels use; the relays'
  // setup and test operations are declared with the relays.
  // Switches each relay from the requests of this cycle.
  virtual void UpdateRelays() = 0;
  // A user asks for relay 0 to 11 on or off in this cycle; other numbers are ignored.
  virtual void SwitchRelay(std::uint8_t relay, std::uint8_t on) = 0;
  // Drops every request of the last cycle.
  virtual void ClearRelays() = 0;

  VT_LINKS_IRelais
};
