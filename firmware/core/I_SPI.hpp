#pragma once
// Interface implemented by C_SPI.

#include "firmware/core/InterfaceLinks.hpp"

class I_SPI {
 public:
  virtual ~I_SPI() { CleanUpRelations(); }

  // Its operations are declared with the implementing subsystem.

  VT_LINKS_I_SPI
};
