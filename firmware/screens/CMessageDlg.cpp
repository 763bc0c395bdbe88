/*
 * Builds, sizes and runs the message box. The constructor prepares two centred layouts and creates
 * the parts once; each Show then tries the small layout, switches to the large one if the text
 * scrolls, and places the focus. Button signals reach Message and soft keys reach OnSoftKey, and
 * both end in the same virtual OnOk, OnCancel, OnYes and OnNo, which here just close the box. The
 * soft key codes depend on the button set and on whether the text scrolls, so OnFocus must run
 * after the content is placed.
 */
#include "firmware/screens/CMessageDlg.hpp"

#include <string>

#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/screens/CBasicWindow.hpp"
#include "firmware/screens/CButton.hpp"
#include "firmware/screens/CMemo.hpp"
#include "firmware/screens/MessageIcons.hpp"
#include "firmware/screens/ScreenFonts.hpp"
#include "firmware/screens/ScreenKeys.hpp"
#include "gui-toolkit/GuiIcon.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiMessageQueue.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"
#include "gui-toolkit/GuiPrompt.hpp"

namespace {
constexpr int kScreenWidth = 800, kScreenHeight = 480;
constexpr int kLineHeight = 26;  // the text font's height: the text area holds whole lines
constexpr uint16_t kPanelFrame = 16;
constexpr uint16_t kButtonStyle = 0x8080;
constexpr uint16_t kMemoStyle = 0x408;
constexpr int32_t kMemoRoom = 1000;
constexpr uint8_t kMemoFill = 245, kButtonFill = 7;
// Same order as the button arrays in the constructor and in SetLanguage, which index this table.
constexpr uint16_t kButtonTexts[4] = {11, 12, 14, 15};  // OK, Cancel, Yes, No
// Indexed by IconKind, which is why 43 comes before 42: kWarning is 2 and kInformation is 3.
constexpr uint16_t kKindTitles[4] = {40, 41, 43, 42};   // Error, Confirmation, Warning, Information

// These codes are both handed to the window's soft keys and compared in OnSoftKey; 0 in the tables
// below marks a key without a function.
constexpr int32_t kCodeOk = 1003, kCodeCancel = 1004, kCodeYes = 1006, kCodeNo = 1007;
constexpr int32_t kCodeLineUp = 1018, kCodeLineDown = 1019;

// The soft keys of a button set: for a text that fits, and for one that scrolls.
constexpr int32_t kKeysFit[5][4] = {{0, 0, 0, kCodeOk},
                                    {kCodeCancel, 0, 0, 0},
                                    {kCodeCancel, 0, 0, kCodeOk},
                                    {0, kCodeYes, kCodeNo, 0},
                                    {kCodeCancel, kCodeYes, kCodeNo, 0}};
// The line keys take the two middle places, which displaces Yes and No: in sets 3 and 4 a
// scrolling text leaves those choices to the buttons themselves.
constexpr int32_t kKeysScroll[5][4] = {{0, kCodeLineUp, kCodeLineDown, kCodeOk},
                                       {kCodeCancel, kCodeLineUp, kCodeLineDown, 0},
                                       {kCodeCancel, kCodeLineUp, kCodeLineDown, kCodeOk},
                                       {0, kCodeLineUp, kCodeLineDown, 0},
                                       {kCodeCancel, kCodeLineUp, kCodeLineDown, 0}};

// An unknown set gets row 0, the OK row, matching the default case in Arrange that shows the OK
// button alone.
uint32_t SetIndex(uint32_t buttonSet) { return buttonSet <= 4 ? buttonSet : 0; }

// Returns a string by value, so the c_str() of an unnamed result is valid only until the end of
// the calling statement; a receiver must not keep that pointer.
std::u16string TextOf(uint8_t language, uint16_t id) {
    return std::u16string(vt::params::GuiText(vt::params::DisplayLanguage(language), id));
}

GuiArea Shifted(GuiArea area, int dx, int dy) {
    area.Shift(dx, dy);
    return area;
}
}  // namespace

