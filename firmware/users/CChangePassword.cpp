/*
 * Walks one field through old password, new password and confirmation, then has user management
 * change the password. Accept checks the entry where the step calls for it and RunStep moves on,
 * each step first saving what the field still holds from the step before. A refusal stays in
 * changeResult while ShowResult puts up the message box; once the box is answered, the chart
 * inherited from CLogin calls AfterMessage, which closes the dialog or goes back to an earlier
 * step.
 */
#include "firmware/users/CChangePassword.hpp"

#include <algorithm>
#include <iterator>
#include <string>

#include "firmware/core/Events.hpp"
#include "firmware/menus/CEdit.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/screens/CMessageDlg.hpp"
#include "gui-toolkit/GuiLock.hpp"

namespace {
constexpr std::uint16_t kNoLimit = 65535;
constexpr std::size_t kMessageUnits = 300;

// Zeroing the whole array first leaves a terminator and nothing of a longer earlier entry; text
// beyond N - 1 units is cut, so an 11-unit buffer keeps 10.
template <std::size_t N>
void Put(char16_t (&out)[N], const std::u16string& text) {
    std::fill(std::begin(out), std::end(out), u'\0');
    std::copy_n(text.begin(), std::min(text.size(), N - 1), out);
}

template <std::size_t N>
void Clear(char16_t (&out)[N]) {
    std::fill(std::begin(out), std::end(out), u'\0');
}
}  // namespace

CChangePassword::CChangePassword(int16_t x, int16_t y, int16_t width, int16_t height, const ModuleFormat* fmt,
                                 CBasicWindow* const* softKeyWindow, std::uint8_t ownerFlag, RtThread* thread)
    : CLogin(x, y, width, height, fmt, softKeyWindow, ownerFlag, thread, false) {}

CChangePassword::~CChangePassword() {
    Clear(newPassword);
    Clear(oldPassword);
    Clear(confirmation);
}

void CChangePassword::OpenChange(const char16_t* id, std::uint8_t, std::uint8_t askOld, std::uint8_t current) {
    GuiLockGuard lock;
    SendSelf(new evStartUpdate());
    // Login mode makes CloseDialog return to the last visualisation and keeps evEscape away from
    // the message list.
    mode = kLogin;
    changeResult = TChangePasswordResult::Changed;
    attempts = 0;
    makeCurrent = current;
    ClearField();
    std::fill(std::begin(userId), std::end(userId), u'\0');
    for (int i = 0; id && i < kUserIdUnits - 1 && id[i]; ++i) userId[i] = id[i];
    std::uint32_t first = kOldStep;
    // A known old password is put into the field, because kNewStep takes the old password from
    // there; without user management or a stored password the user has to type it.
    if (itsIUserManagement && askOld == 0) {
        const std::u16string stored = itsIUserManagement->GetPassword(userId);
        if (!stored.empty()) {
            if (cEdit) cEdit->SetText(stored.c_str());
            first = kNewStep;
        }
    }
    SetPage(0, false, false);
    RunStep(first);
    SetTitleText(kTitle);
    UpdatePageKeys();
    FocusDefault();
}

// Every later step must read EnteredText() before ClearField(), or the entry of the step before is
// lost.
void CChangePassword::RunStep(std::uint32_t next) {
    step = next;
    switch (step) {
        case kOldStep:
            SetLabelText(kOldLabel);
            Clear(oldPassword);
            ClearField();
            break;
        case kNewStep:
            SetLabelText(kNewLabel);
            Put(oldPassword, EnteredText());
            Clear(newPassword);
            ClearField();
            break;
        case kConfirmStep:
            SetLabelText(kConfirmLabel);
            Put(newPassword, EnteredText());
            Clear(confirmation);
            ClearField();
            break;
        default: {
            Put(confirmation, EnteredText());
            IUserManagement* users = itsIUserManagement;
            if (!users) return;
            changeResult =
                users->ChangePassword(userId, oldPassword, newPassword, confirmation, makeCurrent, &attempts);
            if (changeResult != TChangePasswordResult::Changed) return ShowResult(changeResult);
            CloseDialog();
            PostDisplayText(kChangedText);
            break;
        }
    }
}

