#pragma once
// The change-password dialog: in one masked field it takes the old password
// (when asked for), the new one and its confirmation, checking the new one
// against the password rules after each of the first two, and changes it at
// the third. It is the login dialog with its chart, message box, soft keys
// and inactivity close; only opening, accepting and the reaction to the
// message box are its own. Opened by the graphic manager on evChangePassword.

#include <cstdint>

#include "firmware/users/CLogin.hpp"

class CChangePassword : public CLogin {
public:
    static constexpr std::uint16_t kTitle = 287, kOldLabel = 289, kNewLabel = 290, kConfirmLabel = 291;
    static constexpr std::uint16_t kChangedText = 286;
    enum Step : std::uint32_t { kOldStep = 0, kNewStep = 1, kConfirmStep = 2, kChangeStep = 3 };

    CChangePassword(int16_t x, int16_t y, int16_t width, int16_t height, const ModuleFormat* format,
                    CBasicWindow* const* softKeyWindow, std::uint8_t ownerFlag, RtThread* thread);
    ~CChangePassword() override;

    // askOld: start at the old password even when the stored one is known;
    // makeCurrent: the user is logged in after the change.
    virtual void OpenChange(const char16_t* userId, std::uint8_t unused, std::uint8_t askOld, std::uint8_t makeCurrent);
    // Opening for a login does nothing here.
    void OpenDialog(const char16_t*, std::uint32_t) override {}
    void Accept() override;
    void AfterMessage(std::uint32_t button) override;

    std::uint32_t CurrentStep() const { return step; }
    TChangePasswordResult LastChangeResult() const { return changeResult; }

private:
    void RunStep(std::uint32_t next);
    void RestartAt(std::uint32_t at);
    void ShowResult(TChangePasswordResult shown);

    std::uint8_t makeCurrent = 0;
    TChangePasswordResult changeResult = TChangePasswordResult::Changed;
    std::uint32_t step = kOldStep;
    char16_t newPassword[11] = {};
    char16_t oldPassword[11] = {};
    char16_t confirmation[11] = {};
};
