#pragma once
// Interface implemented by CUserManagement.

#include <cstdint>

#include "firmware/core/InterfaceLinks.hpp"

// The login settings of the setup that the user management takes.
struct TUserSettings {
  std::uint8_t active;        // user management active (SC_GUARD "FDA 21 CFR Part 11")
  std::uint8_t externalMode;  // external administration (SC_ADMIN "External")
  std::uint32_t address;      // SC_IP, first octet in the lowest byte
  std::uint16_t port;         // SC_PORT
};

class IUserManagement {
 public:
  virtual ~IUserManagement() { CleanUpRelations(); }

  // Its operations are declared with the implementing subsystem.

  VT_LINKS_IUserManagement
};
