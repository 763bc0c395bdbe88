/*
 * Runs a one-row key pad that puts function text into a formula editor. Open picks a key set,
 * relabels the row, adds the pad to the presentation manager and focuses a key. A click comes back
 * through Message as a signal and goes to InsertKey, which hands the text to the editor and then
 * closes the pad. Pad and editor hold pointers to each other, and the pad reports its showing and
 * hiding to the editor. The key objects are built once and afterwards only hidden, shown or
 * relabelled.
 */
#include "firmware/menus/CEditPopup.hpp"

#include "firmware/core/TaggedAlloc.hpp"
#include "firmware/menus/CEditMath.hpp"
#include "firmware/menus/CPadKey.hpp"
#include "firmware/screens/CBasicWindow.hpp"
#include "firmware/screens/ScreenFonts.hpp"
#include "firmware/screens/ScreenKeys.hpp"
#include "gui-toolkit/GuiLock.hpp"
#include "gui-toolkit/GuiPresentationManager.hpp"

namespace {

constexpr uint16_t kFrameStyle = 0x10, kKeyStyle = 0x8000;
constexpr uint8_t kBackground = 195, kKeyFill = 245, kKeyText = 4, kEscText = 0;
constexpr int kKeyWidth = 46, kKeyHeight = 32, kKeyStep = 54, kMargin = 16;
// The last key starts at 16 + 12 * 54 = 664 and ends at 709, inside the width of 46 * 13 + 136 =
// 734. The height leaves 16 above and below the keys.
constexpr int kWidth = kKeyWidth * CEditPopup::kKeyCount + 136, kHeight = kKeyHeight + 32;
constexpr int32_t kCodeEsc = 1005;

using PadEntry = CEditPopup::SetEntry;
constexpr PadEntry kSets[CEditPopup::kSetCount][CEditPopup::kSetKeys] = {
    {{u"if", "if(;;)", 3},
     {u"and", "and(;)", 4},
     {u"or", "or(;)", 3},
     {u"not", "not()", 4},
     {u"<", "<", 1},
     {u"<=", "<=", 2},
     {u">", ">", 1},
     {u">=", ">=", 2},
     {u"=", "=", 1},
     {u"<>", "<>", 2},
     {u"&&", "&&", 2},
     {u"||", "||", 2}},
    {{u"sin", "sin()", 4},
     {u"cos", "cos()", 4},
     {u"tan", "tan()", 4},
     {u"asin", "asin()", 5},
     {u"acos", "acos()", 5},
     {u"atan", "atan()", 5},
     {u"rad", "rad()", 4},
     {u"grad", "grad()", 5},
     {u"", "", 0},
     {u"", "", 0},
     {u"", "", 0},
     {u"", "", 0}},
};
// Entry returns a reference, so its out-of-range answer needs static storage; offset 0 makes it
// read like a hidden key.
constexpr PadEntry kNone{u"", "", 0};

}  // namespace

const CEditPopup::SetEntry& CEditPopup::Entry(uint32_t set, int position) {
    if (set >= kSetCount || position < 0 || position >= kSetKeys) return kNone;
    return kSets[set][position];
}

CEditPopup::CEditPopup(GuiThing* parent, int16_t x, int16_t y, int16_t width, int16_t height,
                       const vt::params::ModuleFormat* fmt, CBasicWindow* const* keys, uint8_t flag)
    : CGuiDecoratedWindow(kFrameStyle), ownerFlag(flag), format(fmt), parentWindow(parent), softKeyWindow(keys) {
    GuiLockGuard lock;
    Colors[0] = kBackground;
    PlaceAt(x, y, width, height);
    Layout();
    BuildKeys();
    if (parentWindow) parentWindow->Center(this);
}

CEditPopup::~CEditPopup() {
    GuiLockGuard lock;
    // The pad leaves the manager before its keys are deleted, so the manager does not hold a pad
    // that is half taken apart.
    if (GuiPresentationManager* pm = Presentation(); pm && Parent() == pm) pm->Remove(this, false);
    for (CButton*& key : cKeys) {
        if (key && key->Parent() != this) key->SetAttached(false);
        DeletePart(this, key);
    }
    PurgeQueuedMessages(this);
    LinkItsCEditMath(nullptr);
}

