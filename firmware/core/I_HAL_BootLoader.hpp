#pragma once
// Interface implemented by C_HAL_BootLoader.

#include "firmware/core/InterfaceLinks.hpp"

class I_HAL_BootLoader {
 public:
  virtual ~I_HAL_BootLoader() { CleanUpRelations(); }

  // Its operations are declared with the implementing subsystem.

  VT_LINKS_I_HAL_BootLoader
};
