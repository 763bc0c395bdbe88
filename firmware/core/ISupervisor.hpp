#pragma once
// Interface implemented by CSupervisor.

#include "framework/rtreactive.hpp"
#include "firmware/core/InterfaceLinks.hpp"

class ISupervisor : public virtual RtReactive {
 public:
  virtual ~ISupervisor() { CleanUpRelations(); }

  // Its operations are declared with the implementing subsystem.

  VT_LINKS_ISupervisor
};
