/*
 * Runs the password dialog from opening to close as a small event-driven state machine. OpenDialog
 * stores mode and user and sends the event that leaves Idle; Accept passes the entry to user
 * management and keeps the answer in result. Where the answer needs a message box, ShowMessage
 * moves the chart to Message, and the button comes back through DispatchEvent to AfterMessage,
 * which acts on the stored result. CloseDialog ends the opening, and mode decides whether the
 * message list or the graphic manager hears of it. An opening has to start from Idle, as only that
 * state handles the two start events.
 */
#include "firmware/users/CLogin.hpp"

#include <string>

#include "firmware/core/Events.hpp"
#include "firmware/core/Posting.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/menus/CEdit.hpp"
#include "firmware/menus/CEditMsgDlg.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/parameters/HandlerTables.hpp"
#include "firmware/screens/CButton.hpp"
#include "firmware/screens/CMessages.hpp"
#include "firmware/screens/CStdDialog.hpp"
#include "firmware/screens/ScreenFonts.hpp"
#include "firmware/users/CSelectUser.hpp"
#include "framework/RtTimeout.hpp"
#include "framework/rtthread.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"
#include "gui-toolkit/GuiPrompt.hpp"

namespace {
constexpr std::uint16_t kLabelStyle = 0x4041;
constexpr int kLabelGap = 8;
constexpr std::uint32_t kDisplayKind = 3, kDisplayFlags = 1, kDisplaySeconds = 10;
constexpr std::uint16_t kUnknownUserText = 272, kNoConnectionText = 273, kWrongPasswordText = 274,
                        kLastAttemptText = 275, kWrongNoLimitText = 276, kNowLockedText = 277,
                        kNowLockedAdminText = 278, kLockedText = 279, kLockedAdminText = 280, kExpiredText = 281,
                        kNoAuthorizationText = 282, kExpiresSoonText = 284, kLoggedInText = 292, kLoggedOutText = 300;
// With this value of attempts the wrong-password text is shown without a number.
constexpr std::uint16_t kNoLimit = 65535;
constexpr std::size_t kMessageUnits = 300;
}  // namespace

CLogin::CLogin(int16_t x, int16_t y, int16_t width, int16_t height, const ModuleFormat* fmt,
               CBasicWindow* const* softKeyWindow, std::uint8_t ownerFlag, RtThread* thread, bool withSelection)
    : RtReactive(thread), CEditText(nullptr, x, y, width, height, fmt, softKeyWindow, ownerFlag) {
    GuiLockGuard lock;
    Relayout();
    // Ten positions plus a terminator fill the char16_t[11] buffers of CChangePassword, so the two
    // sizes have to change together.
    mask = std::string(kPasswordLength, 'c');
    positions = kPasswordLength;
    if (cEdit) cEdit->SetMasked(true, false);
    if (CEditMsgDlg* box = MessageBox()) box->SetOwner(this);
    CenterWindowOnScreen(this);
    // The full area is kept after centring and before the label takes its share; PlaceLabel
    // divides it anew for each label text, so repeated changes do not shrink the field.
    if (cEdit) fieldFull = cEdit->Full;
    cLabel =
        TaggedNewObject<GuiPrompt>("CChangePassword::cLabel", ownerFlag, fieldFull, u"", std::uint16_t{0}, kLabelStyle);
    if (cLabel) {
        cLabel->MakeCopy();
        cLabel->SetFont(&FontText26);
        cLabel->Colors[0] = Colors[0];
        Add(cLabel, false);
    }
    SetLabelText(kPasswordLabel);
    // CChangePassword passes false, which leaves cSelectUser null; each use of it is tested for
    // that.
    if (withSelection) {
        cSelectUser = TaggedNewObject<CSelectUser>("cLogin::cSelectUser", ownerFlag, fmt, softKeyWindow, ownerFlag);
        if (cSelectUser) cSelectUser->LinkLogin(this, this);
    }
}

