/*
 * Offers the accounts that may confirm as rows of a list and turns the chosen row into one event
 * for the login dialog. The rows are made once in the constructor and reused: FillAndShow takes
 * them off the list, refills them from user management, fits the window to their number and gives
 * it the focus. Enter or the OK button runs Choose, Escape or soft key 0 sends the escape event,
 * and both ways end in Hide. LinkLogin and SetUserManagement have to come before FillAndShow;
 * without them the list holds just the back entry and an answer is deleted unsent.
 */
#include "firmware/users/CSelectUser.hpp"

#include <algorithm>
#include <string>

#include "firmware/core/Events.hpp"
#include "firmware/core/IUserManagement.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/parameters/DeviceTexts.hpp"
#include "firmware/screens/CBasicWindow.hpp"
#include "firmware/screens/CButton.hpp"
#include "firmware/screens/CChoiceItem.hpp"
#include "firmware/screens/CVertList.hpp"
#include "firmware/screens/ScreenFonts.hpp"
#include "firmware/screens/ScreenListParts.hpp"
#include "framework/rtreactive.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"
#include "gui-toolkit/GuiPrompt.hpp"

namespace {
constexpr std::uint16_t kDialogStyle = 0x10;
constexpr std::uint16_t kListStyle = 0x2002;
constexpr std::uint16_t kItemStyle = 0x8041;
constexpr std::uint16_t kButtonStyle = 0x8080;
constexpr std::uint16_t kOkId = 1;
constexpr int kButtonWidth = 110, kButtonHeight = 32;
constexpr int kMargin = 8;
constexpr std::uint32_t kEscCode = 1005;
}  // namespace

CSelectUser::CSelectUser(const vt::params::ModuleFormat* fmt, CBasicWindow* const* screen, std::uint8_t ownerFlag)
    : CStdDialog(0, 0, kWidth, kHeight, fmt, screen, "cSelectUser", ownerFlag, kDialogStyle, 1) {
    GuiLockGuard lock;
    if (GuiPrompt* title = Title()) title->MakeCopy();
    softKeyCodes[0] = kEscCode;
    rowHeight = static_cast<std::uint16_t>(FontText26.Height + 1);
    const int bx = Client.Left + Client.Width() / 2 - kButtonWidth / 2;
    const int by = Client.Bottom - kMargin - kButtonHeight;
    cOK = TaggedNewObject<CButton>("cSelectUser::cOK", ownerFlag,
                                   GuiArea(bx, by, bx + kButtonWidth, by + kButtonHeight), u"OK", kOkId, kButtonStyle);
    if (cOK) {
        cOK->SetFont(&FontText26);
        cOK->Colors[0] = 7;
        cOK->Colors[2] = 0;
        Add(cOK, false);
    }
    const int top = Client.Top + TitleHeight() + kMargin;
    const int bottom = by - kMargin;
    cList = TaggedNewObject<CVertList>("cSelectUser::cList", ownerFlag,
                                       GuiArea(Client.Left + kMargin, top, Client.Right - kMargin, bottom),
                                       static_cast<std::uint16_t>(0), kListStyle);
    if (cList) {
        cList->SetScrollMode(GuiScrollMode::VAuto);
        cList->Colors[0] = 15;
        // The list is taken out of the focus order; the dialog's own key handlers move its
        // selection.
        cList->RemoveStatus(GuiStatus::TabStop | GuiStatus::AcceptsFocus);
        Add(cList, false);
        // Whole rows only: the dialog gives up the remainder.
        const int height = cList->Full.Height();
        // Two pixels of the height are not counted for rows. With a height of 200 and rows of 30,
        // 198 / 30 gives 6 visible rows and a rest of 18, by which list, button and dialog then
        // all end higher.
        visibleRows = static_cast<std::uint16_t>(std::max(0, (height - 2) / rowHeight));
        const int rest = std::max(0, height - 2) % rowHeight;
        cList->Resize(GuiArea(cList->Full.Left, cList->Full.Top, cList->Full.Right, cList->Full.Bottom - rest));
        if (cOK) cOK->Resize(GuiArea(cOK->Full.Left, cOK->Full.Top - rest, cOK->Full.Right, cOK->Full.Bottom - rest));
        Resize(GuiArea(Full.Left, Full.Top, Full.Right, Full.Bottom - rest));
    }
    const int itemWidth = cList ? cList->Client.Width() : Client.Width();
    // One row more than the table has accounts, so that the back entry finds a place even when all
    // of them are listed. The rows stay outside the list until AddItem puts them in.
    for (int i = 0; i <= MAX_USER; ++i)
        items[i] = TaggedNewObject<CChoiceItem>(i < MAX_USER ? "cSelectUser::Item[i]" : "cSelectUser::Item[MAX_USER]",
                                                ownerFlag, GuiArea(0, 0, itemWidth - 1, rowHeight - 1),
                                                static_cast<std::uint16_t>(i + 1), kItemStyle);
    // These trimmed sizes are the base for FitToItems. It computes from them and not from the
    // current size, so repeated openings do not shrink the dialog further and further.
    fullDialog = Full;
    if (cList) fullList = cList->Full;
    if (cOK) fullButton = cOK->Full;
}

