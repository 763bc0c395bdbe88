#pragma once
// Interface implemented by CSetup, CUMSetup.

#include <cstdint>

#include "firmware/core/InterfaceLinks.hpp"

class ISetup {
public:
    virtual ~ISetup() { CleanUpRelations(); }

    // 2 while the setup's menu is open, else 0.
    virtual std::uint16_t GetMenuState() = 0;
    // Loads the working copy that the menu and the service commands edit.
    virtual void BeginEdit() = 0;
    // "D" while the working copy is in use by the menu, else loads it
    // (BeginEdit) and answers "0".
    virtual const char* BeginRemoteEdit(std::uint16_t interfaceNumber, bool flag) = 0;
    virtual void ResetPendingChange() = 0;
    // Takes the working copy over; answers "0".
    virtual const char* ApplySetup() = 0;

    // The parameter texts are declared with the parameter value library.

    VT_LINKS_ISetup
};
