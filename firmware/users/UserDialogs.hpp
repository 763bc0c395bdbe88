/*
 * Declares the owner of both dialogs, which callers open, link and detach through the IUserDialogs
 * interface, while two getters give the concrete types.
 */
#pragma once
// The graphic manager's password dialogs: "cLogin" (with its user selection)
// and "cChangePassword", made, linked and opened together.

#include "firmware/users/IUserDialogs.hpp"

class CChangePassword;
class CLogin;

class UserDialogs final : public IUserDialogs {
public:
    UserDialogs(const TWindowLayout& screen, CBasicWindow* const* softKeyWindow, std::uint8_t ownerFlag);
    ~UserDialogs() override;
    // Copying is barred because the destructor deletes both dialogs, and a copy would delete them
    // a second time.
    UserDialogs(const UserDialogs&) = delete;
    UserDialogs& operator=(const UserDialogs&) = delete;

    void ShowLogin(const char16_t* userId, std::uint8_t mode) override;
    void ShowChangePassword(const char16_t* userId, std::uint8_t unused, std::uint8_t askOld,
                            std::uint8_t makeCurrent) override;
    IConfirmationLogin* ConfirmationLogin() override;
    void Link(RtReactive* graphic, CMessages* messages, IUserManagement* users) override;
    void Detach() override;
    GuiThing* LoginWindow() const override;
    GuiThing* ChangePasswordWindow() const override;

    CLogin* GetLogin() const { return cLogin; }
    CChangePassword* GetChangePassword() const { return cChangePassword; }

private:
    // Owned here; null when the dialog could not be made, and again once the destructor has
    // deleted it.
    CLogin* cLogin = nullptr;
    CChangePassword* cChangePassword = nullptr;
};

// The program's factory (see UserWindowsFactory).
IUserDialogs* MakeUserDialogs(const TWindowLayout& screen, CBasicWindow* const* softKeyWindow, std::uint8_t ownerFlag);
