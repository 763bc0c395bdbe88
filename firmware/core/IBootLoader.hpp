#pragma once
// Interface implemented by CBootLoader.

#include "firmware/core/InterfaceLinks.hpp"

class IBootLoader {
 public:
  virtual ~IBootLoader() { CleanUpRelations(); }

  // Its operations are declared with the implementing subsystem.

  VT_LINKS_IBootLoader
};