CMessageDlg::CMessageDlg(int16_t largeWidth, int16_t largeHeight, int16_t smallWidth, int16_t smallHeight,
                         const vt::params::ModuleFormat* lang, CBasicWindow* const* keys, const char* name,
                         uint8_t tagFlag)
    : CStdDialog(0, 0, largeWidth, largeHeight, lang, keys, name, tagFlag, kPanelFrame, 0), softKeyWindow(keys) {
    GuiLockGuard lock;
    SetId(kDialogId);
    language = lang ? lang->language : vt::params::kEnglish;
    if (GuiPrompt* title = Title()) title->MakeCopy();
    large = BuildLayout(largeWidth, largeHeight);
    cMemo =
        TaggedNewObject<CMemo>("CMessageDlg::cMemo", tagFlag, large.textWithIcon, kMemoId, kMemoStyle, u"", kMemoRoom);
    if (cMemo) {
        cMemo->SetFont(&FontText26);
        cMemo->Colors[0] = kMemoFill;
        cMemo->Colors[2] = 0;
        cMemo->SetScrollMode(GuiScrollMode::VAuto);
    }
    cIcon = TaggedNewObject<GuiIcon>("CMessageDlg::cIcon", tagFlag, large.icon, static_cast<const GuiBitmap*>(nullptr),
                                     static_cast<uint16_t>(0), static_cast<uint16_t>(1));
    const char* tags[4] = {"CMessageDlg::cOK", "CMessageDlg::cCancel", "CMessageDlg::cYes", "CMessageDlg::cNo"};
    CButton** buttons[4] = {&cOK, &cCancel, &cYes, &cNo};
    const uint16_t ids[4] = {kOkId, kCancelId, kYesId, kNoId};
    for (int i = 0; i < 4; ++i) {
        // This string dies at the end of each pass, so the button must not go on pointing at it.
        const std::u16string text = TextOf(language, kButtonTexts[i]);
        *buttons[i] = TaggedNewObject<CButton>(tags[i], tagFlag, large.buttonRow, text.c_str(), ids[i], kButtonStyle);
        if (CButton* button = *buttons[i]) {
            button->SetFont(&FontText26);
            button->MakeCopy();
            button->SetText(text.c_str());
            button->Colors[0] = kButtonFill;
            button->Colors[2] = 0;
        }
    }
    // The minimum of 3 * 110 + 32 = 362 pixels leaves room for three buttons: they reach 173
    // pixels to either side of the centre, which leaves about 8 pixels at each edge.
    small = BuildLayout(smallWidth < kMinSmallWidth ? kMinSmallWidth : smallWidth, smallHeight);
    // Centring has to wait until here, because BuildLayout may cut the height. All five areas of a
    // layout move by the same offset and so keep their places relative to each other.
    const int dx = (kScreenWidth - large.dialog.Width()) / 2, dy = (kScreenHeight - large.dialog.Height()) / 2;
    const int sx = (kScreenWidth - small.dialog.Width()) / 2, sy = (kScreenHeight - small.dialog.Height()) / 2;
    for (auto [layout, x, y] : {std::tuple{&large, dx, dy}, std::tuple{&small, sx, sy}}) {
        for (GuiArea* area :
             {&layout->dialog, &layout->textWithIcon, &layout->textWithoutIcon, &layout->icon, &layout->buttonRow})
            *area = Shifted(*area, x, y);
    }
    Resize(large.dialog);
    if (cMemo) Add(cMemo, false);
}

// The box leaves the screen and its queued messages are purged before the parts go. Each part is
// deleted through its own pointer, because a button or an icon that the last arrangement left out
// is not a child of the box.
CMessageDlg::~CMessageDlg() {
    GuiLockGuard lock;
    if (GuiPresentationManager* pm = GuiThing::Presentation(); pm && Parent() == pm) pm->Remove(this, false);
    PurgeQueuedMessages(this);
    DeletePart(this, cMemo);
    DeletePart(this, cIcon);
    DeletePart(this, cOK);
    DeletePart(this, cCancel);
    DeletePart(this, cYes);
    DeletePart(this, cNo);
}

