#pragma once
// Interface implemented by COptions (through IOptions).

#include "firmware/core/InterfaceLinks.hpp"

class IBasicOptions {
public:
    virtual ~IBasicOptions() { CleanUpRelations(); }

    // Its operations are declared with the implementing subsystem.

    VT_LINKS_IBasicOptions
};
