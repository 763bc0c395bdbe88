#pragma once
// Interface implemented by CBootLoader.

#include "firmware/core/InterfaceLinks.hpp"

class IBootLoader {
public:
    virtual ~IBootLoader() { CleanUpRelations(); }

    // Reads the boot configuration, sets the boot mode to 1 and writes it back.
    virtual void ResetBootMode() = 0;

    VT_LINKS_IBootLoader
};