// The areas of one size at the screen's origin; the height shrinks until the
// text area holds whole lines.
CMessageDlg::Layout CMessageDlg::BuildLayout(int width, int height) {
    const int inset = FrameInset(kPanelFrame);
    auto client = [&](int h) { return GuiArea(inset, inset, width - 1 - inset, h - 1 - inset); };
    GuiArea c = client(height);
    const int y0 = c.Top + kTitleHeight + 8;
    int yb = c.Bottom - 40;
    // For example, yb - y0 = 200 leaves 184 pixels, which is 7 lines of 26 and 2 over; the box
    // becomes 2 pixels lower and the lines fit exactly. The client and yb must be recomputed after
    // that, while y0 hangs on the top edge and stays.
    const int r = (yb - y0 - 16) % kLineHeight;
    if (r != 0) {
        height -= r;
        c = client(height);
        yb = c.Bottom - 40;
    }
    Layout layout;
    layout.dialog = GuiArea(0, 0, width - 1, height - 1);
    // The text starts 48 pixels in to clear the icon, which spans 8 to 40; without an icon it
    // starts at 8.
    layout.textWithIcon = GuiArea(c.Left + 48, y0, c.Right - 8, yb - 8);
    layout.textWithoutIcon = GuiArea(c.Left + 8, y0, c.Right - 8, yb - 8);
    layout.icon = GuiArea(c.Left + 8, y0, c.Left + 40, y0 + 32);
    // Only the top and bottom of this row matter in the end: Arrange works out the left and right
    // edges for each button.
    layout.buttonRow = GuiArea(0, yb, kButtonWidth, c.Bottom - 8);
    return layout;
}

// Relabels the buttons only. The title of an icon kind is fetched in Arrange, so the language must
// be set before that runs.
void CMessageDlg::SetLanguage(uint8_t value) {
    GuiLockGuard lock;
    if (value == language) return;
    language = value;
    CButton* buttons[4] = {cOK, cCancel, cYes, cNo};
    for (int i = 0; i < 4; ++i)
        if (buttons[i]) buttons[i]->SetText(TextOf(language, kButtonTexts[i]).c_str());
}

CButton* CMessageDlg::Button(uint16_t id) const {
    switch (id) {
        case kOkId:
            return cOK;
        case kCancelId:
            return cCancel;
        case kYesId:
            return cYes;
        case kNoId:
            return cNo;
        default:
            return nullptr;
    }
}

// The answer holds for the text and size the memo has at that moment, so ask again after changing
// either.
bool CMessageDlg::TextScrolls() const { return cMemo && cMemo->HasVerticalScrollBar(); }

// Fits title, icon, text area and buttons to one layout. It can run twice for one message, so it
// adds the icon only if it is not yet a child and takes out whatever an earlier message left
// behind. The member buttonSet must already be set.
void CMessageDlg::Arrange(const Layout& layout, uint32_t iconKind, const char16_t* title, bool useTitle) {
    GuiPrompt* prompt = Title();
    // The four kinds from 0 to 3 also index kKindTitles; larger values take the branch without an
    // icon and always show the given title.
    if (iconKind <= kInformation) {
        if (prompt) {
            if (useTitle)
                prompt->SetText(title ? title : u"");
            else
                prompt->SetText(TextOf(language, kKindTitles[iconKind]).c_str());
        }
        if (cIcon) {
            cIcon->SetBitmap(MessageIcon(iconKind));
            if (cIcon->Parent() != this) Add(cIcon, false);
            cIcon->Resize(layout.icon);
        }
        if (cMemo) cMemo->Resize(layout.textWithIcon);
    } else {
        if (prompt) prompt->SetText(title ? title : u"");
        if (cIcon && cIcon->Parent() == this) Remove(cIcon, false);
        if (cMemo) cMemo->Resize(layout.textWithoutIcon);
    }
    // Taken from the box's current area, so the box must be resized to the layout's dialog area
    // before this call.
    const int cx = Full.Left + Full.Width() / 2;
    struct Place {
        CButton* button;
        int left;
    };
    // The offsets below place buttons 110 wide with gaps of 8. Three buttons start at -173, -55
    // and 63, steps of 118; two start at -114 and 4, so the first ends at -4.
    Place places[3] = {};
    int count = 0;
    switch (buttonSet) {
        case kCancel:
            places[count++] = {cCancel, cx - 55};
            break;
        case kCancelOk:
            places[count++] = {cCancel, cx - 114};
            places[count++] = {cOK, cx + 4};
            break;
        case kYesNo:
            places[count++] = {cYes, cx - 114};
            places[count++] = {cNo, cx + 4};
            break;
        case kCancelYesNo:
            places[count++] = {cCancel, cx - 173};
            places[count++] = {cYes, cx - 55};
            places[count++] = {cNo, cx + 63};
            break;
        default:
            places[count++] = {cOK, cx - 55};
            break;
    }
    // All four buttons are visited, not just those placed, so that a button from the previous set
    // is hidden. The box is passed on only where a button has to enter or leave it; otherwise the
    // argument is null.
    for (CButton* button : {cOK, cCancel, cYes, cNo}) {
        if (!button) continue;
        bool shown = false;
        for (int i = 0; i < count; ++i) {
            if (places[i].button != button) continue;
            shown = true;
            button->ShowIn(button->Parent() == this ? nullptr : this, false);
            button->Resize(
                GuiArea(places[i].left, layout.buttonRow.Top, places[i].left + kButtonWidth, layout.buttonRow.Bottom));
        }
        if (!shown) button->HideFrom(button->Parent() == this ? this : nullptr, false);
    }
}

