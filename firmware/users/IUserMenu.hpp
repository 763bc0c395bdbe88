#pragma once
// What the user-management setup needs of the menu window that shows its
// staging table. The menu stands on the menu engine and the device screens,
// which stand above user management; the program installs the function that
// makes it (UserMenuFactory), so this library never links the engine.

#include <cstdint>

class CBasicWindow;
class CMenuFkts;
class CUMSetup;
class IMeasurement;
class RtReactive;
struct TWindowLayout;

class IUserMenu {
public:
    virtual ~IUserMenu() = default;

    virtual CBasicWindow* MenuWindow() = 0;
    virtual CMenuFkts* Library() = 0;
    // The graphic manager becomes the owner of the window; the measurement
    // link is the one it holds.
    virtual void Attach(RtReactive* owner, IMeasurement* measurement) = 0;
    // Sets the access level, starts the menu at its top page and puts its
    // window on the screen with the focus.
    virtual void Open(std::int32_t accessLevel) = 0;
    virtual void Show() = 0;
    virtual void Hide(bool flag) = 0;
    // Takes the window off the screen and closes the menu without taking
    // the changes (on the menu's own thread, as a reset of the menu).
    virtual void Close() = 0;
};

// Makes the menu over the user-management module for the setup: screen is the
// device screens' layout, softKeyWindow the variable holding the window whose
// soft keys show the menu's. Null when it cannot be made.
using UserMenuFactory = IUserMenu* (*)(CUMSetup& setup, const TWindowLayout& screen, CBasicWindow* const* softKeyWindow,
                                       std::uint8_t threadFlag);
