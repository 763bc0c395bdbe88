#pragma once
// Interface implemented by CSRAMMgr.

#include "firmware/core/InterfaceLinks.hpp"

class ISRAMMgr {
 public:
  virtual ~ISRAMMgr() { CleanUpRelations(); }

  // Its operations are declared with the implementing subsystem.

  VT_LINKS_ISRAMMgr
};
