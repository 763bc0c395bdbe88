#pragma once
// Interface implemented by CDisplayDriver, CDisplayDrv.

#include "firmware/core/InterfaceLinks.hpp"

class IDisplay_Fkts {
public:
    virtual ~IDisplay_Fkts() { CleanUpRelations(); }

    // Its operations are declared with the implementing subsystem.

    VT_LINKS_IDisplay_Fkts
};