// Drops the entries from step at onwards: kNewStep keeps the old password and clears the other
// two, kOldStep clears all three.
void CChangePassword::RestartAt(std::uint32_t at) {
    step = at;
    if (at <= kOldStep) Clear(oldPassword);
    if (at <= kNewStep) Clear(newPassword);
    Clear(confirmation);
    SetLabelText(at == kOldStep ? kOldLabel : at == kNewStep ? kNewLabel : kConfirmLabel);
    ClearField();
    if (IsVisible()) {
        Invalidate(Full);
        Draw();
    }
}

void CChangePassword::Accept() {
    GuiLockGuard lock;
    IUserManagement* users = itsIUserManagement;
    if (!users) return;
    TChangePasswordResult checked = TChangePasswordResult::Changed;
    // An old password is not checked here; a wrong one comes to light only when ChangePassword
    // runs after the confirmation.
    if (step == kNewStep || step == kConfirmStep) {
        const std::u16string entered = EnteredText();
        checked = users->CheckNewPassword(userId, entered.c_str());
    }
    if (checked != TChangePasswordResult::Changed) {
        // Must be set before the box opens, since AfterMessage picks its reaction by it.
        changeResult = checked;
        return ShowResult(checked);
    }
    RunStep(step + 1);
}

void CChangePassword::ShowResult(TChangePasswordResult shown) {
    using R = TChangePasswordResult;
    std::uint16_t textId = 0;
    switch (shown) {
        case R::UnknownUser:
            textId = 272;
            break;
        case R::WrongOldPassword:
            // An attempts value of 1 gives text 275 and 65535 gives 276, both shown as they are; 3
            // gives 274, into which the 3 is formatted below.
            textId = attempts == 1 ? 275 : attempts == kNoLimit ? 276 : 274;
            break;
        case R::ConfirmationDiffers:
            textId = 285;
            break;
        case R::TooShort:
            textId = 254;
            break;
        case R::TooLong:
            textId = 255;
            break;
        case R::BlankAtEdge:
            textId = 256;
            break;
        case R::NoSpecial:
            textId = 259;
            break;
        case R::NoDigit:
            textId = 258;
            break;
        case R::NoCases:
            textId = 257;
            break;
        case R::UsedBefore:
            textId = 283;
            break;
        case R::WrongOldNowLocked:
            textId = 277;
            break;
        case R::Locked:
        case R::LockedAdmin:
            textId = 279;
            break;
        case R::WrongOldNowLockedAdmin:
            textId = 278;
            break;
        default:
            return ShowMessage(u"Unknown error!", CMessageDlg::kError, CMessageDlg::kOk);
    }
    if (textId == 274) {
        char16_t message[kMessageUnits] = {};
        vt::params::FormatBounded(vt::params::GuiText(DeviceLanguage(), textId), attempts, message, kMessageUnits);
        return ShowMessage(message, CMessageDlg::kError, CMessageDlg::kOk);
    }
    ShowText(textId);
}

// The button makes no difference here; only changeResult counts.
void CChangePassword::AfterMessage(std::uint32_t) {
    GuiLockGuard lock;
    using R = TChangePasswordResult;
    switch (changeResult) {
        case R::UnknownUser:
        case R::WrongOldNowLocked:
        case R::Locked:
        case R::WrongOldNowLockedAdmin:
        case R::LockedAdmin:
            return CloseDialog();
        case R::WrongOldPassword:
            // This asks for the old password even when the opening skipped that step.
            return RestartAt(kOldStep);
        case R::ConfirmationDiffers:
        case R::TooShort:
        case R::TooLong:
        case R::BlankAtEdge:
        case R::NoSpecial:
        case R::NoDigit:
        case R::NoCases:
        case R::UsedBefore:
            // The old password is kept, so only the new one and its confirmation are typed again.
            return RestartAt(kNewStep);
        default:
            ClearField();
            return;
    }
}
