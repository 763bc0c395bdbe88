/*
 * Builds the common frame of the value editors and carries an edit from opening to its answer.
 * Open refreshes language, title and session state before the window joins the presentation
 * manager; Message then turns keys, button signals and wheel steps into ConfirmValue, CancelEdit,
 * ShowHelp or OnWheel. Validation and storing are left to the derived class, and both endings call
 * Close before SendToMenu. The message box hangs under the presentation manager, not under the
 * editor, so savedFocus and messageBoxOpen tie the two: the focus is noted before the box appears
 * and given back on a later GainFocus.
 */
#include "firmware/menus/CEditor.hpp"

#include <algorithm>
#include <string>

#include "firmware/core/Events.hpp"
#include "firmware/core/Notification.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/menus/CEditMsgDlg.hpp"
#include "firmware/menus/CMenuFkts.hpp"
#include "firmware/menus/IEditorOwner.hpp"
#include "firmware/screens/CBasicWindow.hpp"
#include "firmware/screens/CButton.hpp"
#include "firmware/screens/CHelp.hpp"
#include "firmware/screens/ScreenFonts.hpp"
#include "firmware/screens/ScreenKeys.hpp"
#include "framework/rtreactive.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiMessageQueue.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"
#include "gui-toolkit/GuiPrompt.hpp"

using vt::params::GuiText;

namespace {

constexpr uint16_t kBorderStyle = 2;
constexpr uint8_t kBackground = 245;
constexpr uint8_t kTitleFill = 4, kTitleText = 15;
constexpr uint8_t kButtonFill = 7, kButtonText = 0;
constexpr const char16_t* kHelpSymbol = u"\uE004";
constexpr const char16_t* kEscText = u"Esc";
constexpr uint16_t kGuiTextHelp = 5, kGuiTextOk = 11;
constexpr int32_t kCodeEsc = 1005, kCodeOk = 1003, kCodeLeft = 1016, kCodeRight = 1017;
constexpr int kButtonHeight = 33, kHelpWidth = 37, kTextButtonWidth = 81;

std::u16string GuiTextOf(vt::params::Language language, uint16_t id) { return std::u16string(GuiText(language, id)); }

}  // namespace

// The window is placed before Build because the client and work areas are derived from Full.
// Virtual calls made during construction reach this class's versions, so a derived editor has to
// create its own fields in its own constructor.
CEditor::CEditor(GuiThing* owner, int16_t x, int16_t y, int16_t width, int16_t height, const ModuleFormat* fmt,
                 CBasicWindow* const* keys, uint8_t flag)
    : CGuiDecoratedWindow(kBorderStyle), ownerFlag(flag), format(fmt), ownerWindow(owner), softKeyWindow(keys) {
    GuiLockGuard lock;
    PlaceAt(x, y, width, height);
    Build();
}

CEditor::~CEditor() {
    FireNotification();
    GuiLockGuard lock;
    // Runs this class's version even for a derived editor, whose own parts must be gone by now. It
    // has to precede CleanUpRelations, which clears the itsCMenu pointer needed to tell the menu
    // to forget this editor.
    RemoveChildren(false);
    CleanUpRelations();
}

