/*
 * Lets the user pick one value from a parameter's list, or No or Yes for other parameters. The
 * item objects are made once and reused: Open detaches them, fills as many as it needs, puts a
 * cancel entry last and shrinks the window to fit. Keys, wheel and buttons only move the selection
 * or end the editing. ValidateValue turns the selected position into currentValue, which
 * StoreValue writes to the parameter.
 */
#include "firmware/menus/CEditChoice.hpp"

#include <algorithm>

#include "firmware/core/CoreAssert.hpp"
#include "firmware/core/Events.hpp"
#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/menus/CMenuFkts.hpp"
#include "firmware/menus/IEditorOwner.hpp"
#include "firmware/screens/CBasicWindow.hpp"
#include "firmware/screens/CButton.hpp"
#include "firmware/screens/CChoiceItem.hpp"
#include "firmware/screens/CVertList.hpp"
#include "firmware/screens/ScreenFonts.hpp"
#include "firmware/screens/ScreenKeys.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"

namespace params = vt::params;

namespace {
constexpr uint16_t kListStyle = 0x2002;
constexpr uint16_t kItemStyle = 0x8041;
constexpr uint16_t kGuiTextYes = 14, kGuiTextNo = 15;
constexpr int32_t kCodeEsc = 1005, kCodeHelp = 1013, kCodeOk = 1003;
constexpr int kOkRow = 48;  // room under the list for the OK button
// A list value that stands for no choice: Open leaves it out and ValidateValue refuses it.
constexpr uint16_t kNoEntry = 0xFFFF;
}  // namespace

CEditChoice::CEditChoice(GuiThing* owner, int16_t x, int16_t y, int16_t width, int16_t height, const ModuleFormat* fmt,
                         uint16_t maxEntries, CBasicWindow* const* keys, uint8_t flag)
    : CEditor(owner, x, y, width, height, fmt, keys, flag), capacity(maxEntries) {
    // The menus pass their layout's longest list; more would overrun the slots.
    CORE_ASSERT(maxEntries <= kMaxEntries);
    GuiLockGuard lock;
    BuildChoiceList();
}

CEditChoice::~CEditChoice() {
    GuiLockGuard lock;
    // False also makes the menu forget this editor, so it is not left with a pointer to a deleted
    // object.
    RemoveChildren(false);
}

// The order counts: Layout needs the list and yields the line height the items are made with, and
// the full sizes are recorded only after everything has its final place.
void CEditChoice::BuildChoiceList() {
    cList = TaggedNewObject<CVertList>("cEditChoice::cList", OwnerFlag(),
                                       GuiArea(workArea.Left, workArea.Top, workArea.Right, workArea.Bottom - kOkRow),
                                       static_cast<uint16_t>(0), kListStyle);
    if (cList) {
        cList->SetScrollMode(GuiScrollMode::VAuto);
        cList->Colors[0] = 15;
        // The list takes no focus itself; Message and OnWheel move its selection for it.
        cList->RemoveStatus(GuiStatus::TabStop | GuiStatus::AcceptsFocus);
        Add(cList, false);
    }
    entryCount = 0;
    currentValue = 0;
    Layout();
    const int itemWidth = cList ? cList->Client.Width() : workArea.Width();
    // One slot more than capacity, so the cancel entry still has a place when the list is full: a
    // capacity of 10 makes slots 0 to 10.
    for (uint16_t slot = 0; slot <= capacity; ++slot) {
        items[slot] = TaggedNewObject<CChoiceItem>(
            slot < capacity ? "cEditChoice::Item[i]" : "cEditChoice::Item[MaxItems]", OwnerFlag(),
            GuiArea(0, 0, itemWidth - 1, lineHeight - 1), static_cast<uint16_t>(slot + 1), kItemStyle);
    }
    BuildExtras();
    // FitToEntries works from these recorded sizes, so repeated openings don't shrink the window
    // further each time.
    fullWindow = Full;
    if (cList) fullList = cList->Full;
    if (cOK) fullOk = cOK->Full;
}

void CEditChoice::Layout() {
    lineHeight = static_cast<int16_t>(FontText26.Height + 1);
    const int listHeight = cList ? cList->Full.Height() : workArea.Height() - kOkRow;
    // Two pixels of the height are not available for lines. A list 200 high with lines of 27 shows
    // 198 / 27 = 7 lines; the remaining 9 pixels are taken off the window and the list ends up 191
    // high.
    visibleLines = static_cast<uint16_t>(std::max(0, (listHeight - 2) / lineHeight));
    const int rest = std::max(0, listHeight - 2) % lineHeight;
    Resize(GuiArea(Full.Left, Full.Top, Full.Right, Full.Bottom - rest));
    if (cList)
        cList->Resize(GuiArea(cList->Full.Left, cList->Full.Top, cList->Full.Right,
                              cList->Full.Top + visibleLines * lineHeight + 1));
}

