#pragma once
// Interface implemented by CDeleteMemory.

#include "framework/rtreactive.hpp"
#include "firmware/core/InterfaceLinks.hpp"

class IDeleteMemory : public virtual RtReactive {
 public:
  virtual ~IDeleteMemory() { CleanUpRelations(); }

  // Its operations are declared with the implementing subsystem.

  VT_LINKS_IDeleteMemory
};