void CEditor::Build() {
    std::fill(std::begin(title), std::end(title), u'\0');
    shownLanguage = ModuleLanguage();
    Colors[0] = kBackground;
    InitClient();

    cTitle = TaggedNewObject<GuiPrompt>("cEditor::cTitle", ownerFlag,
                                        GuiArea(Client.Left, Client.Top, Client.Right, Client.Top + kFontHeight), title,
                                        static_cast<uint16_t>(0), static_cast<uint16_t>(0x41));
    if (cTitle) {
        cTitle->MakeCopy();
        cTitle->SetFont(&FontText26);
        cTitle->Colors[0] = kTitleFill;
        cTitle->Colors[2] = kTitleText;
        Add(cTitle, false);
    }

    // The areas include their last pixel: a button 33 high starting at Bottom - 32 ends exactly on
    // workArea.Bottom. With left = 10, Help covers 10 to 46, Cancel 54 to 134 and OK 143 to 223.
    const int rowTop = workArea.Bottom - 32;
    const int left = workArea.Left;
    struct Spec {
        CButton** button;
        const char* tag;
        uint16_t id;
        uint16_t style;
        int x, width;
    } const specs[] = {
        {&cHelp, "cEditor::cHelp", kHelpId, 0x8080, left, kHelpWidth},
        {&cCancel, "cEditor::cCancel", kCancelId, 0x8000, left + 44, kTextButtonWidth},
        {&cOK, "cEditor::cOK", kOkId, 0x8000, left + 44 + kTextButtonWidth + 8, kTextButtonWidth},
    };
    for (const Spec& s : specs) {
        *s.button = TaggedNewObject<CButton>(
            s.tag, ownerFlag, GuiArea(s.x, rowTop, s.x + s.width - 1, rowTop + kButtonHeight - 1), u"", s.id, s.style);
        // The allocation may yield null; the member then stays null, which is why later uses of
        // the buttons test the pointer.
        if (CButton* button = *s.button) {
            button->SetFont(&FontSymbol26);
            button->MakeCopy();
            button->Colors[0] = kButtonFill;
            button->Colors[2] = kButtonText;
            button->ShowIn(this, false);
        }
    }
    SetButtonTexts();

    cMsgDlg = TaggedNewObject<CEditMsgDlg>("cEditor::cMsgDlg", ownerFlag, format, softKeyWindow, ownerFlag);
    // Links both directions, so the box knows its editor; cMsgDlg is the owning pointer,
    // itsCEditMsgDlg the relation.
    SetItsCEditMsgDlg(cMsgDlg);
}

void CEditor::SetButtonTexts() {
    if (cOK) cOK->SetText(u"OK");
    if (cCancel) cCancel->SetText(kEscText);
    if (cHelp) cHelp->SetText(kHelpSymbol);
}

vt::params::Language CEditor::ModuleLanguage() const {
    return format ? vt::params::DisplayLanguage(format->language) : vt::params::kEnglish;
}

// Client leaves 2 pixels for the white edge and 8 for the shadow; workArea starts below the title
// line with a margin of 8. For Full 0,0 to 299,199 this gives Client 2,2 to 291,191 and workArea
// 10,36 to 283,183.
void CEditor::InitClient() {
    Client = GuiArea(Full.Left + 2, Full.Top + 2, Full.Right - kShadow, Full.Bottom - kShadow);
    workArea = GuiArea(Client.Left + 8, Client.Top + kFontHeight + 8, Client.Right - 8, Client.Bottom - 8);
}

void CEditor::Resize(const GuiArea& area) {
    GuiLockGuard lock;
    CGuiDecoratedWindow::Resize(area);
    // Must follow the base call and precede the title: it reads the new Full and sets the Client
    // that the title area is taken from.
    InitClient();
    if (cTitle) cTitle->Resize(GuiArea(Client.Left, Client.Top, Client.Right, Client.Top + kFontHeight));
}

void CEditor::Draw() { GuiWindow::Draw(); }

// The argument is ignored; the background is filled on each call. The shadow is an L of two
// strips, shifted 8 pixels from the top and left edges, starting at r - 7 and b - 7, one pixel
// beyond Client.
void CEditor::DrawFrame(bool) {
    const int l = Full.Left, t = Full.Top, r = Full.Right, b = Full.Bottom;
    Rectangle(Client, GuiColorSet(0, kBackground, GuiFill), 1);
    const GuiColorSet white(15, 15, 0);
    Line(l, t, r - kShadow, t, white, 2);
    Line(l, t, l, b - kShadow, white, 2);
    Line(l, b - 7, l + 8, b - 7, white, 2);
    Line(r - 7, t, r - 7, t + 7, white, 2);
    Rectangle(GuiArea(r - 7, t + 8, r, b), GuiColorSet(8, 8, GuiFill), 0);
    Rectangle(GuiArea(l + 8, b - 7, r, b), GuiColorSet(8, 8, GuiFill), 0);
    const GuiColorSet outline(7, 7, 0);
    Line(r - 7, t + 8, r, t + 8, outline, 1);
    Line(l + 8, b, r, b, outline, 1);
    Line(l + 8, b - 7, l + 8, b, outline, 1);
    Line(r, t + 8, r, b, outline, 1);
    // Repaints the three outer corner pixels of the shadow white; it comes last because the
    // outline has just drawn over them.
    for (const GuiPos p : {GuiPos(l + 8, b), GuiPos(r, b), GuiPos(r, t + 8)}) Line(p.X, p.Y, p.X, p.Y, white, 1);
}

