#pragma once
// Interface implemented by CUserManagement.

#include "firmware/core/InterfaceLinks.hpp"

class IUserManagement {
 public:
  virtual ~IUserManagement() { CleanUpRelations(); }

  // Its operations are declared with the implementing subsystem.

  VT_LINKS_IUserManagement
};
