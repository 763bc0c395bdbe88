#pragma once
// Interface implemented by CConfigData.

#include "firmware/core/InterfaceLinks.hpp"

class IConfigData {
 public:
  virtual ~IConfigData() { CleanUpRelations(); }

  // Its operations are declared with the implementing subsystem.

  VT_LINKS_IConfigData
};
