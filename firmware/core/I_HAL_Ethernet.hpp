#pragma once
// Interface implemented by C_HAL_Ethernet.

#include "firmware/core/InterfaceLinks.hpp"

class I_HAL_Ethernet {
 public:
  virtual ~I_HAL_Ethernet() { CleanUpRelations(); }

  // Its operations are declared with the implementing subsystem.

  VT_LINKS_I_HAL_Ethernet
};
