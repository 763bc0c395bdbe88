#pragma once
// Interface implemented by CMeasurement.

#include "framework/rtreactive.hpp"
#include "firmware/core/InterfaceLinks.hpp"

class IMeasurement : public virtual RtReactive {
 public:
  virtual ~IMeasurement() { CleanUpRelations(); }

  // Its operations are declared with the implementing subsystem.

  VT_LINKS_IMeasurement
};
