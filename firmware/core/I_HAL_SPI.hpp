#pragma once
// Interface implemented by C_HAL_SPI.

#include "firmware/core/InterfaceLinks.hpp"

class I_HAL_SPI {
 public:
  virtual ~I_HAL_SPI() { CleanUpRelations(); }

  // Its operations are declared with the implementing subsystem.

  VT_LINKS_I_HAL_SPI
};