CSelectUser::~CSelectUser() {
    GuiLockGuard lock;
    if (GuiPresentationManager* pm = GuiThing::Presentation(); pm && Parent() == pm) pm->Remove(this, false);
    PurgeQueuedMessages(this);
    // The rows belong to this dialog, not to the list. They leave the list before they are
    // deleted, so that it is not left with pointers to dead children when it goes itself.
    for (CChoiceItem*& item : items) {
        if (item && cList && item->Parent() == cList) cList->Remove(item, false);
        delete item;
        item = nullptr;
    }
    DeletePart(this, cList);
    DeletePart(this, cOK);
    itsLogin = nullptr;
    loginWindow = nullptr;
    itsIUserManagement = nullptr;
}

bool CSelectUser::IsOpen() const {
    GuiPresentationManager* pm = GuiThing::Presentation();
    return pm && Parent() == pm;
}

void CSelectUser::AddItem(std::uint16_t value, const char16_t* text) {
    // Rows are handed out in order, so the row at list index n is items[n]; Choose depends on
    // that. A row that could not be allocated is skipped without being counted.
    CChoiceItem* item = itemCount <= MAX_USER ? items[itemCount] : nullptr;
    if (!item || !cList) return;
    item->Set(value, text, 0);
    item->SetChecked(false, false);
    cList->AddToEnd(item, false);
    ++itemCount;
}

void CSelectUser::FillAndShow() {
    GuiLockGuard lock;
    for (CChoiceItem* item : items)
        if (item && cList && item->Parent() == cList) cList->Remove(item, false);
    itemCount = 0;
    const vt::params::Language language =
        vt::params::DisplayLanguage(Format() ? Format()->language : vt::params::kEnglish);
    if (IUserManagement* users = itsIUserManagement) {
        const std::uint16_t accounts = std::min<std::uint16_t>(users->CountUsers(), MAX_USER);
        // The value of a row is the table position, which differs from the row number once an
        // account lacks the right: with positions 0, 2 and 3 entitled, rows 0, 1 and 2 carry 0, 2
        // and 3, and the back entry in row 3 carries 3 as well.
        for (std::uint16_t i = 0; i < accounts && itemCount < MAX_USER; ++i) {
            if (!users->UserHasRight(i, kConfirmRight)) continue;
            const std::u16string id = users->GetUserIdAt(i);
            const std::u16string name = users->GetUserNameAt(i);
            std::u16string text;
            if (id.empty()) {
                const std::string number = std::to_string(i + 1);
                text = u"User " + std::u16string(number.begin(), number.end());
            } else if (name.empty())
                text = id;
            else
                text = id + u" (" + name + u")";
            AddItem(i, text.c_str());
        }
    }
    const std::u16string back(vt::params::GuiText(language, kBackText));
    AddItem(itemCount, back.c_str());
    // The fit has to follow the last AddItem, since it depends on the row count and resizes the
    // rows, and to precede PositionChildren, which then works with the final sizes.
    FitToItems();
    if (cList) {
        cList->PositionChildren();
        cList->SelectIndex(0);
    }
    if (GuiPrompt* title = Title()) {
        const std::u16string text(vt::params::GuiText(language, kTitleText));
        title->SetText(text.c_str());
    }
    if (GuiPresentationManager* pm = GuiThing::Presentation()) {
        // An open dialog that is filled again is already a child of the manager and must not be
        // added twice.
        if (Parent() != pm) pm->Add(this, true);
        pm->GiveFocus(this);
    }
}

