#pragma once
// Interface implemented by C_HAL_Keyboard.

#include "firmware/core/InterfaceLinks.hpp"

class I_HAL_Keyboard {
 public:
  virtual ~I_HAL_Keyboard() { CleanUpRelations(); }

  // Its operations are declared with the implementing subsystem.

  VT_LINKS_I_HAL_Keyboard
};