CLogin::~CLogin() {
    GuiLockGuard lock;
    // Both timeouts and the links held by the message list and the message box point to this
    // object, so they are withdrawn before it goes.
    if (RtThread* thread = GetThread()) {
        thread->CancelTimeout(kEntryTimeoutId, this);
        thread->CancelTimeout(kMessageTimeoutId, this);
    }
    if (itsCMessages) itsCMessages->LinkLogin(nullptr);
    itsCMessages = nullptr;
    itsGraphic = nullptr;
    itsIUserManagement = nullptr;
    if (CEditMsgDlg* box = MessageBox()) box->SetOwner(nullptr);
    delete cSelectUser;
    cSelectUser = nullptr;
    DeletePart(this, cLabel);
}

void CLogin::SetUserManagement(IUserManagement* users) {
    itsIUserManagement = users;
    if (cSelectUser) cSelectUser->SetUserManagement(users);
}

vt::params::Language CLogin::DeviceLanguage() const {
    return vt::params::DisplayLanguage(Format() ? Format()->language : vt::params::kEnglish);
}

// An event that GenerateDefaultEvent takes belongs to the framework from then on; a refused one is
// still ours and is deleted. The two senders below also delete it when their link is null.
void CLogin::SendSelf(RtEvent* event) {
    if (!GenerateDefaultEvent(event)) delete event;
}

void CLogin::SendToMessages(RtEvent* event) {
    RtReactive* list = itsCMessages;
    if (!list || !list->GenerateDefaultEvent(event)) delete event;
}

void CLogin::SendToGraphic(RtEvent* event) {
    if (!itsGraphic || !itsGraphic->GenerateDefaultEvent(event)) delete event;
}

void CLogin::SetTitleText(std::uint16_t textId) {
    const std::u16string text(vt::params::GuiText(DeviceLanguage(), textId));
    CEditor::Open(nullptr, 0, text.c_str(), false);
}

// A new text has a new width, so the label and the field are placed again each time.
void CLogin::SetLabelText(std::uint16_t textId) {
    if (!cLabel) return;
    const std::u16string text(vt::params::GuiText(DeviceLanguage(), textId));
    cLabel->SetText(text.c_str());
    PlaceLabel();
}

// The label stands left of the field, the field after it and a gap.
void CLogin::PlaceLabel() {
    if (!cLabel || !cEdit) return;
    // A text 98 wide gives width 100, so the field starts 108 to the right of fieldFull.Left.
    const int width = CGuiThing::TextWidthOf(cLabel->GetText(), &FontText26) + 2;
    cLabel->Resize(GuiArea(fieldFull.Left, fieldFull.Top, fieldFull.Left + width, fieldFull.Bottom));
    cEdit->Resize(GuiArea(fieldFull.Left + width + kLabelGap, fieldFull.Top, fieldFull.Right, fieldFull.Bottom));
}

void CLogin::ClearField() {
    text.clear();
    if (cEdit) {
        cEdit->SetText(u"");
        if (IsVisible()) cEdit->Draw();
    }
}

std::u16string CLogin::EnteredText() const { return FieldText(); }

void CLogin::Restart(std::uint16_t timeoutId) {
    if (RtThread* thread = GetThread()) {
        // Cancelling first keeps at most one timeout of this id pending; without it a second call
        // would make the inactivity count run too fast.
        thread->CancelTimeout(timeoutId, this);
        thread->ScheduleTimeout(kTimeoutMs, timeoutId, this);
    }
}

void CLogin::Stop(std::uint16_t timeoutId) {
    if (RtThread* thread = GetThread()) thread->CancelTimeout(timeoutId, this);
}

void CLogin::OpenDialog(const char16_t* id, std::uint32_t openMode) {
    GuiLockGuard lock;
    mode = openMode;
    std::fill(std::begin(userId), std::end(userId), u'\0');
    for (int i = 0; id && i < kUserIdUnits - 1 && id[i]; ++i) userId[i] = id[i];
    inactivity = 0;
    ClearField();
    SetPage(0, false, false);
    SetTitleText(mode == kLogout ? kLogoutTitle : kLoginTitle);
    SetLabelText(kPasswordLabel);
    // A confirmation starts with the account selection, except in external mode, where it goes
    // straight to the password with the id passed in.
    if (mode == kConfirm && !(itsIUserManagement && itsIUserManagement->IsExternalMode()))
        SendSelf(new evSelectUserID());
    else
        SendSelf(new evStartUpdate());
    UpdatePageKeys();
    FocusDefault();
}

void CLogin::OpenSelection() {
    if (cSelectUser) {
        selectionOpen = 1;
        cSelectUser->FillAndShow();
    } else {
        SendSelf(new evReturn);
    }
}

