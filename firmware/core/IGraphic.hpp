#pragma once
// Interface implemented by CGraphic.

#include <cstdint>

#include "firmware/core/InterfaceLinks.hpp"

class IGraphic {
public:
    virtual ~IGraphic() { CleanUpRelations(); }

    virtual std::uint8_t GetHardwareCode() = 0;

    // Further operations are declared with the implementing subsystem.

    VT_LINKS_IGraphic
};
