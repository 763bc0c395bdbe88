#pragma once
// Interface implemented by CInstantValue.

#include "firmware/core/InterfaceLinks.hpp"
#include "framework/rtreactive.hpp"

class IInstantValue : public virtual RtReactive {
public:
    virtual ~IInstantValue() { CleanUpRelations(); }

    // Its operations are declared with the implementing subsystem.

    VT_LINKS_IInstantValue
};
