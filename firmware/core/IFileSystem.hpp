#pragma once
// Interface implemented by CFileSystem.

#include "framework/rtreactive.hpp"
#include <cstdint>

#include "firmware/core/InterfaceLinks.hpp"

class IFileSystem : public virtual RtReactive {
 public:
  virtual ~IFileSystem() { CleanUpRelations(); }

  // Used space of the mounted medium in percent, -1 when it is not mounted.
  virtual std::int32_t GetUsedPercent() = 0;

  // Further operations are declared with the implementing subsystem.

  VT_LINKS_IFileSystem
};
