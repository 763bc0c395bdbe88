#pragma once
// Interface implemented by CRelais.

#include "firmware/core/InterfaceLinks.hpp"

class IRelais {
 public:
  virtual ~IRelais() { CleanUpRelations(); }

  // Its operations are declared with the implementing subsystem.

  VT_LINKS_IRelais
};