void CEditor::TakeOffScreen() {
    if (GuiPresentationManager* pm = Presentation(); pm && Parent() == pm) pm->Remove(this, false);
}

// Leaves the screen first, so no part is deleted while the editor is still displayed. With
// keepMenuLink true the menu is not told to forget the editor.
void CEditor::RemoveChildren(bool keepMenuLink) {
    GuiLockGuard lock;
    TakeOffScreen();
    if (!keepMenuLink && itsCMenu) itsCMenu->ForgetEditor(this);
    DeletePart(this, cTitle);
    for (CButton** button : {&cHelp, &cOK, &cCancel}) {
        // A button currently not parented to this window is marked as detached before DeletePart
        // handles it.
        if (*button && (*button)->Parent() != this) (*button)->SetAttached(false);
        DeletePart(this, *button);
    }
    if (itsCEditMsgDlg && cMsgDlg) {
        if (GuiPresentationManager* pm = Presentation(); pm && cMsgDlg->Parent() == pm) pm->Remove(cMsgDlg, false);
        // The members are cleared before the delete, so code reached from the box's destructor
        // finds no box here. The relation is cut while the box still exists, because
        // SetItsCEditMsgDlg calls into it. A second run skips this block, as cMsgDlg is null.
        CEditMsgDlg* box = cMsgDlg;
        cMsgDlg = nullptr;
        SetItsCEditMsgDlg(nullptr);
        delete box;
    }
}

// A different box linked before loses its back pointer first, so it can't call an editor that has
// moved on. Passing null just unlinks; nothing is deleted here.
void CEditor::SetItsCEditMsgDlg(CEditMsgDlg* box) {
    if (itsCEditMsgDlg && itsCEditMsgDlg != box) itsCEditMsgDlg->SetItsCEditor(nullptr);
    itsCEditMsgDlg = box;
    if (box) box->SetItsCEditor(this);
}

void CEditor::CleanUpRelations() {
    SetItsCEditMsgDlg(nullptr);
    itsCMenu = nullptr;
    itsCMenuFkts = nullptr;
}

bool CEditor::IsOpen() const { return Presentation() && Parent() == Presentation(); }

// The base ignores the record and instance; a derived editor has to take them over itself. Adding
// the window comes last, when texts and state are ready.
void CEditor::Open(const Record*, uint16_t, const char16_t* newTitle, bool redraw) {
    GuiLockGuard lock;
    const vt::params::Language language = ModuleLanguage();
    if (language != shownLanguage) {
        shownLanguage = language;
        OnLanguageChanged();
        SetButtonTexts();
    }
    // A longer title is cut: the title line holds 56 characters.
    std::fill(std::begin(title), std::end(title), u'\0');
    // The array has 57 elements and was just zeroed, so a title of 60 characters is cut after 56
    // and still ends in a zero. A null title leaves the line empty.
    if (newTitle)
        for (int i = 0; i < kTitleLength && newTitle[i]; ++i) title[i] = newTitle[i];
    if (cTitle) cTitle->SetText(title);
    // Left over from an earlier session, these would send the focus to a closed box or to an old
    // field on the next GainFocus.
    messageBoxOpen = 0;
    savedFocus = nullptr;
    if (GuiPresentationManager* pm = Presentation()) pm->Add(this, redraw);
}

void CEditor::OpenCode(const char16_t*, uint32_t, uint16_t, uint16_t, bool) { SendToMenu(new evEscape); }

// Unlike Close, this neither informs the menu nor moves the focus to its window. The box is
// removed separately because it is not a child of the editor.
void CEditor::CloseQuietly() {
    GuiLockGuard lock;
    GuiPresentationManager* pm = Presentation();
    if (!pm) return;
    if (cMsgDlg && cMsgDlg->Parent() == pm) pm->Remove(cMsgDlg, false);
    messageBoxOpen = 0;
    if (Parent() == pm) pm->Remove(this, true);
}

