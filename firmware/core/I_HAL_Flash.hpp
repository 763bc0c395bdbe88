#pragma once
// Interface implemented by CFlash.

#include "firmware/core/InterfaceLinks.hpp"

class I_HAL_Flash {
 public:
  virtual ~I_HAL_Flash() { CleanUpRelations(); }

  // Its operations are declared with the implementing subsystem.

  VT_LINKS_I_HAL_Flash
};
