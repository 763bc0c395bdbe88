#pragma once
// Interface implemented by CMessages.

#include "firmware/core/InterfaceLinks.hpp"
#include "framework/rtreactive.hpp"

class IMessages : public virtual RtReactive {
public:
    virtual ~IMessages() { CleanUpRelations(); }

    // Its operations are declared with the implementing subsystem.

    VT_LINKS_IMessages
};
