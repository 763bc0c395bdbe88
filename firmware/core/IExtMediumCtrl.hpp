#pragma once
// Interface implemented by CExtMediumCtrl.

#include <cstdint>

#include "firmware/core/InterfaceLinks.hpp"
#include "framework/rtreactive.hpp"

class IExtMediumCtrl : public virtual RtReactive {
public:
    virtual ~IExtMediumCtrl() { CleanUpRelations(); }

    // Starts a job on an external medium (kind 0..8, medium 1 SD card, 2
    // USB stick; from and to only for a time range). A controller that
    // cannot run jobs ignores it.
    virtual void StartJob(std::uint32_t /*kind*/, std::uint32_t /*medium*/, std::uint64_t /*from*/,
                          std::uint64_t /*to*/) {}

    VT_LINKS_IExtMediumCtrl
};
