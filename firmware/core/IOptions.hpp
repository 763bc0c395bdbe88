#pragma once
// Interface implemented by COptions.

#include "firmware/core/IBasicOptions.hpp"
#include "firmware/core/InterfaceLinks.hpp"

class IOptions : public IBasicOptions {
 public:
  virtual ~IOptions() { CleanUpRelations(); }

  // Its operations are declared with the implementing subsystem.

  VT_LINKS_IOptions
};
