#pragma once
// Interface implemented by CCmdInterpreter.

#include "firmware/core/InterfaceLinks.hpp"

class ICmdInterpreter {
public:
    virtual ~ICmdInterpreter() { CleanUpRelations(); }

    // Its operations are declared with the implementing subsystem.

    VT_LINKS_ICmdInterpreter
};
