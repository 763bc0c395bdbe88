/*
 * Builds two dialogs at a fixed size, starts their behaviour and forwards show requests to them.
 * Either pointer may be null after construction, so the methods that use a dialog check it first.
 * Link hands both the graphic manager and the user management. Detach takes them and the windows
 * they bring along off their parents, which the destructor does before deleting.
 */
#include "firmware/users/UserDialogs.hpp"

#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/menus/CEditMsgDlg.hpp"
#include "firmware/screens/CMessages.hpp"
#include "firmware/screens/TWindowLayout.hpp"
#include "firmware/users/CChangePassword.hpp"
#include "firmware/users/CLogin.hpp"
#include "firmware/users/CSelectUser.hpp"
#include "gui-toolkit/GuiLock.hpp"

namespace {
constexpr int16_t kWidth = 600, kHeight = 400;

// Does nothing for a null window or one without a parent, so callers need not know whether it is
// on the screen.
void TakeOff(GuiThing* window) {
    if (window != nullptr && window->Parent() != nullptr) window->Parent()->Remove(window, false);
}
}  // namespace

UserDialogs::UserDialogs(const TWindowLayout& screen, CBasicWindow* const* softKeyWindow, std::uint8_t flag) {
    cLogin = TaggedNewObject<CLogin>("cLogin", flag, int16_t{0}, int16_t{0}, kWidth, kHeight, screen.format,
                                     softKeyWindow, flag, static_cast<RtThread*>(nullptr), true);
    cChangePassword =
        TaggedNewObject<CChangePassword>("cChangePassword", flag, int16_t{0}, int16_t{0}, kWidth, kHeight,
                                         screen.format, softKeyWindow, flag, static_cast<RtThread*>(nullptr));
    if (cLogin) cLogin->StartBehaviour();
    if (cChangePassword) cChangePassword->StartBehaviour();
}

UserDialogs::~UserDialogs() {
    // Detach takes this lock again, so it must allow nesting; holding it here keeps one lock over
    // both the taking off and the deleting.
    GuiLockGuard lock;
    Detach();
    delete cChangePassword;
    cChangePassword = nullptr;
    delete cLogin;
    cLogin = nullptr;
}

void UserDialogs::ShowLogin(const char16_t* userId, std::uint8_t mode) {
    if (cLogin) cLogin->OpenDialog(userId, mode);
}

void UserDialogs::ShowChangePassword(const char16_t* userId, std::uint8_t unused, std::uint8_t askOld,
                                     std::uint8_t makeCurrent) {
    if (cChangePassword) cChangePassword->OpenChange(userId, unused, askOld, makeCurrent);
}

IConfirmationLogin* UserDialogs::ConfirmationLogin() { return cLogin; }

GuiThing* UserDialogs::LoginWindow() const { return cLogin; }

GuiThing* UserDialogs::ChangePasswordWindow() const { return cChangePassword; }

void UserDialogs::Link(RtReactive* graphic, CMessages* messages, IUserManagement* users) {
    GuiLockGuard lock;
    // The cast gives both list entries one type, which the braced list needs; the change dialog is
    // handled through its CLogin base.
    for (CLogin* dialog : {cLogin, static_cast<CLogin*>(cChangePassword)}) {
        if (!dialog) continue;
        dialog->SetGraphicSysMgr(graphic);
        dialog->SetUserManagement(users);
    }
    // Only the login dialog goes to the messages, and null messages skip this step alone.
    if (messages && cLogin) messages->LinkLogin(cLogin);
}

void UserDialogs::Detach() {
    GuiLockGuard lock;
    TakeOff(cLogin);
    TakeOff(cChangePassword);
    if (cLogin) {
        TakeOff(cLogin->MessageBox());
        TakeOff(cLogin->GetSelectUser());
    }
    if (cChangePassword) TakeOff(cChangePassword->MessageBox());
}

IUserDialogs* MakeUserDialogs(const TWindowLayout& screen, CBasicWindow* const* softKeyWindow, std::uint8_t flag) {
    return new UserDialogs(screen, softKeyWindow, flag);
}
