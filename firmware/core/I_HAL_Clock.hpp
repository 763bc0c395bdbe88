#pragma once
// Interface implemented by C_HAL_Clock.

#include "firmware/core/InterfaceLinks.hpp"

class I_HAL_Clock {
 public:
  virtual ~I_HAL_Clock() { CleanUpRelations(); }

  // Its operations are declared with the implementing subsystem.

  VT_LINKS_I_HAL_Clock
};