// Works through the actual parents, not the presentation manager, so it also detaches windows held
// by another parent.
void CEditor::DetachFromToolkit() {
    GuiLockGuard lock;
    if (cMsgDlg && cMsgDlg->Parent()) cMsgDlg->Parent()->Remove(cMsgDlg, false);
    if (Parent()) Parent()->Remove(this, false);
}

void CEditor::Close() {
    GuiLockGuard lock;
    if (GuiPresentationManager* pm = Presentation(); pm && Parent() == pm) pm->Remove(this, true);
    // The menu drops its active editor before its window gets the focus, so focus handling there
    // no longer sees this editor as active.
    if (itsCMenu) {
        itsCMenu->ClearActiveEditor(this);
        if (GuiPresentationManager* pm = Presentation())
            if (GuiThing* window = itsCMenu->EditorMenuWindow()) pm->GiveFocus(window);
    }
}

// Takes ownership of the event: a successful GenerateEvent passes it on, otherwise it is deleted
// here. Callers must not touch it afterwards.
void CEditor::SendToMenu(RtEvent* event) {
    RtReactive* target = itsCMenu ? itsCMenu->EditorEventTarget() : nullptr;
    if (!target || !target->GenerateEvent(event, RtOSEventGenerationParams())) delete event;
}

const vt::params::ModuleDesc* CEditor::Module() const {
    return itsCMenuFkts && itsCMenuFkts->GetValues() ? &itsCMenuFkts->GetValues()->Module() : nullptr;
}

// Null also when no parameter is set, as in the code entry; AskHandler then accepts and ShowHelp
// returns early.
const vt::params::ParamHandlers* CEditor::Handlers() const {
    const vt::params::ModuleDesc* module = Module();
    return module && parameter && handlerLookup ? handlerLookup(*module, *parameter) : nullptr;
}

void CEditor::ConfirmValue() {
    if (!ValidateValue()) {
        PostRefresh();
        return;
    }
    // Store, close, then answer: the event is sent once the value is stored and the editor has
    // left the screen.
    StoreValue();
    Close();
    SendToMenu(new evReturn);
}

void CEditor::CancelEdit() {
    Close();
    SendToMenu(new evEscape);
}

void CEditor::OnSoftKey(int16_t key) {
    if (key == 0) CancelEdit();
    if (key == 3) ConfirmValue();
}

// One call moves the focus one place, however large the step: 3 pushes a single Tab, -1 a single
// Shift+Tab.
void CEditor::OnWheel(int32_t step) {
    GuiMessage tab(GuiMsg::KeyDown);
    tab.Param = GuiKey::Tab;
    tab.SetValue(step > 0 ? 0 : GuiMod::Shift);
    if (GuiMessageQueue* queue = MessageQueue()) queue->PushMessage(tab);
}

// Goes through the queue, so OnRefresh runs after the current message has been handled, not inside
// it.
void CEditor::PostRefresh() {
    GuiMessage refresh(this, kRefresh);
    if (GuiMessageQueue* queue = MessageQueue()) queue->PushMessage(refresh);
}

void CEditor::SetSoftKeys() {
    CBasicWindow* window = SoftKeyWindow();
    if (!window) return;
    window->SetSoftKey(0, kCodeEsc, true, 15, 4, false);
    window->SetSoftKey(1, 0, true, 0, 8, false);
    window->SetSoftKey(2, 0, true, 0, 8, false);
    window->SetSoftKey(3, kCodeOk, true, 15, 4, false);
    if (Screen()) {
        window->Invalidate(window->Full);
        window->Draw();
    }
}

bool CEditor::AskHandler(const void* value) {
    const vt::params::ParamHandlers* handlers = Handlers();
    if (!handlers || !handlers->validateInput) return true;
    const uint16_t result = handlers->validateInput(instance, value);
    // The result is verdict and text number in one: 1 accepts, any other value, 0 included,
    // refuses and selects the text.
    if (result == 1) return true;
    ShowInvalidMessage(0, result);
    return false;
}

void CEditor::SetCursorSoftKeys() {
    CBasicWindow* window = SoftKeyWindow();
    if (!window) return;
    const int32_t codes[4] = {kCodeEsc, kCodeLeft, kCodeRight, kCodeOk};
    for (uint8_t i = 0; i < 4; ++i) window->SetSoftKey(i, codes[i], true, 15, 4, false);
    if (Screen()) {
        window->Invalidate(window->Full);
        window->Draw();
    }
}

