#pragma once
// Interface implemented by C_HAL_USB.

#include "firmware/core/InterfaceLinks.hpp"

class I_HAL_USB {
 public:
  virtual ~I_HAL_USB() { CleanUpRelations(); }

  // Its operations are declared with the implementing subsystem.

  VT_LINKS_I_HAL_USB
};