void CEditPopup::LinkItsCEditMath(CEditMath* editor) {
    if (itsCEditMath == editor) return;
    CEditMath* old = itsCEditMath;
    // Stored before either partner is told, so a call back into this method with the same editor
    // stops at the first test instead of recursing. The test on the old editor leaves its link
    // alone if it already belongs to another pad.
    itsCEditMath = editor;
    if (old && old->GetItsCEditPopup() == this) old->StoreItsCEditPopup(nullptr);
    if (editor && editor->GetItsCEditPopup() != this) editor->LinkItsCEditPopup(this);
}

// Keeps the top left corner but replaces the size given to the constructor, before BuildKeys
// places the keys from Full.
void CEditPopup::Layout() { PlaceAt(Full.Left, Full.Top, kWidth, kHeight); }

void CEditPopup::BuildKeys() {
    for (int i = 0; i < kKeyCount; ++i) {
        const int x = Full.Left + kMargin + i * kKeyStep, y = Full.Top + kMargin;
        const bool esc = i == kSetKeys;
        // Ids run in order from 100 at position 0 to 111 at position 11, because Message computes
        // the position back from the id; Esc has its own id.
        cKeys[i] = TaggedNewObject<CPadKey>("cEditPopup::cKeys[i]", ownerFlag,
                                            GuiArea(x, y, x + kKeyWidth - 1, y + kKeyHeight - 1), u"",
                                            esc ? kEscId : static_cast<uint16_t>(kFirstKeyId + i), kKeyStyle);
        if (CButton* key = cKeys[i]) {
            key->SetFont(&FontSymbol26);
            key->MakeCopy();
            key->SetText(esc ? u"Esc" : kSets[0][i].label);
            key->Colors[0] = kKeyFill;
            key->Colors[2] = esc ? kEscText : kKeyText;
            key->ShowIn(this, false);
        }
    }
    keySet = 0;
}

bool CEditPopup::IsKeyShown(int position) const {
    const CButton* key = Key(position);
    return key && key->IsAttached() && key->Parent() == this;
}

// The first test matters for a pad without a parent: with no manager both sides of the comparison
// would be null and the pad would count as open.
bool CEditPopup::IsOpen() const { return Presentation() && Parent() == Presentation(); }

// May be called while the pad is open: the keys are switched and the manager gets no second Add.
// Without a manager nothing changes, not even the set.
void CEditPopup::Open(uint32_t kind) {
    GuiLockGuard lock;
    GuiPresentationManager* pm = Presentation();
    if (!pm) return;
    keySet = kind == kTrigonometricKind ? 1 : 0;
    for (int i = 0; i < kSetKeys; ++i) {
        CButton* key = cKeys[i];
        if (!key) continue;
        const PadEntry& entry = kSets[keySet][i];
        // Set 1 has eight functions, so positions 8 to 11 disappear there. Esc at position 12 lies
        // outside this loop and stays as built.
        if (entry.offset == 0) {
            if (key->Parent() == this) key->HideFrom(this, false);
            key->SetAttached(false);
        } else {
            key->SetText(entry.label);
            if (key->Parent() != this) key->ShowIn(this, false);
        }
    }
    if (Parent() != pm) pm->Add(this, true);
    if (itsCEditMath) itsCEditMath->Center(this);
    SetDefaultTabOrder();
    for (int i = 0; i < kKeyCount; ++i)
        if (IsKeyShown(i)) {
            pm->GiveFocus(cKeys[i]);
            break;
        }
    Invalidate(Full);
    Draw();
}

void CEditPopup::Close() {
    GuiLockGuard lock;
    if (GuiPresentationManager* pm = Presentation(); pm && Parent() == pm) pm->Remove(this, true);
}

void CEditPopup::InsertKey(int position) {
    GuiLockGuard lock;
    // A press of a key that the current set hides neither inserts nor closes.
    if (position < 0 || position >= kSetKeys || !IsKeyShown(position)) return;
    const PadEntry& entry = kSets[keySet][position];
    // For "if(;;)" the offset 3 points just behind the opening bracket, where the first argument
    // goes.
    if (itsCEditMath && entry.offset != 0) itsCEditMath->InsertText(entry.text, entry.offset);
    Close();
}

