#pragma once
// Interface implemented by CExtMediumCtrl.

#include "firmware/core/InterfaceLinks.hpp"
#include "framework/rtreactive.hpp"

class IExtMediumCtrl : public virtual RtReactive {
public:
    virtual ~IExtMediumCtrl() { CleanUpRelations(); }

    // Its operations are declared with the implementing subsystem.

    VT_LINKS_IExtMediumCtrl
};