CButton* CMessageDlg::DefaultButtonOf(uint32_t defaultButton) const {
    switch (defaultButton) {
        case kDefaultOk:
            return cOK;
        case kDefaultYes:
            return cYes;
        case kDefaultNo:
            return cNo;
        default:
            return cCancel;
    }
}

void CMessageDlg::Show(GuiThing* returnTo, const char16_t* text, const char16_t* title, uint32_t iconKind, uint32_t set,
                       uint32_t defaultButton, uint8_t lang, bool useTitle) {
    GuiLockGuard lock;
    // Hiding a focused button or adding the box makes the box the input
    // thing, and a window that becomes the input thing focuses its first
    // button; the box decides on its default itself instead.
    placingFocus = true;
    // Size, text and buttons are settled before the box is added to the screen, and the focus
    // choice below relies on the buttons' parents set here.
    PlaceContent(text, title, iconKind, set, lang, useTitle);
    returnWindow = returnTo;
    if (GuiPresentationManager* pm = GuiThing::Presentation()) {
        pm->Add(this, true);
        // A default that names a button the set does not show leaves every
        // button unfocused: the box itself keeps the input.
        CButton* button = DefaultButtonOf(defaultButton);
        pm->GiveFocus(button && button->Parent() == this ? static_cast<GuiThing*>(button) : this);
    }
    placingFocus = false;
}

void CMessageDlg::PlaceContent(const char16_t* text, const char16_t* title, uint32_t iconKind, uint32_t set,
                               uint8_t lang, bool useTitle) {
    // Arrange reads this member, so it is set before the first arrangement.
    buttonSet = set;
    SetLanguage(lang);
    if (!(Full == small.dialog)) Resize(small.dialog);
    Arrange(small, iconKind, title, useTitle);
    if (cMemo) cMemo->SetText(text ? text : u"");
    // Whether the text fits is found by trying it in the small box, where an icon also narrows the
    // text area. The second Arrange only resizes the memo, so the text need not be set again.
    if (TextScrolls()) {
        Resize(large.dialog);
        Arrange(large, iconKind, title, useTitle);
    }
    // The memo is reused, so a position scrolled to in an earlier message must not carry over.
    if (cMemo) cMemo->SetTopLine(0, GuiThing::Screen() != nullptr && cMemo->IsVisible());
}

// The box is removed first and the return window raised after it. That window is held as a bare
// pointer and must still exist here; if it is null or has no parent, nothing is raised.
void CMessageDlg::Close() {
    GuiLockGuard lock;
    GuiPresentationManager* pm = GuiThing::Presentation();
    if (pm && Parent() == pm) pm->Remove(this, true);
    if (returnWindow && returnWindow->Parent()) returnWindow->Parent()->RaiseChild(returnWindow, true);
}

void CMessageDlg::OnOk() { Close(); }
void CMessageDlg::OnCancel() { Close(); }
void CMessageDlg::OnYes() { Close(); }
void CMessageDlg::OnNo() { Close(); }

