#pragma once
// Interface implemented by C_HAL_Webserver.

#include "firmware/core/InterfaceLinks.hpp"

class I_HAL_Webserver {
 public:
  virtual ~I_HAL_Webserver() { CleanUpRelations(); }

  // Its operations are declared with the implementing subsystem.

  VT_LINKS_I_HAL_Webserver
};