void CLogin::ShowMessage(const char16_t* message, std::uint32_t iconKind, std::uint32_t buttons) {
    CEditMsgDlg* box = MessageBox();
    if (!box) return;
    // The chart has to reach Message, since Entering ignores the box's answers. With no box the
    // method returns before this, so the chart stays in Entering and does not wait for an answer.
    SendSelf(new evMessageShow());
    const std::uint32_t defaultButton =
        buttons == CMessageDlg::kYesNo ? CMessageDlg::kDefaultYes : CMessageDlg::kDefaultOk;
    box->ShowMessage(this, message, nullptr, iconKind, buttons, defaultButton,
                     static_cast<std::uint8_t>(DeviceLanguage()), false);
}

void CLogin::ShowText(std::uint16_t textId, std::uint32_t iconKind) {
    const std::u16string message(vt::params::GuiText(DeviceLanguage(), textId));
    ShowMessage(message.c_str(), iconKind, CMessageDlg::kOk);
}

void CLogin::PostDisplayText(std::uint16_t textId) {
    const std::u16string message(vt::params::GuiText(DeviceLanguage(), textId));
    PostDisplayMessage(0.0, kDisplayKind, kDisplayFlags, kDisplaySeconds, message.c_str(), -1, 0, u"");
}

void CLogin::ConfirmMessage() {
    const std::u16string name = itsIUserManagement ? itsIUserManagement->GetUserName(userId) : std::u16string();
    SendToMessages(new evMessageConfirm(userId, name.c_str()));
}

// Nothing happens without user management. Otherwise the operation follows mode, and result
// outlives the call because the message box is answered later, in AfterMessage.
void CLogin::Accept() {
    GuiLockGuard lock;
    IUserManagement* users = itsIUserManagement;
    if (!users) return;
    inactivity = 0;
    const std::u16string password = EnteredText();
    attempts = 0;
    switch (mode) {
        case kLogin:
            result = users->LoginWithPassword(userId, password.c_str(), &attempts);
            break;
        case kLogout:
            result = users->LogoutWithPassword(userId, password.c_str(), &attempts);
            break;
        default:
            result = users->LoginUser(userId, password.c_str(), &attempts);
            break;
    }
    switch (result) {
        case TLoginResult::Accepted:
            if (mode == kConfirm) ConfirmMessage();
            CloseDialog();
            if (mode == kLogin) PostDisplayText(kLoggedInText);
            if (mode == kLogout && userId[0] != u'\0') PostDisplayText(kLoggedOutText);
            return;
        case TLoginResult::UnknownUser:
            return ShowText(kUnknownUserText);
        case TLoginResult::WrongPassword: {
            // 1 and 65535 choose fixed texts; any other count, say 3, is formatted into the
            // message.
            if (attempts == 1) {
                ShowText(kLastAttemptText);
            } else if (attempts == kNoLimit) {
                ShowText(kWrongNoLimitText);
            } else {
                char16_t message[kMessageUnits] = {};
                vt::params::FormatBounded(vt::params::GuiText(DeviceLanguage(), kWrongPasswordText), attempts, message,
                                          kMessageUnits);
                ShowMessage(message, CMessageDlg::kError, CMessageDlg::kOk);
            }
            ClearField();
            return;
        }
        case TLoginResult::NowLocked:
            return ShowText(kNowLockedText);
        case TLoginResult::Locked:
            return ShowText(kLockedText);
        case TLoginResult::NowLockedAdmin:
            return ShowText(kNowLockedAdminText);
        case TLoginResult::LockedAdmin:
            return ShowText(kLockedAdminText);
        case TLoginResult::Expired:
            // A login goes on to the password change once the box is answered. A confirmation
            // cannot be completed, so the message list gets evEscape; a logout just closes.
            if (mode == kLogin) return ShowText(kExpiredText, CMessageDlg::kConfirmation);
            if (mode == kConfirm) SendToMessages(new evEscape);
            return CloseDialog();
        case TLoginResult::ExpiresSoon:
            // Only a login asks about changing the password; a confirmation counts as successful
            // and is passed on, and a logout closes without a message. Here attempts holds the
            // number formatted into the text.
            if (mode == kLogin) {
                char16_t message[kMessageUnits] = {};
                vt::params::FormatBounded(vt::params::GuiText(DeviceLanguage(), kExpiresSoonText), attempts, message,
                                          kMessageUnits);
                return ShowMessage(message, CMessageDlg::kConfirmation, CMessageDlg::kYesNo);
            }
            CloseDialog();
            if (mode == kConfirm) ConfirmMessage();
            return;
        case TLoginResult::NoAuthorization:
            return ShowText(kNoAuthorizationText);
        case TLoginResult::ServerUnreachable:
            return ShowText(kNoConnectionText);
        default:
            return ShowMessage(u"Unknown login result!", CMessageDlg::kError, CMessageDlg::kOk);
    }
}

