#pragma once
// Interface implemented by CKeyboard.

#include "firmware/core/InterfaceLinks.hpp"

class IKeyboard {
 public:
  virtual ~IKeyboard() { CleanUpRelations(); }

  // Its operations are declared with the implementing subsystem.

  VT_LINKS_IKeyboard
};
