#pragma once
// Interface implemented by CCommunication.

#include "framework/rtreactive.hpp"
#include <cstdint>

#include "firmware/core/InterfaceLinks.hpp"

class ICommunication : public virtual RtReactive {
 public:
  virtual ~ICommunication() { CleanUpRelations(); }

  virtual std::uint8_t GetEthernetCode() = 0;

  // Further operations are declared with the implementing subsystem.

  VT_LINKS_ICommunication
};