void CLogin::AfterMessage(std::uint32_t button) {
    GuiLockGuard lock;
    switch (result) {
        case TLoginResult::Accepted:
            if (mode == kConfirm) ConfirmMessage();
            return CloseDialog();
        case TLoginResult::WrongPassword:
            // Another try, unless the box was answered in a way it does not offer.
            if (button == kReturnButton || button == kEscapeButton) {
                ClearField();
                if (IsVisible()) {
                    Invalidate(Full);
                    Draw();
                }
                return;
            }
            if (mode == kConfirm) SendToMessages(new evEscape);
            return CloseDialog();
        case TLoginResult::Expired:
            // Closing sends evReturnToLastVisualisation first, so the password change is the last
            // thing asked of the graphic manager; in the other order the return would come after
            // it. The button is not looked at.
            CloseDialog();
            SendToGraphic(new evChangePassword(userId, std::uint8_t{1}, std::uint8_t{0}, std::uint8_t{1}));
            return;
        case TLoginResult::ExpiresSoon:
            CloseDialog();
            if (button == kYesButton)
                SendToGraphic(new evChangePassword(userId, std::uint8_t{0}, std::uint8_t{0}, std::uint8_t{0}));
            return;
        default:
            if (mode == kConfirm) SendToMessages(new evEscape);
            return CloseDialog();
    }
}

// DispatchEvent and Message call this with the GUI lock held, so the lock has to let the same
// thread take it again.
void CLogin::CloseDialog() {
    GuiLockGuard lock;
    // Brings the chart from Entering or Message back to Idle and stops the running timeout.
    SendSelf(new evStopUpdate());
    if (cSelectUser && cSelectUser->IsOpen()) cSelectUser->Hide();
    selectionOpen = 0;
    CloseQuietly();
    if (mode == kConfirm) {
        if (itsCMessages) itsCMessages->FocusList();
    } else {
        SendToGraphic(new evReturnToLastVisualisation());
    }
}

void CLogin::InactivityTick() {
    ++inactivity;
    // The 59th tick returns here, the 60th goes on. The callers compare inactivity with the same
    // limit afterwards to choose between a new timeout and Idle.
    if (inactivity < kInactivityLimit) return;
    GuiLockGuard lock;
    if (CEditMsgDlg* box = MessageBox(); box && box->Parent() != nullptr) box->Close();
    if (mode == kConfirm) SendToMessages(new evEscape);
    CloseDialog();
}

