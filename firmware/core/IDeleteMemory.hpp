#pragma once
// Interface implemented by CDeleteMemory.

#include "firmware/core/InterfaceLinks.hpp"
#include "framework/rtreactive.hpp"

class IDeleteMemory : public virtual RtReactive {
public:
    virtual ~IDeleteMemory() { CleanUpRelations(); }

    // Its operations are declared with the implementing subsystem.

    VT_LINKS_IDeleteMemory
};
