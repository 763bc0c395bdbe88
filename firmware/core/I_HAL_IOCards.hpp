#pragma once
// Interface implemented by C_HAL_IOCards.

#include "firmware/core/InterfaceLinks.hpp"

class I_HAL_IOCards {
 public:
  virtual ~I_HAL_IOCards() { CleanUpRelations(); }

  // Its operations are declared with the implementing subsystem.

  VT_LINKS_I_HAL_IOCards
};
