#pragma once
// Interface implemented by CExtMediumCtrl.

#include "framework/rtreactive.hpp"
#include "firmware/core/InterfaceLinks.hpp"

class IExtMediumCtrl : public virtual RtReactive {
 public:
  virtual ~IExtMediumCtrl() { CleanUpRelations(); }

  // Its operations are declared with the implementing subsystem.

  VT_LINKS_IExtMediumCtrl
};