int CLogin::DispatchEvent(std::int16_t eventId) {
    GuiLockGuard lock;
    auto isTimeout = [&](std::uint16_t id) {
        // Both timeouts arrive under one event id and are told apart by their own id; the cast
        // holds only after the event id has matched.
        return eventId == kRtTimeoutEventId && static_cast<const RtTimeout*>(GetCurrentEvent())->GetTimeoutId() == id;
    };
    switch (state) {
        case State::Idle:
            if (eventId == evSelectUserID::kId) {
                OpenSelection();
                state = State::Selecting;
                return 1;
            }
            if (eventId == evStartUpdate::kId) {
                Restart(kEntryTimeoutId);
                state = State::Entering;
                return 1;
            }
            return 0;
        case State::Selecting:
            if (eventId == evUserIDSelected::kId) {
                const auto* chosen = static_cast<const evUserIDSelected*>(GetCurrentEvent());
                std::copy(std::begin(chosen->userId), std::end(chosen->userId), userId);
                // The whole array was copied, so the terminator is set here whatever the event
                // held.
                userId[kUserIdUnits - 1] = u'\0';
                selectionOpen = 0;
                Restart(kEntryTimeoutId);
                state = State::Entering;
                return 1;
            }
            if (eventId == evEscape::kId) {
                SendToMessages(new evEscape);
                selectionOpen = 0;
                CloseDialog();
                // CloseDialog sends evStopUpdate, but Selecting has no branch for it, so the state
                // is set directly.
                state = State::Idle;
                return 1;
            }
            return 0;
        case State::Entering:
            if (isTimeout(kEntryTimeoutId)) {
                InactivityTick();
                // The next tick has to be scheduled by hand. At the limit InactivityTick has
                // closed the dialog, so nothing is rescheduled.
                if (inactivity < kInactivityLimit) {
                    Restart(kEntryTimeoutId);
                } else {
                    state = State::Idle;
                }
                return 1;
            }
            if (eventId == evMessageShow::kId) {
                // One timeout takes over from the other while the count runs on: 20 ticks with the
                // box open and 40 back in the field reach the limit of 60 if no key comes between.
                Stop(kEntryTimeoutId);
                Restart(kMessageTimeoutId);
                state = State::Message;
                return 1;
            }
            if (eventId == evStopUpdate::kId) {
                Stop(kEntryTimeoutId);
                state = State::Idle;
                return 1;
            }
            return 0;
        case State::Message: {
            if (isTimeout(kMessageTimeoutId)) {
                InactivityTick();
                if (inactivity < kInactivityLimit) {
                    Restart(kMessageTimeoutId);
                } else {
                    state = State::Idle;
                }
                return 1;
            }
            // Closed while the box was open (the inactivity close, the
            // graphic manager): the opening ends here, so the next one starts
            // from Idle.
            if (eventId == evStopUpdate::kId) {
                Stop(kMessageTimeoutId);
                state = State::Idle;
                return 1;
            }
            std::uint32_t button = 0;
            if (eventId == evEscape::kId)
                button = kEscapeButton;
            else if (eventId == evReturn::kId)
                button = kReturnButton;
            else if (eventId == evYes::kId)
                button = kYesButton;
            else if (eventId == evNo::kId)
                button = kNoButton;
            else
                return 0;
            // The order matters: AfterMessage may close the dialog or open another box, and
            // Entering is the state that handles evStopUpdate with the entry timeout and
            // evMessageShow. The call is virtual, so the password change brings its own reaction.
            Stop(kMessageTimeoutId);
            state = State::Entering;
            Restart(kEntryTimeoutId);
            AfterMessage(button);
            return 1;
        }
    }
    return 0;
}

int32_t CLogin::Message(GuiMessage* msg) {
    GuiLockGuard lock;
    switch (msg->Type) {
        case GuiMsg::KeyUp:
            inactivity = 0;
            // Escape acts on release, like the first soft key; its press goes to the editor.
            if (msg->Param == GuiKey::Escape) {
                OnSoftKey(0);
                return 0;
            }
            return CEditText::Message(msg);
        case GuiMsg::KeyDown:
            inactivity = 0;
            return CEditText::Message(msg);
        case GuiMsg::GainFocus:
            // While the selection is open, focus given to this dialog is passed on to it.
            if (selectionOpen && cSelectUser && cSelectUser->IsOpen()) {
                if (GuiPresentationManager* pm = Presentation()) pm->GiveFocus(cSelectUser);
                return 0;
            }
            return CEditText::Message(msg);
        case GuiMsg::Signal(kOkId, 4):
            Accept();
            return 0;
        case GuiMsg::Signal(kCancelId, 4):
            OnSoftKey(0);
            return 0;
        default:
            return CEditText::Message(msg);
    }
}

void CLogin::OnSoftKey(int16_t key) {
    GuiLockGuard lock;
    inactivity = 0;
    switch (key) {
        case 0:
            // Cancelling a confirmation has to reach the message list; the other modes have
            // nothing to cancel there.
            if (mode == kConfirm) SendToMessages(new evEscape);
            CloseDialog();
            break;
        // Keys 1 and 2 keep the editor's own meaning; Accept is virtual, so key 3 also serves the
        // password change.
        case 1:
        case 2:
            CEditText::OnSoftKey(key);
            break;
        case 3:
            Accept();
            break;
        default:
            break;
    }
}
