#pragma once
// Interface implemented by CGraphicSysMgr.

#include <cstdint>

#include "firmware/core/ISysMgr.hpp"
#include "firmware/core/InterfaceLinks.hpp"
#include "framework/rtreactive.hpp"

class GuiThing;

class IGraphicSysMgr : public virtual RtReactive, public ISysMgr {
public:
    IGraphicSysMgr() : ISysMgr(10, 1000, nullptr) {}
    virtual ~IGraphicSysMgr() { CleanUpRelations(); }

    // Kind 1 clears the event list kept for deleted data and answers 1; kinds
    // 0 and 10 answer 1; any other kind 0.
    virtual std::uint8_t ClearDisplayedData(std::uint16_t kind) = 0;
    // The test mode screen's reactive object, or null when there is none (the
    // graphic manager that creates one overrides this).
    virtual RtReactive* GetTestMode() { return nullptr; }
    // The curves screen (a toolkit window), or null while there is none.
    // Callers hold the GUI lock while they use it.
    virtual GuiThing* GetDispCurves() { return nullptr; }
    // Writes the screen to the snapshot file; false when nothing was written.
    virtual bool SaveSnapshot(std::uint16_t /*kind*/) { return false; }

    // The logged-in user in the screens' header (ID 8 and name 20 units);
    // showing one also restarts the count of inactivity. The caller holds no
    // setup or subsystem lock (the screens take the GUI lock).
    virtual void ShowLoggedInUser(const char16_t* id, const char16_t* name) = 0;
    virtual void ClearLoggedInUser() = 0;

    // While held, the manager does not give the input focus back to the
    // message list (a login dialog for a confirmation lies over it).
    virtual void SetFocusHeld(bool) {}

    // What the menus ask: the signal groups, the process picture and the
    // keyboard lock. Any thread, no lock (single values); the defaults answer
    // as a manager without groups.
    static constexpr std::uint16_t kGroupNameCapacity = 21;  // 20 units and the terminator
    virtual std::uint16_t GetActiveGroupCount() const { return 0; }
    virtual std::uint16_t GetCurrentGroup() const { return 0; }
    virtual bool IsGroupActive(std::uint16_t /*group*/) const { return false; }
    // The name of group 0-9 into `buffer` (kGroupNameCapacity units, always
    // terminated); empty for another group.
    virtual void GetGroupName(std::uint16_t /*group*/, char16_t* buffer) const {
        if (buffer != nullptr) buffer[0] = 0;
    }
    virtual bool IsProcessPictureAvailable() const { return false; }
    virtual bool IsKeyboardLocked() const { return false; }
    // Makes a group current (10 or more: the first active one) and redraws.
    virtual void SelectGroup(std::uint16_t /*group*/, std::uint8_t /*flag*/) {}
    // Medium 1 (SD card) or 2 (USB stick) is present; a printer is connected.
    virtual bool IsMediumPresent(std::uint32_t /*medium*/) const { return false; }
    virtual bool IsPrinterAvailable() const { return false; }

    // What the pop-up main menus ask of the manager (the framework main
    // thread, GUI lock held): the refresh period of the screen under the
    // pop-up (3000 ms while it is open, 1000 ms after), the main-menu-open
    // flag, and the snapshot that the "Screenshot" line requested, taken
    // once the pop-up has left the screen. A manager without them does
    // nothing.
    virtual void SetScreenUpdateInterval(std::uint32_t /*milliseconds*/) {}
    virtual void SetMainMenuOpen(bool /*open*/) {}
    virtual void SnapshotIfEnabled() {}

    // Further operations are declared with the implementing subsystem.

    VT_LINKS_IGraphicSysMgr
};
