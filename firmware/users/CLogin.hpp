#pragma once
// The device's password dialog: logging a user in (mode 0), logging the
// current user out (mode 1), and confirming a message in the message list
// with a user's password (mode 2, after the user picked his account in the
// selection dialog). It is the text editor with a masked field and a label,
// and a reactive object whose chart (Idle, Selecting, Entering, Message)
// follows one opening: the dialog sends itself evStartUpdate when it opens,
// evMessageShow before its message box opens and evStopUpdate when it
// closes; the message box answers with evYes, evNo, evReturn or evEscape.
// Ten minutes without a key (sixty timeouts of 10 s) close it.
//
// Runs on the framework main thread and in the toolkit's loop, both under
// the GUI lock; user management is called from there (it never calls back
// into the screens while it holds its own lock). Events that leave the
// dialog carry their texts by value.

#include <cstdint>

#include "firmware/core/IUserManagement.hpp"
#include "firmware/core/TUserTable.hpp"
#include "firmware/menus/CEditText.hpp"
#include "firmware/screens/IConfirmationLogin.hpp"
#include "framework/rtreactive.hpp"

class CMessages;
class CSelectUser;
class GuiPrompt;

class CLogin : public RtReactive, public CEditText, public IConfirmationLogin {
public:
    enum class State : std::uint32_t { Idle = 0, Selecting = 1, Entering = 2, Message = 3 };
    enum Mode : std::uint32_t { kLogin = 0, kLogout = 1, kConfirm = 2 };
    // The message box's buttons as the chart hands them on.
    enum Button : std::uint32_t { kEscapeButton = 0, kReturnButton = 1, kYesButton = 2, kNoButton = 3 };
    static constexpr std::uint32_t kTimeoutMs = 10000;
    static constexpr std::uint32_t kInactivityLimit = 60;
    static constexpr std::uint16_t kEntryTimeoutId = 1, kMessageTimeoutId = 2;
    static constexpr int kPasswordLength = 10;
    static constexpr std::uint16_t kLoginTitle = 97, kLogoutTitle = 98, kPasswordLabel = 288;

    CLogin(int16_t x, int16_t y, int16_t width, int16_t height, const ModuleFormat* format,
           CBasicWindow* const* softKeyWindow, std::uint8_t ownerFlag, RtThread* thread, bool withSelection);
    ~CLogin() override;

    // --- links ------------------------------------------------------------------
    // The graphic manager: evReturnToLastVisualisation and evChangePassword.
    void SetGraphicSysMgr(RtReactive* graphic) { itsGraphic = graphic; }
    void SetUserManagement(IUserManagement* users);
    void SetMessageList(CMessages* list) override { itsCMessages = list; }
    void BuildDialog(const char16_t* userId, std::uint8_t mode) override { OpenDialog(userId, mode); }

    // --- the dialog ---------------------------------------------------------------
    virtual void OpenDialog(const char16_t* userId, std::uint32_t mode);
    // Carries out the operation with the entered password.
    virtual void Accept();
    virtual void AfterMessage(std::uint32_t button);
    virtual void CloseDialog();
    void InactivityTick();

    // RtReactive
    int DispatchEvent(std::int16_t eventId) override;
    void EnterDefaultState() override { state = State::Idle; }
    // Window: the OK and Esc signals, the soft keys and every key release
    // (which resets the inactivity count).
    int32_t Message(GuiMessage* msg) override;
    void OnSoftKey(int16_t key) override;
    void Close() override { CloseDialog(); }

    // --- what tests and the graphic manager read ---------------------------------
    State GetState() const { return state; }
    std::uint32_t GetMode() const { return mode; }
    std::uint32_t InactivityCount() const { return inactivity; }
    const char16_t* UserId() const { return userId; }
    CSelectUser* GetSelectUser() const { return cSelectUser; }
    GuiPrompt* Label() const { return cLabel; }
    TLoginResult LastResult() const { return result; }
    bool IsSelectionOpen() const { return selectionOpen != 0; }

protected:
    // Shows a text in the dialog's message box (after evMessageShow to itself).
    void ShowMessage(const char16_t* text, std::uint32_t iconKind, std::uint32_t buttons);
    void ShowText(std::uint16_t textId, std::uint32_t iconKind = 0);
    void SendSelf(RtEvent* event);
    void SendToMessages(RtEvent* event);
    void SendToGraphic(RtEvent* event);
    void SetTitleText(std::uint16_t textId);
    void SetLabelText(std::uint16_t textId);
    void ClearField();
    std::u16string EnteredText() const;
    void PostDisplayText(std::uint16_t textId);
    void ConfirmMessage();
    vt::params::Language DeviceLanguage() const;
    void Restart(std::uint16_t timeoutId);
    void Stop(std::uint16_t timeoutId);

    IUserManagement* itsIUserManagement = nullptr;
    char16_t userId[kUserIdUnits] = {};
    std::uint32_t mode = kLogin;
    std::uint16_t attempts = 0;

private:
    void OpenSelection();
    void PlaceLabel();

    std::uint8_t selectionOpen = 0;
    GuiPrompt* cLabel = nullptr;
    CSelectUser* cSelectUser = nullptr;
    TLoginResult result = TLoginResult::Accepted;
    std::uint32_t inactivity = 0;
    RtReactive* itsGraphic = nullptr;
    CMessages* itsCMessages = nullptr;
    State state = State::Idle;
    GuiArea fieldFull{};
};
