#pragma once
// Interface implemented by CSetup, CUMSetup.

#include <cstdint>
#include <string>

#include "firmware/core/InterfaceLinks.hpp"

class ISetup {
public:
    virtual ~ISetup() { CleanUpRelations(); }

    // 0 free, 1 user management protects the setup, 2 the setup's menu is
    // open (or the measurement blocks editing), 3 both. The service command
    // "V" reports it as "0", "2", "R", "S".
    virtual std::uint16_t GetMenuState() = 0;
    // Loads the working copy that the menu and the service commands edit.
    virtual void BeginEdit() = 0;
    // "D" while the working copy is in use by the menu, else loads it
    // (BeginEdit) and answers "0".
    virtual const char* BeginRemoteEdit(std::uint16_t interfaceNumber, bool flag) = 0;
    virtual void ResetPendingChange() = 0;
    // True while the device's menu edits the working copy, unless it edits
    // it for PC software's remote edit: writes from PC software wait.
    virtual bool IsEditedOnDevice() { return false; }
    // Takes the working copy over; answers "0".
    virtual const char* ApplySetup() = 0;

    // Parameters by name for PC software. The instance is a decimal text;
    // the value travels in the interface form of the parameter value library.
    // Status characters: '0' done; '3' unknown name or instance out of range;
    // '8' not accepted; 'D' the setup is busy; a write also answers the value
    // parser's own characters. A setup without parameters by name answers '3'.
    virtual char GetParameterText(const char* /*name*/, const char* /*instance*/, std::string& text) {
        text.clear();
        return '3';
    }
    virtual char SetParameterText(const char* /*name*/, const char* /*instance*/, const char* /*value*/) { return '3'; }

    VT_LINKS_ISetup
};