void CSelectUser::FitToItems() {
    if (!cList) return;
    if (itemCount > visibleRows) {
        Resize(fullDialog);
        cList->Resize(fullList);
        if (cOK) cOK->Resize(fullButton);
        cList->SetScrollMode(GuiScrollMode::VAuto);
    } else {
        // With a full list height of 182, rows of 30 and two entries, 60 pixels are needed of 180,
        // so d is 120: list and dialog lose 120 at the bottom and the button moves up by 120.
        // Fewer entries than kMinRows still get the height of kMinRows rows.
        const int shown = std::max<int>(itemCount, kMinRows) * rowHeight;
        const int d = (fullList.Height() - 2) - shown;
        cList->SetScrollMode(GuiScrollMode::Live);
        Resize(GuiArea(fullDialog.Left, fullDialog.Top, fullDialog.Right, fullDialog.Bottom - d));
        cList->Resize(GuiArea(fullList.Left, fullList.Top, fullList.Right, fullList.Bottom - d));
        if (cOK) cOK->Resize(GuiArea(fullButton.Left, fullButton.Top - d, fullButton.Right, fullButton.Bottom - d));
    }
    CenterWindowOnScreen(this);
    for (CChoiceItem* item : items)
        if (item && item->Parent() == cList) item->Resize(GuiArea(0, 0, cList->Full.Width() - 3, rowHeight - 1));
}

void CSelectUser::Send(RtEvent* event) {
    // The event belongs to the receiver once it is accepted; without a login, or when it is
    // refused, it is deleted here.
    if (!itsLogin || !itsLogin->GenerateDefaultEvent(event)) delete event;
}

void CSelectUser::Choose() {
    const int32_t index = cList ? cList->SelectedIndex() : -1;
    // No list or no selection gives no row, which ends as going back.
    const CChoiceItem* item = index >= 0 && index <= MAX_USER ? items[index] : nullptr;
    const std::uint16_t value = item ? item->ItemId() : MAX_USER;
    std::u16string id, name;
    // The back entry's value is the count of listed accounts, which may
    // equal a real table position: only the entries before it name one.
    if (item && index + 1 < itemCount && value < MAX_USER && itsIUserManagement) {
        id = itsIUserManagement->GetUserIdAt(value);
        name = itsIUserManagement->GetUserNameAt(value);
    }
    // An ID is empty for the back entry and also when user management no longer has one at that
    // position, so an account that vanished while the list was open answers like Escape.
    if (id.empty()) {
        Send(new evEscape);
    } else {
        Send(new evUserIDSelected(id.c_str(), name.c_str()));
    }
    Hide();
}

void CSelectUser::Hide() {
    GuiLockGuard lock;
    GuiPresentationManager* pm = GuiThing::Presentation();
    if (pm && Parent() == pm) pm->Remove(this, true);
    // The focus goes back after the removal, and just to a login window that still has a parent.
    if (pm && loginWindow && loginWindow->Parent()) pm->GiveFocus(loginWindow);
}

int32_t CSelectUser::Message(GuiMessage* msg) {
    if (msg->Type == GuiMsg::Signal(kOkId, 4)) {
        OnEnter(0);
        return 0;
    }
    return CStdDialog::Message(msg);
}

void CSelectUser::OnDown() {
    if (cList) cList->SelectNext(1);
}

void CSelectUser::OnUp() {
    if (cList) cList->SelectPrevious(1);
}

void CSelectUser::OnLeft(uint32_t steps) {
    if (cList) cList->SelectPrevious(steps);
}

void CSelectUser::OnRight(uint32_t steps) {
    if (cList) cList->SelectNext(steps);
}

void CSelectUser::OnEnter(uint8_t) { Choose(); }

void CSelectUser::OnEscape() {
    Send(new evEscape);
    Hide();
}

void CSelectUser::OnSoftKey(uint16_t key) {
    // Key 0 is the one that the constructor labels with kEscCode.
    if (key == 0) OnEscape();
}
