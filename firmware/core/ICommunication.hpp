#pragma once
// Interface implemented by CCommunication.

#include <cstdint>

#include "firmware/core/InterfaceLinks.hpp"
#include "framework/rtreactive.hpp"

class CCmdInterpreter;

class ICommunication : public virtual RtReactive {
public:
    virtual ~ICommunication() { CleanUpRelations(); }

    virtual std::uint8_t GetEthernetCode() = 0;
    // Command interpreter i of the links (0 Ethernet, 1 serial, 2 USB), or
    // null; none until the links object that owns them overrides this.
    virtual CCmdInterpreter* GetCCmdInterpreter(std::uint8_t index) {
        (void)index;
        return nullptr;
    }

    // The addresses the Ethernet link uses now; false, leaving the arrays
    // alone, when it has none (no link object answers yet).
    virtual bool GetIPConfig(std::uint8_t ip[4], std::uint8_t mask[4], std::uint8_t gateway[4]) {
        (void)ip;
        (void)mask;
        (void)gateway;
        return false;
    }

    // Further operations are declared with the implementing subsystem.

    VT_LINKS_ICommunication
};