void CMessageDlg::ScrollUp() {
    if (cMemo) cMemo->ScrollLineUp();
}

void CMessageDlg::ScrollDown() {
    if (cMemo) cMemo->ScrollLineDown();
}

void CMessageDlg::OnUp() { ScrollUp(); }
void CMessageDlg::OnDown() { ScrollDown(); }

// Enter and Escape click OK and Cancel only where those are shown: a button
// outside the dialog has no parent to receive its signal.
void CMessageDlg::OnEnter(uint8_t) {
    // Message receives this as Signal(kOkId, 4) and calls OnOk, so a derived class needs to
    // override just that one method.
    if (cOK && cOK->Parent() == this) cOK->SendSignal(4);
}

void CMessageDlg::OnEscape() {
    if (cCancel && cCancel->Parent() == this) cCancel->SendSignal(4);
}

// Acts on the codes OnFocus stored last, not on the button set; a key with code 0 falls through to
// the default and does nothing.
void CMessageDlg::OnSoftKey(uint16_t index) {
    if (index > 3) return;
    switch (static_cast<int32_t>(softKeyCodes[index])) {
        case kCodeOk:
            OnOk();
            break;
        case kCodeCancel:
            OnCancel();
            break;
        case kCodeYes:
            OnYes();
            break;
        case kCodeNo:
            OnNo();
            break;
        case kCodeLineUp:
            ScrollUp();
            break;
        case kCodeLineDown:
            ScrollDown();
            break;
        default:
            break;
    }
}

void CMessageDlg::OnWheel(int32_t step) {
    // With two or more buttons the wheel moves the focus by a queued Tab, or Shift+Tab for a step
    // below 1. With one button it scrolls the text instead. Either way a call acts once, so a step
    // of 3 counts like 1.
    if (buttonSet >= kCancelOk) {
        GuiMessage tab(GuiMsg::KeyDown);
        tab.Param = GuiKey::Tab;
        tab.SetValue(step >= 1 ? 0 : GuiMod::Shift);
        if (GuiMessageQueue* queue = GuiThing::MessageQueue()) queue->Push(tab);
        return;
    }
    if (step >= 1) ScrollDown();
    if (step < 0) ScrollUp();
}

void CMessageDlg::OnFocus() {
    // The variable is read anew each time, so the window behind may change between calls; while it
    // holds null the stored codes stay as they were.
    CBasicWindow* window = softKeyWindow ? *softKeyWindow : nullptr;
    if (!window) return;
    const int32_t(&codes)[4] = TextScrolls() ? kKeysScroll[SetIndex(buttonSet)] : kKeysFit[SetIndex(buttonSet)];
    for (uint8_t i = 0; i < 4; ++i) {
        softKeyCodes[i] = static_cast<uint32_t>(codes[i]);
        const bool on = codes[i] != 0;
        window->SetSoftKey(i, codes[i], true, on ? 15 : 0, on ? 4 : 8, false);
    }
    // All four keys are set first, then the window is drawn once.
    if (GuiThing::Screen()) {
        window->Invalidate(window->Full);
        window->Draw();
    }
}

// The lock is held while the handlers run, and Close takes it again on the same thread, so it has
// to allow nesting.
int32_t CMessageDlg::Message(GuiMessage* msg) {
    GuiLockGuard lock;
    switch (msg->Type) {
        // Signal folds button id and signal code into one constant usable as a case label; only
        // code 4 counts as a choice, other codes go to CStdDialog.
        case GuiMsg::Signal(kOkId, 4):
            OnOk();
            return 0;
        case GuiMsg::Signal(kCancelId, 4):
            OnCancel();
            return 0;
        case GuiMsg::Signal(kYesId, 4):
            OnYes();
            return 0;
        case GuiMsg::Signal(kNoId, 4):
            OnNo();
            return 0;
        case GuiMsg::Wheel:
            OnWheel(WheelSteps(msg->Value()));
            return 0;
        case GuiMsg::BecameInput:
            if (placingFocus) return 0;
            return CStdDialog::Message(msg);
        default:
            return CStdDialog::Message(msg);
    }
}