void CEditChoice::BuildExtras() {
    // Cancelling is done through the last list entry or soft key 0, and help through soft key 2,
    // so only the OK button stays in the window.
    if (cCancel) cCancel->HideFrom(this, false);
    if (cHelp) cHelp->HideFrom(this, false);
    if (cOK) {
        const int x = Client.Left + Client.Width() / 2 - 40, y = Client.Bottom - 43;
        cOK->Resize(GuiArea(x, y, x + 80, y + 32));
    }
}

void CEditChoice::Resize(const GuiArea& area) {
    GuiLockGuard lock;
    CEditor::Resize(area);
}

void CEditChoice::RemoveChildren(bool keepMenuLink) {
    GuiLockGuard lock;
    TakeOffScreen();
    for (CChoiceItem*& item : items) {
        // An item is taken out of the list before it is deleted, so the list never holds a dead
        // pointer. Items not in use belong to no list and are freed here as well.
        if (item && cList && item->Parent() == cList) cList->Remove(item, false);
        delete item;
        item = nullptr;
    }
    DeletePart(this, cList);
    if (!keepMenuLink && GetItsCMenu()) GetItsCMenu()->ForgetEditor(this);
    // The menu link has been dealt with above, hence true for the base.
    CEditor::RemoveChildren(true);
}

int32_t CEditChoice::SelectedIndex() const { return cList ? cList->SelectedIndex() : -1; }

void CEditChoice::AppendEntry(uint16_t value, const char16_t* text, uint8_t alignment) {
    // The comparison includes capacity itself, which is the cancel entry's slot. Without a free
    // slot the entry is dropped and not counted.
    CChoiceItem* item = entryCount <= capacity ? items[entryCount] : nullptr;
    if (!item || !cList) return;
    item->Set(value, text, alignment);
    item->SetChecked(false, false);
    cList->AddToEnd(item, false);
    ++entryCount;
}

void CEditChoice::Open(const Record* r, uint16_t inst, const char16_t* newTitle, bool redraw) {
    GuiLockGuard lock;
    parameter = r;
    instance = inst;
    // Items from the previous opening are only detached, not deleted, and lose their check marks.
    for (CChoiceItem* item : items) {
        if (item && cList && item->Parent() == cList) cList->Remove(item, false);
        if (item) item->SetChecked(false, false);
    }
    entryCount = 0;
    int32_t selection = 0;
    const CMenuFkts* fkts = GetItsCMenuFkts();
    const params::ModuleDesc* module = Module();
    const params::ListDesc* list = module && r ? module->ListOf(*r) : nullptr;
    // The model's lists carry no alignment of their own: left.
    constexpr uint8_t alignment = 0;
    const params::Language language = ModuleLanguage();  // the base takes it over only in its Open
    if (r && r->type == params::kListValue) {
        currentValue = 0;
        if (fkts) fkts->GetListValue(r, inst, &currentValue);
        const params::ParamHandlers* handlers = Handlers();
        // Stops at capacity, not beyond it, which keeps the last slot free for the cancel entry.
        for (uint16_t p = 0; list && p < list->count && entryCount < capacity; ++p) {
            const int32_t value = list->ValueAt(p);
            if (value < 0 || value == kNoEntry) continue;
            const auto v = static_cast<uint16_t>(value);
            if (handlers && handlers->isEntryAllowed && handlers->isEntryAllowed(inst, v) != 1) continue;
            char16_t buffer[params::kEntryTextCapacity] = {};
            std::u16string_view text;
            // The handler's text wins only if it returns non-null and has written something;
            // otherwise the list's own text is used.
            if (handlers && handlers->getEntryText &&
                handlers->getEntryText(inst, v, params::kEntryTextCapacity, buffer) != nullptr && buffer[0])
                text = buffer;
            else
                text = list->EntryText(language, p);
            // Cut to 30 characters; the copy also supplies the terminating zero that a view does
            // not guarantee.
            const std::u16string entry(text.substr(0, 30));
            // The position among the shown entries counts, not p: if places 0 and 1 were skipped,
            // place 2 is entry 0. If the current value itself was skipped, the first entry is
            // selected.
            if (v == currentValue) selection = entryCount;
            AppendEntry(v, entry.c_str(), alignment);
        }
    } else {
        uint8_t stored = 0;
        if (fkts && r) fkts->GetValueU8(r, inst, &stored);
        currentValue = stored;
        selection = stored != 0 ? 1 : 0;
        const std::u16string no(params::GuiText(language, kGuiTextNo)), yes(params::GuiText(language, kGuiTextYes));
        AppendEntry(0, no.c_str(), alignment);
        AppendEntry(1, yes.c_str(), alignment);
    }
    const char16_t cancel[2] = {kCancelMark, 0};
    // After five choices this entry carries the value 5, which may equal a real one, so OnOk
    // recognises it by its last position and not by its value.
    AppendEntry(entryCount, cancel, alignment);
    FitToEntries();
    if (cList) {
        cList->PositionChildren();
        if (selection >= entryCount) selection = 0;
        cList->SelectIndex(selection);
    }
    // Opened without drawing; the window is drawn once at the end, when the focus is set too.
    CEditor::Open(r, inst, newTitle, false);
    FocusDefault();
    if (redraw) {
        Invalidate(Full);
        Draw();
    }
}

