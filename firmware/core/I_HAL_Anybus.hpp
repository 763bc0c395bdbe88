#pragma once
// Interface implemented by C_HAL_Anybus.

#include "firmware/core/InterfaceLinks.hpp"

class I_HAL_Anybus {
 public:
  virtual ~I_HAL_Anybus() { CleanUpRelations(); }

  // Its operations are declared with the implementing subsystem.

  VT_LINKS_I_HAL_Anybus
};
