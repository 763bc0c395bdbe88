#pragma once
// Interface implemented by C_HAL_SRAM_Mgr.

#include "firmware/core/InterfaceLinks.hpp"

class I_HAL_SRAM_Mgr {
 public:
  virtual ~I_HAL_SRAM_Mgr() { CleanUpRelations(); }

  // Its operations are declared with the implementing subsystem.

  VT_LINKS_I_HAL_SRAM_Mgr
};