void CEditChoice::FitToEntries() {
    if (!cList) return;
    if (entryCount > visibleLines) {
        Resize(fullWindow);
        cList->Resize(fullList);
        if (cOK) cOK->Resize(fullOk);
        cList->SetScrollMode(GuiScrollMode::VAuto);
    } else {
        const int shown = std::max<int>(entryCount, 2) * lineHeight;
        cList->SetScrollMode(GuiScrollMode::Live);
        // The surplus height, taken equally from window, list and OK button. With a full list of
        // 191 and three entries of 27 it is 189 - 81 = 108.
        const int d = (fullList.Height() - 2) - shown;
        Resize(GuiArea(fullWindow.Left, fullWindow.Top, fullWindow.Right, fullWindow.Bottom - d));
        cList->Resize(GuiArea(fullList.Left, fullList.Top, fullList.Right, fullList.Bottom - d));
        if (cOK) cOK->Resize(GuiArea(fullOk.Left, fullOk.Top - d, fullOk.Right, fullOk.Bottom - d));
    }
    // Centred again because the height may have changed.
    if (GuiThing* owner = OwnerWindow()) owner->Center(this);
    for (CChoiceItem* item : items)
        if (item && item->Parent() == cList) item->Resize(GuiArea(0, 0, cList->Full.Width() - 2 - 1, lineHeight - 1));
}

bool CEditChoice::ValidateValue() {
    const int32_t p = SelectedIndex();
    if (p < 0 || p >= capacity + 1 || !items[p]) return false;
    // currentValue takes the selected value before it is checked, so it has changed even when the
    // answer is false.
    currentValue = items[p]->ItemId();
    if (currentValue == kNoEntry) return false;
    return AskHandler(&currentValue);
}

void CEditChoice::OnOk() {
    const int32_t p = SelectedIndex();
    // With five choices and the cancel entry, entryCount is 6: positions 0 to 4 confirm, while
    // position 5 and no selection (-1) cancel.
    if (p >= 0 && p + 1 < entryCount) {
        ConfirmValue();
        return;
    }
    CancelEdit();
}

void CEditChoice::StoreValue() {
    CMenuFkts* fkts = GetItsCMenuFkts();
    if (!fkts || !parameter) return;
    // The same split by type as in Open; whatever is not a list value is stored as 0 or 1.
    if (parameter->type == params::kListValue)
        fkts->SetListValue(parameter, instance, currentValue);
    else
        fkts->SetValueU8Changed(parameter, instance, currentValue != 0 ? 1 : 0);
}

// The numbers match the places given out in SetSoftKeys; key 1 has no code there and does nothing
// here.
void CEditChoice::OnSoftKey(int16_t key) {
    switch (key) {
        case 0:
            CancelEdit();
            break;
        case 2:
            ShowHelp();
            break;
        case 3:
            OnOk();
            break;
        default:
            break;
    }
}

void CEditChoice::OnWheel(int32_t step) {
    if (!cList) return;
    const int32_t steps = WheelSteps(step);
    if (steps > 0) cList->SelectNext(static_cast<uint32_t>(steps));
    // The count is unsigned, so a backward turn is negated first; zero steps move nothing.
    if (steps < 0) cList->SelectPrevious(static_cast<uint32_t>(-steps));
}

void CEditChoice::SetSoftKeys() {
    CBasicWindow* window = SoftKeyWindow();
    if (!window) return;
    window->SetSoftKey(0, kCodeEsc, true, 15, 4, false);
    window->SetSoftKey(1, 0, true, 0, 8, false);
    window->SetSoftKey(2, kCodeHelp, true, 15, 4, false);
    window->SetSoftKey(3, kCodeOk, true, 15, 4, false);
    if (Screen()) {
        window->Invalidate(window->Full);
        window->Draw();
    }
}

int32_t CEditChoice::Message(GuiMessage* msg) {
    GuiLockGuard lock;
    switch (msg->Type) {
        case GuiMsg::KeyDown:
            if (!cList) break;
            // Left and right act like up and down. Without a list the key goes to the base class.
            if (msg->Param == GuiKey::Up || msg->Param == GuiKey::Left) {
                cList->SelectPrevious(1);
                return 0;
            }
            if (msg->Param == GuiKey::Down || msg->Param == GuiKey::Right) {
                cList->SelectNext(1);
                return 0;
            }
            break;
        case GuiMsg::Signal(kOkId, 4):
            // Goes through OnOk like soft key 3, so the button also cancels when the cancel entry
            // is selected.
            OnOk();
            return 0;
        case GuiMsg::Signal(kHelpId, 4):
            ShowHelp();
            return 0;
        default:
            break;
    }
    return CEditor::Message(msg);
}
