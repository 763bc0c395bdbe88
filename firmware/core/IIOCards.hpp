#pragma once
// Interface implemented by CMeasurement.

#include "firmware/core/InterfaceLinks.hpp"

class IIOCards {
 public:
  virtual ~IIOCards() { CleanUpRelations(); }

  // Its operations are declared with the implementing subsystem.

  VT_LINKS_IIOCards
};