void CEditPopup::OnShow() {
    if (itsCEditMath) itsCEditMath->SetPopupShown(1);
}

void CEditPopup::OnHide() {
    if (itsCEditMath) itsCEditMath->SetPopupShown(0);
}

void CEditPopup::SetSoftKeys() {
    // Read through the double pointer on each call, so a window created or exchanged later is
    // picked up.
    CBasicWindow* window = softKeyWindow ? *softKeyWindow : nullptr;
    if (!window) return;
    window->SetSoftKey(0, kCodeEsc, true, 15, 4, false);
    for (uint8_t i = 1; i < 4; ++i) window->SetSoftKey(i, 0, true, 0, 8, false);
    if (Screen()) {
        window->Invalidate(window->Full);
        window->Draw();
    }
}

void CEditPopup::OnSoftKey(int16_t key) {
    if (key == 0) Close();
}

void CEditPopup::OnWheel(int32_t step) {
    GuiPresentationManager* pm = Presentation();
    const int32_t steps = WheelSteps(step);
    if (!pm || steps == 0) return;
    GuiThing* ring[kKeyCount] = {};
    int n = 0;
    for (int i = 0; i < kKeyCount; ++i)
        if (IsKeyShown(i)) ring[n++] = cKeys[i];
    if (n == 0) return;
    int from = 0;
    while (from < n && ring[from] != pm->GetInputThing()) ++from;
    if (from == n) from = 0;
    // The second modulo keeps backward steps in range. Set 1 gives a ring of nine keys: one step
    // on from 8 leads to 0, and one back from 0 to (-1 + 9) % 9 = 8. A focus outside the ring
    // counts as position 0.
    const int to = ((from + steps) % n + n) % n;
    if (ring[to] != pm->GetInputThing()) pm->GiveFocus(ring[to]);
}

int32_t CEditPopup::Message(GuiMessage* msg) {
    GuiLockGuard lock;
    const uint16_t type = msg->Type;
    // Neighbouring ids lie 16 apart in the signal type and the low four bits carry the event. The
    // key with id 103 is 48 above the first one, so 48 / 16 gives position 3.
    if (type >= GuiMsg::Signal(kFirstKeyId, 4) && type <= GuiMsg::Signal(kFirstKeyId + kSetKeys - 1, 4) &&
        (type & 0x0F) == 4) {
        InsertKey((type - GuiMsg::Signal(kFirstKeyId, 4)) / 16);
        return 0;
    }
    switch (type) {
        case GuiMsg::Signal(kEscId, 4):
            Close();
            return 0;
        case GuiMsg::Show: {
            const int32_t result = CGuiDecoratedWindow::Message(msg);
            OnShow();
            return result;
        }
        case GuiMsg::Hide: {
            const int32_t result = CGuiDecoratedWindow::Message(msg);
            OnHide();
            return result;
        }
        case GuiMsg::GainFocus: {
            const int32_t result = CGuiDecoratedWindow::Message(msg);
            SetSoftKeys();
            return result;
        }
        case GuiMsg::KeyDown:
            // Up and Down have no meaning on a single row.
            if (msg->Param == GuiKey::Up || msg->Param == GuiKey::Down) return 0;
            return CGuiDecoratedWindow::Message(msg);
        // Releases end here and do not reach the base class. Enter closes the pad only when the
        // pad itself is the target; Enter aimed at one of the keys does not close it from here.
        case GuiMsg::KeyUp:
            if (msg->Param == GuiKey::Escape)
                OnEscape();
            else if (msg->Param == GuiKey::Enter && msg->Target == this)
                OnEnter();
            else if (msg->Param >= GuiKey::F1 && msg->Param <= GuiKey::F4)
                OnSoftKey(static_cast<int16_t>(msg->Param - GuiKey::F1));
            return 0;
        case GuiMsg::Wheel:
            OnWheel(WheelSteps(msg->Value()));
            return 0;
        default:
            return CGuiDecoratedWindow::Message(msg);
    }
}
