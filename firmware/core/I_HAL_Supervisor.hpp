#pragma once
// Interface implemented by C_HAL_Supervisor.

#include "firmware/core/InterfaceLinks.hpp"

class I_HAL_Supervisor {
 public:
  virtual ~I_HAL_Supervisor() { CleanUpRelations(); }

  // Its operations are declared with the implementing subsystem.

  VT_LINKS_I_HAL_Supervisor
};
