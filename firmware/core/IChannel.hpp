#pragma once
// Interface implemented by CChannel and its derived channels.

#include "firmware/core/InterfaceLinks.hpp"

class IChannel {
 public:
  virtual ~IChannel() { CleanUpRelations(); }

  // Its operations are declared with the implementing subsystem.

  VT_LINKS_IChannel
};