void CEditor::FocusDefault() {
    if (GuiPresentationManager* pm = Presentation(); pm && cOK) pm->GiveFocus(cOK);
}

void CEditor::ShowInvalidMessage(uint16_t kind, uint16_t textId) {
    if (!itsCMenuFkts || !cMsgDlg) return;
    const std::u16string text(itsCMenuFkts->GetGuiText(textId));
    // Read before the box is shown, since the box takes the focus; afterwards the field being
    // edited would be lost.
    if (GuiPresentationManager* pm = Presentation()) savedFocus = pm->GetInputThing();
    cMsgDlg->ShowMessage(this, text.c_str(), nullptr, kind, CMessageDlg::kOk, CMessageDlg::kDefaultOk, shownLanguage,
                         false);
}

void CEditor::ShowHelp() {
    if (!parameter || !cMsgDlg) return;
    // The help window's builder: one rule for the entries a list offers.
    const vt::params::ModuleDesc* module = Module();
    char16_t help[CHelp::kHelpLength + 1] = {};
    CHelp::BuildParamHelp(*parameter, module ? module->ListOf(*parameter) : nullptr, Handlers(), shownLanguage, help);
    if (GuiPresentationManager* pm = Presentation()) savedFocus = pm->GetInputThing();
    const std::u16string helpTitle = GuiTextOf(shownLanguage, kGuiTextHelp);
    cMsgDlg->ShowMessage(this, help, helpTitle.c_str(), CMessageDlg::kInformation, CMessageDlg::kOk,
                         CMessageDlg::kDefaultOk, shownLanguage, true);
}

int32_t CEditor::Message(GuiMessage* msg) {
    GuiLockGuard lock;
    switch (msg->Type) {
        case GuiMsg::GainFocus: {
            // While the box is open the focus is passed on to it, and savedFocus stays untouched
            // until the box has closed.
            if (messageBoxOpen && cMsgDlg) {
                if (GuiPresentationManager* pm = Presentation()) pm->GiveFocus(cMsgDlg);
                return 0;
            }
            const int32_t result = CGuiDecoratedWindow::Message(msg);
            if (savedFocus) {
                GuiThing* focus = savedFocus;
                // Cleared before GiveFocus, so a GainFocus arriving in turn doesn't restore a
                // second time. A thing that is no longer inside this editor gets no focus, but the
                // refresh still runs.
                savedFocus = nullptr;
                if (GuiPresentationManager* pm = Presentation(); pm && IsAncestorOf(focus)) pm->GiveFocus(focus);
                OnRefresh();
            }
            SetStatusLine();
            SetSoftKeys();
            Invalidate(Full);
            Draw();
            return result;
        }
        case GuiMsg::KeyDown:
            // Swallowed, so the base window does not act on the arrow keys.
            if (msg->Param == GuiKey::Up || msg->Param == GuiKey::Down) return 0;
            return CGuiDecoratedWindow::Message(msg);
        case GuiMsg::KeyUp: {
            int32_t result = 0;
            // F1 to F4 become 0 to 3, so F4 reaches OnSoftKey as 3 and confirms. A released Enter
            // is dropped without any action.
            if (msg->Param >= GuiKey::F1 && msg->Param <= GuiKey::F4)
                OnSoftKey(static_cast<int16_t>(msg->Param - GuiKey::F1));
            else if (msg->Param == GuiKey::Escape)
                CancelEdit();
            else if (msg->Param != GuiKey::Enter)
                result = CGuiDecoratedWindow::Message(msg);
            Invalidate(Full);
            Draw();
            return result;
        }
        case GuiMsg::Signal(kOkId, 4):
            ConfirmValue();
            return 0;
        case GuiMsg::Signal(kCancelId, 4):
            CancelEdit();
            return 0;
        case GuiMsg::Signal(kHelpId, 4):
            ShowHelp();
            PostRefresh();
            return 0;
        case kRefresh:
            OnRefresh();
            return 0;
        case GuiMsg::Wheel:
            OnWheel(WheelSteps(msg->Value()));
            return 0;
        default:
            return CGuiDecoratedWindow::Message(msg);
    }
}
