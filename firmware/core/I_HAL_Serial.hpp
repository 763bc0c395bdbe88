#pragma once
// Interface implemented by C_HAL_Serial.

#include "firmware/core/InterfaceLinks.hpp"

class I_HAL_Serial {
 public:
  virtual ~I_HAL_Serial() { CleanUpRelations(); }

  // Its operations are declared with the implementing subsystem.

  VT_LINKS_I_HAL_Serial
};
