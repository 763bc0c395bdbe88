#pragma once
// Interface implemented by CSetup, CUMSetup.

#include "firmware/core/InterfaceLinks.hpp"

class ISetup {
public:
    virtual ~ISetup() { CleanUpRelations(); }

    // Its operations are declared with the implementing subsystem.

    VT_LINKS_ISetup
};
