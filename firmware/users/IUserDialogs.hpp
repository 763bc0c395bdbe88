#pragma once
// What the graphic manager needs of the password dialogs ("cLogin" with its
// user selection and "cChangePassword"), which stand on the text editor above
// the screens; the program installs the functions that make them and the
// user-management menu (UserWindowsFactory) in the graphic manager.

#include <cstdint>

#include "firmware/users/IUserMenu.hpp"

class CMessages;
class GuiThing;
class IConfirmationLogin;
class IUserManagement;

class IUserDialogs {
public:
    virtual ~IUserDialogs() = default;
    // mode 0 login, 1 logout.
    virtual void ShowLogin(const char16_t* userId, std::uint8_t mode) = 0;
    virtual void ShowChangePassword(const char16_t* userId, std::uint8_t unused, std::uint8_t askOld,
                                    std::uint8_t makeCurrent) = 0;
    // The dialog the message list opens for a confirmation.
    virtual IConfirmationLogin* ConfirmationLogin() = 0;
    // graphic: receives evReturnToLastVisualisation and evChangePassword.
    virtual void Link(RtReactive* graphic, CMessages* messages, IUserManagement* users) = 0;
    // Takes the dialogs' windows out of the toolkit's tree.
    virtual void Detach() = 0;
    // The dialogs' windows, which the manager raises when it returns to them.
    virtual GuiThing* LoginWindow() const { return nullptr; }
    virtual GuiThing* ChangePasswordWindow() const { return nullptr; }
};

struct UserWindowsFactory {
    UserMenuFactory menu = nullptr;
    IUserDialogs* (*dialogs)(const TWindowLayout& screen, CBasicWindow* const* softKeyWindow,
                             std::uint8_t ownerFlag) = nullptr;
};
